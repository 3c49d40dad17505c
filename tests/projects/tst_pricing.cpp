/*
 * Checks the pricing arithmetic: half-to-even rounding, line values for the screen and for
 * documents, stored numbers, project totals, the stored cost and the ruble prices the server would
 * write. Values are exact Decimals built from text, where "n/d" gives a fraction and an empty text
 * or "-" gives a missing column. Fixed table rows show single cases worked by hand, and
 * generatedLines compares 100 000 random lines against a separate Python computation, reading its
 * output record by record into projects, lines and totals. The last two tests use a database to
 * show that stored cost and ruble prices agree with what the Decimal arithmetic shows.
 */
#include "pricing.h"
#include "testdb.h"

#include <QProcess>
#include <QStandardPaths>
#include <QSqlQuery>
#include <QtTest>

// QTest prints a failed QCOMPARE of two Decimals through this overload; a valid value is written
// with 12 decimals, an invalid one as "invalid", and the text is copied with qstrdup because QTest
// releases the returned buffer itself.
char *toString(const Decimal &d)
{
    return qstrdup(d.isValid() ? qPrintable(d.toString(12)) : "invalid");
}

namespace {

// A decimal text or an exact fraction "n/d".
Decimal exact(QStringView text)
{
    // The text is split at the first slash, and each half is read on its own, so "1/3" becomes
    // Decimal 1 divided by Decimal 3; text that is not a number yields Decimal::invalid.
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return Decimal::fromText(text).value_or(Decimal::invalid());
    return exact(text.left(slash)) / exact(text.mid(slash + 1));
}

// An empty text or "-" is an empty column.
std::optional<Decimal> column(QStringView text)
{
    // A missing column is nullopt, which the pricing functions treat as an empty discount or
    // count.
    if (text.isEmpty() || text == u"-")
        return std::nullopt;
    return exact(text);
}

// The three rates are parsed exactly; the fields are final currency, dollar rate, euro rate,
// factor and the rounding switch.
PricingOptions options(const QString &final, const QString &usd, const QString &eur, const QString &koef, bool round)
{
    return {final, exact(usd), exact(eur), exact(koef), round};
}

// expected holds the values in the order generatedLines collects them for each line.
struct Case
{
    LineInput input;
    QList<Decimal> expected;
};

// Rates stay as text so that options can parse them again for each rounding variant.
struct Project
{
    QString final, usd, eur, koef;
    QList<Case> lines;
    QList<Decimal> totals; // sale, purchase without rounding, then with
};

// error is set only when the generator could not run or failed; summary keeps the whole "S"
// record.
struct Generated
{
    QList<Project> projects;
    QString summary;
    QString error;
};

// Runs the independent computation in Python; see pricing_cases.py for the format.
Generated generate(int lines)
{
    Generated g;
    // Without python3 on the path the test reports this error instead of checking anything.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        g.error = QStringLiteral("python3 not found");
        return g;
    }
    QProcess p;
    p.start(python, {TestDatabase::sourcePath(QStringLiteral("tests/projects/pricing_cases.py")), QStringLiteral("--lines"),
                     QString::number(lines)});
    // The generator gets up to 240 000 ms; a timeout, a crash or a non-zero exit all count as
    // failure, with its standard error attached.
    if (!p.waitForFinished(240000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        g.error = QStringLiteral("generator failed: ") + QString::fromUtf8(p.readAllStandardError());
        return g;
    }
    // The output's final newline leaves an empty last record, whose first field is "" and matches
    // no record kind.
    const QList<QByteArray> records = p.readAllStandardOutput().split('\n');
    for (const QByteArray &record : records) {
        const QStringList f = QString::fromLatin1(record).split(u' ');
        // "P" opens a project with final currency, dollar rate, euro rate and factor; each
        // following "L" and "T" record belongs to the project opened last, so the output must
        // start with a "P".
        if (f[0] == u"P") {
            g.projects.append({f[1], f[2], f[3], f[4], {}, {}});
        } else if (f[0] == u"L") {
            // An "L" record is "price valuta sd bd count" followed by the expected values; it is
            // reordered into LineInput as price, sd, bd, count, valuta, and a valuta of "-"
            // becomes an empty currency.
            Case c{{column(f[1]), column(f[3]), column(f[4]), column(f[5]), f[2] == u"-" ? QString() : f[2]}, {}};
            for (int i = 6; i < f.size(); ++i)
                c.expected.append(exact(f[i]));
            g.projects.last().lines.append(c);
        } else if (f[0] == u"T") {
            for (int i = 1; i < f.size(); ++i)
                g.projects.last().totals.append(exact(f[i]));
        } else if (f[0] == u"S") {
            g.summary = QString::fromLatin1(record);
        }
    }
    return g;
}

QString describe(const Case &c, const Project &p)
{
    // Builds the failure message for one case, with decimals to 4 places and "-" for a missing
    // column.
    const auto t = [](const std::optional<Decimal> &d) { return d ? d->toString(4) : QStringLiteral("-"); };
    return QStringLiteral("price %1 %2, discounts %3/%4, count %5, final %6 at %7/%8 x %9")
        .arg(t(c.input.price), c.input.valuta, t(c.input.salediscount), t(c.input.buydiscount), t(c.input.count), p.final,
             p.usd, p.eur, p.koef);
}

} // namespace

