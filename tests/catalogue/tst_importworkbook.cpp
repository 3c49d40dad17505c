/*
 * Checks the workbook readers behind openWorkbook for .xls, .xlsx and .ods files. initTestCase
 * writes the shared fixtures, and hostileFiles_data builds oversized archives with writeZip,
 * xlsxParts and odsParts. A Workbook is used by selecting a sheet, then asking for lastUsedRow and
 * for cells by zero-based row and column; each WorkbookCell has a Kind plus text(), number and
 * dateTime(). dump() lists the non-empty cells of a region, so a failure shows what was actually
 * read. The last slots test workbookformat's date-format detection, plain number text and
 * serial-to-day conversion.
 */
#include "importfixtures.h"
#include "workbook.h"
#include "zipfixtures.h"

#include <QTemporaryDir>
#include <QtTest>

using Kind = WorkbookCell::Kind;

// The workbook readers: the same sheet written by three programs' libraries, and hand-made files
// with what those libraries never write.
class TestImportWorkbook : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Fixture files live in the shared temporary directory that initTestCase filled.
    QString file(const QString &name) const { return dir.filePath(name); }

    // Scans rows × columns and writes "r,c=text " for each non-empty cell; far.xlsx read over 3 ×
    // 3 gives "0,0=x ".
    static QString dump(const Workbook &wb, int rows, int columns)
    {
        QString out;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                if (wb.cell(r, c).kind != Kind::Empty)
                    out += QStringLiteral("%1,%2=%3 ").arg(r).arg(c).arg(wb.cell(r, c).text());
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const QString error = makeImportFixtures(dir.path());
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void priceSheet_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("xls") << "pricelist.xls";
        QTest::newRow("xlsx") << "pricelist.xlsx";
        QTest::newRow("ods") << "pricelist.ods";
    }
    // A title over merged cells, a hidden row, a number article, a date, prices as numbers and
    // texts, a column far right, equal rows (repeated in .ods) and a long second sheet.
    void priceSheet()
    {
        // One expectation table runs against each of the three formats, so the readers must agree
        // cell by cell.
        QFETCH(QString, name);
        QString error;
        const auto wb = openWorkbook(file(name), &error);
        QVERIFY2(wb, qPrintable(error));
        QCOMPARE(wb->sheetCount(), 2);
        QVERIFY(wb->selectSheet(0));
        // lastUsedRow is zero-based: rows 0 to 9 hold data and row 10 reads as Empty.
        QCOMPARE(wb->lastUsedRow(), 9);

        struct Expect
        {
            int row, column;
            Kind kind;
            const char *text;
        };
        // The texts are what a cell displays. Numbers appear without exponent or grouping and
        // dates as day.month.year, while text cells stay exactly as typed, even "2,5". Under the
        // merged title only the top-left cell holds text, and column 19 is read although columns 8
        // onward of that row are empty.
        const Expect cells[] = {
            {0, 0, Kind::Text, "Прайс-лист ООО «Медтехника»"},
            {0, 1, Kind::Empty, ""},
            {2, 0, Kind::Text, "Dräger"},
            {2, 1, Kind::Number, "100234"},
            {2, 4, Kind::Number, "686.75"},
            {2, 6, Kind::Number, "5"},
            {2, 7, Kind::Date, "31.01.2024"},
            {2, 8, Kind::Empty, ""},
            {2, 19, Kind::Number, "20"},
            {3, 3, Kind::Empty, ""},
            {3, 4, Kind::Text, "1 234,50 руб."},
            {3, 6, Kind::Text, "2,5"},
            {3, 7, Kind::Text, "15.02.2024"},
            {4, 1, Kind::Empty, ""},
            {4, 2, Kind::Text, "Мониторы"},
            {5, 1, Kind::Text, "A-300"},
            {5, 7, Kind::Date, "01.12.2023"},
            {7, 0, Kind::Text, "O'Neil & Co"},
            {7, 2, Kind::Text, "Кабель ЭКГ, 5 отведений"},
            {7, 3, Kind::Empty, ""},
            {7, 4, Kind::Text, "по запросу"},
            {7, 19, Kind::Number, "0"},
            {8, 1, Kind::Text, "Z-9"},
            {9, 1, Kind::Text, "Z-9"},
            {9, 4, Kind::Number, "10"},
            {10, 1, Kind::Empty, ""},
        };
        for (const Expect &e : cells) {
            const WorkbookCell c = wb->cell(e.row, e.column);
            const QString where = QStringLiteral("%1 %2,%3: %4").arg(name).arg(e.row).arg(e.column).arg(dump(*wb, 10, 20));
            QVERIFY2(c.kind == e.kind, qPrintable(where));
            QVERIFY2(c.text() == QString::fromUtf8(e.text), qPrintable(where + QStringLiteral(" got ") + c.text()));
        }
        // A date cell also gives a QDateTime at midnight UTC.
        QCOMPARE(wb->cell(2, 7).dateTime(), QDateTime(QDate(2024, 1, 31), QTime(0, 0), Qt::UTC));

        // The long second sheet: its texts run over several records of the .xls string table.
        QVERIFY(wb->selectSheet(1));
        // The second sheet has 300 rows, 0 to 299.
        QCOMPARE(wb->lastUsedRow(), 299);
        // Rows from the start, middle and end of the sheet, e.g. i = 150 gives "Арт-0150", padded
        // to four digits, and the number 225.
        for (int i : {0, 150, 299}) {
            QCOMPARE(wb->cell(i, 0).text(), QStringLiteral("Арт-%1").arg(i, 4, 10, QLatin1Char('0')));
            QCOMPARE(wb->cell(i, 1).text(),
                     QStringLiteral("Длинное наименование позиции номер %1 — электрокардиограф с принадлежностями").arg(i));
            QCOMPARE(wb->cell(i, 2).number, i * 1.5);
        }
        // A sheet index past the last returns false rather than selecting anything.
        QVERIFY(!wb->selectSheet(2));
    }

    // What openpyxl never writes: inline strings, cells without references, formula texts, rich
    // and phonetic runs, escapes, errors, booleans and the 1904 date system.
    void handMadeXlsx()
    {
        QString error;
        const auto wb = openWorkbook(file(QStringLiteral("inline.xlsx")), &error);
        QVERIFY2(wb, qPrintable(error));
        QCOMPARE(wb->sheetCount(), 1);
        QVERIFY(wb->selectSheet(0));
        QCOMPARE(wb->lastUsedRow(), 4);
        // An escaped carriage return comes back as a real \r inside the text.
        QCOMPARE(wb->cell(0, 0).text(), QStringLiteral("Строка\rвнутри"));
        QCOMPARE(wb->cell(0, 1).text(), QStringLiteral("Общий"));
        // The trailing space of the rich run is kept.
        QCOMPARE(wb->cell(0, 2).text(), QStringLiteral("Болд "));
        QCOMPARE(wb->cell(1, 0).kind, Kind::Empty);
        QCOMPARE(wb->cell(1, 1).text(), QStringLiteral("По формуле"));
        // A boolean cell shows as the word ИСТИНА rather than 1.
        QCOMPARE(wb->cell(1, 2).text(), QStringLiteral("ИСТИНА"));
        QCOMPARE(wb->cell(1, 3).kind, Kind::Date);
        // In the 1904 system serial 0 is the base date itself, and the cell is still of
        // Kind::Date.
        QCOMPARE(wb->cell(1, 3).text(), QStringLiteral("01.01.1904"));
        // A large number with a fraction is shown in full, with no exponent.
        QCOMPARE(wb->cell(1, 4).text(), QStringLiteral("1234567.5"));
        QCOMPARE(wb->cell(1, 5).kind, Kind::Error);
        QCOMPARE(wb->cell(3, 0).text(), QStringLiteral("Скрытая"));
    }

    // A small stream kept in the compound file's mini stream, with a chart sheet before the
    // worksheet and the records xlwt never writes.
    void handMadeXls()
    {
        QString error;
        const auto wb = openWorkbook(file(QStringLiteral("mini.xls")), &error);
        QVERIFY2(wb, qPrintable(error));
        QCOMPARE(wb->sheetCount(), 1);
        QVERIFY(wb->selectSheet(0));
        QCOMPARE(wb->lastUsedRow(), 4);
        QCOMPARE(wb->cell(0, 0).text(), QStringLiteral("Артикул"));
        QCOMPARE(wb->cell(1, 0).text(), QStringLiteral("100234"));
        QCOMPARE(wb->cell(1, 1).text(), QStringLiteral("686.75"));
        // The value stored for a formula is what the cell shows, for numbers and text alike.
        QCOMPARE(wb->cell(1, 2).text(), QStringLiteral("7"));
        QCOMPARE(wb->cell(1, 3).text(), QStringLiteral("формула"));
        QCOMPARE(wb->cell(1, 4).text(), QStringLiteral("ИСТИНА"));
        // An error cell shows its error code as text.
        QCOMPARE(wb->cell(1, 5).text(), QStringLiteral("#DIV/0!"));
        QCOMPARE(wb->cell(2, 0).text(), QStringLiteral("01.01.1904"));
        // A serial with a fraction of a day shows the time of day as well.
        QCOMPARE(wb->cell(2, 1).text(), QStringLiteral("01.01.1905 12:00:00"));
    }

    void refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        // Each file is paired with text that the refusal reason must contain.
        QTest::newRow("password") << "encrypted.xls" << "паролем";
        QTest::newRow("Excel 95") << "excel95.xls" << "5.0/95";
        QTest::newRow("text named .xls") << "notes.xls" << "не является";
        QTest::newRow("missing") << "nothing-here.xlsx" << "Не удалось открыть файл";
    }
    void refused()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QString error;
        // A refused file gives a null result and sets error to the reason.
        QVERIFY(!openWorkbook(file(name), &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    void formats_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("date");
        // A code counts as a date only for date or time letters in its first section outside
        // brackets, quotes and escapes. So "[h]" counts, a locale prefix is skipped, "\\d" and the
        // quoted "руб." do not count, and dd in the second section is ignored.
        QTest::newRow("day month year") << "DD.MM.YYYY" << true;
        QTest::newRow("locale prefix") << "[$-419]d mmmm yyyy" << true;
        QTest::newRow("elapsed hours") << "[h]:mm" << true;
        QTest::newRow("general") << "General" << false;
        QTest::newRow("money with quoted text") << "# ##0.00\" руб.\"" << false;
        QTest::newRow("colour and escapes") << "[Red]0.00\\d" << false;
        QTest::newRow("date only in the negative section") << "0.00;[Red]dd" << false;
    }
    void formats()
    {
        QFETCH(QString, code);
        QFETCH(bool, date);
        QCOMPARE(workbookformat::isDateFormatCode(code), date);
    }

    // Files made to exhaust the readers: a few megabytes that unpack to a gigabyte, rows beyond
    // the sheet, more cells or text than any price list, spans nested a hundred thousand deep. Each
    // is refused with its reason, or read as it is, without a crash.
    void hostileFiles_data()
    {
        QTest::addColumn<QString>("name");
        // An empty reason means the file must open with "x" in A1 and the given lastUsedRow.
        QTest::addColumn<QString>("reason"); // empty: read, "x" in A1
        QTest::addColumn<int>("lastRow");

        const QByteArray sheetHead = R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
        const QByteArray sheetTail = "</sheetData></worksheet>";
        const QByteArray row = R"(<row><c t="inlineStr"><is><t>x</t></is></c></row>)";
        // 1 << 20 divided by the 49-byte row gives 21 399 copies, just under one mebibyte of rows.
        const QByteArray megabyteOfRows = row.repeated((1 << 20) / row.size());
        QVERIFY(writeZip(file("bomb.xlsx"), xlsxParts({{}, sheetHead, megabyteOfRows, 1024, sheetTail})));
        QTest::newRow("1 GiB sheet in 3 MB") << "bomb.xlsx" << "без сжатия более 256 МБ" << 0;
        QVERIFY(writeZip(file("hidden.xlsx"), xlsxParts({{}, sheetHead, megabyteOfRows, 64, sheetTail, 4096})));
        QTest::newRow("sheet hiding its size") << "hidden.xlsx" << "xl/worksheets/sheet1.xml файла повреждена" << 0;

        // Rows and columns past the sheet's last are left out, not made room for.
        QVERIFY(writeZip(file("far.xlsx"),
                         xlsxParts({{}, sheetHead + row + R"(<row r="2000000000"><c><v>1</v></c></row><row><c><v>2</v></c></row>)"
                                            R"(<row r="2"><c r="XFD2"><v>3</v></c><c><v>4</v></c></row>)" + sheetTail})));
        // Row r="2000000000" and the unnumbered row after it are dropped. In row 2, XFD is column
        // 16383, the last, so "3" is kept, while the cell after it would lie past the last column
        // and is dropped.
        QTest::newRow("rows and columns past the last") << "far.xlsx" << "" << 1;

        // A row of 16 384 cells repeated 611 times gives 10 010 624 cells, just over the 10 000
        // 000 limit in the reason.
        const QByteArray fullRow = "<row>" + QByteArray("<c><v>1</v></c>").repeated(16384) + "</row>";
        QVERIFY(writeZip(file("cells.xlsx"), xlsxParts({{}, sheetHead, fullRow, 611, sheetTail})));
        QTest::newRow("10 010 624 cells") << "cells.xlsx" << "более 10 000 000 ячеек" << 0;

        const QByteArray cellHead = "<table:table-row><table:table-cell><text:p>";
        const QByteArray cellTail = "</text:p></table:table-cell></table:table-row>";
        // 1000 opening spans written 100 times nest 100 000 deep and are closed by the 100 000 end
        // tags in the tail. The cell must still read as "x".
        QVERIFY(writeZip(file("spans.ods"), odsParts(cellHead, QByteArray("<text:span>").repeated(1000), 100,
                                                     "x" + QByteArray("</text:span>").repeated(100000) + cellTail)));
        QTest::newRow("100 000 nested spans") << "spans.ods" << "" << 0;
        // 4 000 cells of 32 767 spaces each: 131 million characters from half a megabyte of XML.
        QVERIFY(writeZip(file("spaces.ods"),
                         odsParts({}, cellHead + R"(<text:s text:c="32767"/>)" + cellTail, 4000, {})));
        QTest::newRow("runs of spaces") << "spaces.ods" << "более 100 000 000 знаков" << 0;
    }
    void hostileFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QFETCH(int, lastRow);
        QString error;
        auto wb = openWorkbook(file(name), &error);
        // Some limits are met only when a sheet is loaded, so a failing selectSheet is folded into
        // the same null result and error text that openWorkbook gives.
        if (wb && !wb->selectSheet(0)) {
            error = wb->error();
            wb.reset();
        }
        // Files with a reason must be refused and their error must name it; the rest fall through
        // to the content checks.
        if (!reason.isEmpty()) {
            QVERIFY(!wb);
            QVERIFY2(error.contains(reason), qPrintable(error));
            return;
        }
        QVERIFY2(wb, qPrintable(error));
        QCOMPARE(wb->cell(0, 0).text(), QStringLiteral("x"));
        QCOMPARE(wb->lastUsedRow(), lastRow);
        // Only far.xlsx expects lastRow 1. The dropped cells must not reappear in the first
        // columns, which dump shows as "x" alone.
        if (lastRow == 1) {
            QCOMPARE(wb->cell(1, 16383).text(), QStringLiteral("3"));
            QCOMPARE(dump(*wb, 3, 3), QStringLiteral("0,0=x "));
        }
    }

    void numbersAsText()
    {
        QCOMPARE(workbookformat::plainNumber(100234), QStringLiteral("100234"));
        // 0.1 + 0.2 is not exactly 0.3 as a double, yet plainNumber gives the short text "0.3".
        QCOMPARE(workbookformat::plainNumber(0.1 + 0.2), QStringLiteral("0.3"));
        QCOMPARE(workbookformat::plainNumber(-1234.5), QStringLiteral("-1234.5"));
        // Large values are written out digit by digit rather than as 1e+20.
        QCOMPARE(workbookformat::plainNumber(1e20), QStringLiteral("100000000000000000000"));
        QCOMPARE(workbookformat::plainNumber(0.00001), QStringLiteral("0.00001"));
        // The 1900 system counts a 29 February 1900 that never was.
        QCOMPARE(workbookformat::daysFromSerial(1, false), 2.0);
        // Serials after the phantom day keep their value.
        QCOMPARE(workbookformat::daysFromSerial(45322, false), 45322.0);
        // The 1904 system is shifted by the 1462 days between the two systems' base dates, so its
        // serial 0 is day 1462.
        QCOMPARE(workbookformat::daysFromSerial(0, true), 1462.0);
    }
};

QTEST_GUILESS_MAIN(TestImportWorkbook)
#include "tst_importworkbook.moc"
