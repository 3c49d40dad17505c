/*
 * Converts report values to text and numbers and renders the three format languages of templates:
 * printf-like Format specifiers, FormatFloat digit patterns with positive;negative;zero sections,
 * and FormatDateTime letter runs. toText and toNumber are the shared conversions: format passes
 * its value through toNumber for numeric specifiers and through toText for %s, and formatFloat
 * falls back to toText when its chosen section is empty. The helpers fixed and group build
 * fixed-decimal and digit-grouped texts, and hasNonZeroDigit decides whether a minus sign shows,
 * so a negative value that rounds to zero prints without "-". Format and FormatFloat take their
 * separators as parameters; toText always uses DecimalSeparator.
 */
#include "formatting.h"

#include <QLocale>
#include <QMetaType>

#include <algorithm>
#include <cmath>

namespace reportformat {

namespace {

// True when any digit 1 to 9 occurs; zeros, separators and signs are ignored, so "0.00" and an
// empty text both give false.
bool hasNonZeroDigit(const QString &t)
{
    for (const QChar c : t)
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            return true;
    return false;
}

// Puts the separator before each group of three digits counted from the right end: for "1234567" n
// is 7, so it goes before indexes 1 and 4, giving "1 234 567". Expects bare digits without a sign;
// a null separator returns them unchanged.
QString group(const QString &digits, QChar thousands)
{
    if (thousands.isNull())
        return digits;
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += thousands;
        out += digits.at(i);
    }
    return out;
}

// v with exactly prec decimals, grouped or not; "-" only when a non-zero digit shows.
QString fixed(double v, int prec, bool grouped, QChar decimal, QChar thousands)
{
    // Only the magnitude is formatted, so the sign can be decided afterwards from what shows; 'f'
    // rounds to prec places, e.g. -0.004 with prec 2 gives "0.00".
    QString t = QString::number(std::fabs(v), 'f', prec);
    QString intPart = t, frac;
    // With prec 0 there is no dot, frac stays empty and no decimal separator is appended.
    if (const qsizetype dot = t.indexOf(QLatin1Char('.')); dot >= 0) {
        intPart = t.left(dot);
        frac = t.mid(dot + 1);
    }
    QString out = grouped ? group(intPart, thousands) : intPart;
    if (!frac.isEmpty())
        out += decimal + frac;
    // Example: v = -0.004, prec 2 gives t "0.00", zero is true and the result is "0,00" without a
    // minus; v = -1.5 gives "-1,50".
    const bool zero = !hasNonZeroDigit(t);
    return (v < 0 && !zero) ? QLatin1Char('-') + out : out;
}

} // namespace

// Only the built-in integer and floating-point types count; bools, texts holding digits and dates
// do not.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isDate(const QVariant &v)
{
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime;
}

