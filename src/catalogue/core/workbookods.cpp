// OpenDocument spreadsheets (.ods): the tables of content.xml, with their repeated rows and cells.

#include "workbookreaders.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace {

const QLatin1String nsTable("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QLatin1String nsOffice("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QLatin1String nsText("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

// A repeat count beyond the last row or column is only formatting. Repeats multiply: a few bytes
// can ask for a million rows of thousands of cells.
using sheetlimits::MaxCells;
using sheetlimits::MaxColumns;
using sheetlimits::MaxRows;
// The longest text a cell holds in the spreadsheet programs.
constexpr int MaxTextLength = 32767;
// All the texts a workbook may hold, in characters (200 MB). A run of spaces is a count, so a
// few kilobytes can ask for gigabytes of text; a price list of 100 000 rows holds some 30 000 000.
constexpr qint64 MaxTextChars = 100000000;

int repeatCount(const QXmlStreamAttributes &a, QLatin1String name)
{
    const QStringView v = a.value(nsTable, name);
    const int n = v.isEmpty() ? 1 : v.toInt();
    return n < 1 ? 1 : n;
}

// "PT10H30M15S" as a fraction of a day.
std::optional<double> durationDays(QStringView v)
{
    if (!v.startsWith(QLatin1String("PT")) && !v.startsWith(QLatin1String("-PT")))
        return std::nullopt;
    const bool negative = v.startsWith(QLatin1Char('-'));
    double seconds = 0;
    QString number;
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

// The text of the current element (a paragraph) up to its end, with the spans inside it at any
// depth: counted, not recursed into, since a few kilobytes can nest a hundred thousand spans.
// limit is what may still be added: a run of spaces is a count, so a short file can ask for far
// more text than it holds. False when the text would grow beyond it.
bool appendText(QXmlStreamReader &xml, QString &out, qint64 &limit)
{
    int depth = 1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            if (--depth == 0)
                return true;
            continue;
        }
        if (xml.isCharacters()) {
            if ((limit -= xml.text().size()) < 0)
                return false;
            out += xml.text();
        } else if (xml.isStartElement()) {
            const QStringView n = xml.name();
            if (xml.namespaceUri() == nsText && n == QLatin1String("s")) {
                const QStringView c = xml.attributes().value(nsText, QLatin1String("c"));
                const int count = c.isEmpty() ? 1 : std::clamp(c.toInt(), 1, MaxTextLength);
                if ((limit -= count) < 0)
                    return false;
                out += QString(count, QLatin1Char(' '));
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
                ++depth;
            }
        }
    }
    return true;
}

struct RowCell
{
    int column;
    WorkbookCell::Kind kind;
    QString text;
    double number;
};

class OdsWorkbook final : public SheetWorkbook
{
public:
    bool open(const QString &path, const WorkbookProgress &progress);

protected:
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
    qint64 m_cells = 0;
    qint64 m_textLeft = MaxTextChars;
};

bool OdsWorkbook::open(const QString &path, const WorkbookProgress &progress)
{
    ZipArchive zip(path);
    const auto content = zip.read(QStringLiteral("content.xml"));
    if (!content) {
        m_error = zip.error().isEmpty() ? QStringLiteral("В файле нет таблицы OpenDocument") : zip.error();
        return false;
    }
    const qint64 total = std::max<qint64>(1, content->size());
    QXmlStreamReader xml(*content);
    bool stopped = false;
    while (!xml.atEnd() && !stopped) {
        xml.readNext();
        if (xml.isStartElement() && xml.namespaceUri() == nsTable && xml.name() == QLatin1String("table")) {
            m_sheetNames.append(xml.attributes().value(nsTable, QLatin1String("name")).toString());
            m_read.emplace_back();
            readTable(xml, m_read.back(), progress, total, stopped);
        }
    }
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
    int row = 0;
    int rowsSeen = 0;
    QList<RowCell> cells;
    // Rows may sit inside header-row, row-group and rows elements: depth counts to the table's end.
    int depth = 1;
    while (!xml.atEnd() && depth > 0) {
        xml.readNext();
        if (xml.isEndElement()) {
            --depth;
            continue;
        }
        if (!xml.isStartElement())
            continue;
        if (xml.namespaceUri() != nsTable) {
            xml.skipCurrentElement();
            continue;
        }
        const QStringView n = xml.name();
        if (n == QLatin1String("table-row")) {
            const int repeat = repeatCount(xml.attributes(), QLatin1String("number-rows-repeated"));
            readRow(xml, cells);
            if (!m_error.isEmpty()) {
                stopped = true;
                return;
            }
            if (!cells.isEmpty()) {
                const int count = std::min(repeat, MaxRows - row);
                m_cells += qint64(count) * cells.size();
                if (m_cells > MaxCells) {
                    m_error = sheetlimits::tooManyCells();
                    stopped = true;
                    return;
                }
                // A repeated text is kept once.
                QList<quint32> strings;
                for (const RowCell &c : std::as_const(cells))
                    strings.append(c.kind == WorkbookCell::Kind::Text || c.kind == WorkbookCell::Kind::Error
                                       ? addString(c.text)
                                       : 0);
                for (int i = 0; i < count; ++i)
                    for (qsizetype k = 0; k < cells.size(); ++k)
                        sheet.set(row + i, cells.at(k).column, cells.at(k).kind, strings.at(k), cells.at(k).number);
            }
            row = int(std::min<qint64>(qint64(row) + repeat, MaxRows));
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
        const int repeat = repeatCount(xml.attributes(), QLatin1String("number-columns-repeated"));
        const auto c = readCell(xml);
        if (!m_error.isEmpty())
            return;
        if (c) {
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
    const QXmlStreamAttributes a = xml.attributes();
    const QString type = a.value(nsOffice, QLatin1String("value-type")).toString();
    const QString stringValue = a.value(nsOffice, QLatin1String("string-value")).toString();
    const bool hasStringValue = a.hasAttribute(nsOffice, QLatin1String("string-value"));
    const QString value = a.value(nsOffice, QLatin1String("value")).toString();
    const QString dateValue = a.value(nsOffice, QLatin1String("date-value")).toString();
    const QString timeValue = a.value(nsOffice, QLatin1String("time-value")).toString();
    const QString boolValue = a.value(nsOffice, QLatin1String("boolean-value")).toString();

    QString text;
    bool firstParagraph = true;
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
            if (!appendText(xml, text, m_textLeft)) {
                m_error = QStringLiteral("Таблица слишком велика: в ячейках более 100 000 000 знаков текста");
                return std::nullopt;
            }
        } else {
            xml.skipCurrentElement(); // annotations, drawings
        }
    }

    RowCell c{0, WorkbookCell::Kind::Empty, QString(), 0};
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
        c.number = boolValue == QLatin1String("true") ? 1 : 0;
    } else {
        c.text = hasStringValue ? stringValue : text;
        if (c.text.isEmpty())
            return std::nullopt;
        c.kind = WorkbookCell::Kind::Text;
    }
    return c;
}

} // namespace

std::unique_ptr<Workbook> openOdsWorkbook(const QString &path, QString *error, const WorkbookProgress &progress)
{
    auto wb = std::make_unique<OdsWorkbook>();
    const bool ok = wb->open(path, progress);
    return openedOrNull(std::move(wb), ok, error);
}
