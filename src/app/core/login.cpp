/*
 * Covers the login: turning the dialog's boxes into connection parameters, finding the session's
 * user, group and level in the users table once connected, and refusing or recording the login. It
 * also keeps the per-user automatic-logon values in QSettings and backs the --check count. A
 * caller first builds parameters with loginParams and connects through TfrmUniversal. It then
 * calls loadUserRights and, depending on the result, refuseLogin or recordLogin. The database
 * functions run on the connection held by the TfrmUniversal passed in.
 */
#include "login.h"

#include "sqltext.h"

#include <QRegularExpression>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRecord>

#include <optional>

QString fullAccessGroup() { return QStringLiteral("Полный доступ"); }

// Takes the text after the first colon of the first listed server, or "3306" when it has none. For
// example, "db1:3307; db2" gives "3307" and "db1, db2:3310" gives "3306".
QString loginPortText(const LoginInput &input)
{
    // Of the first server when the box names several.
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    const QString server = input.server.section(separators, 0, 0).trimmed();
    const qsizetype colon = server.indexOf(QLatin1Char(':'));
    return colon >= 0 ? server.mid(colon + 1) : QStringLiteral("3306");
}

std::optional<ConnectionParams> loginParams(const LoginInput &input)
{
    // The box may name several servers of the database (the nodes of a cluster).
    std::optional<QList<ServerAddress>> servers = parseServerList(input.server);
    if (!servers)
        return std::nullopt; // a port is not a number
    ConnectionParams p;
    // An empty box still yields one default address, so the parameters always name at least one
    // server.
    if (servers->isEmpty())
        servers->append(ServerAddress{});
    // A missing or non-positive port becomes 3306, e.g. "db1, db2:3310" ends as db1:3306 and
    // db2:3310.
    for (ServerAddress &a : *servers)
        a.port = a.port > 0 ? a.port : 3306;
    setServers(p, *servers);
    p.User_Name = Translit(input.user.trimmed());
    p.Database = input.database.trimmed();
    p.Password = input.password.trimmed();
    readStoredTls(p);
    return p;
}

// Reads every users row in rec_no order. A row whose account column equals the connection's
// account wins at once. Until then, the first row with an empty account whose transliterated,
// trimmed username equals the account is kept. If the table has no account column, every row is
// compared by name. A connection that is not open returns with loaded false and no error.
UserRights loadUserRights(TfrmUniversal &db, const QString &typedName)
{
    UserRights r;
    if (!db.database().isOpen())
        return r;
    const QString account = db.params().User_Name;
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT * FROM `orv_users` ORDER BY `rec_no`"))) {
        r.error = db.lastError();
        return r;
    }
    const int accountColumn = q.record().indexOf(QStringLiteral("account"));
    std::optional<QSqlRecord> mapped;
    while (q.next()) {
        const QString recorded = accountColumn >= 0 ? q.value(accountColumn).toString() : QString();
        // The loop stops at an exact account match. A name match does not stop it, so a later
        // exact match still replaces it.
        if (recorded == account) {
            mapped = q.record();
            break;
        }
        if (!mapped && recorded.isEmpty() && Translit(q.value(QStringLiteral("username")).toString().trimmed()) == account)
            mapped = q.record();
    }
    r.loaded = true;
    if (mapped) {
        r.username = mapped->value(QStringLiteral("username")).toString();
        r.userfio = mapped->value(QStringLiteral("user_fio")).toString();
        r.usergroup = mapped->value(QStringLiteral("usergroup")).toString();
        r.useractive = mapped->value(QStringLiteral("active")).toInt();
        r.serverAdministrator = isServerAdministrator(db);
        return r;
    }
    // No row matched: only an account holding CREATE USER may go on, and it gets the typed name,
    // the full-access group and level 2.
    if (!isServerAdministrator(db)) {
        r.refused = QStringLiteral("Учетная запись %1 не принадлежит ни одному пользователю программы. "
                                   "Обратитесь к администратору.")
                        .arg(account);
        return r;
    }
    r.serverAdministrator = true;
    r.username = typedName;
    r.usergroup = fullAccessGroup();
    r.useractive = 2;
    return r;
}

// Rebuilds CURRENT_USER() in the quoted form used in USER_PRIVILEGES, splitting at the last '@'.
// For example, bob@localhost becomes 'bob'@'localhost', the host being the 9 characters after '@'
// and the user LEFT(…, 13-9-1)=3 characters. It then counts that grantee's CREATE USER rows.
bool isServerAdministrator(TfrmUniversal &db)
{
    return db.scalar(QStringLiteral(
                         "SELECT COUNT(*) FROM information_schema.USER_PRIVILEGES WHERE `PRIVILEGE_TYPE`='CREATE USER' "
                         "AND `GRANTEE`=CONCAT('''', LEFT(CURRENT_USER(), CHAR_LENGTH(CURRENT_USER()) - "
                         "CHAR_LENGTH(SUBSTRING_INDEX(CURRENT_USER(), '@', -1)) - 1), '''@''', "
                         "SUBSTRING_INDEX(CURRENT_USER(), '@', -1), '''')"))
               .toInt() > 0;
}

void refuseLogin(TfrmUniversal &db)
{
    // The password is cleared in the stored parameters before closing, so a later reconnect
    // through these parameters has none to use.
    ConnectionParams p = db.params();
    p.Password.clear();
    db.setParams(p);
    db.close();
}

void recordLogin(TfrmUniversal &db)
{
    // Users may not write their rows: the server's procedure writes the day for them.
    (void)db.execute(QStringLiteral("CALL `orv_login`()"));
}

StoredLogon readStoredLogon()
{
    QSettings s;
    StoredLogon l;
    // The flag is stored as 0 or 1, so any non-zero value reads as on.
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
    // The key is removed rather than left empty, so a single-server login does not keep an older
    // list.
    if (l.servers.isEmpty())
        s.remove(QStringLiteral("servers"));
    else
        s.setValue(QStringLiteral("servers"), l.servers);
    // The password never goes here; the value stays for the settings' known layout.
    s.setValue(QStringLiteral("userpass"), QString());
}

// Reports failure when the link is down, when the query fails or when it returns no row. Otherwise
// both counts come from one query.
StoreResult<ConnectionCheck> checkConnection(TfrmUniversal &db)
{
    if (!db.DBConnected())
        return StoreError::failed(QStringLiteral("Сервер не подключен: ") + db.lastError());
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT (SELECT COUNT(*) FROM `orv_projects`), (SELECT COUNT(*) FROM `orv_hardware`)")) ||
        !q.next())
        return StoreError::fromDb(db);
    return ConnectionCheck{q.value(0).toInt(), q.value(1).toInt()};
}
