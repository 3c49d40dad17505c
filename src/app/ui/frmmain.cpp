/*
 * The main window: an MDI area that hosts child windows, the menus, tool bar, status panels and
 * tray icon, and the logon flow. Commands are created once through m_commands and re-evaluated by
 * updateActions. A zero-interval single-shot timer runs updateActions after clicks, key releases,
 * activations, closes and child changes, so a burst of events costs one update. Children open
 * through openChild, which reactivates a window that has the same caption, and childActivated
 * merges the active child's marked menus into the bar. Logon runs once after the first show: a
 * command-line logon, else stored values with a keychain password, else the login dialog.
 * LoadUserRights then fills the session, checks the schema and starts background preparation.
 */
#include "frmmain.h"

#include "catalogsearch.h"
#include "customersearch.h"
#include "frmabout.h"
#include "frmcompanies.h"
#include "frmcustomerkinds.h"
#include "frmcustomers.h"
#include "frmcustomize.h"
#include "frmhardware.h"
#include "frmoverview.h"
#include "frmimportfromxls.h"
#include "frmorderselect.h"
#include "frmtemplates.h"
#include "frmtemplatesfr.h"
#include "frmvaluta.h"
#include "frmreccontrol.h"
#include "frmsettings.h"
#include "frmstyleselector.h"
#include "frmuserlogin.h"
#include "frmusers.h"
#include "frmwiki.h"
#include "icons.h"
#include "keyboard.h"
#include "login.h"
#include "mailsettings.h"
#include "passwordvault.h"
#include "queryrunner.h"
#include "rights.h"
#include "schemaupgrade.h"
#include "services.h"
#include "session.h"
#include "sqltext.h"
#include "styles.h"
#include "uiprojectcustomer.h"
#include "uiprojectreports.h"
#include "userstore.h"
#include "warehousewindows.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSettings>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QToolButton>


TfrmMain::TfrmMain(TfrmUniversal &universal, QWidget *parent) : QMainWindow(parent), m_universal(universal)
{
    setWindowTitle(applicationTitle());
    setWindowIcon(glyphIcon(Glyph::Application));
    m_mdi = new QMdiArea(this);
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);

    createActions();
    createMenus();
    createToolBar();
    createStatusBar();
    createTray();

    // ReadSettings sets mHideToTray's check state, so it must run after createActions.
    ReadSettings();
    if (!style.isEmpty())
        applyStyle(style);
    projectpath = QCoreApplication::applicationDirPath() + QStringLiteral("/kelvast.ini");


    // Single-shot with interval 0: however many scheduleUpdate calls come first, updateActions
    // runs once when control returns to the event loop.
    m_updateTimer.setSingleShot(true);
    m_updateTimer.setInterval(0);
    connect(&m_updateTimer, &QTimer::timeout, this, &TfrmMain::updateActions);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &TfrmMain::childActivated);
    // Registers this window as the host for children; the destructor clears the registration only
    // if it still points here.
    ChildHost::setInstance(this);
    ProjectCustomerArea::install(*this, m_universal);
    ProjectReportsTab::install(*this);
    // The mail server's password lives in the keychain beside the login's.
    setMailPasswordSource([](const QString &key) { return PasswordVault::instance().read(key); });
    // An application-wide filter, so every object's events pass through eventFilter below.
    qApp->installEventFilter(this);
    // Sets the commands' state once before any event has arrived.
    updateActions();
    resize(1200, 800);
}

TfrmMain::~TfrmMain()
{
    // Removed first, so no event reaches eventFilter of a window being destroyed.
    qApp->removeEventFilter(this);
    if (ChildHost::instance() == this)
        ChildHost::setInstance(nullptr);
    // Child windows go while the update timer they notify still exists.
    m_updateTimer.disconnect();
    // The children are destroyed here. Their destroyed signals still call scheduleUpdate, but the
    // timer's timeout is already disconnected, so updateActions does not run.
    delete m_mdi;
    // Set to null so that scheduleUpdate and the enable conditions that test m_mdi find no area
    // from here on.
    m_mdi = nullptr;
}

