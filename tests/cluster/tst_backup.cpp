/*
 * Checks that the server script's backup and restore bring a database back exactly, and that a
 * restore which cannot be done changes nothing. initTestCase loads the demo data, stores a binary
 * file, and adds a view, a function and a trigger. It fingerprints the database as atBackup,
 * writes the same backup plain and gzipped, then changes the data and fingerprints it again as
 * afterWork. QtTest runs the slots in the order they are declared, so the refusal, lock and
 * other-database cases all expect afterWork. Only after them does backupComesBackExactly restore
 * and expect atBackup. fingerprint is the single measure of equality throughout.
 */
#include "filestore.h"
#include "serverscript.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

// scripts/db.sh backup and restore: a backup comes back exactly, and a restore that cannot be
// done leaves the live database exactly as it was.
class TestBackup : public QObject
{
    Q_OBJECT

    QString server;
    // Holds the dumps and every damaged file for the whole run, so dumpSql and dumpGz stay valid
    // in every slot.
    QTemporaryDir tmp;
    // One database shared by all slots: each slot starts from the state the previous one left.
    std::unique_ptr<TestDatabase> t;
    QString dumpSql, dumpGz; // the same backup, plain and compressed
    QString atBackup;        // the database when it was backed up
    QString afterWork;       // ... and after the work that followed
    // Name FileStore returned for the saved PDF; backupComesBackExactly reads the file back under
    // it.
    QString storedFile;
    QByteArray pdf;

