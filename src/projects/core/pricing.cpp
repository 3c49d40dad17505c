#include "pricing.h"

#include "frmuniversal.h"

#include <QLocale>
#include <QSqlQuery>

#include <cfenv>
#include <charconv>
#include <cmath>

double roundHalfEven(double y)
{
    // nearbyint follows the rounding mode, which is to-nearest-even unless someone changed it.
    const int mode = std::fegetround();
    if (mode != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(y);
    if (mode != FE_TONEAREST)
        std::fesetround(mode);
    return r;
}

Decimal roundHalfEven(const Decimal &y)
{
    return y.roundHalfEven();
}

Decimal convertCurrency(const Decimal &x, const QString &from, const QString &to, const Decimal &cursUSD,
                        const Decimal &cursEUR)
{
    if (from == to)
        return x;
    Decimal r = x;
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
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    return Decimal::fromText(v.toString().trimmed());
}

bool LineValues::isFinite() const
{
    return price2.isValid() && finalprice.isValid() && total.isValid() && profit.isValid() && purchase.isValid();
}

namespace {

struct Prepared
{
    Decimal p, sd, bd, n;
    QString c;
};

Prepared prepare(const LineInput &line)
{
    return {line.price.value_or(0), line.salediscount.value_or(0), line.buydiscount.value_or(0),
            line.count.value_or(1), line.valuta.isEmpty() ? QStringLiteral("RUB") : line.valuta.toUpper()};
}

// The converted price before any rounding, with the factor for another currency.
Decimal converted(const Prepared &in, const PricingOptions &o)
{
    const Decimal x = convertCurrency(in.p, in.c, o.finalCurrency, o.cursUSD, o.cursEUR);
    return in.c != o.finalCurrency ? x * o.koef : x;
}

// (100 - d) / 100
Decimal afterDiscount(const Decimal &discount)
{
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
    v.profit = (s - b) * in.n;
    v.purchase = b * in.n;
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
    return finish(position, converted(in, o), in, o.roundPrice, false);
}

LineValues documentLine(const LineInput &line, int position, const PricingOptions &o)
{
    const Prepared in = prepare(line);
    Decimal price2 = converted(in, o).rounded(2);
    if (o.roundPrice)
        price2 = price2.roundHalfEven();
    return finish(position, price2, in, o.roundPrice, true);
}

ProjectTotals lineTotals(const QList<LineInput> &lines, const PricingOptions &o)
{
    PricingOptions rubles = o;
    rubles.finalCurrency = QStringLiteral("RUB");
    QList<LineValues> values;
    values.reserve(lines.size());
    for (const LineInput &line : lines)
        values << screenLine(line, 0, rubles);
    return totalsOfRubleLines(values);
}

ProjectTotals totalsOfRubleLines(const QList<LineValues> &lines)
{
    Decimal sale(0), purchase(0);
    for (const LineValues &v : lines) {
        if (!v.isFinite())
            return {Decimal::invalid(), Decimal::invalid()};
        sale = sale + v.total.rounded(2);
        purchase = purchase + v.purchase.rounded(2);
    }
    return {sale, purchase};
}

int updateRublePrices(TfrmUniversal &db, int projectNo, double cursUSD, double cursEUR)
{
    // One statement for the three currencies; rows that already hold their ruble price are left
    // alone, so opening a project writes nothing when the rates did not change.
    const QString rubles = QStringLiteral("CASE `valuta` WHEN 'RUB' THEN `price` WHEN 'USD' THEN `price`*:usd ELSE `price`*:eur END");
    return db.execute(QStringLiteral("UPDATE `orv_projecthardware` SET `price_rub`=") + rubles +
                   QStringLiteral(" WHERE `project_no`=:project_no AND `valuta` IN ('RUB','USD','EUR') AND NOT (`price_rub` <=> ") +
                   rubles + QStringLiteral(");"),
               {{QStringLiteral("project_no"), projectNo}, {QStringLiteral("usd"), cursUSD}, {QStringLiteral("eur"), cursEUR}});
}

namespace {

// A number as the server's text gives it, to the nearest double (as the server converts it).
std::optional<double> asDouble(const QVariant &v)
{
    if (v.typeId() == QMetaType::Double)
        return v.toDouble();
    const QString text = v.toString();
    char buffer[64];
    if (text.isEmpty() || text.size() >= qsizetype(sizeof buffer))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c > 0x7e)
            return std::nullopt;
        buffer[i] = char(c);
    }
    double out = 0;
    const char *end = buffer + text.size();
    const auto [at, error] = std::from_chars(buffer, end, out);
    if (error != std::errc() || at != end)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<bool> rublePriceCurrent(const QVariant &valuta, const QVariant &price, const QVariant &priceRub,
                                      double cursUSD, double cursEUR)
{
    // As the statement above sees it: the currency compared by the column's collation (case and
    // trailing spaces aside), the price a DECIMAL turned into a double, times the rate bound as a
    // double, compared with the stored DOUBLE by <=>. Run for every line on opening: no copies.
    if (valuta.isNull())
        return true;
    const QString code = valuta.toString();
    const auto is = [&code](QLatin1StringView wanted) {
        if (code == wanted)
            return true;
        // Otherwise as the collation compares: case and trailing spaces aside.
        QStringView v(code);
        while (v.endsWith(QLatin1Char(' ')))
            v.chop(1);
        return v.compare(wanted, Qt::CaseInsensitive) == 0;
    };
    for (const QChar c : code)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return std::nullopt; // the collation may take an accented letter for a plain one
    const bool rub = is(QLatin1StringView("RUB")), usd = !rub && is(QLatin1StringView("USD"));
    if (!rub && !usd && !is(QLatin1StringView("EUR")))
        return true;
    if (price.isNull())
        return priceRub.isNull();
    if (priceRub.isNull())
        return false;
    const std::optional<double> p = asDouble(price), stored = asDouble(priceRub);
    if (!p || !stored)
        return std::nullopt;
    return *stored == (rub ? *p : *p * (usd ? cursUSD : cursEUR));
}

bool costChanged(const Decimal &sale, double storedCost)
{
    return sale.rounded(2) != Decimal::fromDouble(storedCost).rounded(2);
}

bool storeCost(TfrmUniversal &db, int projectNo, const Decimal &sale)
{
    if (!sale.isValid())
        return false;
    // Rounded here, half to even: the server would round the half kopeck up when storing.
    return db.execute(QStringLiteral("UPDATE `orv_projects` SET `cost`=:cost WHERE `rec_no`=") + QString::number(projectNo),
                      {{QStringLiteral("cost"), sale.rounded(2).toString(4)}}) >= 0;
}

QString formatRate(double rate)
{
    return QLocale().toString(rate, 'f', 4);
}

QString currencySign(const QString &code)
{
    if (code == QLatin1String("USD"))
        return QStringLiteral("$");
    if (code == QLatin1String("EUR"))
        return QStringLiteral("€");
    return QStringLiteral("₽");
}
