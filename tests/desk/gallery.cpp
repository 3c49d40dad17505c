/*
 * Drives the desktop program through its windows and hands each view to a caller-supplied visit
 * function, collecting problems as text. useGalleryScreen prepares the offscreen platform with one
 * fixed screen, a Russian locale and no scaling overrides; runGallery then makes a working folder
 * current, walks from the main window and returns what went wrong. Walk opens child windows
 * through main-window commands and dialogs through their triggers, taking modal ones from inside
 * their own event loop. Before each shot it waits for queries, filter timers and overview reads to
 * finish. A watchdog timer pictures and closes modal windows nobody opened on purpose.
 */
#include "gallery.h"

#include "childof.h"
#include "frmcataloguepane.h"
#include "frmcompanies.h"
#include "frmcustomerkinds.h"
#include "frmcustomers.h"
#include "frmcustomize.h"
#include "frmdesigner.h"
#include "frmhardware.h"
#include "frmimportfromxls.h"
#include "frmlinecommands.h"
#include "frmmain.h"
#include "frmorderselect.h"
#include "frmoverview.h"
#include "frmproject.h"
#include "frmreportkind.h"
#include "frmtemplates.h"
#include "frmtemplatesfr.h"
#include "frmusers.h"
#include "frmvaluta.h"
#include "frmwiki.h"
#include "keyedlistmodel.h"
#include "listwindow.h"
#include "uicategorycommands.h"
#include "uicategorytree.h"
#include "uiprojectcustomer.h"
#include "uiprojectreports.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QSettings>
#include <QStringEncoder>
#include <QUrl>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

// The offscreen platform names what it cannot do (raise a window, grab the keyboard) at every
// window: nothing the gallery needs.
QtMessageHandler platformMessages = nullptr;
// Drops messages that begin with the offscreen plugin's unsupported-feature text and passes all
// others on to the handler that was installed before.
void quietPlatform(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (!text.startsWith(QLatin1String("This plugin does not support")) && platformMessages)
        platformMessages(type, context, text);
}

} // namespace

// The comparison keeps a second call from storing the filter as its own predecessor, which would
// make it call itself endlessly.
void quietOffscreenPlatform()
{
    const QtMessageHandler previous = qInstallMessageHandler(quietPlatform);
    if (previous != quietPlatform)
        platformMessages = previous;
}

// The platform, locale and scale variables are read when the GUI application starts, so this runs
// before the application object is created.
void useGalleryScreen(qreal scale)
{
    quietOffscreenPlatform();
    // The platform reads its screens from a file; it lives for the whole run.
    static QTemporaryFile config(QDir::tempPath() + QStringLiteral("/solvera-gallery-screen-XXXXXX.json"));
    // The static file stays open, so later calls skip writing and the screen keeps the scale of
    // the first call.
    if (!config.isOpen() && config.open()) {
        const QJsonObject screen{{QStringLiteral("name"), QStringLiteral("gallery")},
                                 {QStringLiteral("x"), 0},
                                 {QStringLiteral("y"), 0},
                                 {QStringLiteral("width"), GalleryScreenWidth},
                                 {QStringLiteral("height"), GalleryScreenHeight},
                                 {QStringLiteral("logicalDpi"), 96},
                                 {QStringLiteral("logicalBaseDpi"), 96},
                                 {QStringLiteral("dpr"), scale}};
        config.write(QJsonDocument(QJsonObject{{QStringLiteral("screens"), QJsonArray{screen}}}).toJson());
        config.flush();
    }
    // The configfile option points the offscreen platform at the JSON written above.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    // A Russian workstation: Qt's own dialogs take their dates and names from the desktop's locale.
    qputenv("LANG", "ru_RU.UTF-8");
    // LC_ALL, LC_TIME and LANGUAGE take precedence over LANG, so they are cleared for LANG to take
    // effect.
    qunsetenv("LC_ALL");
    qunsetenv("LC_TIME");
    qunsetenv("LANGUAGE");
    // Scaling comes from the screen alone.
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
}

QString shownTitle(const QWidget *window)
{
    QString title = window->windowTitle();
    // "[*]" marks where a changed window shows "*"; "[*][*]" is a literal "[*]".
    title.replace(QStringLiteral("[*][*]"), QStringLiteral("\x01"));
    title.replace(QStringLiteral("[*]"), window->isWindowModified() ? QStringLiteral("*") : QString());
    title.replace(QStringLiteral("\x01"), QStringLiteral("[*]"));
    // Worked example: with a display name X set, a title "Проекты" is shown as "Проекты — X" and
    // an empty title as just "X".
    const QString program = QGuiApplication::applicationDisplayName();
    // Qt asks the desktop for the title with the display name appended unless the title ends with
    // it; without a display name set, applicationDisplayName() is the application's name and
    // nothing is appended.
    if (program != QCoreApplication::applicationName() && !title.endsWith(program))
        title += (title.isEmpty() ? QString() : QStringLiteral(" — ")) + program;
    return title;
}

