#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// Russian words for documents: amounts in words, dates with the month in words, names in the
// dative and the genitive, surname with initials. Pure text in, text out.

// A string of decimal digits in words, every word followed by a blank ("двадцать один ").
// Thousands are feminine, the counted words agree with the number, empty groups say nothing,
// milliards reach the 32-bit limit.
QString NumberToWords(const QString &digits);

// The integer part of an amount ("1234,56", "12.5", ",5") in words with a capital first letter;
// empty when the text is not an amount; nullopt for a negative amount, which has no words.
std::optional<QString> propis(const QString &amount);

// "5 Марта 2021" from a date in the locale's short date format (as the parameters dialog writes
// it) or as dd.mm.yyyy, also with a time after it; nullopt when it is no date.
std::optional<QString> longdate(const QString &date, const QLocale &locale = QLocale());

// Name routines share one flag: the first-name routines decide whether the person is a man, and
// the surname routines decline by it. Like a person reading a list aloud, the flag remembers the
// last first name when a text holds only a surname.
class RussianNames
{
public:
    QString padeg(const QString &fullName);   // dative: "Иванову Ивану Ивановичу"
    QString padegot(const QString &fullName); // genitive: "Петровой Анны Сергеевны"
    static QString fio(const QString &fullName); // "Иванов И.И."

    bool male() const { return m_male; }

private:
    QString decline(const QString &fullName, bool dative);
    QString firstNameDative(QString w);
    QString firstNameGenitive(QString w);
    QString surnameDative(QString w) const;
    QString surnameGenitive(QString w) const;

    bool m_male = false;
};
