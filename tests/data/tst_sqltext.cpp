/*
 * Tests the helpers that put values into SQL statement text: number and date formatting, string
 * quoting with and without backslash escapes, Cyrillic transliteration and LIKE patterns for a
 * contains search. The pure conversions are table-driven through the _data slots. quotingRoundTrip
 * and likeContains run the built statements against a test database, setting the session's
 * sql_mode to match the escapes flag, so the helpers' output is checked against how the server
 * itself parses it.
 */
#include "sqltext.h"
#include "testdb.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <limits>

class TestSqlText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A Russian default locale writes a comma as the decimal separator, so the float cases show
    // that FloatToMySQL does not follow the locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void floatToMySQL_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("point, not the locale's comma") << 1234.5 << "1234.5";
        // Small values switch to scientific form: 0.000001 becomes 1E-6, while 0.00005 just above
        // the bound stays fixed.
        QTest::newRow("tiny is scientific") << 0.000001 << "1E-6";
        QTest::newRow("tiny with mantissa") << 0.0000015 << "1.5E-6";
        QTest::newRow("just above the tiny bound") << 0.00005 << "0.00005";
        QTest::newRow("integer has no decimals") << 1.0 << "1";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative") << -2.5 << "-2.5";
        // 0.1 + 0.2 is 0.30000000000000004 in binary; cut to 15 significant digits it reads 0.3.
        QTest::newRow("15 significant digits") << 0.1 + 0.2 << "0.3";
        QTest::newRow("largest fixed") << 999999999999999.0 << "999999999999999";
        QTest::newRow("exponent 15 is scientific") << 1e15 << "1E15";
        QTest::newRow("large") << 1e20 << "1E20";
        // Worked example: 123456789012345678 rounded to 15 significant digits is 1.23456789012346
        // with exponent 17.
        QTest::newRow("rounded mantissa") << 123456789012345678.0 << "1.23456789012346E17";
        QTest::newRow("kopecks") << 12345678.91 << "12345678.91";
        // NaN has no numeric literal, so the expected text is the NULL keyword.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "NULL";
    }
    void floatToMySQL()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(FloatToMySQL(value), expected);
    }

    void dateTimeForSQL()
    {
        // Only the date part is kept; the 14:30 time does not appear.
        QCOMPARE(DateTimeForSQL(QDateTime(QDate(2021, 3, 5), QTime(14, 30))), QStringLiteral("2021-03-05"));
        // Year 999 is padded with a zero to four digits.
        QCOMPARE(DateTimeForSQL(QDate(999, 12, 1)), QStringLiteral("0999-12-01"));
    }

    void quoting()
    {
        // A single quote inside the text is doubled within the enclosing quotes.
        QCOMPARE(sqlQuote(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
        // With escapes on, the text a\'b comes out as 'a\\''b': both the backslash and the quote
        // are doubled; with false only the quote is, for a server that treats backslash as an
        // ordinary character.
        QCOMPARE(sqlQuote(QStringLiteral("a\\'b")), QStringLiteral("'a\\\\''b'"));
        QCOMPARE(sqlQuote(QStringLiteral("a\\'b"), false), QStringLiteral("'a\\''b'"));
    }

    void translit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("surname") << "Иванов" << "ivanov";
        QTest::newRow("digraph and digits") << "Щука-2" << "shchuka-2";
        // The hard sign becomes an underscore and ё becomes yo.
        QTest::newRow("hard sign and yo") << "Объём" << "ob_yom";
        QTest::newRow("latin stays, lowered") << "Petrov" << "petrov";
        QTest::newRow("upper-case yo") << "ПЁТР" << "pyotr";
        // ь and ъ both map to an underscore, hence the two underscores around y; щ gives the four
        // letters shch.
        QTest::newRow("whole alphabet") << "абвгдеёжзийклмнопрстуфхцчшщьыъэюя"
                                        << "abvgdeyozhziyklmnoprstufhtschshshch_y_eyuya";
        QTest::newRow("punctuation and blanks stay") << "Эй, Юля!" << "ey, yulya!";
    }
    void translit()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Translit(text), expected);
    }

    // Hostile texts go into a statement built as text and come back unchanged, and nothing else
    // in the statement changes: the table is still there and holds exactly the rows inserted.
    void quotingRoundTrip()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        // Texts that test quoting: a backslash before a quote, a trailing backslash, a statement
        // fragment, LIKE wildcards, Cyrillic and typographic quotes, escape-like sequences,
        // control characters and a run of quotes.
        const QStringList texts = {
            QStringLiteral("O'Brien"),
            QStringLiteral("ends with a backslash\\"),
            QStringLiteral("\\'); DELETE FROM `orv_customers`; -- "),
            QStringLiteral("100%_done LIKE '%'"),
            QStringLiteral("Ёжик «ёлка» — ООО \"Ромашка\""),
            QStringLiteral("\\0 \\n \\\\ \\%"),
            QStringLiteral("tab\there\nnew line\r\x1a"),
            QStringLiteral("''''"),
        };
        // Each pass sets the session mode to match the escapes flag given to sqlQuote, so every
        // backslash written is read back as exactly one.
        for (bool escapes : {true, false}) {
            QSqlQuery mode(t.db().database());
            QVERIFY(mode.exec(escapes ? QStringLiteral("SET SESSION sql_mode='STRICT_TRANS_TABLES'")
                                      : QStringLiteral("SET SESSION sql_mode='STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES'")));
            // The table is emptied at the start of each pass, so the read-back compares only the
            // rows this pass inserted.
            QVERIFY(t.db().execute(QStringLiteral("DELETE FROM `orv_customers`")) >= 0);
            for (const QString &text : texts) {
                QSqlQuery q(t.db().database());
                // The name column gets at most the first 100 characters; only comment is read
                // back, and the failing text is the message if the insert fails.
                QVERIFY2(q.exec(QStringLiteral("INSERT INTO `orv_customers` (`name`,`comment`) VALUES (") +
                                sqlQuote(text.left(100), escapes) + QLatin1Char(',') + sqlQuote(text, escapes) +
                                QStringLiteral(")")),
                         qPrintable(text));
            }
            QSqlQuery back(t.db().database());
            // Ordering by rec_no gives the rows in insertion order, matching texts; a changed,
            // extra or missing row fails the comparison.
            QVERIFY(back.exec(QStringLiteral("SELECT `comment` FROM `orv_customers` ORDER BY `rec_no`")));
            QStringList read;
            while (back.next())
                read << back.value(0).toString();
            QCOMPARE(read, texts);
        }
    }

    // A search text finds the rows holding it: backslashes match themselves in both quoting
    // modes, "%" and "_" stay wildcards, quotes are data.
    void likeContains_data()
    {
        // Each case lists, in rec_no order, the stored comments that the search text must match.
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("path") << "C:\\Temp\\" << QStringList{"C:\\Temp\\"};
        QTest::newRow("lone backslash") << "\\" << QStringList{"C:\\Temp\\", "a\\b", "abc\\'; SELECT 1; --"};
        QTest::newRow("backslash before a letter") << "\\b" << QStringList{"a\\b"};
        QTest::newRow("statement fragment") << "abc\\'; SELECT 1; --" << QStringList{"abc\\'; SELECT 1; --"};
        QTest::newRow("quote") << "'" << QStringList{"abc\\'; SELECT 1; --"};
        // % matches any run of characters, so 0%d matches 100%_done through its 0 and the d after
        // it.
        QTest::newRow("percent is a wildcard") << "0%d" << QStringList{"100%_done"};
        // _ matches exactly one character, so a_b matches the three characters a, backslash, b and
        // not the two-letter ab.
        QTest::newRow("underscore is a wildcard") << "a_b" << QStringList{"a\\b"};
        QTest::newRow("plain") << "ab" << QStringList{"ab", "abc\\'; SELECT 1; --"};
    }
    void likeContains()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, found);
        TestDatabase t;
        REQUIRE_DB(t);
        // Rows go in through a bound parameter, so their text reaches the table without the
        // quoting under test.
        const QStringList rows = {"C:\\Temp\\", "a\\b", "ab", "abc\\'; SELECT 1; --", "100%_done"};
        for (const QString &r : rows)
            QCOMPARE(t.db().execute(QStringLiteral("INSERT INTO `orv_customers` (`comment`) VALUES (:c)"), {{"c", r}}), 1);
        for (bool escapes : {true, false}) {
            QSqlQuery mode(t.db().database());
            // An empty sql_mode keeps backslash escapes on, matching escapes=true.
            QVERIFY(mode.exec(escapes ? QStringLiteral("SET SESSION sql_mode=''")
                                      : QStringLiteral("SET SESSION sql_mode='NO_BACKSLASH_ESCAPES'")));
            QSqlQuery q(t.db().database());
            // On failure the server's error text is the message, since a pattern the server cannot
            // parse fails the statement.
            QVERIFY2(q.exec(QStringLiteral("SELECT `comment` FROM `orv_customers` WHERE `comment` LIKE ") +
                            sqlLikeContains(search, escapes) + QStringLiteral(" ORDER BY `rec_no`")),
                     qPrintable(q.lastError().text()));
            QStringList read;
            while (q.next())
                read << q.value(0).toString();
            QCOMPARE(read, found);
        }
    }
};

QTEST_GUILESS_MAIN(TestSqlText)
#include "tst_sqltext.moc"
