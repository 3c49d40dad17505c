/*
 * Checks that values bound by name to statements run through TfrmUniversal reach a
 * MySQL-compatible server and come back unchanged, and that placeholder substitution skips quotes
 * and comments. A single TestDatabase is created once, and every test reaches its connection
 * through t->db(). Session sql_mode persists on that connection, so each test sets the backslash
 * mode it needs before running SQL. statementcount tallies taken before and after a call show how
 * many statements and prepares that call sent.
 */
#include "frmuniversal.h"
#include "statementcount.h"
#include "testdb.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <limits>

// Values bound to a statement are written into its text by the client library's quoting. Each
// must reach the server and come back exactly, in both quoting modes, and nothing in a value or
// in the statement's quotes and comments may change what the statement does.
class TestBoundText : public QObject
{
    Q_OBJECT

    static bool setBackslashEscapes(TfrmUniversal &db, bool on)
    {
        QSqlQuery q;
        // The whole session sql_mode is replaced, so both settings keep strict mode. Only the
        // second adds NO_BACKSLASH_ESCAPES, under which a backslash inside quotes is an ordinary
        // character and only a doubled quote escapes a quote.
        return db.exec(q, on ? QStringLiteral("SET SESSION sql_mode='STRICT_TRANS_TABLES'")
                             : QStringLiteral("SET SESSION sql_mode='STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES'"));
    }

    // A null expectation needs a null read, and a null read fails any other expectation. Text,
    // DECIMAL and integer cases fall to the string comparison, so the qlonglong minimum must read
    // back as "-9223372036854775808".
    static bool sameValue(const QVariant &read, const QVariant &expected)
    {
        if (expected.isNull())
            return read.isNull();
        if (read.isNull())
            return false;
        switch (expected.typeId()) {
        case QMetaType::QByteArray:
            return read.toByteArray() == expected.toByteArray();
        case QMetaType::Double:
            return read.toDouble() == expected.toDouble(); // DOUBLE comes as its shortest text
        case QMetaType::QDate:
            return read.toDate() == expected.toDate();
        case QMetaType::QTime:
            return read.toTime() == expected.toTime();
        case QMetaType::QDateTime:
            return read.toDateTime() == expected.toDateTime();
        default:
            return read.toString() == expected.toString();
        }
    }

