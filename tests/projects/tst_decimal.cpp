#include "decimal.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>

// QtTest calls this overload to print Decimal values in failed QCOMPARE messages. It frees the
// qstrdup copy itself. Twelve places are printed so that close values stay distinguishable.
char *toString(const Decimal &d)
{
    return qstrdup(d.isValid() ? qPrintable(d.toString(12)) : "invalid");
}

namespace {

// Bad text becomes an invalid Decimal rather than an empty optional. Invalid never compares equal,
// so a typo in a test literal makes the comparison fail instead of passing silently.
Decimal dec(const char *text)
{
    return Decimal::fromText(QString::fromLatin1(text)).value_or(Decimal::invalid());
}

// "n/d" or a decimal text.
Decimal ratio(const char *numerator, const char *denominator)
{
    // An invalid part or a zero denominator gives an invalid quotient.
    return dec(numerator) / dec(denominator);
}

} // namespace

class TestDecimal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The limit is 38 significant digits, not 38 characters. Forty-two leading zeros before the 1
    // still parse, while 39 nonzero-led digits do not. "1e-05" is valid but shows 0.0000 because
    // it is rounded to four places.
    void fromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("shown"); // toString(4)
        QTest::newRow("money") << "11050.00" << true << "11050.0000";
        QTest::newRow("rate") << "98.1769" << true << "98.1769";
        QTest::newRow("negative") << "-0.50" << true << "-0.5000";
        QTest::newRow("plus, no integer part") << "+.5" << true << "0.5000";
        QTest::newRow("integer") << "7" << true << "7.0000";
        QTest::newRow("exponent") << "1e-05" << true << "0.0000";
        QTest::newRow("exponent up") << "1.5E3" << true << "1500.0000";
        QTest::newRow("38 digits") << "0.12345678901234567890123456789012345678" << true << "0.1235";
        QTest::newRow("many zeros before")
            << "0000000000000000000000000000000000000000001" << true << "1.0000";
        QTest::newRow("39 digits") << "123456789012345678901234567890123456789" << false << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("sign only") << "-" << false << "";
        QTest::newRow("point only") << "." << false << "";
        QTest::newRow("two points") << "1.2.3" << false << "";
        QTest::newRow("comma") << "1,5" << false << "";
        QTest::newRow("blank") << " 1" << false << "";
        QTest::newRow("letters") << "12abc" << false << "";
        QTest::newRow("bare exponent") << "1e" << false << "";
        QTest::newRow("huge exponent") << "1e99999" << false << "";
        QTest::newRow("nan") << "nan" << false << "";
    }
    // The "shown" column is only checked for valid rows; invalid rows leave it empty.
    void fromText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<Decimal> d = Decimal::fromText(text);
        QCOMPARE(d.has_value(), valid);
        if (valid)
            QTEST(d->toString(4), "shown");
    }

    // A double read from a DECIMAL(15,4) or (15,2) column gives the decimal back exactly.
    void fromDoubleRecoversColumnValues()
    {
        // These are the extremes and typical values of 15-digit columns with 4 or 2 places, plus
        // zero and a negative bound.
        const char *const edges[] = {
            "99999999999.9999",  "0.0001", "98.1769", "1084854.745", "9999999999999.99",
            "-99999999999.9999", "0.1",    "0"};
        for (const char *e : edges)
            QCOMPARE(Decimal::fromDouble(QByteArray(e).toDouble()), dec(e));
        // The fixed seed makes the 20000 cases repeat on every run. The scale alternates between 4
        // and 2 with the parity of i.
        QRandomGenerator rng(21);
        for (int i = 0; i < 20000; ++i) {
            // bounded(1e15) gives a double below 10^15, which is truncated to at most 15 digits of
            // scaled units, with a random sign.
            const qint64 units = qint64(rng.bounded(1e15)) * (rng.bounded(2) ? 1 : -1);
            const Decimal d = Decimal::fromScaled(units, i % 2 ? 4 : 2);
            // The value is printed at its own scale and parsed by Qt into a double, as a column
            // value would arrive. fromDouble must give the same Decimal back.
            QCOMPARE(Decimal::fromDouble(d.toString(i % 2 ? 4 : 2).toDouble()), d);
        }
        QVERIFY(!Decimal::fromDouble(std::nan("")).isValid());
        QVERIFY(!Decimal::fromDouble(std::numeric_limits<double>::infinity()).isValid());
    }

    void arithmeticIsExact()
    {
        QCOMPARE(dec("0.1") + dec("0.2"), dec("0.3"));
        // Division keeps the exact third instead of rounding it, so multiplying by 3 gives exactly
        // 1.
        QCOMPARE(Decimal(1) / 3 * 3, Decimal(1));
        // 1.25 rubles in dollars at 3 with 2 %: exactly 0.425, a tie at the kopeck.
        QCOMPARE(dec("1.25") / dec("3.0000") * dec("1.02"), dec("0.425"));
        QCOMPARE(dec("11050.00") * dec("98.1769"), dec("1084854.745"));
        QCOMPARE(dec("10") - dec("12.5"), dec("-2.5"));
        QCOMPARE(Decimal(-7) / -2, dec("3.5"));
        QVERIFY(dec("0.1") < dec("0.10001"));
        // One third exceeds its 31-digit truncation, so no precision is lost at that length.
        QVERIFY(Decimal(1) / 3 > dec("0.3333333333333333333333333333333"));
        QVERIFY(Decimal(-1) / 3 < Decimal(0));
    }

    // Values too large for cross products are still compared and multiplied exactly.
    void largeValues()
    {
        // Numerators and denominators near 10^32 make cross products near 10^64, beyond a 128-bit
        // integer. The comparisons must still be exact.
        const Decimal big = ratio("100000000000000000000000000000001", "100000000000000000000000000000000");
        const Decimal bigger =
            ratio("100000000000000000000000000000002", "100000000000000000000000000000001");
        // 1 + 1/(10^32 + 1) is less than 1 + 1/10^32.
        QVERIFY(bigger < big);
        QVERIFY(big > bigger);
        QVERIFY(big != bigger);
        // Doubling both parts gives an equal value.
        QCOMPARE(big, ratio("200000000000000000000000000000002", "200000000000000000000000000000000"));
        // Common factors cancel before the product overflows.
        const Decimal third = ratio("100000000000000000000", "3");
        // (10^20/3) × (3/10^20): the factors cancel crosswise, so the product is exactly 1.
        QCOMPARE(third * (Decimal(3) / dec("100000000000000000000")), Decimal(1));
        QCOMPARE(third + third + third, dec("100000000000000000000"));
        // Too large to keep: invalid, and it stays so.
        const Decimal huge = dec("10000000000000000000000000");
        // 10^25 squared is 10^50, far over 38 digits.
        QVERIFY(!(huge * huge).isValid());
        QVERIFY(!(huge * huge + 1).isValid());
        QVERIFY(!(Decimal(1) / 0).isValid());
        // Invalid behaves like NaN: it is not equal even to itself, and it is neither less nor
        // greater than anything.
        QVERIFY(!(Decimal::invalid() == Decimal::invalid()));
        QVERIFY(!(Decimal::invalid() < Decimal(1)) && !(Decimal::invalid() > Decimal(1)));
    }

    // Exact ties go to the even neighbour: 2.5 to 2, 3.5 to 4, 0.5 to 0. Non-ties go to the
    // nearest whole, so 2.5000001 gives 3 and -2/3 gives -1.
    void roundHalfEven_data()
    {
        QTest::addColumn<Decimal>("y");
        QTest::addColumn<Decimal>("expected");
        QTest::newRow("2.5") << dec("2.5") << Decimal(2);
        QTest::newRow("3.5") << dec("3.5") << Decimal(4);
        QTest::newRow("-2.5") << dec("-2.5") << Decimal(-2);
        QTest::newRow("-3.5") << dec("-3.5") << Decimal(-4);
        QTest::newRow("0.5") << dec("0.5") << Decimal(0);
        QTest::newRow("2.4999") << dec("2.4999") << Decimal(2);
        QTest::newRow("2.5000001") << dec("2.5000001") << Decimal(3);
        QTest::newRow("2/3") << Decimal(2) / 3 << Decimal(1);
        QTest::newRow("-1/3") << Decimal(-1) / 3 << Decimal(0);
        QTest::newRow("-2/3") << Decimal(-2) / 3 << Decimal(-1);
        QTest::newRow("7/2") << Decimal(7) / 2 << Decimal(4);
        QTest::newRow("whole") << Decimal(-5) << Decimal(-5);
    }
    void roundHalfEven()
    {
        QFETCH(Decimal, y);
        QTEST(y.roundHalfEven(), "expected");
    }

    // Ties at the last place go to even, so ...745 becomes .74 and ...775 becomes .78. -0.005
    // rounds to zero and is printed without a minus sign.
    void toString_data()
    {
        QTest::addColumn<Decimal>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("tie to even down") << dec("1084854.745") << 2 << "1084854.74";
        QTest::newRow("tie to even up") << dec("1076570.775") << 2 << "1076570.78";
        QTest::newRow("no negative zero") << dec("-0.005") << 2 << "0.00";
        QTest::newRow("negative") << dec("-0.015") << 2 << "-0.02";
        QTest::newRow("third") << Decimal(2) / 3 << 2 << "0.67";
        QTest::newRow("whole") << dec("2.5") << 0 << "2";
        QTest::newRow("padded") << dec("1.02") << 4 << "1.0200";
        QTest::newRow("below one") << dec("0.07") << 2 << "0.07";
    }
    void toString()
    {
        QFETCH(Decimal, value);
        QFETCH(int, decimals);
        QTEST(value.toString(decimals), "text");
        // rounded(n) must equal the printed text parsed back, so the two stay in step.
        QCOMPARE(value.rounded(decimals), dec(qPrintable(value.toString(decimals))));
    }

    void toDouble()
    {
        QCOMPARE(dec("1084854.74").toDouble(), 1084854.74);
        QCOMPARE((Decimal(1) / 3).toDouble(), 1.0 / 3);
        QCOMPARE(dec("-98.1769").toDouble(), -98.1769);
        // An invalid value reads as NaN and prints as an empty string.
        QVERIFY(std::isnan(Decimal::invalid().toDouble()));
        QVERIFY(Decimal::invalid().toString(2).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDecimal)
#include "tst_decimal.moc"
