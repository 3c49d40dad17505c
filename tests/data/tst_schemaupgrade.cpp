/*
 * Tests schema upgrade and the login-time schema check on databases built from earlier schema
 * scripts, comparing each result with the test database made from today's schema. OldDatabase
 * creates a sibling database, runs a fixture script into it and drops it when destroyed. describe
 * turns a schema into ordered text lines from information_schema, so an upgraded database must
 * match today's line for line. The cases are an upgrade from the unnumbered version 0, an upgrade
 * from a numbered version, a failing step, a database newer than the program, a non-administrator
 * login, a claim held by another workstation, and two workstations upgrading at the same time.
 * initTestCase builds today's database once and keeps its described shape for every test.
 */
#include "frmuniversal.h"
#include "schemaupgrade.h"
#include "sqlscript.h"
#include "testdb.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QtTest>

namespace {

using Status = SchemaUpgradeResult::Status;

// A database made from a schema the program shipped before (tests/data/schemas, taken from the
// history of db/schema.sql), beside the test database made from today's.
class OldDatabase
{
public:
    // Failures are kept in m_error, not thrown, so each test checks error() before using db(). The
    // name is today's name with _old added.
    OldDatabase(TestDatabase &today, const QString &fixture)
        : m_today(today), m_name(today.name() + QStringLiteral("_old"))
    {
        // The new database is created through today's connection, because nothing can connect to
        // it before it exists.
        if (today.db().execute(
                QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci")
                    .arg(m_name)) < 0) {
            m_error = today.db().lastError();
            return;
        }
        m_db = std::make_unique<TfrmUniversal>(QStringLiteral("old"));
        m_db->setParams(params());
        // The fixture runs only once a connection is made. Either failure records that
        // connection's last error.
        if (!TestDatabase::connectWhenThere(*m_db) ||
            !runSqlScriptFile(*m_db,
                              TestDatabase::sourcePath(QStringLiteral("tests/data/schemas/") + fixture)))
            m_error = m_db->lastError();
    }
    ~OldDatabase()
    {
        // The old database's own connection is closed first, and then today's connection drops the
        // database.
        m_db.reset();
        m_today.db().execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_name));
    }
    OldDatabase(const OldDatabase &) = delete;
    OldDatabase &operator=(const OldDatabase &) = delete;

    ConnectionParams params(int node = -1) const
    {
        // A node of -1 keeps today's connection settings. Any other value takes that server node's
        // settings. In both cases only the database name changes.
        ConnectionParams p = node < 0 ? m_today.params() : TestDatabase::serverParams(node);
        p.Database = m_name;
        return p;
    }
    QString name() const { return m_name; }
    QString error() const { return m_error; }
    TfrmUniversal &db() { return *m_db; }

private:
    TestDatabase &m_today;
    QString m_name;
    QString m_error;
    std::unique_ptr<TfrmUniversal> m_db;
};

