/*
 * The commands on a project window's equipment lines, kept in a CommandSet, each with its own
 * enabling rule. They are shown in the lines grid's context menu and re-evaluated when the current
 * row changes, when the model resets and when the catalogue list is ready. The commands that
 * change stored lines end in refresh(keep), which reads the lines again, puts the cursor back on
 * the line with that rec_no and recalculates the totals. Drag and drop runs through eventFilter on
 * both grids' viewports: a Ctrl press starts a drag, a catalogue item dropped on the lines is
 * added, and a line dropped on the catalogue is deleted. Deleted lines stack in m_deleted for
 * undelete.
 */
#include "frmlinecommands.h"

#include "equipmentmodel.h"
#include "frmcataloguepane.h"
#include "frmhardwaredetails.h"
#include "frmhardwaresequence.h"
#include "frmproject.h"
#include "frmsystemsexport.h"
#include "frmsystemsimport.h"
#include "frmuniversal.h"
#include "hardwarestore.h"
#include "linecommands.h"
#include "lineshtml.h"
#include "listwindow.h"
#include "services.h"
#include "storefailure.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTableView>
#include <QUrl>

namespace {

// Each grid accepts only the other grid's type: the lines take catalogue items, and the catalogue
// takes lines.
const QString CatalogueItemType = QStringLiteral("application/x-solvera-catalogue-item");
const QString LineType = QStringLiteral("application/x-solvera-project-line");

// "<owner>:<key>": drops are taken only from the same project window.
QByteArray payload(const QObject *owner, int key)
{
    // The owner is this object's address written as a number. For example, an owner at 4096 and
    // key 42 give "4096:42".
    return QByteArray::number(quintptr(owner)) + ':' + QByteArray::number(key);
}

// The result is 0 for a missing format, for any payload other than two parts, for another owner,
// or for a key that toInt cannot read, so callers treat 0 as no key.
int keyFrom(const QMimeData *data, const QString &type, const QObject *owner)
{
    if (!data || !data->hasFormat(type))
        return 0;
    const QList<QByteArray> parts = data->data(type).split(':');
    if (parts.size() != 2 || parts.at(0) != QByteArray::number(quintptr(owner)))
        return 0;
    return parts.at(1).toInt();
}

// A file name from a project number, which may hold characters no file name can.
QString fileNameFor(const QString &projectName)
{
    QString name = projectName;
    // Characters not allowed in file names, and control characters, become '_'. For example,
    // "A/B:1" gives "A_B_1.html", and an empty name gives "Проект.html".
    for (QChar &c : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    return (name.isEmpty() ? QStringLiteral("Проект") : name) + QStringLiteral(".html");
}

} // namespace

ProjectLineCommands::ProjectLineCommands(TfrmProject &project, TfrmUniversal &universal, TfrmCataloguePane *pane)
    : QObject(&project), m_project(project), m_db(universal), m_pane(pane)
{
    const auto row = [this] { return currentRow(); };
    const auto lineCount = [this] { return m_project.equipment()->rowCount(); };
    const auto stored = [this] { return m_project.projectNo() > 0; };
    const auto command = [this](const QString &caption, const QKeySequence &shortcut, std::function<bool()> enabled,
                                std::function<void()> run) {
        return m_commands.add(&m_project, {caption, shortcut, Right::Any, std::move(enabled), std::move(run)});
    };
    actDetailsEdit = command(QStringLiteral("Технические характеристики"), {}, [row] { return row() >= 0; },
                             [this] { detailsEdit(); });
    // Adding needs a current catalogue item and an open lines model; addFromLibrary itself also
    // requires a stored project.
    actAddFromLibrary = command(QStringLiteral("Добавить из библиотеки"), {},
                                [this] { return m_pane->currentItem() != 0 && m_project.equipment()->isOpen(); },
                                [this] { addFromLibrary(m_pane->currentItem()); });
    // Sets need a project that is already stored, that is, a positive project number.
    actSystemsImport = command(QStringLiteral("Импорт набора ..."), {}, stored, [this] { systemsImport(); });
    actSystemsExport = command(QStringLiteral("Экспорт набора ..."), {}, stored, [this] { systemsExport(); });
    actDelete = command(QStringLiteral("Удалить"), QKeySequence(QStringLiteral("Ctrl+D")), [row] { return row() >= 0; },
                        [this] { deleteLine(); });
    // Undo needs a deleted line on the stack and a stored project.
    actUndelete = command(QStringLiteral("Вернуть удаленную строку"), QKeySequence::Undo,
                          [this, stored] { return !m_deleted.isEmpty() && stored(); }, [this] { undeleteLine(); });
    actSequence = command(QStringLiteral("Изменить порядок"), {}, [lineCount] { return lineCount() > 1; }, [this] { sequence(); });
    actJoin = command(QStringLiteral("Объединить по артикулу"), QKeySequence(QStringLiteral("Ctrl+F10")),
                      [row] { return row() >= 0; }, [this] { join(); });
    actUp = command(QStringLiteral("Поднять позицию"), QKeySequence(QStringLiteral("Ctrl+F11")),
                    [row] { return row() > 0; }, [this] { moveUp(); });
    // Moving down is possible only when the current row is not the last one.
    actDown = command(QStringLiteral("Опустить позицию"), QKeySequence(QStringLiteral("Ctrl+F12")),
                      [row, lineCount] { return row() >= 0 && row() < lineCount() - 1 && lineCount() >= 2; }, [this] { moveDown(); });
    // Print and refresh are given an empty enabling rule.
    actActiveToPrinter = command(QStringLiteral("Печать активных"), {}, {}, [this] { activeToPrinter(); });
    actPrHardwareUpdate = command(QStringLiteral("Обновить"), {}, {}, [this] { refresh(); });

    menu = new QMenu(&m_project);
    placeCommands(menu, {actDetailsEdit, nullptr, actAddFromLibrary, actSystemsImport, actSystemsExport, actDelete,
                         actUndelete, nullptr, actSequence, actJoin, actUp, actDown, nullptr, actActiveToPrinter,
                         nullptr, actPrHardwareUpdate});

    QTableView *lines = m_project.equipmentGrid();
    lines->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lines, &QWidget::customContextMenuRequested, this, [this, lines](const QPoint &pos) {
        // The states are re-evaluated before the menu opens, so they match the current row.
        updateActions();
        menu->exec(lines->viewport()->mapToGlobal(pos));
    });
    connect(lines->selectionModel(), &QItemSelectionModel::currentChanged, this, &ProjectLineCommands::updateActions);
    connect(m_project.equipment(), &QAbstractItemModel::modelReset, this, &ProjectLineCommands::updateActions);
    connect(m_pane, &TfrmCataloguePane::listReady, this, &ProjectLineCommands::updateActions);
    connect(m_pane->catalogueGrid()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ProjectLineCommands::updateActions);
    // Double click or Enter adds the item only while actAddFromLibrary's rule holds, for example
    // while the lines model is open.
    connect(m_pane, &TfrmCataloguePane::itemActivated, this, [this](int item) {
        if (guard(actAddFromLibrary))
            addFromLibrary(item);
    });
    // Both grids' viewports take drops, and their mouse and drag events pass through eventFilter.
    for (QTableView *grid : {lines, m_pane->catalogueGrid()}) {
        grid->viewport()->setAcceptDrops(true);
        grid->viewport()->installEventFilter(this);
    }
    updateActions();
}