    // One string per result row, its columns joined by '|' (a row 1,'a' gives "1|a"). A failed
    // query yields a single "error: …" entry, so it still changes a fingerprint or a comparison
    // instead of looking like an empty result.
    static QStringList column(TfrmUniversal &db, const QString &sql)
    {
        QStringList values;
        QSqlQuery q;
        if (!db.exec(q, sql))
            return {QStringLiteral("error: ") + db.lastError()};
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            values << row.join(QLatin1Char('|'));
        }
        return values;
    }

    // Every table's definition and checksum, and every view, trigger, routine and event of the
    // database (the connection's own by default): equal fingerprints, equal databases.
    static QString fingerprint(TfrmUniversal &db, QString schema = {})
    {
        // An empty schema means the connection's current database.
        if (schema.isEmpty())
            schema = db.scalar(QStringLiteral("SELECT DATABASE()")).toString();
        // A quoted literal for the information_schema filters below; SHOW CREATE and CHECKSUM take
        // the bare name in backticks instead.
        const QString in = QLatin1Char('\'') + schema + QLatin1Char('\'');
        QStringList sums;
        const QStringList tables =
            column(db, QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema=%1 "
                                      "AND table_type='BASE TABLE' ORDER BY table_name")
                           .arg(in));
        // The definition catches changed columns and indexes, and the checksum catches changed
        // rows; table names come sorted, so two fingerprints line up entry by entry.
        for (const QString &name : tables) {
            sums << column(db, QStringLiteral("SHOW CREATE TABLE `%1`.`%2`").arg(schema, name));
            sums << column(db, QStringLiteral("CHECKSUM TABLE `%1`.`%2`").arg(schema, name));
        }
        sums << column(db, QStringLiteral("SELECT table_name, view_definition FROM information_schema.views "
                                          "WHERE table_schema=%1 ORDER BY table_name")
                               .arg(in));
        sums << column(db, QStringLiteral("SELECT trigger_name, event_object_table, action_timing, event_manipulation, "
                                          "action_order, action_statement FROM information_schema.triggers "
                                          "WHERE trigger_schema=%1 ORDER BY trigger_name")
                               .arg(in));
        sums << column(db, QStringLiteral("SELECT routine_type, routine_name, routine_definition FROM "
                                          "information_schema.routines WHERE routine_schema=%1 ORDER BY 2")
                               .arg(in));
        sums << column(db, QStringLiteral("SELECT event_name, event_definition FROM information_schema.events "
                                          "WHERE event_schema=%1 ORDER BY 1")
                               .arg(in));
        // The schema's own default collation, so a database recreated with other defaults does not
        // pass as equal.
        sums << column(db, QStringLiteral("SELECT default_collation_name FROM information_schema.schemata "
                                          "WHERE schema_name=%1")
                               .arg(in));
        return sums.join(QLatin1Char('\n'));
    }

    // Databases and tables a restore works with under names of its own, left behind.
    static QStringList leftovers(TfrmUniversal &db)
    {
        // In the SQL the pattern reads '\_', a literal underscore rather than LIKE's
        // any-one-character. An empty list means nothing was left behind.
        return column(db, QStringLiteral("SELECT schema_name FROM information_schema.schemata "
                                         "WHERE schema_name LIKE 'solvera\\_restore\\_%' "
                                         "UNION ALL SELECT CONCAT(table_schema, '.', table_name) FROM information_schema.tables "
                                         "WHERE table_name LIKE 'solvera\\_restore\\_%'"));
    }

    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        // An unreadable file gives an empty array, which the size checks of the callers then
        // reject.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = tmp.filePath(name);
        QFile f(path);
        // A failed open or a short write returns an empty path, which callers verify against.
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return {};
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Without this folder the whole class is skipped, since every case drives the script
        // against it.
        server = qEnvironmentVariable("SOLVERA_TEST_DB_DIR");
        if (server.isEmpty())
            QSKIP("no server folder (scripts/test.sh sets SOLVERA_TEST_DB_DIR)");
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        TfrmUniversal &db = t->db();
        QVERIFY2(t->loadScript(QStringLiteral("db/demo.sql")), qPrintable(db.lastError()));
        FileStore files(db);
        // Cyrillic text, a long run of one byte and a trailing NUL: a dump that mangles encoding
        // or binary data changes the bytes compared after the restore.
        pdf = QByteArray("%PDF-1.4 договор\n");
        pdf.append(QByteArray(200000, '\x01')); // binary, larger than a line of the dump
        pdf.append('\0');
        // valueOr({}) turns a failed store into an empty name, caught on the next line.
        storedFile = files.FileStreamSaveToFB(pdf, QStringLiteral(".pdf")).valueOr({});
        QVERIFY2(!storedFile.isEmpty(), "not stored");
        QVERIFY(files.registerAttachment(1, storedFile, QStringLiteral("Договор")).ok());
        // What tables alone do not carry: a view, a routine, and a trigger named with its
        // database, as a hand-written one may be.
        QVERIFY2(db.execute(QStringLiteral("CREATE VIEW `v_projects` AS SELECT `rec_no`, `name` FROM `orv_projects`")) >= 0,
                 qPrintable(db.lastError()));
        QVERIFY2(db.execute(QStringLiteral("CREATE FUNCTION `f_projects`() RETURNS INT READS SQL DATA "
                                           "RETURN (SELECT COUNT(*) FROM `orv_projects`)")) >= 0,
                 qPrintable(db.lastError()));
        // Uppercases valuta_code on insert; backupComesBackExactly checks that it still fires
        // after the restore.
        QVERIFY2(db.execute(QStringLiteral("CREATE TRIGGER `%1`.`valuta_upper` BEFORE INSERT ON `%1`.`orv_valuta` "
                                           "FOR EACH ROW SET NEW.`valuta_code` = UPPER(NEW.`valuta_code`)")
                                .arg(t->name())) >= 0,
                 qPrintable(db.lastError()));
        // Taken after every object exists and before the dump, so it is what the restore must
        // reproduce.
        atBackup = fingerprint(db);

        QString error;
        dumpSql = tmp.filePath(QStringLiteral("demo.sql"));
        dumpGz = tmp.filePath(QStringLiteral("demo.sql.gz"));
        // The two files differ only in the suffix of their names; both must succeed before any
        // work changes the data.
        QVERIFY2(dbScript({QStringLiteral("backup"), server, dumpSql, t->name()}, &error), qPrintable(error));
        QVERIFY2(dbScript({QStringLiteral("backup"), server, dumpGz, t->name()}, &error), qPrintable(error));

        // Work goes on after the backup: changed, deleted and new rows, a file gone, a table more.
        const int projects = db.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projects`")).toInt();
        QVERIFY(projects > 0);
        // Every row gets a '!' appended, so the restore must undo a change to each of them.
        QCOMPARE(db.execute(QStringLiteral("UPDATE `orv_projects` SET `name`=CONCAT(`name`,'!')")), projects);
        // Removing the stored files makes the restore responsible for bringing the PDF back.
        QVERIFY(db.execute(QStringLiteral("DELETE FROM `files`")) > 0);
        QVERIFY(db.execute(QStringLiteral("DELETE FROM `orv_files`")) > 0);
        QCOMPARE(db.execute(QStringLiteral("INSERT INTO `orv_projects` (`name`) VALUES ('после копии')")), 1);
        // A table created after the backup must be gone after a restore that replaces the
        // database.
        QVERIFY(db.execute(QStringLiteral("CREATE TABLE `after_backup` (`id` INT PRIMARY KEY)")) >= 0);
        afterWork = fingerprint(db);
        // Unless the work changed the fingerprint, comparing against afterWork or atBackup would
        // prove nothing.
        QVERIFY(afterWork != atBackup);
    }

    // Each row name is matched literally in the if chain of the test, so a name here and there
    // must agree.
    void damagedBackupChangesNothing_data()
    {
        QTest::addColumn<QString>("how");
        for (const char *how : {"cut at a quarter", "cut at half", "cut at three quarters", "last line missing",
                                "gz cut at half", "gz end missing", "garbage", "gz garbage", "empty",
                                "a script, not a dump", "a statement broken", "server's own database"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }

    // Each damaged file is refused, the live database stays as it was, nothing is left behind.
    void damagedBackupChangesNothing()
    {
        QFETCH(QString, how);
        const QByteArray sql = readAll(dumpSql), gz = readAll(dumpGz);
        // The plain dump must end in a newline, which "last line missing" relies on; the gz one
        // must have real content to cut.
        QVERIFY(sql.endsWith("\n") && gz.size() > 100);
        QByteArray content;
        QString name = QStringLiteral("damaged.sql");
        // Keeps the first part of the bytes: a 1000-byte dump at 0.25 keeps 250.
        const auto cut = [](const QByteArray &whole, double part) { return whole.left(qint64(whole.size() * part)); };
        // 64 KiB of random bytes serve both "garbage" and "gz garbage"; only the file's suffix
        // differs.
        QByteArray garbage(65536, '\0');
        for (char &c : garbage)
            c = char(QRandomGenerator::global()->bounded(256));
        // "empty" has no branch, so its content stays empty and a zero-byte file is written. For
        // "last line missing", searching back from size-2 skips the final newline: "a\nb\n" keeps
        // "a\n".
        if (how == QLatin1String("cut at a quarter"))
            content = cut(sql, 0.25);
        else if (how == QLatin1String("cut at half"))
            content = cut(sql, 0.5);
        else if (how == QLatin1String("cut at three quarters"))
            content = cut(sql, 0.75);
        else if (how == QLatin1String("last line missing")) // every statement there, the end not proven
            content = sql.left(sql.lastIndexOf('\n', sql.size() - 2) + 1);
        else if (how == QLatin1String("gz cut at half"))
            content = cut(gz, 0.5);
        else if (how == QLatin1String("gz end missing")) // checksum and length gone
            content = gz.left(gz.size() - 8);
        else if (how == QLatin1String("garbage"))
            content = garbage;
        else if (how == QLatin1String("gz garbage"))
            content = garbage;
        else if (how == QLatin1String("a script, not a dump"))
            content = readAll(TestDatabase::sourcePath(QStringLiteral("db/schema.sql")));
        else if (how == QLatin1String("a statement broken")) { // whole, with its last line: the load fails
            // An INSERT past the middle of the dump. 13 is the length of "\nINSERT INTO ", and the
            // replacement is the same length, so only that statement breaks.
            const qsizetype at = sql.indexOf("\nINSERT INTO ", sql.size() / 2);
            QVERIFY(at > 0);
            content = sql;
            content.replace(at, 13, "\nINSERT INTI ");
        } else if (how == QLatin1String("server's own database")) {
            content = sql;
            // Every backticked name of the test database becomes information_schema, pointing the
            // whole dump at the server's own schema.
            content.replace(QStringLiteral("`%1`").arg(t->name()).toUtf8(), "`information_schema`");
        }
        // Covers all three "gz" cases, so the script sees a .gz name whatever the content.
        if (how.startsWith(QLatin1String("gz")))
            name += QLatin1String(".gz");
        const QString file = write(name, content);
        QVERIFY(!file.isEmpty());

        QString error;
        // No database is named: the restore takes its target from the file, as otherDatabaseOnly
        // relies on.
        const bool restored = bool(dbScript({QStringLiteral("restore"), server, file}, &error));
        // The state is checked before the result, so a failure shows first whether anything
        // changed.
        QCOMPARE(fingerprint(t->db()), afterWork);
        QCOMPARE(leftovers(t->db()), QStringList());
        QVERIFY(!restored);
        // Either refusal wording is accepted.
        QVERIFY2(error.contains(QLatin1String("unchanged")) || error.contains(QLatin1String("does not replace")),
                 qPrintable(error));
    }

    // A workstation holds a table in a transaction: the restore gives up after the wait it was
    // given and changes nothing. (A cluster node aborts such a transaction instead.)
    void tableInUseChangesNothing()
    {
        // A comma in the port list means the tests run against a cluster.
        if (qEnvironmentVariable("SOLVERA_TEST_PORT").contains(QLatin1Char(',')))
            QSKIP("a cluster aborts the workstation's transaction rather than wait for it");
        TfrmUniversal other(QStringLiteral("holder"));
        ConnectionParams p = TestDatabase::serverParams(0);
        p.Database = t->name();
        other.setParams(p);
        QVERIFY2(other.DBConnected(), qPrintable(other.lastError()));
        QVERIFY(other.execute(QStringLiteral("START TRANSACTION")) >= 0);
        // The read makes the open transaction touch the table; it keeps that hold until the COMMIT
        // below.
        QVERIFY(other.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projects`")).toInt() > 0);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Shortens the restore's wait so the refusal comes quickly; the elapsed check below bounds
        // it at a minute.
        env.insert(QStringLiteral("SOLVERA_RESTORE_WAIT"), QStringLiteral("2"));
        QString error;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!dbScript({QStringLiteral("restore"), server, dumpGz}, &error, env));
        QVERIFY2(error.contains(QLatin1String("Lock wait timeout")), qPrintable(error));
        QVERIFY(timer.elapsed() < 60000);
        // The commit comes only after the restore has returned, so the table was held the whole
        // time.
        QVERIFY(other.execute(QStringLiteral("COMMIT")) >= 0);
        QCOMPARE(fingerprint(t->db()), afterWork);
        QCOMPARE(leftovers(t->db()), QStringList());
    }

    // A file of another database restores that one and leaves ours alone.
    void otherDatabaseOnly()
    {
        TfrmUniversal &db = t->db();
        const QString other = t->name() + QLatin1String("_other");
        // latin1 differs from the test database, so a restore that recreated it with other
        // defaults would change its fingerprint.
        QVERIFY(db.execute(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET latin1").arg(other)) >= 0);
        // Drops the extra database on every exit from the slot, including a failed check.
        const auto dropOther = qScopeGuard([&] { db.execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(other)); });
        QVERIFY(db.execute(QStringLiteral("CREATE TABLE `%1`.`prices` (`id` INT PRIMARY KEY, `price` DECIMAL(15,2))")
                               .arg(other)) >= 0);
        QCOMPARE(db.execute(QStringLiteral("INSERT INTO `%1`.`prices` VALUES (1, 100.10), (2, 200.20)").arg(other)), 2);
        const QString before = fingerprint(db, other);
        const QString file = tmp.filePath(QStringLiteral("other.sql"));
        QString error;
        QVERIFY2(dbScript({QStringLiteral("backup"), server, file, other}, &error), qPrintable(error));
        // Row 2 is deleted after the backup, so the restore must bring it back to match before.
        QCOMPARE(db.execute(QStringLiteral("DELETE FROM `%1`.`prices` WHERE `id`=2").arg(other)), 1);

        QVERIFY2(dbScript({QStringLiteral("restore"), server, file}, &error), qPrintable(error));
        QCOMPARE(fingerprint(db, other), before);
        // Our own database must still be exactly as the earlier cases left it.
        QCOMPARE(fingerprint(db), afterWork);
    }

    void backupComesBackExactly_data()
    {
        QTest::addColumn<bool>("compressed");
        QTest::newRow("sql.gz") << true;
        QTest::newRow("sql") << false;
    }

    // Must run after every case that expects afterWork. Its second row restores over the result of
    // the first.
    void backupComesBackExactly()
    {
        QFETCH(bool, compressed);
        QString error;
        QVERIFY2(dbScript({QStringLiteral("restore"), server, compressed ? dumpGz : dumpSql}, &error), qPrintable(error));
        TfrmUniversal &db = t->db();
        QCOMPARE(fingerprint(db), atBackup);
        // The PDF's bytes, NULs and all, come back under the same name.
        QCOMPARE(FileStore(db).FileGetByName(storedFile).valueOr({}), pdf);
        QCOMPARE(leftovers(db), QStringList());
        // The view, the routine and both kinds of trigger work on the tables restored.
        const int projects = db.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projects`")).toInt();
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM `v_projects`")).toInt(), projects);
        QCOMPARE(db.scalar(QStringLiteral("SELECT `f_projects`()")).toInt(), projects);
        QCOMPARE(db.execute(QStringLiteral("INSERT INTO `orv_valuta` (`valuta_code`) VALUES ('xts')")), 1);
        // BINARY makes the comparison case-sensitive, so only an uppercased code counts.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_valuta` WHERE BINARY `valuta_code`='XTS'")).toInt(), 1);
        const int logged = db.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_hardwarelog`")).toInt();
        QCOMPARE(db.execute(QStringLiteral("INSERT INTO `orv_hardware` (`name`) VALUES ('Монитор')")), 1);
        // The insert into orv_hardware must add exactly one row to orv_hardwarelog.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_hardwarelog`")).toInt(), logged + 1);
    }

    void refusesWhatItCannotDo()
    {
        if (server.isEmpty())
            QSKIP("no server folder");
        QTemporaryDir dir;
        QString error;
        // A restore of nothing fails loudly, and a failed backup leaves no file behind.
        QVERIFY(!dbScript({QStringLiteral("restore"), server, dir.filePath(QStringLiteral("none.sql"))}, &error));
        // A backup of a database that does not exist must fail too.
        QVERIFY(!dbScript({QStringLiteral("backup"), server, dir.filePath(QStringLiteral("x.sql")),
                           QStringLiteral("no_such_database")}, &error));
        // No partial dump may remain in the folder after either failure.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
