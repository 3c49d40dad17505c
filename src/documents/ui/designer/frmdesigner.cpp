/*
 * Builds the template designer window and wires its parts around one TemplateDocument, which holds
 * the report and its undo stack. Edits from the scene, the panel, the menus and the data tree all
 * go into the document. Its changed signal then rebuilds the scene, refreshes the panel, the
 * variables, the page tabs and the enabled state of commands. Scene selection feeds the panel and
 * the status bar. Text being typed in the panel is committed before undo, save or close. Save
 * hands the bytes to the m_save callback, while Save As exports the stored version to a file.
 */
#include "frmdesigner.h"

#include "datatree.h"
#include "designgeometry.h"
#include "designitems.h"
#include "designscene.h"
#include "designview.h"
#include "frmvariables.h"
#include "propertypanel.h"
#include "reportdata.h"
#include "services.h"
#include "templatedocument.h"
#include "widgetutil.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QSaveFile>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

using reportedit::ObjectKind;

namespace {

// This clipboard format is private to the designer; Paste accepts only data in it.
const QString ClipboardType = QStringLiteral("application/x-solvera-fr3-objects");

} // namespace

TfrmDesigner::TfrmDesigner(QWidget *parent) : QMainWindow(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Дизайнер шаблона[*]"));
    fitToScreen(this, QSize(1280, 860));
    // The document is created first, because the scene and the panel are built on it.
    m_document = new TemplateDocument(this);
    m_scene = new DesignScene(m_document, this);
    m_view = new DesignView(m_scene);
    m_pages = new QTabBar;
    m_pages->setShape(QTabBar::RoundedSouth);
    auto *centre = new QWidget;
    auto *layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_pages);
    setCentralWidget(centre);

    m_tree = new DataTree;
    auto *treeDock = new QDockWidget(QStringLiteral("Данные"), this);
    treeDock->setObjectName(QStringLiteral("data"));
    treeDock->setWidget(m_tree);
    treeDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::LeftDockWidgetArea, treeDock);
    m_panel = new PropertyPanel(m_document);
    m_panel->setMinimumWidth(300);
    auto *panelDock = new QDockWidget(QStringLiteral("Свойства"), this);
    panelDock->setObjectName(QStringLiteral("properties"));
    panelDock->setWidget(m_panel);
    panelDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::RightDockWidgetArea, panelDock);
    m_status = new QLabel;
    statusBar()->addWidget(m_status, 1);

    buildActions();
    buildMenus();
    // Fills the tree and the panel from the default data; setData can be called again later.
    setData(TData::datasetFields(), TData::templateFunctions());

    connect(m_document, &TemplateDocument::changed, this, &TfrmDesigner::onDocumentChanged);
    // Any edit about to start first applies text typed in the panel, so both edits land on the
    // undo stack in order.
    connect(m_document, &TemplateDocument::aboutToEdit, m_panel, &PropertyPanel::commitTyped);
    // The modified marker in the title follows the undo stack, so undoing back to the saved state
    // clears it.
    connect(&m_document->undoStack(), &QUndoStack::cleanChanged, this, [this](bool clean) { setWindowModified(!clean); });
    connect(m_scene, &DesignScene::selectionPathsChanged, this, &TfrmDesigner::onSelectionChanged);
    connect(m_scene, &DesignScene::objectDoubleClicked, m_panel, &PropertyPanel::focusText);
    // When the scene leaves insert mode on its own, the tool buttons are unchecked to match. The
    // crosshair shows while a tool is armed.
    connect(m_scene, &DesignScene::insertKindChanged, this, [this] {
        if (!m_scene->insertKind())
            for (QAction *a : {actInsertText, actInsertLine, actInsertRectangle, actInsertEllipse, actInsertPicture, actInsertRich})
                a->setChecked(false);
        m_view->viewport()->setCursor(m_scene->insertKind() ? Qt::CrossCursor : Qt::ArrowCursor);
    });
    connect(m_tree, &DataTree::itemChosen, this, &TfrmDesigner::chooseData);
    connect(m_pages, &QTabBar::currentChanged, this, [this](int i) {
        // Tab indexes map through pageIndexes to root child indexes, and an index with no entry
        // gives -1. The flag keeps updatePages, while it rebuilds the tabs, from switching the
        // scene's page.
        if (!m_updatingPages && i >= 0)
            m_scene->setPageChild(m_document->pageIndexes().value(i, -1));
    });
    // Paste depends on what the clipboard holds, so its enabled state is checked again on every
    // clipboard change.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TfrmDesigner::updateActions);
    // The scene is built before the tabs, because updatePages reads the scene's current page.
    m_scene->rebuild();
    updatePages();
}

