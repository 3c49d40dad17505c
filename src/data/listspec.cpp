#include "listspec.h"

#include <QStringList>

QString ListSpec::quoted(const QString &name)
{
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

QString ListSpec::orderBy(int column, bool descending) const
{
    if (column < 0 || column >= columns.size() || !columns.at(column).sortable)
        return {};
    return QStringLiteral(" ORDER BY ") + quoted(columns.at(column).field) +
           (descending ? QStringLiteral(" DESC") : QString());
}

SqlStatement ListSpec::keys(const SqlStatement &where, const QString &order) const
{
    SqlStatement s;
    s.sql = QStringLiteral("SELECT ") + quoted(key) + QStringLiteral(" FROM ") + quoted(table) + QLatin1Char(' ') +
            where.sql + order;
    s.binds = where.binds;
    return s;
}

QString ListSpec::rows(const QList<int> &keyList) const
{
    QStringList numbers;
    numbers.reserve(keyList.size());
    for (int k : keyList)
        numbers << QString::number(k);
    return QStringLiteral("SELECT ") + read + QStringLiteral(" FROM ") + quoted(table) + QStringLiteral(" WHERE ") +
           quoted(key) + QStringLiteral(" IN (") + numbers.join(QLatin1Char(',')) + QStringLiteral(");");
}