namespace {

// A price list of a few rows, as a supplier sends it.
bool writePriceList(const QString &path)
{
    // The first row is the header; the import walk maps columns A to D and starts reading at row
    // 2.
    const QList<QStringList> rows = {
        {QStringLiteral("Артикул"), QStringLiteral("Наименование"), QStringLiteral("Цена"), QStringLiteral("Валюта")},
        {QStringLiteral("MR-N12-01"), QStringLiteral("Монитор пациента Mindray BeneVision N12"), QStringLiteral("7900"),
         QStringLiteral("USD")},
        {QStringLiteral("MR-SP5-01"), QStringLiteral("Шприцевой насос Mindray BeneFusion SP5"), QStringLiteral("1250"),
         QStringLiteral("USD")},
        {QStringLiteral("AR-7EA-01"), QStringLiteral("Аспиратор хирургический Armed 7Е-А"), QStringLiteral("14900"),
         QStringLiteral("RUB")}};
    QString sheet;
    for (int r = 0; r < rows.size(); ++r) {
        sheet += QStringLiteral("<row r=\"%1\">").arg(r + 1);
        // Each cell is an inline string, so the package needs no shared-strings part;
        // toHtmlEscaped keeps &, < and > in cell text from breaking the XML.
        for (const QString &cell : rows.at(r))
            sheet += QStringLiteral("<c t=\"inlineStr\"><is><t>%1</t></is></c>").arg(cell.toHtmlEscaped());
        sheet += QStringLiteral("</row>");
    }
    const QString ns = QStringLiteral("xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"");
    // The package parts: content types, the root relationship to the workbook, the workbook naming
    // one sheet, its relationship to that sheet, and the sheet data.
    const QList<std::pair<QString, QString>> files = {
        {QStringLiteral("[Content_Types].xml"),
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>")},
        {QStringLiteral("_rels/.rels"),
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                        "Target=\"xl/workbook.xml\"/></Relationships>")},
        {QStringLiteral("xl/workbook.xml"),
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook %1><sheets><sheet name=\"Прайс\" sheetId=\"1\" "
                        "r:id=\"rId1\"/></sheets></workbook>")
             .arg(ns)},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                        "Target=\"worksheets/sheet1.xml\"/></Relationships>")},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet %1><sheetData>%2</sheetData></worksheet>")
             .arg(ns, sheet)}};
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto &[name, text] : files) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) || f.write(text.toUtf8()) < 0)
            return false;
        f.close();
    }
    zip.close();
    // Closing writes the archive out; the result reports whether the close left an error.
    return zip.getZipError() == 0;
}

// One pass over the program: the main window, the working folder, the visit callback, a running
// shot counter, a watchdog timer and the windows the walk is handling itself. run() calls the
// sections in a fixed order; child() and window() open windows and picture them through shoot(),
// which first settles.
class Walk
{
public:
    Walk(TfrmMain &main, const QString &dir, const GalleryVisit &visit) : m_main(main), m_dir(dir), m_visit(visit)
    {
        // A window nobody waits for (a message after a failure) is shown, named and closed, so
        // that the walk goes on.
        m_watchdog.setInterval(250);
        // The watchdog ticks every 250 ms for as long as the Walk lives.
        QObject::connect(&m_watchdog, &QTimer::timeout, [this] { watch(); });
        m_watchdog.start();
    }

    // Notes returned by runGallery; the walk goes on after each.
    QStringList problems;

    void run();

private:
    TfrmMain &m_main;
    QString m_dir;
    // Held by reference, so the visit function must outlive the Walk, as it does inside
    // runGallery.
    const GalleryVisit &m_visit;
    // Numbers the shots; the zero-padded number leads each name so the pictures sort in walk
    // order.
    int m_count = 0;
    QTimer m_watchdog;
    // Windows the walk opened itself or already reported, which the watchdog leaves alone; a
    // QPointer entry turns null when its window is deleted.
    QList<QPointer<QWidget>> m_handled;
    // The unexpected modal window seen on the last tick and the time it was first seen; it must
    // stay up for 2 seconds before it is reported.
    QPointer<QWidget> m_stray;
    QElapsedTimer m_straySince;

    void watch();
    void settle(QWidget *window);
    void shoot(const QString &name, const QString &title, QWidget *window, QWidget *picture, bool dialog);
    // Runs the trigger; the window it opens (modal or not) is pictured, `inside` runs on it, and it
    // is closed. False, and a problem noted, when none opened.
    bool window(const QString &name, const QString &title, const std::function<void()> &trigger,
                const std::function<void(QWidget *)> &inside = {});
    // A child window opened by a main-window command, pictured in the main window.
    template <class W> W *child(QAction *command, const QString &name, const QString &title);
    QMdiSubWindow *frameOf(QWidget *w) const;
    void closeChild(QWidget *w);
    // Actions are refreshed first so their enabled state follows the current rows before the
    // trigger fires.
    void command(QAction *a)
    {
        m_main.updateActions();
        a->trigger();
    }

    void mainCommands();
    void projects();
    void overview();
    void project(TfrmProject *w);
    void catalogue();
    void equipmentTypes();
    void customers();
    void administration();
    void documents();
    void settings();
};

// Menus, tool tips and popups are left out so that an open menu or a hover is never taken for a
// newly opened window.
QList<QWidget *> visibleTopLevels()
{
    QList<QWidget *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QMenu *>(w) && w->windowType() != Qt::ToolTip
            && w->windowType() != Qt::Popup)
            out << w;
    return out;
}

// Dialogs are rejected rather than closed, so a running exec() returns as if cancelled.
void closeWindow(QWidget *w)
{
    if (auto *d = qobject_cast<QDialog *>(w))
        d->reject();
    else
        w->close();
}