TfrmDesigner::~TfrmDesigner() = default;

void TfrmDesigner::buildActions()
{
    // The designer is a window of its own: its keys work wherever its focus is.
    const auto make = [this](const QString &text, const QKeySequence &key, std::function<void()> run,
                             std::function<bool()> enabled = {}) {
        // Every command is open to any user right and fires while focus is anywhere in this
        // window.
        return m_commands.add(this, {.caption = text, .shortcut = key, .right = Right::Any, .enabled = std::move(enabled),
                                     .run = std::move(run), .context = Qt::WindowShortcut});
    };
    // The count is taken at call time, so each enabled predicate sees the current selection.
    const auto selected = [this] { return int(m_scene->selectedObjects().size()); };
    const auto band = [this] { return !m_scene->currentBand().isEmpty(); };
    actSave = make(QStringLiteral("Сохранить"), QKeySequence::Save, [this] { save(); });
    actSaveAs = make(QStringLiteral("Сохранить как..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { saveAs(); });
    actClose = make(QStringLiteral("Закрыть"), QKeySequence(), [this] { close(); });
    // Text typed in the panel is applied first, so that it is undone like any other edit.
    actUndo = make(QStringLiteral("Отменить"), QKeySequence::Undo, [this] {
        m_panel->commitTyped();
        m_document->undoStack().undo();
    }, [this] { return m_document->undoStack().canUndo(); });
    actRedo = make(QStringLiteral("Повторить"), QKeySequence::Redo, [this] {
        m_panel->commitTyped();
        m_document->undoStack().redo();
    }, [this] { return m_document->undoStack().canRedo(); });
    actCut = make(QStringLiteral("Вырезать"), QKeySequence::Cut, [this] {
        // The nodes reach the clipboard before they are removed, so a cut can be pasted back.
        copy();
        deleteSelection();
    }, [selected] { return selected() > 0; });
    actCopy = make(QStringLiteral("Копировать"), QKeySequence::Copy, [this] { copy(); }, [selected] { return selected() > 0; });
    actPaste = make(QStringLiteral("Вставить"), QKeySequence::Paste, [this] { paste(); }, [this] {
        const QMimeData *clip = QApplication::clipboard()->mimeData();
        // Paste is enabled only when designer data is on the clipboard and there is a band to
        // receive it.
        return clip && clip->hasFormat(ClipboardType) && !pasteTarget().isEmpty();
    });
    actDelete = make(QStringLiteral("Удалить"), QKeySequence::Delete, [this] { deleteSelection(); },
                     [selected, band] { return selected() > 0 || band(); });
    actSelectAll = make(QStringLiteral("Выделить все"), QKeySequence::SelectAll, [this] {
        QList<NodePath> all;
        const NodePath band = m_scene->currentBand();
        // A path whose first two steps equal the band's path lies in that band. With no current
        // band, every object in the scene is taken.
        for (QGraphicsItem *item : m_scene->items(Qt::AscendingOrder))
            if (item->type() == ObjectItem::Type) {
                const NodePath p = static_cast<ObjectItem *>(item)->path();
                if (band.isEmpty() || p.mid(0, 2) == band)
                    all.append(p);
            }
        m_scene->selectObjects(all);
    });

    auto *tools = new QActionGroup(this);
    // ExclusiveOptional lets a click on the checked tool uncheck it, which leaves no tool checked.
    tools->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    auto tool = [&](const QString &text, ObjectKind kind) {
        QAction *a = m_commands.add(
            this, {.caption = text, .right = Right::Any,
                   .run = [this, tools, kind] { m_scene->setInsertKind(tools->checkedAction() ? std::optional(kind) : std::nullopt); },
                   .checkable = true, .context = Qt::WindowShortcut});
        a->setToolTip(text + QStringLiteral(": щелкните на бэнде, где он должен быть"));
        tools->addAction(a);
        return a;
    };
    actInsertText = tool(QStringLiteral("Текст"), ObjectKind::Text);
    actInsertLine = tool(QStringLiteral("Линия"), ObjectKind::Line);
    actInsertRectangle = tool(QStringLiteral("Прямоугольник"), ObjectKind::Rectangle);
    actInsertEllipse = tool(QStringLiteral("Эллипс"), ObjectKind::Ellipse);
    actInsertPicture = tool(QStringLiteral("Рисунок"), ObjectKind::Picture);
    actInsertRich = tool(QStringLiteral("Форматированный текст"), ObjectKind::RichText);

    for (const reportedit::BandKind &k : reportedit::bandKinds()) {
        // A page holds one band of each single kind.
        QAction *a = make(k.caption, QKeySequence(), [this, type = k.type] { addBand(type); }, [this, type = k.type] {
            const ReportNode *page = m_document->node({m_scene->pageChild()});
            const reportedit::BandKind *kind = reportedit::bandKind(type);
            // With no page, no band can be added. A kind unknown to bandKind may be added any
            // number of times.
            if (!page)
                return false;
            if (kind && kind->single)
                for (const ReportNode &c : page->children)
                    if (c.type == kind->type)
                        return false;
            return true;
        });
        // The band type is carried in the action's data.
        a->setData(k.type);
        bandActions.append(a);
    }
    actDeleteBand = make(QStringLiteral("Удалить бэнд"), QKeySequence(), [this] {
        m_document->removeNodes({m_scene->currentBand()}, QStringLiteral("Удалить бэнд"));
    }, band);
    actVariables = make(QStringLiteral("Переменные отчета..."), QKeySequence(), [this] { editVariables(); });

    // The last field is how many objects must be selected: two to align or equalise, three to
    // distribute.
    const QList<std::tuple<QAction **, const char *, design::Align, int>> aligns = {
        {&actAlignLeft, "Выровнять по левому краю", design::Align::Left, 2},
        {&actAlignHCenter, "Выровнять по центру по горизонтали", design::Align::HCenter, 2},
        {&actAlignRight, "Выровнять по правому краю", design::Align::Right, 2},
        {&actAlignTop, "Выровнять по верхнему краю", design::Align::Top, 2},
        {&actAlignVCenter, "Выровнять по центру по вертикали", design::Align::VCenter, 2},
        {&actAlignBottom, "Выровнять по нижнему краю", design::Align::Bottom, 2},
        {&actSameWidth, "Одинаковая ширина", design::Align::SameWidth, 2},
        {&actSameHeight, "Одинаковая высота", design::Align::SameHeight, 2},
        {&actSpaceHorizontally, "Распределить по горизонтали", design::Align::SpaceHorizontally, 3},
        {&actSpaceVertically, "Распределить по вертикали", design::Align::SpaceVertically, 3}};
    for (const auto &[slot, caption, how, least] : aligns)
        *slot = make(QString::fromUtf8(caption), QKeySequence(), [this, how = how] { align(int(how)); },
                     [selected, least = least] { return selected() >= least; });

    const auto option = [this](const QString &text, std::function<void()> run) {
        QAction *a = m_commands.add(this, {.caption = text, .right = Right::Any, .run = std::move(run), .checkable = true,
                                           .context = Qt::WindowShortcut});
        // The option starts checked without running its command, so the scene keeps its own
        // initial snap and grid settings until the user toggles one.
        a->setChecked(true);
        return a;
    };
    actSnapToGrid = option(QStringLiteral("Привязка к сетке"), [this] { m_scene->setSnapToGrid(actSnapToGrid->isChecked()); });
    actShowGrid = option(QStringLiteral("Показывать сетку"), [this] { m_scene->setGridVisible(actShowGrid->isChecked()); });
    actZoomIn = make(QStringLiteral("Крупнее"), QKeySequence::ZoomIn, [this] { m_view->setZoom(m_view->zoom() * 1.25); });
    // setZoom clamps the value, so repeated zooming stops at 0.25 and 4.
    actZoomOut = make(QStringLiteral("Мельче"), QKeySequence::ZoomOut, [this] { m_view->setZoom(m_view->zoom() / 1.25); });
    actZoomActual = make(QStringLiteral("Масштаб 100%"), QKeySequence(Qt::CTRL | Qt::Key_0), [this] { m_view->setZoom(1.0); });
    actZoomWidth = make(QStringLiteral("По ширине страницы"), QKeySequence(Qt::CTRL | Qt::Key_2), [this] { m_view->fitWidth(); });

    cmbGrid = new QComboBox(this);
    cmbGrid->setToolTip(QStringLiteral("Шаг сетки"));
    // Each item carries its step in millimetres; the scene receives it converted to pixels.
    for (double mm : {1.0, 2.0, 2.5, 5.0, 10.0})
        cmbGrid->addItem(QStringLiteral("%1 мм").arg(QLocale().toString(mm)), mm);
    // The signal is connected after the items are added, so filling the list does not set the
    // scene's step; only a later choice does.
    connect(cmbGrid, &QComboBox::currentIndexChanged, this,
            [this] { m_scene->setGridStep(design::mmToPx(cmbGrid->currentData().toDouble())); });
}

void TfrmDesigner::buildMenus()
{
    QMenu *report = menuBar()->addMenu(QStringLiteral("Шаблон"));
    report->addActions({actSave, actSaveAs});
    report->addSeparator();
    report->addAction(actVariables);
    report->addSeparator();
    report->addAction(actClose);
    QMenu *editMenu = menuBar()->addMenu(QStringLiteral("Правка"));
    editMenu->addActions({actUndo, actRedo});
    editMenu->addSeparator();
    editMenu->addActions({actCut, actCopy, actPaste, actDelete, actSelectAll});
    QMenu *insert = menuBar()->addMenu(QStringLiteral("Вставка"));
    insert->addActions({actInsertText, actInsertLine, actInsertRectangle, actInsertEllipse, actInsertPicture, actInsertRich});
    QMenu *bands = menuBar()->addMenu(QStringLiteral("Бэнды"));
    QMenu *addBands = bands->addMenu(QStringLiteral("Добавить бэнд"));
    addBands->addActions(bandActions);
    bands->addAction(actDeleteBand);
    QMenu *arrange = menuBar()->addMenu(QStringLiteral("Выравнивание"));
    arrange->addActions({actAlignLeft, actAlignHCenter, actAlignRight, actAlignTop, actAlignVCenter, actAlignBottom});
    arrange->addSeparator();
    arrange->addActions({actSameWidth, actSameHeight, actSpaceHorizontally, actSpaceVertically});
    QMenu *viewMenu = menuBar()->addMenu(QStringLiteral("Вид"));
    viewMenu->addActions({actSnapToGrid, actShowGrid});
    viewMenu->addSeparator();
    viewMenu->addActions({actZoomIn, actZoomOut, actZoomActual, actZoomWidth});

    QToolBar *main = addToolBar(QStringLiteral("Стандартная"));
    main->setObjectName(QStringLiteral("standard"));
    main->addActions({actSave, actUndo, actRedo});
    main->addSeparator();
    main->addActions({actCut, actCopy, actPaste, actDelete});
    main->addSeparator();
    main->addWidget(cmbGrid);
    main->addActions({actSnapToGrid, actZoomOut, actZoomIn});
    // The objects toolbar starts a new row below the standard one.
    addToolBarBreak();
    QToolBar *objects = addToolBar(QStringLiteral("Объекты"));
    objects->setObjectName(QStringLiteral("objects"));
    objects->addActions({actInsertText, actInsertLine, actInsertRectangle, actInsertEllipse, actInsertPicture, actInsertRich});
    objects->addSeparator();
    auto *bandButton = new QAction(QStringLiteral("Бэнд"), this);
    // This button opens the same add-band submenu as the menu bar, and it does so with a single
    // click.
    bandButton->setMenu(addBands);
    objects->addAction(bandButton);
    if (auto *button = qobject_cast<QToolButton *>(objects->widgetForAction(bandButton)))
        button->setPopupMode(QToolButton::InstantPopup);
    objects->addAction(actDeleteBand);
    objects->addAction(actVariables);
    QToolBar *alignBar = addToolBar(QStringLiteral("Выравнивание"));
    alignBar->setObjectName(QStringLiteral("align"));
    const QList<std::pair<QAction *, const char *>> shortNames = {
        {actAlignLeft, "⇤"}, {actAlignHCenter, "↔"}, {actAlignRight, "⇥"}, {actAlignTop, "⤒"}, {actAlignVCenter, "↕"},
        {actAlignBottom, "⤓"}, {actSameWidth, "=Ш"}, {actSameHeight, "=В"}, {actSpaceHorizontally, "|||"}, {actSpaceVertically, "☰"}};
    for (const auto &[action, text] : shortNames) {
        // The toolbar shows these short symbols as icon text, while the menus keep the full
        // captions.
        action->setIconText(QString::fromUtf8(text));
        alignBar->addAction(action);
    }
}

bool TfrmDesigner::open(const QByteArray &definition, const QString &templateName, QString *error)
{
    QString why;
    // On failure the document reports why, and the window's name, title and page are left
    // untouched.
    if (!m_document->load(definition, &why)) {
        if (error)
            *error = QStringLiteral("Шаблон не открыт: ") + why;
        return false;
    }
    m_name = templateName;
    setWindowTitle(QStringLiteral("Дизайнер шаблона — %1[*]").arg(templateName));
    // A freshly opened template counts as unmodified.
    setWindowModified(false);
    // The first page is shown; a template without pages gives -1.
    m_scene->setPageChild(m_document->pageIndexes().value(0, -1));
    updatePages();
    return true;
}

void TfrmDesigner::setData(const QList<std::pair<QString, QStringList>> &datasets, const QList<HostFunction> &functions)
{
    m_tree->setDatasets(datasets);
    m_tree->setFunctions(functions);
    // The variables come from the loaded report, not from the arguments.
    m_tree->setVariables(m_document->report().variables());
    m_panel->setDatasets(datasets);
}

bool TfrmDesigner::save()
{
    // Typed text must be in the document before its definition is taken.
    m_panel->commitTyped();
    const QByteArray bytes = m_document->definition();
    QString error;
    // A failed save says so: the user would otherwise close the designer and lose the work.
    if (!m_save || !m_save(bytes, &error)) {
        // With no callback, or no message from it, only the generic text is shown.
        Messages::error(error.isEmpty() ? QStringLiteral("Шаблон не сохранен") : QStringLiteral("Шаблон не сохранен: ") + error);
        return false;
    }
    // The saved bytes become the document's clean state, which clears the modified marker.
    m_document->markSaved(bytes);
    statusBar()->showMessage(QStringLiteral("Шаблон сохранен"), 3000);
    return true;
}

bool TfrmDesigner::saveAs()
{
    m_panel->commitTyped();
    QString error;
    // Exports the stored template, taken from the m_stored callback or else the document's last
    // saved definition. So edits not yet saved are not in the file.
    std::optional<QByteArray> stored = m_stored ? m_stored(&error) : std::optional<QByteArray>(m_document->savedDefinition());
    if (!stored) {
        Messages::error(QStringLiteral("Шаблон не прочитан: ") + error);
        return false;
    }
    QString path = FileDialogs::saveFileName(QStringLiteral("Сохранить шаблон"), m_name + QStringLiteral(".fr3"),
                                             QStringLiteral("Шаблоны (*.fr3);;Все файлы (*.*)"));
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".fr3");
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a short
    // write or a failed commit leaves the old file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(*stored) != stored->size() || !file.commit()) {
        Messages::error(QStringLiteral("Файл не записан: %1: %2").arg(path, file.errorString()));
        return false;
    }
    statusBar()->showMessage(QStringLiteral("Шаблон записан в ") + path, 3000);
    return true;
}

