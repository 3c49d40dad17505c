#pragma once

#include "frmuniversal.h"
#include "storeresult.h"

#include <QString>

#include <optional>

// What the login dialog's boxes hold.
struct LoginInput
{
    QString user;
    QString password;
    QString server;
    QString database;
};

// Connection parameters for a login: the server box names a server or a list of them
// ("host[:port], host[:port]", 3306 where no port is given), the first used first; the account
// is the trimmed user name in Latin letters. Nothing when a port is not a number.
std::optional<ConnectionParams> loginParams(const LoginInput &input);
// The port text a login used, as stored with the per-user values.
QString loginPortText(const LoginInput &input);

struct UserRights
{
    bool loaded = false; // the users table could be read
    QString error;       // why not
    QString refused;     // the account may not log in: why
    QString username;    // the user's name from his row (the name typed for a server administrator)
    QString userfio;
    QString usergroup;
    int useractive = 0;
    bool serverAdministrator = false;
};

// The session's user, group and level: the users row of the connection's account, found by the
// account recorded with it (or, in a row from before accounts were recorded, by the account its
// name maps to), so that "testov" is "Тестов". An account without a row is refused unless it
// holds the server's own administrative privileges; such an administrator has full access.
UserRights loadUserRights(TfrmUniversal &db, const QString &typedName);
QString fullAccessGroup();
// Whether the connection's account may create accounts on the server (a server administrator).
[[nodiscard]] bool isServerAdministrator(TfrmUniversal &db);
// Records the day of the login with the user's row; nothing when it cannot.
void recordLogin(TfrmUniversal &db);
// Closes the connection of an account that may not log in and forgets its password, so that no
// window opens it again.
void refuseLogin(TfrmUniversal &db);

// Per-user values of the automatic logon. The password is not among them: it lives in the
// system keychain (PasswordVault).
struct StoredLogon
{
    bool autologon = false;
    QString userlogin;
    QString server;
    QString port;
    QString database;
    QString servers; // the whole list when the login named several servers
};

StoredLogon readStoredLogon();
void writeAutologon(bool autologon);
void writeStoredLogon(const StoredLogon &logon);

// "--check": connects with the parameters given and counts what the database holds, so an
// administrator sees from a shell that the program would find its data.
struct ConnectionCheck
{
    int projects = 0;
    int items = 0;
};
[[nodiscard]] StoreResult<ConnectionCheck> checkConnection(TfrmUniversal &db);
