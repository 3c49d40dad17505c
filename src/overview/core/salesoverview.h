#pragma once

#include "decimal.h"
#include "projectstore.h"
#include "sqlstatement.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class RunnerContext;

// The figures of the sales overview: each chart is one grouped statement over the projects the
// user may see, read whole (a few dozen rows) and turned into rows with the selection of the
// projects each row counts, which the project list opens with the same conditions.

enum class OverviewChart {
    Stages,       // offers by stage in the period: count and sum
    Months,       // offers and orders per month and manager over the last months
    Customers,    // the customers with the largest sums in the period
    Items,        // the catalogue items with the largest line sums in the period
    Documents,    // documents made per month over the last months
    Stale,        // projects with a document: changed after the last one, or not
};
constexpr int OverviewChartCount = 6;

struct OverviewFilter
{
    QDate from, to;       // the period, on the project's date (`datestart`), both ends included
    QString manager;      // exactly this manager; empty for all
    QList<int> groups;    // customer groups (a group and every group below it); empty for all
    int months = 12;      // the monthly charts: this many months up to the month of `today`
    QDate today;
    // A user who sees his own projects only (as the project list decides).
    bool restricted = false;
    QString restrictedLogin, restrictedFio;

    // The monthly charts' span: the first day of the first month and the last day of this one.
    QDate monthsFrom() const;
    QDate monthsTo() const;
};

struct OverviewRow
{
    QString category;  // stage, month ("2026-03"), customer, article or name of an item
    QString series;    // the manager in the monthly chart; the item's name in the items chart
    bool won = false;  // the monthly chart: orders (true) or offers
    qint64 count = 0;  // projects; lines for items; documents per month
    Decimal sum;       // rubles, exact; invalid where the chart counts only
    ProjectSelection selection; // the projects the row counts
};

struct OverviewData
{
    OverviewChart chart = OverviewChart::Stages;
    QList<OverviewRow> rows;
};

// The chart's statement; values bound.
SqlStatement overviewStatement(OverviewChart chart, const OverviewFilter &filter);
// Runs the chart's statement on the runner's connection; false with the context's error set.
[[nodiscard]] bool readOverview(RunnerContext &context, OverviewChart chart, const OverviewFilter &filter, OverviewData *out);

// Titles and texts the window, the exports and the tests share.
QString overviewTitle(OverviewChart chart);
// "(без стадии)" and the like for an empty category.
QString overviewCategoryText(OverviewChart chart, const QString &category);
// "март 2026" for "2026-03".
QString monthText(const QString &yearMonth);
// Every month of the span as "yyyy-MM", the oldest first.
QStringList monthKeys(const OverviewFilter &filter);

// A chart's numbers as a table: the header, then one list of cells per row (texts, qint64 counts
// and Decimal sums as their text with two decimals).
struct OverviewTable
{
    QStringList header;
    QList<QVariantList> rows;
    QList<bool> numeric; // per column
};
OverviewTable overviewTable(const OverviewData &data);
