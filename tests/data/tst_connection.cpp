/*
 * Runs the connection wrapper TfrmUniversal against a live server and checks how it fails and
 * recovers. It covers wrong credentials, changed parameters, the busy hook around statements,
 * audit-log writes, transactions that must fail whole when their link dies, reconnection after a
 * KILL or a server restart, rerunning the schema upgrade, and parsing and ordering server lists.
 * Most slots build a TestDatabase and pass REQUIRE_DB before touching it. Snapshots from
 * statementcount::tally() are subtracted to measure what one step cost in statements and connects.
 * A second link from sameServerConnection() is used to KILL the first link by its CONNECTION_ID.
 */
#include "auditlog.h"
#include "frmuniversal.h"
#include "schemaupgrade.h"
#include "servicerecorder.h"
#include "session.h"
#include "statementcount.h"
#include "testdb.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Counts rows with one scalar query. The table name is pasted inside backquotes without escaping,
// so only fixed table names from these tests belong here.
int rowCount(TfrmUniversal &db, const QString &table)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt();
}

// Runs scripts/db.sh with the given arguments and waits up to 60 s for it. It fills out with the
// trimmed standard output when out is given, even if the script failed; the "start" command's
// output is read as the server's port. It returns true only for a normal exit with code 0.
bool runDbScript(const QStringList &args, QString *out = nullptr)
{
    QProcess p;
    p.start(TestDatabase::sourcePath(QStringLiteral("scripts/db.sh")), args);
    // On timeout it returns at once without reading any output; the QProcess destructor then kills
    // the script.
    if (!p.waitForFinished(60000))
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    // Standard error is logged only for a non-zero exit, so a failing script leaves its reason in
    // the test log.
    if (p.exitCode() != 0)
        qWarning().noquote() << p.readAllStandardError();
    // A crash counts as failure even when exitCode() happens to read 0.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A wrong password must leave the wrapper disconnected, keep the server's "Access denied" text
    // in lastError(), and put nothing into the recorder.
    void badPasswordFailsQuietly()
    {
        ServiceRecorder recorder;
        TfrmUniversal u(QStringLiteral("bad"));
        ConnectionParams p = TestDatabase::serverParams();
        // Appending a character guarantees the password differs from the real one, whatever that
        // is.
        p.Password += QStringLiteral("x");
        u.setParams(p);
        QVERIFY(!u.DBConnected());
        QVERIFY(u.lastError().contains(QLatin1String("Access denied")));
        QVERIFY(recorder.messages.isEmpty());
    }

    // Setting the same parameters again keeps the open link. A change, here to a database that
    // does not exist, closes the link, and DBConnected() then cannot reopen it.
    void changedParamsCloseTheConnection()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        QVERIFY(t.db().database().isOpen());
        ConnectionParams p = t.params();
        t.db().setParams(p);
        QVERIFY(t.db().database().isOpen());
        p.Database = QStringLiteral("no_such_database_here");
        t.db().setParams(p);
        QVERIFY(!t.db().database().isOpen());
        QVERIFY(!t.db().DBConnected());
    }

    void busyHookWrapsStatements()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        QList<bool> calls;
        // The hook is static, so it stays set for every TfrmUniversal until it is cleared.
        TfrmUniversal::setBusyHook([&calls](bool busy) { calls << busy; });
        t.db().scalar(QStringLiteral("SELECT 1"));
        // Cleared before the check so that no later statement calls a lambda holding a reference
        // to the local list after it is gone.
        TfrmUniversal::setBusyHook({});
        // One scalar statement gives exactly two calls: busy before it runs and not busy after.
        QCOMPARE(calls, (QList<bool>{true, false}));
    }

    void addLogWithQuoteInUserName()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        ServiceRecorder recorder;
        // An apostrophe, Cyrillic letters and a trailing backslash must all reach the `user`
        // column unchanged, which breaks if the value is quoted into the SQL text by hand.
        session().username = QStringLiteral("O'Коннор\\");
        QVERIFY(AddLog(t.db(), QStringLiteral("projects"), 42, QStringLiteral("DELETE")).ok());
        QSqlQuery q;
        QVERIFY(t.db().exec(q, QStringLiteral("SELECT `table`,`table_rec_no`,`action`,`user`,`hostname`,`dt` FROM `orv_logs`")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("projects"));
        QCOMPARE(q.value(1).toInt(), 42);
        QCOMPARE(q.value(2).toString(), QStringLiteral("DELETE"));
        // Compared with session().username itself, so the stored text must equal the input
        // character for character.
        QCOMPARE(q.value(3).toString(), session().username);
        QCOMPARE(q.value(4).toString(), QStringLiteral("127.0.0.1 (LocalComputerName)"));
        QVERIFY(q.value(5).toDateTime().isValid());
        QVERIFY(recorder.messages.isEmpty());
    }

    void addLogFailureIsReported()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        ServiceRecorder recorder;
        session().username = QStringLiteral("ivanov");
        // execute() returns -1 on failure throughout these tests, so >= 0 means the DROP ran and
        // AddLog meets a missing table.
        QVERIFY(t.db().execute(QStringLiteral("DROP TABLE `orv_logs`")) >= 0);
        // The message goes to the caller, which shows it; nothing is shown from here.
        // It says why, never the statement.
        QCOMPARE(AddLog(t.db(), QStringLiteral("customers"), 7, QStringLiteral("EDIT")).errorText(),
                 QStringLiteral("Ошибка записи в логи: В базе данных нет нужной таблицы (Table '%1.orv_logs' doesn't exist)")
                     .arg(t.name()));
        // The failure is only returned; nothing reaches the recorder.
        QVERIFY(recorder.messages.isEmpty());
    }

    // Writes that belong together: all or nothing, and a lost link inside is a failure, never a
    // silent new link that would go on outside the transaction.
    void transactionScope()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        const auto count = [&t] { return t.db().scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_customers`")).toInt(); };
        {
            // The outer Transaction opens the server transaction, and its first insert counts one
            // affected row.
            Transaction tx(t.db());
            QCOMPARE(t.db().execute(QStringLiteral("INSERT INTO `orv_customers` (`name`) VALUES ('a')")), 1);
            {
                Transaction inner(t.db()); // joins; left without commit, so everything goes
                QCOMPARE(t.db().execute(QStringLiteral("INSERT INTO `orv_customers` (`name`) VALUES ('b')")), 1);
            }
            // Because the inner scope ended without commit, the outer commit must refuse, and the
            // count of 0 below shows that both 'a' and 'b' were rolled back.
            QVERIFY(!tx.commit());
        }
        QCOMPARE(count(), 0);
        {
            Transaction tx(t.db());
            QCOMPARE(t.db().execute(QStringLiteral("INSERT INTO `orv_customers` (`name`) VALUES ('c')")), 1);
            // A transaction with nothing left uncommitted inside it keeps its row, so the count
            // becomes 1 ('c').
            QVERIFY(tx.commit());
        }
        QCOMPARE(count(), 1);

        auto other = t.sameServerConnection();
        // The id is read before the transaction starts, so the KILL below targets the link the
        // transaction will use.
        const int id = t.db().scalar(QStringLiteral("SELECT CONNECTION_ID()")).toInt();
        {
            Transaction tx(t.db());
            QCOMPARE(t.db().execute(QStringLiteral("INSERT INTO `orv_customers` (`name`) VALUES ('d')")), 1);
            QVERIFY(other->execute(QStringLiteral("KILL %1").arg(id)) >= 0);
            // The first write after the KILL fails instead of reconnecting, because a new link
            // would run outside the transaction.
            QCOMPARE(t.db().execute(QStringLiteral("INSERT INTO `orv_customers` (`name`) VALUES ('e')")), -1);
            // The second write fails too: once broken, the transaction stays broken until its
            // scope ends.
            QCOMPARE(t.db().execute(QStringLiteral("INSERT INTO `orv_customers` (`name`) VALUES ('f')")), -1);
            QVERIFY(!tx.commit());
        }
        // Outside it the link comes back as usual, and nothing of the broken transaction is there.
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT GROUP_CONCAT(`name`) FROM `orv_customers`")).toString(), QStringLiteral("c"));
    }

    // A transaction sends no link check first: on a live link it costs its START alone, and a
    // link the server dropped while idle is found by the START and replaced before anything runs.
    void transactionBeginsOnANewLink()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        // A tally taken right before the transaction; the difference after its start must be
        // exactly {1, 0, 0}, the START alone and no link check.
        StatementTally before = statementcount::tally();
        {
            Transaction tx(t.db());
            QCOMPARE((statementcount::tally() - before), (StatementTally{1, 0, 0}));
            QVERIFY(tx.commit());
        }
        auto killer = t.sameServerConnection();
        const QString id = t.db().scalar(QStringLiteral("SELECT CONNECTION_ID()")).toString();
        // The link is killed while idle, between transactions, so the next START is the first
        // thing to meet the dead socket.
        QVERIFY(killer->execute(QStringLiteral("KILL ") + id) >= 0);
        before = statementcount::tally();
        {
            Transaction tx(t.db());
            QVERIFY2(tx.error().isEmpty(), qPrintable(tx.error()));
            // Starting the transaction cost exactly one new connect, and tx.error() stayed empty:
            // the dead link was replaced inside the start, not reported.
            QCOMPARE((statementcount::tally() - before).connects, 1);
            QCOMPARE(t.db().execute(QStringLiteral("INSERT INTO `orv_customers` (`name`) VALUES ('after')")), 1);
            QVERIFY2(tx.commit(), qPrintable(tx.error()));
        }
        // A different CONNECTION_ID shows that the insert ran on the replacement link.
        QVERIFY(t.db().scalar(QStringLiteral("SELECT CONNECTION_ID()")).toString() != id);
        // Read through the other connection, so 'after' is seen only if the commit really reached
        // the server.
        QCOMPARE(killer->scalar(QStringLiteral("SELECT GROUP_CONCAT(`name`) FROM `orv_customers`")).toString(), QStringLiteral("after"));
    }

    // Every window asks whether the link is up as it opens: a link used a moment ago answers
    // without a round trip, unless the server has closed it, which is seen and mended.
    void recentLinkIsNotAskedAgain()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        const QString id = t.db().scalar(QStringLiteral("SELECT CONNECTION_ID()")).toString();
        StatementTally before = statementcount::tally();
        QVERIFY(t.db().DBConnected());
        // An empty difference means DBConnected() sent nothing to the server on a link just used.
        QCOMPARE(statementcount::tally() - before, StatementTally{});

        auto killer = t.sameServerConnection();
        QVERIFY(killer->execute(QStringLiteral("KILL ") + id) >= 0);
        QTest::qWait(200); // the server's end of the link reaches the socket
        before = statementcount::tally();
        QVERIFY(t.db().DBConnected());
        // After the server closed it, the same check costs one connect and gives a link with a new
        // id.
        QCOMPARE((statementcount::tally() - before).connects, 1);
        QVERIFY(t.db().scalar(QStringLiteral("SELECT CONNECTION_ID()")).toString() != id);
    }

    // Upgrading twice from version 0 must work both over an old layout (orv_files without
    // `num`/`numint`, rates with four decimals) and over the already upgraded one.
    void upgradeTwice()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        QVERIFY(t.db().execute(QStringLiteral("ALTER TABLE `orv_files` DROP COLUMN `num`, DROP COLUMN `numint`")) >= 0);
        // An older database keeps currency rates with four decimals.
        QVERIFY(t.db().execute(QStringLiteral("ALTER TABLE `orv_valuta` MODIFY `valuta_buy` DECIMAL(15,4) NULL, "
                                              "MODIFY `valuta_sale` DECIMAL(15,4) NULL")) >= 0);
        // A rate stored before the upgrade, to check that widening the column keeps its value.
        QVERIFY(t.db().execute(QStringLiteral("INSERT INTO `orv_valuta` (`valuta_code`,`valuta_buy`) VALUES ('USD',92.51)")) == 1);
        // The second time over columns that exist now.
        for (int run = 0; run < 2; ++run) {
            // Resetting the version to 0 makes upgradeSchema run every step again; == 1 also
            // checks that orv_schema holds exactly one row.
            QVERIFY(t.db().execute(QStringLiteral("UPDATE `orv_schema` SET `version` = 0")) == 1);
            QCOMPARE(upgradeSchema(t.db()).status, SchemaUpgradeResult::Status::Upgraded);
        }
        // Succeeds only if the upgrade added `num` and `numint` back.
        QVERIFY(t.db().execute(QStringLiteral("INSERT INTO `orv_files` (`num`,`numint`) VALUES ('1/0321', 1)")) == 1);
        QVERIFY(t.db().execute(QStringLiteral("UPDATE `orv_valuta` SET `valuta_sale`=0.0651023")) == 1);
        // Eight decimals after the upgrade: 92.51 reads back as 92.51000000, and 0.0651023, which
        // four decimals would cut to 0.0651, reads back as 0.06510230.
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT CONCAT(`valuta_buy`,' ',`valuta_sale`) FROM `orv_valuta`")).toString(),
                 QStringLiteral("92.51000000 0.06510230"));
        QVERIFY(t.db().DBConnected());
    }

    // The server drops our link (as after a restart or a long idle): a read is run again on a new
    // link; a write is not repeated, since it may have reached the server, and the next one works.
    void lostLinkIsReopened()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        auto killer = t.sameServerConnection();
        // CONNECTION_ID is asked on the link under test, so the KILL always hits whichever link it
        // uses at that moment, including one reopened by the step before.
        const auto killFirst = [&] {
            const QString id = t.db().scalar(QStringLiteral("SELECT CONNECTION_ID()")).toString();
            QVERIFY(killer->execute(QStringLiteral("KILL ") + id) >= 0);
        };

        killFirst();
        // The read finds the dead link, is run again on a new one, and returns the real count 0.
        QCOMPARE(rowCount(t.db(), QStringLiteral("orv_projects")), 0);

        killFirst();
        // The write on the killed link returns -1 and is not repeated.
        QCOMPARE(t.db().execute(QStringLiteral("INSERT INTO `orv_projects` (`name`) VALUES ('1-AB')")), -1);
        QCOMPARE(t.db().execute(QStringLiteral("INSERT INTO `orv_projects` (`name`) VALUES ('2-AB')")), 1);
        // Exactly one row: '1-AB' was not written behind the caller's back, and '2-AB' went over
        // the reopened link.
        QCOMPARE(rowCount(t.db(), QStringLiteral("orv_projects")), 1);

        killFirst();
        QVERIFY(t.db().DBConnected());
        QVERIFY(t.db().database().isOpen());
    }

    // Entries are separated by commas or semicolons and trimmed. Empty entries are dropped, and
    // blank text is a valid empty list. Any entry with a bad or missing port makes the whole text
    // invalid.
    void serverList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("servers"); // host:port, port 0 where none is named
        QTest::newRow("one") << "db.local" << true << "db.local:0";
        QTest::newRow("nodes") << " db1:3307, db2 ;db3:3308 " << true << "db1:3307 db2:0 db3:3308";
        QTest::newRow("empty entries") << "db1,,db2," << true << "db1:0 db2:0";
        QTest::newRow("blank") << "  " << true << "";
        QTest::newRow("a port that is not a number") << "db1:3307, db2:x" << false << "";
        QTest::newRow("no port after the colon") << "db1:" << false << "";
    }
    void serverList()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // parseServerList returns an empty optional for invalid text; only valid lists are
        // inspected further.
        const auto list = parseServerList(text);
        QCOMPARE(list.has_value(), valid);
        if (!valid)
            return;
        QStringList got;
        for (const ServerAddress &a : *list)
            got << QStringLiteral("%1:%2").arg(a.host).arg(a.port);
        QTEST(got.join(QLatin1Char(' ')), "servers");
        // Shown back as typed, without the default port, and read again the same.
        QCOMPARE(parseServerList(serverListText(*list)), list);
    }

    // The one in use first, the rest in the order given; after a failure the one in use last.
    void serverOrderRoundTheList()
    {
        ConnectionParams p;
        // setServers puts the first entry, "a", into p.Server as the one in use.
        setServers(p, *parseServerList(QStringLiteral("a, b:3307, c")));
        QCOMPARE(p.Server, QStringLiteral("a"));
        const auto names = [](const QList<ServerAddress> &list) {
            QStringList out;
            for (const ServerAddress &a : list)
                out << a.host;
            return out.join(QLatin1Char(' '));
        };
        QCOMPARE(names(serverOrder(p, false)), QStringLiteral("a b c"));
        // With failed = true the order starts after the server in use and puts that server last:
        // "a" in use gives b c a.
        QCOMPARE(names(serverOrder(p, true)), QStringLiteral("b c a"));
        p.Server = QStringLiteral("b");
        p.Port = 3307;
        // The server in use is matched by host and port, so b:3307 gives c a b.
        QCOMPARE(names(serverOrder(p, true)), QStringLiteral("c a b"));
        // 3306 and the default are the same port.
        p.Server = QStringLiteral("c");
        p.Port = 3306;
        // Port 3306 on p matches c, which was listed with no port (0).
        QCOMPARE(names(serverOrder(p, false)), QStringLiteral("c a b"));
        ConnectionParams single;
        // Parameters with no list give just localhost.
        QCOMPARE(names(serverOrder(single, true)), QStringLiteral("localhost"));
    }

    void reconnectAfterServerRestart()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The private server keeps its data under the temporary directory, which removes it when
        // the test ends.
        const QString data = dir.filePath(QStringLiteral("srv"));
        QString port;
        // "start" prints the port the new server listens on.
        QVERIFY(runDbScript({QStringLiteral("start"), data}, &port));
        QVERIFY(runDbScript({QStringLiteral("create"), data, QStringLiteral("orv")}));

        // The admin password is read from a file the script leaves in the data directory.
        QFile pw(data + QStringLiteral("/admin.password"));
        QVERIFY(pw.open(QIODevice::ReadOnly));
        TfrmUniversal u(QStringLiteral("restart"));
        ConnectionParams p;
        p.Server = QStringLiteral("127.0.0.1");
        p.Port = port.toInt();
        p.User_Name = QStringLiteral("admin");
        p.Password = QString::fromUtf8(pw.readAll()).trimmed();
        p.Database = QStringLiteral("orv");
        u.setParams(p);
        QVERIFY2(u.DBConnected(), qPrintable(u.lastError()));

        QVERIFY(runDbScript({QStringLiteral("stop"), data}));
        // With the server stopped, DBConnected() must report false rather than hang or keep a
        // stale true.
        QVERIFY(!u.DBConnected());
        // The saved port is passed back so that the restarted server listens where the parameters
        // point.
        QVERIFY(runDbScript({QStringLiteral("start"), data, port}));
        QVERIFY(u.DBConnected());
        // The count runs on the reopened link and shows that the created database survived the
        // restart.
        QCOMPARE(u.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projects`")).toInt(), 0);
        // The link is closed before the final stop, so the shutdown does not meet an open client.
        u.close();
        QVERIFY(runDbScript({QStringLiteral("stop"), data}));
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
