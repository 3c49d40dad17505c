/*
 * Pins the Russian wording used in documents. NumberToWords spells a digit string, and propis
 * spells the whole-rouble part of an amount with a capital first letter. longdate turns a numeric
 * date into day, month in the genitive and year, and RussianNames declines full names and shortens
 * them to initials. Spelt results end with a space after the last word. propis and longdate return
 * std::optional: no value marks an error, while an empty string inside marks input that cannot be
 * spelt. RussianNames keeps a flag between calls, so the order of calls on one object changes the
 * results.
 */
#include "russiantext.h"

#include <QtTest>

// Amounts, dates and names in Russian words, as contracts and offers print them.
class TestRussianText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void numberToWords_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("words");
        // Zero alone begins with a capital; every other result starts in lower case, and propis
        // capitalises on its own.
        QTest::newRow("0") << "0" << "Ноль ";
        QTest::newRow("21") << "21" << "двадцать один ";
        QTest::newRow("105") << "105" << "сто пять ";
        // Thousands take feminine numerals (одна, две). The noun is тысяча for 1, тысячи for 2–4,
        // and тысяч for 5 and up and for 11–19, as in 11011000.
        QTest::newRow("1000") << "1000" << "одна тысяча ";
        QTest::newRow("2000") << "2000" << "две тысячи ";
        QTest::newRow("10000") << "10000" << "десять тысяч ";
        QTest::newRow("11011000") << "11011000" << "одиннадцать миллионов одиннадцать тысяч ";
        // No "тысяч" for an empty thousands group.
        QTest::newRow("1000000") << "1000000" << "один миллион ";
        QTest::newRow("1000500") << "1000500" << "один миллион пятьсот ";
        QTest::newRow("5000000") << "5000000" << "пять миллионов ";
        QTest::newRow("22 thousand") << "22000" << "двадцать две тысячи ";
        QTest::newRow("milliard") << "1000000000" << "один миллиард ";
        // 2147483647 is the largest signed 32-bit value; one more gives "" in propis.
        QTest::newRow("32-bit limit") << "2147483647"
                                      << "два миллиарда сто сорок семь миллионов четыреста восемьдесят три тысячи "
                                         "шестьсот сорок семь ";
    }
    void numberToWords()
    {
        QFETCH(QString, digits);
        QFETCH(QString, words);
        QCOMPARE(NumberToWords(digits), words);
    }

    void propis_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("words");
        // A comma or a point separates the kopecks, which are dropped. What follows must still be
        // digits, so "12,x" gives "".
        QTest::newRow("kopecks ignored") << "1234,56" << "Одна тысяча двести тридцать четыре ";
        QTest::newRow("one fraction digit") << "12,5" << "Двенадцать ";
        QTest::newRow("point") << "12.5" << "Двенадцать ";
        QTest::newRow("leading comma") << ",5" << "Ноль ";
        QTest::newRow("trailing comma") << "7," << "Семь ";
        QTest::newRow("bad fraction") << "12,x" << "";
        // A digit-group space makes the whole amount unspellable: the result is "", not an error.
        QTest::newRow("blank inside") << "1 234" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("11") << "11" << "Одиннадцать ";
        QTest::newRow("111") << "111" << "Сто одиннадцать ";
        QTest::newRow("1012") << "1012" << "Одна тысяча двенадцать ";
        QTest::newRow("19000") << "19000" << "Девятнадцать тысяч ";
        QTest::newRow("15200000") << "15200000" << "Пятнадцать миллионов двести тысяч ";
        // Beyond 32 bits propis still returns a value, the empty string.
        QTest::newRow("over 32 bits") << "2147483648" << "";
    }
    void propis()
    {
        QFETCH(QString, amount);
        QFETCH(QString, words);
        // The :: is needed because this slot is also named propis and would hide the free
        // function.
        const auto r = ::propis(amount);
        // Every row here must give a value. Only a negative amount gives none, as the next slot
        // checks.
        QVERIFY(r.has_value());
        QCOMPARE(*r, words);
    }

    void negativeAmountIsAnError()
    {
        QVERIFY(!::propis(QStringLiteral("-5")).has_value());
    }

    void longdate()
    {
        // The day loses its leading zero, and the month is written capitalised in the genitive.
        QCOMPARE(::longdate(QStringLiteral("01.01.2020")), std::optional<QString>(QStringLiteral("1 Января 2020")));
        QCOMPARE(::longdate(QStringLiteral("05.03.2021")), std::optional<QString>(QStringLiteral("5 Марта 2021")));
        QVERIFY(!::longdate(QStringLiteral("завтра")).has_value());
        // An impossible date fails the same way as text that is no date at all.
        QVERIFY(!::longdate(QStringLiteral("31.02.2021")).has_value());
        // A time after the date is ignored.
        QCOMPARE(::longdate(QStringLiteral("05.03.2021 14:30:00")), std::optional<QString>(QStringLiteral("5 Марта 2021")));
    }

    // The parameters dialog writes the date in the workstation's short format, whatever it is.
    void longdateOfTheWorkstationsFormat_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char *name : {"ru_RU", "en_US", "en_GB", "de_DE", "fr_FR", "ja_JP", "C"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void longdateOfTheWorkstationsFormat()
    {
        QFETCH(QString, locale);
        // The default locale is saved and restored before the comparison, so a failing row cannot
        // leave the next rows in another locale.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        // Each locale writes 5 January 2024 in its own order and separators; longdate must find
        // the same date in all of them.
        const QString written = QLocale().toString(QDate(2024, 1, 5), QLocale::ShortFormat);
        const std::optional<QString> words = ::longdate(written);
        QLocale::setDefault(before);
        QCOMPARE(words, std::optional<QString>(QStringLiteral("5 Января 2024")));
    }

    // One object plays the program's run: the flag carries over from call to call.
    void names_data()
    {
        // Each call is "routine:argument". Results are compared index by index with the calls.
        QTest::addColumn<QStringList>("calls"); // "padeg:..." / "padegot:..." / "fio:..."
        QTest::addColumn<QStringList>("results");
        QTest::newRow("dative") << QStringList{"padeg:Иванов Иван Иванович"} << QStringList{"Иванову Ивану Ивановичу"};
        QTest::newRow("genitive") << QStringList{"padegot:Петрова Анна Сергеевна"}
                                  << QStringList{"Петровой Анны Сергеевны"};
        QTest::newRow("first name in в") << QStringList{"padeg:Толстой Лев Николаевич"}
                                         << QStringList{"Толстому Лев Николаевичу"};
        QTest::newRow("woman, dative") << QStringList{"padeg:Иванова Мария Петровна"}
                                       << QStringList{"Ивановой Марие Петровне"};
        // A one-word name takes the dative ending only when the previous full name on the same
        // object was a man's. At the start, or after a woman's name, it stays unchanged.
        QTest::newRow("flag from the previous man") << QStringList{"padeg:Иванов Иван Иванович", "padeg:Шостакович"}
                                                    << QStringList{"Иванову Ивану Ивановичу", "Шостаковичу"};
        QTest::newRow("flag at start") << QStringList{"padeg:Шостакович"} << QStringList{"Шостакович"};
        QTest::newRow("flag from the previous woman")
            << QStringList{"padeg:Иванова Мария Петровна", "padeg:Шостакович"}
            << QStringList{"Ивановой Марие Петровне", "Шостакович"};
        // Only a surname that ended in "а" takes "ой" in the genitive.
        QTest::newRow("genitive in к") << QStringList{"padegot:Новак Пётр Ильич"} << QStringList{"Новака Пётра Ильича"};
        QTest::newRow("genitive in ч") << QStringList{"padegot:Шостакович Дмитрий Дмитриевич"}
                                       << QStringList{"Шостаковича Дмитрия Дмитриевича"};
        QTest::newRow("genitive in ой") << QStringList{"padegot:Толстой Лев Николаевич"}
                                        << QStringList{"Толстова Лев Николаевича"};
        QTest::newRow("empty") << QStringList{"padeg:", "padegot:"} << QStringList{"", ""};
        // fio is static and ignores the flag. Three words give surname and initials; one word
        // gives "".
        QTest::newRow("fio three") << QStringList{"fio:Иванов Иван Иванович"} << QStringList{"Иванов И.И."};
        QTest::newRow("fio two") << QStringList{"fio:Иванов Иван"} << QStringList{"Иванов Иван."};
        QTest::newRow("fio one") << QStringList{"fio:Иванов"} << QStringList{""};
        // A name already written with initials comes back unchanged.
        QTest::newRow("fio initials") << QStringList{"fio:Иванов И.И."} << QStringList{"Иванов И.И."};
    }
    void names()
    {
        QFETCH(QStringList, calls);
        QFETCH(QStringList, results);
        // A new object for each row, so the flag starts fresh per row and carries only across that
        // row's calls.
        RussianNames n;
        for (qsizetype i = 0; i < calls.size(); ++i) {
            // section(…, 0, 0) is the text before the first colon; section(…, 1) is everything
            // after it, so the argument keeps any later colons.
            const QString routine = calls[i].section(QLatin1Char(':'), 0, 0);
            const QString arg = calls[i].section(QLatin1Char(':'), 1);
            // Any routine other than padeg or padegot goes to the static fio.
            const QString r = routine == QLatin1String("padeg") ? n.padeg(arg)
                : routine == QLatin1String("padegot")           ? n.padegot(arg)
                                                                : RussianNames::fio(arg);
            QCOMPARE(r, results[i]);
        }
    }
};

QTEST_APPLESS_MAIN(TestRussianText)
#include "tst_russiantext.moc"