void Walk::watch()
{
    // No modal window, or one the walk is handling, clears the stray tracking.
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || m_handled.contains(modal)) {
        m_stray = nullptr;
        return;
    }
    // A new stray starts its own clock; only one seen on successive ticks for 2000 ms is reported,
    // giving window() time to claim it first.
    if (m_stray != modal) {
        m_stray = modal;
        m_straySince.start();
        return;
    }
    if (m_straySince.elapsed() < 2000)
        return;
    m_stray = nullptr;
    // A message box holds its text in a label with this object name; other windows fall back to
    // their title.
    const QString text = [modal] {
        if (auto *label = modal->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
            return label->text();
        return modal->windowTitle();
    }();
    problems << QStringLiteral("a window nobody opened on purpose: %1").arg(text);
    // Marked as handled before shoot, because shoot processes events and this check could
    // otherwise run again on the same window.
    m_handled << modal;
    shoot(QStringLiteral("unexpected"), shownTitle(modal), modal, modal, true);
    closeWindow(modal);
}

// Pumps events until nothing under window is querying, filtering or reading, or 5 seconds pass;
// with a null window only the event pumping and the final wait happen.
void Walk::settle(QWidget *window)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        bool busy = false;
        if (window) {
            for (const KeyedListModel *m : window->findChildren<KeyedListModel *>())
                busy = busy || m->isQuerying();
            for (ListController *c : window->findChildren<ListController *>())
                busy = busy || c->filterTimer().isActive();
            for (const TfrmOverview *o : window->findChildren<TfrmOverview *>())
                busy = busy || o->isReading();
        }
        if (!busy || t.elapsed() > 5000)
            break;
        QTest::qWait(10);
    }
    // Layouts, first paints and the fitting of columns to the first rows.
    QTest::qWait(50);
}

void Walk::shoot(const QString &name, const QString &title, QWidget *window, QWidget *picture, bool dialog)
{
    m_main.updateActions();
    settle(window);
    GalleryShot shot;
    // Worked example: the 7th shot named "login" is called "007-login".
    shot.name = QStringLiteral("%1-%2").arg(++m_count, 3, 10, QLatin1Char('0')).arg(name);
    shot.title = title;
    shot.window = window;
    shot.picture = picture;
    shot.dialog = dialog;
    m_visit(shot);
}

// handle runs at most once: handled stops both the poll timer and the wait loop after the trigger.
bool Walk::window(const QString &name, const QString &title, const std::function<void()> &trigger,
                  const std::function<void(QWidget *)> &inside)
{
    const QList<QWidget *> before = visibleTopLevels();
    const QPointer<QWidget> wasActive = QApplication::activeWindow();
    bool handled = false;
    const auto handle = [&](QWidget *w) {
        handled = true;
        m_handled << w;
        // The guard notices a window deleted while being shot or inside inside(), so it is neither
        // used nor closed again.
        QPointer<QWidget> guard(w);
        shoot(name, title, w, w, qobject_cast<QDialog *>(w) != nullptr);
        if (inside && guard)
            inside(w);
        if (guard && guard->isVisible())
            closeWindow(w);
        // Once the walk is done with it, the widget is no longer exempt from the watchdog.
        m_handled.removeAll(w);
    };
    // A window is new when it is visible now but was not before the trigger; the first such one is
    // taken.
    const auto opened = [&before]() -> QWidget * {
        for (QWidget *w : visibleTopLevels())
            if (!before.contains(w))
                return w;
        return nullptr;
    };
    // A modal window blocks the trigger: it is taken from inside its own event loop.
    QTimer poll;
    poll.setInterval(20);
    // The timer also fires inside a modal's exec() loop while trigger() is still blocked, which is
    // how modal dialogs get pictured and closed.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (handled)
            return;
        if (QWidget *w = opened()) {
            poll.stop();
            handle(w);
        }
    });
    poll.start();
    // The commands follow the current rows once the interface is idle, as for a user.
    m_main.updateActions();
    trigger();
    poll.stop();
    if (!handled) {
        // A window of its own (the designer) shows after the trigger returns.
        QElapsedTimer t;
        t.start();
        // Up to 3 seconds of 20 ms waits for a window that shows after trigger() has returned.
        while (!handled && t.elapsed() < 3000) {
            if (QWidget *w = opened())
                handle(w);
            else
                QTest::qWait(20);
        }
    }
    if (!handled)
        problems << QStringLiteral("%1: nothing opened").arg(title);
    // The window that opened it is active again, as the desktop makes it.
    if (wasActive && wasActive->isVisible())
        wasActive->activateWindow();
    // Events are pumped once more so the closed window's effects settle before the next step.
    settle(nullptr);
    return handled;
}

// Null when w is not the widget of any MDI subwindow.
QMdiSubWindow *Walk::frameOf(QWidget *w) const
{
    for (QMdiSubWindow *sub : m_main.mdiArea()->subWindowList())
        if (sub->widget() == w)
            return sub;
    return nullptr;
}

// The command's window must be the active subwindow and of type W; otherwise a problem is noted
// and null returned so the section stops. The shot records the subwindow but pictures the whole
// main window.
template <class W> W *Walk::child(QAction *command, const QString &name, const QString &title)
{
    this->command(command);
    QMdiSubWindow *sub = m_main.mdiArea()->activeSubWindow();
    W *w = sub ? qobject_cast<W *>(sub->widget()) : nullptr;
    if (!w) {
        problems << QStringLiteral("%1: the window did not open").arg(title);
        return nullptr;
    }
    shoot(name, title, sub, &m_main, false);
    return w;
}