void TfrmMain::createActions()
{
    // The main window's commands work wherever its focus is, and name themselves in the status
    // line unless they have more to say there.
    const auto command = [this](Command c) {
        if (c.statusTip.isEmpty())
            c.statusTip = c.caption;
        c.context = Qt::WindowShortcut;
        // Each command is registered with m_commands, whose update() updateActions calls to
        // re-evaluate them.
        return m_commands.add(this, c);
    };
    // Wraps a title and a factory into a command body that opens that child or brings its existing
    // window forward.
    const auto child = [this](const QString &title, std::function<QWidget *()> make) {
        return [this, title, make] { openChild(title, make); };
    };
    // The null pointer is passed only for its type: W's static title() and default constructor
    // make the window, and no database reference is passed.
    const auto warehouse = [this](auto *tag) {
        using W = std::remove_pointer_t<decltype(tag)>;
        return [this] { openChild(W::title(), [] { return new W; }); };
    };
    // Enable conditions: the style command needs an empty area, and Close in the Window menu needs
    // an active child.
    const auto noWindows = [this] { return m_mdi && m_mdi->subWindowList().isEmpty(); };
    const auto activeWindow = [this] { return m_mdi && m_mdi->activeSubWindow() != nullptr; };

    actProjectSelect = command({.caption = QStringLiteral("Список проектов"), .shortcut = QKeySequence(QStringLiteral("Ctrl+O")),
                                .run = child(TfrmOrderSelect::title(), [this] { return new TfrmOrderSelect(m_universal); }),
                                .icon = glyphIcon(Glyph::Projects)});
    actOverview = command({.caption = TfrmOverview::title(), .shortcut = QKeySequence(QStringLiteral("Ctrl+F9")),
                           .run = [this] { openOverview(m_universal); }, .icon = glyphIcon(Glyph::Overview),
                           .statusTip = QStringLiteral("Сводка продаж в диаграммах")});
    actChangeUser = command({.caption = QStringLiteral("Сменить пользователя"), .right = Right::Any,
                             .run = [this] { changeUser(); }, .icon = glyphIcon(Glyph::User)});
    actExit = command({.caption = QStringLiteral("Выход"), .right = Right::Any, .run = [this] { close(); },
                       .icon = glyphIcon(Glyph::Exit), .statusTip = QStringLiteral("Выход из программы")});
    actUnits = command({.caption = QStringLiteral("База оборудования"), .shortcut = QKeySequence(QStringLiteral("Ctrl+F8")),
                        .run = child(TfrmHardware::title(), [this] { return new TfrmHardware(m_universal); }),
                        .icon = glyphIcon(Glyph::Catalogue)});
    actImportExcel = command({.caption = QStringLiteral("Импорт из Microsoft Excel ..."),
                              .run = [this] { frmImportFromXLS()->exec(); }, .icon = glyphIcon(Glyph::Import)});
    actTemplates = command({.caption = QStringLiteral("Типы оборудования"),
                            .run = child(TfrmTemplates::title(), [this] { return new TfrmTemplates(m_universal); }),
                            .icon = glyphIcon(Glyph::Types)});
    actCustomers = command({.caption = QStringLiteral("Заказчики"),
                            .run = child(TfrmCustomers::title(), [this] { return new TfrmCustomers(m_universal); }),
                            .icon = glyphIcon(Glyph::Customers)});
    actUsers = command({.caption = QStringLiteral("Пользователи"), .right = Right::ManageUsers,
                        .run = child(TfrmUsers::title(), [this] { return new TfrmUsers(m_universal); }),
                        .icon = glyphIcon(Glyph::User)});
    actCompanies = command({.caption = QStringLiteral("Наши компании"), .right = Right::Any,
                            .run = child(TfrmCompanies::title(), [this] { return new TfrmCompanies(m_universal); }),
                            .icon = glyphIcon(Glyph::Company)});
    actSkladIn = command({.caption = TfrmSkladIn::title(), .run = warehouse(static_cast<TfrmSkladIn *>(nullptr)),
                          .icon = glyphIcon(Glyph::Warehouse)});
    actSkladOut = command({.caption = TfrmSkladOut::title(), .run = warehouse(static_cast<TfrmSkladOut *>(nullptr)),
                           .icon = glyphIcon(Glyph::Warehouse)});
    actBron = command({.caption = TfrmBron::title(), .run = warehouse(static_cast<TfrmBron *>(nullptr)),
                       .icon = glyphIcon(Glyph::Warehouse)});
    actInvent = command({.caption = TfrmInvent::title(), .run = warehouse(static_cast<TfrmInvent *>(nullptr)),
                         .icon = glyphIcon(Glyph::Warehouse)});
    actWiki = command({.caption = QStringLiteral("База знаний"), .right = Right::Any,
                       .run = child(TfrmWiki::title(), [this] { return new TfrmWiki(m_universal); }),
                       .icon = glyphIcon(Glyph::Knowledge)});
    actValuta = command({.caption = QStringLiteral("Валюты"),
                         .run = child(TfrmValuta::title(), [this] { return new TfrmValuta(m_universal); }),
                         .icon = glyphIcon(Glyph::Currency)});
    actSystemsOpt = command({.caption = QStringLiteral("Шаблоны документов"),
                             .run = child(TfrmTemplatesFR::title(), [this] { return new TfrmTemplatesFR(m_universal); }),
                             .icon = glyphIcon(Glyph::Templates), .statusTip = QStringLiteral("Элементы шаблонов документов")});
    actCustomerKinds = command({.caption = QStringLiteral("Типы заказчиков"), .right = Right::Any,
                                .run = child(TfrmCustomerKinds::title(), [this] { return new TfrmCustomerKinds(m_universal); }),
                                .icon = glyphIcon(Glyph::Types)});
    actCustomize = command({.caption = QStringLiteral("Персональные настройки"), .right = Right::Any,
                            .run = [this] { customize(); }, .icon = glyphIcon(Glyph::Settings)});
    actStyleChange = command({.caption = QStringLiteral("Стиль оформления"), .right = Right::Any, .enabled = noWindows,
                              .run = [this] {
                                  frmStyleSelector()->SetCurrent();
                                  frmStyleSelector()->exec();
                              },
                              .icon = glyphIcon(Glyph::Style)});
    // The check state is written to settings at once under HideToTray, and ReadSettings restores
    // it.
    mHideToTray = command({.caption = QStringLiteral("Сворачивать в трей"), .right = Right::Any,
                           .run = [this] { QSettings().setValue(QStringLiteral("HideToTray"), mHideToTray->isChecked() ? 1 : 0); },
                           .checkable = true});
    actProjectChange = command({.caption = QStringLiteral("Настройки БД"),
                                .run = [this] {
                                    frmSettings()->showConnection(m_universal.params());
                                    // The project file is rewritten only when the dialog is
                                    // accepted and the file already exists; otherwise nothing is
                                    // written.
                                    if (frmSettings()->exec() == QDialog::Accepted && QFileInfo::exists(projectpath))
                                        frmSettings()->WriteToFile(projectpath);
                                },
                                .icon = glyphIcon(Glyph::Database), .statusTip = QStringLiteral("Изменить настройки")});
    actLogs = command({.caption = QStringLiteral("Логи"), .right = Right::Any,
                       .run = [this] {
                           // Filters are cleared on every call, so the shared dialog opens
                           // unfiltered from this menu even after a customer window narrowed it.
                           frmRecControl()->setFilters(QString(), 0, QString(), QString());
                           frmRecControl()->exec();
                       },
                       .icon = glyphIcon(Glyph::Log)});
    actAbout = command({.caption = QStringLiteral("О программе ..."), .right = Right::Any,
                        .run = [this] { frmAbout()->exec(); }, .icon = glyphIcon(Glyph::Information)});
    actProjectSave = command({.caption = QStringLiteral("Сохранить .."), .shortcut = QKeySequence(QStringLiteral("Ctrl+S")),
                              .run = [this] { saveSettingsAs(); }, .icon = glyphIcon(Glyph::Save)});

    // Builds the Window menu's commands: open to any right, with an optional enable condition.
    const auto windows = [&command](const QString &caption, std::function<void()> run, std::function<bool()> enabled = {}) {
        return command({.caption = caption, .right = Right::Any, .enabled = std::move(enabled), .run = std::move(run)});
    };
    actCascade = windows(QStringLiteral("Каскадом"), [this] { cascade(); });
    actTileHorizontal = windows(QStringLiteral("Горизонтально"), [this] { tileHorizontally(); });
    actTileVertical = windows(QStringLiteral("Вертикально"), [this] { tileVertically(); });
    actMinimizeAll = windows(QStringLiteral("Свернуть все"), [this] {
        for (QMdiSubWindow *w : m_mdi->subWindowList())
            w->showMinimized();
    });
    actArrange = windows(QStringLiteral("Упорядочить"), [this] { arrangeIcons(); });
    actCloseChild = windows(QStringLiteral("Закрыть"), [this] { m_mdi->closeActiveSubWindow(); }, activeWindow);
}

