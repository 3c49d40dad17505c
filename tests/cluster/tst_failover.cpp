#include "queryrunner.h"
#include "serverscript.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

// A workstation given several servers of one database (the nodes of a cluster) goes on working
// on the next when the one it uses dies or freezes. Two servers of the test's own stand in for
// two nodes, so that the shared test server is never killed.
class TestFailover : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString dirs[2];
    int ports[2] = {0, 0};
    ConnectionParams params; // both servers, the first in use

    qint64 pidOf(int server)
    {
        QFile f(dirs[server] + QStringLiteral("/pid"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    }

    void kill9(int server)
    {
        const qint64 pid = pidOf(server);
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        // Gone when the signal cannot reach it any more.
        QTRY_VERIFY(::kill(pid_t(pid), 0) != 0);
    }

    bool restart(int server) { return serverScript({QStringLiteral("start"), dirs[server], QString::number(ports[server])}); }

    int serverInUse(TfrmUniversal &db) const { return db.params().Port == ports[0] ? 0 : 1; }

    // Logged in with both servers, on the first.
    void connectFirst(TfrmUniversal &db, const ConnectionParams &p)
    {
        db.setParams(p);
        QVERIFY2(db.DBConnected(), qPrintable(db.lastError()));
        QCOMPARE(serverInUse(db), 0);
    }

    // Where the rows went: each server holds its own copy of the database.
    int rowsOn(int server, const QString &name)
    {
        TfrmUniversal probe(QStringLiteral("probe"));
        ConnectionParams p = params;
        p.Servers.clear();
        p.Port = ports[server];
        probe.setParams(p);
        return probe.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projects` WHERE `name`=:n"), {{QStringLiteral("n"), name}})
            .toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (int i = 0; i < 2; ++i) {
            dirs[i] = dir.filePath(QStringLiteral("server%1").arg(i + 1));
            QString port;
            QVERIFY(serverScript({QStringLiteral("start"), dirs[i]}, &port));
            ports[i] = port.toInt();
            // One account, one password on both, as on the nodes of a cluster.
            if (i == 1)
                QVERIFY(QFile::copy(dirs[0] + QStringLiteral("/admin.password"), dirs[1] + QStringLiteral("/admin.password")));
            QVERIFY(serverScript({QStringLiteral("create"), dirs[i], QStringLiteral("failover_test")}));
        }
        QFile pw(dirs[0] + QStringLiteral("/admin.password"));
        QVERIFY(pw.open(QIODevice::ReadOnly));
        params.User_Name = QStringLiteral("admin");
        params.Password = QString::fromUtf8(pw.readAll()).trimmed();
        params.Database = QStringLiteral("failover_test");
        setServers(params, {{QStringLiteral("127.0.0.1"), ports[0]}, {QStringLiteral("127.0.0.1"), ports[1]}});
    }

    void cleanupTestCase()
    {
        for (const QString &d : dirs)
            serverScript({QStringLiteral("stop"), d});
    }

    // Both servers back and answering after each case, the connection starting on the first.
    void init()
    {
        for (int i = 0; i < 2; ++i) {
            QVERIFY(restart(i));
            TfrmUniversal probe(QStringLiteral("probe"));
            ConnectionParams p = params;
            p.Servers.clear();
            p.Port = ports[i];
            probe.setParams(p);
            QTRY_VERIFY_WITH_TIMEOUT(probe.DBConnected(), 15000);
        }
    }

    // The node in use dies between two commands: the next read goes to the other at once; a
    // write whose link broke under it is reported (it may have reached the dead server), and
    // the one after it is stored on the other.
    void deadServerGivesWayToTheNext()
    {
        TfrmUniversal db(QStringLiteral("dead"));
        connectFirst(db, params);

        kill9(0);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projects`")).toInt(), 0);
        QCOMPARE(serverInUse(db), 1);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));

        QVERIFY(restart(0));
        connectFirst(db, params); // the login again: the first server first
        kill9(0);
        QCOMPARE(db.execute(QStringLiteral("INSERT INTO `orv_projects` (`name`) VALUES ('после сбоя')")), -1);
        QVERIFY2(db.lastError().startsWith(TfrmUniversal::linkLostText()), qPrintable(db.lastError()));
        QCOMPARE(db.execute(QStringLiteral("INSERT INTO `orv_projects` (`name`) VALUES ('после сбоя')")), 1);
        QCOMPARE(serverInUse(db), 1);
        QCOMPARE(rowsOn(1, QStringLiteral("после сбоя")), 1);
    }

    // A transaction open when its server dies fails whole and says so; the next command works
    // on the other server, and nothing of the transaction is stored there.
    void openTransactionFailsThenTheNextWorks()
    {
        TfrmUniversal db(QStringLiteral("tx"));
        connectFirst(db, params);
        {
            Transaction tx(db);
            QCOMPARE(db.execute(QStringLiteral("INSERT INTO `orv_projects` (`name`) VALUES ('в транзакции')")), 1);
            kill9(0);
            QCOMPARE(db.execute(QStringLiteral("INSERT INTO `orv_projects` (`name`) VALUES ('в транзакции')")), -1);
            QVERIFY(!tx.commit());
            QVERIFY2(tx.error().startsWith(TfrmUniversal::linkLostText()), qPrintable(tx.error()));
        }
        QVERIFY(db.execute(QStringLiteral("INSERT INTO `orv_projects` (`name`) VALUES ('следом')")) == 1);
        QCOMPARE(serverInUse(db), 1);
        QCOMPARE(rowsOn(1, QStringLiteral("в транзакции")), 0);
        QCOMPARE(rowsOn(1, QStringLiteral("следом")), 1);
    }

    // A frozen server answers nothing: the statement ends after the read timeout instead of
    // waiting for ever, and the next command works on the other server.
    void frozenServerTimesOut()
    {
        ConnectionParams p = params;
        p.ReadTimeout = 2;
        TfrmUniversal db(QStringLiteral("frozen"));
        connectFirst(db, p);
        const qint64 pid = pidOf(0);
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
        QElapsedTimer clock;
        clock.start();
        const int rows = db.execute(QStringLiteral("UPDATE `orv_projects` SET `name`='x' WHERE `rec_no`=0"));
        const qint64 waited = clock.elapsed();
        ::kill(pid_t(pid), SIGCONT);
        QCOMPARE(rows, -1);
        QVERIFY2(waited < 20000, qPrintable(QString::number(waited)));
        QVERIFY2(db.lastError().startsWith(TfrmUniversal::linkLostText()), qPrintable(db.lastError()));
        QCOMPARE(db.scalar(QStringLiteral("SELECT 1")).toInt(), 1);
        QCOMPARE(serverInUse(db), 1);
    }

    // A login whose first server is down connects to the next; a list whose every server is
    // down fails with the first server's reason.
    void loginSkipsADeadServer()
    {
        kill9(0);
        TfrmUniversal db(QStringLiteral("login"));
        db.setParams(params);
        QVERIFY2(db.DBConnected(), qPrintable(db.lastError()));
        QCOMPARE(serverInUse(db), 1);
        kill9(1);
        db.close();
        QVERIFY(!db.DBConnected());
        QVERIFY2(isServerUnavailable(db.lastNativeError()), qPrintable(db.lastError()));
        // A wrong password is the same on every server: not tried round the list.
        ConnectionParams wrong = params;
        wrong.Password += QLatin1Char('x');
        QVERIFY(restart(1));
        db.setParams(wrong);
        QVERIFY(!db.DBConnected());
        QCOMPARE(db.lastNativeError(), 1045);
    }

    // The lists of a window read on a connection of their own: it follows the main one to the
    // other server.
    void listsFollow()
    {
        TfrmUniversal db(QStringLiteral("main"));
        connectFirst(db, params);
        QueryRunner runner(db);
        const auto count = [&runner] {
            auto out = std::make_shared<std::optional<int>>();
            auto done = std::make_shared<bool>(false);
            runner.submit(
                QString(),
                [out](RunnerContext &c) {
                    QSqlQuery q;
                    if (!c.exec(q, QStringLiteral("SELECT @@port")) || !q.next())
                        return false;
                    *out = q.value(0).toInt();
                    return true;
                },
                [done](bool, const QString &) { *done = true; });
            QDeadlineTimer deadline(20000);
            while (!*done && !deadline.hasExpired())
                QTest::qWait(20);
            return *out;
        };
        QCOMPARE(count(), ports[0]);
        kill9(0);
        // The first read after the loss fails and is told; the next goes to the other server.
        const std::optional<int> first = count();
        QCOMPARE(first.value_or(ports[1]), ports[1]);
        QCOMPARE(count(), ports[1]);
    }
};

QTEST_GUILESS_MAIN(TestFailover)
#include "tst_failover.moc"