// Tables, columns, indexes and triggers of a database as the server describes them.
QStringList describe(TfrmUniversal &db, const QString &schema)
{
    // Each query starts with a literal tag, so lines of different kinds cannot be confused. Every
    // query is fully ordered, so two equal schemas give the same list. NULL defaults, character
    // sets and collations appear as '-'.
    static const char *const queries[] = {
        "SELECT 'table', `TABLE_NAME`, `ENGINE`, `TABLE_COLLATION` FROM information_schema.TABLES "
        "WHERE `TABLE_SCHEMA` = :s ORDER BY 2",
        "SELECT 'column', `TABLE_NAME`, `ORDINAL_POSITION`, `COLUMN_NAME`, `COLUMN_TYPE`, `IS_NULLABLE`, "
        "IFNULL(`COLUMN_DEFAULT`, '-'), IFNULL(`CHARACTER_SET_NAME`, '-'), IFNULL(`COLLATION_NAME`, '-'), "
        "`EXTRA` "
        "FROM information_schema.COLUMNS WHERE `TABLE_SCHEMA` = :s ORDER BY 2, 3",
        "SELECT 'index', `TABLE_NAME`, `INDEX_NAME`, `NON_UNIQUE`, `SEQ_IN_INDEX`, `COLUMN_NAME`, "
        "IFNULL(`SUB_PART`, '-'), "
        "`INDEX_TYPE` FROM information_schema.STATISTICS WHERE `TABLE_SCHEMA` = :s ORDER BY 2, 3, 5",
        "SELECT 'trigger', `TRIGGER_NAME`, `EVENT_OBJECT_TABLE`, `ACTION_TIMING`, `EVENT_MANIPULATION`, "
        "`ACTION_STATEMENT` "
        "FROM information_schema.TRIGGERS WHERE `TRIGGER_SCHEMA` = :s ORDER BY 2",
    };
    // Runs of whitespace collapse to one space, so trigger bodies compare the same however they
    // are laid out.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList lines;
    for (const char *sql : queries) {
        QSqlQuery q;
        if (!db.exec(q, QString::fromLatin1(sql), {{QStringLiteral("s"), schema}}))
            return {QStringLiteral("failed: ") + db.lastError()};
        while (q.next()) {
            QStringList fields;
            for (int i = 0; i < q.record().count(); ++i)
                fields << q.value(i).toString().replace(blanks, QStringLiteral(" "));
            // Fields are joined with '|', so a table gives a line such as
            // table|<name>|<engine>|<collation>.
            lines << fields.join(QLatin1Char('|'));
        }
    }
    return lines;
}

int version(TfrmUniversal &db)
{
    // -1 stands for no stored version, which differs from the 0 that the unnumbered fixtures
    // report.
    return storedSchemaVersion(db).value_or(-1);
}

bool tableExists(TfrmUniversal &db, const QString &table)
{
    return db.scalar(QStringLiteral(
                         "SELECT COUNT(*) FROM information_schema.TABLES WHERE `TABLE_SCHEMA` = DATABASE() "
                         "AND `TABLE_NAME` = :t"),
                     {{QStringLiteral("t"), table}})
               .toInt() == 1;
}

// These unnumbered fixtures each run through the data-driven test and must start at version 0. The
// numbered fixture is tested on its own.
const QStringList ShippedSchemas{
    QStringLiteral("schema-legacy.sql"),  QStringLiteral("schema-4e302bd.sql"),
    QStringLiteral("schema-778553a.sql"), QStringLiteral("schema-29cdea7.sql"),
    QStringLiteral("schema-2d7f500.sql"), QStringLiteral("schema-6adc371.sql"),
    QStringLiteral("schema-5e97baf.sql"),
};

} // namespace

class TestSchemaUpgrade : public QObject
{
    Q_OBJECT

    // Today's schema, made once: the upgraded databases are compared with it.
    std::unique_ptr<TestDatabase> m_today;
    // Taken once from today's database. Every upgraded database must match it exactly.
    QStringList m_todayShape;

private Q_SLOTS:
    void initTestCase()
    {
        m_today = std::make_unique<TestDatabase>();
        REQUIRE_DB(*m_today);
        m_todayShape = describe(m_today->db(), m_today->name());
    }
    void cleanupTestCase() { m_today.reset(); }

    void newDatabaseHasEveryMigration()
    {
        const QList<SchemaMigration> all = schemaMigrations();
        QVERIFY(!all.isEmpty());
        for (int i = 0; i < all.size(); ++i) {
            // Migrations are numbered 1, 2, 3 and so on without gaps, and each splits into at
            // least one statement.
            QCOMPARE(all.at(i).number, i + 1);
            QVERIFY(!splitSqlScript(all.at(i).sql).isEmpty());
        }
        TestDatabase &t = *m_today;
        // A new database already stands at the program's version, so upgrading changes nothing and
        // the login check has nothing to say.
        QCOMPARE(version(t.db()), schemaProgramVersion());
        const SchemaUpgradeResult r = upgradeSchema(t.db());
        QCOMPARE(r.status, Status::Current);
        QVERIFY(r.message.isEmpty());
        const SchemaLoginCheck c = checkSchemaAtLogin(t.db(), false);
        QVERIFY(!c.refuse);
        QVERIFY(c.message.isEmpty());
    }

