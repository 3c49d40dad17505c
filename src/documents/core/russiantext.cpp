/*
 * Russian wording for templates: amounts in words, long dates, and names put into the dative or
 * genitive case. Numbers are spelled in groups of three digits, each followed by the matching form
 * of thousand, million or billion. RussianNames declines a "surname first-name patronymic" text
 * word by word with suffix rules. The first-name step records in m_male whether the name looked
 * masculine and the surname rules read that flag, so decline() must decline the first name before
 * the surname.
 */
#include "russiantext.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace {

const char *const Ones[] = {"", "один ", "два ", "три ", "четыре ", "пять ", "шесть ", "семь ", "восемь ", "девять "};
// Indexed only for digits 0 to 2, the feminine forms used before "тысяча".
const char *const OnesFeminine[] = {"", "одна ", "две "};
const char *const Teens[] = {"десять ", "одиннадцать ", "двенадцать ", "тринадцать ", "четырнадцать ",
                             "пятнадцать ", "шестнадцать ", "семнадцать ", "восемнадцать ", "девятнадцать "};
const char *const Tens[] = {"", "", "двадцать ", "тридцать ", "сорок ", "пятьдесят ", "шестьдесят ",
                            "семьдесят ", "восемьдесят ", "девяносто "};
const char *const Hundreds[] = {"", "сто ", "двести ", "триста ", "четыреста ", "пятьсот ", "шестьсот ",
                                "семьсот ", "восемьсот ", "девятьсот "};
const char *const Months[] = {"Января", "Февраля", "Марта", "Апреля", "Мая", "Июня", "Июля", "Августа",
                              "Сентября", "Октября", "Ноября", "Декабря"};

// Word forms for 1, 2-4 and 5-0 of each group above the units.
struct Scale
{
    const char *one, *few, *many;
    bool feminine;
};
// Indexed by group: 0 for units (no word), then thousands, millions and billions.
const Scale Scales[] = {{"", "", "", false},
                        {"тысяча ", "тысячи ", "тысяч ", true},
                        {"миллион ", "миллиона ", "миллионов ", false},
                        {"миллиард ", "миллиарда ", "миллиардов ", false}};

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Spells one three-digit group n at the given scale. For example, 2 at scale 1 gives "две тысячи
// ", and 512 at scale 1 takes the teens branch: "пятьсот двенадцать тысяч ". Every word keeps its
// trailing space.
QString groupWords(int n, int scale)
{
    if (n == 0)
        return {};
    QString r = u(Hundreds[n / 100]);
    const int rest = n % 100;
    const Scale &sc = Scales[scale];
    if (rest >= 10 && rest < 20)
        return r + u(Teens[rest - 10]) + u(sc.many);
    r += u(Tens[rest / 10]);
    const int d = rest % 10;
    // Only thousands are feminine, so 1 and 2 thousand use "одна"/"две"; d is at most 2 here,
    // within OnesFeminine.
    r += (sc.feminine && d <= 2) ? u(OnesFeminine[d]) : u(Ones[d]);
    if (d == 1)
        return r + u(sc.one);
    if (d >= 2 && d <= 4)
        return r + u(sc.few);
    return r + u(sc.many);
}

QChar lastOf(const QString &w)
{
    return w.isEmpty() ? QChar() : w.back();
}

void replaceLast(QString &w, int k, const QString &with)
{
    w.chop(k);
    w += with;
}

// Text before the first blank or, when there is none, before the first "."; rest after it.
// Returns false when there is no separator (the whole text is the word).
bool splitWord(const QString &s, QString &word, QString &rest)
{
    qsizetype i = s.indexOf(QLatin1Char(' '));
    if (i < 0)
        i = s.indexOf(QLatin1Char('.'));
    if (i < 0) {
        word = s;
        rest.clear();
        return false;
    }
    word = s.left(i);
    rest = s.mid(i + 1);
    return true;
}

} // namespace

QString NumberToWords(const QString &digits)
{
    bool ok = false;
    // Text that is not an unsigned number gives an empty string.
    const qulonglong value = digits.toULongLong(&ok);
    if (!ok)
        return {};
    if (value == 0)
        return QStringLiteral("Ноль ");
    QString r;
    qulonglong v = value;
    // Groups are taken from the lowest up and prepended, so 2001 becomes "две тысячи один ".
    for (int scale = 0; v > 0 && scale < 4; ++scale, v /= 1000)
        r = groupWords(int(v % 1000), scale) + r;
    return r;
}

