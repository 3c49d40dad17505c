/*
 * Turns an OverviewTable into three outputs: semicolon CSV, tab-separated text and a one-sheet
 * .xlsx workbook. The two text forms share joined, which writes the header and then each row, and
 * asks cellText to put a decimal comma in the table's numeric columns and to quote other cells
 * only where needed. tableXlsx builds the sheet XML in memory, cell by cell, with A1 references
 * from columnName. It stores the sheet with fixed workbook, relationship, content-type and style
 * parts in a ZipPackage, whose finish returns the bytes, or nothing with the error set.
 */
#include "tableexport.h"

#include "exportcommon.h"
#include "zippackage.h"

#include <QRegularExpression>

namespace {

// Numeric cells only swap the decimal point for a comma ("1234.50" becomes "1234,50") and are
// never quoted. Text cells are quoted when needed: the text He said "hi" is written as "He said
// ""hi""".
QString cellText(const QVariant &v, bool numeric, QChar separator)
{
    // A null QVariant gives an empty string here, so an absent cell is an empty field.
    QString text = v.toString();
    if (numeric)
        return text.replace(QLatin1Char('.'), QLatin1Char(','));
    // A cell holding the separator, a quote or a line break is quoted, its quotes doubled.
    if (text.contains(separator) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

// Header cells are never numeric, so a header text keeps its dots and gets quoted like any other
// text. A column counts as numeric through t.numeric.value(c), which is false past the end of that
// list. Every line, the last included, ends with lineEnd.
QString joined(const OverviewTable &t, QChar separator, const QString &lineEnd)
{
    QString out;
    const auto line = [&](const QVariantList &cells, bool header) {
        QStringList texts;
        for (int c = 0; c < cells.size(); ++c)
            texts << cellText(cells.at(c), !header && t.numeric.value(c), separator);
        out += texts.join(separator) + lineEnd;
    };
    // The header is a QStringList, so it is copied into a QVariantList to pass through the same
    // lambda as the rows.
    QVariantList header;
    for (const QString &h : t.header)
        header << h;
    line(header, true);
    for (const QVariantList &r : t.rows)
        line(r, false);
    return out;
}

// A zero-based column index becomes a spreadsheet letter name in base 26 with no zero digit. For
// example, 0 gives "A" and 25 gives "Z". For 26, c becomes 27: (27 - 1) % 26 = 0 gives "A", then c
// = 26 / 26 = 1 gives another "A", so the result is "AA".
QString columnName(int c)
{
    QString name;
    for (++c; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

} // namespace

QByteArray tableCsv(const OverviewTable &table)
{
    // The leading bytes are the UTF-8 mark that the header's format note asks for. Lines end in CR
    // LF.
    return QByteArray("\xEF\xBB\xBF") + joined(table, QLatin1Char(';'), QStringLiteral("\r\n")).toUtf8();
}

QString tableText(const OverviewTable &table)
{
    // Lines end with a bare LF and no mark is added, because the text goes to the clipboard as a
    // string.
    return joined(table, QLatin1Char('\t'), QStringLiteral("\n"));
}

// Rows are numbered from 1: the header is row 1 and table row r is row r + 2. Each cell gets a
// reference such as "B3".
std::optional<QByteArray> tableXlsx(const OverviewTable &table, const QString &sheetTitle, QString *error)
{
    QString data;
    const auto row = [&](int r, const QVariantList &cells, bool header) {
        data += QStringLiteral("<row r=\"%1\">").arg(r + 1);
        for (int c = 0; c < cells.size(); ++c) {
            const QString ref = columnName(c) + QString::number(r + 1);
            const QVariant &v = cells.at(c);
            // A null cell is left out of the row entirely. The spreadsheet then shows an empty
            // cell at that reference.
            if (v.isNull())
                continue;
            // A numeric cell is written as a bare value, so the spreadsheet stores a number. Only
            // a cell held as a QString gets the money style s="1"; qint64 counts stay unstyled.
            // Every other cell is an escaped inline string, and header cells are bold (s="2").
            // xml:space="preserve" keeps leading spaces.
            if (!header && table.numeric.value(c))
                data += QStringLiteral("<c r=\"%1\"%2><v>%3</v></c>")
                            .arg(ref, v.typeId() == QMetaType::QString ? QStringLiteral(" s=\"1\"") : QString(), v.toString());
            else
                data += QStringLiteral("<c r=\"%1\" t=\"inlineStr\"%2><is><t xml:space=\"preserve\">%3</t></is></c>")
                            .arg(ref, header ? QStringLiteral(" s=\"2\"") : QString(), exportcommon::xmlEscaped(v.toString()));
        }
        data += QStringLiteral("</row>");
    };
    QVariantList header;
    for (const QString &h : table.header)
        header << h;
    row(0, header, true);
    for (int r = 0; r < table.rows.size(); ++r)
        row(r + 1, table.rows.at(r), false);
    // Widths are set per header column: 16 for numeric columns and 36 for text columns.
    QString cols = QStringLiteral("<cols>");
    for (int c = 0; c < table.header.size(); ++c)
        cols += QStringLiteral("<col min=\"%1\" max=\"%1\" width=\"%2\" customWidth=\"1\"/>").arg(c + 1).arg(table.numeric.value(c) ? 16 : 36);
    cols += QStringLiteral("</cols>");
    // A sheet name is at most 31 characters, without []:*?/\.
    QString sheetName = sheetTitle;
    // The forbidden characters are removed before the name is cut to 31 characters, so a long
    // title still fills the limit. A title made only of such characters falls back to the default
    // name.
    sheetName.remove(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")));
    sheetName = sheetName.left(31);
    if (sheetName.isEmpty())
        sheetName = QStringLiteral("Лист1");

    // The parts are linked by relationship ids. The package relations point to the workbook. The
    // workbook's sheet rId1 resolves through xl/_rels/workbook.xml.rels to sheet1.xml, and rId2
    // resolves to styles.xml. Any renamed part must change in both places and in
    // [Content_Types].xml.
    ZipPackage zip;
    zip.add(QStringLiteral("[Content_Types].xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
            "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
            "<Override PartName=\"/xl/styles.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>");
    zip.add(QStringLiteral("_rels/.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"xl/workbook.xml\"/></Relationships>");
    zip.add(QStringLiteral("xl/workbook.xml"),
            (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                            "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                            "<sheets><sheet name=\"%1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
                 .arg(exportcommon::xmlEscaped(sheetName)))
                .toUtf8());
    zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet1.xml\"/>"
            "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/></Relationships>");
    // Style 1: money with grouping and two decimals; style 2: a bold header.
    zip.add(QStringLiteral("xl/styles.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<fonts count=\"2\"><font><sz val=\"10\"/><name val=\"Arial\"/></font>"
            "<font><b/><sz val=\"10\"/><name val=\"Arial\"/></font></fonts>"
            "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
            "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
            "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
            "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
            "<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
            "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/></cellXfs>"
            "</styleSheet>");
    zip.add(QStringLiteral("xl/worksheets/sheet1.xml"),
            (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">") +
             cols + QStringLiteral("<sheetData>") + data + QStringLiteral("</sheetData></worksheet>"))
                .toUtf8());
    // Failure shows up as an empty optional, with the text in error when a pointer was given.
    return zip.finish(error);
}
