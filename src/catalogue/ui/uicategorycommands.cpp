/*
 * Implements the add, add-nested, rename and delete commands for a category tree, plus the writes
 * the tree asks for after a drop or an in-place rename. Each command is a CommandSet entry whose
 * enabled condition joins the owner's allowed predicate with, where needed, a current category.
 * Handlers call updateActions and check their action again before opening a shared dialog. Add and
 * delete stop on a failed write, while rename and move always reload the tree. Every handler that
 * reaches the reload also emits categoriesChanged.
 */
#include "uicategorycommands.h"

#include "frmcategorydialogs.h"
#include "frmuniversal.h"
#include "services.h"
#include "storefailure.h"
#include "templatestore.h"
#include "uicategorytree.h"

#include <QAction>
#include <QLineEdit>

namespace {

// Names typed in the add and rename dialogs are limited to 100 characters.
constexpr int NameLength = 100; // orv_templates.name

// The name dialogs serve other windows too: the category's limit holds only while we use them.
class NameLimit
{
public:
    // Saves the edit's current limit and sets NameLength; the destructor puts the saved limit
    // back. The braced scopes in add and renameCategory end the limit as soon as the dialog
    // closes, early return included.
    explicit NameLimit(QLineEdit *edit) : m_edit(edit), m_before(edit->maxLength())
    {
        edit->setMaxLength(NameLength);
    }
    ~NameLimit() { m_edit->setMaxLength(m_before); }
    NameLimit(const NameLimit &) = delete;
    NameLimit &operator=(const NameLimit &) = delete;

private:
    QLineEdit *m_edit;
    int m_before;
};

} // namespace

CategoryCommands::CategoryCommands(TfrmUniversal &db, CategoryTreeView *tree, std::function<bool()> allowed,
                                   QObject *parent)
    : QObject(parent), m_db(db), m_tree(tree), m_allowed(std::move(allowed))
{
    // A null allowed function counts as always allowed.
    const auto allowedHere = [this] { return !m_allowed || m_allowed(); };
    const auto current = [this, allowedHere] { return allowedHere() && m_tree->currentRecNo() > 0; };
    const auto command = [this](const QString &caption, const QString &name, std::function<bool()> enabled,
                                std::function<void()> run) {
        return m_commands.add(this, {.caption = caption, .right = Right::Any, .enabled = std::move(enabled),
                                     .run = std::move(run), .name = name});
    };
    actAdd = command(QStringLiteral("Добавить"), QStringLiteral("actAdd"), allowedHere, [this] { addCategory(); });
    actAddChild = command(QStringLiteral("Добавить вложенный"), QStringLiteral("actAddChild"), current,
                          [this] { addChildCategory(); });
    actRename = command(QStringLiteral("Изменить наименование"), QStringLiteral("actRename"), current,
                        [this] { renameCategory(); });
    actDelete = command(QStringLiteral("Удалить"), QStringLiteral("actDelete"), current, [this] { deleteCategory(); });

    connect(m_tree, &CategoryTreeView::currentCategoryChanged, this, &CategoryCommands::updateActions);
    connect(m_tree, &CategoryTreeView::moveRequested, this, &CategoryCommands::moveTo);
    connect(m_tree, &CategoryTreeView::renameRequested, this, &CategoryCommands::renameTo);
    updateActions();
}

CategoryCommands::~CategoryCommands() = default;

bool CategoryCommands::reload()
{
    const auto categories = readCategories(m_db, m_orderedByName);
    if (!categories)
        return false;
    m_tree->setCategories(*categories);
    updateActions();
    return true;
}

void CategoryCommands::updateActions()
{
    m_commands.update();
}

void CategoryCommands::addCategory()
{
    updateActions();
    // Adds a sibling, using the current category's parent, or 0 for the top level when none is
    // current. std::max turns a negative parent into 0, e.g. a parent of -1 becomes 0.
    if (actAdd->isEnabled())
        add(std::max(m_tree->currentRecNo() > 0 ? m_tree->currentParent() : 0, 0));
}

void CategoryCommands::addChildCategory()
{
    updateActions();
    if (actAddChild->isEnabled())
        add(m_tree->currentRecNo());
}

void CategoryCommands::add(int parent)
{
    TfrmTemplateAdd *dialog = TfrmTemplateAdd::shared();
    {
        NameLimit limit(dialog->nameEdit());
        if (dialog->exec() != QDialog::Accepted)
            return;
    }
    // The text is read after the limit has been undone; the dialog still holds what was typed.
    const StoreResult<int> recNo = ::addCategory(m_db, dialog->nameEdit()->text(), parent);
    if (showIfFailed(recNo, writeFailedText()))
        return;
    reload();
    // The new category is selected by the record number the write returned.
    m_tree->selectRecNo(*recNo);
    Q_EMIT categoriesChanged();
}

void CategoryCommands::renameCategory()
{
    updateActions();
    const int recNo = m_tree->currentRecNo();
    if (!actRename->isEnabled() || recNo <= 0)
        return;
    TfrmEffectEdit *dialog = TfrmEffectEdit::shared();
    {
        NameLimit limit(dialog->nameEdit());
        dialog->nameEdit()->setText(m_tree->currentName());
        if (dialog->exec() != QDialog::Accepted)
            return;
    }
    // Both the dialog rename and the in-place rename go through renameTo.
    renameTo(recNo, dialog->nameEdit()->text());
}

void CategoryCommands::renameTo(int recNo, const QString &name)
{
    // The reload and the signal happen even if the write failed, so the tree shows the stored
    // names again.
    showIfFailed(::renameCategory(m_db, recNo, name), writeFailedText());
    reload();
    Q_EMIT categoriesChanged();
}

void CategoryCommands::deleteCategory()
{
    updateActions();
    const int recNo = m_tree->currentRecNo();
    if (!actDelete->isEnabled() || recNo <= 0)
        return;
    if (TfrmEffectDelete::shared()->exec() != QDialog::Accepted)
        return;
    // Taken before the delete, while the branch is still in the tree. If that record is gone after
    // the reload, the first category is selected.
    const int following = m_tree->followingRecNo(recNo);
    if (showIfFailed(deleteCategoryTree(m_db, recNo), writeFailedText()))
        return;
    reload();
    if (following <= 0 || !m_tree->selectRecNo(following))
        m_tree->selectFirst();
    Q_EMIT categoriesChanged();
}

void CategoryCommands::moveTo(int recNo, int newParent)
{
    // A drop into its own branch is simply not taken.
    if (const StoreResult<> moved = moveCategory(m_db, recNo, newParent); moved.status() != StoreStatus::Refused)
        showIfFailed(moved, writeFailedText());
    // Reloads even when the move was refused or failed, so the tree matches the stored hierarchy
    // again, with the dragged category still selected.
    reload();
    m_tree->selectRecNo(recNo);
    Q_EMIT categoriesChanged();
}
