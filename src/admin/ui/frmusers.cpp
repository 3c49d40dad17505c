/*
 * Lists the program's users, filtered by the search line on each keystroke, with commands gated by
 * Right::ManageUsers and, for edit and delete, by a current row. Adding and editing open the
 * shared TfrmUserAdd with a store callback bound to this window and cleared after exec; store()
 * writes through storeUser, requeries onto the stored record and rereads the accounts without a
 * user. Deleting and removing such accounts also end by requerying and rereading them. firstShow
 * checks that the users table is readable before the first query.
 */
#include "frmusers.h"

#include "frmuniversal.h"
#include "frmuseradd.h"
#include "services.h"
#include "storefailure.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

TfrmUsers::TfrmUsers(TfrmUniversal &universal, QWidget *parent) : ListWindow(universal, usersListSpec(), parent)
{
    _Search = new QLineEdit(this);
    _Search->setClearButtonEnabled(true);
    _Search->setObjectName(QStringLiteral("_Search"));
    auto *searchLabel = new QLabel(QStringLiteral("Поиск:"), this);
    searchLabel->setBuddy(_Search);
    auto *searchBar = new QHBoxLayout;
    searchBar->addWidget(searchLabel);
    searchBar->addWidget(_Search, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(searchBar);
    lblOrphans = new QLabel(this);
    lblOrphans->setObjectName(QStringLiteral("lblOrphans"));
    lblOrphans->setTextFormat(Qt::PlainText);
    lblOrphans->setWordWrap(true);
    lblOrphans->hide();
    layout->addWidget(lblOrphans);
    layout->addWidget(grid(), 1);
    layout->addWidget(statusBar());
    // The phones are read for the search, not shown.
    grid()->setColumnHidden(3, true);
    grid()->setColumnHidden(4, true);

    ListController *l = list();
    // Key 0 means no current row, so edit and delete stay disabled on an empty list.
    const auto rows = [l] { return l->currentKey() != 0; };
    actUsersAdd = l->addCommand(this, {QStringLiteral("Добавить пользователя"), QKeySequence(Qt::Key_Insert),
                                       Right::ManageUsers, {}, [this] { addUser(); }});
    actUsersEdit = l->addCommand(this, {QStringLiteral("Редактировать данные пользователя"), QKeySequence(Qt::Key_F4),
                                        Right::ManageUsers, rows, [this] { editUser(); }});
    actUsersDelete = l->addCommand(this, {QStringLiteral("Удалить пользователя"), QKeySequence(Qt::Key_Delete),
                                          Right::ManageUsers, rows, [this] { deleteUser(); }});
    // Enabled only while accounts without a user are listed.
    actUsersOrphans = l->addCommand(this, {QStringLiteral("Удалить учетные записи без пользователей ..."), {},
                                           Right::ManageUsers, [this] { return !m_orphans.isEmpty(); },
                                           [this] { removeOrphans(); }});
    menuUsers = new QMenu(QStringLiteral("Пользователи"), this);
    menuUsers->setObjectName(QStringLiteral("menuUsers"));
    menuUsers->setProperty("mergeIntoMainMenu", true);
    menuUsers->addActions({actUsersAdd, actUsersEdit, actUsersDelete});
    menuUsers->addSeparator();
    menuUsers->addAction(actUsersOrphans);
    grid()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu;
        menu.addActions({actUsersAdd, actUsersEdit, actUsersDelete});
        // Edit is the default entry, the one activating a row runs too.
        menu.setDefaultAction(actUsersEdit);
        menu.exec(grid()->viewport()->mapToGlobal(pos));
    });
    connect(grid(), &QTableView::activated, this, [this] { actUsersEdit->trigger(); });

    // Every keystroke queries again; the query runs on the list's own connection.
    l->setFilterDelay(0);
    l->watch(_Search);
    // Reads the search text and the order at each requery.
    l->setStatement([this] { return usersKeysQuery(_Search->text(), list()->orderBy()); });
    connect(l, &ListController::listReady, this, &TfrmUsers::listReady);
    // Moving the current row reevaluates which commands are enabled.
    connect(grid()->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfrmUsers::updateCommands);
    resize(900, 500);
    updateCommands();
}

TfrmUsers::~TfrmUsers() = default;

void TfrmUsers::firstShow()
{
    // Without a readable table the window closes before any query runs.
    if (!usersTableReadable(m_universal)) {
        Messages::error(QStringLiteral("Не найдена таблица пользователей"));
        closeWindow();
        return;
    }
    requery();
    refreshOrphans();
}

