#pragma once

#include "frmuniversal.h"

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
    bool loaded = false;
    QString usergroup;
    int useractive = 0;
};

// The session's group and level from the users table; a database account without a row there
// has full access. Not loaded when the connection is down or the query fails.
UserRights loadUserRights(TfrmUniversal &db, const QString &username);
QString fullAccessGroup();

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