// Null is accepted, and a widget with no subwindow is skipped; events settle either way.
void Walk::closeChild(QWidget *w)
{
    if (!w)
        return;
    if (QMdiSubWindow *sub = frameOf(w))
        sub->close();
    settle(nullptr);
}

// The central bank's answer the rate dialogs read, from a file instead of the network.
bool writeRates(const QString &dir)
{
    // Values use comma decimals and today's date in dd.MM.yyyy, and the text is encoded as
    // windows-1251 to match its XML header.
    const QString text = QStringLiteral(
                             "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ValCurs Date=\"%1\" name=\"Foreign Currency Market\">"
                             "<Valute ID=\"R01235\"><NumCode>840</NumCode><CharCode>USD</CharCode><Nominal>1</Nominal>"
                             "<Name>Доллар США</Name><Value>92,5100</Value></Valute>"
                             "<Valute ID=\"R01239\"><NumCode>978</NumCode><CharCode>EUR</CharCode><Nominal>1</Nominal>"
                             "<Name>Евро</Name><Value>100,3100</Value></Valute></ValCurs>")
                             .arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    if (!QDir().mkpath(dir + QStringLiteral("/scripts")))
        return false;
    QFile f(dir + QStringLiteral("/scripts/XML_daily.asp"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QStringEncoder("windows-1251").encode(text));
    // The rate address is set to the folder that holds scripts/XML_daily.asp, so the rate dialogs
    // read the file written above.
    QSettings().setValue(QStringLiteral("cbr/url"), QUrl::fromLocalFile(dir).toString());
    return true;
}

// A rates file that cannot be written is noted and the walk goes on; the main window is pictured
// first, then the sections in this order.
void Walk::run()
{
    if (!writeRates(QDir(m_dir).filePath(QStringLiteral("курсы ЦБ"))))
        problems << QStringLiteral("the rates file could not be written");
    settle(&m_main);
    shoot(QStringLiteral("main"), QStringLiteral("Главное окно"), &m_main, &m_main, false);
    mainCommands();
    projects();
    overview();
    catalogue();
    equipmentTypes();
    customers();
    administration();
    documents();
    settings();
}

void Walk::mainCommands()
{
    // The menus as they drop down.
    for (QAction *menu : m_main.menuBar()->actions()) {
        // Menu-bar entries without a submenu, or with an empty one, are skipped.
        if (!menu->menu() || menu->menu()->actions().isEmpty())
            continue;
        QMenu *m = menu->menu();
        // Making the entry active drops its menu down; 50 ms lets it show before the shot, then
        // the menu is hidden and the bar reset.
        m_main.menuBar()->setActiveAction(menu);
        QTest::qWait(50);
        // & marks mnemonics in menu text and is removed from titles.
        const QString title = QStringLiteral("Меню «%1»").arg(QString(menu->text()).remove(QLatin1Char('&')));
        shoot(QStringLiteral("menu"), title, m, m, false);
        m->hide();
        m_main.menuBar()->setActiveAction(nullptr);
    }
    window(QStringLiteral("login"), QStringLiteral("Сменить пользователя"), [this] { command(m_main.actChangeUser); });
    // The warehouse windows stay open, so the cascade and tile shots below arrange several
    // windows.
    for (QAction *a : {m_main.actSkladIn, m_main.actSkladOut, m_main.actBron, m_main.actInvent}) {
        command(a);
        if (QMdiSubWindow *sub = m_main.mdiArea()->activeSubWindow())
            shoot(QStringLiteral("warehouse"), a->text().remove(QLatin1Char('&')), sub, &m_main, false);
    }
    // The windows arranged by the "Окно" menu.
    command(m_main.actCascade);
    shoot(QStringLiteral("cascade"), QStringLiteral("Окно: каскадом"), m_main.mdiArea()->activeSubWindow(), &m_main, false);
    command(m_main.actTileHorizontal);
    shoot(QStringLiteral("tile"), QStringLiteral("Окно: горизонтально"), m_main.mdiArea()->activeSubWindow(), &m_main,
          false);
    // Then every subwindow is closed through closeChild, so the next sections start with an empty
    // MDI area.
    for (QMdiSubWindow *sub : m_main.mdiArea()->subWindowList())
        closeChild(sub->widget());
    window(QStringLiteral("about"), QStringLiteral("О программе"), [this] { command(m_main.actAbout); });
}

void Walk::projects()
{
    // The copy dialog is opened from the list; then the current project is shown and walked by
    // project().
    auto *w = child<TfrmOrderSelect>(m_main.actProjectSelect, QStringLiteral("projects"), QStringLiteral("Проекты"));
    if (!w)
        return;
    window(QStringLiteral("project-copy"), QStringLiteral("Копировать проект"), [w] { w->actProjectCopy->trigger(); });
    // Maximised, as one works in it: the main window's title names the window.
    frameOf(w)->showMaximized();
    shoot(QStringLiteral("projects-maximised"), QStringLiteral("Проекты, развёрнуто"), frameOf(w), &m_main, false);
    // Back to normal size before the project opens.
    frameOf(w)->showNormal();
    w->actProjectShow->trigger();
    settle(&m_main);
    QMdiSubWindow *sub = m_main.mdiArea()->activeSubWindow();
    if (auto *p = sub ? qobject_cast<TfrmProject *>(sub->widget()) : nullptr)
        project(p);
    else
        problems << QStringLiteral("Проект: the window did not open");
    closeChild(w);
}

void Walk::overview()
{
    auto *w = child<TfrmOverview>(m_main.actOverview, QStringLiteral("overview"), QStringLiteral("Сводка"));
    if (!w)
        return;
    frameOf(w)->showMaximized();
    shoot(QStringLiteral("overview-maximised"), QStringLiteral("Сводка, развёрнуто"), frameOf(w), &m_main, false);
    closeChild(w);
}

// Pictures one project normal and maximised, then its dialogs, customer area, line commands, every
// tab, reports and files; the deletion dialog comes last before the window is closed.
void Walk::project(TfrmProject *w)
{
    shoot(QStringLiteral("project"), QStringLiteral("Проект"), frameOf(w), &m_main, false);
    frameOf(w)->showMaximized();
    shoot(QStringLiteral("project-maximised"), QStringLiteral("Проект, развёрнуто"), frameOf(w), &m_main, false);
    window(QStringLiteral("project-rename"), QStringLiteral("Проект: наименование"), [w] { w->rename(); });
    window(QStringLiteral("project-contract"), QStringLiteral("Проект: номер договора"), [w] { w->contractNumber(); });
    window(QStringLiteral("project-dates"), QStringLiteral("Проект: сроки"), [w] { w->orderParameters(); });
    window(QStringLiteral("project-stage"), QStringLiteral("Проект: стадия"), [w] { w->stageDialog(); });
    window(QStringLiteral("project-delivery"), QStringLiteral("Проект: поставка"), [w] { w->deliveryDialog(); });
    window(QStringLiteral("project-payment"), QStringLiteral("Проект: оплата и курсы"), [w] { w->paymentDialog(); });
    if (auto *area = w->findChild<ProjectCustomerArea *>()) {
        window(QStringLiteral("project-jur"), QStringLiteral("Проект: юридическое лицо"), [area] { area->selectJur(); });
        window(QStringLiteral("project-jur-edit"), QStringLiteral("Проект: данные юридического лица"),
               [area] { area->editJur(); });
        window(QStringLiteral("project-contact-add"), QStringLiteral("Проект: новое контактное лицо"),
               [area] { area->addContact(); });
        window(QStringLiteral("project-contact-edit"), QStringLiteral("Проект: контактное лицо"),
               [area] { area->editContact(); });
        window(QStringLiteral("project-person"), QStringLiteral("Проект: представитель"),
               [area] { area->choosePerson(false); });
    }
    if (ProjectLineCommands *lines = w->lineCommands()) {
        // Row 0, column 1 is made current so the line commands have a line to act on.
        w->equipmentGrid()->setCurrentIndex(w->equipmentGrid()->model()->index(0, 1));
        lines->updateActions();
        window(QStringLiteral("project-line-details"), QStringLiteral("Проект: технические характеристики"),
               [lines] { lines->actDetailsEdit->trigger(); });
        window(QStringLiteral("project-sequence"), QStringLiteral("Проект: порядок следования"),
               [lines] { lines->actSequence->trigger(); });
        window(QStringLiteral("project-sets-export"), QStringLiteral("Наборы оборудования: экспорт"),
               [lines] { lines->actSystemsExport->trigger(); });
        window(QStringLiteral("project-sets-import"), QStringLiteral("Наборы оборудования: импорт"),
               [lines] { lines->actSystemsImport->trigger(); });
    }
    // The catalogue pane and the reports.
    QTabWidget *tabs = childOf<QTabWidget>(w, "tabs");
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        shoot(QStringLiteral("project-tab"), QStringLiteral("Проект: вкладка «%1»").arg(tabs->tabText(i).remove(QLatin1Char('&'))),
              frameOf(w), &m_main, false);
    }
    // The tab holding the reports widget is found by ancestry and made current.
    if (auto *reports = qobject_cast<ProjectReportsTab *>(w->reportsTab())) {
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(reports))
                tabs->setCurrentIndex(i);
        shoot(QStringLiteral("project-reports"), QStringLiteral("Проект: отчеты"), frameOf(w), &m_main, false);
        childOf<QListWidget>(reports, "ListReports")->setCurrentRow(0);
        // The document's settings and its preview; then the document is made and shown in the
        // program's own viewer.
        childOf<QCheckBox>(reports, "pdfInProgram")->setChecked(true);
        // Nested windows: the settings dialog is pictured, its preview opened and pictured from
        // inside it, then OK pressed, which makes the document for the program's viewer.
        window(QStringLiteral("report-settings"), QStringLiteral("Настройки отчета"), [reports] { reports->generate(); },
               [this](QWidget *d) {
                   auto *kind = qobject_cast<TfrmReportKind *>(d);
                   if (!kind)
                       return;
                   window(QStringLiteral("report-preview"), QStringLiteral("Предварительный просмотр"),
                          [kind] { childOf<QPushButton>(kind, "btnPreview")->click(); });
                   childOf<QPushButton>(kind, "btnOk")->click();
               });
        settle(&m_main);
        QMdiSubWindow *sub = m_main.mdiArea()->activeSubWindow();
        // The viewer must be a new active subwindow; the project still being active means no
        // viewer opened.
        if (sub && sub->widget() != w) {
            shoot(QStringLiteral("pdf-view"), QStringLiteral("Документ в программе"), sub, &m_main, false);
            closeChild(sub->widget());
        } else {
            problems << QStringLiteral("Документ в программе: the window did not open");
        }
        childOf<QCheckBox>(reports, "pdfInProgram")->setChecked(false);
        if (!reports->files().isEmpty()) {
            reports->setCurrentFileRow(0);
            window(QStringLiteral("file-describe"), QStringLiteral("Описание файла"),
                   [reports] { reports->actPrAttName->trigger(); });
            // The offer moves on after the document: a discount changes, the last line goes.
            const QVariantMap project{{QStringLiteral("p"), w->projectNo()}};
            // The two changes give the version comparison something to show: the first line's
            // discount rises by 5 and the last line is deleted.
            m_main.universal().execute(QStringLiteral("UPDATE `orv_projecthardware` SET `salediscount`=IFNULL(`salediscount`,0)+5 "
                                                      "WHERE `project_no`=:p ORDER BY `orderby`,`rec_no` LIMIT 1"),
                                       project);
            m_main.universal().execute(QStringLiteral("DELETE FROM `orv_projecthardware` WHERE `project_no`=:p "
                                                      "ORDER BY `orderby` DESC,`rec_no` DESC LIMIT 1"),
                                       project);
            reports->setCurrentFileRow(0);
            window(QStringLiteral("version-compare"), QStringLiteral("Сравнение версий предложения"),
                   [reports] { reports->actCompareCurrent->trigger(); },
                   [this](QWidget *d) {
                       // The put-back button is optional; when present, its window is pictured
                       // from inside the comparison window.
                       if (auto *putBack = d->findChild<QPushButton *>(QStringLiteral("btnPutBack")))
                           window(QStringLiteral("version-put-back"), QStringLiteral("Вернуть строки из этой версии"),
                                  [putBack] { putBack->click(); });
                   });
            window(QStringLiteral("send-mail"), QStringLiteral("Отправить по e-mail"),
                   [reports] { reports->actPrAttSend->trigger(); });
        }
    }
    // The deletion confirmation is pictured and then closed by closeWindow, which rejects dialogs.
    window(QStringLiteral("project-delete"), QStringLiteral("Удалить проект"), [w] { w->actOrderDelete->trigger(); });
    closeChild(w);
}

