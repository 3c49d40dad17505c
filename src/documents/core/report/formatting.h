#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// Values as templates show them, with the separators of a Russian workstation: decimal ",",
// thousands a no-break space, dates dd.mm.yyyy. The format strings are the ones templates carry:
// "%2.2n" (Format), "#,##0.00" (FormatFloat), "dd.mm.yyyy" (FormatDateTime).
namespace reportformat {

inline const QChar DecimalSeparator = QLatin1Char(',');
inline const QChar ThousandSeparator = QChar(0x00A0);

// FloatToStr and friends: numbers without trailing zeros, dates in the short date format.
QString toText(const QVariant &v);
// A number from a number, a date-free text with "," or ".", or nothing (0); nullopt when it is no number.
std::optional<double> toNumber(const QVariant &v);
std::optional<QDateTime> toDateTime(const QVariant &v);
bool isNumber(const QVariant &v);
bool isDate(const QVariant &v);

// Format("%2.2n", [v]); nullopt when the format does not fit the value.
std::optional<QString> format(const QString &fmt, const QVariant &v, QChar decimal = DecimalSeparator,
                              QChar thousands = ThousandSeparator);
QString formatFloat(const QString &fmt, double v, QChar decimal = DecimalSeparator,
                    QChar thousands = ThousandSeparator);
QString formatDateTime(const QString &fmt, const QDateTime &dt);

} // namespace reportformat