std::optional<QString> propis(const QString &amount)
{
    // A comma separates the fraction first, then a dot. "12,5" pads the fraction to "50", "12,"
    // and a bare "12" get "00", and ",5" gets the whole part "0".
    qsizetype sep = amount.indexOf(QLatin1Char(','));
    if (sep < 0)
        sep = amount.indexOf(QLatin1Char('.'));
    QString i, f;
    if (sep < 0) {
        i = amount;
        f = QStringLiteral("00");
    } else if (sep == amount.size() - 1) {
        i = amount.left(sep);
        f = QStringLiteral("00");
    } else if (sep == 0) {
        i = QStringLiteral("0");
        f = amount.mid(1);
    } else {
        i = amount.left(sep);
        f = amount.mid(sep + 1);
        if (f.size() == 1)
            f += QLatin1Char('0');
    }
    // An empty whole part or fraction gives an empty string, unlike a negative amount, which gives
    // nullopt.
    if (i.isEmpty() || f.isEmpty())
        return QString();
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    auto readInt = [](const QString &s) -> std::optional<qint64> {
        if (!integer.match(s).hasMatch())
            return std::nullopt;
        bool ok = false;
        const int v = s.toInt(&ok);
        return ok ? std::optional<qint64>(v) : std::nullopt;
    };
    const auto whole = readInt(i);
    if (!whole)
        return QString();
    // The fraction is checked to be an integer unless it is exactly "00".
    if (f != QLatin1String("00") && !readInt(f))
        return QString();
    if (*whole < 0)
        return std::nullopt;
    // Only the whole part is spelled; its first letter is capitalised, so "1234.56" gives "Одна
    // тысяча двести тридцать четыре " with its trailing space.
    QString w = NumberToWords(QString::number(*whole));
    if (!w.isEmpty())
        w[0] = w[0].toUpper();
    return w;
}

std::optional<QString> longdate(const QString &date, const QLocale &locale)
{
    // The parameters dialog writes the workstation's short date format; templates and typed
    // parameters also give dd.mm.yyyy, and fields a date with its time after it.
    QStringList formats{locale.dateFormat(QLocale::ShortFormat)};
    for (const char *f : {"dd.MM.yyyy", "d.M.yyyy", "dd.MM.yy", "d.M.yy", "yyyy-MM-dd"})
        formats.append(QLatin1String(f));
    const QString s = date.trimmed();
    // The whole text is tried first, then only its first word, so "05.03.2024 10:30" still parses.
    // Formats are tried in order with the locale's short format first.
    const QStringList texts{s, s.section(QLatin1Char(' '), 0, 0)};
    for (const QString &text : texts)
        for (const QString &format : formats) {
            QDate d = locale.toDate(text, format);
            if (!d.isValid())
                continue;
            // A two-digit year is of this century.
            if (!format.contains(QLatin1String("yyyy")))
                d = d.addYears(100);
            // For example, "05.03.24" read with dd.MM.yy becomes 2024 and prints "5 Марта 2024".
            return QString::number(d.day()) + QLatin1Char(' ') + u(Months[d.month() - 1]) + QLatin1Char(' ')
                + QString::number(d.year());
        }
    return std::nullopt;
}

// "Андрей" becomes "Андрею" and "Иван" "Ивану". A name ending in "а" or "я" is taken as feminine:
// "Анна" becomes "Анне". Each rule tests the current last letter, so an added ending stops the
// later rules.
QString RussianNames::firstNameDative(QString w)
{
    m_male = true;
    if (lastOf(w) == u'й')
        replaceLast(w, 1, QStringLiteral("ю"));
    if (QStringLiteral("лрмн").contains(lastOf(w)) && !w.isEmpty())
        w += QStringLiteral("у");
    if (lastOf(w) == u'я') {
        m_male = false;
        replaceLast(w, 1, QStringLiteral("е"));
    }
    if (lastOf(w) == u'а') {
        m_male = false;
        replaceLast(w, 1, QStringLiteral("е"));
    }
    return w;
}

// "Ольга" becomes "Ольги" after "г", otherwise "а" becomes "ы" ("Анна" "Анны"). "Иван" becomes
// "Ивана" and "Андрей" "Андрея".
QString RussianNames::firstNameGenitive(QString w)
{
    m_male = true;
    if (lastOf(w) == u'а') {
        m_male = false;
        const bool g = w.size() > 1 && w.at(w.size() - 2) == u'г';
        replaceLast(w, 1, g ? QStringLiteral("и") : QStringLiteral("ы"));
    }
    if (QStringLiteral("лрмн").contains(lastOf(w)) && !w.isEmpty())
        w += QStringLiteral("а");
    if (lastOf(w) == u'я') {
        m_male = false;
        replaceLast(w, 1, QStringLiteral("и"));
    }
    if (lastOf(w) == u'й')
        replaceLast(w, 1, QStringLiteral("я"));
    return w;
}

