// Office Open XML workbooks (.xlsx): a zip of XML parts found through their relationships.

#include "workbookreaders.h"

#include <QHash>
#include <QXmlStreamReader>

namespace {

// One entry of a .rels part. type is the relationship type URI, which is matched below by its
// ending.
struct Relationship
{
    QString type;
    QString target; // resolved path inside the zip
};

// The folder part of a zip path: "xl/workbook.xml" gives "xl", and a name without a slash gives an
// empty string.
QString directoryOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// A relationship target relative to the part's folder, or absolute from the zip's root.
QString resolveTarget(const QString &baseDir, const QString &target)
{
    QStringList parts;
    if (!target.startsWith(QLatin1Char('/')) && !baseDir.isEmpty())
        parts = baseDir.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Segments are normalised: ".." drops the last folder and "." is ignored. From
    // "xl/worksheets", "../styles.xml" gives "xl/styles.xml", and "/xl/styles.xml" ignores the
    // base and gives the same. A ".." at the root is dropped, so the result never climbs above the
    // zip's root.
    for (const QString &p : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (p != QLatin1String("."))
            parts.append(p);
    }
    return parts.join(QLatin1Char('/'));
}

// The relationships of a part, by id.
QHash<QString, Relationship> readRelationships(ZipArchive &zip, const QString &part)
{
    QHash<QString, Relationship> out;
    const QString dir = directoryOf(part);
    // The rels part sits in a _rels folder beside the part it describes. "xl/workbook.xml" is
    // described by "xl/_rels/workbook.xml.rels", and an empty part name gives "_rels/.rels", the
    // package's own relationships.
    const QString fileName = part.mid(dir.isEmpty() ? 0 : dir.size() + 1);
    const auto bytes = zip.read((dir.isEmpty() ? QString() : dir + QLatin1Char('/')) + QStringLiteral("_rels/") +
                                fileName + QStringLiteral(".rels"));
    // A part without relationships yields an empty hash, not an error.
    if (!bytes)
        return out;
    QXmlStreamReader xml(*bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
            const auto a = xml.attributes();
            // External targets point outside the zip and are left out.
            if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            out.insert(a.value(QLatin1String("Id")).toString(),
                       {a.value(QLatin1String("Type")).toString(),
                        resolveTarget(dir, a.value(QLatin1String("Target")).toString())});
        }
    }
    return out;
}

// Texts may carry characters XML cannot hold as "_xHHHH_".
QString unescapeText(const QString &s)
{
    // Most texts hold no escape and are returned as they are.
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // An escape takes seven characters: "_x", four more, then "_", so "_x0041_" becomes "A".
        // When the four are not hexadecimal, the underscore is copied and scanning goes on at the
        // next character.
        if (s.at(i) == QLatin1Char('_') && i + 6 < s.size() && s.at(i + 1) == QLatin1Char('x') &&
            s.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = s.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                // i now rests on the closing underscore; the loop's ++i moves past it.
                i += 6;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

// OOXML booleans may be written as 1 or true; anything else, an absent value included, is false.
bool isTrue(QStringView v) { return v == QLatin1String("1") || v == QLatin1String("true"); }

// "BC12" → column 54 (from 0), row 11 (from 0); false when the reference is not a cell.
bool parseCellRef(QStringView ref, int &row, int &column)
{
    int col = 0, r = 0;
    qsizetype i = 0;
    // Letters form a base-26 number without zero, A = 1 to Z = 26, with lowercase accepted: "BC"
    // is 2 × 26 + 3 = 55, so column 54 from 0. Stopping past 16384 keeps a long run of letters
    // from overflowing.
    for (; i < ref.size() && ref.at(i).isLetter(); ++i) {
        col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        if (col > 16384)
            return false;
    }
    // A reference needs both letters and digits, so "12" and "BC" are refused.
    if (i == 0 || i == ref.size())
        return false;
    for (; i < ref.size(); ++i) {
        if (!ref.at(i).isDigit())
            return false;
        r = r * 10 + ref.at(i).digitValue();
        if (r > 1048576)
            return false;
    }
    // Row 0, as in "A0", is not a cell.
    if (r < 1)
        return false;
    row = r - 1;
    column = col - 1;
    return true;
}

// The text of an <si> or <is>: its <t>, or the <t> of its runs; phonetic runs left out.
QString richText(QXmlStreamReader &xml)
{
    QString out;
    // The element's own name marks where to stop, since <r> runs and their <t> elements end inside
    // it.
    const QString end = xml.name().toString();
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("t"))
                out += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (xml.name() == QLatin1String("rPh") || xml.name() == QLatin1String("phoneticPr"))
                xml.skipCurrentElement();
        } else if (xml.isEndElement() && xml.name() == end) {
            break;
        }
    }
    // Escapes are decoded once all runs are joined.
    return unescapeText(out);
}

