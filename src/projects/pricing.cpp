#include "pricing.h"

#include "frmuniversal.h"

#include <QSqlQuery>

#include <cfenv>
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

double convertCurrency(double x, const QString &from, const QString &to, double cursUSD, double cursEUR)
{
    if (from == to)
        return x;
    if (from == QLatin1String("EUR"))
        x = x * cursEUR;
    else if (from == QLatin1String("USD"))
        x = x * cursUSD;
    if (to == QLatin1String("EUR"))
        x = x / cursEUR;
    else if (to == QLatin1String("USD"))
        x = x / cursUSD;
    return x;
}

bool LineValues::isFinite() const
{
    return std::isfinite(price2) && std::isfinite(finalprice) && std::isfinite(total) && std::isfinite(profit);
}

namespace {

struct Prepared
{
    double p, sd, bd, n;
    QString c;
};

Prepared prepare(const LineInput &line)
{
    return {line.price.value_or(0), line.salediscount.value_or(0), line.buydiscount.value_or(0),
            line.count.value_or(1), line.valuta.isEmpty() ? QStringLiteral("RUB") : line.valuta.toUpper()};
}

// The common tail: discounts on x, profit from the unrounded sale price, then rounding.
LineValues finish(int position, double price2, const Prepared &in, bool roundPrice)
{
    LineValues v;
    v.num = position;
    v.price2 = price2;
    double s = price2 * ((100 - in.sd) / 100);
    const double b = price2 * ((100 - in.bd) / 100);
    v.profit = (s - b) * in.n;
    if (roundPrice)
        s = roundHalfEven(s);
    v.finalprice = s;
    v.total = in.n * s;
    return v;
}

} // namespace

LineValues screenLine(const LineInput &line, int position, const PricingOptions &o)
{
    const Prepared in = prepare(line);
    double x = convertCurrency(in.p, in.c, o.finalCurrency, o.cursUSD, o.cursEUR);
    if (in.c != o.finalCurrency)
        x = x * o.koef;
    return finish(position, x, in, o.roundPrice);
}

LineValues documentLine(const LineInput &line, int position, const PricingOptions &o)
{
    const Prepared in = prepare(line);
    double x = convertCurrency(in.p, in.c, o.finalCurrency, o.cursUSD, o.cursEUR);
    if (in.c != o.finalCurrency)
        x = x * o.koef;
    double price2 = roundHalfEven(x * 100) / 100;
    if (o.roundPrice)
        price2 = roundHalfEven(price2);
    return finish(position, price2, in, o.roundPrice);
}

ProjectTotals computeTotals(const CurrencySums &s, const PricingOptions &o)
{
    const double h = o.koef;
    ProjectTotals t;
    t.sale = (s.saleUSD * o.cursUSD * h + s.saleEUR * o.cursEUR * h) + s.saleRUB;
    if (o.roundPrice)
        t.sale = roundHalfEven(t.sale);
    t.purchase = (s.purchUSD * o.cursUSD * h + s.purchEUR * o.cursEUR * h) + s.purchRUB;
    if (o.roundPrice)
        t.purchase = roundHalfEven(t.purchase);
    return t;
}

std::optional<CurrencySums> querySums(TfrmUniversal &db, int projectNo)
{
    CurrencySums s;
    const struct
    {
        const char *discount;
        const char *code;
        double *target;
    } sums[] = {{"salediscount", "USD", &s.saleUSD}, {"salediscount", "EUR", &s.saleEUR},
                {"salediscount", "RUB", &s.saleRUB}, {"buydiscount", "EUR", &s.purchEUR},
                {"buydiscount", "USD", &s.purchUSD}, {"buydiscount", "RUB", &s.purchRUB}};
    for (const auto &sum : sums) {
        QSqlQuery q;
        const QString sql = QStringLiteral("SELECT SUM(price*count * ((100 - %1)/100)) FROM `orv_projecthardware` WHERE ")
                                .arg(QLatin1String(sum.discount)) +
                            QStringLiteral("`project_no`=") + QString::number(projectNo) + QStringLiteral(" AND `valuta`=") +
                            db.q(QLatin1String(sum.code)) + QLatin1Char(';');
        if (!db.exec(q, sql) || !q.next())
            return std::nullopt;
        // The sum comes as exact decimal text; an empty sum counts as 0.
        *sum.target = q.value(0).isNull() ? 0 : q.value(0).toString().toDouble();
    }
    return s;
}

void updateRublePrices(TfrmUniversal &db, int projectNo, double cursUSD, double cursEUR)
{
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

bool costChanged(double sale, double storedCost)
{
    return QString::number(sale, 'f', 2) != QString::number(storedCost, 'f', 2);
}

bool storeCost(TfrmUniversal &db, int projectNo, double sale)
{
    return db.execute(QStringLiteral("UPDATE `orv_projects` SET `cost`=:cost WHERE `rec_no`=") + QString::number(projectNo),
                      {{QStringLiteral("cost"), QString::number(sale, 'f', 4)}}) >= 0;
}

QString currencySign(const QString &code)
{
    if (code == QLatin1String("USD"))
        return QStringLiteral("$");
    if (code == QLatin1String("EUR"))
        return QStringLiteral("€");
    return QStringLiteral("₽");
}
