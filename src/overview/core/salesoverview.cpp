/*
 * Builds and runs the SQL behind the sales overview charts, then shapes their rows for display.
 * overviewStatement composes one statement per chart from the filter, binding every value through
 * SqlStatement; readOverview runs it and turns each row into an OverviewRow carrying a
 * ProjectSelection and a caption, so a row can be opened as the matching list of projects.
 * overviewTable lays the rows out as a header, numeric flags and values, and overviewTitle and
 * overviewCategoryText give the texts. Charts by month take their range from monthsFrom and
 * monthsTo rather than from the filter's period.
 */
#include "salesoverview.h"

#include "queryrunner.h"

#include <QLocale>
#include <QSqlQuery>

namespace {

// Row limit of the customers and items charts.
constexpr int TopRows = 10;

// What every row of a chart shares: the period when the chart has one, the manager and the groups.
ProjectSelection baseSelection(const OverviewFilter &f, bool period)
{
    // The period is left out for the Months and Documents charts, which bound their own range by
    // month.
    ProjectSelection s;
    if (period) {
        s.from = f.from;
        s.to = f.to;
    }
    if (!f.manager.isEmpty())
        s.manager = f.manager;
    s.groups = f.groups;
    return s;
}

// The conditions over `orv_projects`: the selection's, and the user's own projects when restricted.
QString whereOf(const OverviewFilter &f, const ProjectSelection &s, SqlStatement &w, QStringList more = {})
{
    // Every condition is joined with AND; with none at all no WHERE clause is produced.
    QStringList all = selectionConditions(s, w);
    if (f.restricted)
        all << ownProjectsCondition(f.restrictedLogin, f.restrictedFio, w);
    all << more;
    return all.isEmpty() ? QString() : QStringLiteral(" WHERE ") + all.join(QStringLiteral(" AND "));
}

Decimal sumOf(const QVariant &v)
{
    // A NULL sum, from a group with no costs at all, counts as zero; text that does not parse
    // gives an invalid Decimal, shown as an empty cell.
    if (v.isNull())
        return Decimal(0);
    return Decimal::fromText(v.toString()).value_or(Decimal::invalid());
}

QString period(const ProjectSelection &s)
{
    // Shown in captions as dd.MM.yyyy–dd.MM.yyyy.
    return s.from.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("–") + s.to.toString(QStringLiteral("dd.MM.yyyy"));
}

// The whole months inside the period: the first day of the first and the last day of the last;
// first > last when there is none.
std::pair<QDate, QDate> wholeMonths(const QDate &from, const QDate &to)
{
    // Example: a period from the 15th of March to the 10th of June gives the 1st of April and the
    // 31st of May; from the 15th of March to the 10th of April gives the 1st of April and the 31st
    // of March, so no whole month.
    const QDate first = from.day() == 1 ? from : QDate(from.year(), from.month(), 1).addMonths(1);
    // A day whose next day is the 1st is the last of its month and is kept; otherwise the last day
    // of the month before is used.
    const QDate last = to.addDays(1).day() == 1 ? to : QDate(to.year(), to.month(), 1).addDays(-1);
    return {first, last};
}

// Per article the count of the lines of the projects `where` takes and their sum times 100: a
// line at the project's own rates, less its discount, times its count (none is one), as the
// project window computes it before its factor and rounding, which are not stored. The percent
// is divided once for the sum (exact all the same); the triggers of `orv_item_month_sums` add
// up the same expression.
QString itemLines(const QString &where)
{
    // Lines whose article is empty are only excluded by the conditions the caller passes in
    // `where`.
    return QStringLiteral("SELECT `h`.`article`, COUNT(*) AS `lines`, SUM(IFNULL(`h`.`price`,0) * CASE WHEN `h`.`valuta`='USD' "
                          "THEN `orv_projects`.`cursUSD` WHEN `h`.`valuta`='EUR' THEN `orv_projects`.`cursEUR` ELSE 1 END "
                          "* (100 - IFNULL(`h`.`salediscount`,0)) * IFNULL(`h`.`count`,1)) AS `sum100` FROM `orv_projects` "
                          "JOIN `orv_projecthardware` `h` ON `h`.`project_no`=`orv_projects`.`rec_no`") +
           where + QStringLiteral(" GROUP BY `h`.`article`");
}

// The items chart. Grouping a year's lines with their projects is its cost, so without a
// manager, group or own-projects filter the whole months of the period come from the sums the
// triggers keep per article and month, and only the lines of the partial months at its ends are
// added up; a filtered chart adds up its lines, which are fewer. Catalogue items are known by
// article; the name is read for the ten rows only, so that the grouping keeps short keys (a long
// one made the server group on disk).
QString itemsStatement(const OverviewFilter &f, SqlStatement &w)
{
    const QString article = QStringLiteral("`h`.`article`<>''");
    QString parts;
    const auto [first, last] = wholeMonths(f.from, f.to);
    // The monthly sums are used only without manager, groups or own-projects restriction, with
    // both ends valid and at least one whole month in between.
    if (f.manager.isEmpty() && f.groups.isEmpty() && !f.restricted && f.from.isValid() && f.to.isValid() && first <= last) {
        // Whole months are bounded by their first days; the sums table stores one row per article
        // and month.
        parts = QStringLiteral("SELECT `article`, `lines`, `sum100` FROM `orv_item_month_sums` WHERE `month`>=") + w.bind(first) +
                QStringLiteral(" AND `month`<=") + w.bind(last);
        const QString start = QStringLiteral("`orv_projects`.`datestart`");
        QStringList ends;
        // Example: from the 15th of January to the 31st of March gives whole months from the 1st
        // of February; the lines of projects started from the 15th up to the 31st of January are
        // added here, and no later end is needed because last equals to.
        if (f.from < first)
            ends << start + QStringLiteral(">=") + w.bind(f.from) + QStringLiteral(" AND ") + start + QLatin1Char('<') + w.bind(first);
        if (last < f.to)
            ends << start + QLatin1Char('>') + w.bind(last) + QStringLiteral(" AND ") + start + QStringLiteral("<=") + w.bind(f.to);
        if (!ends.isEmpty()) {
            const QString partial = QLatin1Char('(') + ends.join(QStringLiteral(" OR ")) + QLatin1Char(')');
            // The period is not repeated here: the partial-month condition alone bounds the start
            // date, and the empty-article condition applies to these lines only.
            parts += QStringLiteral(" UNION ALL ") + itemLines(whereOf(f, baseSelection(f, false), w, {partial, article}));
        }
    } else {
        // Any filter, or no whole month in the period, makes every line of the period be added up
        // directly.
        parts = itemLines(whereOf(f, baseSelection(f, true), w, {article}));
    }
    // An article whose lines all went keeps a row of zeros in the sums.
    return QStringLiteral("SELECT `t`.`article`, (SELECT `n`.`name` FROM `orv_projecthardware` `n` WHERE `n`.`article`=`t`.`article` "
                          "ORDER BY `n`.`rec_no` LIMIT 1), `t`.`lines`, `t`.`total` FROM (SELECT `u`.`article`, SUM(`u`.`lines`) AS `lines`, "
                          "SUM(`u`.`sum100`) / 100 AS `total` FROM (") +
           parts +
           QStringLiteral(") `u` GROUP BY `u`.`article` HAVING SUM(`u`.`lines`) > 0 ORDER BY `total` DESC, `u`.`article` LIMIT %1) `t` "
                          "ORDER BY `t`.`total` DESC, `t`.`article`")
               .arg(TopRows);
}

} // namespace