void TfrmMain::createMenus()
{
    QMenu *projects = menuBar()->addMenu(QStringLiteral("&Проекты"));
    projects->addAction(actProjectSelect);
    projects->addAction(actOverview);
    projects->addAction(actChangeUser);
    projects->addSeparator();
    projects->addAction(actExit);

    QMenu *units = menuBar()->addMenu(QStringLiteral("&Оборудование"));
    units->addAction(actUnits);
    // Import is a submenu that holds its single command.
    units->addMenu(QStringLiteral("Импорт"))->addAction(actImportExcel);
    units->addAction(actTemplates);

    QMenu *partners = menuBar()->addMenu(QStringLiteral("&Контрагенты"));
    partners->addAction(actCustomers);
    partners->addAction(actUsers);
    partners->addAction(actCompanies);

    QMenu *store = menuBar()->addMenu(QStringLiteral("&Склад"));
    store->addActions({actSkladIn, actSkladOut, actBron, actInvent});

    QMenu *settings = menuBar()->addMenu(QStringLiteral("&Настройки"));
    settings->addAction(actValuta);
    settings->addAction(actSystemsOpt);
    settings->addAction(actCustomerKinds);
    settings->addAction(actCustomize);
    settings->addSeparator();
    settings->addAction(actStyleChange);
    settings->addAction(mHideToTray);
    settings->addSeparator();
    settings->addAction(actProjectChange);
    settings->addAction(actLogs);

    m_windowMenu = menuBar()->addMenu(QStringLiteral("О&кно"));
    // The window list is rebuilt every time the menu opens, so titles and the checked entry are
    // current.
    connect(m_windowMenu, &QMenu::aboutToShow, this, &TfrmMain::fillWindowMenu);
    // Filled now so that assignMnemonics below also reaches the window commands; the same action
    // objects are added back on every rebuild, keeping their letters.
    fillWindowMenu();

    menuBar()->addMenu(QStringLiteral("С&правка"))->addAction(actAbout);
    // Every command of the menus reachable by its letter.
    assignMnemonics(menuBar());
}

