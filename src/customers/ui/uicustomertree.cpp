/*
 * Builds a tree of customer groups from a flat list in which each group names its parent by
 * rec_no, making items only as they are needed. setGroups works out once which group index sits
 * below which (m_children) and which groups stand at the top, then makes only the top items.
 * makeChildren adds an item's subgroups the first time it is expanded. m_items maps a rec_no to
 * the item made for it, so itemOf finds only groups made so far; selectRecNo and restorePath
 * therefore expand branches on their way down. Making an item current also expands it and emits
 * groupChanged with its rec_no, or 0 without one.
 */
#include "uicustomertree.h"

#include <QHeaderView>
#include <QSet>

namespace {

// Item data: the group's rec_no, its index in m_groups, and whether its subgroups have been made
// yet.
constexpr int RecNoRole = Qt::UserRole + 1;
constexpr int IndexRole = Qt::UserRole + 2;
constexpr int MadeRole = Qt::UserRole + 3;

} // namespace

CustomerTreeView::CustomerTreeView(QWidget *parent) : QTreeWidget(parent)
{
    header()->hide();
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    // Expanding an item, whether by the user or by setExpanded, makes its subgroups the first time
    // through this connection.
    connect(this, &QTreeWidget::itemExpanded, this, &CustomerTreeView::makeChildren);
    // current is null when the tree is cleared, so groupChanged then carries 0.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        if (current)
            current->setExpanded(true);
        Q_EMIT groupChanged(currentRecNo());
    });
}

void CustomerTreeView::setGroups(const QList<CustomerGroup> &groups)
{
    // Opened groups are opened again parents first, so that their subgroups are made.
    QList<int> opened;
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if ((*it)->isExpanded())
            opened << (*it)->data(0, RecNoRole).toInt();
    // Read before clear(), which drops the current item.
    const int current = currentRecNo();

    // With signals blocked, itemExpanded and currentItemChanged do nothing during the rebuild, so
    // subgroups are made by direct makeChildren calls below and no groupChanged is emitted.
    const QSignalBlocker block(this);
    clear();
    m_items.clear();
    m_children.clear();
    m_groups = groups;

    // rec_no to index; for a duplicated rec_no, the later index replaces the earlier one.
    QHash<int, int> at;
    for (int i = 0; i < groups.size(); ++i)
        at.insert(groups.at(i).rec_no, i);
    // Indexes are listed per parent rec_no in read order, so siblings keep the order of the input.
    QHash<int, QList<int>> byParent;
    for (int i = 0; i < groups.size(); ++i)
        byParent[groups.at(i).parent] << i;

    // Each group is placed once, below its parent when the parent is reached from the top.
    QList<bool> placed(groups.size(), false);
    QList<int> tops;
    // Breadth-first walk from root. placed lets a group go below only the first parent that
    // reaches it. For example, with A (rec 1, parent 2) and B (rec 2, parent 1), A becomes a top
    // in the second pass, B goes below A, and A, met again as B's child, is skipped.
    const auto placeBelow = [&](int root) {
        QList<int> queue{root};
        placed[root] = true;
        for (int q = 0; q < queue.size(); ++q) {
            for (int kid : byParent.value(groups.at(queue.at(q)).rec_no)) {
                if (placed.at(kid))
                    continue;
                placed[kid] = true;
                m_children[queue.at(q)] << kid;
                queue << kid;
            }
        }
    };
    for (int i = 0; i < groups.size(); ++i) {
        const CustomerGroup &g = groups.at(i);
        // First pass: real roots, meaning groups with no parent, their own parent, or a parent
        // absent from the list.
        if (!placed.at(i) && (g.parent <= 0 || g.parent == g.rec_no || !at.contains(g.parent))) {
            tops << i;
            placeBelow(i);
        }
    }
    // Second pass: what is still unplaced can only be reached through a cycle, so the first such
    // group of each cycle becomes a top.
    for (int i = 0; i < groups.size(); ++i) {
        if (!placed.at(i)) {
            tops << i;
            placeBelow(i);
        }
    }
    // Tops are found by two passes; sorting restores read order among them.
    std::sort(tops.begin(), tops.end());
    for (int i : std::as_const(tops))
        makeItem(i, invisibleRootItem());

    // opened is in display order, parents first, so each group's parent has already made it by the
    // time its rec_no is looked up.
    for (int recNo : std::as_const(opened)) {
        if (QTreeWidgetItem *item = itemOf(recNo)) {
            makeChildren(item); // signals are blocked here
            item->setExpanded(true);
        }
    }
    if (QTreeWidgetItem *item = itemOf(current)) {
        setCurrentItem(item);
        makeChildren(item);
        item->setExpanded(true);
    } else if (topLevelItemCount() > 0) {
        setCurrentItem(topLevelItem(0));
        makeChildren(topLevelItem(0));
        topLevelItem(0)->setExpanded(true);
    }
}

