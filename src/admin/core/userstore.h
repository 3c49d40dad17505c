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
    QString account;   // the database account the row belongs to
    QDate lastlogin;
    QVariantMap stored; // the dialog's columns as read, to tell a change made elsewhere
};
[[nodiscard]] StoreResult<UserRow> userRow(TfrmUniversal &db, int recNo);

// The database account of a login name: the trimmed name in Latin letters, as the login uses it.
QString accountName(const QString &username);
// Why an account name made of this login name cannot log in (empty when it can): characters the
// server's account table cannot hold, or a name longer than it takes. Blanks alone count as no
// name (the anonymous account).
QString accountNameProblem(const QString &username);
// Why a password cannot be typed at the login (empty when it can): the login drops blanks at
// its ends, and a new account needs a password.
QString passwordProblem(const QString &password, bool required);

// Stores a new user (before empty) or the changes of one, with the database account: made with
// its password and its level's role, renamed with the user (keeping password and role), its
// password changed when one is typed. The account comes first; when the row then cannot be
// written, the account is put back as it was. An edit is written only while the row still holds
// what was read (Conflict otherwise). `userpass` is written empty. A new user's key goes to *recNo.
// The session's own account keeps its level, group and name. An edit of the other fields leaves
// the account alone; a user whose account the server does not have, given a level without a
// password, is stored, and *notice says so.
[[nodiscard]] StoreResult<> storeUser(TfrmUniversal &db, const std::optional<UserRow> &before, const UserFields &fields,
                                      int *recNo = nullptr, QString *notice = nullptr);
// Deletes the user with his database account: the account is dropped first (one that holds
// rights beyond this database only loses this database's roles), then the row.
[[nodiscard]] StoreResult<> removeUser(TfrmUniversal &db, const UserRow &row);

// Accounts with rights on this database that no user row names (server administrators aside).
struct AccountName
{
    QString user, host;
    QString text() const { return user + QLatin1Char('@') + host; }
};
[[nodiscard]] StoreResult<QList<AccountName>> orphanAccounts(TfrmUniversal &db);
// Drops such an account.
[[nodiscard]] StoreResult<> dropAccount(TfrmUniversal &db, const AccountName &account);

// The server's roles of a database, one per level that logs in (the reader's privileges are part
// of the others'), and the locked account that owns the database's triggers and procedures.
struct AccessRoles
{
    QString reader, manager, admin, definer;
};
AccessRoles accessRoles(const QString &database);
// Raised when the roles, their privileges or the routines change.
constexpr int AccessRightsVersion = 2;
struct RoleSetup
{
    QStringList errors; // what the server refused
    QStringList notes;  // accounts left as they were, and why
    [[nodiscard]] bool ok() const { return errors.isEmpty(); }
};
// Makes or brings up to date the roles of the connection's database with their privileges, the
// users' account column, the triggers and procedures that back the levels on the server, and
// moves the accounts of existing users onto their level's role. Needs a server administrator
// (creating accounts and roles, granting, naming another definer). Every step can run again.
[[nodiscard]] RoleSetup setupAccessRoles(TfrmUniversal &db);
// Whether the database's roles are those of this version.
[[nodiscard]] bool accessRolesCurrent(TfrmUniversal &db);
