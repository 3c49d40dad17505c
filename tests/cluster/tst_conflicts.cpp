#include "numbering.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

// A write that loses to another workstation's (error 1213: a cluster's certification conflict,
// or a deadlock on one server): a statement of its own is repeated once, a transaction is
// reported whole and nothing of it is kept.
class TestConflicts : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;

    TfrmUniversal &a() { return t->db(); }
    QString counts() { return a().scalar(QStringLiteral("SELECT GROUP_CONCAT(`pnum` ORDER BY `rec_no`) FROM `orv_projects` WHERE `rec_no`<=2")).toString(); }

    // The other workstation, on the same server (a cluster node decides its own locks): locks
    // row 1 and many others (so that the server picks the main connection as the loser), waits,
    // then wants row 2, and commits.
    static void otherWorkstation(const ConnectionParams &params, std::atomic<bool> &holding, QString &error)
    {
        TfrmUniversal db(QStringLiteral("other"));
        db.setParams(params);
        Transaction tx(db);
        if (db.execute(QStringLiteral("UPDATE `orv_projects` SET `pnum`=`pnum`+10 WHERE `rec_no`=1 OR `rec_no`>2")) < 0)
            error = db.lastError();
        holding = true;
        QThread::msleep(700);
        if (db.execute(QStringLiteral("UPDATE `orv_projects` SET `pnum`=`pnum`+10 WHERE `rec_no`=2")) < 0)
            error = db.lastError();
        if (!tx.commit())
            error = tx.error();
    }

