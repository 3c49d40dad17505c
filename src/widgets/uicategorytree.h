#pragma once

#include "categories.h"

#include <QHash>
#include <QTreeView>

class QStandardItem;
class QStandardItemModel;

// The tree of equipment categories built from rec_no/parent (0 at the top). Rows whose parent is
// missing, or that only a cycle would reach, stand at the top level so that none is hidden. In
// move mode labels can be edited in place and a category dragged onto another; the view only
// reports these (moveRequested, renameRequested), its owner writes them and reloads.
class CategoryTreeView final : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CategoryTreeView)

public:
    explicit CategoryTreeView(QWidget *parent = nullptr);
    ~CategoryTreeView() override;

    // Rebuilds the tree, keeping the expanded nodes and the current one where they still exist.
    void setCategories(const QList<Category> &categories);
    const QList<Category> &categories() const { return m_categories; }
    void clearCategories() { setCategories({}); }

    int currentRecNo() const;  // 0 when none
    int currentParent() const; // the stored parent of the current category, 0 when none
    QString currentName() const;
    bool selectRecNo(int recNo);
    void selectFirst();
    // The category shown after recNo once its branch is gone: its next sibling, else the next one
    // of an ancestor, else the one above it; 0 when none.
    int followingRecNo(int recNo) const;
    QModelIndex indexOfRecNo(int recNo) const;
    static int recNoOf(const QModelIndex &index);

    void setMoveMode(bool on);
    bool moveMode() const { return m_moveMode; }
    // What a drop of recNo onto target (0: empty space, the top level) does: emits moveRequested
    // unless the move would change nothing or put a category below itself.
    bool requestMove(int recNo, int newParent);
    // The drag data of a category: its rec_no as text.
    static QString mimeType();

Q_SIGNALS:
    void currentCategoryChanged(int recNo);
    void moveRequested(int recNo, int newParent);
    void renameRequested(int recNo, const QString &name);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void onCurrentChanged();
    void onItemChanged(QStandardItem *item);
    bool acceptsDrag(const QDropEvent *event) const;
    void reportCurrent();

    QStandardItemModel *m_model;
    QList<Category> m_categories;
    QHash<int, QStandardItem *> m_items;
    bool m_moveMode = false;
    bool m_building = false;
    int m_lastReported = 0;
};