void Walk::catalogue()
{
    auto *w = child<TfrmHardware>(m_main.actUnits, QStringLiteral("catalogue"), QStringLiteral("Оборудование"));
    if (!w)
        return;
    frameOf(w)->showMaximized();
    shoot(QStringLiteral("catalogue-maximised"), QStringLiteral("Оборудование, развёрнуто"), frameOf(w), &m_main, false);
    // A current row is needed before the edit, move and delete commands are enabled.
    w->grid()->setCurrentIndex(w->grid()->model()->index(0, 1));
    w->updateCommands();
    window(QStringLiteral("catalogue-item"), QStringLiteral("Оборудование: карточка"), [w] { w->actEdit->trigger(); });
    window(QStringLiteral("catalogue-move"), QStringLiteral("Оборудование: переместить"), [w] { w->actMove->trigger(); });
    window(QStringLiteral("catalogue-delete"), QStringLiteral("Оборудование: удалить"), [w] { w->actDelete->trigger(); });
    window(QStringLiteral("category-add"), QStringLiteral("Категория: добавить"),
           [w] { childOf<CategoryCommands>(w, "categoryCommands")->actAdd->trigger(); });
    closeChild(w);

    // The import dialog is driven as a user would: a file chosen, columns A to D mapped, data from
    // row 2, then loaded and pictured before and after.
    window(QStringLiteral("import"), QStringLiteral("Импорт из Excel"), [this] { command(m_main.actImportExcel); },
           [this](QWidget *d) {
               auto *import = qobject_cast<TfrmImportFromXLS *>(d);
               const QString file = QDir(m_dir).filePath(QStringLiteral("Прайс-лист.xlsx"));
               // Without the import dialog or the price-list file, the inner steps are skipped and
               // only the dialog's own shot remains.
               if (!import || !writePriceList(file))
                   return;
               // The file is chosen in the file dialog, as a user does.
               window(QStringLiteral("import-file"), QStringLiteral("Выбрать файл"), [import] { import->chooseFile(); },
                      [file](QWidget *f) {
                          if (auto *fd = qobject_cast<QFileDialog *>(f)) {
                              fd->setDirectory(QFileInfo(file).absolutePath());
                              fd->selectFile(file);
                              // 150 ms lets the dialog show the selection before it is pictured
                              // and rejected.
                              QTest::qWait(150);
                          }
                      });
               // Rejecting the file dialog leaves the path empty, so it is filled in directly.
               if (childOf<QLineEdit>(import, "ExcelFilenameEdit")->text().isEmpty()) {
                   // The dialog was closed without a choice: the file is named as a choice would.
                   childOf<QLineEdit>(import, "ExcelFilenameEdit")->setText(file);
               }
               // The field editors are found by the object names importFieldInfo gives, so they
               // follow the field table.
               childOf<QLineEdit>(import, importFieldInfo(ImportField::Article).setting)->setText(QStringLiteral("A"));
               childOf<QLineEdit>(import, importFieldInfo(ImportField::Name).setting)->setText(QStringLiteral("B"));
               childOf<QLineEdit>(import, importFieldInfo(ImportField::Price).setting)->setText(QStringLiteral("C"));
               childOf<QLineEdit>(import, importFieldInfo(ImportField::Valuta).setting)->setText(QStringLiteral("D"));
               // Row 1 holds the headers, so data starts at row 2.
               childOf<QLineEdit>(import, "_first")->setText(QStringLiteral("2"));
               shoot(QStringLiteral("import-mapping"), QStringLiteral("Импорт: настройка столбцов"), d, d, true);
               import->load();
               shoot(QStringLiteral("import-preview"), QStringLiteral("Импорт: предварительный просмотр"), d, d, true);
           });
}

