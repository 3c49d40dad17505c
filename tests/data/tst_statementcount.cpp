#include "queryrunner.h"
#include "statementcount.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QtTest>

// The statement count against the server's own: every way a statement leaves, on the main
// connection and a runner's, is counted, or the figures of the latency bench would flatter.
class TestStatementCount : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    TfrmUniversal &db() { return t->db(); }

    // The server's count for this session: statements run, statements prepared, and prepared
    // statements reset (the driver resets each before it runs it). The SHOW is itself one of them.
    struct ServerCount
    {
        qint64 questions = -1, prepares = -1, resets = -1;
    };
    static ServerCount serverCount(const std::function<bool(QSqlQuery &, const QString &)> &exec)
    {
        QSqlQuery q;
        ServerCount c;
        if (exec(q, QStringLiteral("SHOW SESSION STATUS WHERE `Variable_name` IN ('Questions','Com_stmt_prepare',"
                                   "'Com_stmt_reset')"))) {
            while (q.next()) {
                const QString name = q.value(0).toString();
                (name == QLatin1String("Questions") ? c.questions : name == QLatin1String("Com_stmt_prepare") ? c.prepares : c.resets) =
                    q.value(1).toLongLong();
            }
        }
        return c;
    }

private Q_SLOTS:
    void init()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        QVERIFY(db().execute(QStringLiteral("CREATE TABLE `n` (`k` INT PRIMARY KEY, `v` INT)")) >= 0);
    }
    void cleanup() { t.reset(); }

    void mainConnectionCountsWhatTheServerRuns()
    {
        const auto exec = [this](QSqlQuery &q, const QString &sql) { return db().exec(q, sql); };
        const auto server0 = serverCount(exec);
        const StatementTally before = statementcount::tally();

        QVERIFY(db().execute(QStringLiteral("INSERT INTO `n` VALUES (1,1)")) == 1);
        QCOMPARE(db().scalar(QStringLiteral("SELECT `v` FROM `n` WHERE `k`=:k"), {{QStringLiteral("k"), 1}}).toInt(), 1);
        {
            Transaction tx(db());
            QVERIFY(db().execute(QStringLiteral("UPDATE `n` SET `v`=:v"), {{QStringLiteral("v"), 2}}) == 1);
            QVERIFY(db().execute(QStringLiteral("INSERT INTO `n` VALUES (2,2)")) == 1);
            QVERIFY(tx.commit());
        }
        {
            Transaction tx(db()); // left without commit: rolled back
            QVERIFY(db().execute(QStringLiteral("DELETE FROM `n`")) == 2);
        }
        QVERIFY(!db().tableRecord(QStringLiteral("n")).isEmpty());
        QVERIFY(db().DBConnected());
        QVERIFY(db().execute(QStringLiteral("SELECT * FROM `no_such_table`")) < 0); // a failure is sent too

        const auto server1 = serverCount(exec);
        const StatementTally sent = statementcount::tally() - before;
        QCOMPARE(sent.statements, server1.questions - server0.questions);
        QCOMPARE(sent.prepares, server1.prepares - server0.prepares);
        QCOMPARE(sent.prepares, server1.resets - server0.resets);
        QCOMPARE(sent.connects, 0);
    }

    void runnerJobsAreCounted()
    {
        QueryRunner runner(db());
        ServerCount server0, server1;
        const auto job = [&](RunnerContext &c) {
            const auto exec = [&c](QSqlQuery &q, const QString &sql) { return c.exec(q, sql); };
            server0 = serverCount(exec);
            QSqlQuery q;
            const bool ok = c.exec(q, QStringLiteral("SELECT COUNT(*) FROM `n`")) &&
                            c.exec(q, QStringLiteral("SELECT `v` FROM `n` WHERE `k`=:k"), {{QStringLiteral("k"), 1}});
            server1 = serverCount(exec);
            return ok;
        };
        bool done = false;
        // The first job opens the runner's link; the second runs on it.
        runner.submit({}, job, [&](bool ok, const QString &) { done = ok; });
        QTRY_VERIFY(done);
        done = false;
        const StatementTally before = statementcount::tally();
        runner.submit({}, job, [&](bool ok, const QString &) { done = ok; });
        QTRY_VERIFY(done);
        const StatementTally sent = statementcount::tally() - before;
        // The server's count starts after the job's first SHOW.
        QCOMPARE(sent.statements - 1, server1.questions - server0.questions);
        QCOMPARE(sent.prepares, server1.prepares - server0.prepares);
        QCOMPARE(sent.prepares, server1.resets - server0.resets);
        QCOMPARE(sent.connects, 0);
    }
};

QTEST_GUILESS_MAIN(TestStatementCount)
#include "tst_statementcount.moc"