int ProjectLineCommands::currentRow() const
{
    const QModelIndex i = m_project.equipmentGrid()->currentIndex();
    // An index past the model's rows, such as one left from before a reload, counts as no current
    // row.
    return i.isValid() && i.row() < m_project.equipment()->rowCount() ? i.row() : -1;
}

int ProjectLineCommands::lineRow(int recNo) const
{
    // The model is scanned linearly for the first row with this rec_no; -1 when there is none.
    for (int r = 0; r < m_project.equipment()->rowCount(); ++r)
        if (m_project.equipment()->stored(r, QStringLiteral("rec_no")).toInt() == recNo)
            return r;
    return -1;
}

void ProjectLineCommands::updateActions()
{
    m_commands.update();
}

bool ProjectLineCommands::guard(QAction *action)
{
    // The states are re-evaluated first, so the answer reflects the model and pane as they are
    // now.
    updateActions();
    return action->isEnabled();
}

void ProjectLineCommands::refresh(int keep)
{
    const int row = currentRow();
    // keep 0 means the current line's rec_no, read before the model is reloaded.
    if (!keep && row >= 0)
        keep = m_project.equipment()->stored(row, QStringLiteral("rec_no")).toInt();
    if (m_project.projectNo() > 0)
        showIfFailed(m_project.equipment()->load(m_project.projectNo()), QStringLiteral("Ошибка запроса: "));
    const int found = lineRow(keep);
    const int count = m_project.equipment()->rowCount();
    // The cursor goes to the row with keep; without one, it goes to the old row number clamped to
    // the rows left. For example, with the old row 5 and 5 rows after the reload, it goes to row
    // 4.
    if (count > 0)
        m_project.equipmentGrid()->setCurrentIndex(
            m_project.equipment()->index(found >= 0 ? found : std::min(std::max(row, 0), count - 1), EquipmentModel::ColName));
    m_project.recalcTotals();
    // The grid is usable only while the lines model is open.
    m_project.equipmentGrid()->setEnabled(m_project.equipment()->isOpen());
    updateActions();
}

