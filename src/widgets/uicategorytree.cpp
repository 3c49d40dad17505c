/*
 * Builds a QStandardItemModel tree of categories from a flat rec_no/parent list, and turns drags
 * and in-place edits into queued signals instead of changing the model. setCategories rebuilds
 * everything and maps each rec_no to its item in m_items, so that selection, expansion and moves
 * look items up by key. m_building keeps current-changed reports quiet while the tree is rebuilt.
 * A drag runs through startDrag, the model's mimeData (rec_no as text), dropEvent and requestMove,
 * which emits moveRequested on a later event loop turn; renames take the same queued path through
 * onItemChanged.
 */
#include "uicategorytree.h"

#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QSet>
#include <QStandardItemModel>

namespace {

// Each item keeps its rec_no, its stored parent and the name it was built with; the last lets
// onItemChanged tell a real rename from other item changes.
constexpr int RecNoRole = Qt::UserRole + 1;
constexpr int ParentRole = Qt::UserRole + 2;
constexpr int StoredNameRole = Qt::UserRole + 3;

// Drags carry a category's rec_no; the model itself never moves rows, the owner writes the move
// and reloads.
class CategoryModel final : public QStandardItemModel
{
public:
    using QStandardItemModel::QStandardItemModel;

    QStringList mimeTypes() const override { return {CategoryTreeView::mimeType()}; }
    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        // An empty selection gives no drag data; otherwise only the first index is encoded, which
        // matches the view's single selection.
        if (indexes.isEmpty())
            return nullptr;
        auto *data = new QMimeData;
        data->setData(CategoryTreeView::mimeType(),
                      QByteArray::number(indexes.first().data(RecNoRole).toInt()));
        return data;
    }
    bool canDropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &) const override
    {
        // Any drop in the category format is accepted here so that the drop indicator is shown;
        // requestMove decides later whether the move is allowed.
        return data && data->hasFormat(CategoryTreeView::mimeType());
    }
    bool dropMimeData(const QMimeData *, Qt::DropAction, int, int, const QModelIndex &) override
    {
        // Never changes rows: the view's dropEvent does not call the base, and the tree changes
        // only when the owner reloads it.
        return false;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
};

} // namespace

CategoryTreeView::CategoryTreeView(QWidget *parent) : QTreeView(parent), m_model(new CategoryModel(this))
{
    setModel(m_model);
    header()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    setDropIndicatorShown(true);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CategoryTreeView::onCurrentChanged);
    connect(m_model, &QStandardItemModel::itemChanged, this, &CategoryTreeView::onItemChanged);
    // Starts outside move mode, with no editing, dragging or dropping until setMoveMode(true).
    setMoveMode(false);
}

CategoryTreeView::~CategoryTreeView() = default;

QString CategoryTreeView::mimeType()
{
    return QStringLiteral("application/x-solvera-category");
}

