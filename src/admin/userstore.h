#pragma once

#include "listspec.h"
#include "roweditor.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class TfrmUniversal;

// The statements of the users window: the list, a user's row, and the database account that
// goes with every user.

// The entries of the dialog's list "Доступ"; an entry's index is the level stored.
QStringList accessLevelTexts();
// The group suggestions of the dialog.
QStringList userGroupSuggestions();

ListSpec usersListSpec();
// The list's keys: every user, or those with the text in one of eight columns, by name unless
// the grid sorts otherwise.
SqlStatement usersKeysQuery(const QString &search, const QString &order = {});
// Whether the users table can be read at all.
[[nodiscard]] bool usersTableReadable(TfrmUniversal &db);

// What the user dialog edits. The password is never stored in the users table: an empty one
// keeps the account's password.
struct UserFields
{
    QString username, password, usergroup, user_fio, email, phone_1, phone_2, address_index, address_line_1,
        address_line_2;
    int active = 0;
};

struct UserRow
{
    int rec_no = 0;
    UserFields fields; // password empty
    QDate lastlogin;
    QVariantMap stored; // the dialog's columns as read, to tell a change made elsewhere
};
[[nodiscard]] std::optional<UserRow> userRow(TfrmUniversal &db, int recNo);

// Stores a new user (before empty) or the changes of one. An edit is written only while the row
// still holds what was read, so a user changed or deleted on another workstation is not
// overwritten (Conflict). `userpass` is written empty. A new user's key goes to *recNo.
[[nodiscard]] RowWrite saveUser(TfrmUniversal &db, const std::optional<UserRow> &before, const UserFields &fields,
                                int *recNo = nullptr);
// Deletes the row only; the database account stays.
[[nodiscard]] RowWrite deleteUser(TfrmUniversal &db, int recNo);

// The database account of a login name: the trimmed name in Latin letters, as the login uses it.
QString accountName(const QString &username);

// The account statements in the order they run, for a database and a quoting mode: the account
// made (with a password only: an account is never made without one) and its password set when
// the account was there already, the privileges of the level on the database (none for levels
// outside 0-2), and the privileges flushed. Names and passwords are quoted literals: the server
// takes no bound values in account statements.
struct AccountPlan
{
    QString create;   // empty without a password
    QString password; // ALTER USER: run when the account was there before
    QStringList rights;
    QString flush;
};
AccountPlan accountPlan(const QString &username, const QString &password, int level, const QString &database,
                        bool backslashEscapes);

struct AccountResult
{
    QStringList statements; // as run, the password replaced by "***"
    QStringList errors;     // what the server refused, for the user
    [[nodiscard]] bool ok() const { return errors.isEmpty(); }
};
// Runs the account statements on the connection's own database, each on its own: a refused
// statement is reported and the next one runs. Revoking what was never granted and flushing
// without the right to are not errors.
[[nodiscard]] AccountResult ApplyAccountRights(TfrmUniversal &db, const QString &username, const QString &password,
                                               int level);
