/*
 * Turns the catalogue pane's filter into SQL over `orv_hardware` and into the search component's
 * query, and defines the pane's list columns. paneCondition joins up to three parts with AND (text
 * LIKE over article, name and comment; a `kind` IN list; a developer match), binding the text and
 * the developer. paneKeysQuery wraps that condition in a key SELECT with an ordering, and
 * paneSearch carries both the separate filter parts and that statement.
 */
#include "panesearch.h"

#include "formats.h"
#include "frmuniversal.h"
#include "sqltext.h"

#include <QSqlQuery>

namespace {

QString trimmedSearch(const PaneFilter &f)
{
    return f.search.trimmed();
}

// The category and those below it as numbers: the list comes from the chooser, and only numbers
// go into the statement.
std::vector<int> categories(const PaneFilter &f)
{
    std::vector<int> out;
    // Without onlyCategory the list is empty, so no category part is added.
    if (!f.onlyCategory)
        return out;
    // "5, 7,,x" gives 5 and 7: blanks are trimmed, empty parts skipped and "x" dropped because
    // toInt fails.
    for (const QString &part : f.templateList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (ok)
            out.push_back(n);
    }
    return out;
}

} // namespace

ListSpec paneListSpec()
{
    ListSpec spec;
    spec.table = QStringLiteral("orv_hardware");
    spec.layoutGroup = QStringLiteral("ProjectCatalogue");
    spec.columns = {
        {QStringLiteral("article"), QStringLiteral("Артикул"), 80},
        {QStringLiteral("name"), QStringLiteral("Наименование"), 170},
        {QStringLiteral("comment"), QStringLiteral("Примечание"), 90},
        {QStringLiteral("price"), QStringLiteral("Стоимость"), 80, Qt::AlignRight | Qt::AlignVCenter, true,
         [](const ListRecord &r) {
             const QVariant price = r.value(QStringLiteral("price"));
             // A NULL price shows blank rather than as zero.
             return price.isNull() ? QString() : formatMoney(price.toDouble());
         }},
        {QStringLiteral("valuta"), QStringLiteral("Валюта"), 50},
    };
    return spec;
}

SqlStatement paneCondition(const PaneFilter &f)
{
    SqlStatement e;
    const QString text = trimmedSearch(f);
    if (!text.isEmpty()) {
        // The pattern is bound once and its placeholder text is reused in all three LIKEs.
        const QString like = e.bind(likeContainsPattern(text));
        e.sql = QStringLiteral("(`article` LIKE ") + like + QStringLiteral(" OR `name` LIKE ") + like +
                QStringLiteral(" OR `comment` LIKE ") + like + QLatin1Char(')');
    }
    const std::vector<int> kinds = categories(f);
    if (!kinds.empty()) {
        if (!e.sql.isEmpty())
            e.sql += QStringLiteral(" AND ");
        QStringList numbers;
        for (int k : kinds)
            numbers << QString::number(k);
        // The numbers are written into the statement as literals; they come only from parsed ints.
        e.sql += QStringLiteral("`kind` IN (") + numbers.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    if (!f.developer.isEmpty()) {
        if (!e.sql.isEmpty())
            e.sql += QStringLiteral(" AND ");
        e.sql += QStringLiteral("`developer`=") + e.bind(f.developer);
    }
    return e;
}

SqlStatement paneKeysQuery(const PaneFilter &f, const QString &order)
{
    SqlStatement s = paneCondition(f);
    // `order` is appended as given, so a caller passes a whole clause with its leading space, as
    // the default does.
    s.sql = QStringLiteral("SELECT `rec_no` FROM `orv_hardware` ") +
            (s.sql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + s.sql) +
            (order.isEmpty() ? QStringLiteral(" ORDER BY `rec_no`") : order);
    return s;
}

CatalogSearchQuery paneSearch(const PaneFilter &f, const QString &order)
{
    CatalogSearchQuery q;
    q.text = trimmedSearch(f);
    const std::vector<int> kinds = categories(f);
    // Absent filters leave these fields unset rather than set to empty values.
    if (!kinds.empty())
        q.kinds = kinds;
    if (!f.developer.isEmpty())
        q.developer = f.developer;
    q.order = order;
    q.statement = paneKeysQuery(f, order);
    return q;
}


