/*
 * Shows the customer kinds in a RecordGrid and edits them through one reused name dialog,
 * TfrmCustomerKindsAdd. Each command runs through a QAction whose trigger first recomputes which
 * commands are enabled and then runs the edit. Each edit writes through the customer-kind store
 * functions and then reads the whole list again with refresh(). The list is first read on the
 * first show, after the connection check; later reads follow an edit or the refresh command.
 * Rename and delete pass along the name as it was read, and only a conflict result is shown to the
 * user.
 */
#include "frmcustomerkinds.h"

#include "customerkindstore.h"
#include "customerstore.h"
#include "frmcustomerdialogs.h"
#include "frmuniversal.h"
#include "listwindow.h"
#include "services.h"
#include "storefailure.h"
#include "uirecordgrid.h"
#include "widgetutil.h"

#include <QAction>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TfrmCustomerKindsAdd::TfrmCustomerKindsAdd(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Тип заказчика"));
    Description = new QLineEdit(this);
    // The name is capped at CustomerColumns::kind characters, the same limit the customer form
    // puts on its kind field.
    Description->setMaxLength(CustomerColumns::kind);
    Description->setMinimumWidth(300);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Наименование"), Description);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    btnOk = addOkCancelButtons(this, layout);
}

TfrmCustomerKindsAdd *TfrmCustomerKindsAdd::shared()
{
    // One instance is reused, so addKind and renameKind set the name field themselves before each
    // exec.
    return sharedDialog<TfrmCustomerKindsAdd>();
}

void TfrmCustomerKindsAdd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The base show runs first; focusWhenShown then defers the focus change to the event loop,
    // after the dialog is up.
    focusWhenShown(Description);
}

TfrmCustomerKinds::TfrmCustomerKinds(TfrmUniversal &universal, QWidget *parent)
    : QWidget(parent), m_universal(universal)
{
    grid = new RecordGrid(customerKindSpec(), this);
    grid->horizontalHeader()->setStretchLastSection(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grid);

    // Builds each command; the shortcut works only while focus is inside this widget or its
    // children, which is why the action is also added to the widget itself.
    const auto action = [this](const QString &caption, const QKeySequence &shortcut,
                               std::function<void()> run) {
        auto *a = new QAction(caption, this);
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        // The enabled state is otherwise only recomputed by refresh and at startup, so it is
        // worked out again at trigger time. A row lost since the last refresh then stops rename
        // and delete instead of running them on no row.
        connect(a, &QAction::triggered, this, [this, a, run] {
            updateCommands();
            if (a->isEnabled())
                run();
        });
        return a;
    };
    actAdd = action(QStringLiteral("Добавить"), {}, [this] { addKind(); });
    actRename = action(QStringLiteral("Переименовать"), {}, [this] { renameKind(); });
    actDelete = action(QStringLiteral("Удалить"), QKeySequence(QStringLiteral("Ctrl+Delete")),
                       [this] { deleteKind(); });
    actRefresh = action(QStringLiteral("Обновить"), {}, [this] { refresh(); });
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid->addActions({actAdd, actRename, actDelete, actRefresh});
    // Activating a row runs rename through the same action, so it passes the same enabled check.
    connect(grid, &QTableView::activated, actRename, &QAction::trigger);
    resize(420, 480);
    // Rename and delete start disabled while the grid has no rows; the first read happens on show.
    updateCommands();
}

void TfrmCustomerKinds::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show reads the list; hiding and showing the window again keeps the rows it
    // has.
    if (m_shown)
        return;
    m_shown = true;
    // Without a connection, connectedOrClose is handed this widget and no read is tried.
    if (!connectedOrClose(m_universal, this))
        return;
    refresh();
}

bool TfrmCustomerKinds::refresh()
{
    // An empty optional means the table could not be read: the grid is closed rather than left
    // showing old rows, and the commands are recomputed, which turns off rename and delete.
    const std::optional<QList<ListRecord>> kinds = readCustomerKinds(m_universal);
    if (!kinds) {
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
    // A current key of 0 or less counts as no row, so both commands need a real keyed row.
    const bool rows = grid->rowCount() > 0 && grid->currentKey() > 0;
    actRename->setEnabled(rows);
    actDelete->setEnabled(rows);
}

void TfrmCustomerKinds::showConflict(const StoreResult<> &write)
{
    // Other failures are not shown: the list read again shows what is stored.
    if (write.status() == StoreStatus::Conflict)
        showStoreError(write.error());
}

void TfrmCustomerKinds::addKind()
{
    TfrmCustomerKindsAdd *d = TfrmCustomerKindsAdd::shared();
    // The shared dialog still holds the last name typed or renamed, so it is emptied for a new
    // kind.
    d->Description->clear();
    if (d->exec() != QDialog::Accepted)
        return;
    // The list is read again whatever the write gave; when a key came back, that row becomes
    // current, e.g. a new kind stored under key 7 is found by key 7 after the refresh and
    // selected.
    const std::optional<int> made = addCustomerKind(m_universal, d->Description->text());
    refresh();
    if (made)
        grid->setCurrentKey(*made);
}

void TfrmCustomerKinds::renameKind()
{
    // The record is taken before the dialog opens; its name fills the field and is also passed as
    // the old value with the key and the new name.
    const ListRecord r = grid->currentRecord();
    TfrmCustomerKindsAdd *d = TfrmCustomerKindsAdd::shared();
    d->Description->setText(r.text(QStringLiteral("name")));
    if (d->exec() != QDialog::Accepted)
        return;
    showConflict(renameCustomerKind(m_universal, grid->currentKey(), r.value(QStringLiteral("name")),
                                    d->Description->text()));
    refresh();
}

void TfrmCustomerKinds::deleteKind()
{
    // The name read here is shown in the question and passed to the delete with the current key.
    const ListRecord r = grid->currentRecord();
    // Every workstation offers the kinds: asked first.
    if (!Messages::confirm({.text = QStringLiteral("Удалить тип заказчика «%1»?").arg(r.text(QStringLiteral("name"))),
                            .caption = QStringLiteral("Удалить")}))
        return;
    showConflict(deleteCustomerKind(m_universal, grid->currentKey(), r.value(QStringLiteral("name"))));
    refresh();
}
