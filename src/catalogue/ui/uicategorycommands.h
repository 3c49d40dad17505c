#pragma once

#include "commandset.h"

#include <QObject>

#include <functional>

class CategoryTreeView;
class QAction;
class TfrmUniversal;

// The category commands of a category tree (add beside, add nested, rename, delete with the whole
// branch) with their dialogs, shared by the windows that show the tree. It also writes what the
// tree reports in move mode (a drop, a label edited in place). allowed() is the owner's extra
// condition for every command, e.g. the user's access level.
class CategoryCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CategoryCommands)

public:
    CategoryCommands(TfrmUniversal &db, CategoryTreeView *tree, std::function<bool()> allowed,
                     QObject *parent = nullptr);
    ~CategoryCommands() override;

    QAction *actAdd = nullptr;
    QAction *actAddChild = nullptr;
    QAction *actRename = nullptr;
    QAction *actDelete = nullptr;

    // Which statement reads the categories: ordered by name, or in the table's order (the default).
    void setOrderedByName(bool on) { m_orderedByName = on; }
    bool orderedByName() const { return m_orderedByName; }

    // Reads the categories into the tree, keeping the current one; false (tree unchanged) when the
    // query failed.
    bool reload();
    void updateActions();

    // What a failed write of the categories and their parameters begins with.
    static QString writeFailedText() { return QStringLiteral("Ошибка записи: "); }

Q_SIGNALS:
    // After any change written to the categories.
    void categoriesChanged();

private:
    void addCategory();
    void addChildCategory();
    void renameCategory();
    void deleteCategory();
    void add(int parent);
    void moveTo(int recNo, int newParent);
    void renameTo(int recNo, const QString &name);

    TfrmUniversal &m_db;
    CategoryTreeView *m_tree;
    std::function<bool()> m_allowed;
    bool m_orderedByName = false;
    CommandSet m_commands;
};
