#include "frmuniversal.h"
#include "session.h"
#include "sqltext.h"
#include "testdb.h"
#include "userstore.h"

#include <QSqlQuery>
#include <QtTest>

// Users and their database accounts against the real server: the roles of the database, what
// storing, renaming and deleting a user does to the accounts, and the users table. Accounts are
// named after the test process, so tests running side by side on one server do not meet, and are
// dropped afterwards.
class TestUserStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    QStringList accounts; // made by the test function, dropped in cleanup()
    TfrmUniversal &db() { return t->db(); }

    QString unique(const QString &name)
    {
        const QString u = name + QString::number(QCoreApplication::applicationPid());
        accounts << accountName(u);
        return u;
    }
    // Logs in as a workstation would and writes what a manager writes; empty when that worked.
    QString logsIn(const QString &account, const QString &password, const QString &database = {})
    {
        ConnectionParams p = t->params();
        p.User_Name = account;
        p.Password = password;
        if (!database.isEmpty())
            p.Database = database;
        TfrmUniversal login(QStringLiteral("login-") + account);
        login.setParams(p);
        if (!login.DBConnected())
            return login.lastError();
        if (login.execute(QStringLiteral("UPDATE `orv_wiki` SET `rtf`='x'")) < 0)
            return login.lastError();
        return {};
    }
    QString roleOf(const QString &account)
    {
        return db().scalar(QStringLiteral("SELECT CONCAT(JSON_VALUE(`Priv`, '$.default_role'), '|', "
                                          "(SELECT COUNT(*) FROM mysql.db WHERE `User`=:u)) FROM mysql.global_priv "
                                          "WHERE `User`=:u AND `Host`='%'"),
                           {{QStringLiteral("u"), account}})
            .toString();
    }
    int accountCount(const QString &account)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM mysql.global_priv WHERE `User`=:u"), {{QStringLiteral("u"), account}})
            .toInt();
    }
    UserFields user(const QString &name, int level, const QString &password = {})
    {
        UserFields f;
        f.username = name;
        f.password = password;
        f.usergroup = QStringLiteral("Менеджер");
        f.user_fio = name + QStringLiteral(" Игорь");
        f.active = level;
        return f;
    }