void TfrmMain::fillWindowMenu()
{
    // clear() drops the previous per-window entries, and the fixed commands are added back each
    // time.
    m_windowMenu->clear();
    m_windowMenu->addActions({actCascade, actTileHorizontal, actTileVertical, actMinimizeAll, actArrange, actCloseChild});
    const QList<QMdiSubWindow *> windows = m_mdi->subWindowList();
    if (!windows.isEmpty())
        m_windowMenu->addSeparator();
    for (QMdiSubWindow *w : windows) {
        // A single & would be read as a mnemonic marker, so it is doubled to show literally: "A&B"
        // becomes "A&&B".
        QAction *a = m_windowMenu->addAction(QString(w->windowTitle()).replace(QLatin1Char('&'), QStringLiteral("&&")));
        a->setCheckable(true);
        a->setChecked(w == m_mdi->activeSubWindow());
        // Connected with w as context, so the entry's slot is disconnected if that window is
        // destroyed before the entry is used.
        connect(a, &QAction::triggered, w, [this, w] {
            if (w->isMinimized())
                w->showNormal();
            m_mdi->setActiveSubWindow(w);
        });
    }
}

void TfrmMain::createToolBar()
{
    QToolBar *bar = addToolBar(QStringLiteral("Панель инструментов"));
    bar->setObjectName(QStringLiteral("mainToolBar"));
    bar->setMovable(false);
    bar->setIconSize(QSize(32, 32));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The tool bar shares its action objects with the menus, so enabling or checking one changes
    // both.
    bar->addActions({actProjectSelect, actOverview, actUnits, actCustomers, actWiki});

    // The warehouse button carries its own menu of the four warehouse commands. Its enabled state
    // is set in updateActions, not taken from those actions.
    auto *storeMenu = new QMenu(this);
    storeMenu->addActions({actSkladIn, actSkladOut, actBron, actInvent});
    auto *store = new QToolButton(bar);
    store->setText(QStringLiteral("Складские операции"));
    store->setIcon(glyphIcon(Glyph::Warehouse));
    store->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A click opens the menu at once; the button has no command of its own.
    store->setPopupMode(QToolButton::InstantPopup);
    store->setMenu(storeMenu);
    // updateActions finds the button by this object name.
    store->setObjectName(QStringLiteral("btnSklad"));
    bar->addWidget(store);
}

void TfrmMain::createStatusBar()
{
    // Panel 0 shows the connection or user and group, panel 1 the user line, and panel 2 the
    // status tips. Panel 2 takes the spare width through stretch 1.
    const int widths[3] = {160, 260, 50};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setTextFormat(Qt::PlainText); // user names and hints are not markup
        m_panels[i]->setMinimumWidth(widths[i]);
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        statusBar()->addWidget(m_panels[i], i == 2 ? 1 : 0);
    }
    m_panels[0]->setAlignment(Qt::AlignCenter);
    m_panels[0]->setText(QStringLiteral("Проект"));
}

void TfrmMain::createTray()
{
    m_tray = new QSystemTrayIcon(windowIcon(), this);
    m_tray->setToolTip(applicationTitle());
    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("Открыть"), this, [this] { showAllWindows(); });
    menu->addAction(QStringLiteral("Закрыть"), this, [this] {
        // m_quitting makes closeEvent close for real instead of hiding to the tray again.
        m_quitting = true;
        qApp->quit();
    });
    m_tray->setContextMenu(menu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // A single click or a double click restores the window; the context-menu click is left to
        // the tray menu.
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
            showAllWindows();
    });
}

void TfrmMain::showAllWindows()
{
    show();
    raise();
    activateWindow();
}

// panel must be 0, 1 or 2, the indexes of m_panels.
QString TfrmMain::statusText(int panel) const { return m_panels[panel]->text(); }
void TfrmMain::setPanel(int panel, const QString &text) { m_panels[panel]->setText(text); }

bool TfrmMain::event(QEvent *event)
{
    // Status tips go to panel 2 instead of the status bar's temporary message, which would hide
    // the panels added with addWidget.
    if (event->type() == QEvent::StatusTip) {
        setPanel(2, static_cast<QStatusTipEvent *>(event)->tip());
        // Reported as handled, so QMainWindow does not show the tip a second time.
        return true;
    }
    return QMainWindow::event(event);
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // These events can change which commands apply, through selection, focus or closing, so each
    // one asks for a deferred update.
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::WindowActivate:
    case QEvent::Close:
        scheduleUpdate();
        break;
    default:
        break;
    }
    // Nothing is filtered: events always continue to their receivers.
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::scheduleUpdate()
{
    // m_mdi is null only during destruction. The active-timer check makes repeated calls within
    // one event cycle free.
    if (m_mdi && !m_updateTimer.isActive())
        m_updateTimer.start();
}

void TfrmMain::updateActions()
{
    // The main commands are re-evaluated first, then the active child's own commands.
    m_commands.update();
    // The active window's commands follow its current row and the rights.
    if (QMdiSubWindow *sub = m_mdi->activeSubWindow())
        if (auto *child = dynamic_cast<ChildWindow *>(sub->widget()))
            child->updateCommands();
    if (auto *store = findChild<QToolButton *>(QStringLiteral("btnSklad")))
        store->setEnabled(allowed(Right::Open));
}

