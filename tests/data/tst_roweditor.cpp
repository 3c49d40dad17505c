/*
 * Tests RowEditor on a table that init seeds with two project-hardware rows: one with a value in
 * every edited column, and one whose last columns are NULL. Each test loads rows through a SELECT,
 * edits them by row index and column name, and checks the StoreStatus of post, remove or refresh
 * against what the server holds afterwards, sometimes after a second connection has changed the
 * rows. The last test reads the same statement twice, once through QSqlQuery and once through
 * readRowsDirect, and requires the values to be equal. Each test gets a new TestDatabase, so no
 * test sees another's edits.
 */
#include "directrows.h"
#include "roweditor.h"
#include "servicerecorder.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QtTest>

class TestRowEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;

    TfrmUniversal &db() { return t->db(); }
    // One-value read on the test database's main connection, used to check what the editor really
    // wrote.
    QVariant scalar(const QString &sql) { return db().scalar(sql); }

private Q_SLOTS:
    void init()
    {
        // A new database for each test, so rows changed or deleted in one test never reach the
        // next.
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        // Row 0 holds values that are easy to compare wrongly: a decimal with eleven significant
        // digits, the server's sum 0.1+0.2, and a text with a line break written as an SQL escape.
        // Row 1 leaves the last three columns NULL. Exactly two inserted rows are required.
        QVERIFY(db().execute(QStringLiteral(
                    "INSERT INTO `orv_projecthardware` (`project_no`,`name`,`price`,`valuta`,`price_rub`,`count`,"
                    "`modules`,`salediscount`,`details`) VALUES "
                    "(1,'Монитор пациента',12345678.91,'USD',0.1+0.2,2,1.5,7.25,'длинный\\nтекст'),"
                    "(1,'Дефибриллятор',100,'EUR',NULL,1,NULL,NULL,NULL)")) == 2);
    }
    void cleanup() { t.reset(); }

    // Every column is compared, decimals, doubles and NULLs included, and only the changed ones
    // are written: an edit of an untouched row never reports a false conflict.
    void updateChangedColumns()
    {
        // Writes go to the named table, whatever the loading SELECT reads.
        RowEditor ed(db(), QStringLiteral("orv_projecthardware"));
        QVERIFY(ed.load(QStringLiteral("SELECT * FROM `orv_projecthardware` WHERE `project_no`=:p ORDER BY `rec_no`"),
                        {{QStringLiteral("p"), 1}}));
        QCOMPARE(ed.rowCount(), 2);
        // Both rows change only count. Row 1's NULLs and row 0's decimals and doubles must match
        // the stored values, or the post would report Conflict.
        for (int row = 0; row < 2; ++row) {
            ed.setValue(row, QStringLiteral("count"), 5 + row);
            QCOMPARE(ed.post(row), StoreStatus::Ok);
        }
        ed.setValue(0, QStringLiteral("salediscount"), QStringLiteral("10.5"));
        QCOMPARE(ed.post(0), StoreStatus::Ok); // second edit compares with what the first wrote
        QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(`count` ORDER BY `rec_no`) FROM `orv_projecthardware`")).toString(),
                 QStringLiteral("5,6"));
        // The server returns the value at the column's scale, so the text 10.5 reads back as
        // 10.50.
        QCOMPARE(scalar(QStringLiteral("SELECT `salediscount` FROM `orv_projecthardware` WHERE `count`=5")).toString(),
                 QStringLiteral("10.50"));
        // The untouched price keeps all its digits, which shows it was not rewritten with a
        // rounded value.
        QCOMPARE(scalar(QStringLiteral("SELECT `price` FROM `orv_projecthardware` WHERE `count`=5")).toString(),
                 QStringLiteral("12345678.91"));
    }

    void conflictsWithAnotherWorkstation()
    {
        ServiceRecorder recorder;
        RowEditor ed(db(), QStringLiteral("orv_projecthardware"));
        QVERIFY(ed.load(QStringLiteral("SELECT * FROM `orv_projecthardware` ORDER BY `rec_no`")));
        // A second connection acts as another workstation. Its changes take effect before the
        // editor posts.
        auto other = t->secondConnection();
        QCOMPARE(other->execute(QStringLiteral("UPDATE `orv_projecthardware` SET `count`=9 WHERE `name`='Монитор пациента'")), 1);
        QCOMPARE(other->execute(QStringLiteral("DELETE FROM `orv_projecthardware` WHERE `name`='Дефибриллятор'")), 1);

        ed.setValue(0, QStringLiteral("salediscount"), 3);
        // Row 0's count is now 9 on the server but 2 in the editor, so the row no longer matches
        // and the update is refused.
        QCOMPARE(ed.post(0), StoreStatus::Conflict);
        // Row 1 is gone on the server, so deleting it by its old values also reports Conflict.
        QCOMPARE(ed.remove(1), StoreStatus::Conflict);
        // The caller shows the conflict, once; the editor itself shows nothing.
        QCOMPARE(ed.lastError(), QStringLiteral("Запись была изменена или удалена другим пользователем"));
        QVERIFY(recorder.messages.isEmpty());
        // The refused post left the row as it was. Only one row remains after the deletion, so the
        // query returns a single value.
        QCOMPARE(scalar(QStringLiteral("SELECT `salediscount` FROM `orv_projecthardware`")).toString(),
                 QStringLiteral("7.25"));

        // After a re-read the edit goes through; the row deleted elsewhere leaves the list.
        QCOMPARE(ed.refresh(1), StoreStatus::Conflict);
        // Refreshing the deleted row reported Conflict and removed it from the editor, leaving one
        // row.
        QCOMPARE(ed.rowCount(), 1);
        // Re-reading row 0 takes count 9 from the server, so the next post compares against the
        // current values and succeeds.
        QCOMPARE(ed.refresh(0), StoreStatus::Ok);
        QCOMPARE(ed.value(0, QStringLiteral("count")).toInt(), 9);
        ed.setValue(0, QStringLiteral("salediscount"), 3);
        QCOMPARE(ed.post(0), StoreStatus::Ok);
    }

    // A long text changed elsewhere is not compared, so it does not block an edit.
    void longTextNotCompared()
    {
        RowEditor ed(db(), QStringLiteral("orv_projecthardware"));
        QVERIFY(ed.load(QStringLiteral("SELECT * FROM `orv_projecthardware` ORDER BY `rec_no`")));
        auto other = t->secondConnection();
        // Only details changes. count still holds the 2 the editor read, so the only difference is
        // in the long text.
        QCOMPARE(other->execute(QStringLiteral("UPDATE `orv_projecthardware` SET `details`='новое' WHERE `count`=2")), 1);
        ed.setValue(0, QStringLiteral("count"), 3);
        QCOMPARE(ed.post(0), StoreStatus::Ok);
    }

    // A new row gets its key and the server's defaults, and can be edited and deleted at once.
    void appendThenEditAndDelete()
    {
        RowEditor ed(db(), QStringLiteral("orv_logs"));
        // projects is a subquery column that does not exist in orv_logs. The editor carries it but
        // must not write it.
        QVERIFY(ed.load(QStringLiteral("SELECT l.*, (SELECT COUNT(*) FROM `orv_projects`) AS `projects` FROM `orv_logs` l")));
        QCOMPARE(ed.rowCount(), 0);
        // append returns the index of the new, unposted row. The table is empty, so it is row 0.
        const int row = ed.append();
        ed.setValue(row, QStringLiteral("table"), QStringLiteral("projects"));
        ed.setValue(row, QStringLiteral("action"), QStringLiteral("INSERT"));
        QCOMPARE(ed.post(row), StoreStatus::Ok);
        // The insert turns the row into an existing one, so later posts update it and remove
        // deletes it.
        QVERIFY(!ed.isNew(row));
        const int key = ed.value(row, QStringLiteral("rec_no")).toInt();
        // The key comes from the server. It equals MAX(rec_no) because this is the only row in the
        // table.
        QCOMPARE(key, scalar(QStringLiteral("SELECT MAX(`rec_no`) FROM `orv_logs`")).toInt());
        // dt was not set by the test, so a valid value here means the server's default was read
        // back after the insert.
        QVERIFY(ed.value(row, QStringLiteral("dt")).toDateTime().isValid());

        ed.setValue(row, QStringLiteral("action"), QStringLiteral("EDIT"));
        ed.setValue(row, QStringLiteral("projects"), 99); // computed column: carried, never written
        QCOMPARE(ed.post(row), StoreStatus::Ok);
        QCOMPARE(scalar(QStringLiteral("SELECT `action` FROM `orv_logs`")).toString(), QStringLiteral("EDIT"));
        // The row can be deleted at once because the insert already gave it its key.
        QCOMPARE(ed.remove(row), StoreStatus::Ok);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_logs`")).toInt(), 0);
        QCOMPARE(ed.rowCount(), 0);
    }

    void revertDropsChanges()
    {
        RowEditor ed(db(), QStringLiteral("orv_projecthardware"));
        QVERIFY(ed.load(QStringLiteral("SELECT * FROM `orv_projecthardware` ORDER BY `rec_no`")));
        ed.setValue(0, QStringLiteral("name"), QStringLiteral("x"));
        // revert restores the values the row was loaded with and clears its modified state.
        ed.revert(0);
        QVERIFY(!ed.isModified(0));
        QCOMPARE(ed.value(0, QStringLiteral("name")).toString(), QStringLiteral("Монитор пациента"));
        // Reverting an appended row that was never posted removes it, so the count returns to the
        // two loaded rows.
        ed.revert(ed.append());
        QCOMPARE(ed.rowCount(), 2);
    }

    // Rows read past the driver are the driver's own values: types, typed nulls, exact text of
    // decimals and doubles, extremes of every integer, texts and bytes as stored.
    void directReadGivesTheDriversValues()
    {
        // One column per type: signed and unsigned integers, decimal, double and float, texts,
        // bytes, YEAR and ENUM.
        QVERIFY(db().execute(QStringLiteral(
                    "CREATE TABLE `kinds` (`k` INT PRIMARY KEY, `ti` TINYINT, `tu` TINYINT UNSIGNED, `sm` SMALLINT, "
                    "`iu` INT UNSIGNED, `bi` BIGINT, `bu` BIGINT UNSIGNED, `de` DECIMAL(19,8), `do` DOUBLE, `fl` FLOAT, "
                    "`vc` VARCHAR(50), `tx` TEXT, `vb` VARBINARY(20), `bl` BLOB, `yr` YEAR, `en` ENUM('а','б'))")) >= 0);
        // Row 1 holds the minimum of each signed type and the maximum of each unsigned one. Row 2
        // is all NULL. Row 3 holds the other extremes, empty bytes, a padded string and a CR-LF
        // text. Three rows must be inserted.
        QVERIFY(db().execute(QStringLiteral(
                    "INSERT INTO `kinds` VALUES "
                    "(1,-128,255,-32768,4294967295,-9223372036854775808,18446744073709551615,-12345678901.12345678,"
                    "0.1+0.2,1.5,'Монитор «№1»','',X'00FF10',X'',1999,'б'),"
                    "(2,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL),"
                    "(3,127,0,32767,0,9223372036854775807,0,0.00000001,-1e308,-3.4e38,' x ','многострочный\r\nтекст',"
                    "X'',X'DEADBEEF',2155,'а')")) == 3);
        const QString sql = QStringLiteral("SELECT * FROM `kinds` ORDER BY `k`");
        // Two separate queries run the same statement: one is read with next and value, the other
        // with readRowsDirect.
        QSqlQuery viaDriver, direct;
        QVERIFY(runStatement(viaDriver, db().database(), sql));
        QVERIFY(runStatement(direct, db().database(), sql));
        // An empty optional means readRowsDirect declined to read the result. Otherwise it holds
        // every row as a list of values.
        const std::optional<QList<QVariantList>> rows = readRowsDirect(direct);
        QVERIFY(rows);
        QCOMPARE(rows->size(), 3);
        for (const QVariantList &row : *rows) {
            QVERIFY(viaDriver.next());
            QCOMPARE(row.size(), viaDriver.record().count());
            for (int c = 0; c < row.size(); ++c) {
                const QVariant expected = viaDriver.value(c);
                const QString where = QStringLiteral("row %1, %2").arg(viaDriver.value(0).toInt()).arg(viaDriver.record().fieldName(c));
                // The type, the null state and the value must each match. A NULL must be a null of
                // the driver's own type, not an untyped QVariant.
                QVERIFY2(row.at(c).metaType() == expected.metaType(), qPrintable(where));
                QVERIFY2(row.at(c).isNull() == expected.isNull(), qPrintable(where));
                QVERIFY2(row.at(c) == expected, qPrintable(where + QStringLiteral(": ") + row.at(c).toString()));
            }
        }
        // The direct read returned as many rows as the driver yields.
        QVERIFY(!viaDriver.next());

        // What it leaves to the driver: dates, a prepared statement.
        QSqlQuery dates, prepared;
        QVERIFY(runStatement(dates, db().database(), QStringLiteral("SELECT CURDATE()")));
        // A date in the result makes readRowsDirect give nothing, leaving the read to the driver.
        QVERIFY(!readRowsDirect(dates));
        // The final true runs the statement as a prepared statement, which readRowsDirect also
        // declines.
        QVERIFY(runStatement(prepared, db().database(), sql, {}, true));
        QVERIFY(!readRowsDirect(prepared));
    }
};

QTEST_GUILESS_MAIN(TestRowEditor)
#include "tst_roweditor.moc"
