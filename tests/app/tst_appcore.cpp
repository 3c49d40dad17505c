#include "login.h"
#include "logquery.h"
#include "settingsvalues.h"
#include "singleinstance.h"
#include "testdb.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

class TestAppCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loginParams_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("portText");
        QTest::addColumn<QString>("account");
        QTest::newRow("host and port") << "Иванов" << "db.local:3307" << true << "db.local" << 3307 << "3307" << "ivanov";
        QTest::newRow("default port") << "petrov" << " localhost " << true << "localhost" << 3306 << "3306" << "petrov";
        QTest::newRow("account trimmed") << "  Щука " << "h" << true << "h" << 3306 << "3306" << "shchuka";
        QTest::newRow("port not a number") << "x" << "h:abc" << false << "" << 0 << "abc" << "";
        QTest::newRow("several servers") << "x" << "db1:3307, db2" << true << "db1" << 3307 << "3307" << "x";
        QTest::newRow("a later port not a number") << "x" << "db1, db2:abc" << false << "" << 0 << "3306" << "";
    }
    void loginParams()
    {
        QFETCH(QString, user);
        QFETCH(QString, server);
        QFETCH(bool, valid);
        const LoginInput in{user, QStringLiteral(" pw "), server, QStringLiteral(" orv ")};
        const auto p = ::loginParams(in);
        QCOMPARE(p.has_value(), valid);
        QTEST(loginPortText(in), "portText");
        if (!valid)
            return;
        QTEST(p->Server, "host");
        QTEST(p->Port, "port");
        QTEST(p->User_Name, "account");
        QCOMPARE(p->Database, QStringLiteral("orv"));
        QCOMPARE(p->Password, QStringLiteral("pw"));
        // The whole list when several are named, each with its port.
        if (server.contains(QLatin1Char(',')))
            QCOMPARE(serverListText(p->Servers), QStringLiteral("db1:3307, db2"));
        else
            QVERIFY(p->Servers.isEmpty());
    }

    void userRights()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        const QString me = t.db().params().User_Name; // the test's account: a server administrator
        const auto rights = [&](const QString &typed) {
            const UserRights r = loadUserRights(t.db(), typed);
            return QStringLiteral("%1|%2|%3|%4|%5").arg(r.loaded).arg(r.username, r.usergroup).arg(r.useractive).arg(r.serverAdministrator);
        };
        // No row of his account: a server administrator has full access under the name typed.
        QCOMPARE(rights(QStringLiteral(" Админ")), QStringLiteral("1| Админ|Полный доступ|2|1"));
        // A row from before accounts were recorded is found by the account its name maps to,
        // whatever was typed; another user's row is not his.
        QVERIFY(t.db().execute(QStringLiteral("INSERT INTO `orv_users` (`username`,`usergroup`,`active`) VALUES "
                                              "('Иванов','Менеджер',1),(:me,'Инженер',0)"),
                               {{QStringLiteral("me"), me.toUpper() + QLatin1Char(' ')}}) == 2);
        QCOMPARE(rights(QStringLiteral("ivanov")), QStringLiteral("1|%1 |Инженер|0|1").arg(me.toUpper()));
        // The account recorded with a row comes first.
        QVERIFY(t.db().execute(QStringLiteral("INSERT INTO `orv_users` (`username`,`account`,`usergroup`,`active`) VALUES "
                                              "('Администратор',:me,'Администратор',10)"),
                               {{QStringLiteral("me"), me}}) == 1);
        QCOMPARE(rights(QString()), QStringLiteral("1|Администратор|Администратор|10|1"));
        t.db().close();
        QCOMPARE(rights(QStringLiteral("Иванов")), QStringLiteral("0|||0|0"));
    }

    void checkValues_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("correct");
        QTest::addColumn<QString>("serverAfter");
        QTest::addColumn<QString>("urlAfter");
        QTest::newRow("http and path") << "http://db.example.ru/mysql/x" << "orv" << "http://site.ru" << true << "db.example.ru" << "http://site.ru";
        QTest::newRow("path only") << "db.example.ru/x" << "orv" << "site.ru///" << true << "db.example.ru" << "http://site.ru";
        QTest::newRow("empty database") << "h" << "" << "" << false << "h" << "http:";
        QTest::newRow("each of a list") << "http://db1/x, db2:3307/y;db3" << "orv" << "" << true << "db1, db2:3307, db3" << "http:";
    }
    void checkValues()
    {
        QFETCH(QString, server);
        QFETCH(QString, database);
        QFETCH(QString, url);
        SettingsCheckInput in{server, database, url};
        QTEST(CheckValues(in), "correct");
        QTEST(in.server, "serverAfter");
        QTEST(in.siteUrl, "urlAfter");
    }

    void cipherAndFile()
    {
        QCOMPARE(portFromText(QStringLiteral("abc"), 3306), 3306);
        QCOMPARE(portFromText(QStringLiteral("3307"), 3306), 3307);

        const QByteArray key = toCp1251(QStringLiteral("Ключ-42"));
        const QByteArray value = toCp1251(QStringLiteral("Сервер ООО «Ромашка» №1 ~ÿ"));
        QVERIFY(encipher(value, key) != value);
        QCOMPARE(decipher(encipher(value, key), key), value);
        QCOMPARE(encipher(value, QByteArray()), value);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kelvast.ini"));
        QFile seed(path);
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write("[Other]\r\nkeep=1\r\n");
        seed.close();

        SettingsValues v;
        v.ProjectPassword = QStringLiteral("пароль");
        v.Projectname = QStringLiteral("Сольвера");
        v.Port = 3306;
        v.Unicode = true;
        QVERIFY(WriteToFile(v, path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QHash<QByteArray, QByteArray> read;
        QByteArray section;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.startsWith('['))
                section = l;
            else if (l.contains('='))
                read.insert(section + l.left(l.indexOf('=')), l.mid(l.indexOf('=') + 1));
        }
        const QByteArray k = toCp1251(v.ProjectPassword);
        QCOMPARE(fromCp1251(decipher(read.value("[Project]projectname"), k)), v.Projectname);
        QCOMPARE(fromCp1251(decipher(read.value("[Project]projectpassword"), k)), v.ProjectPassword);
        QCOMPARE(decipher(read.value("[MySQL]port"), k), QByteArray("3306"));
        QCOMPARE(decipher(read.value("[Regional]unicode"), k), QByteArray("-1"));
        QCOMPARE(read.value("[Other]keep"), QByteArray("1"));
        QCOMPARE(read.size(), 31);

        v.ProjectPassword.clear();
        QVERIFY(WriteToFile(v, path));
        QVERIFY(f.seek(0));
        const QByteArray plain = f.readAll();
        QVERIFY(plain.contains(toCp1251(QStringLiteral("projectname=Сольвера"))));
        QVERIFY(!WriteToFile(v, QString()));
    }

    void logQuery()
    {
        LogFilter f{QDateTime(QDate(2026, 1, 1), QTime(0, 0)), QDateTime(QDate(2026, 2, 1), QTime(0, 0)), {}, {}, {}, 0};
        QVariantMap binds;
        QCOMPARE(logQueryText(f, binds),
                 QStringLiteral("SELECT * FROM `orv_logs` WHERE (dt>:dt1) AND (dt<:dt2)  ORDER BY `dt`, `rec_no`;"));
        QCOMPARE(binds.keys(), (QStringList{QStringLiteral("dt1"), QStringLiteral("dt2")}));
        f.user = QStringLiteral("ivanov");
        f.action = QStringLiteral("EDIT");
        f.table = QStringLiteral("customers");
        f.recNo = 7;
        binds.clear();
        QCOMPARE(logQueryText(f, binds),
                 QStringLiteral("SELECT * FROM `orv_logs` WHERE (dt>:dt1) AND (dt<:dt2) AND (`user`=:un) AND (`action`=:act) "
                                "AND (`table`=:tbl) AND (`table_rec_no`=:rn)  ORDER BY `dt`, `rec_no`;"));
        QCOMPARE(binds.value(QStringLiteral("rn")).toString(), QStringLiteral("7"));
    }

    void logBoundsAndLimit()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        QVERIFY(t.db().execute(QStringLiteral(
                    "INSERT INTO `orv_logs` (`dt`,`table`,`table_rec_no`,`action`,`user`) VALUES "
                    "('2026-01-01 00:00:00','customers',7,'EDIT','ivanov'),"   // at the start: out
                    "('2026-01-01 00:00:01','customers',7,'INSERT','petrov'),"
                    "('2026-01-15 12:00:00','contacts',7,'EDIT','ivanov'),"
                    "('2026-01-20 12:00:00','customers',8,'DELETE',''),"
                    "('2026-02-01 00:00:00','customers',7,'EDIT','ivanov')")) == 5); // at the end: out
        LogFilter f{QDateTime(QDate(2026, 1, 1), QTime(0, 0)), QDateTime(QDate(2026, 2, 1), QTime(0, 0)), {}, {}, {}, 0};
        const auto count = [&](LogFilter filter) { return int(queryLog(t.db(), filter).valueOr({}).size()); };
        QCOMPARE(count(f), 3);
        QCOMPARE(queryLog(t.db(), f)->first().action, QStringLiteral("INSERT"));
        LogFilter customer = f;
        customer.table = QStringLiteral("customers");
        customer.recNo = 7;
        QCOMPARE(count(customer), 1);
        LogFilter edits = f;
        edits.action = QStringLiteral("EDIT");
        edits.user = QStringLiteral("ivanov");
        QCOMPARE(count(edits), 1);
        QCOMPARE(logUsers(t.db()), (QStringList{QStringLiteral("ivanov"), QStringLiteral("petrov")}));
        QCOMPARE(logTables(t.db()), (QStringList{QStringLiteral("contacts"), QStringLiteral("customers")}));

        // A busy period: every entry, the newest too, oldest first.
        QVERIFY(t.db().execute(QStringLiteral(
                    "INSERT INTO `orv_logs` (`dt`,`table`,`action`) SELECT '2026-01-10' + INTERVAL seq SECOND, 'bulk', 'EDIT' "
                    "FROM seq_1_to_10001")) == 10001);
        const auto rows = queryLog(t.db(), f);
        QCOMPARE(rows->size(), 10004);
        QCOMPARE(rows->first().action, QStringLiteral("INSERT"));
        QCOMPARE(rows->last().action, QStringLiteral("DELETE"));
    }

    void singleInstance()
    {
        const QString key = QStringLiteral("solvera-test-%1").arg(QCoreApplication::applicationPid());
        SingleInstance first(key);
        QVERIFY(!first.handOver({}));
        QVERIFY(first.listen());
        QSignalSpy spy(&first, &SingleInstance::activated);
        SingleInstance second(key);
        QVERIFY(second.handOver({QStringLiteral("solvera"), QStringLiteral("--x")}));
        QVERIFY(spy.wait(2000));
        QCOMPARE(spy.first().first().toStringList(), (QStringList{QStringLiteral("solvera"), QStringLiteral("--x")}));
        QVERIFY(!second.listen());
    }
};

QTEST_GUILESS_MAIN(TestAppCore)
#include "tst_appcore.moc"