void TfrmDesigner::closeEvent(QCloseEvent *event)
{
    m_panel->commitTyped();
    if (m_document->isModified()) {
        const Messages::Answer a = Messages::ask({.text = QStringLiteral("Шаблон «%1» изменен. Сохранить изменения?").arg(m_name),
                                                   .withCancel = true, .yesIsDefault = true});
        // Cancel, or Yes followed by a failed save, keeps the window open; No closes it and drops
        // the edits.
        if (a == Messages::Answer::Cancel || (a == Messages::Answer::Yes && !save())) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void TfrmDesigner::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The whole width of the page at first, whatever the screen.
    if (!m_shown) {
        // Only the first show fits the page width; later shows keep the user's zoom.
        m_shown = true;
        // The fit is deferred to the event loop so the viewport has its laid-out width when the
        // zoom is computed.
        QTimer::singleShot(0, this, [this] { m_view->fitWidth(); });
    }
}

void TfrmDesigner::onDocumentChanged()
{
    // The scene is rebuilt from the document before the panel, tree, tabs and commands read from
    // it.
    m_scene->rebuild();
    m_panel->refresh();
    m_tree->setVariables(m_document->report().variables());
    updatePages();
    updateActions();
}

void TfrmDesigner::onSelectionChanged()
{
    const QList<NodePath> objects = m_scene->selectedObjects();
    // The panel gets the page, band and objects together, so it can show whichever of them
    // applies.
    m_panel->setTargets(m_scene->pageChild(), m_scene->currentBand(), objects);
    QString status;
    // One object shows its name, its left and top position and its width × height, in millimetres
    // to one decimal. Several objects show a count. None shows the current band's title, if there
    // is a band.
    if (objects.size() == 1) {
        if (const ObjectItem *item = m_scene->objectItem(objects.first())) {
            const QRectF r = item->rect();
            status = QStringLiteral("%1: %2; %3 мм, %4 × %5 мм")
                         .arg(m_document->node(objects.first())->name())
                         .arg(design::pxToMm(r.left()), 0, 'f', 1)
                         .arg(design::pxToMm(r.top()), 0, 'f', 1)
                         .arg(design::pxToMm(r.width()), 0, 'f', 1)
                         .arg(design::pxToMm(r.height()), 0, 'f', 1);
        }
    } else if (objects.size() > 1) {
        status = QStringLiteral("Выбрано объектов: %1").arg(objects.size());
    } else if (const ReportNode *band = m_scene->currentBand().isEmpty() ? nullptr : m_document->node(m_scene->currentBand())) {
        status = QStringLiteral("Бэнд «%1»").arg(reportedit::bandTitle(*band));
    }
    m_status->setText(status);
    // Commands that depend on the selection are re-evaluated.
    updateActions();
}

void TfrmDesigner::updateActions()
{
    // Each command's enabled predicate is evaluated again here.
    m_commands.update();
    actUndo->setToolTip(QStringLiteral("Отменить: ") + m_document->undoStack().undoText());
    actRedo->setToolTip(QStringLiteral("Повторить: ") + m_document->undoStack().redoText());
}

void TfrmDesigner::updatePages()
{
    // This flag guards the currentChanged handler while tabs are added, removed or renamed.
    m_updatingPages = true;
    const QList<int> pages = m_document->pageIndexes();
    // Existing tabs are reused and renamed; only the surplus at the end is removed.
    while (m_pages->count() > pages.size())
        m_pages->removeTab(m_pages->count() - 1);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QString name = m_document->report().root().children[size_t(pages[i])].name();
        if (i < m_pages->count())
            m_pages->setTabText(int(i), name);
        else
            m_pages->addTab(name);
    }
    // A scene page not listed in pageIndexes gives -1, which leaves no tab current.
    m_pages->setCurrentIndex(int(pages.indexOf(m_scene->pageChild())));
    // A single page needs no tabs.
    m_pages->setVisible(pages.size() > 1);
    m_updatingPages = false;
}