void ProjectLineCommands::linesChanged(int keep)
{
    m_project.UpdateProject();
    refresh(keep);
}

void ProjectLineCommands::addFromLibrary(int item)
{
    const int project = m_project.projectNo();
    if (!item || project <= 0 || !m_project.equipment()->isOpen())
        return;
    // The line made is found as the first with the item's article and price.
    QString article;
    QVariant price;
    // The pane's article and price serve only when the item is the pane's current one; otherwise
    // they are read from the hardware store, where an empty price becomes a null QVariant.
    if (item == m_pane->currentItem() && !m_pane->currentArticle().isNull()) {
        article = m_pane->currentArticle();
        price = m_pane->currentPrice();
    } else if (const StoreResult<HardwareRow> row = hardwareRow(m_db, item)) {
        article = row->article;
        price = row->price.isEmpty() ? QVariant() : QVariant(row->price);
    }
    // A line that could not be stored is not there; the grid shows what is stored.
    const StoreResult<int> added = addCatalogueLine(m_db, project, item);
    if (!added)
        return;
    // The reload first keeps the new line's key; the search below may move the cursor to an
    // earlier line.
    linesChanged(*added);
    // The cursor goes to the first line of that article and price, which may be an older one.
    const EquipmentModel *lines = m_project.equipment();
    for (int r = 0; r < lines->rowCount(); ++r) {
        if (lines->stored(r, QStringLiteral("article")).toString() == article &&
            storedNumber(lines->stored(r, QStringLiteral("price"))) == storedNumber(price)) {
            m_project.equipmentGrid()->setCurrentIndex(lines->index(r, EquipmentModel::ColName));
            break;
        }
    }
}

void ProjectLineCommands::deleteLine()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // The line after it is current afterwards, or the one before at the end.
    const int next = row + 1 < m_project.equipment()->rowCount() ? row + 1 : row - 1;
    const int keep = next >= 0 ? m_project.equipment()->stored(next, QStringLiteral("rec_no")).toInt() : 0;
    m_project.UpdateProject();
    // The line's values are taken before the removal, so undeleteLine can store them again.
    const QVariantMap line = m_project.equipment()->line(row);
    const StoreResult<> w = m_project.equipment()->removeLine(row);
    if (w.status() == StoreStatus::Conflict)
        showStoreError(w.error());
    // Only a line that was removed goes onto the undo stack.
    if (w.ok())
        m_deleted.append(line);
    refresh(keep);
}

void ProjectLineCommands::undeleteLine()
{
    if (m_deleted.isEmpty())
        return;
    // Lines come back last in, first out.
    const QVariantMap line = m_deleted.takeLast();
    const StoreResult<> w = restoreLine(m_db, line);
    // A conflict: the project is gone. Any other failure keeps the line for another try.
    if (showIfFailed(w, QStringLiteral("Не удалось вернуть строку: "))) {
        if (w.status() != StoreStatus::Conflict)
            m_deleted.append(line);
    } else {
        m_project.UpdateProject();
    }
    // If no row has this rec_no after the reload, refresh falls back to the old row number.
    refresh(line.value(QStringLiteral("rec_no")).toInt());
}