TfrmUserLogin *TfrmMain::frmUserLogin()
{
    // Each dialog is created on first use, parented to this window, and kept, so it holds its
    // state between openings.
    if (!m_userLogin)
        m_userLogin = new TfrmUserLogin(m_universal, this);
    return m_userLogin;
}

TfrmSettings *TfrmMain::frmSettings()
{
    if (!m_settings)
        m_settings = new TfrmSettings(this);
    return m_settings;
}

TfrmAbout *TfrmMain::frmAbout()
{
    if (!m_about)
        m_about = new TfrmAbout(this);
    return m_about;
}

TfrmStyleSelector *TfrmMain::frmStyleSelector()
{
    if (!m_styleSelector)
        m_styleSelector = new TfrmStyleSelector(this);
    return m_styleSelector;
}

TfrmRecControl *TfrmMain::frmRecControl()
{
    // The customer window's histories open the same dialog, which keeps its period.
    if (!m_recControl)
        m_recControl =
            sharedDialog<TfrmRecControl>([this](QWidget *owner) { return new TfrmRecControl(m_universal, owner); });
    return m_recControl;
}

TfrmImportFromXLS *TfrmMain::frmImportFromXLS()
{
    if (!m_importFromXLS)
        m_importFromXLS = new TfrmImportFromXLS(m_universal, this);
    return m_importFromXLS;
}

QString TfrmMain::childCaption(const QString &title) const
{
    // const_cast is needed because frmSettings() creates the dialog on first use.
    const QString project = const_cast<TfrmMain *>(this)->frmSettings()->values().Projectname;
    // Without a project name the title stands alone: " / Проекты" looked like a fault.
    return project.isEmpty() ? title : project + QStringLiteral(" / ") + title;
}

bool TfrmMain::MDIExists(const QString &FormCaption)
{
    // Every window that has the caption is restored and activated, not just the first, and the
    // last one found ends up active.
    bool found = false;
    for (QMdiSubWindow *w : m_mdi->subWindowList()) {
        if (w->windowTitle() != FormCaption)
            continue;
        if (w->isMinimized())
            w->showNormal();
        m_mdi->setActiveSubWindow(w);
        w->raise();
        found = true;
    }
    return found;
}

QWidget *TfrmMain::openChild(const QString &title, const std::function<QWidget *()> &create)
{
    return openChildWithCaption(childCaption(title), create);
}

QWidget *TfrmMain::openChildWithCaption(const QString &caption, const std::function<QWidget *()> &create)
{
    // When a window with the caption exists, it has just been brought forward, and nullptr tells
    // the caller that nothing new was made.
    if (MDIExists(caption))
        return nullptr;
    QWidget *w = create();
    // The size a window asked for in its constructor, which the frame would otherwise shrink to
    // the content's hint.
    const QSize wanted = w->testAttribute(Qt::WA_Resized) ? w->size() : QSize();
    // Both the widget and its frame delete on close, so closing either one frees both.
    w->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = m_mdi->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(caption);
    w->setWindowTitle(caption);
    // Later title changes of the widget reach the frame.
    connect(w, &QWidget::windowTitleChanged, sub, &QWidget::setWindowTitle);
    // Closing a child changes which commands apply.
    connect(sub, &QObject::destroyed, this, &TfrmMain::scheduleUpdate);
    // A window that closes itself takes its frame with it.
    connect(w, &QObject::destroyed, sub, &QMdiSubWindow::close);
    // Shown before the resize. sub->size() - w->size() is the room the frame's title bar and
    // border take, and it is measured after show().
    sub->show();
    // A window opened while the others are maximised opens maximised; its size is for later.
    if (wanted.isValid() && !sub->isMaximized()) {
        const QSize area = m_mdi->viewport()->size();
        // For example, wanted 800x600, a frame of 8x30 and a viewport of 700x900 give 700x630.
        sub->resize((wanted + (sub->size() - w->size())).boundedTo(area));
        // Keep the new window inside the area: cascading must not push it off screen.
        const QPoint pos = sub->pos();
        // Each coordinate is clamped to 0..area-size. A pos.x of 500 with a width of 400 in a
        // 700-wide area moves to 300, and a window as wide as the area stays at 0.
        sub->move(std::max(0, std::min(pos.x(), area.width() - sub->width())),
                  std::max(0, std::min(pos.y(), area.height() - sub->height())));
    }
    scheduleUpdate();
    return w;
}