void Walk::equipmentTypes()
{
    auto *w = child<TfrmTemplates>(m_main.actTemplates, QStringLiteral("equipment-types"),
                                   QStringLiteral("Типы оборудования"));
    if (!w)
        return;
    frameOf(w)->showMaximized();
    shoot(QStringLiteral("equipment-types-maximised"), QStringLiteral("Типы оборудования, развёрнуто"), frameOf(w),
          &m_main, false);
    // A category with parameters.
    if (const int kind = m_main.universal().scalar(QStringLiteral("SELECT `parent` FROM `orv_templatesfields` LIMIT 1")).toInt())
        childOf<CategoryTreeView>(w, "tree")->selectRecNo(kind);
    // The category chosen above is the parent of some field row, so it has parameters; with no
    // field rows the query gives 0 and the tree is left as it is. Events settle so the grid shows
    // the category's parameters.
    settle(&m_main);
    auto *grid = childOf<ShortGrid>(w, "grid");
    // The first parameter is made current so the edit command is enabled.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    w->updateCommands();
    shoot(QStringLiteral("equipment-types-parameters"), QStringLiteral("Типы оборудования: параметры"), frameOf(w),
          &m_main, false);
    window(QStringLiteral("parameter-add"), QStringLiteral("Параметр: добавить"), [w] { w->actParamAdd->trigger(); });
    window(QStringLiteral("parameter-edit"), QStringLiteral("Параметр: изменить"), [w] { w->actParamEdit->trigger(); });
    window(QStringLiteral("copy-structure"), QStringLiteral("Скопировать структуру"),
           [w] { w->actCopyStructure->trigger(); });
    window(QStringLiteral("category-rename"), QStringLiteral("Категория: изменить наименование"),
           [w] { childOf<CategoryCommands>(w, "commands")->actRename->trigger(); });
    window(QStringLiteral("category-delete"), QStringLiteral("Категория: удалить"),
           [w] { childOf<CategoryCommands>(w, "commands")->actDelete->trigger(); });
    closeChild(w);
}

