#include "roweditor.h"
#include "serverscript.h"

#include <QtTest>

// The server restarts under an open program: a server of the test's own, so that the other
// tests keep theirs.
class TestRestart : public QObject
{
    Q_OBJECT

    OwnServer server;
    const ConnectionParams &params = server.params;

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.setUp(QStringLiteral("restart_test"))); }

    void cleanupTestCase() { server.stop(); }

    void nextCommandWorksAndNothingTypedIsLost()
    {
        TfrmUniversal db(QStringLiteral("restart"));
        db.setParams(params);
        QVERIFY2(db.DBConnected(), qPrintable(db.lastError()));
        QCOMPARE(db.execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`name`,`count`) "
                                           "VALUES (1,'Монитор',1),(1,'Насос',1)")), 2);
        RowEditor lines(db, QStringLiteral("orv_projecthardware"));
        QVERIFY(lines.load(QStringLiteral("SELECT * FROM `orv_projecthardware` ORDER BY `rec_no`")));
        // Typed, not yet sent.
        lines.setValue(0, QStringLiteral("count"), 5);

        QVERIFY(server.stop());
        QVERIFY(server.start());

        // A read runs again on the new link by itself.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projecthardware`")).toInt(), 2);

        // The edit survives the restart in the editor. Had the link dropped under it, the write
        // is reported (never repeated blindly: it may have reached the server) and can be sent
        // again; either way it ends up stored, once.
        QVERIFY(server.stop());
        QVERIFY(server.start());
        StoreStatus status = lines.post(0);
        if (status != StoreStatus::Ok) {
            QCOMPARE(status, StoreStatus::Failed);
            QVERIFY(!lines.lastError().isEmpty());
            QVERIFY(lines.isModified(0));
            status = lines.post(0);
        }
        QCOMPARE(status, StoreStatus::Ok);
        QCOMPARE(db.scalar(QStringLiteral("SELECT GROUP_CONCAT(`count` ORDER BY `rec_no`) FROM `orv_projecthardware`"))
                     .toString(),
                 QStringLiteral("5,1"));
    }

    // This server speaks no TLS: a link that must be encrypted is refused, not made in the clear.
    void requiredEncryptionRefused()
    {
        ConnectionParams p = params;
        p.Tls = TlsMode::Required;
        TfrmUniversal db(QStringLiteral("restart-tls"));
        db.setParams(p);
        QVERIFY(!db.DBConnected());
        QVERIFY2(!db.lastError().isEmpty(), qPrintable(db.lastError()));
    }

    void openTransactionFailsWholeAcrossRestart()
    {
        TfrmUniversal db(QStringLiteral("restart-tx"));
        db.setParams(params);
        QVERIFY(db.DBConnected());
        const int before = db.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projects`")).toInt();
        {
            Transaction tx(db);
            QCOMPARE(db.execute(QStringLiteral("INSERT INTO `orv_projects` (`name`) VALUES ('до перезапуска')")), 1);
            QVERIFY(server.stop());
            QVERIFY(server.start());
            // The second half would otherwise be stored alone on a fresh link.
            QCOMPARE(db.execute(QStringLiteral("INSERT INTO `orv_projects` (`name`) VALUES ('после перезапуска')")), -1);
            QVERIFY(!tx.commit());
            QVERIFY(!tx.error().isEmpty());
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projects`")).toInt(), before);
    }
};

QTEST_GUILESS_MAIN(TestRestart)
#include "tst_restart.moc"
