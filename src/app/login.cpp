/*
 * Turns the login dialog's boxes into connection parameters, reads a session user's group and
 * level from the users table, and reads and writes the per-user logon values in the application's
 * QSettings store. loginParams reads the server box as a full list with default ports, while
 * loginPortText returns only the port text of its first entry. loadUserRights needs an open
 * connection on the given TfrmUniversal. writeStoredLogon and readStoredLogon use the same
 * settings keys, so what one writes the other reads back.
 */
#include "login.h"

#include "sqltext.h"

#include <QRegularExpression>
#include <QSettings>
#include <QSqlQuery>

QString fullAccessGroup() { return QStringLiteral("Полный доступ"); }

QString loginPortText(const LoginInput &input)
{
    // Of the first server when the box names several.
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    // section() with start and end 0 keeps the text before the first comma or semicolon:
    // "db1:3307, db2" gives "db1:3307".
    const QString server = input.server.section(separators, 0, 0).trimmed();
    const qsizetype colon = server.indexOf(QLatin1Char(':'));
    // Everything after the first colon is returned unchecked: "db1:3307" gives "3307", and "db1"
    // gives "3306".
    return colon >= 0 ? server.mid(colon + 1) : QStringLiteral("3306");
}

std::optional<ConnectionParams> loginParams(const LoginInput &input)
{
    // The box may name several servers of the database (the nodes of a cluster).
    std::optional<QList<ServerAddress>> servers = parseServerList(input.server);
    if (!servers)
        return std::nullopt; // a port is not a number
    ConnectionParams p;
    // An empty box still yields one address, a default ServerAddress, whose port the loop below
    // fills in.
    if (servers->isEmpty())
        servers->append(ServerAddress{});
    for (ServerAddress &a : *servers)
        a.port = a.port > 0 ? a.port : 3306;
    setServers(p, *servers);
    p.User_Name = Translit(input.user.trimmed());
    p.Database = input.database.trimmed();
    p.Password = input.password.trimmed();
    readStoredTls(p);
    return p;
}

UserRights loadUserRights(TfrmUniversal &db, const QString &username)
{
    UserRights r;
    if (!db.database().isOpen())
        return r;
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT `usergroup`,`active` FROM `orv_users` WHERE `username`=:username"),
                 {{QStringLiteral("username"), username}}))
        return r;
    // Set as soon as the query has run, so a result with no row also counts as loaded.
    r.loaded = true;
    if (q.next()) {
        r.usergroup = q.value(0).toString();
        r.useractive = q.value(1).toInt();
    } else {
        r.usergroup = fullAccessGroup();
        // The level given to an account that has no row, alongside the full-access group.
        r.useractive = 2;
    }
    return r;
}

StoredLogon readStoredLogon()
{
    QSettings s;
    StoredLogon l;
    l.autologon = s.value(QStringLiteral("autologon"), 0).toInt() != 0;
    l.userlogin = s.value(QStringLiteral("userlogin")).toString();
    l.server = s.value(QStringLiteral("server")).toString();
    l.port = s.value(QStringLiteral("port")).toString();
    l.database = s.value(QStringLiteral("database")).toString();
    l.servers = s.value(QStringLiteral("servers")).toString();
    return l;
}

void writeAutologon(bool autologon)
{
    QSettings().setValue(QStringLiteral("autologon"), autologon ? 1 : 0);
}

void writeStoredLogon(const StoredLogon &l)
{
    QSettings s;
    s.setValue(QStringLiteral("autologon"), l.autologon ? 1 : 0);
    s.setValue(QStringLiteral("server"), l.server);
    s.setValue(QStringLiteral("port"), l.port);
    s.setValue(QStringLiteral("userlogin"), l.userlogin);
    s.setValue(QStringLiteral("database"), l.database);
    // An empty list removes the key, so a later readStoredLogon gets an empty servers string
    // instead of an older list.
    if (l.servers.isEmpty())
        s.remove(QStringLiteral("servers"));
    else
        s.setValue(QStringLiteral("servers"), l.servers);
    // The password never goes here; the value stays for the settings' known layout.
    s.setValue(QStringLiteral("userpass"), QString());
}