// A child window's menus (direct child QMenus marked with the property "mergeIntoMainMenu") stand
// in the main menu bar before "Окно" while it is active; a menu named as one of the main menus
// joins that menu below a separator instead of standing beside it a second time. Its
// childActivated() runs on every activation.
void TfrmMain::childActivated(QMdiSubWindow *sub)
{
    // Menus merged for the previous child are taken out of the bar first.
    for (QAction *a : std::as_const(m_mergedMenus))
        menuBar()->removeAction(a);
    m_mergedMenus.clear();
    for (const auto &[menu, added] : std::as_const(m_joinedActions)) {
        // QPointer entries become null if the menu or action was destroyed in the meantime, for
        // example with a closed child, and are skipped. The child's own actions are only removed,
        // since the child still owns them.
        for (const QPointer<QAction> &a : added) {
            if (!menu || !a)
                continue;
            menu->removeAction(a);
            if (a->parent() == menu) // the separator the main menu made
                delete a.data();
        }
    }
    m_joinedActions.clear();
    // Titles are compared without &, so "&Склад" and "Склад" match. Menus merged earlier in this
    // pass are never matched.
    const auto mainMenu = [this](const QString &title) -> QMenu * {
        const QString plain = QString(title).remove(QLatin1Char('&'));
        for (QAction *a : menuBar()->actions())
            if (a->menu() && !m_mergedMenus.contains(a) && QString(a->text()).remove(QLatin1Char('&')) == plain)
                return a->menu();
        return nullptr;
    };
    if (QWidget *w = sub ? sub->widget() : nullptr) {
        // Only direct children count, so menus inside the child's own widgets stay where they are.
        for (QMenu *menu : w->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!menu->property("mergeIntoMainMenu").toBool())
                continue;
            if (QMenu *same = mainMenu(menu->title())) {
                // The separator is the first entry in the list, so the next activation removes it
                // along with the joined actions.
                QList<QPointer<QAction>> added{same->addSeparator()};
                for (QAction *a : menu->actions()) {
                    same->addAction(a);
                    added << a;
                }
                m_joinedActions.append({same, added});
                continue;
            }
            // Inserted before the Window menu's action, so merged menus sit to the left of "Окно".
            menuBar()->insertMenu(m_windowMenu->menuAction(), menu);
            m_mergedMenus << menu->menuAction();
        }
        // A ChildWindow gets its own activation hook after its menus are in place.
        if (auto *child = dynamic_cast<ChildWindow *>(w))
            child->childActivated();
    }
    scheduleUpdate();
}

// Open (not minimised) child windows one over another, each a title bar lower and to the right,
// all of one size that leaves the last one inside the area: the windows stay big enough to work
// in and every title stays in reach.
void TfrmMain::cascade()
{
    QList<QMdiSubWindow *> windows;
    // Stacking order lists the top window last, so the raises keep the existing order and the
    // former top window ends up on top and active.
    for (QMdiSubWindow *w : m_mdi->subWindowList(QMdiArea::StackingOrder))
        if (!w->isMinimized())
            windows << w;
    if (windows.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    // One step is a title bar's height plus 4 pixels, so each title stays visible below the next
    // window.
    const int step = windows.first()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.first()) + 4;
    const int n = int(windows.size());
    // The size shrinks by one step for each extra window but never below three quarters of the
    // area: 1000 wide with 5 windows and a step of 30 gives max(750, 880) = 880.
    const QSize size(std::max(area.width() * 3 / 4, area.width() - (n - 1) * step),
                     std::max(area.height() * 3 / 4, area.height() - (n - 1) * step));
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *w = windows[i];
        w->showNormal();
        const QSize s = size.expandedTo(w->minimumSize()).boundedTo(area.size());
        // When many windows are open the offsets start again at the corner.
        const int maxSteps = std::max(1, std::min((area.width() - s.width()) / step, (area.height() - s.height()) / step) + 1);
        const int at = (i % maxSteps) * step;
        w->setGeometry(at, at, s.width(), s.height());
        w->raise();
    }
    m_mdi->setActiveSubWindow(windows.last());
}

// Open (not minimised) child windows side by side: one above another, or next to each other.
void TfrmMain::tile(Qt::Orientation stacking)
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *w : m_mdi->subWindowList())
        if (!w->isMinimized())
            windows << w;
    if (windows.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        windows[i]->showNormal();
        // Integer division: a 700-pixel height shared by 3 windows gives 233 each, and the last
        // pixel row stays empty.
        if (stacking == Qt::Vertical)
            windows[i]->setGeometry(0, i * (area.height() / n), area.width(), area.height() / n);
        else
            windows[i]->setGeometry(i * (area.width() / n), 0, area.width() / n, area.height());
    }
}

// Horizontal strips, one above another, which is why the stacking is Qt::Vertical.
void TfrmMain::tileHorizontally() { tile(Qt::Vertical); }
void TfrmMain::tileVertically() { tile(Qt::Horizontal); }

void TfrmMain::arrangeIcons()
{
    const QRect area = m_mdi->viewport()->rect();
    // Minimised windows line up left to right along the bottom edge. x grows by each window's
    // width, with no wrap.
    int x = 0;
    for (QMdiSubWindow *w : m_mdi->subWindowList()) {
        if (!w->isMinimized())
            continue;
        const QSize s = w->size();
        w->move(x, area.height() - s.height());
        x += s.width();
    }
}

