/*
 * Prices equipment lines and totals a project in Decimal. A line's price is converted to the final
 * currency, raised by koef when its currency differs, then discounted and rounded; screenLine and
 * documentLine differ only in where rounding happens. querySums has the database sum the stored
 * lines per currency and discount, and computeTotals turns those six sums into sale and purchase
 * totals with the project's rates. The remaining functions write ruble prices and the project cost
 * back.
 */
#include "pricing.h"

#include "frmuniversal.h"

#include <QSqlQuery>

#include <cfenv>
#include <cmath>

double roundHalfEven(double y)
{
    // nearbyint follows the rounding mode, which is to-nearest-even unless someone changed it.
    const int mode = std::fegetround();
    // The mode is switched only when it differs and is restored afterwards, so callers keep their
    // own rounding mode.
    if (mode != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(y);
    if (mode != FE_TONEAREST)
        std::fesetround(mode);
    return r;
}

// Decimal overload, delegating to Decimal::roundHalfEven.
Decimal roundHalfEven(const Decimal &y)
{
    return y.roundHalfEven();
}

Decimal convertCurrency(const Decimal &x, const QString &from, const QString &to, const Decimal &cursUSD,
                        const Decimal &cursEUR)
{
    // Equal codes return x untouched, whatever the rates.
    if (from == to)
        return x;
    Decimal r = x;
    // Converts to rubles first, then out of them: 100 USD to EUR at 30 and 40 gives 100 * 30 =
    // 3000, then 3000 / 40 = 75. Any other code counts as rubles on either side.
    if (from == QLatin1String("EUR"))
        r = r * cursEUR;
    else if (from == QLatin1String("USD"))
        r = r * cursUSD;
    if (to == QLatin1String("EUR"))
        r = r / cursEUR;
    else if (to == QLatin1String("USD"))
        r = r / cursUSD;
    return r;
}

std::optional<Decimal> storedNumber(const QVariant &v)
{
    // Null or invalid values give nullopt; otherwise the trimmed text goes to Decimal::fromText
    // and its result is returned as it is.
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    return Decimal::fromText(v.toString().trimmed());
}

bool LineValues::isFinite() const
{
    // num is not checked, only the four computed amounts.
    return price2.isValid() && finalprice.isValid() && total.isValid() && profit.isValid();
}

namespace {

struct Prepared
{
    Decimal p, sd, bd, n;
    QString c;
};

Prepared prepare(const LineInput &line)
{
    // Empty inputs fall back to price 0, no discounts, count 1 and rubles; the code is upper-cased
    // so "usd" matches "USD".
    return {line.price.value_or(0), line.salediscount.value_or(0), line.buydiscount.value_or(0),
            line.count.value_or(1), line.valuta.isEmpty() ? QStringLiteral("RUB") : line.valuta.toUpper()};
}

// The converted price before any rounding, with the factor for another currency.
Decimal converted(const Prepared &in, const PricingOptions &o)
{
    const Decimal x = convertCurrency(in.p, in.c, o.finalCurrency, o.cursUSD, o.cursEUR);
    // koef applies only across currencies: 10 USD to RUB at 30 with koef 1.02 gives 300 * 1.02 =
    // 306, while a ruble line into rubles stays as it is.
    return in.c != o.finalCurrency ? x * o.koef : x;
}

// (100 - d) / 100
Decimal afterDiscount(const Decimal &discount)
{
    // A 15 % discount gives 0.85.
    return (Decimal(100) - discount) / Decimal(100);
}

// The common tail: discounts on price2, profit from the unrounded sale price, then rounding:
// to whole units when roundPrice, else to kopecks when kopecks is set.
LineValues finish(int position, const Decimal &price2, const Prepared &in, bool roundPrice, bool kopecks)
{
    LineValues v;
    v.num = position;
    v.price2 = price2;
    Decimal s = price2 * afterDiscount(in.sd);
    const Decimal b = price2 * afterDiscount(in.bd);
    // Profit uses the sale and buy prices before rounding, times the count: price2 306, sale
    // discount 10, buy discount 20 and count 2 give (275.4 - 244.8) * 2 = 61.2.
    v.profit = (s - b) * in.n;
    // roundPrice takes precedence over kopecks; with it the 275.4 above becomes 275 and the total
    // 550.
    if (roundPrice)
        s = s.roundHalfEven();
    else if (kopecks)
        s = s.rounded(2);
    v.finalprice = s;
    v.total = in.n * s;
    return v;
}

} // namespace

LineValues screenLine(const LineInput &line, int position, const PricingOptions &o)
{
    const Prepared in = prepare(line);
    // No kopeck rounding on screen, so without roundPrice the sale price keeps all its digits.
    return finish(position, converted(in, o), in, o.roundPrice, false);
}

LineValues documentLine(const LineInput &line, int position, const PricingOptions &o)
{
    const Prepared in = prepare(line);
    // 306.456 becomes 306.46, and with roundPrice then 306, before any discount applies.
    Decimal price2 = converted(in, o).rounded(2);
    if (o.roundPrice)
        price2 = price2.roundHalfEven();
    return finish(position, price2, in, o.roundPrice, true);
}

ProjectTotals computeTotals(const CurrencySums &s, const PricingOptions &o)
{
    const Decimal &h = o.koef;
    ProjectTotals t;
    // koef raises only the dollar and euro sums; ruble sums are added as they are, and each total
    // is rounded on its own.
    t.sale = (s.saleUSD * o.cursUSD * h + s.saleEUR * o.cursEUR * h) + s.saleRUB;
    if (o.roundPrice)
        t.sale = t.sale.roundHalfEven();
    t.purchase = (s.purchUSD * o.cursUSD * h + s.purchEUR * o.cursEUR * h) + s.purchRUB;
    if (o.roundPrice)
        t.purchase = t.purchase.roundHalfEven();
    return t;
}

std::optional<CurrencySums> querySums(TfrmUniversal &db, int projectNo)
{
    CurrencySums s;
    const struct
    {
        const char *discount;
        const char *code;
        Decimal *target;
    } sums[] = {{"salediscount", "USD", &s.saleUSD}, {"salediscount", "EUR", &s.saleEUR},
                {"salediscount", "RUB", &s.saleRUB}, {"buydiscount", "EUR", &s.purchEUR},
                {"buydiscount", "USD", &s.purchUSD}, {"buydiscount", "RUB", &s.purchRUB}};
    // Six separate statements, each summing price * count * (100 - discount) / 100 for one
    // currency: sale sums with salediscount, purchase sums with buydiscount.
    for (const auto &sum : sums) {
        QSqlQuery q;
        const QString sql = QStringLiteral("SELECT SUM(price*count * ((100 - %1)/100)) FROM `orv_projecthardware` WHERE ")
                                .arg(QLatin1String(sum.discount)) +
                            QStringLiteral("`project_no`=") + QString::number(projectNo) + QStringLiteral(" AND `valuta`=") +
                            db.q(QLatin1String(sum.code)) + QLatin1Char(';');
        // A failed statement or a missing row discards the sums gathered so far.
        if (!db.exec(q, sql) || !q.next())
            return std::nullopt;
        // The sum comes as exact decimal text; an empty sum counts as 0.
        if (q.value(0).isNull()) {
            *sum.target = 0;
        } else {
            // Text that does not parse also yields nothing.
            const std::optional<Decimal> value = Decimal::fromText(q.value(0).toString());
            if (!value)
                return std::nullopt;
            *sum.target = *value;
        }
    }
    return s;
}

void updateRublePrices(TfrmUniversal &db, int projectNo, double cursUSD, double cursEUR)
{
    // Ruble lines copy their price, dollar and euro lines are multiplied by the given rate, and
    // lines in any other currency keep their old price_rub. The results of the three statements
    // are not checked.
    db.execute(QStringLiteral("UPDATE `orv_projecthardware` SET `price_rub`=`price` WHERE `project_no`=:project_no AND `valuta`=:valuta;"),
               {{QStringLiteral("project_no"), projectNo}, {QStringLiteral("valuta"), QStringLiteral("RUB")}});
    const QString convert =
        QStringLiteral("UPDATE `orv_projecthardware` SET `price_rub`=`price`*:curs WHERE `project_no`=:project_no AND `valuta`=:valuta;");
    db.execute(convert, {{QStringLiteral("project_no"), projectNo},
                         {QStringLiteral("valuta"), QStringLiteral("USD")},
                         {QStringLiteral("curs"), cursUSD}});
    db.execute(convert, {{QStringLiteral("project_no"), projectNo},
                         {QStringLiteral("valuta"), QStringLiteral("EUR")},
                         {QStringLiteral("curs"), cursEUR}});
}

bool costChanged(const Decimal &sale, double storedCost)
{
    // Compared at two decimals: 1000.004 and 1000.0 both give 1000.00, so nothing changed.
    return sale.rounded(2) != Decimal::fromDouble(storedCost).rounded(2);
}

bool storeCost(TfrmUniversal &db, int projectNo, const Decimal &sale)
{
    // An invalid sale is not written and returns false.
    if (!sale.isValid())
        return false;
    // Rounded here, half to even: the server would round the half kopeck up when storing.
    return db.execute(QStringLiteral("UPDATE `orv_projects` SET `cost`=:cost WHERE `rec_no`=") + QString::number(projectNo),
                      {{QStringLiteral("cost"), sale.rounded(2).toString(4)}}) >= 0;
}

QString currencySign(const QString &code)
{
    if (code == QLatin1String("USD"))
        return QStringLiteral("$");
    if (code == QLatin1String("EUR"))
        return QStringLiteral("€");
    // Any code other than USD and EUR, an empty one included, gets the ruble sign.
    return QStringLiteral("₽");
}
