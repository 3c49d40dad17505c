#pragma once

#include "decimal.h"

#include <QString>
#include <QVariant>

#include <optional>

class TfrmUniversal;

// Prices of equipment lines and the ruble totals of a project. Every figure is computed exactly
// (Decimal) from the decimal values the database keeps, so a half is rounded as the rule says and
// a kopeck on screen or in a document is the one an accountant computes by hand.

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
Decimal roundHalfEven(const Decimal &y);
double roundHalfEven(double y);

// Converts between "RUB", "USD" and "EUR" with the project's rubles per unit; any other code
// counts as rubles. Invalid when a rate needed is zero.
Decimal convertCurrency(const Decimal &x, const QString &from, const QString &to, const Decimal &cursUSD,
                        const Decimal &cursEUR);

// The exact value of a stored number: a DECIMAL column comes as its text, an edited value as a
// double whose shortest text is what was typed. Nothing for NULL or what is not a number.
[[nodiscard]] std::optional<Decimal> storedNumber(const QVariant &v);

// The stored values of a line that pricing reads, exactly as the database holds them; empty ones
// are nullopt.
struct LineInput
{
    std::optional<Decimal> price;
    std::optional<Decimal> salediscount;
    std::optional<Decimal> buydiscount;
    std::optional<Decimal> count;
    QString valuta;
};

// The computed values, exact; shown and stored through Decimal::toString / toDouble.
struct LineValues
{
    int num = 0;
    Decimal price2;
    Decimal finalprice;
    Decimal total;
    Decimal profit;
    // What the line costs the company: the converted price after the purchase discount, times
    // the count; never rounded, so that the project's cost is the true one.
    Decimal purchase;

    // False when a value could not be computed (a zero rate, figures too large to keep).
    [[nodiscard]] bool isFinite() const;
};

struct PricingOptions
{
    QString finalCurrency = QStringLiteral("RUB");
    Decimal cursUSD = 30;
    Decimal cursEUR = 40;
    Decimal koef = Decimal::fromScaled(102, 2); // 1.02 with "Курс +2%", 1 with "Курс"
    bool roundPrice = true;                     // "Округлить до целого числа"
};

// On screen: the discount applies to the unrounded converted price.
LineValues screenLine(const LineInput &line, int position, const PricingOptions &options);
// In documents: the converted price is first rounded to kopecks (and to whole units when rounding),
// and the price after discount is a kopeck amount too, so that price times count is the total.
LineValues documentLine(const LineInput &line, int position, const PricingOptions &options);

struct ProjectTotals
{
    Decimal sale;
    Decimal purchase;
    Decimal profit() const { return sale - purchase; }
    bool isValid() const { return sale.isValid() && purchase.isValid(); }
};

// The project's ruble totals from its lines, each line as the grid shows it in rubles (same rates,
// factor and rounding): the sale is the sum of the line totals to the kopeck, so it agrees with the
// lines shown; the purchase is the sum of the lines' purchase costs to the kopeck (half to even),
// whatever the rounding of sale prices; the profit is their difference.
// Invalid when a line cannot be computed.
ProjectTotals lineTotals(const QList<LineInput> &lines, const PricingOptions &options);
// The same from lines already computed in rubles with the same options.
ProjectTotals totalsOfRubleLines(const QList<LineValues> &lines);
// Ruble prices of the lines at the project's rates (no 2 %): the number of lines changed, -1 when
// the statement failed (db.lastError()).
[[nodiscard]] int updateRublePrices(TfrmUniversal &db, int projectNo, double cursUSD, double cursEUR);
// Whether a line's stored `price_rub` already holds what updateRublePrices would write (a line in
// another currency is never written: true); nullopt when only the server can tell (a currency
// text it might compare otherwise).
std::optional<bool> rublePriceCurrent(const QVariant &valuta, const QVariant &price, const QVariant &priceRub,
                                      double cursUSD, double cursEUR);
// Whether the computed sale differs from the stored total at the precision the total is kept.
[[nodiscard]] bool costChanged(const Decimal &sale, double storedCost);
// Stores the project total as the kopecks shown; false when the statement fails.
[[nodiscard]] bool storeCost(TfrmUniversal &db, int projectNo, const Decimal &sale);
// A project's rate with every digit it is stored and computed with (the column's four decimals),
// in the workstation's number format: "92,5140", never a rounded "92,51".
[[nodiscard]] QString formatRate(double rate);
// "₽", "$" or "€".
[[nodiscard]] QString currencySign(const QString &code);