void TfrmMain::ReadSettings()
{
    QSettings s;
    // When the settings cannot be read, every field keeps its current value.
    if (s.status() != QSettings::NoError) {
        Messages::error(QStringLiteral("Ошибка чтения реестра"));
        return;
    }
    if (s.contains(QStringLiteral("project")))
        projectpath = s.value(QStringLiteral("project")).toString();
    if (s.contains(QStringLiteral("style")))
        style = s.value(QStringLiteral("style")).toString();
    // A colour changes only when its key exists, so the defaults stay on a first run.
    const auto colour = [&s](const char *key, quint32 &field) {
        if (s.contains(QLatin1String(key)))
            field = s.value(QLatin1String(key)).toUInt();
    };
    colour("ColorNoImage", colors.ColorNoImage);
    colour("ColorNoImageSelected", colors.ColorNoImageSelected);
    colour("ColorWithImage", colors.ColorWithImage);
    colour("ColorWithImageSelected", colors.ColorWithImageSelected);
    // OverviewAtStart falls back to false whenever the key is missing, unlike the fields above,
    // which keep their current value.
    OverviewAtStart = s.value(QStringLiteral("OverviewAtStart"), false).toBool();
    if (s.contains(QStringLiteral("HideToTray")))
        mHideToTray->setChecked(s.value(QStringLiteral("HideToTray")).toInt() != 0);
}

void TfrmMain::SaveSettings()
{
    QSettings s;
    s.setValue(QStringLiteral("project"), projectpath);
    s.setValue(QStringLiteral("ColorNoImage"), colors.ColorNoImage);
    s.setValue(QStringLiteral("ColorNoImageSelected"), colors.ColorNoImageSelected);
    s.setValue(QStringLiteral("ColorWithImage"), colors.ColorWithImage);
    s.setValue(QStringLiteral("ColorWithImageSelected"), colors.ColorWithImageSelected);
    s.setValue(QStringLiteral("OverviewAtStart"), OverviewAtStart);
    // sync() writes at once, so status() reports a write failure here.
    s.sync();
    if (s.status() != QSettings::NoError)
        Messages::error(QStringLiteral("Ошибка записи реестра"));
}

void TfrmMain::customize()
{
    const std::optional<PersonalSettings> chosen = TfrmCustomize::shared()->ask(OverviewAtStart);
    // With no choice returned, colours and the start option stay as they were.
    if (!chosen)
        return;
    colors = chosen->colors;
    OverviewAtStart = chosen->overviewAtStart;
    SaveSettings();
    // Item views in the open children repaint, so the new colours show at once.
    for (QAbstractItemView *view : m_mdi->findChildren<QAbstractItemView *>())
        view->viewport()->update();
}

void TfrmMain::saveSettingsAs()
{
    QString fn = FileDialogs::saveFileName(QStringLiteral("Сохранить"), frmSettings()->values().Projectname,
                                           QStringLiteral("Проекты (*.orv);;Все файлы (*.*)"));
    if (fn.isEmpty())
        return;
    // A name without a suffix gets ".orv": "plan" becomes "plan.orv", and "plan.txt" stays as it
    // is.
    if (QFileInfo(fn).suffix().isEmpty())
        fn += QStringLiteral(".orv");
    frmSettings()->WriteToFile(fn);
    // The saved file becomes the project path that SaveSettings stores.
    projectpath = fn;
    SaveSettings();
}

bool TfrmMain::LoadUserRights()
{
    // Set before the checks, so a closed connection leaves this text in the panel.
    setPanel(0, QStringLiteral("Сервер не подключен"));
    if (!m_universal.database().isOpen())
        return true;
    const UserRights r = loadUserRights(m_universal, session().username);
    if (!r.refused.isEmpty()) {
        // An account that is no user works with nothing: no connection, no level.
        refuseLogin(m_universal);
        session() = Session();
        scheduleUpdate();
        Messages::error(r.refused);
        return false;
    }
    if (!r.loaded)
        return true; // the previous rights stay: a failed read must not widen them
    // The session takes the user name the rights read returned, replacing the one set before the
    // call.
    session().username = r.username;
    session().userfio = r.userfio;
    session().usergroup = r.usergroup;
    session().useractive = r.useractive;
    // Panel 0 reads "user (group)".
    setPanel(0, session().username + QStringLiteral(" (") + session().usergroup + QLatin1Char(')'));
    scheduleUpdate();
    // The schema first: the roles grant rights on tables an upgrade makes. Only a server
    // administrator may change it; a database newer than the program is not written to.
    const SchemaLoginCheck schema = checkSchemaAtLogin(m_universal, r.serverAdministrator);
    // A refused schema resets the session just as a refused account does.
    if (schema.refuse) {
        refuseLogin(m_universal);
        session() = Session();
        scheduleUpdate();
        Messages::error(schema.message);
        return false;
    }
    if (!schema.message.isEmpty()) {
        if (schema.warning)
            Messages::warning(schema.message);
        else
            Messages::information(schema.message);
    }
    // A server administrator brings the database's roles up to date at his login.
    if (r.serverAdministrator && !accessRolesCurrent(m_universal)) {
        // Failures are shown as a warning, and login continues.
        const RoleSetup setup = setupAccessRoles(m_universal);
        if (!setup.ok())
            Messages::warning(QStringLiteral("Права пользователей на сервере не настроены:\n") +
                              setup.errors.join(QLatin1Char('\n')));
        else if (!setup.notes.isEmpty())
            Messages::information(QStringLiteral("Права пользователей на сервере настроены. Оставлены как были:\n") +
                                  setup.notes.join(QLatin1Char('\n')));
    }
    // Recorded only after the schema and the roles have been dealt with.
    recordLogin(m_universal);
    // The search indexes of the catalogue and the customers are made in the background now, so
    // that the first search finds them ready rather than waiting on the server.
    CatalogSearch::of(m_universal)->prepare();
    CustomerSearch::of(m_universal)->prepare();
    // So are links for the windows' readers: the first list opened does not wait for its own.
    QueryRunner::closeSpares();
    // Old spare links are closed first, so the two made now use this login's parameters.
    QueryRunner::warmUp(m_universal.params(), 2);
    return true;
}

