/*
 * Thin wrappers over the default QLocale, so numbers and dates follow the workstation's settings.
 */
#include "formats.h"

#include <QLocale>

QString formatMoney(double value)
{
    return QLocale().toString(value, 'f', 2);
}

QString formatDate(const QDate &date)
{
    return date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString();
}

QString valueLabelText(const QString &value, int limit)
{
    return value.isEmpty() ? QStringLiteral("_____") : value.left(limit);
}