private Q_SLOTS:
    void init()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        for (int i = 1; i <= 60; ++i)
            QCOMPARE(a().execute(QStringLiteral("INSERT INTO `orv_projects` (`rec_no`,`name`,`pnum`) VALUES (%1,'p%1',0)").arg(i)), 1);
    }
    void cleanup() { t.reset(); }

    void transactionLosesWhole()
    {
        std::atomic<bool> holding = false;
        QString otherError;
        std::thread other(otherWorkstation, a().params(), std::ref(holding), std::ref(otherError));
        QTRY_VERIFY(holding.load());
        {
            Transaction tx(a());
            QCOMPARE(a().execute(QStringLiteral("UPDATE `orv_projects` SET `pnum`=1 WHERE `rec_no`=2")), 1);
            // Waits for row 1, the other then wants row 2: one of the two must lose, and it is this one.
            QCOMPARE(a().execute(QStringLiteral("UPDATE `orv_projects` SET `pnum`=1 WHERE `rec_no`=1")), -1);
            QCOMPARE(a().lastNativeError(), TfrmUniversal::ER_LOCK_DEADLOCK);
            QVERIFY(a().lastError().startsWith(TfrmUniversal::conflictText()));
            // The server has rolled the transaction back: what follows must not be stored alone.
            QCOMPARE(a().execute(QStringLiteral("UPDATE `orv_projects` SET `name`='вне транзакции' WHERE `rec_no`=3")), -1);
            QVERIFY(!tx.commit());
            QVERIFY(tx.error().startsWith(TfrmUniversal::conflictText()));
        }
        other.join();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QCOMPARE(counts(), QStringLiteral("10,10"));
        QCOMPARE(a().scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projects` WHERE `name`='вне транзакции'")).toInt(), 0);
        // The connection goes on.
        QCOMPARE(a().execute(QStringLiteral("UPDATE `orv_projects` SET `pnum`=`pnum`+1 WHERE `rec_no`=1")), 1);
    }

    void singleStatementRepeatedOnce()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("retries.log"));
        qputenv("SOLVERA_CONFLICT_LOG", log.toUtf8());
        std::atomic<bool> holding = false;
        QString otherError;
        std::thread other(otherWorkstation, a().params(), std::ref(holding), std::ref(otherError));
        QTRY_VERIFY(holding.load());
        // Row 2 first, then row 1, held by the other: the other's next step closes the circle, this
        // statement loses, is undone whole, and runs again once the other has committed.
        QCOMPARE(a().execute(QStringLiteral("UPDATE `orv_projects` SET `pnum`=`pnum`+1 WHERE `rec_no` IN (1,2) "
                                            "ORDER BY `rec_no` DESC")),
                 2);
        other.join();
        qunsetenv("SOLVERA_CONFLICT_LOG");
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QCOMPARE(counts(), QStringLiteral("11,11"));
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().count('\n'), 1);
    }

    // A transaction that lost is made again whole, on what the winner stored, and then stored once.
    void lostTransactionRepeatedWhole()
    {
        std::atomic<bool> holding = false;
        QString otherError;
        std::thread other;
        int attempts = 0;
        const bool stored = a().repeatOnConflict([&] {
            if (++attempts == 1) {
                other = std::thread(otherWorkstation, a().params(), std::ref(holding), std::ref(otherError));
                while (!holding)
                    QThread::msleep(10);
            }
            Transaction tx(a());
            a().execute(QStringLiteral("UPDATE `orv_projects` SET `name`=CONCAT(`name`,'+'), `pnum`=`pnum`+1 WHERE `rec_no`=2"));
            // Waits for row 1, which the other holds while it wants row 2: this one loses.
            a().execute(QStringLiteral("UPDATE `orv_projects` SET `pnum`=`pnum`+1 WHERE `rec_no`=1"));
            return tx.commit();
        });
        other.join();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY(stored);
        QCOMPARE(attempts, 2);
        QCOMPARE(counts(), QStringLiteral("11,11"));
        QCOMPARE(a().scalar(QStringLiteral("SELECT `name` FROM `orv_projects` WHERE `rec_no`=2")).toString(), QStringLiteral("p2+"));
    }

    // The server ended the transaction at a call the connection did not see (here a ROLLBACK sent
    // past it): what follows is refused instead of being stored on its own, and the commit fails.
    void transactionEndedUnseenIsNeverCommitted()
    {
        Transaction tx(a());
        QCOMPARE(a().execute(QStringLiteral("UPDATE `orv_projects` SET `name`='первое' WHERE `rec_no`=1")), 1);
        QSqlQuery past(a().database());
        QVERIFY(past.exec(QStringLiteral("ROLLBACK")));
        QCOMPARE(a().execute(QStringLiteral("UPDATE `orv_projects` SET `name`='второе' WHERE `rec_no`=2")), -1);
        QVERIFY(!tx.commit());
        QVERIFY(!tx.error().isEmpty());
        QCOMPARE(a().scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projects` WHERE `name` IN ('первое','второе')")).toInt(), 0);
    }

    // On a cluster a change certified on another node undoes this node's transaction holding the
    // same row; the next call on the connection, whatever it is, meets the conflict. The first
    // read of a table's columns (a row editor's) is such a call: the transaction fails, and no
    // COMMIT says "stored" for what the server has undone.
    void conflictAtColumnReadFailsTransaction()
    {
        if (qEnvironmentVariable("SOLVERA_TEST_PORT").split(QLatin1Char(','), Qt::SkipEmptyParts).size() < 2)
            QSKIP("needs a cluster: scripts/test.sh --cluster");
        auto otherNode = t->secondConnection();
        auto thisNode = t->sameServerConnection();
        Transaction tx(a());
        QCOMPARE(a().execute(QStringLiteral("UPDATE `orv_projects` SET `pnum`=1 WHERE `rec_no`=1")), 1);
        QCOMPARE(otherNode->execute(QStringLiteral("UPDATE `orv_projects` SET `pnum`=2 WHERE `rec_no`=1")), 1);
        // Applied here too: the transaction above is undone.
        QTRY_COMPARE(thisNode->scalar(QStringLiteral("SELECT `pnum` FROM `orv_projects` WHERE `rec_no`=1")).toInt(), 2);
        QVERIFY(a().tableRecord(QStringLiteral("orv_attachment")).isEmpty());
        QVERIFY(!tx.commit());
        QVERIFY2(tx.error().startsWith(TfrmUniversal::conflictText()), qPrintable(tx.error()));
        QCOMPARE(thisNode->scalar(QStringLiteral("SELECT `pnum` FROM `orv_projects` WHERE `rec_no`=1")).toInt(), 2);
    }

    void claimsNeverRepeat()
    {
        auto other = t->secondConnection();
        QList<int> got;
        for (int i = 0; i < 5; ++i) {
            got << claimNumber(a(), QStringLiteral("s"), 3).valueOr(0);
            got << claimNumber(*other, QStringLiteral("s"), 3).valueOr(0);
        }
        QCOMPARE(got, (QList<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        // A higher floor (numbers made elsewhere) moves the series up; series are apart.
        QCOMPARE(claimNumber(a(), QStringLiteral("s"), 100).valueOr(0), 100);
        QCOMPARE(claimNumber(a(), QStringLiteral("s"), 5).valueOr(0), 101);
        QCOMPARE(claimNumber(a(), QStringLiteral("project:Петров"), 1).valueOr(0), 1);
    }
};

QTEST_GUILESS_MAIN(TestConflicts)
#include "tst_conflicts.moc"