void TfrmUsers::refreshOrphans()
{
    // Cleared first: without the right the list stays empty and the label hidden.
    m_orphans.clear();
    if (allowed(Right::ManageUsers)) {
        // Only a hint under the list: a failed read leaves it hidden.
        m_orphans = orphanAccounts(m_universal).valueOr({});
    }
    QStringList names;
    for (const AccountName &a : std::as_const(m_orphans))
        names << a.text();
    lblOrphans->setText(QStringLiteral("Учетные записи с правами на эту базу данных без пользователя программы: ") +
                        names.join(QStringLiteral(", ")));
    lblOrphans->setVisible(!m_orphans.isEmpty());
    updateCommands();
}

void TfrmUsers::removeOrphans()
{
    QStringList names;
    for (const AccountName &a : std::as_const(m_orphans))
        names << a.text();
    // The names are listed one per line, so the user sees each account that would be dropped.
    if (!Messages::confirm({.text = QStringLiteral("У этих учетных записей есть права на базу данных, но нет пользователя "
                                                   "программы:\n%1\n\nУдалить их?")
                                        .arg(names.join(QLatin1Char('\n'))),
                            .caption = QStringLiteral("Учетные записи без пользователей")}))
        return;
    QStringList failed;
    // Each account is dropped on its own; the failures are collected and shown together, and the
    // accounts dropped stay dropped.
    for (const AccountName &a : std::as_const(m_orphans))
        if (const StoreResult<> dropped = dropAccount(m_universal, a); !dropped)
            failed << a.text() + QStringLiteral(": ") + dropped.errorText();
    if (!failed.isEmpty())
        Messages::error(QStringLiteral("Не удалось удалить учетные записи:\n") + failed.join(QLatin1Char('\n')));
    // Rereading drops the removed accounts from the label and disables the command once none are
    // left.
    refreshOrphans();
}

void TfrmUsers::childActivated()
{
    _Search->setFocus();
}

bool TfrmUsers::store(const std::optional<UserRow> &before, const UserFields &fields)
{
    int recNo = 0;
    QString notice;
    // recNo receives the stored record's number and notice any problem with the database account.
    const StoreResult<> w = storeUser(m_universal, before, fields, &recNo, &notice);
    if (showIfFailed(w, QStringLiteral("Не удалось сохранить пользователя: "))) {
        // Other failures keep the dialog open with the fields as typed, for another try.
        if (w.status() != StoreStatus::Conflict)
            return false;
        requery();
        return true; // nothing to store into any more: the user sees the list as it is now
    }
    // The user row is stored, so this is only a warning and the dialog still closes.
    if (!notice.isEmpty())
        Messages::warning(QStringLiteral("Пользователь сохранен, но учетная запись базы данных не изменена:\n") + notice);
    // Requeries onto the stored record, then rereads orphans, since storing may have created or
    // changed an account.
    requery(recNo);
    refreshOrphans();
    return true;
}

void TfrmUsers::addUser()
{
    TfrmUserAdd *d = TfrmUserAdd::shared();
    d->ClearData();
    // No previous row: storeUser treats the fields as a new user.
    d->setStore([this](const UserFields &f) { return store(std::nullopt, f); });
    d->exec();
    // The callback captures this window; clearing it keeps the shared dialog from holding it after
    // exec.
    d->setStore({});
}

void TfrmUsers::editUser()
{
    TfrmUserAdd *d = TfrmUserAdd::shared();
    // Cleared even when no row is current.
    d->ClearData();
    const int key = list()->currentKey();
    if (!key)
        return;
    // Read afresh rather than from the list; a failed read requeries, since the row may be gone.
    const StoreResult<UserRow> read = userRow(m_universal, key);
    if (showIfFailed(read)) {
        requery();
        return;
    }
    const UserRow row = *read;
    d->setFields(row.fields);
    d->setEditing(true);
    // His own level, group and account name another administrator changes.
    d->setOwn(row.account == m_universal.params().User_Name);
    // The row as read is captured by value and passed as the state before the edit.
    d->setStore([this, row](const UserFields &f) { return store(row, f); });
    d->exec();
    d->setStore({});
}

void TfrmUsers::deleteUser()
{
    const int key = list()->currentKey();
    // Without a current row nothing is asked.
    if (!key || !Messages::confirm({.text = QStringLiteral("Удалить пользователя?"),
                                    .caption = QStringLiteral("Удаление"),
                                    .yesText = QStringLiteral("OK"),
                                    .noText = QStringLiteral("Отмена"),
                                    .yesIsDefault = true}))
        return;
    const StoreResult<UserRow> row = userRow(m_universal, key);
    // A failed read becomes a StoreResult<> with the same error, so one status check covers both
    // steps; only Failed is shown, and the list is requeried whatever the outcome.
    const StoreResult<> w = row ? removeUser(m_universal, *row) : StoreResult<>(row.error());
    if (w.status() == StoreStatus::Failed)
        showStoreError(w.error(), QStringLiteral("Не удалось удалить пользователя: "));
    requery();
    refreshOrphans();
}
