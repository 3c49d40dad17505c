/*
 * Writes a list's SQL with backquoted identifiers and parses its own keys statements back apart.
 * split() accepts only text beginning with the exact keys head, an order made of plain backquoted
 * columns, and no LIMIT; it appends the key as the last order term. The resulting ListQuery then
 * writes any window of the list: a LIMIT and OFFSET, the order reversed, or the count alone,
 * always with the same condition and binds.
 */
#include "listspec.h"

#include <QStringList>

QString ListSpec::quoted(const QString &name)
{
    // Backquotes inside the name are doubled, so a`b becomes `a``b`.
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

QString ListSpec::orderBy(int column, bool descending) const
{
    if (column < 0 || column >= columns.size() || !columns.at(column).sortable)
        return {};
    return QStringLiteral(" ORDER BY ") + quoted(columns.at(column).field) +
           (descending ? QStringLiteral(" DESC") : QString());
}

QString ListSpec::keysHead() const { return QStringLiteral("SELECT ") + quoted(key) + QStringLiteral(" FROM ") + quoted(table); }

// The order is appended as given, so it must bring its own leading space, as orderBy() does.
SqlStatement ListSpec::keys(const SqlStatement &where, const QString &order) const
{
    SqlStatement s;
    s.sql = keysHead() + QLatin1Char(' ') + where.sql + order;
    s.binds = where.binds;
    return s;
}

QString ListSpec::rows(const QList<int> &keyList) const
{
    QStringList numbers;
    numbers.reserve(keyList.size());
    // Keys are written into the text as decimal numbers, so the statement needs no binds.
    for (int k : keyList)
        numbers << QString::number(k);
    return QStringLiteral("SELECT ") + read + QStringLiteral(" FROM ") + quoted(table) + QStringLiteral(" WHERE ") +
           quoted(key) + QStringLiteral(" IN (") + numbers.join(QLatin1Char(',')) + QStringLiteral(");");
}

namespace {

// One term of an order as the lists write it: `column` with an optional direction.
bool orderTerm(const QString &text, QString &column, bool &descending)
{
    QString t = text.trimmed();
    descending = false;
    // The space is part of the suffix, so a column named like a direction is not mistaken for one.
    if (t.endsWith(QStringLiteral(" desc"), Qt::CaseInsensitive)) {
        descending = true;
        t.chop(5);
    } else if (t.endsWith(QStringLiteral(" asc"), Qt::CaseInsensitive)) {
        t.chop(4);
    }
    t = t.trimmed();
    // Only one backquoted name without inner backquotes is accepted: "``" is too short and `a``b`
    // is refused.
    if (t.size() < 3 || !t.startsWith(QLatin1Char('`')) || !t.endsWith(QLatin1Char('`')) ||
        t.mid(1, t.size() - 2).contains(QLatin1Char('`')))
        return false;
    column = t;
    return true;
}

QString direction(bool descending) { return descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"); }

} // namespace

ListQuery ListSpec::split(const SqlStatement &statement) const
{
    ListQuery q;
    const QString head = keysHead();
    QString body = statement.sql.trimmed();
    // The prefix comparison is exact and case-sensitive, so a statement keys() did not write, or
    // one written differently, stays invalid.
    if (!body.startsWith(head))
        return q;
    body = body.mid(head.size());
    while (body.endsWith(QLatin1Char(';')) || body.endsWith(QLatin1Char(' ')))
        body.chop(1);
    const QString quotedKey = quoted(key);
    QStringList terms;
    bool keyDescending = false;
    bool hasKey = false;
    // The last ORDER BY is taken; 10 is the length of " ORDER BY ".
    const qsizetype at = body.lastIndexOf(QStringLiteral(" ORDER BY "), -1, Qt::CaseInsensitive);
    if (at >= 0) {
        const QString order = body.mid(at + 10);
        // An order inside a subquery or with an expression is not ours to take apart.
        if (order.contains(QLatin1Char(')')) || order.contains(QLatin1Char('(')))
            return q;
        for (const QString &text : order.split(QLatin1Char(','))) {
            QString column;
            bool descending = false;
            if (!orderTerm(text, column, descending))
                return q;
            terms << column + direction(descending);
            // Ends up holding the last term's direction, which the key tie-break then follows.
            keyDescending = descending;
            hasKey = hasKey || column == quotedKey;
        }
        body.truncate(at);
    }
    // The key breaks ties in the direction of the last term: the order an index on that column
    // already has.
    if (!hasKey)
        terms << quotedKey + direction(keyDescending);
    if (body.contains(QStringLiteral(" LIMIT "), Qt::CaseInsensitive))
        return q;
    q.valid = true;
    // Example: "SELECT `rec_no` FROM `t` WHERE `a`=:a ORDER BY `name` DESC" gives head " FROM `t`
    // WHERE `a`=:a" and order `name` DESC, `rec_no` DESC.
    q.head = QStringLiteral(" FROM ") + quoted(table) + body;
    q.binds = statement.binds;
    q.order = terms;
    q.key = quotedKey;
    return q;
}

SqlStatement ListQuery::select(const QString &columns, int count, int offset, bool reversed) const
{
    QStringList terms = order;
    if (reversed)
        for (QString &t : terms)
            t = t.endsWith(QStringLiteral(" DESC")) ? t.chopped(5) + QStringLiteral(" ASC") : t.chopped(4) + QStringLiteral(" DESC");
    QString sql = QStringLiteral("SELECT ") + columns + head + QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    // A count of 0 writes no LIMIT, and an offset of 0 writes no OFFSET.
    if (count > 0)
        sql += QStringLiteral(" LIMIT ") + QString::number(count);
    if (offset > 0)
        sql += QStringLiteral(" OFFSET ") + QString::number(offset);
    return {sql, binds};
}

SqlStatement ListQuery::keys(int count, int offset, bool reversed) const { return select(key, count, offset, reversed); }

SqlStatement ListQuery::count() const { return {QStringLiteral("SELECT COUNT(*)") + head, binds}; }