    // Created in initTestCase and released in cleanupTestCase, so every test function shares one
    // connection and its session state.
    std::unique_ptr<TestDatabase> t;

private Q_SLOTS:
    void initTestCase()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        // utf8mb4 is needed for the four-byte characters. DATETIME(3) and TIME(3) keep the
        // milliseconds the date and time rows carry, such as 789 and 5.
        QVERIFY(t->db().execute(QStringLiteral("CREATE TABLE `scratch` (`id` INT PRIMARY KEY, `t` LONGTEXT, `b` LONGBLOB, "
                                               "`d` DATE, `dt` DATETIME(3), `tm` TIME(3), `money` DECIMAL(20,6), `dbl` DOUBLE, "
                                               "`i` BIGINT, `u` BIGINT UNSIGNED, `flag` TINYINT) CHARSET utf8mb4")) >= 0);
    }
    void cleanupTestCase() { t.reset(); }

    void valuesRoundTrip_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        const auto row = [](const char *name, const char *column, const QVariant &value, const QVariant &expected = {}) {
            // A missing expectation is an invalid QVariant, so the value itself becomes the
            // expectation. The bool rows pass 1 and 0 instead, because TINYINT reads back as a
            // number.
            QTest::newRow(name) << QString::fromLatin1(column) << value << (expected.isValid() ? expected : value);
        };
        row("quote", "t", QStringLiteral("O'Brien ''"));
        row("trailing backslash", "t", QStringLiteral("C:\\Temp\\"));
        row("statement fragment", "t", QStringLiteral("\\'); DELETE FROM `scratch`; -- "));
        row("wildcards", "t", QStringLiteral("100%_done LIKE '%'"));
        row("escape-like text", "t", QStringLiteral("\\0 \\n \\\\ \\% \\Z"));
        row("control characters", "t", QStringLiteral("tab\there\nline\r\x1a\""));
        row("nul", "t", QString(QStringLiteral("a\0b")));
        row("four-byte utf-8", "t", QStringLiteral("𝄞 😀 Ёжик «ёлка»"));
        row("placeholder in a value", "t", QStringLiteral(":v ':v' -- :v"));
        // 300000 copies of one character, each two bytes in UTF-8, followed by a quote. This tests
        // escaping at the far end of a long value.
        row("long text", "t", QString(300000, QChar(0x044F)) + QLatin1Char('\''));
        // Empty but not null: it must come back as non-null empty text, unlike the null text row
        // below, which must come back NULL.
        row("empty text", "t", QString(QLatin1String("")));
        QByteArray all;
        // All 256 byte values in order, including NUL, quote and backslash, so that every byte
        // passes through the blob quoting.
        for (int b = 0; b < 256; ++b)
            all += char(b);
        row("every byte", "b", all);
        // Non-null and empty, in contrast with the null bytes row, which is expected to read back
        // as NULL.
        row("empty bytes", "b", QByteArray(""));
        row("date", "d", QDate(2026, 12, 14));
        row("date and time", "dt", QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6, 789)));
        row("time", "tm", QTime(23, 59, 58, 5));
        row("money as text", "money", QStringLiteral("12345678901234.123456"));
        row("small money", "money", QStringLiteral("-0.000001"));
        row("double", "dbl", 0.1);
        row("double sum", "dbl", 0.1 + 0.2);
        row("large double", "dbl", 1e300);
        row("tiny double", "dbl", -2.5e-300);
        // The float is widened when bound, so the expectation is double(0.1f), about
        // 0.10000000149, not 0.1.
        row("float", "dbl", QVariant(0.1f), QVariant(double(0.1f)));
        row("int", "i", -42);
        row("long long min", "i", std::numeric_limits<qlonglong>::min());
        row("long long max", "i", std::numeric_limits<qlonglong>::max());
        row("unsigned max", "u", std::numeric_limits<qulonglong>::max());
        row("true", "flag", true, 1);
        row("false", "flag", false, 0);
        // NULL of every type, and the values the driver's binding took as NULL.
        for (const QMetaType type : {QMetaType::fromType<int>(), QMetaType::fromType<qlonglong>(), QMetaType::fromType<double>(),
                                     QMetaType::fromType<bool>(), QMetaType::fromType<QString>(), QMetaType::fromType<QByteArray>(),
                                     QMetaType::fromType<QDate>(), QMetaType::fromType<QDateTime>(), QMetaType::fromType<QTime>()})
            QTest::newRow(qPrintable(QStringLiteral("null ") + QString::fromLatin1(type.name()))) << "t" << QVariant(type) << QVariant();
        QTest::newRow("null text") << "t" << QVariant(QString()) << QVariant();
        QTest::newRow("null bytes") << "b" << QVariant(QByteArray()) << QVariant();
        QTest::newRow("invalid date") << "d" << QVariant(QDate()) << QVariant();
        QTest::newRow("invalid date and time") << "dt" << QVariant(QDateTime()) << QVariant();
    }
    void valuesRoundTrip()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        REQUIRE_DB(*t);
        TfrmUniversal &db = t->db();
        // The same value is written and read under each quoting mode, because backslash handling
        // differs between the two.
        for (const bool escapes : {true, false}) {
            QVERIFY(setBackslashEscapes(db, escapes));
            const QString where = escapes ? QStringLiteral("backslash escapes") : QStringLiteral("NO_BACKSLASH_ESCAPES");
            // Clears the row from the previous mode or data row; otherwise inserting id 1 again
            // would break the primary key.
            QVERIFY(db.execute(QStringLiteral("DELETE FROM `scratch`")) >= 0);
            const StatementTally before = statementcount::tally();
            QVERIFY2(db.execute(QStringLiteral("INSERT INTO `scratch` (`id`, `%1`) VALUES (1, :v)").arg(column), {{QStringLiteral("v"), value}}) == 1,
                     qPrintable(where + QStringLiteral(": ") + db.lastError()));
            // One statement, not prepared first.
            QCOMPARE(statementcount::tally() - before, (StatementTally{1, 0, 0}));
            QSqlQuery back;
            // <=> is NULL-safe equality, so it yields 1 even when both sides are NULL. This lets
            // the check below also hold for the null rows.
            QVERIFY(db.exec(back, QStringLiteral("SELECT `%1`, `%1` <=> :v FROM `scratch`").arg(column), {{QStringLiteral("v"), value}}));
            QVERIFY(back.next());
            QVERIFY2(sameValue(back.value(0), expected), qPrintable(where + QStringLiteral(": ") + back.value(0).toString().left(80)));
            // The same value written again compares equal to what is stored.
            QVERIFY2(back.value(1).toInt() == 1, qPrintable(where));
        }
    }

    // Bytes too large to travel as text (twice their size) still go, as a prepared statement.
    void largeBytesTravelPrepared()
    {
        REQUIRE_DB(*t);
        TfrmUniversal &db = t->db();
        // The previous test can leave NO_BACKSLASH_ESCAPES set, because its last loop pass turns
        // it on.
        QVERIFY(setBackslashEscapes(db, true));
        QVERIFY(db.execute(QStringLiteral("CREATE TEMPORARY TABLE `bytes` (`b` LONGBLOB)")) >= 0);
        // 3 << 20 is 3145728 bytes, a multiple of 4, so the fill below covers the buffer exactly
        // with 786432 words.
        QByteArray big(3 << 20, Qt::Uninitialized);
        // The fixed seed makes the blob the same on every run.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(big.data()), big.size() / 4);
        const StatementTally before = statementcount::tally();
        QCOMPARE(db.execute(QStringLiteral("INSERT INTO `bytes` VALUES (:b)"), {{QStringLiteral("b"), big}}), 1);
        QCOMPARE((statementcount::tally() - before).prepares, 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT `b` FROM `bytes`")).toByteArray(), big);
    }

    // Only placeholders outside quotes and comments are replaced; one without a value fails the
    // statement before it runs instead of leaving it as it was.
    void placeholders_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("row"); // the first row's values; empty: the statement fails
        // The single- and double-quoted :v stay literal text. Only the bare :v becomes 7.
        QTest::newRow("in a text") << "SELECT ':v', \":v\", :v" << QStringList{":v", ":v", "7"};
        QTest::newRow("in a name") << "SELECT `:v`.`x` FROM (SELECT :v AS `x`) AS `:v`" << QStringList{"7"};
        // Under backslash escapes, \' does not close the first text, so :v stays inside it. The
        // doubled quote in 'it''s :w' likewise hides :w.
        QTest::newRow("after an escaped quote") << "SELECT 'a\\':v', 'it''s :w', :v" << QStringList{"a':v", "it's :w", "7"};
        // :w appears only inside the -- and # comments. If it were replaced, the missing value
        // would fail the statement.
        QTest::newRow("line comments") << "SELECT :v -- :w\n, 1 # :w\n" << QStringList{"7", "1"};
        QTest::newRow("block comment") << "SELECT /* :w ' */ :v" << QStringList{"7"};
        QTest::newRow("twice") << "SELECT :v + :v" << QStringList{"14"};
        QTest::newRow("after :=") << "SELECT @x:=:v" << QStringList{"7"};
        // With no space after it, "--" is not a comment, so this computes 1 - -7 = 8.
        QTest::newRow("minus minus is not a comment") << "SELECT 1--:v" << QStringList{"8"};
        QTest::newRow("no value") << "SELECT :v, :w" << QStringList{};
        QTest::newRow("no value after a text") << "SELECT 'x', :w" << QStringList{};
    }
    void placeholders()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, row);
        REQUIRE_DB(*t);
        TfrmUniversal &db = t->db();
        QVERIFY(setBackslashEscapes(db, true));
        QSqlQuery q;
        // Only v is bound. Any :w outside quotes and comments has no value and must fail the
        // statement.
        const bool ok = db.exec(q, sql, {{QStringLiteral("v"), 7}});
        if (row.isEmpty()) {
            QVERIFY(!ok);
            // The error must name the placeholder that had no value.
            QVERIFY2(db.lastError().contains(QStringLiteral(":w")), qPrintable(db.lastError()));
            return;
        }
        QVERIFY2(ok, qPrintable(db.lastError()));
        QVERIFY(q.next());
        QStringList read;
        for (int c = 0; c < q.record().count(); ++c)
            read << q.value(c).toString();
        QCOMPARE(read, row);
    }
};

// Runs the tests without a GUI application. The moc include that follows is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestBoundText)
#include "tst_boundtext.moc"