void Walk::customers()
{
    auto *w = child<TfrmCustomers>(m_main.actCustomers, QStringLiteral("customers"), QStringLiteral("Заказчики"));
    if (!w)
        return;
    frameOf(w)->showMaximized();
    shoot(QStringLiteral("customers-maximised"), QStringLiteral("Заказчики, развёрнуто"), frameOf(w), &m_main, false);
    w->updateCommands();
    window(QStringLiteral("customer-card"), QStringLiteral("Заказчик: карточка"), [w] { childOf<QAction>(w, "actCustomersEdit")->trigger(); });
    window(QStringLiteral("customer-add"), QStringLiteral("Заказчик: добавить"), [w] { childOf<QAction>(w, "actCustomersAdd")->trigger(); });
    window(QStringLiteral("customer-move"), QStringLiteral("Заказчик: переместить"), [w] { childOf<QAction>(w, "actCustomerMove")->trigger(); });
    window(QStringLiteral("customer-owner"), QStringLiteral("Заказчик: ответственный"),
           [w] { childOf<QAction>(w, "actChangeOwner1")->trigger(); });
    window(QStringLiteral("customer-group-add"), QStringLiteral("Группа заказчиков: добавить"),
           [w] { childOf<QAction>(w, "actTreeAdd")->trigger(); });
    window(QStringLiteral("customer-delete"), QStringLiteral("Заказчик: удалить"), [w] { childOf<QAction>(w, "actCustomersDelete")->trigger(); });
    // Every page of the customer window is pictured in turn; the commands are refreshed afterwards
    // for the page left current.
    auto *pages = childOf<QTabWidget>(w, "Pages");
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        shoot(QStringLiteral("customers-tab"),
              QStringLiteral("Заказчики: вкладка «%1»").arg(pages->tabText(i).remove(QLatin1Char('&'))), frameOf(w),
              &m_main, false);
    }
    w->updateCommands();
    window(QStringLiteral("contact-add"), QStringLiteral("Контактное лицо: добавить"), [w] { childOf<QAction>(w, "actContactAdd")->trigger(); });
    window(QStringLiteral("jur-add"), QStringLiteral("Юридическое лицо: добавить"), [w] { childOf<QAction>(w, "actJurAdd")->trigger(); });
    window(QStringLiteral("customer-logs"), QStringLiteral("Логи заказчика"), [w] { childOf<QAction>(w, "actLogs1")->trigger(); });
    window(QStringLiteral("customer-project-new"), QStringLiteral("Заказчик: новый проект"),
           [w] { childOf<QAction>(w, "actCustomerProjectNew")->trigger(); });
    closeChild(w);

    // Customer kinds open from their own command in a separate window.
    auto *kinds = child<TfrmCustomerKinds>(m_main.actCustomerKinds, QStringLiteral("customer-kinds"),
                                           QStringLiteral("Типы заказчиков"));
    if (kinds) {
        window(QStringLiteral("customer-kind-add"), QStringLiteral("Тип заказчика: добавить"),
               [kinds] { childOf<QAction>(kinds, "actAdd")->trigger(); });
        closeChild(kinds);
    }
}