NodePath TfrmDesigner::addBand(const QString &type)
{
    const NodePath band = m_scene->currentBand();
    // The new band is placed relative to the current band's index on the page, or -1 when there is
    // no current band. An empty path means nothing was added.
    const NodePath path = m_document->addBand(m_scene->pageChild(), type, band.isEmpty() ? -1 : band.last());
    if (!path.isEmpty()) {
        // On success the selection is cleared, so the new band itself becomes the panel's target.
        m_scene->selectObjects({});
        m_scene->setCurrentBand(path);
    }
    return path;
}

void TfrmDesigner::copy()
{
    std::vector<ReportNode> nodes;
    // Copies are taken in selection order; paths that no longer resolve to a node are skipped.
    for (const NodePath &p : m_scene->selectedObjects())
        if (const ReportNode *n = m_document->node(p))
            nodes.push_back(*n);
    if (nodes.empty())
        return;
    auto *data = new QMimeData;
    const QByteArray xml = reportedit::nodesToXml(nodes);
    data->setData(ClipboardType, xml);
    // The XML also goes on the clipboard as plain text, so other programs receive something
    // readable.
    data->setText(QString::fromUtf8(xml));
    QApplication::clipboard()->setMimeData(data);
}

NodePath TfrmDesigner::pasteTarget() const
{
    // The target is the current band if there is one, else the page's first band in bandOrder.
    // Otherwise the path is empty, meaning there is nowhere to paste.
    if (!m_scene->currentBand().isEmpty())
        return m_scene->currentBand();
    const ReportNode *page = m_document->node({m_scene->pageChild()});
    const QList<int> order = page ? reportedit::bandOrder(*page) : QList<int>();
    return order.isEmpty() ? NodePath() : NodePath{m_scene->pageChild(), order.first()};
}

