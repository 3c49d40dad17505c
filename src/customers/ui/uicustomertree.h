#pragma once

#include "customerpath.h"
#include "customerstore.h"

#include <QHash>
#include <QTreeWidget>

// The tree of customer groups: siblings in the order read (icon_no, then name), a group's
// subgroups made when it is first expanded, selecting a group expands it. Groups whose parent is
// missing, or that only a cycle of parents would reach, stand at the top so that none is hidden
// and no branch repeats itself.
class CustomerTreeView final : public QTreeWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerTreeView)

public:
    explicit CustomerTreeView(QWidget *parent = nullptr);

    // Rebuilds the tree, keeping the groups opened and the current one where they still exist
    // (else the first group is current); reports no change of the current group.
    void setGroups(const QList<CustomerGroup> &groups);
    bool hasGroups() const { return !m_groups.isEmpty(); }

    int currentRecNo() const; // 0 when none
    int currentParent() const;
    QString currentName() const;
    bool selectRecNo(int recNo);

    // The path of the current group (names from the top down, ";"), empty without one.
    QString currentPath() const;
    // Selects the group of a stored path as far as its names lead.
    void restorePath(const QString &path);
    // The groups made so far, in display order.
    QList<PathNode> madeNodes() const;

Q_SIGNALS:
    // The current group changed, by the user or by the program.
    void groupChanged(int recNo);

private:
    QTreeWidgetItem *itemOf(int recNo) const { return m_items.value(recNo); }
    QTreeWidgetItem *makeItem(int index, QTreeWidgetItem *under);
    void makeChildren(QTreeWidgetItem *item);

    QList<CustomerGroup> m_groups;
    QHash<int, QList<int>> m_children; // group index → indexes of the groups shown below it
    QHash<int, QTreeWidgetItem *> m_items;
};