private Q_SLOTS:
    void init()
    {
        if (QTest::currentTestFunction() == QLatin1String("typedNames"))
            return; // no server needed
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        accounts.clear();
        const RoleSetup setup = setupAccessRoles(db());
        QVERIFY2(setup.ok(), qPrintable(setup.errors.join('\n')));
    }
    void cleanup()
    {
        if (t && t->isReady())
            for (const QString &a : std::as_const(accounts))
                QVERIFY(db().execute(QStringLiteral("DROP USER IF EXISTS ") + db().q(a) + QStringLiteral("@'%'")) >= 0);
        t.reset();
    }

    void typedNames_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("refused"); // the start of the reason, empty when accepted
        QTest::newRow("Cyrillic name") << QStringLiteral("Тестов") << QStringLiteral("pw") << true << QString();
        QTest::newRow("quote and backslash") << QStringLiteral("O'Brien\\") << QStringLiteral("a'b\\c") << true << QString();
        QTest::newRow("emoji") << QStringLiteral("Аппарат 🩺 УЗИ 🩺") << QStringLiteral("pw") << true
                               << QStringLiteral("Имя учетной записи «apparat 🩺 uzi 🩺» содержит знаки");
        QTest::newRow("line break") << QStringLiteral("ab\ncd") << QStringLiteral("pw") << true
                                    << QStringLiteral("Имя учетной записи «ab");
        QTest::newRow("too long after transliteration") << QString(40, QChar(0x0449)) << QStringLiteral("pw") << true
                                                        << QStringLiteral("Имя учетной записи «shchshch");
        QTest::newRow("leading blank") << QStringLiteral("Тестов") << QStringLiteral(" pw") << true
                                       << QStringLiteral("Пароль начинается или кончается пробелом");
        QTest::newRow("trailing tab") << QStringLiteral("Тестов") << QStringLiteral("pw\t") << false
                                      << QStringLiteral("Пароль начинается или кончается пробелом");
        QTest::newRow("new account without a password") << QStringLiteral("Тестов") << QString() << true
                                                        << QStringLiteral("Задайте пароль");
        QTest::newRow("edit keeps the password") << QStringLiteral("Тестов") << QString() << false << QString();
    }
    void typedNames()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, required);
        QFETCH(QString, refused);
        QString why = accountNameProblem(username);
        if (why.isEmpty())
            why = passwordProblem(password, required);
        QVERIFY2(refused.isEmpty() ? why.isEmpty() : why.startsWith(refused), qPrintable(why));
    }

    // The roles hold what their levels need, a second run changes nothing, and the routines
    // belong to the locked account of the database, not to whoever ran the setup.
    void setupRoles()
    {
        QVERIFY(accessRolesCurrent(db()));
        // A migration's new trigger is the administrator's until the setup runs again.
        QVERIFY(db().execute(QStringLiteral("CREATE TRIGGER `orv_logs_probe` AFTER INSERT ON `orv_logs` FOR EACH ROW SET @probe = 1")) >= 0);
        QVERIFY(!accessRolesCurrent(db()));
        const RoleSetup again = setupAccessRoles(db());
        QVERIFY2(again.ok(), qPrintable(again.errors.join('\n')));
        QVERIFY(accessRolesCurrent(db()));
        const AccessRoles r = accessRoles(t->name());
        QCOMPARE(db().scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(`User`, '>', `Role`) ORDER BY `User`) "
                                            "FROM mysql.roles_mapping WHERE `Host`=''"))
                     .toString()
                     .split(',')
                     .filter(t->name()),
                 (QStringList{r.admin + '>' + r.manager, r.manager + '>' + r.reader}));
        const QString locked = db().scalar(QStringLiteral("SELECT JSON_VALUE(`Priv`, '$.account_locked') FROM mysql.global_priv "
                                                          "WHERE `User`=:u"),
                                           {{QStringLiteral("u"), r.definer}})
                                   .toString();
        QVERIFY2(locked == QLatin1String("1") || locked == QLatin1String("true"), qPrintable(locked));
        QCOMPARE(db().scalar(QStringLiteral("SELECT GROUP_CONCAT(DISTINCT `DEFINER`) FROM information_schema.ROUTINES "
                                            "WHERE `ROUTINE_SCHEMA`=DATABASE()"))
                     .toString(),
                 r.definer + QStringLiteral("@localhost"));
        // The schema's own triggers too: made again by the definer, none left to the account that
        // ran the schema's files (dropping it would stop every write they watch).
        QCOMPARE(db().scalar(QStringLiteral("SELECT CONCAT(SUM(`DEFINER`=:d), '/', COUNT(*)) FROM information_schema.TRIGGERS "
                                            "WHERE `TRIGGER_SCHEMA`=DATABASE()"),
                             {{QStringLiteral("d"), r.definer + QStringLiteral("@localhost")}})
                     .toString(),
                 db().scalar(QStringLiteral("SELECT CONCAT(COUNT(*), '/', COUNT(*)) FROM information_schema.TRIGGERS "
                                            "WHERE `TRIGGER_SCHEMA`=DATABASE()"))
                     .toString());
        QVERIFY(db().scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE `TRIGGER_SCHEMA`=DATABASE()")).toInt() > 4);
        // And they still do their work as the definer.
        QCOMPARE(db().execute(QStringLiteral("INSERT INTO `orv_projects` (`rec_no`,`name`,`datestart`) VALUES (90,'T','2026-01-05')")), 1);
        QCOMPARE(db().execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`article`,`price`,`count`) "
                                             "VALUES (90,'D-1',10,2)")),
                 1);
        QCOMPARE(db().scalar(QStringLiteral("SELECT CONCAT(`lines`,'/',`sum100`) FROM `orv_item_month_sums` WHERE `article`='D-1'"))
                     .toString(),
                 QStringLiteral("1/2000.00000000"));
    }

    // A user's account is made with his level's role, follows a rename with its password and
    // role, takes a new password, loses the role at level 0 and goes with the user.
    void accountFollowsTheUser()
    {
        const AccessRoles roles = accessRoles(t->name());
        const QString name = unique(QStringLiteral("Иванов"));
        const QString account = accountName(name);
        int key = 0;
        StoreResult<> w = storeUser(db(), std::nullopt, user(name, 1, QStringLiteral("Пароль-1")), &key);
        QVERIFY2(w.ok(), qPrintable(w.errorText()));
        QCOMPARE(roleOf(account), roles.manager + QStringLiteral("|0"));
        QCOMPARE(db().scalar(QStringLiteral("SELECT CONCAT(`account`, '|', `userpass`) FROM `orv_users` WHERE `rec_no`=%1").arg(key))
                     .toString(),
                 account + QLatin1Char('|'));
        QCOMPARE(logsIn(account, QStringLiteral("Пароль-1")), QString());

        // Renamed without a password: the account moves, password and role with it.
        const QString renamed = unique(QStringLiteral("Иванова"));
        std::optional<UserRow> row = userRow(db(), key).toOptional();
        QVERIFY(row);
        w = storeUser(db(), row, user(renamed, 2));
        QVERIFY2(w.ok(), qPrintable(w.errorText()));
        QCOMPARE(accountCount(account), 0);
        QCOMPARE(roleOf(accountName(renamed)), roles.admin + QStringLiteral("|0"));
        QCOMPARE(logsIn(accountName(renamed), QStringLiteral("Пароль-1")), QString());

        // A new password replaces the old one.
        row = userRow(db(), key).toOptional();
        w = storeUser(db(), row, user(renamed, 2, QStringLiteral("new")));
        QVERIFY2(w.ok(), qPrintable(w.errorText()));
        QVERIFY(!logsIn(accountName(renamed), QStringLiteral("Пароль-1")).isEmpty());
        QCOMPARE(logsIn(accountName(renamed), QStringLiteral("new")), QString());

        // Level 0: the account stays, with nothing on the database.
        row = userRow(db(), key).toOptional();
        QVERIFY(storeUser(db(), row, user(renamed, 0)).ok());
        QCOMPARE(roleOf(accountName(renamed)), QStringLiteral("|0"));
        QVERIFY(logsIn(accountName(renamed), QStringLiteral("new")).contains(QLatin1String("Access denied")));

        // A second user of the same account is refused, and nothing of his is stored.
        w = storeUser(db(), std::nullopt, user(QStringLiteral(" ") + renamed, 1, QStringLiteral("x")));
        QCOMPARE(w.errorText(), QStringLiteral("Учетная запись %1 уже принадлежит пользователю «%2»").arg(accountName(renamed), renamed));
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_users`")).toInt(), 1);

        row = userRow(db(), key).toOptional();
        QVERIFY(removeUser(db(), *row).ok());
        QCOMPARE(accountCount(accountName(renamed)), 0);
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_users`")).toInt(), 0);
    }

    // Without a password no account is made, and no row either.
    void noAccountWithoutPassword()
    {
        const QString name = unique(QStringLiteral("Сидоров"));
        const StoreResult<> w = storeUser(db(), std::nullopt, user(name, 1));
        QCOMPARE(w.errorText(), QStringLiteral("Учетной записи %1 на сервере нет: задайте пароль, чтобы ее создать")
                              .arg(accountName(name)));
        QCOMPARE(accountCount(accountName(name)), 0);
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_users`")).toInt(), 0);
    }

    // A quote and a backslash in the name and the password are characters of them, nothing more.
    void quotesCannotInject()
    {
        const QString name = unique(QStringLiteral("o'k\\"));
        const QString password = QStringLiteral("x' OR '1'='1\\'; DROP DATABASE `%1`; -- \\").arg(t->name());
        const StoreResult<> w = storeUser(db(), std::nullopt, user(name, 1, password));
        QVERIFY2(w.ok(), qPrintable(w.errorText()));
        QCOMPARE(accountCount(accountName(name)), 1);
        QCOMPARE(logsIn(accountName(name), password), QString());
        QVERIFY(!logsIn(accountName(name), QStringLiteral("x")).isEmpty());
        QCOMPARE(db().scalar(QStringLiteral("SHOW DATABASES LIKE '%1'").arg(t->name())).toString(), t->name());
    }

    // Accounts of a database from before the roles: their own privileges give way to their
    // level's role; one that holds rights elsewhere is left to the server administrator.
    void existingAccountsMove()
    {
        const AccessRoles roles = accessRoles(t->name());
        QString target = t->name();
        target.replace('_', QStringLiteral("\\_"));
        const QString manager = unique(QStringLiteral("Прежний"));
        const QString admin = unique(QStringLiteral("Главный"));
        const QString shared = unique(QStringLiteral("Общий"));
        for (const QString &a : {accountName(manager), accountName(admin), accountName(shared)})
            QVERIFY(db().execute(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY 'pw'").arg(a)) >= 0);
        QVERIFY(db().execute(QStringLiteral("GRANT ALL ON `%1`.* TO '%2'@'%'").arg(target, accountName(manager))) >= 0);
        QVERIFY(db().execute(QStringLiteral("GRANT ALL ON `%1`.* TO '%2'@'%' WITH GRANT OPTION").arg(target, accountName(admin))) >= 0);
        QVERIFY(db().execute(QStringLiteral("GRANT SELECT ON `mysql`.* TO '%1'@'%'").arg(accountName(shared))) >= 0);
        // Rows as the program wrote them before accounts were recorded.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_users` (`username`,`active`) VALUES (:m,1),(:a,2),(:s,1)"),
                             {{QStringLiteral("m"), manager}, {QStringLiteral("a"), admin}, {QStringLiteral("s"), shared}}) == 3);
        const RoleSetup setup = setupAccessRoles(db());
        QVERIFY2(setup.ok(), qPrintable(setup.errors.join('\n')));
        QCOMPARE(roleOf(accountName(manager)), roles.manager + QStringLiteral("|0"));
        QCOMPARE(roleOf(accountName(admin)), roles.admin + QStringLiteral("|0"));
        QCOMPARE(setup.notes.size(), 1);
        QVERIFY2(setup.notes.first().contains(accountName(shared)), qPrintable(setup.notes.first()));
        QCOMPARE(db().scalar(QStringLiteral("SELECT GROUP_CONCAT(`account` ORDER BY `rec_no`) FROM `orv_users`")).toString(),
                 QStringList({accountName(manager), accountName(admin), accountName(shared)}).join(','));
        QCOMPARE(logsIn(accountName(manager), QStringLiteral("pw")), QString());
    }

    // Accounts with rights on the database and no user are found and removed; server
    // administrators and users are not among them.
    void orphans()
    {
        const AccessRoles roles = accessRoles(t->name());
        const QString kept = unique(QStringLiteral("Оставшийся"));
        QVERIFY(storeUser(db(), std::nullopt, user(kept, 1, QStringLiteral("pw"))).ok());
        const QString left = unique(QStringLiteral("Ушедший"));
        QVERIFY(db().execute(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY 'pw'").arg(accountName(left))) >= 0);
        QVERIFY(db().execute(QStringLiteral("GRANT `%1` TO '%2'@'%'").arg(roles.manager, accountName(left))) >= 0);
        const StoreResult<QList<AccountName>> found = orphanAccounts(db());
        QVERIFY2(found, qPrintable(found.errorText()));
        QStringList names;
        for (const AccountName &a : *found)
            names << a.text();
        QCOMPARE(names, QStringList{accountName(left) + QStringLiteral("@%")});
        QVERIFY(dropAccount(db(), found->first()).ok());
        QCOMPARE(accountCount(accountName(left)), 0);
        QVERIFY(orphanAccounts(db())->isEmpty());
        QCOMPARE(accountCount(accountName(kept)), 1);
    }

    // The row never holds the password; an edit over a row changed elsewhere writes nothing,
    // neither the row nor the account.
    void usersTable()
    {
        const QString name = unique(QStringLiteral("Петров"));
        UserFields f = user(name, 1, QStringLiteral("secret"));
        int recNo = 0;
        QVERIFY(storeUser(db(), std::nullopt, f, &recNo).ok());
        QVERIFY(recNo > 0);
        std::optional<UserRow> row = userRow(db(), recNo).toOptional();
        QVERIFY(row);
        QCOMPARE(row->fields.user_fio, f.user_fio);
        QCOMPARE(db().scalar(QStringLiteral("SELECT `userpass` FROM `orv_users`")).toString(), QString());

        auto other = t->secondConnection();
        QVERIFY(other->execute(QStringLiteral("UPDATE `orv_users` SET `email`='x@y' WHERE `rec_no`=%1").arg(recNo)) == 1);
        f.user_fio = QStringLiteral("Другое");
        f.active = 2;
        QCOMPARE(storeUser(db(), row, f).status(), StoreStatus::Conflict);
        QCOMPARE(db().scalar(QStringLiteral("SELECT `user_fio` FROM `orv_users`")).toString(), name + QStringLiteral(" Игорь"));
        QCOMPARE(roleOf(accountName(name)), accessRoles(t->name()).manager + QStringLiteral("|0"));
        row = userRow(db(), recNo).toOptional();
        QVERIFY(storeUser(db(), row, f).ok());
        QCOMPARE(db().scalar(QStringLiteral("SELECT `user_fio` FROM `orv_users`")).toString(), QStringLiteral("Другое"));
    }

    // The search looks into eight columns; a backslash matches itself.
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("keys");
        QTest::newRow("empty: all by name") << QString() << QList<int>{3, 1, 2};
        QTest::newRow("group") << QStringLiteral("инжен") << QList<int>{2};
        QTest::newRow("second phone") << QStringLiteral("555") << QList<int>{1};
        QTest::newRow("address line 2") << QStringLiteral("корп") << QList<int>{3};
        QTest::newRow("backslash") << QStringLiteral("a\\b") << QList<int>{2};
        QTest::newRow("nothing") << QStringLiteral("zzz") << QList<int>{};
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, keys);
        QVERIFY(db().execute(QStringLiteral(
                    "INSERT INTO `orv_users` (`rec_no`,`username`,`usergroup`,`phone_2`,`email`,`address_line_2`) VALUES "
                    "(1,'Борисов','Менеджер','+7 555','',''),(2,'Волков','Инженер','','a\\\\b@c',''),"
                    "(3,'Андреев','','','','корп. 2')")) == 3);
        const SqlStatement s = usersKeysQuery(text);
        QSqlQuery q;
        QVERIFY(db().exec(q, s.sql, s.binds));
        QList<int> found;
        while (q.next())
            found << q.value(0).toInt();
        QCOMPARE(found, keys);
    }
};

QTEST_GUILESS_MAIN(TestUserStore)
#include "tst_userstore.moc"