class TestPricing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundHalfEven_data()
    {
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("expected");
        // Exact halves go to the even neighbour, both above and below zero; 2.5000001 is not a
        // half and rounds up to 3.
        QTest::newRow("2.5") << 2.5 << 2.0;
        QTest::newRow("3.5") << 3.5 << 4.0;
        QTest::newRow("-2.5") << -2.5 << -2.0;
        QTest::newRow("10.5") << 10.5 << 10.0;
        QTest::newRow("2.5000001") << 2.5000001 << 3.0;
    }
    void roundHalfEven()
    {
        QFETCH(double, y);
        QFETCH(double, expected);
        QCOMPARE(::roundHalfEven(y), expected);
    }

    // Lines on screen and in documents. Texts are exact values ("n/d" for a fraction), "" an
    // empty column.
    void lines_data()
    {
        QTest::addColumn<bool>("document");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("valuta");
        QTest::addColumn<QString>("sd");
        QTest::addColumn<QString>("bd");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("final");
        QTest::addColumn<QString>("usd");
        QTest::addColumn<QString>("eur");
        QTest::addColumn<QString>("koef");
        QTest::addColumn<bool>("round");
        QTest::addColumn<QString>("price2");
        QTest::addColumn<QString>("finalprice");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("profit");
        // 100 USD at 90 with factor 1.02 is 9180; the 10 % sale discount leaves 8262, times 2
        // gives 16524, and the purchase at 30 % off, 6426 x 2 = 12852, leaves a profit of 3672.
        QTest::newRow("100 USD to rubles, +2 %") << false << "100" << "USD" << "10" << "30" << "2" << "RUB" << "90" << "100"
                                                 << "1.02" << true << "9180" << "8262" << "16524" << "3672";
        // With the line already in the final currency the price is taken as is, so the factor is
        // not applied either.
        QTest::newRow("the same in USD: no conversion, no 2 %") << false << "100" << "USD" << "10" << "30" << "2" << "USD"
                                                                << "90" << "100" << "1.02" << true << "100" << "90"
                                                                << "180" << "40";
        QTest::newRow("10.5 rubles half to even") << false << "10.5" << "RUB" << "" << "" << "3" << "RUB" << "90" << "100"
                                                  << "1.02" << true << "10.5" << "10" << "30" << "0";
        QTest::newRow("11.5 rubles half to even") << false << "11.5" << "RUB" << "0" << "0" << "1" << "RUB" << "90" << "100"
                                                  << "1.02" << true << "11.5" << "12" << "12" << "0";
        // An unknown currency converts like rubles but still gets the factor: 100 x 1.02 = 102.
        QTest::newRow("gbp counts as rubles, gets 2 %") << false << "100" << "gbp" << "0" << "0" << "1" << "RUB" << "90"
                                                        << "100" << "1.02" << false << "102" << "102" << "102" << "0";
        QTest::newRow("empty discount and count") << false << "50" << "RUB" << "" << "20" << "" << "RUB" << "90" << "100"
                                                  << "1.02" << true << "50" << "50" << "50" << "10";
        // 110 USD at 90 is 9900 rubles, divided by the euro rate 100 is 99, times 1.02 is 100.98.
        QTest::newRow("110 USD at 90/100 in EUR") << false << "110" << "USD" << "0" << "0" << "1" << "EUR" << "90" << "100"
                                                  << "1.02" << false << "100.98" << "100.98" << "100.98" << "0";
        QTest::newRow("plain rate") << false << "100" << "USD" << "10" << "30" << "2" << "RUB" << "90" << "100" << "1" << true
                                    << "9000" << "8100" << "16200" << "3600";
        QTest::newRow("document: EUR 10 at 90 with 1.02") << true << "10" << "EUR" << "" << "" << "" << "RUB" << "30" << "90"
                                                          << "1.02" << false << "918" << "918" << "918" << "0";
        QTest::newRow("document: 100 USD line") << true << "100" << "USD" << "10" << "30" << "2" << "RUB" << "90" << "100"
                                                << "1.02" << true << "9180" << "8262" << "16524" << "3672";
        // Documents discount the price rounded to kopecks, the screen the exact one.
        QTest::newRow("document: kopecks first") << true << "33.335" << "RUB" << "50" << "0" << "1" << "USD" << "1" << "1"
                                                 << "1" << false << "33.34" << "16.67" << "16.67" << "-16.67";
        QTest::newRow("screen: no kopeck rounding") << false << "33.335" << "RUB" << "50" << "0" << "1" << "USD" << "1" << "1"
                                                    << "1" << false << "33.335" << "16.6675" << "16.6675" << "-16.6675";
        // 10.6 becomes 11 before the 10 % discount, and 9.9 after it rounds to 10.
        QTest::newRow("document: rounding to whole before discount") << true << "10.6" << "RUB" << "10" << "0" << "1" << "RUB"
                                                                     << "1" << "1" << "1" << true << "11" << "10" << "10"
                                                                     << "-1.1";
        // Ties at the kopeck that binary floating point rounds the wrong way.
        QTest::newRow("document: 11 050.00 x 98.1769, half to even down")
            << true << "11050.00" << "USD" << "0" << "0" << "1" << "RUB" << "98.1769" << "100" << "1" << false
            << "1084854.74" << "1084854.74" << "1084854.74" << "0";
        QTest::newRow("document: 12 937.50 x 83.2132, half to even up")
            << true << "12937.50" << "EUR" << "0" << "0" << "2" << "RUB" << "90" << "83.2132" << "1" << false
            << "1076570.78" << "1076570.78" << "2153141.56" << "0";
        QTest::newRow("screen: the same tie is kept exact") << false << "11050.00" << "USD" << "0" << "0" << "1" << "RUB"
                                                            << "98.1769" << "100" << "1" << false << "1084854.745"
                                                            << "1084854.745" << "1084854.745" << "0";
        // With rounding on, the screen keeps price2 exact and rounds only the final price, to
        // whole rubles: 1084855.
        QTest::newRow("screen: rounding on rounds the exact price")
            << false << "11050.00" << "USD" << "0" << "0" << "1" << "RUB" << "98.1769" << "100" << "1" << true
            << "1084854.745" << "1084855" << "1084855" << "0";
        // 1.25 / 3 x 1.02 is 0.425 exactly, though 1/3 has no end in decimals or binary.
        QTest::newRow("document: tie after a division") << true << "1.25" << "RUB" << "0" << "0" << "1" << "USD" << "3"
                                                        << "100" << "1.02" << false << "0.42" << "0.42" << "0.42" << "0";
        // 1 ruble at 3 is 1/3 of a dollar; three of them total exactly 1, and with the 100 %
        // purchase discount the whole total is profit.
        QTest::newRow("screen: a third of a cent stays exact") << false << "1" << "RUB" << "0" << "100" << "3" << "USD" << "3"
                                                               << "100" << "1" << false << "1/3" << "1/3" << "1" << "1";
        // The price after discount in a document is a kopeck amount: price x count = total.
        QTest::newRow("document: discounted price in kopecks") << true << "33.34" << "RUB" << "7.5" << "0" << "11" << "RUB"
                                                               << "1" << "1" << "1" << false << "33.34" << "30.84"
                                                               << "339.24" << "-27.5055";
        // 0.25 at 50 % is 0.125, which goes down to the even 0.12, and three make 0.36.
        QTest::newRow("document: discounted tie to even") << true << "0.25" << "RUB" << "50" << "50" << "3" << "RUB" << "1"
                                                          << "1" << "1" << false << "0.25" << "0.12" << "0.36" << "0";
        QTest::newRow("screen: discounted price unrounded") << false << "33.34" << "RUB" << "7.5" << "0" << "11" << "RUB"
                                                            << "1" << "1" << "1" << false << "33.34" << "30.8395"
                                                            << "339.2345" << "-27.5055";
    }
    void lines()
    {
        QFETCH(bool, document);
        QFETCH(QString, price);
        QFETCH(QString, valuta);
        QFETCH(QString, sd);
        QFETCH(QString, bd);
        QFETCH(QString, count);
        QFETCH(QString, final);
        QFETCH(QString, usd);
        QFETCH(QString, eur);
        QFETCH(QString, koef);
        QFETCH(bool, round);
        QFETCH(QString, price2);
        QFETCH(QString, finalprice);
        QFETCH(QString, total);
        QFETCH(QString, profit);
        const LineInput in{column(price), column(sd), column(bd), column(count), valuta};
        const PricingOptions o = options(final, usd, eur, koef, round);
        // The same input and options go to documentLine or screenLine, both with line number 3,
        // which must come back in num.
        const LineValues v = document ? documentLine(in, 3, o) : screenLine(in, 3, o);
        QCOMPARE(v.num, 3);
        QCOMPARE(v.price2, exact(price2));
        QCOMPARE(v.finalprice, exact(finalprice));
        QCOMPARE(v.total, exact(total));
        QCOMPARE(v.profit, exact(profit));
    }

    // Column values as the driver and the grid's editors hand them over.
    void storedNumbers()
    {
        QCOMPARE(storedNumber(QVariant(QStringLiteral("98.1769"))), exact(u"98.1769"));
        // A double 12.35 must come back as exactly 12.35, not its binary expansion.
        QCOMPARE(storedNumber(QVariant(12.35)), exact(u"12.35"));
        QCOMPARE(storedNumber(QVariant(qlonglong(7))), Decimal(7));
        // A null value, a null string and a comma decimal all give no number.
        QVERIFY(!storedNumber(QVariant()));
        QVERIFY(!storedNumber(QVariant(QMetaType::fromType<QString>())));
        QVERIFY(!storedNumber(QVariant(QStringLiteral("12,35"))));
    }

    void rateOfZeroIsNotFinite()
    {
        // The line is in rubles and the final currency is USD at a dollar rate of 0, so the
        // conversion divides by zero and the result must report itself as not finite.
        const LineValues v = screenLine({Decimal(100), {}, {}, Decimal(1), QStringLiteral("RUB")}, 1,
                                        {QStringLiteral("USD"), 0, 100, Decimal::fromScaled(102, 2), true});
        QVERIFY(!v.isFinite());
    }

    // 100 000 random lines against the independent computation, both variants, with and
    // without rounding, and the project's ruble totals from its lines; in rubles the window's
    // total is the sum of the line totals it shows, to the kopeck.
    void generatedLines()
    {
        const Generated g = generate(100000);
        QVERIFY2(g.error.isEmpty(), qPrintable(g.error));
        qInfo("%s", qPrintable(g.summary)); // S lines kopeck-ties ruble-ties discount-kopeck-ties
        const QStringList s = g.summary.split(u' ');
        // The summary is "S lines kopeck-ties ruble-ties discount-kopeck-ties"; the test requires
        // at least 100 000 lines and at least one tie of each kind, so the rounding cases are
        // really exercised.
        QVERIFY(s.size() == 5 && s[1].toInt() >= 100000 && s[2].toInt() > 0 && s[3].toInt() > 0 && s[4].toInt() > 0);
        int checked = 0;
        for (const Project &p : g.projects) {
            Decimal shown(0);
            QList<LineInput> inputs;
            for (const Case &c : p.lines) {
                QList<Decimal> got;
                // Four variants per line give 14 values in the order the generator writes them:
                // four for the screen unrounded, only the final price and total for the screen
                // rounded, and four each for documents with and without rounding.
                for (const bool document : {false, true}) {
                    for (const bool round : {false, true}) {
                        const PricingOptions o = options(p.final, p.usd, p.eur, p.koef, round);
                        const LineValues v = document ? documentLine(c.input, 1, o) : screenLine(c.input, 1, o);
                        if (round && !document)
                            got << v.finalprice << v.total;
                        else
                            got << v.price2 << v.finalprice << v.total << v.profit;
                        // The unrounded screen totals, each taken to the kopeck, add up to what
                        // the window shows, which must equal the ruble sale total when the project
                        // is in rubles.
                        if (!document && !round)
                            shown = shown + v.total.rounded(2);
                    }
                }
                for (int i = 0; i < got.size(); ++i) {
                    // value(i) keeps a short expected list from indexing past its end, so a
                    // missing value shows up as a mismatch.
                    if (got[i] != c.expected.value(i))
                        QFAIL(qPrintable(QStringLiteral("line %1 (%2): value %3 is %4, expected %5")
                                             .arg(checked + 1)
                                             .arg(describe(c, p))
                                             .arg(i)
                                             .arg(got[i].toString(12), c.expected.value(i).toString(12))));
                }
                inputs << c.input;
                ++checked;
            }
            // The "T" record lists the sale and purchase unrounded, then rounded, in that order.
            const ProjectTotals plain = lineTotals(inputs, options(p.final, p.usd, p.eur, p.koef, false));
            const ProjectTotals rounded = lineTotals(inputs, options(p.final, p.usd, p.eur, p.koef, true));
            QCOMPARE(QList<Decimal>({plain.sale, plain.purchase, rounded.sale, rounded.purchase}), p.totals);
            if (p.final == u"RUB")
                QCOMPARE(plain.sale, shown);
        }
        QVERIFY(checked >= 100000);
    }

    // "Себестоимость" is what the lines cost, to the kopeck, however the sale prices are rounded;
    // "Прибыль" is the sale shown minus that cost. Lines: "price valuta sd bd count", ";" between.
    void costIsThePurchase_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<bool>("round");
        QTest::addColumn<QString>("sale");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("profit");
        // Rounded, 10.50 goes to the even 10, so the sale is 30 while the lines still cost 3 x
        // 10.50 = 31.50.
        QTest::newRow("10.50 x3 rounded down to 10") << "10.50 RUB 0 0 3" << true << "30" << "31.50" << "-1.50";
        QTest::newRow("the same unrounded") << "10.50 RUB 0 0 3" << false << "31.50" << "31.50" << "0";
        // 11.50 rounds up to 12, making the sale 30 + 12 = 42; the cost is 31.50 plus 11.50 at 10
        // % off, 10.35, which is 41.85.
        QTest::newRow("rounded up, bought at a discount")
            << "10.50 RUB 0 0 3;11.50 RUB 0 10 1" << true << "42" << "41.85" << "0.15";
        // 92.5140 x 1.02 = 94.36428 a dollar; bought at 3 % off: 91.5333516 x 7 = 640.7334612.
        QTest::newRow("a dollar line at +2 %") << "1 USD 5 3 7" << true << "630" << "640.73" << "-10.73";
        // Each line's cost is a kopeck amount, as the supplier bills it: 3 x 0.075 -> 3 x 0.08.
        QTest::newRow("a line's cost in kopecks") << "0.15 RUB 0 50 1;0.15 RUB 0 50 1;0.15 RUB 0 50 1" << false
                                                  << "0.45" << "0.24" << "0.21";
    }
    void costIsThePurchase()
    {
        QFETCH(QString, lines);
        QFETCH(bool, round);
        QList<LineInput> inputs;
        // Each line is "price valuta sd bd count", reordered into LineInput as price, sd, bd,
        // count, valuta.
        for (const QString &line : lines.split(u';')) {
            const QStringList f = line.split(u' ');
            inputs << LineInput{column(f[0]), column(f[2]), column(f[3]), column(f[4]), f[1]};
        }
        const ProjectTotals t =
            lineTotals(inputs, options(QStringLiteral("RUB"), QStringLiteral("92.5140"), QStringLiteral("100.3120"),
                                       QStringLiteral("1.02"), round));
        QFETCH(QString, sale);
        QFETCH(QString, cost);
        QFETCH(QString, profit);
        QCOMPARE(t.sale, exact(sale));
        QCOMPARE(t.purchase, exact(cost));
        QCOMPARE(t.profit(), exact(profit));
    }

    // The totals of a small project, the stored total and the ruble prices.
    void totalsOfTheLinesShown()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        // 100 USD x2 at 10 %/30 %: 16524 / 12852 rubles; 10 EUR: 1000 x 1.02 = 1020; 10.5 RUB x3:
        // 10 (to the even) x3 = 30, bought for 31.50; "gbp" shows as rubles with the factor: 102;
        // empty discounts are no discount: 100; "usd" is USD: 91800. Every line counts as the grid
        // shows it; the cost is what the lines cost, 105 905.50.
        const QList<LineInput> lines = {
            {Decimal(100), Decimal(10), Decimal(30), Decimal(2), QStringLiteral("USD")},
            {Decimal(10), Decimal(0), Decimal(0), Decimal(1), QStringLiteral("EUR")},
            {exact(u"10.5"), Decimal(0), Decimal(0), Decimal(3), QStringLiteral("RUB")},
            {Decimal(100), Decimal(0), Decimal(0), Decimal(1), QStringLiteral("gbp")},
            {Decimal(100), {}, {}, Decimal(1), QStringLiteral("RUB")},
            {Decimal(1000), Decimal(0), Decimal(0), Decimal(1), QStringLiteral("usd")}};
        PricingOptions o = options(QStringLiteral("RUB"), QStringLiteral("90"), QStringLiteral("100"), QStringLiteral("1.02"), true);
        const ProjectTotals totals = lineTotals(lines, o);
        // 16524 + 1020 + 30 + 102 + 100 + 91800 = 109576.
        QCOMPARE(totals.sale, Decimal(109576));
        // 12852 + 1020 + 31.50 + 102 + 100 + 91800 = 105905.50.
        QCOMPARE(totals.purchase, exact(u"105905.50"));
        QCOMPARE(totals.profit(), exact(u"3670.50"));
        // Whatever currency the grid shows, the ruble totals are those of the lines in rubles.
        o.finalCurrency = QStringLiteral("USD");
        // Only the grid's currency changes, and the ruble totals stay the same.
        QCOMPARE(lineTotals(lines, o).sale, Decimal(109576));
        // Without rounding, each line is taken to the kopeck as shown: 2 x 1 084 854.74, where the
        // sum before rounding would give 2 169 709.49.
        const QList<LineInput> ties = {{exact(u"11050.00"), Decimal(0), Decimal(0), Decimal(1), QStringLiteral("USD")},
                                       {exact(u"11050.00"), Decimal(0), Decimal(0), Decimal(1), QStringLiteral("USD")}};
        // Each line rounds to 1084854.74 first; rounding the sum 2169709.49 instead would give a
        // different answer.
        QCOMPARE(lineTotals(ties, options(QStringLiteral("RUB"), QStringLiteral("98.1769"), QStringLiteral("100"),
                                          QStringLiteral("1"), false))
                     .sale,
                 exact(u"2169709.48"));

        QCOMPARE(t.db().execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`price`,`valuta`,`count`) "
                                               "VALUES (1,100,'USD',2)")),
                 1);
        // One line is updated, and its ruble price is 100 x 90 = 9000, without the 1.02 factor.
        QCOMPARE(updateRublePrices(t.db(), 1, 90, 100), 1);
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT `price_rub` FROM `orv_projecthardware`")).toDouble(), 9000.0);

        // The stored total is the kopecks shown, half to even, not the server's half up.
        QCOMPARE(t.db().execute(QStringLiteral("INSERT INTO `orv_projects` (`rec_no`,`name`) VALUES (1,'1')")), 1);
        // 1084854.745 is stored as 1084854.74, half to even.
        QVERIFY(storeCost(t.db(), 1, exact(u"1084854.745")));
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT `cost` FROM `orv_projects` WHERE `rec_no`=1")).toString(),
                 QStringLiteral("1084854.74"));
        // A stored value equal to the kopeck rounding counts as unchanged: .745 against .74 and
        // 16524 against 16524.001 are not changes, while .75 and 16523.99 are.
        QVERIFY(!costChanged(exact(u"1084854.745"), 1084854.74));
        QVERIFY(costChanged(exact(u"1084854.745"), 1084854.75));
        QVERIFY(!costChanged(Decimal(16524), 16524.001));
        QVERIFY(costChanged(Decimal(16524), 16523.99));
        // An invalid total is not stored.
        QVERIFY(!storeCost(t.db(), 1, Decimal::invalid()));
    }

    // Opening a project skips the ruble-price statement when every line already holds its price:
    // the window's answer must be the server's for every line it answers for.
    void rublePricesAsTheServerSeesThem()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        // The rows cover upper, lower and mixed case currencies, a trailing space, a NULL price, a
        // NULL currency, a preset ruble price, an unknown currency, an accented currency, a tiny
        // price and a negative one.
        QCOMPARE(t.db().execute(QStringLiteral(
                     "INSERT INTO `orv_projecthardware` (`project_no`,`price`,`valuta`,`price_rub`) VALUES "
                     "(1,100,'USD',NULL),(1,0.1,'usd',NULL),(1,1234.57,'EUR ',NULL),(1,10.5,'RUB',NULL),(1,NULL,'RUB',5),"
                     "(1,NULL,'USD',NULL),(1,99.99,'GBP',1),(1,7,NULL,NULL),(1,12345678.91,'Usd',NULL),(1,3,'ÚSD',NULL),"
                     "(1,0.07,'EUR',NULL),(1,-2.5,'USD',NULL)")),
                 12);
        // The fourth column is the server's own verdict, true when the row is in a known currency
        // and its stored ruble price is not null-safe equal to the price it would compute;
        // rublePriceCurrent must be its negation wherever it gives an answer.
        const auto check = [&t](double usd, double eur, const char *when) {
            QSqlQuery q;
            QVERIFY(t.db().exec(q, QStringLiteral(
                                       "SELECT `valuta`,`price`,`price_rub`,`valuta` IN ('RUB','USD','EUR') AND NOT (`price_rub` <=> "
                                       "CASE `valuta` WHEN 'RUB' THEN `price` WHEN 'USD' THEN `price`*:usd ELSE `price`*:eur END) "
                                       "FROM `orv_projecthardware` ORDER BY `rec_no`"),
                                {{QStringLiteral("usd"), usd}, {QStringLiteral("eur"), eur}}));
            int told = 0;
            while (q.next()) {
                const std::optional<bool> current = rublePriceCurrent(q.value(0), q.value(1), q.value(2), usd, eur);
                // A row the function declines to judge is left to the server and not counted.
                if (!current)
                    continue;
                ++told;
                QVERIFY2(*current == !q.value(3).toBool(),
                         qPrintable(QStringLiteral("%1: %2 %3 %4").arg(QLatin1String(when), q.value(0).toString(),
                                                                      q.value(1).toString(), q.value(2).toString())));
            }
            QCOMPARE(told, 11); // all but the accented currency
        };
        // The check runs before any update, after writing prices at those rates, and again with
        // each rate moved, so both stale and current prices are covered.
        check(92.5071, 100.3333, "before");
        QVERIFY(updateRublePrices(t.db(), 1, 92.5071, 100.3333) > 0);
        check(92.5071, 100.3333, "written");
        check(92.5072, 100.3333, "dollar moved");
        check(92.5071, 0.0001, "euro moved");
    }
};

QTEST_GUILESS_MAIN(TestPricing)
#include "tst_pricing.moc"
