#include "queryrunner.h"
#include "statementcount.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

// The reads of a window on their own connection: replaced searches stop on the server, closing
// never waits for a running statement, the connection follows the login, a lost link is told.
class TestQueryRunner : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    TfrmUniversal &db() { return t->db(); }

    // A job that reads one value into *out.
    static QueryRunner::Job read(const QString &sql, QString *out)
    {
        return [sql, out](RunnerContext &c) {
            QSqlQuery q;
            if (!c.exec(q, sql))
                return false;
            if (q.next())
                *out = q.value(0).toString();
            return true;
        };
    }
    // Statements of the test database still running on the server whose text starts so.
    int running(const QString &start)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE `INFO` LIKE :s"),
                           {{QStringLiteral("s"), start + QLatin1Char('%')}})
            .toInt();
    }

private Q_SLOTS:
    void init()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
    }
    void cleanup() { t.reset(); }

    void overtakenSearchStopsOnTheServer()
    {
        QueryRunner runner(db());
        QString first, second, third;
        bool firstDone = false, secondDone = false;
        runner.submit(QStringLiteral("search"), read(QStringLiteral("SELECT SLEEP(20), 'first'"), &first),
                      [&](bool, const QString &) { firstDone = true; });
        QTRY_COMPARE_WITH_TIMEOUT(running(QStringLiteral("SELECT SLEEP(20)")), 1, 5000);
        QElapsedTimer clock;
        clock.start();
        runner.submit(QStringLiteral("search"), read(QStringLiteral("SELECT SLEEP(20), 'second'"), &second),
                      [&](bool, const QString &) { secondDone = true; });
        bool thirdOk = false;
        runner.submit(QStringLiteral("search"), read(QStringLiteral("SELECT 'third'"), &third),
                      [&](bool ok, const QString &) { thirdOk = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(thirdOk, 5000);
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(third, QStringLiteral("third"));
        // The overtaken ones never report, and nothing of them runs on the server any more.
        QVERIFY(!firstDone && !secondDone);
        QCOMPARE(running(QStringLiteral("SELECT SLEEP(20)")), 0);
        QVERIFY(!runner.isBusy());
    }

    void closingDoesNotWaitForARunningStatement()
    {
        auto runner = std::make_unique<QueryRunner>(db());
        QString out;
        runner->submit(QStringLiteral("search"), read(QStringLiteral("SELECT SLEEP(30)"), &out), {});
        QTRY_COMPARE_WITH_TIMEOUT(running(QStringLiteral("SELECT SLEEP(30)")), 1, 5000);
        QElapsedTimer clock;
        clock.start();
        runner.reset();
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(running(QStringLiteral("SELECT SLEEP(30)")), 0, 3000);
    }

    void followsTheLogin()
    {
        const QString user = QStringLiteral("runner%1").arg(QCoreApplication::applicationPid());
        QVERIFY(db().execute(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY 'Пароль-1'").arg(user)) >= 0);
        QVERIFY(db().execute(QStringLiteral("GRANT SELECT ON `%1`.* TO '%2'@'%'").arg(t->name(), user)) >= 0);
        QueryRunner runner(db());
        QString who;
        bool done = false;
        const auto ask = [&] {
            done = false;
            runner.submit({}, read(QStringLiteral("SELECT CURRENT_USER()"), &who), [&](bool, const QString &) { done = true; });
            QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        };
        ask();
        const ConnectionParams before = db().params();
        QVERIFY(who.startsWith(before.User_Name + QLatin1Char('@')));
        ConnectionParams other = before;
        other.User_Name = user;
        other.Password = QStringLiteral("Пароль-1");
        db().setParams(other); // "Сменить пользователя"
        QVERIFY(db().DBConnected());
        ask();
        QCOMPARE(who, user + QStringLiteral("@%"));
        db().setParams(before);
        QVERIFY(db().DBConnected());
        QVERIFY(db().execute(QStringLiteral("DROP USER '%1'@'%'").arg(user)) >= 0);
    }

    void lostLinkIsReportedAndComesBack()
    {
        QueryRunner runner(db());
        QSignalSpy failed(&runner, &QueryRunner::failed);
        QString out;
        bool ok = true;
        runner.submit({}, read(QStringLiteral("SELECT SLEEP(20)"), &out), [&](bool result, const QString &) { ok = result; });
        QTRY_COMPARE_WITH_TIMEOUT(running(QStringLiteral("SELECT SLEEP(20)")), 1, 5000);
        QVERIFY(db().execute(QStringLiteral("KILL CONNECTION %1").arg(runner.connectionId())) >= 0);
        QVERIFY(failed.wait(5000));
        QVERIFY(!ok);
        // The list says why in words, with the server's text after them.
        const QString why = failed.first().first().toString();
        QVERIFY2(why.startsWith(QStringLiteral("Нет соединения с сервером (")), qPrintable(why));
        // The next read opens a new link.
        bool again = false;
        runner.submit({}, read(QStringLiteral("SELECT 'again'"), &out), [&](bool result, const QString &) { again = result; });
        QTRY_VERIFY_WITH_TIMEOUT(again, 5000);
        QCOMPARE(out, QStringLiteral("again"));
    }

    // A runner let go leaves its link open for the next one, without a new login; a spare link
    // the server closed meanwhile is opened again rather than failing the next read.
    void linksOutliveTheirRunners()
    {
        QueryRunner::closeSpares();
        const StatementTally warming = statementcount::tally();
        QueryRunner::warmUp(db().params(), 1);
        QCOMPARE(QueryRunner::spareCount(), 1);
        const auto readId = [this](qint64 *links, QString *id) {
            bool done = false;
            const StatementTally before = statementcount::tally();
            {
                QueryRunner runner(db());
                runner.submit({}, read(QStringLiteral("SELECT CONNECTION_ID()"), id), [&](bool, const QString &) { done = true; });
                QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
                QCOMPARE(QueryRunner::spareCount(), 0);
            }
            *links = (statementcount::tally() - before).connects;
        };
        // The spare was opened ahead (its login and first statement done): the first runner
        // takes it as it is.
        QTRY_COMPARE_WITH_TIMEOUT((statementcount::tally() - warming).statements, 1, 5000);
        qint64 links = -1;
        QString first, again, second;
        readId(&links, &first);
        QCOMPARE(links, 0);
        QCOMPARE(QueryRunner::spareCount(), 1);
        readId(&links, &again);
        QCOMPARE(again, first);
        QCOMPARE(links, 0);

        QVERIFY(db().execute(QStringLiteral("KILL CONNECTION %1").arg(first)) >= 0);
        QTest::qWait(200); // the server's end of the link reaches the socket
        readId(&links, &second);
        QVERIFY(!second.isEmpty() && second != first);
        QCOMPARE(links, 1);
        QueryRunner::closeSpares();
        QCOMPARE(QueryRunner::spareCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestQueryRunner)
#include "tst_queryrunner.moc"
