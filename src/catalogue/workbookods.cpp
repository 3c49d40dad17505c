// OpenDocument spreadsheets (.ods): the tables of content.xml, with their repeated rows and cells.

#include "workbookreaders.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace {

// Namespace URIs are compared, not prefixes, so a file that binds these namespaces to other
// prefixes still reads.
const QLatin1String nsTable("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QLatin1String nsOffice("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QLatin1String nsText("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

// Sheets stop here, as in the spreadsheet programs: a repeat count beyond is only formatting.
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;
// Repeats multiply: a few bytes can ask for a million rows of thousands of cells. Beyond this many
// cells a sheet is refused instead of filling the memory (a price list of 100 000 rows by 20
// columns holds 2 000 000).
constexpr qint64 MaxCells = 10000000;
// The longest text a cell holds in the spreadsheet programs.
constexpr int MaxTextLength = 32767;

// Reads a table repeat attribute. An absent, unparsable or below-one value counts as 1, so "0",
// "-3" and "abc" each give a single row or cell. There is no upper bound here: callers clamp the
// result to MaxRows or MaxColumns.
int repeatCount(const QXmlStreamAttributes &a, QLatin1String name)
{
    const QStringView v = a.value(nsTable, name);
    const int n = v.isEmpty() ? 1 : v.toInt();
    return n < 1 ? 1 : n;
}

// "PT10H30M15S" as a fraction of a day.
std::optional<double> durationDays(QStringView v)
{
    // Only the time part of an ISO 8601 duration is accepted. A form with days fails here, and the
    // cell is dropped.
    if (!v.startsWith(QLatin1String("PT")) && !v.startsWith(QLatin1String("-PT")))
        return std::nullopt;
    const bool negative = v.startsWith(QLatin1Char('-'));
    double seconds = 0;
    QString number;
    // Digits and the point collect into number until a unit letter uses them. "PT10H30M15S" gives
    // 36000 + 1800 + 15 = 37815 s, about 0.4377 of a day, and "PT1.5H" gives 5400 s, 0.0625. Any
    // other letter makes the whole value unreadable.
    for (QChar c : v.mid(negative ? 3 : 2)) {
        if (c.isDigit() || c == QLatin1Char('.')) {
            number += c;
            continue;
        }
        const double n = number.toDouble();
        number.clear();
        if (c == QLatin1Char('H'))
            seconds += n * 3600;
        else if (c == QLatin1Char('M'))
            seconds += n * 60;
        else if (c == QLatin1Char('S'))
            seconds += n;
        else
            return std::nullopt;
    }
    return (negative ? -seconds : seconds) / 86400.0;
}

// The text of the current element (a paragraph or a span inside it) up to its end.
void appendText(QXmlStreamReader &xml, QString &out)
{
    // Called with the reader on an element's start. Nested elements are consumed by the recursion
    // or by skipCurrentElement, so the first end element met here is this element's own.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement())
            return;
        if (xml.isCharacters()) {
            out += xml.text();
        } else if (xml.isStartElement()) {
            const QStringView n = xml.name();
            if (xml.namespaceUri() == nsText && n == QLatin1String("s")) {
                const QStringView c = xml.attributes().value(nsText, QLatin1String("c"));
                // text:s stands for c spaces, or one when c is absent. The count is clamped to
                // 1..MaxTextLength, so c="3" adds three spaces, while "0" or a huge count adds one
                // space or at most MaxTextLength.
                out += QString(c.isEmpty() ? 1 : std::clamp(c.toInt(), 1, MaxTextLength), QLatin1Char(' '));
                xml.skipCurrentElement();
            } else if (xml.namespaceUri() == nsText && n == QLatin1String("tab")) {
                out += QLatin1Char('\t');
                xml.skipCurrentElement();
            } else if (xml.namespaceUri() == nsText && n == QLatin1String("line-break")) {
                out += QLatin1Char('\n');
                xml.skipCurrentElement();
            } else if (n == QLatin1String("annotation") || n == QLatin1String("note")) {
                xml.skipCurrentElement(); // comments and notes are not the cell's text
            } else {
                // Spans, links and other wrappers: their text joins the cell's text at this place.
                appendText(xml, out);
            }
        }
    }
}

// One filled cell of the row being read. number holds the value for numbers, dates and booleans;
// text holds it for texts.
struct RowCell
{
    int column;
    WorkbookCell::Kind kind;
    QString text;
    double number;
};

// Parses every table of content.xml during open and keeps each sheet in m_read; readSheet only
// hands one over.
class OdsWorkbook final : public SheetWorkbook
{
public:
    bool open(const QString &path, const WorkbookProgress &progress);

protected:
    // The sheet is moved out of m_read, leaving an empty SheetData at that index.
    bool readSheet(int index, SheetData &out, const WorkbookProgress &) override
    {
        // Everything was read when the file was opened.
        out = std::move(m_read[size_t(index)]);
        return true;
    }

private:
    void readTable(QXmlStreamReader &xml, SheetData &sheet, const WorkbookProgress &progress, qint64 total,
                   bool &stopped);
    void readRow(QXmlStreamReader &xml, QList<RowCell> &cells);
    std::optional<RowCell> readCell(QXmlStreamReader &xml);

    std::vector<SheetData> m_read;
    // Cells counted over all sheets read so far, so MaxCells limits the whole file, not each
    // sheet.
    qint64 m_cells = 0;
};

bool OdsWorkbook::open(const QString &path, const WorkbookProgress &progress)
{
    ZipArchive zip(path);
    const auto content = zip.read(QStringLiteral("content.xml"));
    if (!content) {
        m_error = QStringLiteral("В файле нет таблицы OpenDocument");
        return false;
    }
    // At least 1, so the progress percentage never divides by zero on an empty part.
    const qint64 total = std::max<qint64>(1, content->size());
    QXmlStreamReader xml(*content);
    bool stopped = false;
    while (!xml.atEnd() && !stopped) {
        xml.readNext();
        // Each table element becomes one sheet. Its name is appended just before its data slot, so
        // m_sheetNames and m_read stay at matching indices.
        if (xml.isStartElement() && xml.namespaceUri() == nsTable && xml.name() == QLatin1String("table")) {
            m_sheetNames.append(xml.attributes().value(nsTable, QLatin1String("name")).toString());
            m_read.emplace_back();
            readTable(xml, m_read.back(), progress, total, stopped);
        }
    }
    // readTable leaves its own message when it refused a sheet as too large; otherwise the stop
    // came from the progress callback.
    if (stopped) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("Чтение прервано");
        return false;
    }
    if (xml.hasError()) {
        m_error = QStringLiteral("Повреждена часть content.xml таблицы: ") + xml.errorString();
        return false;
    }
    return true;
}