// Reads the workbook part, styles and shared strings in open. Each worksheet is parsed only when
// readSheet asks for it.
class XlsxWorkbook final : public SheetWorkbook
{
public:
    explicit XlsxWorkbook(const QString &path) : m_zip(path) {}
    bool open(const WorkbookProgress &progress);

protected:
    bool readSheet(int index, SheetData &out, const WorkbookProgress &progress) override;

private:
    bool readStyles(const QString &part);
    bool readSharedStrings(const QString &part);
    void damaged(const QString &part, const QXmlStreamReader &xml)
    {
        m_error = QStringLiteral("Повреждена часть %1 книги: %2").arg(part, xml.errorString());
    }

    ZipArchive m_zip;
    // For each name in m_sheetNames, the zip path of that worksheet at the same index.
    QStringList m_sheetParts;
    // One entry per xf of cellXfs, in order: whether a cell with that style index s shows a date.
    QList<bool> m_dateXf;
    bool m_date1904 = false;
    // The first m_sharedCount entries of m_strings are the shared strings, so an "s" cell's index
    // is used as its string id only below this bound.
    int m_sharedCount = 0;
};

bool XlsxWorkbook::open(const WorkbookProgress &progress)
{
    if (!m_zip.isOpen()) {
        m_error = QStringLiteral("Архив файла повреждён");
        return false;
    }
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    // The package relationships name the main part; xl/workbook.xml is kept when none does.
    for (const Relationship &r : readRelationships(m_zip, QString()))
        if (r.type.endsWith(QLatin1String("/officeDocument")))
            workbookPart = r.target;
    const auto bytes = m_zip.read(workbookPart);
    if (!bytes) {
        m_error = QStringLiteral("В файле нет книги Excel");
        return false;
    }
    // These relationships resolve each sheet's id to its part and also locate the styles and
    // shared strings.
    const auto rels = readRelationships(m_zip, workbookPart);
    QXmlStreamReader xml(*bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            m_date1904 = isTrue(xml.attributes().value(QLatin1String("date1904")));
        } else if (xml.name() == QLatin1String("sheet")) {
            QString id;
            // The sheet's id is matched by local name in any namespace, whatever its prefix.
            // sheetId and other plain attributes have no namespace and are not taken.
            for (const QXmlStreamAttribute &a : xml.attributes())
                if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
                    id = a.value().toString();
            const Relationship r = rels.value(id);
            // Chart and dialog sheets hold no cells.
            if (!r.type.endsWith(QLatin1String("/worksheet")))
                continue;
            // Names and parts are appended together, so index i of both refers to the same
            // worksheet.
            m_sheetNames.append(xml.attributes().value(QLatin1String("name")).toString());
            m_sheetParts.append(r.target);
        }
    }
    if (xml.hasError()) {
        damaged(workbookPart, xml);
        return false;
    }
    // One call with 0 before styles and strings are read, so the read can be cancelled early.
    if (progress && !progress(0)) {
        m_error = QStringLiteral("Чтение прервано");
        return false;
    }
    // A missing styles or strings part is accepted; only a damaged one fails the opening.
    for (const Relationship &r : rels) {
        if (r.type.endsWith(QLatin1String("/styles")) && !readStyles(r.target))
            return false;
        if (r.type.endsWith(QLatin1String("/sharedStrings")) && !readSharedStrings(r.target))
            return false;
    }
    return true;
}

bool XlsxWorkbook::readStyles(const QString &part)
{
    const auto bytes = m_zip.read(part);
    if (!bytes)
        return true; // no styles: no dates
    // Custom number formats by id, each marked as a date format or not.
    QHash<int, bool> customDate;
    QXmlStreamReader xml(*bytes);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // Leaving cellXfs ends the collecting, so xf elements of cellStyleXfs or of later sections
        // never enter m_dateXf.
        if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        if (!xml.isStartElement())
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("numFmt")) {
            customDate.insert(a.value(QLatin1String("numFmtId")).toInt(),
                              workbookformat::isDateFormatCode(a.value(QLatin1String("formatCode")).toString()));
        } else if (xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
            const int fmt = a.value(QLatin1String("numFmtId")).toInt();
            // A custom format overrides the built-in meaning of its id. Only numFmt elements read
            // before this xf are known here.
            m_dateXf.append(customDate.contains(fmt) ? customDate.value(fmt) : workbookformat::isBuiltInDateFormat(fmt));
        }
    }
    if (xml.hasError()) {
        damaged(part, xml);
        return false;
    }
    return true;
}

bool XlsxWorkbook::readSharedStrings(const QString &part)
{
    const auto bytes = m_zip.read(part);
    if (!bytes)
        return true;
    QXmlStreamReader xml(*bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        // Each si adds one string in order, so its position is the index that cells of type s
        // refer to.
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            m_strings.append(richText(xml));
    }
    if (xml.hasError()) {
        damaged(part, xml);
        return false;
    }
    m_sharedCount = int(m_strings.size());
    return true;
}