void CategoryTreeView::setCategories(const QList<Category> &categories)
{
    // Expansion and the current rec_no are read from the old items before clear() destroys them,
    // then reapplied by key.
    QSet<int> expanded;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        if (isExpanded(it.value()->index()))
            expanded.insert(it.key());
    const int current = currentRecNo();

    // Set before clear() so that the currentChanged signals fired while rows vanish and reappear
    // are not reported one by one.
    m_building = true;
    m_model->clear();
    m_items.clear();
    m_categories = categories;

    // Maps rec_no to its position in the list; with a duplicated rec_no the last position wins.
    QHash<int, qsizetype> at;
    for (qsizetype i = 0; i < categories.size(); ++i)
        at.insert(categories.at(i).rec_no, i);
    QHash<int, QList<qsizetype>> kids;
    QList<qsizetype> roots;
    for (qsizetype i = 0; i < categories.size(); ++i) {
        const Category &c = categories.at(i);
        // A category that is its own parent, or whose parent is not in the list (0 included,
        // unless some category has rec_no 0), becomes a root.
        if (c.parent != c.rec_no && at.contains(c.parent))
            kids[c.parent] << i;
        else
            roots << i;
    }

    // Marks each list entry once it has an item, so an entry reachable twice, through a cycle or
    // duplicated keys, is added only once.
    QList<bool> placed(categories.size(), false);
    // Breadth-first from one root: the queue holds placed entries whose children still need
    // adding, and grows while it is walked, so it is indexed rather than iterated.
    const auto place = [&](qsizetype root) {
        QList<std::pair<qsizetype, QStandardItem *>> queue;
        const auto add = [&](qsizetype i, QStandardItem *under) {
            const Category &c = categories.at(i);
            auto *item = new QStandardItem(c.name);
            item->setData(c.rec_no, RecNoRole);
            item->setData(c.parent, ParentRole);
            item->setData(c.name, StoredNameRole);
            under->appendRow(item);
            // With duplicate rec_no values, m_items keeps the item added last.
            m_items.insert(c.rec_no, item);
            placed[i] = true;
            queue.append({i, item});
        };
        add(root, m_model->invisibleRootItem());
        for (qsizetype q = 0; q < queue.size(); ++q) {
            // Copied out by value, because add appends to the queue and may reallocate it.
            const auto [i, item] = queue.at(q);
            for (qsizetype k : kids.value(categories.at(i).rec_no))
                if (!placed.at(k))
                    add(k, item);
        }
    };
    // Example: 1 (parent 0), 2 (parent 1), 3 (parent 4), 4 (parent 3). 1 is a root and brings 2
    // below it; 3 and 4 only reach each other, so the loop below places 3 at the top with 4 under
    // it.
    for (qsizetype i : std::as_const(roots))
        place(i);
    // What is left hangs in a cycle of parents: shown from the top so that it stays reachable.
    for (qsizetype i = 0; i < categories.size(); ++i)
        if (!placed.at(i))
            place(i);

    // Only nodes that are still present are expanded again.
    for (int recNo : std::as_const(expanded))
        if (QStandardItem *item = m_items.value(recNo))
            setExpanded(item->index(), true);
    // 0 means there was no current category; selectRecNo also expands the path down to it.
    if (current > 0)
        selectRecNo(current);
    m_building = false;
    // One report after the rebuild, and only when the current rec_no differs from the last one
    // emitted, e.g. 0 when the current category vanished.
    if (currentRecNo() != m_lastReported)
        reportCurrent();
}

QModelIndex CategoryTreeView::indexOfRecNo(int recNo) const
{
    QStandardItem *item = m_items.value(recNo);
    return item ? item->index() : QModelIndex();
}

int CategoryTreeView::recNoOf(const QModelIndex &index)
{
    // 0 stands for no category, the same value that means the top level.
    return index.isValid() ? index.data(RecNoRole).toInt() : 0;
}

int CategoryTreeView::currentRecNo() const
{
    return recNoOf(currentIndex());
}

int CategoryTreeView::currentParent() const
{
    const QModelIndex index = currentIndex();
    // The parent as stored in the list, even when the item stands at the top level because that
    // parent is missing.
    return index.isValid() ? index.data(ParentRole).toInt() : 0;
}

QString CategoryTreeView::currentName() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
}

bool CategoryTreeView::selectRecNo(int recNo)
{
    const QModelIndex index = indexOfRecNo(recNo);
    if (!index.isValid())
        return false;
    // Every ancestor is expanded first so that scrollTo can bring the row into view.
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        setExpanded(p, true);
    setCurrentIndex(index);
    scrollTo(index);
    return true;
}

void CategoryTreeView::selectFirst()
{
    const QModelIndex first = m_model->index(0, 0);
    if (first.isValid())
        setCurrentIndex(first);
}

int CategoryTreeView::followingRecNo(int recNo) const
{
    const QModelIndex index = indexOfRecNo(recNo);
    if (!index.isValid())
        return 0;
    // Walks upward: the next sibling of the row, else of its parent, and so on; e.g. for the last
    // child of the last child of A, the sibling after A.
    for (QModelIndex i = index; i.isValid(); i = i.parent()) {
        const QModelIndex next = i.siblingAtRow(i.row() + 1);
        if (next.isValid())
            return recNoOf(next);
    }
    // Nothing follows at any level, so the row shown above is used; 0 when recNo is the first row
    // of the tree.
    return recNoOf(indexAbove(index));
}

