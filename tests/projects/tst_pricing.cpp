#include "pricing.h"
#include "testdb.h"

#include <QtTest>

#include <cmath>

namespace {

std::optional<double> opt(double v)
{
    return std::isnan(v) ? std::nullopt : std::optional<double>(v);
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

    // Lines on screen and in documents. NaN stands for an empty column.
    void lines_data()
    {
        QTest::addColumn<bool>("document");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("valuta");
        QTest::addColumn<double>("sd");
        QTest::addColumn<double>("bd");
        QTest::addColumn<double>("count");
        QTest::addColumn<QString>("final");
        QTest::addColumn<double>("usd");
        QTest::addColumn<double>("eur");
        QTest::addColumn<double>("koef");
        QTest::addColumn<bool>("round");
        QTest::addColumn<double>("price2");
        QTest::addColumn<double>("finalprice");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("profit");
        const double none = std::nan("");
        QTest::newRow("100 USD to rubles, +2 %") << false << 100.0 << "USD" << 10.0 << 30.0 << 2.0 << "RUB" << 90.0 << 100.0
                                                 << 1.02 << true << 9180.0 << 8262.0 << 16524.0 << 3672.0;
        QTest::newRow("the same in USD: no conversion, no 2 %") << false << 100.0 << "USD" << 10.0 << 30.0 << 2.0 << "USD" << 90.0
                                                                << 100.0 << 1.02 << true << 100.0 << 90.0 << 180.0 << 40.0;
        QTest::newRow("10.5 rubles half to even") << false << 10.5 << "RUB" << none << none << 3.0 << "RUB" << 90.0 << 100.0 << 1.02
                                                  << true << 10.5 << 10.0 << 30.0 << 0.0;
        QTest::newRow("gbp counts as rubles, gets 2 %") << false << 100.0 << "gbp" << 0.0 << 0.0 << 1.0 << "RUB" << 90.0 << 100.0
                                                        << 1.02 << false << 102.0 << 102.0 << 102.0 << 0.0;
        QTest::newRow("empty discount and count") << false << 50.0 << "RUB" << none << 20.0 << none << "RUB" << 90.0 << 100.0
                                                  << 1.02 << true << 50.0 << 50.0 << 50.0 << 10.0;
        QTest::newRow("110 USD at 90/100 in EUR") << false << 110.0 << "USD" << 0.0 << 0.0 << 1.0 << "EUR" << 90.0 << 100.0 << 1.02
                                                  << false << 110.0 * 90 / 100 * 1.02 << 110.0 * 90 / 100 * 1.02
                                                  << 110.0 * 90 / 100 * 1.02 << 0.0;
        QTest::newRow("plain rate") << false << 100.0 << "USD" << 10.0 << 30.0 << 2.0 << "RUB" << 90.0 << 100.0 << 1.0 << true
                                    << 9000.0 << 8100.0 << 16200.0 << 3600.0;
        QTest::newRow("document: EUR 10 at 90 with 1.02") << true << 10.0 << "EUR" << none << none << none << "RUB" << 30.0
                                                          << 90.0 << 1.02 << false << 918.0 << 918.0 << 918.0 << 0.0;
        QTest::newRow("document: 100 USD line") << true << 100.0 << "USD" << 10.0 << 30.0 << 2.0 << "RUB" << 90.0 << 100.0 << 1.02
                                                << true << 9180.0 << 8262.0 << 16524.0 << 3672.0;
        // Documents discount the price rounded to kopecks, the screen the exact one.
        QTest::newRow("document: kopecks first") << true << 33.335 << "RUB" << 50.0 << 0.0 << 1.0 << "USD" << 1.0 << 1.0 << 1.0
                                                 << false << 33.34 << 16.67 << 16.67 << 16.67 - 33.34;
        QTest::newRow("screen: no kopeck rounding") << false << 33.335 << "RUB" << 50.0 << 0.0 << 1.0 << "USD" << 1.0 << 1.0
                                                    << 1.0 << false << 33.335 << 33.335 * 0.5 << 33.335 * 0.5
                                                    << (33.335 * 0.5 - 33.335) * 1;
        QTest::newRow("document: rounding to whole before discount") << true << 10.6 << "RUB" << 10.0 << 0.0 << 1.0 << "RUB"
                                                                     << 1.0 << 1.0 << 1.0 << true << 11.0 << 10.0 << 10.0
                                                                     << 11.0 * 0.9 - 11.0;
    }
    void lines()
    {
        QFETCH(bool, document);
        QFETCH(double, price);
        QFETCH(QString, valuta);
        QFETCH(double, sd);
        QFETCH(double, bd);
        QFETCH(double, count);
        QFETCH(QString, final);
        QFETCH(double, usd);
        QFETCH(double, eur);
        QFETCH(double, koef);
        QFETCH(bool, round);
        const LineInput in{opt(price), opt(sd), opt(bd), opt(count), valuta};
        const PricingOptions o{final, usd, eur, koef, round};
        const LineValues v = document ? documentLine(in, 3, o) : screenLine(in, 3, o);
        QCOMPARE(v.num, 3);
        QTEST(v.price2, "price2");
        QTEST(v.finalprice, "finalprice");
        QTEST(v.total, "total");
        QTEST(v.profit, "profit");
    }

    void rateOfZeroIsNotFinite()
    {
        const LineValues v = screenLine({100.0, {}, {}, 1.0, QStringLiteral("RUB")}, 1, {QStringLiteral("USD"), 0, 100, 1.02, true});
        QVERIFY(!v.isFinite());
    }

    // Totals of the same lines as the database sums them.
    void totalsFromDatabase()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        // 100 USD x2 at 10 %/30 %: 16524 / 12852 rubles; 10 EUR: 1000 x 1.02; 10.5 RUB x3: 31.5;
        // "gbp" is not in the totals; empty discounts add nothing; "usd" counts as USD under the
        // column's collation; project 2 is another project.
        const QString lines = QStringLiteral(
            "INSERT INTO `orv_projecthardware` (`project_no`,`price`,`valuta`,`count`,`salediscount`,`buydiscount`) VALUES "
            "(1,100,'USD',2,10,30),(1,10,'EUR',1,0,0),(1,10.5,'RUB',3,0,0),(1,100,'gbp',1,0,0),"
            "(1,100,'RUB',1,NULL,NULL),(1,1000,'usd',1,0,0),(2,999,'RUB',1,0,0)");
        QCOMPARE(t.db().execute(lines), 7);
        const auto sums = querySums(t.db(), 1);
        QVERIFY(sums);
        QCOMPARE(sums->saleUSD, 1180.0);
        QCOMPARE(sums->purchUSD, 1140.0);
        QCOMPARE(sums->saleEUR, 10.0);
        QCOMPARE(sums->saleRUB, 31.5);
        PricingOptions o{QStringLiteral("RUB"), 90, 100, 1.02, true};
        ProjectTotals totals = computeTotals(*sums, o);
        QCOMPARE(totals.sale, ::roundHalfEven((1180.0 * 90 * 1.02 + 10.0 * 100 * 1.02) + 31.5));
        QCOMPARE(totals.purchase, ::roundHalfEven((1140.0 * 90 * 1.02 + 10.0 * 100 * 1.02) + 31.5));
        o.roundPrice = false;
        o.koef = 1;
        totals = computeTotals(*sums, o);
        QCOMPARE(totals.sale, (1180.0 * 90 + 1000.0) + 31.5);

        // The one-line example alone: 16524 and 12852 rubles.
        QCOMPARE(t.db().execute(QStringLiteral("DELETE FROM `orv_projecthardware` WHERE `price`<>100 OR `valuta`<>'USD'")), 6);
        totals = computeTotals(*querySums(t.db(), 1), {QStringLiteral("RUB"), 90, 100, 1.02, true});
        QCOMPARE(totals.sale, 16524.0);
        QCOMPARE(totals.purchase, 12852.0);
        QCOMPARE(totals.profit(), 3672.0);

        updateRublePrices(t.db(), 1, 90, 100);
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT `price_rub` FROM `orv_projecthardware`")).toDouble(), 9000.0);
        QVERIFY(storeCost(t.db(), 1, 16524.0));
        QVERIFY(!costChanged(16524.0, 16524.001));
        QVERIFY(costChanged(16524.0, 16523.99));
    }
};

QTEST_GUILESS_MAIN(TestPricing)
#include "tst_pricing.moc"
