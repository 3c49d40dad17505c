#pragma once

#include <QDate>
#include <QString>

// Money and rates as the user sees them: thousands grouped, two decimals (",0.00"), in the
// workstation's number format.
QString formatMoney(double value);
// Short date of the workstation ("dd.MM.yyyy" in a Russian locale); empty for a null date.
QString formatDate(const QDate &date);
// A header value: "_____" when empty, otherwise at most the first 50 characters.
QString valueLabelText(const QString &value, int limit = 50);