void Walk::administration()
{
    // Each administration window is optional: when its command opens nothing, child() notes the
    // problem and the next window is tried.
    if (auto *w = child<TfrmUsers>(m_main.actUsers, QStringLiteral("users"), QStringLiteral("Пользователи"))) {
        w->updateCommands();
        window(QStringLiteral("user-edit"), QStringLiteral("Пользователь: изменить"), [w] { w->actUsersEdit->trigger(); });
        window(QStringLiteral("user-delete"), QStringLiteral("Пользователь: удалить"), [w] { w->actUsersDelete->trigger(); });
        closeChild(w);
    }
    if (auto *w = child<TfrmCompanies>(m_main.actCompanies, QStringLiteral("companies"), QStringLiteral("Наши компании"))) {
        w->updateCommands();
        window(QStringLiteral("company-edit"), QStringLiteral("Наша компания: изменить"),
               [w] { w->actCompaniesEdit->trigger(); });
        closeChild(w);
    }
    if (auto *w = child<TfrmWiki>(m_main.actWiki, QStringLiteral("wiki"), QStringLiteral("База знаний"))) {
        window(QStringLiteral("wiki-add"), QStringLiteral("База знаний: новая статья"), [w] { w->actTreeAdd->trigger(); });
        window(QStringLiteral("wiki-rename"), QStringLiteral("База знаний: переименовать статью"),
               [w] { w->actTreeEdit->trigger(); });
        closeChild(w);
    }
    if (auto *w = child<TfrmValuta>(m_main.actValuta, QStringLiteral("currencies"), QStringLiteral("Валюты"))) {
        w->updateCommands();
        window(QStringLiteral("currency-edit"), QStringLiteral("Валюта: изменить"), [w] { w->actEdit->trigger(); });
        closeChild(w);
    }
    window(QStringLiteral("logs"), QStringLiteral("Логи"), [this] { command(m_main.actLogs); });
}

void Walk::documents()
{
    auto *w = child<TfrmTemplatesFR>(m_main.actSystemsOpt, QStringLiteral("templates"), QStringLiteral("Шаблоны документов"));
    if (!w)
        return;
    w->updateCommands();
    window(QStringLiteral("template-rename"), QStringLiteral("Шаблон: переименовать"), [w] { w->actRename->trigger(); });
    window(QStringLiteral("template-save"), QStringLiteral("Шаблон: сохранить в файл"), [w] { w->actSave->trigger(); });
    // The designer is a window of its own and shows after the trigger returns, so window()'s wait
    // loop takes it; its variables dialog is pictured from inside it.
    window(QStringLiteral("designer"), QStringLiteral("Дизайнер шаблона"), [w] { w->actEdit->trigger(); },
           [this](QWidget *window) {
               if (auto *designer = qobject_cast<TfrmDesigner *>(window))
                   this->window(QStringLiteral("designer-variables"), QStringLiteral("Переменные отчета"),
                                [designer] { designer->actVariables->trigger(); });
           });
    closeChild(w);
}

void Walk::settings()
{
    window(QStringLiteral("customize"), QStringLiteral("Персональные настройки"), [this] { command(m_main.actCustomize); },
           [this](QWidget *d) {
               if (auto *customize = qobject_cast<TfrmCustomize *>(d))
                   window(QStringLiteral("customize-colour"), QStringLiteral("Выбор цвета"),
                          [customize] { childOf<QPushButton>(customize, "_ColorWithImage")->click(); });
           });
    window(QStringLiteral("db-settings"), QStringLiteral("Настройки БД"), [this] { command(m_main.actProjectChange); },
           [this](QWidget *d) {
               // The mail page is made current in the dialog's first tab widget for a second shot
               // of the same dialog.
               if (auto *mail = d->findChild<QWidget *>(QStringLiteral("mailPage"))) {
                   d->findChild<QTabWidget *>()->setCurrentWidget(mail);
                   shoot(QStringLiteral("settings-mail"), QStringLiteral("Настройки: почта"), d, d, true);
               }
           });
    window(QStringLiteral("settings-save"), QStringLiteral("Сохранить настройки"), [this] { command(m_main.actProjectSave); });
    window(QStringLiteral("style"), QStringLiteral("Стиль оформления"), [this] { command(m_main.actStyleChange); });
}

} // namespace

// Returns the problems noted; an empty list means the walk noted none.
QStringList runGallery(TfrmMain &main, const QString &workDir, const GalleryVisit &visit)
{
    // File dialogs open in the current folder: the walk's own, with only its own files.
    const QString before = QDir::currentPath();
    // The working folder is current only for the walk and restored after it.
    QDir::setCurrent(workDir);
    Walk walk(main, workDir, visit);
    walk.run();
    QDir::setCurrent(before);
    return walk.problems;
}
