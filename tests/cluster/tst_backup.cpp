#include "filestore.h"
#include "serverscript.h"

#include <QTemporaryDir>
#include <QtTest>

// scripts/db.sh backup and restore: the demo database with a stored file comes back exactly.
class TestBackup : public QObject
{
    Q_OBJECT

    // Every table's checksum: equal sums, equal rows.
    static QString fingerprint(TfrmUniversal &db)
    {
        QStringList sums;
        QSqlQuery tables;
        if (!db.exec(tables, QStringLiteral("SHOW TABLES")))
            return db.lastError();
        QStringList names;
        while (tables.next())
            names << tables.value(0).toString();
        for (const QString &name : std::as_const(names)) {
            QSqlQuery q;
            if (!db.exec(q, QStringLiteral("CHECKSUM TABLE `%1`").arg(name)) || !q.next())
                return db.lastError();
            sums << name + QLatin1Char('=') + q.value(1).toString();
        }
        return sums.join(QLatin1Char(' '));
    }

private Q_SLOTS:
    void backupChangeRestore()
    {
        const QString server = qEnvironmentVariable("SOLVERA_TEST_DB_DIR");
        if (server.isEmpty())
            QSKIP("no server folder (scripts/test.sh sets SOLVERA_TEST_DB_DIR)");
        TestDatabase t;
        REQUIRE_DB(t);
        QVERIFY2(t.loadScript(QStringLiteral("db/demo.sql")), qPrintable(t.db().lastError()));
        FileStore files(t.db());
        QByteArray pdf("%PDF-1.4 договор\n");
        pdf.append(QByteArray(200000, '\x01')); // binary, larger than a line of the dump
        pdf.append('\0');
        const QString stored = files.FileStreamSaveToFB(pdf, QStringLiteral(".pdf"));
        QVERIFY2(FileStore::isFileBaseName(stored), qPrintable(stored));
        QVERIFY(files.registerAttachment(1, stored, QStringLiteral("Договор")));
        const QString before = fingerprint(t.db());
        const int projects = t.db().scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projects`")).toInt();
        QVERIFY(projects > 0);

        QTemporaryDir tmp;
        QString error;
        const QString file = tmp.filePath(QStringLiteral("demo.sql.gz"));
        QVERIFY2(dbScript({QStringLiteral("backup"), server, file, t.name()}, &error), qPrintable(error));

        // Work goes on after the backup: changed, deleted and new rows, a file gone.
        QVERIFY(t.db().execute(QStringLiteral("UPDATE `orv_projects` SET `name`=CONCAT(`name`,'!')")) == projects);
        QVERIFY(t.db().execute(QStringLiteral("DELETE FROM `files`")) > 0);
        QVERIFY(t.db().execute(QStringLiteral("DELETE FROM `orv_files`")) > 0);
        QVERIFY(t.db().execute(QStringLiteral("INSERT INTO `orv_projects` (`name`) VALUES ('после копии')")) == 1);
        QVERIFY(fingerprint(t.db()) != before);

        QVERIFY2(dbScript({QStringLiteral("restore"), server, file}, &error), qPrintable(error));
        t.db().close(); // the database was dropped and made anew under the connection
        QCOMPARE(fingerprint(t.db()), before);
        QCOMPARE(FileStore(t.db()).FileGetByName(stored), pdf);
    }

    void refusesWhatItCannotDo()
    {
        const QString server = qEnvironmentVariable("SOLVERA_TEST_DB_DIR");
        if (server.isEmpty())
            QSKIP("no server folder");
        QTemporaryDir tmp;
        QString error;
        // A restore of nothing fails loudly, and a failed backup leaves no file behind.
        QVERIFY(!dbScript({QStringLiteral("restore"), server, tmp.filePath(QStringLiteral("none.sql"))}, &error));
        QVERIFY(!dbScript({QStringLiteral("backup"), server, tmp.filePath(QStringLiteral("x.sql")),
                           QStringLiteral("no_such_database")}, &error));
        QVERIFY(QDir(tmp.path()).entryList(QDir::Files).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