void TfrmDesigner::paste()
{
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    const NodePath band = pasteTarget();
    if (!clip || !clip->hasFormat(ClipboardType) || band.isEmpty())
        return;
    std::vector<ReportNode> nodes = reportedit::nodesFromXml(clip->data(ClipboardType));
    if (nodes.empty())
        return;
    // Copies do not cover their originals: one grid step down and right until the place is free.
    const ReportNode *target = m_document->node(band);
    // A spot is taken when some child of the target band has Left and Top within half a unit of
    // it.
    const auto taken = [&](const QPointF &at) {
        for (const ReportNode &c : target->children)
            if (qAbs(c.number(QStringLiteral("Left")) - at.x()) < 0.5 && qAbs(c.number(QStringLiteral("Top")) - at.y()) < 0.5)
                return true;
        return false;
    };
    // Only the first node's position is tested, and the whole group moves by the same offset.
    // Suppose the grid step is 10 and an object at (20, 30) is pasted into its own band. Then (20,
    // 30) is taken, the offset becomes (10, 10), and (30, 40) is tested next.
    const QPointF origin(nodes.front().number(QStringLiteral("Left")), nodes.front().number(QStringLiteral("Top")));
    QPointF offset;
    // The search stops after at most 100 steps, even in a crowded band.
    for (int i = 0; i < 100 && taken(origin + offset); ++i)
        offset += QPointF(m_scene->gridStep(), m_scene->gridStep());
    // The pasted objects, at the paths the document returns, become the selection.
    m_scene->selectObjects(m_document->addObjects(band, std::move(nodes), offset, QStringLiteral("Вставить")));
}