QString toText(const QVariant &v)
{
    // Invalid and null values give an empty text.
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Whole doubles below 1e15 print as integers, so 3.0 gives "3"; other values use up to 15
        // significant digits with the decimal separator, e.g. 2.5 gives "2,5".
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        QString t = QString::number(d, 'g', 15);
        t.replace(QLatin1Char('.'), DecimalSeparator);
        return t;
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A date-time at midnight prints as a bare date, so it looks the same as a QDate.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

std::optional<double> toNumber(const QVariant &v)
{
    // Missing and null values count as 0 rather than failing; bools give 1 or 0; dates never
    // convert.
    if (!v.isValid() || v.isNull())
        return 0.0;
    if (isNumber(v) || v.typeId() == QMetaType::Bool)
        return v.toDouble();
    if (isDate(v))
        return std::nullopt;
    // Texts lose their no-break thousands separators and a comma becomes the decimal point before
    // parsing, so "1 234,5" gives 1234.5; a blank text gives 0.
    QString t = toText(v).trimmed();
    if (t.isEmpty())
        return 0.0;
    t.remove(ThousandSeparator);
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<QDateTime> toDateTime(const QVariant &v)
{
    // A QDate becomes a date-time at midnight; anything else goes through toText and is tried
    // against each pattern in turn, the first valid parse winning, and nullopt when none fits.
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString t = toText(v).trimmed();
    for (const char *f : {"dd.MM.yyyy", "d.M.yyyy", "dd.MM.yyyy hh:mm:ss", "yyyy-MM-dd", "yyyy-MM-ddThh:mm:ss"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    return std::nullopt;
}

std::optional<QString> format(const QString &fmt, const QVariant &v, QChar decimal, QChar thousands)
{
    // Copies text outside specifiers and turns "%%" into one "%". Each specifier is
    // "%[-][width][.prec]type" and formats the same value v; the whole result is nullopt on an
    // unfinished specifier, an unknown type letter, or a non-numeric value for a numeric type.
    QString out;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (i + 1 < fmt.size() && fmt.at(i + 1) == QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        bool left = false;
        if (j < fmt.size() && fmt.at(j) == QLatin1Char('-')) {
            left = true;
            ++j;
        }
        // Widths and precisions are bounded: a template's "%999999999d" would pad a text to a
        // gigabyte, and longer digits overflow.
        constexpr int MaxWidth = 1000;
        // prec -1 means no precision was given, and each type picks its own default below.
        int width = 0, prec = -1;
        while (j < fmt.size() && fmt.at(j).isDigit())
            width = std::min(width * 10 + fmt.at(j++).digitValue(), MaxWidth);
        if (j < fmt.size() && fmt.at(j) == QLatin1Char('.')) {
            prec = 0;
            ++j;
            while (j < fmt.size() && fmt.at(j).isDigit())
                prec = std::min(prec * 10 + fmt.at(j++).digitValue(), MaxWidth);
        }
        // A specifier such as "%5" that ends before its type letter.
        if (j >= fmt.size())
            return std::nullopt;
        // Type letters are matched case-insensitively.
        const QChar type = fmt.at(j).toLower();
        // i now points at the type letter, and the loop's ++i moves past it.
        i = j;
        QString piece;
        if (type == QLatin1Char('s')) {
            piece = toText(v);
            // For %s the precision truncates: "%.3s" of "abcdef" gives "abc".
            if (prec >= 0)
                piece = piece.left(prec);
        } else {
            const auto n = toNumber(v);
            if (!n)
                return std::nullopt;
            switch (type.toLatin1()) {
            case 'd': {
                // %d rounds half away from zero; the precision is a minimum digit count padded
                // with zeros after the sign, so "%.4d" of -7 gives "-0007".
                piece = QString::number(std::llround(*n));
                if (prec > 0) {
                    const bool neg = piece.startsWith(QLatin1Char('-'));
                    QString digits = neg ? piece.mid(1) : piece;
                    piece = (neg ? QStringLiteral("-") : QString()) + digits.rightJustified(prec, QLatin1Char('0'));
                }
                break;
            }
            case 'f':
                // %f, %n and %m default to 2 decimals; %n and %m group thousands, and %m also
                // appends a space and the ruble sign. E.g. "%.2n" of 1234.5 gives "1 234,50".
                piece = fixed(*n, prec < 0 ? 2 : prec, false, decimal, thousands);
                break;
            case 'n':
                piece = fixed(*n, prec < 0 ? 2 : prec, true, decimal, thousands);
                break;
            case 'm':
                piece = fixed(*n, prec < 0 ? 2 : prec, true, decimal, thousands) + QStringLiteral(" ₽");
                break;
            case 'g':
                // %g uses 15 significant digits when the precision is missing or zero.
                piece = QString::number(*n, 'g', prec <= 0 ? 15 : prec).replace(QLatin1Char('.'), decimal);
                break;
            case 'e':
                // %e writes an uppercase exponent, with 15 decimals when no precision is given.
                piece = QString::number(*n, 'E', prec < 0 ? 15 : prec).replace(QLatin1Char('.'), decimal);
                break;
            case 'x':
                piece = QString::number(std::llround(*n), 16).toUpper();
                break;
            default:
                return std::nullopt;
            }
        }
        // Width pads with spaces on the left, or on the right after "-", and never truncates:
        // "%5d" of 42 gives "   42".
        if (piece.size() < width)
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        out += piece;
    }
    return out;
}

QString formatFloat(const QString &fmtAll, double v, QChar decimal, QChar thousands)
{
    // Sections: positive;negative;zero.
    const QStringList sections = fmtAll.split(QLatin1Char(';'));
    // The first section serves positives and is the fallback; a non-empty second section replaces
    // it for negatives and then carries the sign itself, so "0.00;(0.00)" of -3 gives "(3,00)". A
    // non-empty third section is used for exactly zero.
    QString fmt = sections.value(0);
    bool negativeSection = false;
    if (v < 0 && sections.size() > 1 && !sections.at(1).isEmpty()) {
        fmt = sections.at(1);
        negativeSection = true;
    }
    if (v == 0 && sections.size() > 2 && !sections.at(2).isEmpty())
        fmt = sections.at(2);
    if (fmt.isEmpty())
        return toText(v);
    // Placeholders and the text around them; quoted text is literal.
    QString prefix, suffix, pattern;
    bool inPattern = false, seenPattern = false;
    QChar quote;
    // Only the first unbroken run of 0, #, comma and dot is the pattern; characters before it
    // become prefix and everything after it, later placeholder characters included, becomes
    // suffix. Quoted text is copied without its quotes and also ends the run.
    for (const QChar c : fmt) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (seenPattern ? suffix : prefix) += c;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            inPattern = false;
            continue;
        }
        const bool placeholder = c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',')
            || c == QLatin1Char('.');
        if (placeholder && (!seenPattern || inPattern)) {
            pattern += c;
            inPattern = seenPattern = true;
        } else {
            inPattern = false;
            (seenPattern ? suffix : prefix) += c;
        }
    }
    // Example "#,##0.0#": intPat "#,##0" is grouped with minInt 1, and fracPat "0#" gives minFrac
    // 1 and maxFrac 2.
    const qsizetype dot = pattern.indexOf(QLatin1Char('.'));
    const QString intPat = dot < 0 ? pattern : pattern.left(dot);
    const QString fracPat = dot < 0 ? QString() : pattern.mid(dot + 1);
    const bool grouped = intPat.contains(QLatin1Char(','));
    const int minFrac = int(fracPat.count(QLatin1Char('0')));
    const int maxFrac = minFrac + int(fracPat.count(QLatin1Char('#')));
    const int minInt = int(intPat.count(QLatin1Char('0')));
    // Rounds to maxFrac places, then drops trailing zeros down to minFrac: 1234.5 with "#,##0.0#"
    // gives "1234.50", fp becomes "5", and the result is "1 234,5".
    QString t = QString::number(std::fabs(v), 'f', maxFrac);
    QString ip = t, fp;
    if (const qsizetype d = t.indexOf(QLatin1Char('.')); d >= 0) {
        ip = t.left(d);
        fp = t.mid(d + 1);
    }
    while (fp.size() > minFrac && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    // Without a '0' in the integer pattern a zero integer part disappears: "#.00" of 0.5 gives
    // ",50".
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    // Leading zeros up to minInt: "000" of 7 gives "007". Grouping is always in threes, wherever
    // the comma stands in the pattern.
    if (ip.size() < minInt)
        ip = ip.rightJustified(minInt, QLatin1Char('0'));
    QString body = grouped ? group(ip, thousands) : ip;
    if (!fp.isEmpty())
        body += decimal + fp;
    const bool showsNonZero = hasNonZeroDigit(ip + fp);
    // The minus goes in front of the prefix and is left out when the negative section was used or
    // no non-zero digit shows.
    const QString sign = (v < 0 && !negativeSection && showsNonZero) ? QStringLiteral("-") : QString();
    return sign + prefix + body + suffix;
}

QString formatDateTime(const QString &fmt, const QDateTime &dt)
{
    // Consecutive equal letters, compared case-insensitively, form one run: d and dd give the day
    // number, ddd and dddd the short and long Russian weekday; y and yy give the year modulo 100
    // in two digits and longer runs the full year; h, n and s give hour, minute and second,
    // zero-padded from two letters on. An m or mm run means minutes when an h run came earlier
    // with only spaces, colons, n or s runs or quoted text since; otherwise m runs are months,
    // ddd-style runs giving month names.
    static const QLocale ru(QLocale::Russian, QLocale::Russia);
    QString out;
    const QString f = fmt;
    bool lastWasHour = false;
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f.at(i);
        // Quoted text is copied without its quotes; an unclosed quote copies up to the end of the
        // format.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = f.indexOf(c, i + 1);
            out += f.mid(i + 1, (end < 0 ? f.size() : end) - i - 1);
            i = end < 0 ? f.size() : end + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < f.size() && f.at(i + run).toLower() == c.toLower())
            ++run;
        const QChar l = c.toLower();
        if (l == QLatin1Char('d')) {
            if (run == 1)
                out += QString::number(dt.date().day());
            else if (run == 2)
                out += QStringLiteral("%1").arg(dt.date().day(), 2, 10, QLatin1Char('0'));
            else if (run == 3)
                out += ru.dayName(dt.date().dayOfWeek(), QLocale::ShortFormat);
            else
                out += ru.dayName(dt.date().dayOfWeek(), QLocale::LongFormat);
            lastWasHour = false;
        } else if (l == QLatin1Char('m')) {
            if (lastWasHour && run <= 2) {
                out += run == 1 ? QString::number(dt.time().minute())
                                : QStringLiteral("%1").arg(dt.time().minute(), 2, 10, QLatin1Char('0'));
            } else if (run == 1) {
                out += QString::number(dt.date().month());
            } else if (run == 2) {
                out += QStringLiteral("%1").arg(dt.date().month(), 2, 10, QLatin1Char('0'));
            } else if (run == 3) {
                out += ru.monthName(dt.date().month(), QLocale::ShortFormat);
            } else {
                out += ru.monthName(dt.date().month(), QLocale::LongFormat);
            }
            lastWasHour = false;
        } else if (l == QLatin1Char('y')) {
            out += run <= 2 ? QStringLiteral("%1").arg(dt.date().year() % 100, 2, 10, QLatin1Char('0'))
                            : QString::number(dt.date().year());
            lastWasHour = false;
        } else if (l == QLatin1Char('h')) {
            out += run == 1 ? QString::number(dt.time().hour())
                            : QStringLiteral("%1").arg(dt.time().hour(), 2, 10, QLatin1Char('0'));
            lastWasHour = true;
        } else if (l == QLatin1Char('n')) {
            out += run == 1 ? QString::number(dt.time().minute())
                            : QStringLiteral("%1").arg(dt.time().minute(), 2, 10, QLatin1Char('0'));
        } else if (l == QLatin1Char('s')) {
            out += run == 1 ? QString::number(dt.time().second())
                            : QStringLiteral("%1").arg(dt.time().second(), 2, 10, QLatin1Char('0'));
        } else if (c == QLatin1Char('/')) {
            // Each slash becomes a dot, so "//" gives "..".
            out += QString(run, QLatin1Char('.'));
        } else {
            out += f.mid(i, run);
            // Spaces and colons keep an hour run pending so that "hh:mm" reads mm as minutes; any
            // other literal ends it.
            if (!c.isSpace() && c != QLatin1Char(':'))
                lastWasHour = false;
        }
        i += run;
    }
    return out;
}

} // namespace reportformat