void CategoryTreeView::setMoveMode(bool on)
{
    m_moveMode = on;
    // A double click stays with the owner (it opens the rename dialog).
    setEditTriggers(on ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                       : QAbstractItemView::NoEditTriggers);
    setDragEnabled(on);
    setAcceptDrops(on);
    // An item view receives drops through its viewport, so the viewport must accept them as well.
    viewport()->setAcceptDrops(on);
    setDragDropMode(on ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

bool CategoryTreeView::requestMove(int recNo, int newParent)
{
    // Refused outside move mode and for a rec_no that is not in the tree.
    if (!m_moveMode || recNo <= 0 || !m_items.contains(recNo))
        return false;
    // A negative target counts as the top level, 0.
    newParent = std::max(newParent, 0);
    // Decided by isInSubtree on the stored list, not on the tree as drawn.
    if (isInSubtree(m_categories, newParent, recNo))
        return false;
    // Compared with the stored parent: a category shown at the top because its parent is missing
    // can still be moved to 0.
    if (m_items.value(recNo)->data(ParentRole).toInt() == newParent)
        return false;
    // Queued: the owner reloads the model, which must not happen inside the drag's own handling.
    QMetaObject::invokeMethod(
        this, [this, recNo, newParent] { Q_EMIT moveRequested(recNo, newParent); }, Qt::QueuedConnection);
    return true;
}

bool CategoryTreeView::acceptsDrag(const QDropEvent *event) const
{
    return m_moveMode && event->mimeData() && event->mimeData()->hasFormat(mimeType());
}

void CategoryTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    // Foreign drags are ignored at every stage, and so is any drag outside move mode.
    if (!acceptsDrag(event)) {
        event->ignore();
        return;
    }
    // The base call updates the drop indicator; acceptProposedAction afterwards accepts the drag
    // even if the base did not.
    QTreeView::dragEnterEvent(event);
    event->acceptProposedAction();
}

void CategoryTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!acceptsDrag(event)) {
        event->ignore();
        return;
    }
    QTreeView::dragMoveEvent(event);
    event->acceptProposedAction();
}

void CategoryTreeView::dropEvent(QDropEvent *event)
{
    if (!acceptsDrag(event)) {
        event->ignore();
        return;
    }
    const int recNo = event->mimeData()->data(mimeType()).toInt();
    // On a category: under it; on the empty space below the tree: to the top level.
    const int target = recNoOf(indexAt(event->position().toPoint()));
    requestMove(recNo, target);
    // The model never moves rows itself.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // The base dropEvent is not called, so the drag state is reset and the viewport repainted here
    // to clear the indicator.
    setState(NoState);
    viewport()->update();
}

void CategoryTreeView::startDrag(Qt::DropActions)
{
    const QModelIndex index = currentIndex();
    // Only the current row can be dragged, and only in move mode.
    if (!m_moveMode || !index.isValid())
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(m_model->mimeData({index}));
    // The base class would remove the dragged rows after a move; the reload shows the move instead.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void CategoryTreeView::onCurrentChanged()
{
    // While setCategories runs, the report waits until its end.
    if (!m_building)
        reportCurrent();
}

void CategoryTreeView::reportCurrent()
{
    // Lets setCategories skip a report when the rebuild left the same category current.
    m_lastReported = currentRecNo();
    Q_EMIT currentCategoryChanged(m_lastReported);
}

void CategoryTreeView::onItemChanged(QStandardItem *item)
{
    // Changes made during a rebuild or outside move mode are not user edits.
    if (m_building || !m_moveMode)
        return;
    const int recNo = item->data(RecNoRole).toInt();
    const QString name = item->text();
    // An edit that keeps the name as built, or a change of other item data, emits nothing.
    if (name == item->data(StoredNameRole).toString())
        return;
    // Queued so that the owner's reload does not destroy the item while the model is still
    // handling the edit.
    QMetaObject::invokeMethod(
        this, [this, recNo, name] { Q_EMIT renameRequested(recNo, name); }, Qt::QueuedConnection);
}