void OdsWorkbook::readTable(QXmlStreamReader &xml, SheetData &sheet, const WorkbookProgress &progress,
                            qint64 total, bool &stopped)
{
    // row is the index the next table-row starts at. It advances by each row's repeat, empty or
    // not, so a blank row still pushes later rows down.
    int row = 0;
    int rowsSeen = 0;
    QList<RowCell> cells;
    // Rows may sit inside header-row, row-group and rows elements: depth counts to the table's end.
    int depth = 1;
    while (!xml.atEnd() && depth > 0) {
        xml.readNext();
        // readRow consumes a row's own end, and skipped elements are consumed whole. So each end
        // seen here closes a group or, at depth 1, the table itself.
        if (xml.isEndElement()) {
            --depth;
            continue;
        }
        if (!xml.isStartElement())
            continue;
        // Elements of other namespaces are passed over together with their content.
        if (xml.namespaceUri() != nsTable) {
            xml.skipCurrentElement();
            continue;
        }
        const QStringView n = xml.name();
        if (n == QLatin1String("table-row")) {
            const int repeat = repeatCount(xml.attributes(), QLatin1String("number-rows-repeated"));
            readRow(xml, cells);
            if (!cells.isEmpty()) {
                // Copies are clamped to the rows left below MaxRows. From row 1 048 570, a row of
                // 3 cells repeated 100 times gives 6 copies and adds 18 cells to the count.
                const int count = std::min(repeat, MaxRows - row);
                m_cells += qint64(count) * cells.size();
                // The limit is checked before the copies are written, so a huge repeat is refused
                // without building it.
                if (m_cells > MaxCells) {
                    m_error = QStringLiteral("Таблица слишком велика: более 10 000 000 ячеек");
                    stopped = true;
                    return;
                }
                // A repeated text is kept once.
                QList<quint32> strings;
                // Text and error cells get a string id from addString. Other kinds carry 0 and
                // keep their value in number.
                for (const RowCell &c : std::as_const(cells))
                    strings.append(c.kind == WorkbookCell::Kind::Text || c.kind == WorkbookCell::Kind::Error
                                       ? addString(c.text)
                                       : 0);
                for (int i = 0; i < count; ++i)
                    for (qsizetype k = 0; k < cells.size(); ++k)
                        sheet.set(row + i, cells.at(k).column, cells.at(k).kind, strings.at(k), cells.at(k).number);
            }
            // Summed in 64 bits so that a repeat near the int maximum cannot overflow before the
            // clamp.
            row = int(std::min<qint64>(qint64(row) + repeat, MaxRows));
            // The callback is asked every 5000 rows with the share of content.xml read so far;
            // false from it stops the whole file.
            if (++rowsSeen % 5000 == 0 && progress && !progress(int(100 * xml.characterOffset() / total))) {
                stopped = true;
                return;
            }
        } else if (n == QLatin1String("table-header-rows") || n == QLatin1String("table-row-group") ||
                   n == QLatin1String("table-rows")) {
            ++depth;
        } else {
            xml.skipCurrentElement(); // columns, shapes, named ranges
        }
    }
}

