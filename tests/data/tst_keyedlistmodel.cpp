/*
 * Checks KeyedListModel over 30 000 orv_logs rows. A statement the model can split is sent once as
 * a keyed SELECT with LIMIT for the first screen. The count, the rest of the keys and any screen
 * the user jumps to are then read afterwards; statements it cannot split give an invalid query.
 * listReady fires when the first screen is in, counted when the total is known, and hasAllKeys()
 * turns true once every key is down. record(row) stays empty until that row's screen has been
 * read. expectedKeys reads the reference order in one plain query, with the same tie-break the
 * model adds.
 */
#include "keyedlistmodel.h"
#include "queryrunner.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

// A long list shows its first screen from one statement with LIMIT; the count, the keys further
// down and a screen the user jumps to are read afterwards, each from where it is.
class TestKeyedListModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    TfrmUniversal &db() { return t->db(); }

    static ListSpec spec()
    {
        ListSpec s;
        s.table = QStringLiteral("orv_logs");
        s.columns = {{QStringLiteral("dt"), QStringLiteral("Дата"), 100}, {QStringLiteral("user"), QStringLiteral("Пользователь"), 100}};
        return s;
    }
    // The one user's entries, newest first; entries of one second (every tenth) keep their key order.
    static SqlStatement statement(const QString &user)
    {
        return {QStringLiteral("SELECT `rec_no` FROM `orv_logs` WHERE `user`=:u ORDER BY `dt` DESC;"), {{QStringLiteral("u"), user}}};
    }
    // Returns an empty list if the query fails. The `rec_no` DESC tie-break follows the direction
    // of `dt`, as split() adds it.
    QList<int> expectedKeys(const QString &user)
    {
        QList<int> out;
        QSqlQuery q;
        if (db().exec(q, QStringLiteral("SELECT `rec_no` FROM `orv_logs` WHERE `user`=:u ORDER BY `dt` DESC, `rec_no` DESC"),
                      {{QStringLiteral("u"), user}}))
            while (q.next())
                out << q.value(0).toInt();
        return out;
    }

