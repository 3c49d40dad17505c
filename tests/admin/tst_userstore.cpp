#include "frmuniversal.h"
#include "sqltext.h"
#include "testdb.h"
#include "userstore.h"

#include <QSqlQuery>
#include <QtTest>

// Users and their database accounts against the real server: the statements, what they do to
// the accounts, and the users table. Accounts are named after the test process, so tests running
// side by side on one server do not meet, and are dropped afterwards.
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
    // Logs in as a workstation would: the account name, the password, the test's database.
    bool logsIn(const QString &account, const QString &password, const QString &database = {})
    {
        ConnectionParams p = t->params();
        p.User_Name = account;
        p.Password = password;
        if (!database.isEmpty())
            p.Database = database;
        TfrmUniversal login(QStringLiteral("login-") + account);
        login.setParams(p);
        const bool ok = login.DBConnected() && login.execute(QStringLiteral("INSERT INTO `orv_wiki` (`name`) VALUES ('x')")) == 1;
        login.close();
        return ok;
    }
    int userCount(const QString &account)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM mysql.user WHERE `User`=:u"), {{QStringLiteral("u"), account}})
            .toInt();
    }

private Q_SLOTS:
    void init()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        accounts.clear();
    }
    void cleanup()
    {
        if (t && t->isReady())
            for (const QString &a : std::as_const(accounts))
                QVERIFY(db().execute(QStringLiteral("DROP USER IF EXISTS ") + db().q(a) + QStringLiteral("@'%'")) >= 0);
        t.reset();
    }

    void statements_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("backslashEscapes");
        QTest::addColumn<QStringList>("expected");
        const QString create = QStringLiteral("CREATE USER IF NOT EXISTS 'ivanov'@'%' IDENTIFIED BY 'pw'");
        const QString db = QStringLiteral("`orv\\_test\\%`.*");
        QTest::newRow("level 0 revokes") << QStringLiteral("Иванов") << QStringLiteral("pw") << 0 << true
                                         << QStringList{create, "REVOKE ALL ON " + db + " FROM 'ivanov'@'%';",
                                                        "REVOKE GRANT OPTION ON " + db + " FROM 'ivanov'@'%';",
                                                        QStringLiteral("FLUSH PRIVILEGES;")};
        QTest::newRow("level 1 grants all") << QStringLiteral("Иванов") << QStringLiteral("pw") << 1 << true
                                            << QStringList{create, "REVOKE GRANT OPTION ON " + db + " FROM 'ivanov'@'%';",
                                                           "GRANT ALL ON " + db + " TO 'ivanov'@'%';",
                                                           QStringLiteral("FLUSH PRIVILEGES;")};
        QTest::newRow("level 2 with grant option")
            << QStringLiteral(" Иванов ") << QStringLiteral("pw") << 2 << true
            << QStringList{create, "GRANT ALL ON " + db + " TO 'ivanov'@'%' WITH GRANT OPTION;",
                           QStringLiteral("FLUSH PRIVILEGES;")};
        QTest::newRow("level 10 keeps the privileges, no password keeps the account")
            << QStringLiteral("Иванов") << QString() << 10 << true << QStringList{QStringLiteral("FLUSH PRIVILEGES;")};
        QTest::newRow("quotes and backslashes")
            << QStringLiteral("O'Brien\\") << QStringLiteral("a'b\\c") << 2 << true
            << QStringList{QStringLiteral("CREATE USER IF NOT EXISTS 'o''brien\\\\'@'%' IDENTIFIED BY 'a''b\\\\c'"),
                           "GRANT ALL ON " + db + " TO 'o''brien\\\\'@'%' WITH GRANT OPTION;",
                           QStringLiteral("FLUSH PRIVILEGES;")};
        QTest::newRow("NO_BACKSLASH_ESCAPES")
            << QStringLiteral("O'Brien\\") << QStringLiteral("a'b\\c") << 2 << false
            << QStringList{QStringLiteral("CREATE USER IF NOT EXISTS 'o''brien\\'@'%' IDENTIFIED BY 'a''b\\c'"),
                           "GRANT ALL ON " + db + " TO 'o''brien\\'@'%' WITH GRANT OPTION;",
                           QStringLiteral("FLUSH PRIVILEGES;")};
    }
    void statements()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, level);
        QFETCH(bool, backslashEscapes);
        QFETCH(QStringList, expected);
        const AccountPlan p = accountPlan(user, password, level, QStringLiteral("orv_test%"), backslashEscapes);
        QStringList run;
        if (!p.create.isEmpty())
            run << p.create;
        run << p.rights << p.flush;
        QCOMPARE(run, expected);
        QCOMPARE(p.password.isEmpty(), password.isEmpty());
    }

    // "Иванов" with level 1: the account is made in order and can work on this database only.
    void addedUserLogsIn()
    {
        const QString user = unique(QStringLiteral("Иванов"));
        const QString account = accountName(user);
        QVERIFY(account.startsWith(QLatin1String("ivanov")));
        const AccountResult r = ApplyAccountRights(db(), user, QStringLiteral("Пароль-1"), 1);
        QVERIFY2(r.ok(), qPrintable(r.errors.join('\n')));
        const QString a = QLatin1Char('\'') + account + QStringLiteral("'@'%'");
        QString target = t->name();
        target.replace(QLatin1Char('_'), QStringLiteral("\\_"));
        QCOMPARE(r.statements,
                 (QStringList{QStringLiteral("CREATE USER IF NOT EXISTS ") + a + QStringLiteral(" IDENTIFIED BY '***'"),
                              QStringLiteral("REVOKE GRANT OPTION ON `") + target + QStringLiteral("`.* FROM ") + a + ';',
                              QStringLiteral("GRANT ALL ON `") + target + QStringLiteral("`.* TO ") + a + ';',
                              QStringLiteral("FLUSH PRIVILEGES;")}));
        QVERIFY(logsIn(account, QStringLiteral("Пароль-1")));

        // The grant names this database only: "_" is no wildcard in it.
        QString twin = t->name();
        twin.replace(QLatin1Char('_'), QLatin1Char('x'));
        QVERIFY(db().execute(QStringLiteral("CREATE DATABASE `%1`").arg(twin)) >= 0);
        QVERIFY(db().execute(QStringLiteral("CREATE TABLE `%1`.`orv_wiki` (`name` TEXT)").arg(twin)) >= 0);
        const bool twinOpen = logsIn(account, QStringLiteral("Пароль-1"), twin);
        QVERIFY(db().execute(QStringLiteral("DROP DATABASE `%1`").arg(twin)) >= 0);
        QVERIFY(!twinOpen);

        // Level 0 takes the privileges; the account stays.
        const AccountResult off = ApplyAccountRights(db(), user, QString(), 0);
        QVERIFY2(off.ok(), qPrintable(off.errors.join('\n')));
        QVERIFY(!logsIn(account, QStringLiteral("Пароль-1")));
        QCOMPARE(userCount(account), 1);
        // Revoking again (nothing left to revoke) is no error.
        QVERIFY(ApplyAccountRights(db(), user, QString(), 0).ok());
    }

    // A quote and a backslash in the name and the password are characters of them, nothing more.
    void quotesCannotInject()
    {
        const QString user = unique(QStringLiteral("o'k\\"));
        const QString account = accountName(user);
        const QString password = QStringLiteral("x' OR '1'='1\\'; DROP DATABASE `%1`; -- \\").arg(t->name());
        const AccountResult r = ApplyAccountRights(db(), user, password, 2);
        QVERIFY2(r.ok(), qPrintable(r.errors.join('\n')));
        for (const QString &s : r.statements)
            QVERIFY2(!s.contains(QStringLiteral("DROP")), qPrintable(s)); // the password is never shown
        QCOMPARE(userCount(account), 1);
        QVERIFY(logsIn(account, password));
        QVERIFY(!logsIn(account, QStringLiteral("x")));
        QVERIFY(db().scalar(QStringLiteral("SELECT DATABASE()")).toString() == t->name());
        QCOMPARE(db().scalar(QStringLiteral("SHOW DATABASES LIKE '%1'").arg(t->name())).toString(), t->name());
    }

    // A new password replaces the old one; an empty one keeps it.
    void changedPasswordTakesEffect()
    {
        const QString user = unique(QStringLiteral("Петров"));
        const QString account = accountName(user);
        QVERIFY(ApplyAccountRights(db(), user, QStringLiteral("old"), 1).ok());
        const AccountResult r = ApplyAccountRights(db(), user, QStringLiteral("new"), 1);
        QVERIFY2(r.ok(), qPrintable(r.errors.join('\n')));
        QVERIFY(r.statements.at(1).startsWith(QStringLiteral("ALTER USER '") + account + QStringLiteral("'@'%' IDENTIFIED BY '***'")));
        QVERIFY(!logsIn(account, QStringLiteral("old")));
        QVERIFY(logsIn(account, QStringLiteral("new")));
        QVERIFY(ApplyAccountRights(db(), user, QString(), 2).ok());
        QVERIFY(logsIn(account, QStringLiteral("new")));
    }

    // Without a password no account is made: granting to one that is not there says so.
    void noAccountWithoutPassword()
    {
        const QString user = unique(QStringLiteral("Сидоров"));
        const AccountResult r = ApplyAccountRights(db(), user, QString(), 1);
        QCOMPARE(r.errors, QStringList{QStringLiteral("Учетной записи %1 на сервере нет: задайте пароль, чтобы ее создать")
                                           .arg(accountName(user))});
        QCOMPARE(userCount(accountName(user)), 0);
    }

    // The row never holds the password; an edit over a row changed elsewhere writes nothing.
    void usersTable()
    {
        UserFields f;
        f.username = QStringLiteral("Иванов");
        f.password = QStringLiteral("secret");
        f.usergroup = QStringLiteral("Менеджер");
        f.user_fio = QStringLiteral("Иванов Игорь");
        f.active = 10;
        int recNo = 0;
        QVERIFY(saveUser(db(), std::nullopt, f, &recNo).ok());
        QVERIFY(recNo > 0);
        std::optional<UserRow> row = userRow(db(), recNo);
        QVERIFY(row);
        QCOMPARE(row->fields.active, 10);
        QCOMPARE(row->fields.user_fio, QStringLiteral("Иванов Игорь"));
        QCOMPARE(db().scalar(QStringLiteral("SELECT `userpass` FROM `orv_users`")).toString(), QString());

        auto other = t->secondConnection();
        QVERIFY(other->execute(QStringLiteral("UPDATE `orv_users` SET `email`='x@y' WHERE `rec_no`=%1").arg(recNo)) == 1);
        f.user_fio = QStringLiteral("Другое");
        QCOMPARE(saveUser(db(), row, f).status, RowEditor::Status::Conflict);
        QCOMPARE(db().scalar(QStringLiteral("SELECT `user_fio` FROM `orv_users`")).toString(), QStringLiteral("Иванов Игорь"));
        row = userRow(db(), recNo);
        QVERIFY(saveUser(db(), row, f).ok());
        QCOMPARE(db().scalar(QStringLiteral("SELECT `user_fio` FROM `orv_users`")).toString(), QStringLiteral("Другое"));
        QVERIFY(deleteUser(db(), recNo).ok());
        QCOMPARE(deleteUser(db(), recNo).status, RowEditor::Status::Conflict);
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
