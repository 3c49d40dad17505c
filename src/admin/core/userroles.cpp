#include "userstore.h"

#include "frmuniversal.h"
#include "sqltext.h"

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

// The server's side of the access levels: a reader, a manager and an administrator role per
// database, the account that owns the database's triggers and account procedures, those
// triggers and procedures, and the accounts of existing users moved onto the roles. Every
// statement here can run again: a database is brought up to date by running the whole setup.

namespace {

// Statements inside routines are fixed text; the routines keep the mode they were made in, and
// QUOTE() writes literals for a mode with backslash escapes.
const QString RoutineMode = QStringLiteral("STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION");

QString lit(const QString &text) { return sqlQuote(text, true); }

QString ident(const QString &name)
{
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

// What a manager may write beyond reading everything: what the windows let a level-1 user do.
// The users, the document templates, item characteristics and the catalogue's change log are
// not among them; the audit log is only appended to; of the knowledge base only texts change.
struct TableRight
{
    const char *table;
    const char *privileges;
};
constexpr TableRight ManagerRights[] = {
    {"orv_projects", "INSERT, UPDATE, DELETE"},  // deleting another's project: the trigger refuses
    {"orv_projecthardware", "INSERT, UPDATE, DELETE"},
    {"orv_customers", "INSERT, UPDATE"},         // deleting from the trash is level 10
    {"orv_customerdetail", "INSERT, UPDATE, DELETE"},
    {"orv_customertree", "INSERT"},              // the trash group, made by whoever opens first
    {"orv_customerkinds", "INSERT, UPDATE, DELETE"},
    {"orv_hardware", "INSERT, UPDATE"},          // the price-list import
    {"orv_templates", "INSERT, UPDATE, DELETE"}, // categories ("Типы оборудования")
    {"orv_templatesfields", "INSERT, UPDATE, DELETE"},
    {"orv_valuta", "INSERT, UPDATE, DELETE"},
    {"orv_files", "INSERT, UPDATE, DELETE"},
    {"orv_file_snapshots", "INSERT, DELETE"},      // what a document was made from
    {"files", "INSERT, UPDATE"},
    {"orv_systems", "INSERT, UPDATE, DELETE"},
    {"orv_systemsdetail", "INSERT, UPDATE, DELETE"},
    {"orv_companies", "INSERT, UPDATE, DELETE"},
    {"orv_wiki", "UPDATE (`rtf`)"},
    {"orv_numbers", "INSERT, UPDATE"},
    {"orv_logs", "INSERT"},
};

// Custom error numbers of the account procedures.
constexpr int ER_ACCOUNT_FOREIGN = 45002;
constexpr int ER_ACCOUNT_SELF = 45003;
constexpr int ER_ACCOUNT_MISSING = 45005;

struct Names
{
    AccessRoles roles;
    QString database;
    QString definer;     // 'name'@'localhost'
    QString dbLiteral;   // the database name as stored in the privilege tables
    QString dbEscaped;   // the same with the grant wildcards escaped, as older grants stored it
    QString dbPattern;   // `db`.* for database-wide grants
    QString rolesLiteral;
};

Names names(const QString &database)
{
    Names n;
    n.roles = accessRoles(database);
    n.database = database;
    n.definer = lit(n.roles.definer) + QStringLiteral("@'localhost'");
    QString escaped = database;
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_")).replace(QLatin1Char('%'), QStringLiteral("\\%"));
    n.dbLiteral = lit(database);
    n.dbEscaped = lit(escaped);
    n.dbPattern = ident(escaped) + QStringLiteral(".*");
    n.rolesLiteral = lit(n.roles.reader) + QLatin1Char(',') + lit(n.roles.manager) + QLatin1Char(',') + lit(n.roles.admin);
    return n;
}

// The routines and triggers, made by the definer account so that they outlive whoever ran the
// setup.
QStringList routines(const Names &n)
{
    const QString d = QStringLiteral("CREATE OR REPLACE DEFINER=") + n.definer + QLatin1Char(' ');
    const QString account = QStringLiteral("VARCHAR(128) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin");
    const QString roleIdent = QStringLiteral("CONCAT('`', REPLACE(wanted, '`', '``'), '`')");
    QStringList s;
    s << d + QStringLiteral("FUNCTION `orv_rights_version`() RETURNS INT DETERMINISTIC NO SQL SQL SECURITY DEFINER RETURN %1")
                 .arg(AccessRightsVersion);
    // The account of the session: USER() is the name the client logged in with.
    s << d + QStringLiteral("FUNCTION `orv_caller`() RETURNS ") + account +
             QStringLiteral(" NOT DETERMINISTIC NO SQL SQL SECURITY DEFINER "
                            "RETURN LEFT(USER(), CHAR_LENGTH(USER()) - CHAR_LENGTH(SUBSTRING_INDEX(USER(), '@', -1)) - 1)");
    // The level of the session's user; an account without a user row counts as full only when
    // it holds privileges of the whole server (a server administrator).
    s << d + QStringLiteral(
                 "FUNCTION `orv_caller_level`() RETURNS INT NOT DETERMINISTIC READS SQL DATA SQL SECURITY DEFINER "
                 "BEGIN "
                 "DECLARE me %1 DEFAULT `orv_caller`(); "
                 "IF EXISTS (SELECT 1 FROM `orv_users` WHERE `account` = me) THEN "
                 "RETURN (SELECT IFNULL(MAX(`active`), 0) FROM `orv_users` WHERE `account` = me); END IF; "
                 "IF EXISTS (SELECT 1 FROM mysql.global_priv WHERE `User` = me AND JSON_VALUE(`Priv`, '$.access') <> '0') "
                 "THEN RETURN 2; END IF; "
                 "RETURN 0; "
                 "END")
                 .arg(account);
    // Whether a project's manager (login name or full name) is the session's user.
    s << d + QStringLiteral(
                 "FUNCTION `orv_caller_manages`(manager VARCHAR(200)) RETURNS INT NOT DETERMINISTIC READS SQL DATA "
                 "SQL SECURITY DEFINER "
                 "RETURN IFNULL(manager, '') <> '' AND EXISTS (SELECT 1 FROM `orv_users` WHERE `account` = `orv_caller`() "
                 "AND (`username` = manager OR `user_fio` = manager))");
    // An account that holds anything beyond this database's roles and privileges (a server
    // administrator, another database's user, a role), or a name the server knows on a host of
    // its own (its system accounts), is the server administrator's to change: the program makes
    // accounts for any host only.
    s << d + QStringLiteral(
                 "FUNCTION `orv_account_foreign`(u %1) RETURNS INT NOT DETERMINISTIC READS SQL DATA SQL SECURITY DEFINER "
                 "RETURN EXISTS (SELECT 1 FROM mysql.global_priv WHERE `User` = u "
                 "AND (`Host` <> '%' OR JSON_VALUE(`Priv`, '$.access') <> '0')) "
                 "OR EXISTS (SELECT 1 FROM mysql.db WHERE `User` = u AND `Db` NOT IN (%2, %3)) "
                 "OR EXISTS (SELECT 1 FROM mysql.tables_priv WHERE `User` = u AND `Db` <> %2) "
                 "OR EXISTS (SELECT 1 FROM mysql.columns_priv WHERE `User` = u AND `Db` <> %2) "
                 "OR EXISTS (SELECT 1 FROM mysql.procs_priv WHERE `User` = u AND `Db` <> %2) "
                 "OR EXISTS (SELECT 1 FROM mysql.proxies_priv WHERE `User` = u) "
                 "OR EXISTS (SELECT 1 FROM mysql.roles_mapping WHERE `User` = u AND `Host` <> '' AND `Role` NOT IN (%4))")
                 .arg(account, n.dbLiteral, n.dbEscaped, n.rolesLiteral);
    // Makes, renames and sets up the account of a user: old_u is its name before (empty for a
    // new user), p a new password (empty keeps it), lvl the level (NULL keeps the roles).
    s << d + QStringLiteral(
                 "PROCEDURE `orv_account_save`(IN old_u %1, IN u %1, IN p VARCHAR(255) CHARACTER SET utf8mb4, IN lvl INT) "
                 "MODIFIES SQL DATA SQL SECURITY DEFINER "
                 "BEGIN "
                 "DECLARE me %1 DEFAULT `orv_caller`(); "
                 "DECLARE target TEXT; "
                 "DECLARE wanted %1; "
                 "DECLARE held %1; "
                 "DECLARE msg VARCHAR(512); "
                 "IF IFNULL(u, '') = '' THEN "
                 "SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 45001, MESSAGE_TEXT = 'Имя учетной записи не задано'; END IF; "
                 "IF IFNULL(old_u, '') = '' THEN SET old_u = u; END IF; "
                 "IF `orv_account_foreign`(old_u) OR `orv_account_foreign`(u) THEN "
                 "SET msg = CONCAT('Учетная запись ', u, ' имеет права за пределами этой базы данных: ее меняет "
                 "администратор сервера'); "
                 "SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 45002, MESSAGE_TEXT = msg; END IF; "
                 "SET wanted = CASE WHEN lvl IS NULL THEN NULL WHEN lvl >= 2 THEN %3 WHEN lvl = 1 THEN %2 ELSE '' END; "
                 "SET held = (SELECT CASE WHEN SUM(`Role` = %3) > 0 THEN %3 WHEN SUM(`Role` = %2) > 0 THEN %2 ELSE '' END "
                 "FROM mysql.roles_mapping WHERE `User` = old_u AND `Host` = '%'); "
                 "IF old_u = me AND (old_u <> u OR (wanted IS NOT NULL AND wanted <> held)) THEN "
                 "SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 45003, "
                 "MESSAGE_TEXT = 'Свой уровень доступа, группу и учетную запись меняет другой администратор'; END IF; "
                 "IF old_u <> u THEN "
                 "IF EXISTS (SELECT 1 FROM mysql.global_priv WHERE `User` = u AND `Host` = '%') THEN "
                 "SET msg = CONCAT('Учетная запись ', u, ' на сервере уже есть'); "
                 "SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 45004, MESSAGE_TEXT = msg; END IF; "
                 "IF EXISTS (SELECT 1 FROM mysql.global_priv WHERE `User` = old_u AND `Host` = '%') THEN "
                 "EXECUTE IMMEDIATE CONCAT('RENAME USER ', QUOTE(old_u), '@''%'' TO ', QUOTE(u), '@''%'''); END IF; "
                 "END IF; "
                 "SET target = CONCAT(QUOTE(u), '@''%'''); "
                 "IF NOT EXISTS (SELECT 1 FROM mysql.global_priv WHERE `User` = u AND `Host` = '%') THEN "
                 "IF IFNULL(p, '') = '' THEN "
                 "SET msg = CONCAT('Учетной записи ', u, ' на сервере нет: задайте пароль, чтобы ее создать'); "
                 "SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 45005, MESSAGE_TEXT = msg; END IF; "
                 "EXECUTE IMMEDIATE CONCAT('CREATE USER ', target, ' IDENTIFIED BY ', QUOTE(p)); "
                 "ELSEIF IFNULL(p, '') <> '' THEN "
                 "EXECUTE IMMEDIATE CONCAT('ALTER USER ', target, ' IDENTIFIED BY ', QUOTE(p)); "
                 "END IF; "
                 // Privileges granted directly before the roles go with the roles held.
                 "IF wanted IS NOT NULL THEN "
                 "EXECUTE IMMEDIATE CONCAT('REVOKE ALL PRIVILEGES, GRANT OPTION FROM ', target); "
                 "IF wanted <> '' THEN "
                 "EXECUTE IMMEDIATE CONCAT('GRANT ', %4, ' TO ', target); "
                 "EXECUTE IMMEDIATE CONCAT('SET DEFAULT ROLE ', %4, ' FOR ', target); "
                 "ELSE EXECUTE IMMEDIATE CONCAT('SET DEFAULT ROLE NONE FOR ', target); END IF; "
                 "END IF; "
                 "END")
                 .arg(account, lit(n.roles.manager), lit(n.roles.admin), roleIdent);
    // Removes an account of this database; one used beyond it only loses this database's roles
    // and privileges.
    QString revokeHere;
    for (const QString &role : {n.roles.reader, n.roles.manager, n.roles.admin})
        revokeHere += QStringLiteral("IF EXISTS (SELECT 1 FROM mysql.roles_mapping WHERE `User` = u AND `Host` = h AND `Role` = ") +
                      lit(role) + QStringLiteral(") THEN EXECUTE IMMEDIATE CONCAT('REVOKE ', ") + lit(ident(role)) +
                      QStringLiteral(", ' FROM ', target); END IF; ");
    for (const auto &[stored, target] : {std::pair{n.dbLiteral, ident(n.database) + QStringLiteral(".*")},
                                         std::pair{n.dbEscaped, n.dbPattern}})
        revokeHere += QStringLiteral("IF EXISTS (SELECT 1 FROM mysql.db WHERE `User` = u AND `Host` = h AND `Db` = ") +
                      stored + QStringLiteral(") THEN EXECUTE IMMEDIATE CONCAT('REVOKE ALL PRIVILEGES ON ', ") +
                      lit(target) + QStringLiteral(", ' FROM ', target); END IF; ");
    s << d + QStringLiteral("PROCEDURE `orv_account_drop`(IN u ") + account +
             QStringLiteral(", IN h VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin) "
                            "MODIFIES SQL DATA SQL SECURITY DEFINER "
                            "BEGIN "
                            "DECLARE target TEXT DEFAULT CONCAT(QUOTE(u), '@', QUOTE(h)); "
                            "IF IFNULL(u, '') = '' THEN "
                            "SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 45001, MESSAGE_TEXT = 'Имя учетной записи не задано'; END IF; "
                            "IF u = `orv_caller`() THEN "
                            "SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 45003, "
                            "MESSAGE_TEXT = 'Свою учетную запись удаляет другой администратор'; END IF; "
                            "IF EXISTS (SELECT 1 FROM mysql.global_priv WHERE `User` = u AND `Host` = h) THEN "
                            "IF `orv_account_foreign`(u) THEN ") +
             revokeHere +
             QStringLiteral("ELSE EXECUTE IMMEDIATE CONCAT('DROP USER ', target); END IF; "
                            "END IF; "
                            "END");
    // Accounts with rights on this database and no user row, server administrators aside.
    s << d + QStringLiteral(
                 "PROCEDURE `orv_account_orphans`() READS SQL DATA SQL SECURITY DEFINER "
                 "SELECT a.`User`, a.`Host` FROM ("
                 "SELECT `User`, `Host` FROM mysql.roles_mapping WHERE `Host` <> '' AND `Role` IN (%1) "
                 "UNION SELECT `User`, `Host` FROM mysql.db WHERE `Db` IN (%2, %3) "
                 "UNION SELECT `User`, `Host` FROM mysql.tables_priv WHERE `Db` = %2) a "
                 "WHERE a.`User` <> '' AND a.`Host` <> '' "
                 "AND NOT EXISTS (SELECT 1 FROM mysql.global_priv g WHERE g.`User` = a.`User` "
                 "AND JSON_VALUE(g.`Priv`, '$.access') <> '0') "
                 "AND NOT EXISTS (SELECT 1 FROM `orv_users` r WHERE r.`account` = a.`User`) "
                 "ORDER BY 1, 2")
                 .arg(n.rolesLiteral, n.dbLiteral, n.dbEscaped);
    // The date of a user's last login, which the user may not write himself.
    s << d + QStringLiteral("PROCEDURE `orv_login`() MODIFIES SQL DATA SQL SECURITY DEFINER "
                            "UPDATE `orv_users` SET `lastlogin` = CURDATE() WHERE `account` = `orv_caller`()");

    // A user administrator changes neither his own level, group and account nor deletes
    // himself: another administrator does.
    s << d + QStringLiteral(
                 "TRIGGER `orv_users_own_update` BEFORE UPDATE ON `orv_users` FOR EACH ROW "
                 "BEGIN "
                 "IF OLD.`account` = `orv_caller`() THEN "
                 "IF NOT (NEW.`active` <=> OLD.`active`) OR NOT (NEW.`usergroup` <=> OLD.`usergroup`) "
                 "OR NOT (NEW.`account` <=> OLD.`account`) THEN "
                 "SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 45003, "
                 "MESSAGE_TEXT = 'Свой уровень доступа, группу и учетную запись меняет другой администратор'; "
                 "END IF; END IF; "
                 "END");
    s << d + QStringLiteral("TRIGGER `orv_users_own_delete` BEFORE DELETE ON `orv_users` FOR EACH ROW "
                            "BEGIN "
                            "IF OLD.`account` = `orv_caller`() THEN "
                            "SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 45003, "
                            "MESSAGE_TEXT = 'Свою учетную запись удаляет другой администратор'; END IF; "
                            "END");
    // A manager deletes only his own projects, and takes no project from another manager.
    s << d + QStringLiteral("TRIGGER `orv_projects_own_delete` BEFORE DELETE ON `orv_projects` FOR EACH ROW "
                            "BEGIN "
                            "IF NOT `orv_caller_manages`(OLD.`owner_manager`) THEN "
                            "IF `orv_caller_level`() < 2 THEN "
                            "SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 45010, "
                            "MESSAGE_TEXT = 'Проект другого менеджера удаляет администратор'; "
                            "END IF; END IF; "
                            "END");
    s << d + QStringLiteral("TRIGGER `orv_projects_own_update` BEFORE UPDATE ON `orv_projects` FOR EACH ROW "
                            "BEGIN "
                            "IF NOT (NEW.`owner_manager` <=> OLD.`owner_manager`) AND IFNULL(OLD.`owner_manager`, '') <> '' THEN "
                            "IF `orv_caller_level`() < 2 THEN "
                            "SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 45011, "
                            "MESSAGE_TEXT = 'Менеджера проекта меняет администратор'; "
                            "END IF; END IF; "
                            "END");
    return s;
}

} // namespace

AccessRoles accessRoles(const QString &database)
{
    return {database + QStringLiteral("_reader"), database + QStringLiteral("_manager"),
            database + QStringLiteral("_admin"), database + QStringLiteral("_definer")};
}

bool accessRolesCurrent(TfrmUniversal &db)
{
    // A migration's new trigger belongs to the administrator who ran it until the setup runs again.
    return db.scalar(QStringLiteral("SELECT `orv_rights_version`() >= %1 AND NOT EXISTS (SELECT 1 FROM information_schema.TRIGGERS "
                                    "WHERE `TRIGGER_SCHEMA`=DATABASE() AND `DEFINER`<>CONCAT(DATABASE(),'_definer@localhost'))")
                         .arg(AccessRightsVersion))
               .toInt() == 1;
}

RoleSetup setupAccessRoles(TfrmUniversal &db)
{
    RoleSetup result;
    const QString database = db.scalar(QStringLiteral("SELECT DATABASE()")).toString();
    if (database.isEmpty()) {
        result.errors << QStringLiteral("Не выбрана база данных: ") + db.lastError();
        return result;
    }
    const Names n = names(database);
    const auto run = [&](const QString &sql) {
        if (db.execute(sql) >= 0)
            return true;
        result.errors << db.lastError();
        return false;
    };
    const QString mode = db.scalar(QStringLiteral("SELECT @@SESSION.sql_mode")).toString();
    if (!run(QStringLiteral("SET SESSION sql_mode = ") + lit(RoutineMode)))
        return result;

    // The account each user row belongs to, named as the login names it.
    run(QStringLiteral("ALTER TABLE `orv_users` ADD COLUMN IF NOT EXISTS `account` VARCHAR(128) CHARACTER SET utf8mb4 "
                       "COLLATE utf8mb4_bin NULL AFTER `username`"));
    run(QStringLiteral("ALTER TABLE `orv_users` ADD UNIQUE KEY IF NOT EXISTS `ux_users_account` (`account`)"));
    QSqlQuery q;
    QList<std::pair<int, QString>> unnamed;
    QSet<QString> taken;
    if (db.exec(q, QStringLiteral("SELECT `rec_no`, `username`, `account` FROM `orv_users` ORDER BY `rec_no`"))) {
        while (q.next()) {
            const QString account = q.value(2).toString();
            if (account.isEmpty())
                unnamed.append({q.value(0).toInt(), accountName(q.value(1).toString())});
            else
                taken.insert(account);
        }
    } else {
        result.errors << db.lastError();
    }
    for (const auto &[recNo, account] : std::as_const(unnamed)) {
        // Two users of one account: the first keeps it, the other logs in after an administrator
        // gave him another name.
        if (account.isEmpty() || taken.contains(account)) {
            result.notes << QStringLiteral("Пользователю №%1 не назначена учетная запись %2: она уже принадлежит "
                                           "другому пользователю")
                                .arg(recNo)
                                .arg(account);
            continue;
        }
        taken.insert(account);
        if (db.execute(QStringLiteral("UPDATE `orv_users` SET `account`=:a WHERE `rec_no`=:n"),
                       {{QStringLiteral("a"), account}, {QStringLiteral("n"), recNo}}) < 0)
            result.errors << db.lastError();
    }

    // The roles, each holding the one below it, and the account that runs the database's
    // routines: locked, so nobody logs in with it.
    QSet<QString> existing;
    if (db.exec(q, QStringLiteral("SELECT `User` FROM mysql.global_priv WHERE `Host`='' AND `User` IN (%1)").arg(n.rolesLiteral)))
        while (q.next())
            existing.insert(q.value(0).toString());
    else
        result.errors << db.lastError();
    const QStringList roles{n.roles.reader, n.roles.manager, n.roles.admin};
    for (const QString &role : roles)
        if (!existing.contains(role))
            run(QStringLiteral("CREATE ROLE IF NOT EXISTS ") + ident(role));
    run(QStringLiteral("CREATE USER IF NOT EXISTS ") + n.definer + QStringLiteral(" ACCOUNT LOCK"));
    // Granting a role takes the role's admin option, which only the role's creator holds.
    if (!existing.contains(n.roles.manager))
        run(QStringLiteral("GRANT %1 TO %2").arg(ident(n.roles.reader), ident(n.roles.manager)));
    if (!existing.contains(n.roles.admin))
        run(QStringLiteral("GRANT %1 TO %2").arg(ident(n.roles.manager), ident(n.roles.admin)));
    for (const QString &role : roles)
        if (!existing.contains(role))
            run(QStringLiteral("GRANT %1 TO %2 WITH ADMIN OPTION").arg(ident(role), n.definer));

    run(QStringLiteral("GRANT SELECT ON %1 TO %2").arg(n.dbPattern, ident(n.roles.reader)));
    run(QStringLiteral("GRANT CREATE TEMPORARY TABLES ON %1 TO %2").arg(n.dbPattern, ident(n.roles.manager)));
    for (const TableRight &t : ManagerRights)
        run(QStringLiteral("GRANT %1 ON %2.%3 TO %4")
                .arg(QString::fromLatin1(t.privileges), ident(database), ident(QString::fromLatin1(t.table)),
                     ident(n.roles.manager)));
    run(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO %2").arg(n.dbPattern, ident(n.roles.admin)));
    // The definer makes and changes accounts only through the procedures below; setting another
    // account's default role takes UPDATE on the server's own tables.
    run(QStringLiteral("GRANT CREATE USER ON *.* TO ") + n.definer);
    run(QStringLiteral("GRANT SELECT, UPDATE ON mysql.* TO ") + n.definer);
    run(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE, TRIGGER, EXECUTE ON %1 TO %2").arg(n.dbPattern, n.definer));

    // The triggers the schema's files made belong to whoever ran them: with that account dropped,
    // every write they watch would fail. They are made again by the definer, as they were (body,
    // mode, and their order on a table), before the routines say the setup is current.
    struct Trigger
    {
        QString name, timing, event, table, body, mode;
    };
    QList<Trigger> foreign;
    if (db.exec(q, QStringLiteral("SELECT `TRIGGER_NAME`,`ACTION_TIMING`,`EVENT_MANIPULATION`,`EVENT_OBJECT_TABLE`,`ACTION_STATEMENT`,"
                                  "`SQL_MODE` FROM information_schema.TRIGGERS WHERE `TRIGGER_SCHEMA`=DATABASE() AND `DEFINER`<>") +
                       lit(n.roles.definer + QStringLiteral("@localhost")) +
                       QStringLiteral(" ORDER BY `EVENT_OBJECT_TABLE`,`ACTION_TIMING`,`EVENT_MANIPULATION`,`ACTION_ORDER`"))) {
        while (q.next())
            foreign.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                            q.value(4).toString(), q.value(5).toString()});
    } else {
        result.errors << db.lastError();
    }
    for (const Trigger &t : std::as_const(foreign)) {
        run(QStringLiteral("SET SESSION sql_mode = ") + lit(t.mode));
        run(QStringLiteral("CREATE OR REPLACE DEFINER=") + n.definer + QStringLiteral(" TRIGGER ") + ident(t.name) + QLatin1Char(' ') +
            t.timing + QLatin1Char(' ') + t.event + QStringLiteral(" ON ") + ident(t.table) + QStringLiteral(" FOR EACH ROW ") + t.body);
    }
    run(QStringLiteral("SET SESSION sql_mode = ") + lit(RoutineMode));

    for (const QString &sql : routines(n))
        run(sql);
    const auto execute = [&](const char *procedure, const QString &role) {
        run(QStringLiteral("GRANT EXECUTE ON PROCEDURE %1.%2 TO %3")
                .arg(ident(database), ident(QString::fromLatin1(procedure)), ident(role)));
    };
    execute("orv_login", n.roles.reader);
    execute("orv_account_save", n.roles.admin);
    execute("orv_account_drop", n.roles.admin);
    execute("orv_account_orphans", n.roles.admin);

    // Existing accounts move onto the role of their user's level; privileges granted to them
    // directly go.
    const QString me = db.params().User_Name;
    if (db.exec(q, QStringLiteral("SELECT `account`, `active` FROM `orv_users` WHERE `account` IS NOT NULL ORDER BY `rec_no`"))) {
        QList<std::pair<QString, int>> users;
        while (q.next())
            users.append({q.value(0).toString(), q.value(1).toInt()});
        for (const auto &[account, level] : std::as_const(users)) {
            if (account == me)
                continue;
            if (db.execute(QStringLiteral("CALL `orv_account_save`(:a, :a, NULL, :l)"),
                           {{QStringLiteral("a"), account}, {QStringLiteral("l"), level}}) >= 0)
                continue;
            if (db.lastNativeError() == ER_ACCOUNT_MISSING || db.lastNativeError() == ER_ACCOUNT_SELF)
                continue; // nothing to move: the user gets an account with a password
            if (db.lastNativeError() == ER_ACCOUNT_FOREIGN)
                result.notes << db.lastError();
            else
                result.errors << db.lastError();
        }
    } else {
        result.errors << db.lastError();
    }
    run(QStringLiteral("SET SESSION sql_mode = ") + lit(mode));
    return result;
}