void TfrmDesigner::deleteSelection()
{
    const QList<NodePath> objects = m_scene->selectedObjects();
    // Selected objects come first; the band is deleted only when nothing is selected.
    if (!objects.isEmpty())
        m_document->removeNodes(objects, QStringLiteral("Удалить"));
    else if (!m_scene->currentBand().isEmpty())
        m_document->removeNodes({m_scene->currentBand()}, QStringLiteral("Удалить бэнд"));
}

void TfrmDesigner::align(int how)
{
    QList<TemplateDocument::Placement> placements;
    QList<QRectF> rects;
    const QList<NodePath> objects = m_scene->selectedObjects();
    // Each rect is put in page coordinates by moving the object's rect by its band item's
    // position. An object with no item gets an empty rect, so indexes still match the objects
    // list.
    for (const NodePath &p : objects) {
        const ObjectItem *item = m_scene->objectItem(p);
        // Objects of other bands align by where they stand on the page.
        rects.append(item ? item->rect().translated(item->parentItem()->pos()) : QRectF());
    }
    // design::align returns one rect per input, in the same order, which the loop below relies on.
    const QList<QRectF> aligned = design::align(rects, design::Align(how));
    // Results are moved back into each object's own band; the band's path is the first two steps
    // of the object's path.
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const ObjectItem *item = m_scene->objectItem(objects[i]);
        if (item)
            placements.append({objects[i], objects[i].mid(0, 2), aligned[i].translated(-item->parentItem()->pos())});
    }
    // The document returns the objects' paths after the move, and these become the selection
    // again.
    m_scene->selectObjects(m_document->placeObjects(placements, QStringLiteral("Выровнять")));
}

void TfrmDesigner::editVariables()
{
    // An empty result means the dialog was cancelled, and nothing changes.
    if (const auto edited = TfrmVariables::ask(m_document->report().variables(), this))
        m_document->setVariables(*edited);
}

void TfrmDesigner::chooseData(const QByteArray &payload)
{
    // Data goes where a paste would: the current band, else the page's first band. With no band,
    // nothing is inserted.
    NodePath band = pasteTarget();
    if (band.isEmpty())
        return;
    m_scene->setCurrentBand(band);
    // The item is inserted at the band's origin.
    m_scene->insertDataItem(band, payload, QPointF());
    // Focus returns to the canvas, so the arrow keys and Esc act there at once.
    m_view->setFocus();
}
