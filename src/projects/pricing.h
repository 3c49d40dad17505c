#pragma once

#include <QString>

#include <optional>

class TfrmUniversal;

// Prices of equipment lines and the ruble totals of a project. All arithmetic is in double with
// the factors formed in the same order everywhere, so a figure on screen and in a document can be
// reproduced exactly.

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double roundHalfEven(double y);

// Converts between "RUB", "USD" and "EUR" with the project's rubles per unit; any other code
// counts as rubles.
double convertCurrency(double x, const QString &from, const QString &to, double cursUSD, double cursEUR);

// The stored values of a line that pricing reads; empty ones are nullopt.
struct LineInput
{
    std::optional<double> price;
    std::optional<double> salediscount;
    std::optional<double> buydiscount;
    std::optional<double> count;
    QString valuta;
};

struct LineValues
{
    int num = 0;
    double price2 = 0;
    double finalprice = 0;
    double total = 0;
    double profit = 0;

    bool isFinite() const;
};

struct PricingOptions
{
    QString finalCurrency = QStringLiteral("RUB");
    double cursUSD = 30;
    double cursEUR = 40;
    double koef = 1.02;      // 1.02 with "Курс +2%", 1 with "Курс"
    bool roundPrice = true;  // "Округлить до целого числа"
};

// On screen: the discount applies to the unrounded converted price.
LineValues screenLine(const LineInput &line, int position, const PricingOptions &options);
// In documents: the converted price is first rounded to kopecks (and to whole units when rounding).
LineValues documentLine(const LineInput &line, int position, const PricingOptions &options);

// The six sums of the stored lines by currency, as the database computes them.
struct CurrencySums
{
    double saleUSD = 0, saleEUR = 0, saleRUB = 0;
    double purchEUR = 0, purchUSD = 0, purchRUB = 0;
};

struct ProjectTotals
{
    double sale = 0;
    double purchase = 0;
    double profit() const { return sale - purchase; }
};

ProjectTotals computeTotals(const CurrencySums &sums, const PricingOptions &options);

// The sum statements; nothing when one fails.
std::optional<CurrencySums> querySums(TfrmUniversal &db, int projectNo);
// Ruble prices of the lines at the project's rates (no 2 %); errors are ignored.
void updateRublePrices(TfrmUniversal &db, int projectNo, double cursUSD, double cursEUR);
// Whether the computed sale differs from the stored total at the precision the total is kept.
bool costChanged(double sale, double storedCost);
// Stores the project total; false when the statement fails.
bool storeCost(TfrmUniversal &db, int projectNo, double sale);
// "₽", "$" or "€".
QString currencySign(const QString &code);