// m_children, not real child items, decides the indicator, so a group whose subgroups are not made
// yet still shows an expand arrow.
QTreeWidgetItem *CustomerTreeView::makeItem(int index, QTreeWidgetItem *under)
{
    const CustomerGroup &g = m_groups.at(index);
    auto *item = new QTreeWidgetItem(under, {g.name});
    item->setData(0, RecNoRole, g.rec_no);
    item->setData(0, IndexRole, index);
    item->setChildIndicatorPolicy(m_children.contains(index)
                                      ? QTreeWidgetItem::ShowIndicator
                                      : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    m_items.insert(g.rec_no, item);
    return item;
}

void CustomerTreeView::makeChildren(QTreeWidgetItem *item)
{
    // Guards against adding the subgroups twice, since both itemExpanded and setGroups call this.
    if (item->data(0, MadeRole).toBool())
        return;
    item->setData(0, MadeRole, true);
    for (int kid : m_children.value(item->data(0, IndexRole).toInt()))
        makeItem(kid, item);
}

int CustomerTreeView::currentRecNo() const
{
    const QTreeWidgetItem *item = currentItem();
    return item ? item->data(0, RecNoRole).toInt() : 0;
}

int CustomerTreeView::currentParent() const
{
    const QTreeWidgetItem *item = currentItem();
    // This is the parent stored in the group, which differs from the tree parent for a group
    // placed at the top because its parent is missing or cyclic.
    return item ? m_groups.at(item->data(0, IndexRole).toInt()).parent : 0;
}

QString CustomerTreeView::currentName() const
{
    const QTreeWidgetItem *item = currentItem();
    return item ? item->text(0) : QString();
}

bool CustomerTreeView::selectRecNo(int recNo)
{
    // The branch down to the group is made on the way.
    QList<int> chain;
    QSet<int> seen;
    // Walks up the stored parents until it reaches a group already made, collecting rec_nos
    // top-down; seen stops a cycle. For example, with 7 under 5 under 2 where only 2 is made,
    // chain becomes [2, 5, 7].
    for (int r = recNo; r > 0 && !seen.contains(r);) {
        seen.insert(r);
        chain.prepend(r);
        if (itemOf(r))
            break;
        int parent = 0;
        // Every group is scanned; with a duplicated rec_no, the last match gives the parent.
        for (const CustomerGroup &g : std::as_const(m_groups))
            if (g.rec_no == r)
                parent = g.parent;
        r = parent;
    }
    // Expanding each ancestor makes the next level through itemExpanded, since signals are live
    // here. A chain whose top was never made returns false.
    for (int r : std::as_const(chain)) {
        QTreeWidgetItem *item = itemOf(r);
        if (!item)
            return false;
        // The target itself is not expanded here; becoming current expands it.
        if (r != recNo)
            item->setExpanded(true);
    }
    QTreeWidgetItem *item = itemOf(recNo);
    if (!item)
        return false;
    setCurrentItem(item);
    scrollToItem(item);
    return true;
}

QString CustomerTreeView::currentPath() const
{
    QStringList names;
    for (const QTreeWidgetItem *i = currentItem(); i; i = i->parent())
        names.prepend(i->text(0));
    return joinPath(names);
}

QList<PathNode> CustomerTreeView::madeNodes() const
{
    QList<PathNode> nodes;
    // QTreeWidgetItemIterator takes a non-const tree, hence the cast. A top item reports parent 0,
    // and the parent taken is the tree parent.
    for (QTreeWidgetItemIterator it(const_cast<CustomerTreeView *>(this)); *it; ++it) {
        const QTreeWidgetItem *parent = (*it)->parent();
        nodes.append({(*it)->data(0, RecNoRole).toInt(), parent ? parent->data(0, RecNoRole).toInt() : 0,
                      (*it)->text(0)});
    }
    return nodes;
}

void CustomerTreeView::restorePath(const QString &path)
{
    int previous = 0;
    for (const QString &name : splitPath(path)) {
        // The nodes are read again for every name, because expanding the previous match has just
        // made new items. A name that matches nothing is skipped and previous is kept, so the
        // following names are still sought under the last match.
        const int chosen = choosePathNode(madeNodes(), name, previous);
        QTreeWidgetItem *item = itemOf(chosen);
        if (!item)
            continue;
        item->setExpanded(true);
        setCurrentItem(item);
        previous = chosen;
    }
    if (currentItem())
        scrollToItem(currentItem());
}