bool XlsxWorkbook::readSheet(int index, SheetData &out, const WorkbookProgress &progress)
{
    const QString part = m_sheetParts.at(index);
    const auto bytes = m_zip.read(part);
    if (!bytes) {
        m_error = QStringLiteral("В книге нет листа %1").arg(index + 1);
        return false;
    }
    const qint64 total = std::max<qint64>(1, bytes->size());
    QXmlStreamReader xml(*bytes);
    // row is the 0-based row of the last row element. A row without r follows the previous one, so
    // a first such row is 0; r="5" gives 4.
    int row = -1;
    int lastColumn = -1;
    int rowsSeen = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("row")) {
            const QStringView r = xml.attributes().value(QLatin1String("r"));
            row = r.isEmpty() ? row + 1 : r.toInt() - 1;
            lastColumn = -1;
            if (++rowsSeen % 5000 == 0 && progress && !progress(int(100 * xml.characterOffset() / total))) {
                m_error = QStringLiteral("Чтение прервано");
                return false;
            }
            continue;
        }
        if (name != QLatin1String("c"))
            continue;

        const QXmlStreamAttributes a = xml.attributes();
        int cRow = row, cCol = -1;
        const QStringView ref = a.value(QLatin1String("r"));
        // A readable reference wins over the row element, even when the two disagree.
        if (ref.isEmpty() || !parseCellRef(ref, cRow, cCol)) {
            // No reference: the cell after the previous one of the row.
            cRow = std::max(row, 0);
            cCol = lastColumn + 1;
        }
        lastColumn = cCol;
        const QString type = a.value(QLatin1String("t")).toString();
        // Without s, the style is 0, the first xf.
        const int style = a.value(QLatin1String("s")).toInt();
        QString value;
        bool hasValue = false;
        QString inlineText;
        bool hasInline = false;
        // Reads the cell's children up to its own end: v holds the value and is holds an inline
        // rich text. Formulas and the rest are skipped.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                break;
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("v")) {
                value = xml.readElementText();
                hasValue = true;
            } else if (xml.name() == QLatin1String("is")) {
                inlineText = richText(xml);
                hasInline = true;
            } else {
                xml.skipCurrentElement();
            }
        }
        // out.touch runs for every c element, including cells for which the checks below store
        // nothing.
        out.touch(cRow);
        if (type == QLatin1String("inlineStr")) {
            if (hasInline && !inlineText.isEmpty())
                out.set(cRow, cCol, WorkbookCell::Kind::Text, addString(inlineText), 0);
        } else if (!hasValue) {
            // continue moves on to the next element of the sheet, leaving this cell unset.
            continue;
        } else if (type == QLatin1String("s")) {
            bool ok = false;
            const int i = value.toInt(&ok);
            // An index outside the shared strings, or one that is not a number, leaves the cell
            // unset.
            if (ok && i >= 0 && i < m_sharedCount)
                out.set(cRow, cCol, WorkbookCell::Kind::Text, quint32(i), 0);
        } else if (type == QLatin1String("str")) {
            if (!value.isEmpty())
                out.set(cRow, cCol, WorkbookCell::Kind::Text, addString(unescapeText(value)), 0);
        } else if (type == QLatin1String("b")) {
            // After trimming, only "1" counts as true.
            out.set(cRow, cCol, WorkbookCell::Kind::Boolean, 0, value.trimmed() == QLatin1String("1") ? 1 : 0);
        } else if (type == QLatin1String("e")) {
            out.set(cRow, cCol, WorkbookCell::Kind::Error, addString(value), 0);
        } else if (type == QLatin1String("d")) {
            // An ISO date-time becomes days counted from the base date below, plus the time of day
            // as a fraction: noon adds 0.5.
            const QDateTime dt = QDateTime::fromString(value, Qt::ISODate);
            if (dt.isValid()) {
                const double days = double(QDate(1899, 12, 30).daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
                out.setNumber(cRow, cCol, days, true);
            }
        } else {
            // Anything else, type n or no type, is a number; a non-numeric value stores nothing.
            bool ok = false;
            const double d = value.toDouble(&ok);
            if (ok) {
                // A style index outside m_dateXf, as when the styles part is missing, counts as
                // not a date.
                const bool date = style >= 0 && style < m_dateXf.size() && m_dateXf.at(style);
                // Date-styled serials go through daysFromSerial with the workbook's 1904 flag and
                // are stored marked as dates.
                out.setNumber(cRow, cCol, date ? workbookformat::daysFromSerial(d, m_date1904) : d, date);
            }
        }
    }
    if (xml.hasError()) {
        damaged(part, xml);
        return false;
    }
    return true;
}

} // namespace

// On failure the workbook is discarded, and its message is copied to error when the caller gave
// one.
std::unique_ptr<Workbook> openXlsxWorkbook(const QString &path, QString *error, const WorkbookProgress &progress)
{
    auto wb = std::make_unique<XlsxWorkbook>(path);
    if (!wb->open(progress)) {
        if (error)
            *error = wb->error();
        return nullptr;
    }
    return wb;
}