void TfrmMain::changeUser()
{
    // The parameters before the dialog, compared afterwards to tell whether the dialog changed the
    // connection.
    const ConnectionParams before = m_universal.params();
    if (frmUserLogin()->exec() != QDialog::Accepted) {
        // A login tried and given up has let go of the previous one: nobody is logged in now.
        if (m_universal.params() != before) {
            session() = Session();
            setPanel(0, QStringLiteral("Сервер не подключен"));
            setPanel(1, QString());
            scheduleUpdate();
        }
        return;
    }
    // The dialog's user name goes into the session before the rights are read, since
    // LoadUserRights looks that name up.
    session().username = frmUserLogin()->userName();
    // After a refusal the session is already reset, and panel 1 keeps its previous text.
    if (!LoadUserRights())
        return;
    // After the rights are read, so that the group shown is the new user's.
    setPanel(1, QStringLiteral("Пользователь: ") + session().username + QStringLiteral(" (") + session().usergroup +
                    QLatin1Char(')'));
}

void TfrmMain::setStartLogon(const ConnectionParams &params, const QString &user)
{
    // Kept until logon() uses it, once.
    m_startLogon = std::make_pair(params, user);
}

bool TfrmMain::loginWith(const ConnectionParams &params, const QString &user)
{
    session().username = user;
    m_universal.setParams(params);
    // The result is not checked: LoadUserRights reports a closed connection through panel 0 and
    // returns true.
    m_universal.DBConnected();
    return LoadUserRights();
}

void TfrmMain::logonAtStart()
{
    logon();
    // Into the empty area: the user chose to begin with the figures.
    if (OverviewAtStart && allowed(Right::Open) && m_universal.database().isOpen() && m_mdi->subWindowList().isEmpty()) {
        openOverview(m_universal);
        if (QMdiSubWindow *sub = m_mdi->activeSubWindow())
            sub->showMaximized();
    }
}

void TfrmMain::logon()
{
    if (m_startLogon) {
        const auto [params, user] = *m_startLogon;
        // Reset before use, so a later logon() does not repeat the command-line login.
        m_startLogon.reset();
        loginWith(params, user);
        if (m_universal.database().isOpen()) {
            setPanel(1, QStringLiteral("Пользователь: ") + session().username + QStringLiteral(" (") + session().usergroup +
                            QLatin1Char(')'));
            return;
        }
        // A connection that did not open falls back to the login dialog.
        changeUser();
        return;
    }
    const StoredLogon stored = readStoredLogon();
    if (!stored.autologon) {
        changeUser();
        return;
    }
    const std::optional<QString> password = PasswordVault::instance().read(stored.userlogin);
    if (!password) {
        // No keychain here, or nothing kept in it: the dialog opens with the stored values.
        changeUser();
        return;
    }
    ConnectionParams p;
    p.Server = stored.server;
    // A stored port that is not a number gives 0.
    p.Port = stored.port.toInt();
    // The stored list replaces the single server only when it names two or more.
    if (const auto servers = parseServerList(stored.servers); servers && servers->size() > 1)
        setServers(p, *servers);
    // The user name gets the same trimming and Translit as in loginParams.
    p.User_Name = Translit(stored.userlogin.trimmed());
    p.Database = stored.database;
    p.Password = *password;
    readStoredTls(p);
    if (!loginWith(p, stored.userlogin))
        changeUser(); // the account is no user's: another one logs in
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Settings are read again at every show, including when the tray brings the window back.
    ReadSettings();
    if (!isMaximized())
        setWindowState(windowState() | Qt::WindowMaximized);
    // FirstActivate limits the logon to the first show.
    if (FirstActivate) {
        FirstActivate = false;
        // After the window has painted, so the user sees where the dialog belongs.
        QTimer::singleShot(0, this, &TfrmMain::logonAtStart);
    }
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // Unless the tray menu is quitting, the hide-to-tray option turns closing into hiding.
    if (!m_quitting && mHideToTray->isChecked()) {
        event->ignore();
        m_tray->show();
        hide();
        return;
    }
    // Each window closes as the user would close it, so that it stores or asks what it holds.
    for (QMdiSubWindow *w : m_mdi->subWindowList()) {
        // One window that refuses to close cancels the whole close; windows already closed stay
        // closed.
        if (!w->close()) {
            event->ignore();
            return;
        }
    }
    // The tray icon goes only when the window really closes.
    m_tray->hide();
    QMainWindow::closeEvent(event);
}