QDate OverviewFilter::monthsFrom() const
{
    const QDate first(today.year(), today.month(), 1);
    // Fewer than one month counts as one. Example: months 3 with today in May gives the 1st of
    // March.
    return first.addMonths(-(std::max(months, 1) - 1));
}

QDate OverviewFilter::monthsTo() const
{
    // The last day of today's month, so the current month is included whole.
    return QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1);
}

// One "yyyy-MM" key per month of the range, the same form as the DATE_FORMAT keys the Months and
// Documents charts return; months 3 gives three keys.
QStringList monthKeys(const OverviewFilter &f)
{
    QStringList out;
    for (QDate m = f.monthsFrom(); m <= f.monthsTo(); m = m.addMonths(1))
        out << m.toString(QStringLiteral("yyyy-MM"));
    return out;
}

QString monthText(const QString &yearMonth)
{
    // Returns the key unchanged when it does not parse as a year and month.
    const QDate d = QDate::fromString(yearMonth + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return yearMonth;
    return QLocale(QLocale::Russian).standaloneMonthName(d.month(), QLocale::ShortFormat) + QLatin1Char(' ') +
           QString::number(d.year());
}

SqlStatement overviewStatement(OverviewChart chart, const OverviewFilter &f)
{
    SqlStatement w;
    switch (chart) {
    case OverviewChart::Stages:
        // Projects without a stage are grouped under an empty name; the stages are ordered by sum,
        // largest first.
        w.sql = QStringLiteral("SELECT IFNULL(`state`,''), COUNT(*), SUM(`cost`) FROM `orv_projects`") +
                whereOf(f, baseSelection(f, true), w) + QStringLiteral(" GROUP BY 1 ORDER BY 3 DESC, 1");
        break;
    case OverviewChart::Months: {
        ProjectSelection s = baseSelection(f, false);
        s.from = f.monthsFrom();
        s.to = f.monthsTo();
        const QString where = whereOf(f, s, w);
        // IFNULL makes a project without a stage count as an offer, not as an order.
        w.sql = QStringLiteral("SELECT DATE_FORMAT(`datestart`,'%Y-%m'), IFNULL(`owner_manager`,''), IFNULL(`state`=") +
                w.bind(wonStage()) + QStringLiteral(",0), COUNT(*), SUM(`cost`) FROM `orv_projects`") + where +
                QStringLiteral(" GROUP BY 1, 2, 3 ORDER BY 1, 2, 3");
        break;
    }
    case OverviewChart::Customers:
        // Projects without a customer are left out; the ten largest by sum are kept, ties ordered
        // by customer.
        w.sql = QStringLiteral("SELECT `owner_customer`, COUNT(*), SUM(`cost`) AS `total` FROM `orv_projects`") +
                whereOf(f, baseSelection(f, true), w, {QStringLiteral("`owner_customer`<>''")}) +
                QStringLiteral(" GROUP BY `owner_customer` ORDER BY `total` DESC, `owner_customer` LIMIT %1").arg(TopRows);
        break;
    case OverviewChart::Items:
        w.sql = itemsStatement(f, w);
        break;
    case OverviewChart::Documents: {
        // The upper bound is the day after the range with a strict less-than, so documents updated
        // at any time on its last day are counted.
        const QString from = w.bind(f.monthsFrom()), to = w.bind(f.monthsTo().addDays(1));
        // Only files with an outgoing number are counted, by the month they were updated; the
        // project's own period does not apply, but the manager, groups and own-projects conditions
        // do.
        w.sql = QStringLiteral("SELECT DATE_FORMAT(`f`.`update`,'%Y-%m'), COUNT(*) FROM `orv_files` `f` JOIN `orv_projects` "
                               "ON `orv_projects`.`rec_no`=`f`.`project_no`") +
                whereOf(f, baseSelection(f, false), w,
                        {QStringLiteral("`f`.`num` IS NOT NULL AND `f`.`update`>=") + from + QStringLiteral(" AND `f`.`update`<") + to}) +
                QStringLiteral(" GROUP BY 1 ORDER BY 1");
        break;
    }
    case OverviewChart::Stale:
        // The projects with a document, each with the day of its last one.
        w.sql = QStringLiteral("SELECT `x`.`changed`, COUNT(*) FROM (SELECT IFNULL(`orv_projects`.`dateupdate` > DATE(MAX(`d`.`update`)),0) "
                               "AS `changed` FROM `orv_projects` JOIN `orv_files` `d` ON `d`.`project_no`=`orv_projects`.`rec_no` "
                               "AND `d`.`num` IS NOT NULL") +
                whereOf(f, baseSelection(f, true), w) +
                QStringLiteral(" GROUP BY `orv_projects`.`rec_no`) `x` GROUP BY 1 ORDER BY 1 DESC");
        break;
    }
    return w;
}

bool readOverview(RunnerContext &c, OverviewChart chart, const OverviewFilter &f, OverviewData *out)
{
    const SqlStatement sql = overviewStatement(chart, f);
    QSqlQuery q(c.db);
    q.setForwardOnly(true);
    // On failure out is left as it was and false is returned.
    if (!c.exec(q, sql.sql, sql.binds))
        return false;
    out->chart = chart;
    out->rows.clear();
    // The caption's period is the filter's own, even for the charts bounded by months.
    const QString span = period(baseSelection(f, true));
    while (q.next()) {
        OverviewRow r;
        // The Months and Documents rows get their own month below instead of the filter's period.
        ProjectSelection s = baseSelection(f, chart != OverviewChart::Months && chart != OverviewChart::Documents);
        switch (chart) {
        case OverviewChart::Stages:
            r.category = q.value(0).toString();
            r.count = q.value(1).toLongLong();
            r.sum = sumOf(q.value(2));
            s.state = r.category;
            s.caption = QStringLiteral("стадия «%1», %2").arg(overviewCategoryText(chart, r.category), span);
            break;
        case OverviewChart::Months: {
            r.category = q.value(0).toString();
            r.series = q.value(1).toString();
            r.won = q.value(2).toInt() != 0;
            r.count = q.value(3).toLongLong();
            r.sum = sumOf(q.value(4));
            // The row's month becomes a selection from its first to its last day, limited to the
            // row's manager and to offers or orders.
            const QDate first = QDate::fromString(r.category + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
            s.from = first;
            s.to = first.addMonths(1).addDays(-1);
            s.manager = r.series;
            s.won = r.won;
            s.caption = QStringLiteral("%1, %2, %3")
                            .arg(r.won ? QStringLiteral("заказы") : QStringLiteral("предложения"), monthText(r.category),
                                 r.series.isEmpty() ? QStringLiteral("без менеджера") : r.series);
            break;
        }
        case OverviewChart::Customers:
            r.category = q.value(0).toString();
            r.count = q.value(1).toLongLong();
            r.sum = sumOf(q.value(2));
            s.customer = r.category;
            s.caption = QStringLiteral("заказчик «%1», %2").arg(r.category, span);
            break;
        case OverviewChart::Items:
            r.category = q.value(0).toString();
            r.series = q.value(1).toString();
            r.count = q.value(2).toLongLong();
            r.sum = sumOf(q.value(3));
            s.article = r.category;
            s.caption = QStringLiteral("оборудование «%1», %2").arg(r.category, span);
            break;
        case OverviewChart::Documents: {
            r.category = q.value(0).toString();
            r.count = q.value(1).toLongLong();
            r.sum = Decimal::invalid();
            // The selection is narrowed to documents of that month instead of projects started in
            // it.
            s.documentMonth = QDate::fromString(r.category + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
            s.caption = QStringLiteral("документы за %1").arg(monthText(r.category));
            break;
        }
        case OverviewChart::Stale: {
            const bool changed = q.value(0).toInt() != 0;
            r.category = changed ? QStringLiteral("changed") : QStringLiteral("kept");
            r.count = q.value(1).toLongLong();
            r.sum = Decimal::invalid();
            s.changedAfterDocument = changed;
            s.caption = QStringLiteral("%1, %2").arg(overviewCategoryText(chart, r.category), span);
            break;
        }
        }
        // Filters not shown by the row itself are noted in the caption, so the opened list says
        // what it was limited to.
        if (!f.manager.isEmpty())
            s.caption += QStringLiteral(", менеджер ") + f.manager;
        if (!f.groups.isEmpty())
            s.caption += QStringLiteral(", группа заказчиков");
        r.selection = s;
        out->rows << r;
    }
    return true;
}

QString overviewTitle(OverviewChart chart)
{
    switch (chart) {
    case OverviewChart::Stages:
        return QStringLiteral("Предложения по стадиям");
    case OverviewChart::Months:
        return QStringLiteral("Предложения и заказы по месяцам");
    case OverviewChart::Customers:
        return QStringLiteral("Крупнейшие заказчики");
    case OverviewChart::Items:
        return QStringLiteral("Оборудование с наибольшей суммой");
    case OverviewChart::Documents:
        return QStringLiteral("Документы по месяцам");
    case OverviewChart::Stale:
        return QStringLiteral("Проекты после последнего документа");
    }
    // Reached only by a value outside the enumeration; gives an empty title.
    return {};
}

QString overviewCategoryText(OverviewChart chart, const QString &category)
{
    switch (chart) {
    case OverviewChart::Stages:
        return category.isEmpty() ? QStringLiteral("(без стадии)") : category;
    case OverviewChart::Months:
    case OverviewChart::Documents:
        return monthText(category);
    case OverviewChart::Stale:
        return category == QLatin1String("changed") ? QStringLiteral("изменены после документа")
                                                     : QStringLiteral("не менялись после документа");
    case OverviewChart::Customers:
    case OverviewChart::Items:
        break;
    }
    // Customers and items are shown as their names or articles stand.
    return category;
}

OverviewTable overviewTable(const OverviewData &data)
{
    OverviewTable t;
    // An invalid sum gives an empty cell rather than a number.
    const auto money = [](const Decimal &d) { return d.isValid() ? QVariant(d.toString(2)) : QVariant(); };
    const QString sum = QStringLiteral("Сумма, руб");
    switch (data.chart) {
    case OverviewChart::Stages:
        t.header = {QStringLiteral("Стадия"), QStringLiteral("Проектов"), sum};
        t.numeric = {false, true, true};
        for (const OverviewRow &r : data.rows)
            t.rows << QVariantList{overviewCategoryText(data.chart, r.category), r.count, money(r.sum)};
        break;
    case OverviewChart::Months:
        t.header = {QStringLiteral("Месяц"), QStringLiteral("Менеджер"), QStringLiteral("Вид"), QStringLiteral("Проектов"), sum};
        t.numeric = {false, false, false, true, true};
        for (const OverviewRow &r : data.rows)
            t.rows << QVariantList{r.category, r.series, r.won ? QStringLiteral("Заказы") : QStringLiteral("Предложения"), r.count,
                                   money(r.sum)};
        break;
    case OverviewChart::Customers:
        t.header = {QStringLiteral("Заказчик"), QStringLiteral("Проектов"), sum};
        t.numeric = {false, true, true};
        for (const OverviewRow &r : data.rows)
            t.rows << QVariantList{r.category, r.count, money(r.sum)};
        break;
    case OverviewChart::Items:
        t.header = {QStringLiteral("Артикул"), QStringLiteral("Наименование"), QStringLiteral("Строк"), sum};
        t.numeric = {false, false, true, true};
        for (const OverviewRow &r : data.rows)
            t.rows << QVariantList{r.category, r.series, r.count, money(r.sum)};
        break;
    case OverviewChart::Documents:
        t.header = {QStringLiteral("Месяц"), QStringLiteral("Документов")};
        t.numeric = {false, true};
        for (const OverviewRow &r : data.rows)
            t.rows << QVariantList{r.category, r.count};
        break;
    case OverviewChart::Stale:
        t.header = {QStringLiteral("Проекты с документами"), QStringLiteral("Проектов")};
        t.numeric = {false, true};
        for (const OverviewRow &r : data.rows)
            t.rows << QVariantList{overviewCategoryText(data.chart, r.category), r.count};
        break;
    }
    return t;
}