// Fills cells with the row's non-empty cells, each with its column. readCell consumes each cell,
// so the first end element met here is the row's.
void OdsWorkbook::readRow(QXmlStreamReader &xml, QList<RowCell> &cells)
{
    cells.clear();
    int column = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement())
            return; // the row's end
        if (!xml.isStartElement())
            continue;
        const bool isCell = xml.namespaceUri() == nsTable && (xml.name() == QLatin1String("table-cell") ||
                                                              xml.name() == QLatin1String("covered-table-cell"));
        if (!isCell) {
            xml.skipCurrentElement();
            continue;
        }
        // The repeat is taken before readCell moves the reader off the cell's start.
        const int repeat = repeatCount(xml.attributes(), QLatin1String("number-columns-repeated"));
        if (const auto c = readCell(xml)) {
            // Empty cells are not stored but still advance column: an empty cell repeated 3 times
            // and then a price puts the price in column 3.
            const int count = std::min(repeat, MaxColumns - column);
            for (int i = 0; i < count; ++i) {
                RowCell copy = *c;
                copy.column = column + i;
                cells.append(copy);
            }
        }
        column = std::min(column + repeat, MaxColumns);
    }
}

std::optional<RowCell> OdsWorkbook::readCell(QXmlStreamReader &xml)
{
    // Attributes are taken before the loop below moves the reader off the cell's start element,
    // after which attributes() would describe other tokens.
    const QXmlStreamAttributes a = xml.attributes();
    const QString type = a.value(nsOffice, QLatin1String("value-type")).toString();
    const QString stringValue = a.value(nsOffice, QLatin1String("string-value")).toString();
    const bool hasStringValue = a.hasAttribute(nsOffice, QLatin1String("string-value"));
    const QString value = a.value(nsOffice, QLatin1String("value")).toString();
    const QString dateValue = a.value(nsOffice, QLatin1String("date-value")).toString();
    const QString timeValue = a.value(nsOffice, QLatin1String("time-value")).toString();
    const QString boolValue = a.value(nsOffice, QLatin1String("boolean-value")).toString();

    QString text;
    // Paragraphs are joined by a newline, with none before the first: paragraphs "a" and "b" give
    // "a\nb".
    bool firstParagraph = true;
    // The paragraphs are read for every type of cell, which also consumes the cell up to its end.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement())
            break; // the cell's end
        if (!xml.isStartElement())
            continue;
        if (xml.namespaceUri() == nsText && xml.name() == QLatin1String("p")) {
            if (!firstParagraph)
                text += QLatin1Char('\n');
            firstParagraph = false;
            appendText(xml, text);
        } else {
            xml.skipCurrentElement(); // annotations, drawings
        }
    }

    RowCell c{0, WorkbookCell::Kind::Empty, QString(), 0};
    // A number, date or time that cannot be read drops the cell, which is then treated as empty.
    if (type == QLatin1String("float") || type == QLatin1String("percentage") || type == QLatin1String("currency")) {
        bool ok = false;
        c.number = value.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        // A percentage is read as the sheet shows it: a discount of 0.05 shown "5 %" is 5.
        if (type == QLatin1String("percentage"))
            c.number = workbookformat::percentShown(c.number);
        c.kind = WorkbookCell::Kind::Number;
    } else if (type == QLatin1String("date")) {
        const auto days = workbookformat::daysFromIso(dateValue);
        if (!days)
            return std::nullopt;
        c.kind = WorkbookCell::Kind::Date;
        c.number = *days;
    } else if (type == QLatin1String("time")) {
        const auto days = durationDays(timeValue);
        if (!days)
            return std::nullopt;
        c.kind = WorkbookCell::Kind::Date;
        c.number = *days;
    } else if (type == QLatin1String("boolean")) {
        c.kind = WorkbookCell::Kind::Boolean;
        // Any value other than "true", an absent one included, is false.
        c.number = boolValue == QLatin1String("true") ? 1 : 0;
    } else {
        // A present string-value wins over the paragraph text even when it is empty, and such a
        // cell counts as empty. Cells with no value-type also land here.
        c.text = hasStringValue ? stringValue : text;
        if (c.text.isEmpty())
            return std::nullopt;
        c.kind = WorkbookCell::Kind::Text;
    }
    return c;
}

} // namespace

// Parses the whole file at once, then passes the workbook, whether open succeeded and the caller's
// error pointer to openedOrNull.
std::unique_ptr<Workbook> openOdsWorkbook(const QString &path, QString *error, const WorkbookProgress &progress)
{
    auto wb = std::make_unique<OdsWorkbook>();
    const bool ok = wb->open(path, progress);
    return openedOrNull(std::move(wb), ok, error);
}