void ProjectLineCommands::detailsEdit()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const std::optional<QString> details =
        TfrmHardwareDetails::shared()->ask(m_project.equipment()->stored(row, QStringLiteral("details")).toString());
    // Cancel leaves the stored text unchanged and reloads nothing.
    if (!details)
        return;
    // The rec_no is read before storing, so the line can be found again after the reload.
    const int line = m_project.equipment()->stored(row, QStringLiteral("rec_no")).toInt();
    const StoreResult<> w = m_project.equipment()->storeValue(row, QStringLiteral("details"), *details);
    if (w.status() == StoreStatus::Conflict)
        showStoreError(w.error());
    refresh(line);
}

namespace {

// A snapshot of the rows in model order, holding rec_no, orderby, article, count and name, which
// joinByArticle and moveLine work from.
QList<LineRef> linesOf(const EquipmentModel *model)
{
    QList<LineRef> lines;
    for (int r = 0; r < model->rowCount(); ++r)
        lines.append({model->stored(r, QStringLiteral("rec_no")).toInt(), model->stored(r, QStringLiteral("orderby")),
                      model->stored(r, QStringLiteral("article")).toString(), model->stored(r, QStringLiteral("count")),
                      model->stored(r, QStringLiteral("name")).toString()});
    return lines;
}

} // namespace

void ProjectLineCommands::join()
{
    const JoinPlan plan = joinByArticle(linesOf(m_project.equipment()));
    // An empty plan means there is nothing to join, and nothing is reloaded.
    if (plan.isEmpty())
        return;
    const int row = currentRow();
    const int keep = row >= 0 ? m_project.equipment()->stored(row, QStringLiteral("rec_no")).toInt() : 0;
    const StoreResult<> w = storeJoin(m_db, plan);
    if (w.status() == StoreStatus::Conflict)
        showStoreError(w.error());
    if (w.ok())
        m_project.UpdateProject();
    refresh(keep);
}

void ProjectLineCommands::move(bool up)
{
    const int row = currentRow();
    const QList<OrderChange> changes = moveLine(linesOf(m_project.equipment()), row, up);
    // With no change, for example with no current row, nothing is stored or reloaded.
    if (changes.isEmpty())
        return;
    const StoreResult<> w = storeOrder(m_db, changes);
    if (w.status() == StoreStatus::Conflict)
        showStoreError(w.error());
    // The cursor goes to the line of the last change.
    refresh(changes.last().rec_no);
}

void ProjectLineCommands::sequence()
{
    // The lines are reloaded only when reorder returns true, meaning the new order was stored.
    if (TfrmHardwareSequence::shared(m_db)->reorder(m_project.projectNo()))
        refresh();
}

void ProjectLineCommands::systemsImport()
{
    // With either button: the lines as they are now.
    if (TfrmSystemsImport::shared(m_db)->importInto(m_project.projectNo()) > 0)
        m_project.UpdateProject();
    refresh();
}

void ProjectLineCommands::systemsExport()
{
    // No reload follows the export.
    TfrmSystemsExport::shared(m_db)->exportFrom(m_project.projectNo());
}

void ProjectLineCommands::activeToPrinter()
{
    const QString title = QStringLiteral("Проект: ") + m_project.projectName();
    QString path = FileDialogs::saveFileName(QStringLiteral("Печать активных"), fileNameFor(m_project.projectName()),
                                             QStringLiteral("HTML (*.html);;Все (*.*)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // The suffix is added only when there is none: "list" becomes "list.html", while "a.htm" stays
    // as it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".html");
    // The grid as shown: its visible columns in their order, each cell's text.
    const QTableView *grid = m_project.equipmentGrid();
    const QHeaderView *header = grid->horizontalHeader();
    const QAbstractItemModel *model = grid->model();
    QList<int> columns;
    // The header is walked in visual order and each position is mapped to its model column. For
    // example, a column dragged to the front is taken first, and hidden columns are skipped.
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!header->isSectionHidden(c))
            columns << c;
    }
    QStringList headers;
    for (int c : std::as_const(columns))
        headers << model->headerData(c, Qt::Horizontal).toString();
    QList<QStringList> rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row;
        for (int c : std::as_const(columns))
            row << model->index(r, c).data().toString();
        rows << row;
    }
    // saveLinesHtml returns an empty string on success, otherwise the failure text.
    const QString failed = saveLinesHtml(path, linesHtmlPage(title, headers, rows));
    if (!failed.isEmpty()) {
        Messages::error(QStringLiteral("Не удалось сохранить файл: ") + failed);
        return;
    }
    // The saved file is opened only when it exists.
    if (QFileInfo::exists(path))
        DesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QMimeData *ProjectLineCommands::catalogueItemData(int item) const
{
    // The data is left to the caller; startDrag hands it to QDrag, which takes ownership.
    auto *data = new QMimeData;
    data->setData(CatalogueItemType, payload(this, item));
    return data;
}