    void everyShippedSchemaBecomesToday_data()
    {
        QTest::addColumn<QString>("fixture");
        for (const QString &f : ShippedSchemas)
            QTest::newRow(qPrintable(f)) << f;
    }
    void everyShippedSchemaBecomesToday()
    {
        QFETCH(QString, fixture);
        TestDatabase &t = *m_today;
        OldDatabase old(t, fixture);
        QVERIFY2(old.error().isEmpty(), qPrintable(old.error()));
        const QStringList today = m_todayShape;
        // The fixture must really differ from today, or matching after the upgrade would prove
        // nothing.
        QVERIFY(describe(old.db(), old.name()) != today);
        QCOMPARE(version(old.db()), 0);
        QVERIFY(old.db().execute(QStringLiteral(
                    "INSERT INTO `orv_valuta` (`valuta_code`, `valuta_buy`) VALUES ('USD', 92.5)")) == 1);
        QVERIFY(old.db().tableRecord(QStringLiteral("orv_files")).count() > 0);

        SchemaUpgradeResult r = upgradeSchema(old.db());
        QVERIFY2(r.status == Status::Upgraded, qPrintable(r.message));
        QCOMPARE(r.from, 0);
        QCOMPARE(r.to, schemaProgramVersion());
        QCOMPARE(describe(old.db(), old.name()), today);
        QCOMPARE(version(old.db()), schemaProgramVersion());
        // A successful upgrade leaves no claim behind.
        QVERIFY(old.db().scalar(QStringLiteral("SELECT `claimed_by` FROM `orv_schema`")).isNull());
        // Rows stay; the columns read before are read anew.
        QCOMPARE(old.db().scalar(QStringLiteral("SELECT `valuta_buy` FROM `orv_valuta`")).toString(),
                 QStringLiteral("92.50000000"));
        QCOMPARE(old.db().tableRecord(QStringLiteral("orv_files")).indexOf(QStringLiteral("numint")) >= 0,
                 true);
        // The catalogue's change log is written from now on.
        QVERIFY(old.db().execute(QStringLiteral("INSERT INTO `orv_hardware` (`name`) VALUES ('Монитор')")) ==
                1);
        // The new trigger adds one log row for the one catalogue insert.
        QCOMPARE(old.db().scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_hardwarelog`")).toInt(), 1);
        // So is the customers'.
        QVERIFY(old.db().execute(QStringLiteral("INSERT INTO `orv_projects` (`name`) VALUES ('Поставка')")) == 1);
        // A project insert is logged in the customer log under tbl 3.
        QCOMPARE(old.db().scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_customerlog` WHERE `tbl`=3")).toInt(), 1);

        // With nothing left to do, a second run reports Current.
        QCOMPARE(upgradeSchema(old.db()).status, Status::Current);
        // Every step runs again over its own result, as after a step that half ran.
        QVERIFY(old.db().execute(QStringLiteral("UPDATE `orv_schema` SET `version` = 0")) == 1);
        r = upgradeSchema(old.db());
        QVERIFY2(r.status == Status::Upgraded, qPrintable(r.message));
        QCOMPARE(describe(old.db(), old.name()), today);
    }

    // A database that already counts its migrations takes only the later ones.
    void numberedSchemaTakesTheLaterSteps()
    {
        OldDatabase old(*m_today, QStringLiteral("schema-e9101b6.sql"));
        QVERIFY2(old.error().isEmpty(), qPrintable(old.error()));
        // This fixture already records version 6, so the upgrade must start there.
        QCOMPARE(version(old.db()), 6);
        const SchemaUpgradeResult r = upgradeSchema(old.db());
        QVERIFY2(r.status == Status::Upgraded, qPrintable(r.message));
        QCOMPARE(r.from, 6);
        QCOMPARE(describe(old.db(), old.name()), m_todayShape);
    }

    void failedStepStopsAndIsNotRecorded()
    {
        TestDatabase &t = *m_today;
        OldDatabase old(t, QStringLiteral("schema-legacy.sql"));
        QVERIFY2(old.error().isEmpty(), qPrintable(old.error()));
        // Without this table step 2 fails, after step 1 has been applied and recorded.
        QVERIFY(old.db().execute(QStringLiteral("DROP TABLE `orv_customertree`")) >= 0);

        SchemaUpgradeResult r = upgradeSchema(old.db());
        QCOMPARE(r.status, Status::Failed);
        // The result names the failed step and the last version reached. The message gives the
        // step as 0002 with its name, the missing table, and version 1.
        QCOMPARE(r.failedStep, 2);
        QCOMPARE(r.to, 1);
        QVERIFY2(r.message.contains(QStringLiteral("шаг 0002 (customer_lookups)")) &&
                     r.message.contains(QLatin1String("orv_customertree")) &&
                     r.message.contains(QStringLiteral("осталась в версии 1")),
                 qPrintable(r.message));
        QCOMPARE(version(old.db()), 1);
        // orv_numbers is made by a later step, so its absence shows the run stopped at the
        // failure.
        QVERIFY(!tableExists(old.db(), QStringLiteral("orv_numbers"))); // nothing after the failed step
        QVERIFY(old.db().scalar(QStringLiteral("SELECT `claimed_by` FROM `orv_schema`")).isNull());
        // An administrator login on the half-upgraded database gets a warning naming step 0002 but
        // is not refused.
        const SchemaLoginCheck c = checkSchemaAtLogin(old.db(), true);
        QVERIFY(!c.refuse);
        QVERIFY(c.warning);
        QVERIFY(c.message.contains(QLatin1String("0002")));

        // Mended, the next login goes on from the failed step.
        QVERIFY(
            old.db().execute(QStringLiteral("CREATE TABLE `orv_customertree` LIKE `%1`.`orv_customertree`")
                                 .arg(t.name())) >= 0);
        r = upgradeSchema(old.db());
        QVERIFY2(r.status == Status::Upgraded, qPrintable(r.message));
        QCOMPARE(r.from, 1);
        QCOMPARE(describe(old.db(), old.name()), m_todayShape);
    }

    void newerDatabaseIsRefused()
    {
        // A database of its own, because the raised version would otherwise reach the shared one.
        TestDatabase t;
        REQUIRE_DB(t);
        const int newer = schemaProgramVersion() + 1;
        // One version beyond the program's. The upgrade must refuse it and leave both the version
        // and the shape untouched.
        QVERIFY(t.db().execute(QStringLiteral("UPDATE `orv_schema` SET `version` = %1").arg(newer)) == 1);
        const QStringList before = describe(t.db(), t.name());
        const SchemaUpgradeResult r = upgradeSchema(t.db());
        QCOMPARE(r.status, Status::Newer);
        QVERIFY(r.message.contains(QStringLiteral("База данных новее программы")));
        // Login is refused whether or not the user is an administrator, and the message gives the
        // stored version.
        for (bool administrator : {true, false}) {
            const SchemaLoginCheck c = checkSchemaAtLogin(t.db(), administrator);
            QVERIFY(c.refuse);
            QVERIFY(c.message.contains(QStringLiteral("версия базы %1").arg(newer)));
        }
        QCOMPARE(version(t.db()), newer);
        QCOMPARE(describe(t.db(), t.name()), before);
    }

    void otherUsersAreToldAndChangeNothing()
    {
        TestDatabase &t = *m_today;
        OldDatabase old(t, QStringLiteral("schema-6adc371.sql"));
        QVERIFY2(old.error().isEmpty(), qPrintable(old.error()));
        const QStringList before = describe(old.db(), old.name());
        // A non-administrator login on an outdated database only warns, naming both versions and
        // the server administrator. Its shape stays unchanged.
        const SchemaLoginCheck c = checkSchemaAtLogin(old.db(), false);
        QVERIFY(!c.refuse);
        QVERIFY(c.warning);
        QVERIFY2(
            c.message.contains(QStringLiteral("База данных устарела (версия 0, программе нужна версия %1)")
                                   .arg(schemaProgramVersion())) &&
                c.message.contains(QStringLiteral("администратор сервера")),
            qPrintable(c.message));
        QCOMPARE(describe(old.db(), old.name()), before);
    }

    void anotherWorkstationsClaimIsWaitedFor()
    {
        TestDatabase &t = *m_today;
        OldDatabase old(t, QStringLiteral("schema-legacy.sql"));
        QVERIFY2(old.error().isEmpty(), qPrintable(old.error()));
        // The legacy fixture has no orv_schema, so one is made from today's definition and given a
        // fresh claim by another workstation at version 0.
        QVERIFY(old.db().execute(
                    QStringLiteral("CREATE TABLE `orv_schema` LIKE `%1`.`orv_schema`").arg(t.name())) >= 0);
        QVERIFY(old.db().execute(
                    QStringLiteral("INSERT INTO `orv_schema` VALUES (1, 0, 'elsewhere', NOW())")) == 1);

        // A 600 ms wait limit makes the held claim end the run quickly with Busy, having changed
        // nothing.
        SchemaUpgradeResult r = upgradeSchema(old.db(), std::chrono::milliseconds(600));
        QCOMPARE(r.status, Status::Busy);
        QVERIFY(r.message.contains(QStringLiteral("другое рабочее место")));
        QCOMPARE(version(old.db()), 0);
        QVERIFY(!tableExists(old.db(), QStringLiteral("orv_numbers")));

        // A claim left by a workstation that went away lapses.
        QVERIFY(old.db().execute(
                    QStringLiteral("UPDATE `orv_schema` SET `claimed_at` = NOW() - INTERVAL 1 DAY")) == 1);
        r = upgradeSchema(old.db());
        QVERIFY2(r.status == Status::Upgraded, qPrintable(r.message));
        QCOMPARE(version(old.db()), schemaProgramVersion());
    }

    void twoWorkstationsAtOnceUpgradeOnce()
    {
        TestDatabase &t = *m_today;
        OldDatabase old(t, QStringLiteral("schema-legacy.sql"));
        QVERIFY2(old.error().isEmpty(), qPrintable(old.error()));
        SchemaUpgradeResult results[2];
        QThread *threads[2];
        for (int i = 0; i < 2; ++i) {
            // Each workstation on a node of its own when the server is a cluster.
            const ConnectionParams p = old.params(i);
            // Each thread writes only its own slot of results. The slots are read after both
            // threads have been joined.
            threads[i] = QThread::create([p, i, &results] {
                TfrmUniversal db(QStringLiteral("workstation%1").arg(i));
                db.setParams(p);
                if (!TestDatabase::connectWhenThere(db))
                    results[i].message = db.lastError();
                else
                    results[i] = upgradeSchema(db);
            });
        }
        for (QThread *thread : threads)
            thread->start();
        for (QThread *thread : threads) {
            // Each thread gets up to two minutes and is deleted once it has finished.
            QVERIFY(thread->wait(120000));
            delete thread;
        }
        QVERIFY2(results[0].ok() && results[1].ok(),
                 qPrintable(results[0].message + QLatin1Char('\n') + results[1].message));
        // Both runs succeed, but only one applies the migrations. The other reports some other
        // successful status.
        QCOMPARE((results[0].status == Status::Upgraded) + (results[1].status == Status::Upgraded), 1);
        QCOMPARE(describe(old.db(), old.name()), m_todayShape);
    }
};

QTEST_GUILESS_MAIN(TestSchemaUpgrade)
#include "tst_schemaupgrade.moc"
