#include "frmuniversal.h"
#include "importfixtures.h"
#include "priceimportstore.h"
#include "serverscript.h"
#include "session.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

// The server goes away in the middle of a price-list save: a server of the test's own, so that
// the other tests keep theirs. What was committed keeps its audit entry, and the user reads why
// the save stopped, never a statement.
class TestServerDown : public QObject
{
    Q_OBJECT

    OwnServer server;
    const ConnectionParams &params = server.params;

    // A fresh catalogue of 1 200 items ART-000001 … at 0.01 and an empty audit log.
    static void freshCatalogue(TfrmUniversal &db)
    {
        QVERIFY(db.execute(QStringLiteral("DELETE FROM `orv_hardware`")) >= 0);
        QVERIFY(db.execute(QStringLiteral("DELETE FROM `orv_logs`")) >= 0);
        QCOMPARE(db.execute(QStringLiteral("INSERT INTO `orv_hardware` (`kind`,`article`,`price`) "
                                           "SELECT 1, CONCAT('ART-', LPAD(seq, 6, '0')), 0.01 FROM seq_1_to_1200")),
                 1200);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.setUp(QStringLiteral("serverdown_test")));
        const QString error = makeImportFixtures(server.dir.filePath(QStringLiteral("lists")),
                                                 {QStringLiteral("--rows"), QStringLiteral("1200"), QStringLiteral("--format"),
                                                  QStringLiteral("xlsx"), QStringLiteral("--name"), QStringLiteral("prices.xlsx")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanupTestCase() { server.stop(); }

    // solvera-import by article code: the first batch of 499 rows is committed, the second waits
    // on a row another workstation holds, and then the server stops.
    void importByArticleCutByTheServer()
    {
        {
            TfrmUniversal db(QStringLiteral("setup"));
            db.setParams(params);
            QVERIFY2(db.DBConnected(), qPrintable(db.lastError()));
            freshCatalogue(db);
        }
        TfrmUniversal locker(QStringLiteral("locker"));
        locker.setParams(params);
        QVERIFY(locker.DBConnected());
        QVERIFY(locker.execute(QStringLiteral("START TRANSACTION")) >= 0);
        QVERIFY(locker.scalar(QStringLiteral("SELECT `rec_no` FROM `orv_hardware` WHERE `article`='ART-000701' FOR UPDATE")).isValid());

        QProcess tool;
        tool.start(QStringLiteral(SOLVERA_IMPORT_PROGRAM),
                   {server.dir.filePath(QStringLiteral("lists/prices.xlsx")), QStringLiteral("--map"), QStringLiteral("article=A,price=D"),
                    QStringLiteral("--first"), QStringLiteral("2"), QStringLiteral("--server"),
                    QStringLiteral("127.0.0.1:") + server.port, QStringLiteral("--database"), params.Database, QStringLiteral("--user"),
                    params.User_Name, QStringLiteral("--password-file"), server.passwordFile()});
        QVERIFY(tool.waitForStarted());
        {
            TfrmUniversal watch(QStringLiteral("watch"));
            watch.setParams(params);
            QVERIFY(watch.DBConnected());
            // The second batch (rows 500 on) is on its way and waits for the locked row: the
            // statement the server is on is that row's update. Not any text naming the row: on a
            // busy machine the locker's own SELECT can still show there for a moment after it
            // answered. Waited for by the clock: the tool's start and first batch take long there.
            const QString blocked = QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE `ID`<>CONNECTION_ID() "
                                                   "AND `INFO` LIKE 'UPDATE `orv_hardware` SET %WHERE `article`=''ART-000701'''");
            QElapsedTimer clock;
            clock.start();
            int waiting = 0;
            while ((waiting = watch.scalar(blocked).toInt()) != 1 && clock.elapsed() < 90000)
                QTest::qWait(50);
            if (waiting != 1)
                QFAIL(qPrintable(QStringLiteral("the second batch never waited for the locked row; the tool said: ") +
                                 QString::fromUtf8(tool.readAllStandardError() + tool.readAllStandardOutput())));
            QCOMPARE(watch.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_hardware` WHERE `price`<>0.01")).toInt(), 499);
        }
        QVERIFY(server.stop());
        QVERIFY(tool.waitForFinished(60000));
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY2(err.startsWith(QStringLiteral("solvera-import: сохранение прервано: Нет соединения с сервером (")), qPrintable(err));
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
        QVERIFY2(!err.contains(QLatin1String("INSERT")) && !err.contains(QLatin1String("UPDATE")), qPrintable(err));
        QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()),
                 QStringLiteral("Прочитано строк: 1200, обновлено записей: 499, артикулов нет в каталоге: 0\n"));

        QVERIFY(server.start());
        TfrmUniversal db(QStringLiteral("after"));
        db.setParams(params);
        QVERIFY(db.DBConnected());
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_hardware` WHERE `price`<>0.01")).toInt(), 499);
        QCOMPARE(db.scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|',`table`,`table_rec_no`,`action`,`user`)) "
                                          "FROM `orv_logs`"))
                     .toString(),
                 QStringLiteral("hardware|0|IMPORT prices.xlsx: прочитано 1200, изменено 499|admin"));
    }

    // Saving into a category, in the program: the server stops after the first 499 rows were
    // committed. The message the window shows says so in words.
    void importIntoCategoryCutByTheServer()
    {
        QVERIFY(server.start()); // running already unless the test before failed midway
        TfrmUniversal db(QStringLiteral("category"));
        db.setParams(params);
        QVERIFY(db.DBConnected());
        freshCatalogue(db);
        session().username = QStringLiteral("manager");
        QList<PreviewRow> rows;
        for (int i = 0; i < 1200; ++i) {
            PreviewRow r;
            r.Article = QStringLiteral("NEW-%1").arg(i);
            r.Price = 100;
            r.sheetRow = i + 2;
            rows << r;
        }
        ImportSettings s;
        s[ImportField::Article] = QStringLiteral("A");
        s[ImportField::Price] = QStringLiteral("D");
        s.categoryMode = ImportSettings::CategoryMode::Common;
        SaveHooks hooks;
        bool stopped = false;
        hooks.status = [&](const QString &text) {
            if (text == QStringLiteral("Проверено: 50%"))
                stopped = server.stop();
        };
        const SaveResult r = saveIntoCategory(db, rows, s, 7, hooks, {QStringLiteral("Мониторы.ods"), 1200});
        QVERIFY2(stopped, qPrintable(r.error ? r.error->text() : QString()));
        QCOMPARE(r.added, 499);
        QVERIFY(r.logError.isEmpty());
        const QString message = categorySaveMessage(r, false);
        QVERIFY2(message.startsWith(QStringLiteral("Сохранение прервано: Связь с сервером прервалась. Изменения не сохранены. (")), qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral("\nДобавлено: 499\nОбновлено: 0")), qPrintable(message));

        QVERIFY(server.start());
        QVERIFY(db.DBConnected());
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_hardware` WHERE `kind`=7")).toInt(), 499);
        QCOMPARE(db.scalar(QStringLiteral("SELECT GROUP_CONCAT(`action`) FROM `orv_logs`")).toString(),
                 QStringLiteral("IMPORT Мониторы.ods: прочитано 1200, изменено 499"));
    }
};

QTEST_GUILESS_MAIN(TestServerDown)
#include "tst_serverdown.moc"
