/*
 * Text helpers for building MySQL statements by hand: quoting, LIKE patterns, date text, numbers
 * written without locale, and transliteration.
 */
#include "sqltext.h"

#include <QHash>
#include <cmath>

QString sqlQuote(const QString &text, bool backslashEscapes)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('\'');
    for (QChar c : text) {
        // A single quote is always doubled, so O'Neil gives 'O''Neil'; backslash and NUL are
        // escaped only when backslashEscapes is set.
        if (c == QLatin1Char('\'')) {
            out += QLatin1String("''");
        } else if (backslashEscapes && c == QLatin1Char('\\')) {
            out += QLatin1String("\\\\");
        } else if (backslashEscapes && c.unicode() == 0) {
            out += QLatin1String("\\0");
        } else {
            out += c;
        }
    }
    out += QLatin1Char('\'');
    return out;
}

QString likeContainsPattern(const QString &text)
{
    // Backslash is LIKE's default escape character, so it is doubled to match itself; the % on
    // both sides lets the pattern match anywhere in the value.
    return QLatin1Char('%') + QString(text).replace(QLatin1Char('\\'), QLatin1String("\\\\")) + QLatin1Char('%');
}

QString sqlLikeContains(const QString &text, bool backslashEscapes)
{
    return sqlQuote(likeContainsPattern(text), backslashEscapes);
}

QString DateTimeForSQL(const QDateTime &dateTime)
{
    // The time of day is dropped.
    return DateTimeForSQL(dateTime.date());
}

QString DateTimeForSQL(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString FloatToMySQL(double value)
{
    // Infinity and NaN have no SQL number, so they become NULL.
    if (!std::isfinite(value))
        return QStringLiteral("NULL");
    if (value == 0.0)
        return QStringLiteral("0");

    // Rounded to 15 significant digits: "d.dddddddddddddde+XX".
    const QString e = QString::number(value, 'e', 14);
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    const int exponent = e.mid(ePos + 1).toInt();
    const bool negative = e.startsWith(QLatin1Char('-'));
    QString digits = e.left(ePos);
    digits.remove(QLatin1Char('-'));
    digits.remove(QLatin1Char('.'));
    // 1234.5 gives exponent 3 and digits 12345 once the trailing zeros go.
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    QString out;
    // A magnitude of 1e15 or more, or below 0.00001, takes the exponent form: 1e20 gives 1E20.
    if (exponent >= 15 || std::fabs(value) < 0.00001) {
        out = digits.left(1);
        if (digits.size() > 1)
            out += QLatin1Char('.') + digits.mid(1);
        out += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent < 0) {
        // 0.0125 has exponent -2, so one zero follows the point, then 125.
        out = QLatin1String("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    } else if (digits.size() <= exponent + 1) {
        // 5000 has digits 5 and exponent 3, so it is padded to 5000.
        out = digits + QString(exponent + 1 - digits.size(), QLatin1Char('0'));
    } else {
        // 1234.5 gives its first four digits, the point, then 5.
        out = digits.left(exponent + 1) + QLatin1Char('.') + digits.mid(exponent + 1);
    }
    return negative ? QLatin1Char('-') + out : out;
}

QString Translit(const QString &text)
{
    static const QHash<QChar, QString> table = [] {
        const char16_t *letters = u"абвгдеёжзийклмнопрстуфхцчшщьыъэюя";
        const char *latin[] = {"a", "b", "v", "g", "d", "e", "yo", "zh", "z", "i", "y",
                               "k", "l", "m", "n", "o", "p", "r", "s", "t", "u", "f",
                               "h", "ts", "ch", "sh", "shch", "_", "y", "_", "e", "yu", "ya"};
        QHash<QChar, QString> t;
        for (int i = 0; i < 33; ++i)
            t.insert(QChar(letters[i]), QString::fromLatin1(latin[i]));
        return t;
    }();

    // The text is lowered first, so capitals map too, and characters outside the table pass
    // through unchanged: "Щука" gives "shchuka".
    const QString lower = text.toLower();
    QString out;
    out.reserve(lower.size() + 8);
    for (QChar c : lower) {
        const auto it = table.constFind(c);
        if (it != table.constEnd())
            out += *it;
        else
            out += c;
    }
    return out;
}
