#include "roweditor.h"
#include "serverscript.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The server restarts under an open program: a server of the test's own, so that the other
// tests keep theirs.
class TestRestart : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString port;
    ConnectionParams params;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(serverScript({QStringLiteral("start"), dir.path()}, &port));
        QVERIFY(serverScript({QStringLiteral("create"), dir.path(), QStringLiteral("restart_test")}));
        QFile pw(dir.filePath(QStringLiteral("admin.password")));
        QVERIFY(pw.open(QIODevice::ReadOnly));
        params.Server = QStringLiteral("127.0.0.1");
        params.Port = port.toInt();
        params.User_Name = QStringLiteral("admin");
        params.Password = QString::fromUtf8(pw.readAll()).trimmed();
        params.Database = QStringLiteral("restart_test");
    }

    void cleanupTestCase() { serverScript({QStringLiteral("stop"), dir.path()}); }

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

        QVERIFY(serverScript({QStringLiteral("stop"), dir.path()}));
        QVERIFY(serverScript({QStringLiteral("start"), dir.path(), port}));

        // A read runs again on the new link by itself.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projecthardware`")).toInt(), 2);

        // The edit survives the restart in the editor. Had the link dropped under it, the write
        // is reported (never repeated blindly: it may have reached the server) and can be sent
        // again; either way it ends up stored, once.
        QVERIFY(serverScript({QStringLiteral("stop"), dir.path()}));
        QVERIFY(serverScript({QStringLiteral("start"), dir.path(), port}));
        RowEditor::Status status = lines.post(0);
        if (status != RowEditor::Status::Ok) {
            QCOMPARE(status, RowEditor::Status::Failed);
            QVERIFY(!lines.lastError().isEmpty());
            QVERIFY(lines.isModified(0));
            status = lines.post(0);
        }
        QCOMPARE(status, RowEditor::Status::Ok);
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
            QVERIFY(serverScript({QStringLiteral("stop"), dir.path()}));
            QVERIFY(serverScript({QStringLiteral("start"), dir.path(), port}));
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