QMimeData *ProjectLineCommands::lineData(int line) const
{
    auto *data = new QMimeData;
    data->setData(LineType, payload(this, line));
    return data;
}

bool ProjectLineCommands::acceptsOnLines(const QMimeData *data) const
{
    // A drop on the lines also needs an open lines model, the same condition that addFromLibrary
    // checks.
    return keyFrom(data, CatalogueItemType, this) != 0 && m_project.equipment()->isOpen();
}

bool ProjectLineCommands::acceptsOnCatalogue(const QMimeData *data) const
{
    return keyFrom(data, LineType, this) != 0;
}

void ProjectLineCommands::dropOnLines(const QMimeData *data)
{
    if (acceptsOnLines(data))
        addFromLibrary(keyFrom(data, CatalogueItemType, this));
}

void ProjectLineCommands::dropOnCatalogue(const QMimeData *data)
{
    const int row = lineRow(keyFrom(data, LineType, this));
    // A line that is no longer in the model is ignored.
    if (row < 0)
        return;
    // The dropped line is made current, because deleteLine acts on the current row, and guard
    // checks actDelete's rule first.
    m_project.equipmentGrid()->setCurrentIndex(m_project.equipment()->index(row, EquipmentModel::ColName));
    if (guard(actDelete))
        deleteLine();
}

void ProjectLineCommands::startDrag(QTableView *grid, QMimeData *data)
{
    // exec does not return until the drag ends, and the drop lands through this same filter.
    auto *drag = new QDrag(grid);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction | Qt::CopyAction);
}

bool ProjectLineCommands::eventFilter(QObject *watched, QEvent *event)
{
    QTableView *lines = m_project.equipmentGrid();
    QTableView *catalogue = m_pane->catalogueGrid();
    const bool onLines = watched == lines->viewport();
    // Events for other objects are passed on untouched.
    if (!onLines && watched != catalogue->viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // With Ctrl held a press on a data row drags that row.
        auto *e = static_cast<QMouseEvent *>(event);
        // A press without Ctrl, or with another button, goes on to the view for ordinary
        // selection.
        if (e->button() != Qt::LeftButton || !(e->modifiers() & Qt::ControlModifier))
            break;
        QTableView *grid = onLines ? lines : catalogue;
        const QModelIndex index = grid->indexAt(e->position().toPoint());
        if (!index.isValid())
            break;
        grid->setCurrentIndex(index);
        // A line drags its rec_no, while the catalogue drags the pane's current item; with no
        // current item (0) nothing is dragged.
        if (onLines)
            startDrag(grid, lineData(m_project.equipment()->stored(index.row(), QStringLiteral("rec_no")).toInt()));
        else if (const int item = m_pane->currentItem())
            startDrag(grid, catalogueItemData(item));
        // The press is consumed, so the view does not handle it as well.
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *e = static_cast<QDropEvent *>(event);
        // Each grid answers drag enter and move by its own type; returning true keeps the view's
        // own drop handling out.
        if (onLines ? acceptsOnLines(e->mimeData()) : acceptsOnCatalogue(e->mimeData()))
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        // The check is made again at the drop, because the model may have closed since the drag
        // entered.
        if (onLines ? acceptsOnLines(e->mimeData()) : acceptsOnCatalogue(e->mimeData())) {
            e->acceptProposedAction();
            if (onLines)
                dropOnLines(e->mimeData());
            else
                dropOnCatalogue(e->mimeData());
        } else {
            e->ignore();
        }
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