// "Иванов" becomes "Иванову" and "Иванова" "Ивановой". The "й" and "я" rules replace the last two
// letters: "Чайковский" becomes "Чайковскому" and "Толстая" "Толстой". A final "ч" takes "у" only
// when the first name looked masculine.
QString RussianNames::surnameDative(QString w) const
{
    if (lastOf(w) == u'к' || (lastOf(w) == u'ч' && m_male))
        w += QStringLiteral("у");
    if (lastOf(w) == u'в')
        w += QStringLiteral("у");
    if (lastOf(w) == u'а') {
        replaceLast(w, 1, QStringLiteral("ой"));
        return w;
    }
    if (lastOf(w) == u'н')
        w += QStringLiteral("у");
    if (lastOf(w) == u'й') {
        replaceLast(w, 2, QStringLiteral("ому"));
        return w;
    }
    if (lastOf(w) == u'я')
        replaceLast(w, 2, QStringLiteral("ой"));
    return w;
}

QString RussianNames::surnameGenitive(QString w) const
{
    // Only a surname that itself ends in "а" takes "ой"; the "а" added to "Новак" stays ("Новака").
    const bool endedInA = lastOf(w) == u'а';
    if (lastOf(w) == u'к' || (lastOf(w) == u'ч' && m_male))
        w += QStringLiteral("а");
    if (endedInA) {
        replaceLast(w, 1, QStringLiteral("ой"));
        return w;
    }
    if (lastOf(w) == u'в')
        w += QStringLiteral("а");
    if (lastOf(w) == u'н')
        w += QStringLiteral("а");
    if (lastOf(w) == u'й') {
        replaceLast(w, 2, QStringLiteral("ова"));
        return w;
    }
    if (lastOf(w) == u'я')
        replaceLast(w, 2, QStringLiteral("ой"));
    return w;
}

// Up to three words are read; anything after the third is ignored. The first name is declined
// before the surname because the surname rules read m_male, which the first-name step sets.
QString RussianNames::decline(const QString &s, bool dative)
{
    if (s.isEmpty())
        return {};
    QString w1, w2, w3, rest, rest2;
    int words = 1;
    if (splitWord(s, w1, rest)) {
        words = 2;
        if (splitWord(rest, w2, rest2)) {
            words = 3;
            QString tail;
            splitWord(rest2, w3, tail);
        }
    }
    QString r;
    if (words >= 2)
        r = QLatin1Char(' ') + (dative ? firstNameDative(w2) : firstNameGenitive(w2));
    r = (dative ? surnameDative(w1) : surnameGenitive(w1)) + r;
    if (words == 3) {
        QString p = w3;
        // The patronymic follows the same endings: "Ивановна" becomes "Ивановне" or "Ивановны",
        // and "Иванович" becomes "Ивановичу" or "Ивановича".
        if (dative) {
            if (lastOf(p) == u'а')
                replaceLast(p, 1, QStringLiteral("е"));
            if (lastOf(p) == u'ч')
                p += QStringLiteral("у");
        } else {
            if (lastOf(p) == u'а')
                replaceLast(p, 1, QStringLiteral("ы"));
            if (lastOf(p) == u'ч')
                p += QStringLiteral("а");
        }
        r += QLatin1Char(' ') + p;
    }
    return r;
}

QString RussianNames::padeg(const QString &fullName)
{
    return decline(fullName, true);
}

QString RussianNames::padegot(const QString &fullName)
{
    return decline(fullName, false);
}

// "Иванов Иван Иванович" and "Иванов И.И." both give "Иванов И.И.". Two words give the second word
// with a dot appended, and a single word gives an empty string.
QString RussianNames::fio(const QString &s)
{
    QString w1, rest;
    if (s.isEmpty() || !splitWord(s, w1, rest))
        return {};
    QString w2, after;
    if (!splitWord(rest, w2, after))
        return w1 + QLatin1Char(' ') + rest + QLatin1Char('.');
    return w1 + QLatin1Char(' ') + rest.left(1) + QLatin1Char('.') + after.left(1) + QLatin1Char('.');
}