private Q_SLOTS:
    void init()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        // 30 000 entries, half of them one user's; ten entries a second.
        QVERIFY(db().execute(QStringLiteral(
                    "INSERT INTO `orv_logs` (`dt`,`table`,`table_rec_no`,`action`,`user`,`hostname`) "
                    "SELECT '2026-01-01' + INTERVAL (seq DIV 10) SECOND, 'projects', seq, 'EDIT', "
                    "IF(seq % 2, 'ivanov', 'petrov'), 'h' FROM seq_1_to_30000")) == 30000);
    }
    void cleanup() { t.reset(); }

    void splitsOnlyItsOwnStatements_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("firstScreen"); // empty: read whole
        // The tie-break takes the direction of the last ORDER column, and 101 is FirstRows + 1 as
        // passed below, so FirstRows is 100.
        QTest::newRow("condition and order") << QStringLiteral("SELECT `rec_no` FROM `orv_logs` WHERE `user`=:u ORDER BY `dt` DESC;")
                                             << QStringLiteral("SELECT * FROM `orv_logs` WHERE `user`=:u ORDER BY `dt` DESC, `rec_no` DESC LIMIT 101");
        QTest::newRow("no condition") << QStringLiteral("SELECT `rec_no` FROM `orv_logs`  ORDER BY `dt`")
                                      << QStringLiteral("SELECT * FROM `orv_logs` ORDER BY `dt` ASC, `rec_no` ASC LIMIT 101");
        QTest::newRow("key in the order") << QStringLiteral("SELECT `rec_no` FROM `orv_logs` WHERE (dt>:dt1)  ORDER BY `dt`, `rec_no`;")
                                          << QStringLiteral("SELECT * FROM `orv_logs` WHERE (dt>:dt1) ORDER BY `dt` ASC, `rec_no` ASC LIMIT 101");
        // Without ORDER BY the key alone orders the list, ascending.
        QTest::newRow("no order") << QStringLiteral("SELECT `rec_no` FROM `orv_logs` WHERE `user` IN (SELECT 1)")
                                  << QStringLiteral("SELECT * FROM `orv_logs` WHERE `user` IN (SELECT 1) ORDER BY `rec_no` ASC LIMIT 101");
        // These statements cannot be split safely: an ORDER inside a subquery, an order by
        // expression, an explicit LIMIT, another table.
        QTest::newRow("order in a subquery") << QStringLiteral("SELECT `rec_no` FROM `orv_logs` WHERE `rec_no` IN (SELECT 1 ORDER BY `x`)") << QString();
        QTest::newRow("an expression") << QStringLiteral("SELECT `rec_no` FROM `orv_logs` ORDER BY LENGTH(`user`)") << QString();
        QTest::newRow("a limit") << QStringLiteral("SELECT `rec_no` FROM `orv_logs` ORDER BY `dt` LIMIT 10") << QString();
        QTest::newRow("another table") << QStringLiteral("SELECT `rec_no` FROM `orv_users` ORDER BY `dt`") << QString();
    }
    void splitsOnlyItsOwnStatements()
    {
        QFETCH(QString, statement);
        QFETCH(QString, firstScreen);
        const ListQuery q = spec().split({statement, {}});
        QCOMPARE(q.valid, !firstScreen.isEmpty());
        if (q.valid)
            QCOMPARE(q.select(QStringLiteral("*"), KeyedListModel::FirstRows + 1).sql.simplified(), firstScreen);
    }

    void firstScreenThenCountThenEveryKey()
    {
        KeyedListModel model(db(), spec());
        const QList<int> expected = expectedKeys(QStringLiteral("ivanov"));
        QCOMPARE(expected.size(), 15000);

        // What the list's connection was sent up to its first screen, asked right when it shows:
        // the probe runs before anything the model reads afterwards.
        auto sent = std::make_shared<qint64>(-1);
        connect(&model, &KeyedListModel::listReady, this, [&] {
            // Submitted on the list's own connection as soon as the list is ready; Rows_sent is
            // per session, so it counts only what the first screen cost.
            model.runner()->submit(QString(), [sent](RunnerContext &c) {
                QSqlQuery q;
                if (!c.exec(q, QStringLiteral("SHOW SESSION STATUS LIKE 'Rows_sent'")) || !q.next())
                    return false;
                *sent = q.value(1).toLongLong();
                return true;
            }, [](bool, const QString &) {});
        });
        // The last screen asked for as soon as the list is counted, before the keys come down.
        bool lastAskedEarly = false;
        connect(&model, &KeyedListModel::counted, this, [&] {
            // Read inside the counted handler, before any key download can have finished.
            lastAskedEarly = !model.hasAllKeys();
            (void)model.record(model.rowCount() - 1);
        });
        QSignalSpy ready(&model, &KeyedListModel::listReady), counted(&model, &KeyedListModel::counted);
        model.query(statement(QStringLiteral("ivanov")));
        QVERIFY(ready.wait(10000));
        QCOMPARE(model.rowCount(), KeyedListModel::FirstRows);
        QVERIFY(!model.isCounted());
        QCOMPARE(model.keys(), expected.mid(0, KeyedListModel::FirstRows));
        QCOMPARE(model.data(model.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("ivanov"));

        // counted may already have fired during the wait for listReady, so one recorded signal is
        // enough.
        QVERIFY(counted.count() == 1 || counted.wait(10000));
        QCOMPARE(model.rowCount(), 15000);
        QVERIFY(lastAskedEarly);
        // The last row is read by its key before all keys are down.
        QTRY_VERIFY_WITH_TIMEOUT(!model.record(14999).isEmpty(), 10000);
        QCOMPARE(model.record(14999).value(QStringLiteral("rec_no")).toInt(), expected.last());
        QCOMPARE(model.keyAt(14999), expected.last());

        QTRY_VERIFY_WITH_TIMEOUT(model.hasAllKeys(), 20000);
        QCOMPARE(model.keys(), expected);
        // The first screen came from a few hundred rows, not from every key of the list.
        QVERIFY2(*sent >= 0 && *sent < 1000, qPrintable(QString::number(*sent)));
        // A row in the middle read by its key like any other.
        QTRY_VERIFY_WITH_TIMEOUT(!model.record(7777).isEmpty(), 10000);
        QCOMPARE(model.record(7777).value(QStringLiteral("rec_no")).toInt(), expected.at(7777));
    }

    void middleScreenBeforeItsKeys()
    {
        KeyedListModel model(db(), spec());
        const QList<int> expected = expectedKeys(QStringLiteral("petrov"));
        // Row 5050 is asked for as soon as the list is counted, while its key is still unknown.
        connect(&model, &KeyedListModel::counted, this, [&] { (void)model.record(5050); });
        QSignalSpy counted(&model, &KeyedListModel::counted);
        model.query(statement(QStringLiteral("petrov")));
        QVERIFY(counted.wait(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!model.record(5050).isEmpty(), 10000);
        QCOMPARE(model.keyAt(5050), expected.at(5050));
        // Keys 5000 and 5099 are right as well: the whole screen of 100 around the row comes with
        // it.
        QCOMPARE(model.keyAt(5000), expected.at(5000));
        QCOMPARE(model.keyAt(5099), expected.at(5099));
    }

    void aNewQueryOvertakesTheKeysOfTheLast()
    {
        KeyedListModel model(db(), spec());
        bool again = true;
        connect(&model, &KeyedListModel::counted, this, [&] {
            // std::exchange makes the second query run only once, from inside the first query's
            // counted signal.
            if (std::exchange(again, false))
                model.query(statement(QStringLiteral("petrov")));
        });
        model.query(statement(QStringLiteral("ivanov")));
        QTRY_VERIFY_WITH_TIMEOUT(!again && model.hasAllKeys(), 20000);
        // The keys that end up are petrov's; the ivanov keys still coming in are dropped.
        QCOMPARE(model.keys(), expectedKeys(QStringLiteral("petrov")));
    }

    void aShortListIsCountedWithItsFirstScreen()
    {
        KeyedListModel model(db(), spec());
        QSignalSpy ready(&model, &KeyedListModel::listReady), counted(&model, &KeyedListModel::counted);
        // 80 rows, fewer than FirstRows, so the first screen holds the whole list.
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_logs` SET `user`='sidorov' ORDER BY `rec_no` LIMIT 80")) == 80);
        model.query(statement(QStringLiteral("sidorov")));
        QVERIFY(ready.wait(10000));
        QVERIFY(model.isCounted() && model.hasAllKeys());
        QCOMPARE(model.rowCount(), 80);
        QCOMPARE(model.keys(), expectedKeys(QStringLiteral("sidorov")));
        QTest::qWait(200);
        // The wait leaves room for a late counted signal; none may come.
        QCOMPARE(counted.count(), 0); // nothing more to read
    }

    // A cell shows the start of a long text, never half a character, and its tip the whole text;
    // a short text has no tip of its own.
    void aLongTextIsCutInItsCellAndWholeInItsTip()
    {
        ListSpec s = spec();
        // CellChars - 1 letters put the emoji's two UTF-16 units on both sides of the cut.
        const QString head(KeyedListModel::CellChars - 1, QLatin1Char('a'));
        const QString face = QString::fromUcs4(U"\U0001F600"); // two UTF-16 units across the cut
        ListColumn host{QStringLiteral("hostname"), QStringLiteral("Хост"), 100};
        // The column's display function builds the text from the record: the head, the emoji and
        // the hostname "h" repeated 500 times.
        host.display = [&](const ListRecord &r) { return head + face + r.text(QStringLiteral("hostname")).repeated(500); };
        s.columns.append(host);
        KeyedListModel model(db(), s);
        QSignalSpy ready(&model, &KeyedListModel::listReady);
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_logs` SET `user`='sidorov' ORDER BY `rec_no` LIMIT 1")) == 1);
        model.query(statement(QStringLiteral("sidorov")));
        QVERIFY(ready.wait(10000));
        const QModelIndex cell = model.index(0, 2);
        // The emoji is dropped whole and an ellipsis (U+2026) ends the cell.
        QCOMPARE(cell.data(Qt::DisplayRole).toString(), head + QChar(0x2026));
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), head + face + QString(500, QLatin1Char('h')));
        QCOMPARE(cell.data(KeyedListModel::WholeTextRole).toString(), head + face + QString(500, QLatin1Char('h')));
        QCOMPARE(model.index(0, 1).data(Qt::DisplayRole).toString(), QStringLiteral("sidorov"));
        // A short value has no tooltip.
        QVERIFY(model.index(0, 1).data(Qt::ToolTipRole).isNull());
    }
};

QTEST_MAIN(TestKeyedListModel)
#include "tst_keyedlistmodel.moc"
