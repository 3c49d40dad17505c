/*
 * Edits the list of customer kinds in a window with one grid and four commands: add, rename,
 * delete and refresh. Add and rename both open one shared name prompt. Each write goes to the
 * store through m_universal, and refresh() then reads the kinds again, so the grid shows what is
 * stored whatever the write did. The first read waits for the first show and a passing connection
 * check. Rename and delete send the name the grid read along with the row, and showConflict()
 * shows only a Conflict status.
 */
#include "frmcustomerkinds.h"

#include "customerkindstore.h"
#include "customerstore.h"
#include "dialogbuttons.h"
#include "frmcustomerdialogs.h"
#include "frmuniversal.h"
#include "listwindow.h"
#include "recordgrid.h"
#include "services.h"
#include "storefailure.h"
#include "widgetutil.h"

#include <QAction>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

// The field's maximum length is taken from CustomerColumns::kind, so the prompt cannot take a
// longer name than that value allows.
TfrmCustomerKindsAdd::TfrmCustomerKindsAdd(QWidget *parent)
    : NamePrompt(QStringLiteral("Тип заказчика"), parent,
                 {.maxLength = CustomerColumns::kind, .fieldWidth = 300})
{
}

TfrmCustomerKindsAdd *TfrmCustomerKindsAdd::shared()
{
    // Add and rename reuse this one instance; ask() resets its text on every call, so nothing
    // typed in an earlier prompt carries over.
    return sharedDialog<TfrmCustomerKindsAdd>();
}

std::optional<QString> TfrmCustomerKindsAdd::ask(const QString &name)
{
    nameEdit()->setText(name);
    // Only Accepted yields a value, and that value may be empty or unchanged from name; any other
    // exec() result is treated as cancel.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return nameEdit()->text();
}

TfrmCustomerKinds::TfrmCustomerKinds(TfrmUniversal &universal, QWidget *parent)
    : QWidget(parent), m_universal(universal)
{
    grid = new RecordGrid(customerKindSpec(), this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->horizontalHeader()->setStretchLastSection(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grid);

    // Rename and delete need a non-empty grid and a current key above zero; with an empty list, or
    // a row whose key is 0 or below, both stay disabled.
    const auto rows = [this] { return grid->rowCount() > 0 && grid->currentKey() > 0; };
    const auto command = [this](const char *name, const QString &caption, const QKeySequence &shortcut,
                                std::function<bool()> enabled, std::function<void()> run) {
        // Every command in this window carries Right::Any; add and refresh pass an empty enabled
        // function.
        Command c{caption, shortcut, Right::Any, std::move(enabled), std::move(run)};
        // The object name is the member's name, so tests can find the action by it.
        c.name = QLatin1String(name);
        return m_commands.add(this, c);
    };
    actAdd = command("actAdd", QStringLiteral("Добавить"), {}, {}, [this] { addKind(); });
    actRename = command("actRename", QStringLiteral("Переименовать"), {}, rows, [this] { renameKind(); });
    actDelete = command("actDelete", QStringLiteral("Удалить"), QKeySequence(QStringLiteral("Ctrl+Delete")),
                        rows, [this] { deleteKind(); });
    actRefresh = command("actRefresh", QStringLiteral("Обновить"), {}, {}, [this] { refresh(); });
    // With ActionsContextMenu the grid's right-click menu lists the grid's own actions, in the
    // order added below.
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid->addActions({actAdd, actRename, actDelete, actRefresh});
    // Going through the action means a disabled rename, which is the case with no current row,
    // does nothing on double click or Enter.
    connect(grid, &QTableView::activated, actRename, &QAction::trigger);
    resize(420, 480);
    // The grid is still empty here, so this leaves rename and delete disabled until the first
    // read.
    updateCommands();
}

void TfrmCustomerKinds::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show reads the list; later shows keep the rows the grid already has.
    if (m_shown)
        return;
    m_shown = true;
    // When the check fails nothing is read and the window is not refreshed.
    if (!connectedOrClose(m_universal, this))
        return;
    refresh();
}

bool TfrmCustomerKinds::refresh()
{
    const StoreResult<QList<ListRecord>> kinds = readCustomerKinds(m_universal);
    if (!kinds) {
        // The old rows are closed so a failed read leaves no stale kinds behind, and the command
        // update that follows disables rename and delete.
        grid->closeRows();
        Messages::error(QStringLiteral("Таблица orv_customerkinds не найдена"));
        updateCommands();
        return false;
    }
    grid->setRows(*kinds);
    updateCommands();
    return true;
}

void TfrmCustomerKinds::updateCommands()
{
    m_commands.update();
}

void TfrmCustomerKinds::showConflict(const StoreResult<> &write)
{
    // Other failures are not shown: the list read again shows what is stored.
    if (write.status() == StoreStatus::Conflict)
        showStoreError(write.error());
}

void TfrmCustomerKinds::addKind()
{
    const std::optional<QString> name = TfrmCustomerKindsAdd::shared()->ask(QString());
    if (!name)
        return;
    const StoreResult<int> made = addCustomerKind(m_universal, *name);
    // Even a failed add refreshes the list, so the grid matches the store either way.
    showIfFailed(made, QStringLiteral("Не удалось добавить вид заказчика: "));
    refresh();
    // The cursor is set only after refresh(), because setRows() replaces the rows and would drop a
    // key set earlier.
    if (made)
        grid->setCurrentKey(*made);
}

void TfrmCustomerKinds::renameKind()
{
    const ListRecord r = grid->currentRecord();
    // The prompt starts from the name as the grid shows it.
    const std::optional<QString> name = TfrmCustomerKindsAdd::shared()->ask(r.text(QStringLiteral("name")));
    if (!name)
        return;
    // The name value read with the row goes to the store together with the new name, and only a
    // Conflict result from that write reaches the user.
    showConflict(renameCustomerKind(m_universal, grid->currentKey(), r.value(QStringLiteral("name")), *name));
    refresh();
}

void TfrmCustomerKinds::deleteKind()
{
    const ListRecord r = grid->currentRecord();
    // Every workstation offers the kinds: asked first.
    if (!Messages::confirm({.text = QStringLiteral("Удалить тип заказчика «%1»?").arg(r.text(QStringLiteral("name"))),
                            .caption = QStringLiteral("Удалить")}))
        return;
    // As with rename, the name value the grid read is passed with the key, and the list is read
    // again whatever the outcome.
    showConflict(deleteCustomerKind(m_universal, grid->currentKey(), r.value(QStringLiteral("name"))));
    refresh();
}
