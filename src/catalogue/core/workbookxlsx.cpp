// Office Open XML workbooks (.xlsx): a zip of XML parts found through their relationships.

#include "workbookreaders.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <QXmlStreamReader>

namespace {

struct Relationship
{
    QString type;
    QString target; // resolved path inside the zip
};

// Everything before the last slash; a path with no slash, including the empty package part, gives
// an empty string, which the callers in this file read as the zip's root.
QString directoryOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// A relationship target relative to the part's folder, or absolute from the zip's root.
QString resolveTarget(const QString &baseDir, const QString &target)
{
    // Only a relative target starts from the base folder's segments; a leading slash makes the
    // target absolute and the base is ignored.
    QStringList parts;
    if (!target.startsWith(QLatin1Char('/')) && !baseDir.isEmpty())
        parts = baseDir.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // ".." drops the last segment and is ignored at the root, so a target never climbs above
        // the zip; "." and empty segments vanish. Example: base "xl", target "../docProps/app.xml"
        // gives "docProps/app.xml"; base "xl/worksheets", target "sheet1.xml" gives
        // "xl/worksheets/sheet1.xml".
        if (p == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (p != QLatin1String("."))
            parts.append(p);
    }
    // The result never starts with a slash, the same form as the part names this file passes to
    // the zip.
    return parts.join(QLatin1Char('/'));
}

// The relationships of a part, by id; error is set when they are there but cannot be read.
QHash<QString, Relationship> readRelationships(ZipArchive &zip, const QString &part, QString &error)
{
    // For part "xl/workbook.xml" the name read is "xl/_rels/workbook.xml.rels"; for the empty part
    // used for the package itself, dir and fileName are both empty and the name becomes
    // "_rels/.rels".
    QHash<QString, Relationship> out;
    const QString dir = directoryOf(part);
    const QString fileName = part.mid(dir.isEmpty() ? 0 : dir.size() + 1);
    const auto bytes = zip.read((dir.isEmpty() ? QString() : dir + QLatin1Char('/')) + QStringLiteral("_rels/") +
                                fileName + QStringLiteral(".rels"));
    // error is copied from zip.error(); callers in this file treat no bytes with an empty error as
    // a part that is absent rather than broken, and test error rather than the returned hash.
    if (!bytes) {
        error = zip.error();
        return out;
    }
    // A malformed .rels is not reported: the reader stops at its error and the entries read so far
    // are returned.
    QXmlStreamReader xml(*bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
            const auto a = xml.attributes();
            // External targets point outside the package, so resolving them against the folder
            // would only give a meaningless part name.
            if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            // A duplicate Id keeps the later entry, since QHash::insert replaces.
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
    // Without "_x" no escape can occur, so the string is returned as it is, with no copy.
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // An escape is seven characters, "_x", four hex digits and "_"; i + 6 < size keeps the
        // closing underscore in range. Example: "A_x000D_B" becomes A, U+000D, B.
        if (s.at(i) == QLatin1Char('_') && i + 6 < s.size() && s.at(i + 1) == QLatin1Char('x') &&
            s.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            // A non-hex group fails ok, and the underscore is copied as it stands, with the scan
            // going on from the next character.
            const ushort code = s.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                // Together with the loop's ++i this steps over all seven characters of the escape.
                i += 6;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

// An absent attribute gives an empty view and so false; only "1" and "true" count as true.
bool isTrue(QStringView v) { return v == QLatin1String("1") || v == QLatin1String("true"); }

// "BC12" → column 54 (from 0), row 11 (from 0); false when the reference is not a cell.
bool parseCellRef(QStringView ref, int &row, int &column)
{
    // Letters form a bijective base-26 number, A=1 to Z=26, AA=27. For "BC12": B gives 2, C gives
    // 2*26+3=55, so column 54 from 0; the digits give 12, so row 11.
    int col = 0, r = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref.at(i).isLetter(); ++i) {
        col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        // 16384 columns and 1048576 rows are a sheet's limits; checking inside the loops also
        // stops a very long reference from growing the int without bound.
        if (col > 16384)
            return false;
    }
    // At least one letter and one digit are needed: "A" and "12" both fail.
    if (i == 0 || i == ref.size())
        return false;
    for (; i < ref.size(); ++i) {
        // Mixed forms fail: "A1B" stops at B, and "$A$1" fails earlier because '$' is not a
        // letter.
        if (!ref.at(i).isDigit())
            return false;
        r = r * 10 + ref.at(i).digitValue();
        if (r > 1048576)
            return false;
    }
    // "A0" is not a cell.
    if (r < 1)
        return false;
    // The outputs are written only on success; after a false return the caller's values are
    // untouched.
    row = r - 1;
    column = col - 1;
    return true;
}

// A forward scanner over the UTF-8 bytes of a sheet or string table. These parts hold most of a
// workbook's bytes and a general XML reader spends seconds on a long sheet; their grammar is
// small: tags with attributes, text with entity and character references, now and then CDATA.
class XmlScanner
{
public:
    // Only pointers into bytes are kept, so the array must outlive the scanner unchanged; both
    // callers hold it in a local for the whole scan.
    explicit XmlScanner(const QByteArray &bytes)
        : m_begin(bytes.constData()), m_p(bytes.constData()), m_end(bytes.constData() + bytes.size())
    {
    }

    // All views point into the scanned bytes and are valid only while those bytes live.
    struct Tag
    {
        QByteArrayView name; // without a namespace prefix
        // The raw span between the name and the closing '>' or "/>"; attribute() picks values out
        // of it on demand.
        QByteArrayView attributes;
        bool end = false;
        bool selfClosing = false;
    };

    // Bytes consumed so far; readSheet divides it by the part size for its progress percentage.
    qint64 offset() const { return m_p - m_begin; }
    // Set only by fail(), for broken markup; the ordinary end of input leaves it false.
    bool failed() const { return m_failed; }

    // The next tag; text before it is skipped. False at the end or when the bytes are not XML.
    bool next(Tag &t)
    {
        for (;;) {
            const char *lt = static_cast<const char *>(std::memchr(m_p, '<', size_t(m_end - m_p)));
            // No further '<' is a normal end: trailing text is ignored.
            if (!lt)
                return false;
            m_p = lt + 1;
            // A '<' as the very last byte is truncated markup.
            if (m_p >= m_end)
                return fail();
            // Declarations, comments, processing instructions and CDATA between tags are stepped
            // over, and the search for a tag goes on.
            if (*m_p == '?' || *m_p == '!') {
                if (!skipSpecial())
                    return false;
                continue;
            }
            t.end = *m_p == '/';
            if (t.end)
                ++m_p;
            const char *gt = static_cast<const char *>(std::memchr(m_p, '>', size_t(m_end - m_p)));
            if (!gt)
                return fail();
            const char *nameEnd = m_p;
            while (nameEnd < gt && !isSpace(*nameEnd) && *nameEnd != '/')
                ++nameEnd;
            // Only a prefix inside the name is dropped, so "x:row" and "row" both give "row".
            const char *colon = static_cast<const char *>(std::memchr(m_p, ':', size_t(nameEnd - m_p)));
            t.name = QByteArrayView(colon ? colon + 1 : m_p, nameEnd - (colon ? colon + 1 : m_p));
            // For "<c r=\"A1\"/>" the attribute span ends before the slash; for an end tag such as
            // "</c>" the name is "c" and the span empty.
            t.selfClosing = gt[-1] == '/';
            t.attributes = QByteArrayView(nameEnd, (t.selfClosing ? gt - 1 : gt) - nameEnd);
            m_p = gt + 1;
            return true;
        }
    }

    // The text up to the next tag (CDATA included), references resolved.
    QString text()
    {
        // Most texts have no references and no CDATA: straight from the bytes.
        const char *lt = static_cast<const char *>(std::memchr(m_p, '<', size_t(m_end - m_p)));
        // Fast path: with no '&' before the next '<' and no CDATA starting there, the bytes are
        // decoded once without a buffer.
        const char *stop = lt ? lt : m_end;
        if (!std::memchr(m_p, '&', size_t(stop - m_p)) && !(lt && m_end - lt >= 9 && std::memcmp(lt, "<![CDATA[", 9) == 0)) {
            const QString s = QString::fromUtf8(m_p, stop - m_p);
            m_p = stop;
            return s;
        }
        QByteArray raw;
        // The slow path alternates decoded character data with literal CDATA until a real tag:
        // "a&amp;b<![CDATA[<x>]]>c" yields "a&b<x>c".
        for (;;) {
            const char *lt = static_cast<const char *>(std::memchr(m_p, '<', size_t(m_end - m_p)));
            const char *stop = lt ? lt : m_end;
            appendDecoded(raw, m_p, stop);
            m_p = stop;
            if (lt && m_end - lt >= 9 && std::memcmp(lt, "<![CDATA[", 9) == 0) {
                const char *close = findText(lt + 9, "]]>");
                // An unclosed CDATA fails the scan; the text gathered so far is still returned.
                if (!close) {
                    fail();
                    break;
                }
                raw.append(lt + 9, close - (lt + 9));
                m_p = close + 3;
                continue;
            }
            break;
        }
        // References were expanded to UTF-8 bytes by appendDecoded, so the whole buffer is decoded
        // once here.
        return QString::fromUtf8(raw);
    }

    // Skips to the end tag of the element just opened.
    void skipElement(const Tag &open)
    {
        // Depth counts open tags still unclosed; a self-closing child leaves it unchanged. The
        // scan stops just past the matching end tag, or at the end or failure of input.
        if (open.selfClosing)
            return;
        int depth = 1;
        Tag t;
        while (depth > 0 && next(t)) {
            if (t.end)
                --depth;
            else if (!t.selfClosing)
                ++depth;
        }
    }

    // The text of an <si> or <is> just opened: its <t>, or the <t> of its runs; phonetic runs
    // left out.
    QString richText(const Tag &open)
    {
        // The texts of all <t> elements are concatenated in document order:
        // "<si><r><t>ab</t></r><r><t>c</t></r></si>" gives "abc".
        QString out;
        if (open.selfClosing)
            return out;
        int depth = 1;
        Tag t;
        while (depth > 0 && next(t)) {
            if (t.end) {
                --depth;
            } else if (t.name == "t" && !t.selfClosing) {
                out += text();
                ++depth;
            } else if (t.name == "rPh" || t.name == "phoneticPr") {
                skipElement(t);
            } else if (!t.selfClosing) {
                ++depth;
            }
        }
        return out;
    }

    // An attribute's raw value (these parts use none that need references resolved).
    static QByteArrayView attribute(QByteArrayView attributes, QByteArrayView name)
    {
        // Walks name=value pairs and returns the first key equal to name, prefix included, with
        // the raw value. A missing attribute gives a null view, which toInt turns into 0 with ok
        // false.
        const char *p = attributes.data();
        const char *end = p + attributes.size();
        while (p < end) {
            while (p < end && isSpace(*p))
                ++p;
            const char *n = p;
            while (p < end && *p != '=' && !isSpace(*p))
                ++p;
            QByteArrayView key(n, p - n);
            while (p < end && (isSpace(*p) || *p == '='))
                ++p;
            // A value that is not quoted ends the walk; nothing after it is searched.
            if (p >= end || (*p != '"' && *p != '\''))
                break;
            const char quote = *p++;
            const char *v = p;
            while (p < end && *p != quote)
                ++p;
            if (key == name)
                return QByteArrayView(v, p - v);
            // Steps past the closing quote to the next pair.
            ++p;
        }
        return {};
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    // Moving to the end makes every later next() or text() return at once.
    bool fail()
    {
        m_failed = true;
        m_p = m_end;
        return false;
    }
    const char *findText(const char *from, const char *what) const
    {
        const size_t n = std::strlen(what);
        // memchr finds each place where the first byte occurs and memcmp checks the rest; a needle
        // that would run past m_end gives nullptr.
        for (const char *p = from; p + n <= m_end; ++p) {
            p = static_cast<const char *>(std::memchr(p, what[0], size_t(m_end - p)));
            if (!p || p + n > m_end)
                return nullptr;
            if (std::memcmp(p, what, n) == 0)
                return p;
        }
        return nullptr;
    }
    // Comments, processing instructions, declarations; CDATA outside text is skipped too.
    bool skipSpecial()
    {
        const char *close = nullptr;
        // Comments and CDATA are closed by their own terminators because they may contain '>'; any
        // other declaration ends at the first '>'.
        if (m_end - m_p >= 3 && std::memcmp(m_p, "!--", 3) == 0)
            close = findText(m_p + 3, "-->");
        else if (m_end - m_p >= 8 && std::memcmp(m_p, "![CDATA[", 8) == 0)
            close = findText(m_p + 8, "]]>");
        else
            close = static_cast<const char *>(std::memchr(m_p, '>', size_t(m_end - m_p)));
        if (!close)
            return fail();
        m_p = close + 1;
        return true;
    }
    // One code point becomes 1 to 4 UTF-8 bytes; U+20AC gives 0xE2 0x82 0xAC.
    static void appendUtf8(QByteArray &out, uint c)
    {
        if (c < 0x80) {
            out.append(char(c));
        } else if (c < 0x800) {
            out.append(char(0xC0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        } else {
            out.append(char(0xF0 | (c >> 18)));
            out.append(char(0x80 | ((c >> 12) & 0x3F)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        }
    }
    static void appendDecoded(QByteArray &out, const char *p, const char *end)
    {
        while (p < end) {
            const char *amp = static_cast<const char *>(std::memchr(p, '&', size_t(end - p)));
            if (!amp) {
                out.append(p, end - p);
                return;
            }
            out.append(p, amp - p);
            // The ';' must lie within 12 bytes of the '&', room for "&#x10FFFF;"; otherwise the
            // '&' is kept as a literal and the scan resumes after it.
            const char *semi = static_cast<const char *>(std::memchr(amp, ';', size_t(std::min<qint64>(end - amp, 12))));
            if (!semi) {
                out.append('&');
                p = amp + 1;
                continue;
            }
            const QByteArrayView ref(amp + 1, semi - amp - 1);
            if (ref == "amp")
                out.append('&');
            else if (ref == "lt")
                out.append('<');
            else if (ref == "gt")
                out.append('>');
            else if (ref == "quot")
                out.append('"');
            else if (ref == "apos")
                out.append('\'');
            else if (ref.startsWith('#')) {
                bool ok = false;
                const uint code = ref.size() > 1 && (ref.at(1) == 'x' || ref.at(1) == 'X')
                                      ? ref.sliced(2).toUInt(&ok, 16)
                                      : ref.sliced(1).toUInt(&ok, 10);
                if (ok && code > 0 && code <= 0x10FFFF)
                    appendUtf8(out, code);
            } else {
                // Unknown named references such as "&nbsp;" stay as written, from '&' to ';'.
                out.append(amp, semi - amp + 1);
            }
            p = semi + 1;
        }
    }

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    bool m_failed = false;
};

// open() reads the workbook part for sheet names and parts, the styles for which cell formats are
// dates or percentages, and the shared strings; readSheet then loads one sheet by index, so open()
// must have succeeded first.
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
        // The message names the part and adds the XML reader's own error text.
        m_error = QStringLiteral("Повреждена часть %1 книги: %2").arg(part, xml.errorString());
    }

    ZipArchive m_zip;
    // Kept in step with m_sheetNames: entry i is the part of sheet i.
    QStringList m_sheetParts;
    // Indexed by a cell's s attribute: true when that cellXfs entry's number format shows a date.
    // m_percentXf is the same for percentages.
    QList<bool> m_dateXf;
    QList<bool> m_percentXf;
    // Taken from workbookPr date1904 and passed to daysFromSerial.
    bool m_date1904 = false;
    // Fixed once the shared table is read; readSheet bounds shared-string indexes by it rather
    // than by m_strings.
    int m_sharedCount = 0;
};

bool XlsxWorkbook::open(const WorkbookProgress &progress)
{
    // A zip that could not be opened is reported before any part is read.
    if (!m_zip.isOpen()) {
        m_error = QStringLiteral("Архив файла повреждён");
        return false;
    }
    // The default location, replaced by the package's officeDocument relationship when there is
    // one.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    for (const Relationship &r : readRelationships(m_zip, QString(), m_error))
        if (r.type.endsWith(QLatin1String("/officeDocument")))
            workbookPart = r.target;
    // Only a read error stops here; a package with no .rels keeps the default path.
    if (!m_error.isEmpty())
        return false;
    const auto bytes = m_zip.read(workbookPart);
    if (!bytes) {
        // No bytes and no zip error means the part is absent, so the file is not taken for a
        // workbook.
        m_error = m_zip.error().isEmpty() ? QStringLiteral("В файле нет книги Excel") : m_zip.error();
        return false;
    }
    const auto rels = readRelationships(m_zip, workbookPart, m_error);
    if (!m_error.isEmpty())
        return false;
    QXmlStreamReader xml(*bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            m_date1904 = isTrue(xml.attributes().value(QLatin1String("date1904")));
        } else if (xml.name() == QLatin1String("sheet")) {
            QString id;
            // The sheet's relationship id is matched by local name "id" with any non-empty
            // namespace; an "id" with no namespace is passed over.
            for (const QXmlStreamAttribute &a : xml.attributes())
                if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
                    id = a.value().toString();
            // An unknown id gives an empty Relationship, whose empty type fails the worksheet
            // test, so the sheet is skipped.
            const Relationship r = rels.value(id);
            // Chart and dialog sheets hold no cells.
            if (!r.type.endsWith(QLatin1String("/worksheet")))
                continue;
            // Names and parts are appended together, so m_sheetNames[i] and m_sheetParts[i]
            // describe the same sheet.
            m_sheetNames.append(xml.attributes().value(QLatin1String("name")).toString());
            m_sheetParts.append(r.target);
        }
    }
    if (xml.hasError()) {
        damaged(workbookPart, xml);
        return false;
    }
    // Progress 0 lets the caller cancel before styles and shared strings are parsed.
    if (progress && !progress(0)) {
        m_error = QStringLiteral("Чтение прервано");
        return false;
    }
    // Styles and shared strings are found by relationship type in the hash's order; each is
    // optional, and a read failure ends open().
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
    if (!bytes) {
        m_error = m_zip.error();
        // With no styles part, m_dateXf and m_percentXf stay empty and every number is read as a
        // plain number.
        return m_error.isEmpty(); // no styles: no dates
    }
    // Custom formats are keyed by numFmtId; an xf looks its id up here first and falls back to the
    // built-in tables.
    QHash<int, bool> customDate, customPercent;
    QXmlStreamReader xml(*bytes);
    // Only xf elements inside cellXfs are collected, because a cell's s attribute indexes that
    // list.
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // The end tag is checked before the start-tag filter below, which would otherwise skip it.
        if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        if (!xml.isStartElement())
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("numFmt")) {
            // An xf sees only the numFmt entries read before it.
            const int id = a.value(QLatin1String("numFmtId")).toInt();
            const QString code = a.value(QLatin1String("formatCode")).toString();
            customDate.insert(id, workbookformat::isDateFormatCode(code));
            customPercent.insert(id, workbookformat::isPercentFormatCode(code));
        } else if (xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
            const int fmt = a.value(QLatin1String("numFmtId")).toInt();
            // One entry per xf, in order, so each list index equals the s value that selects it.
            m_dateXf.append(customDate.contains(fmt) ? customDate.value(fmt) : workbookformat::isBuiltInDateFormat(fmt));
            m_percentXf.append(customPercent.contains(fmt) ? customPercent.value(fmt)
                                                           : workbookformat::isBuiltInPercentFormat(fmt));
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
    if (!bytes) {
        m_error = m_zip.error();
        return m_error.isEmpty();
    }
    // The string table is scanned with XmlScanner rather than QXmlStreamReader.
    XmlScanner xml(*bytes);
    XmlScanner::Tag t;
    // Each <si> gives one entry, an empty "<si/>" too, so positions match the indexes cells use.
    while (xml.next(t))
        if (!t.end && t.name == "si")
            m_strings.append(unescapeText(xml.richText(t)));
    if (xml.failed()) {
        // No reader text exists for XmlScanner, so the message names only the part.
        m_error = QStringLiteral("Повреждена часть %1 книги").arg(part);
        return false;
    }
    m_sharedCount = int(m_strings.size());
    return true;
}

bool XlsxWorkbook::readSheet(int index, SheetData &out, const WorkbookProgress &progress)
{
    // The part recorded for this index by open().
    const QString part = m_sheetParts.at(index);
    QByteArray bytes;
    {
        // Moved into a local that lives through the whole scan, since XmlScanner and its tag views
        // point into these bytes.
        auto read = m_zip.read(part);
        if (!read) {
            m_error = m_zip.error().isEmpty() ? QStringLiteral("В книге нет листа %1").arg(index + 1) : m_zip.error();
            return false;
        }
        bytes = std::move(*read);
    }
    // At least 1, so the progress division never divides by zero on an empty part.
    const qint64 total = std::max<qint64>(1, bytes.size());
    XmlScanner xml(bytes);
    XmlScanner::Tag t;
    // row is the current <row> from 0, -1 before the first; lastColumn is the last cell column in
    // that row, used for cells without a reference.
    int row = -1;
    int lastColumn = -1;
    int rowsSeen = 0;
    qint64 cells = 0;
    while (xml.next(t)) {
        if (t.end)
            continue;
        if (t.name == "row") {
            bool ok = false;
            const int r = XmlScanner::attribute(t.attributes, "r").toInt(&ok);
            // A row with no valid r follows the previous one: r="3" then a row without r gives
            // rows 2 and 3 from 0. The cap at MaxRows lets the cells of rows beyond it be skipped
            // below.
            row = std::min(ok && r >= 1 ? r - 1 : row + 1, sheetlimits::MaxRows);
            lastColumn = -1;
            // Every 5000 rows the share of bytes consumed is reported: offset 300 of 1200 bytes
            // gives 25.
            if (++rowsSeen % 5000 == 0 && progress && !progress(int(100 * xml.offset() / total))) {
                m_error = QStringLiteral("Чтение прервано");
                return false;
            }
            continue;
        }
        if (t.name != "c")
            continue;

        // A cell's own reference wins over its row; parseCellRef writes both outputs when it
        // succeeds.
        int cRow = row, cCol = -1;
        const QByteArrayView ref = XmlScanner::attribute(t.attributes, "r");
        if (ref.isEmpty() || !parseCellRef(QString::fromLatin1(ref), cRow, cCol)) {
            // No reference: the cell after the previous one of the row.
            cRow = std::max(row, 0);
            cCol = lastColumn + 1;
        }
        // The cap keeps lastColumn from growing past MaxColumns; later cells with no reference
        // still fall at or beyond it and are skipped.
        lastColumn = std::min(cCol, sheetlimits::MaxColumns);
        // Beyond the last row or column of a sheet there are no cells.
        if (cRow >= sheetlimits::MaxRows || cCol >= sheetlimits::MaxColumns) {
            // skipElement consumes the cell's children, so its <v> is not taken for the next cell.
            xml.skipElement(t);
            continue;
        }
        // touch is called for every cell within the limits, empty or not.
        out.touch(cRow);
        if (t.selfClosing)
            continue;
        // Only cells with content count toward MaxCells; going past it aborts the whole sheet.
        if (++cells > sheetlimits::MaxCells) {
            m_error = sheetlimits::tooManyCells();
            return false;
        }
        const QByteArrayView type = XmlScanner::attribute(t.attributes, "t");
        // A missing or non-numeric s gives 0, the first xf.
        const int style = XmlScanner::attribute(t.attributes, "s").toInt();
        QString value;
        bool hasValue = false;
        QString inlineText;
        XmlScanner::Tag inner;
        // The cell's children are read up to its own </c>; <f> and any other element are skipped
        // whole, so their text never reaches value.
        while (xml.next(inner)) {
            if (inner.end) {
                if (inner.name == "c")
                    break;
                continue;
            }
            if (inner.name == "v" && !inner.selfClosing) {
                // text() stops before </v>; that end tag is consumed on the next pass and ignored.
                value = xml.text();
                hasValue = true;
            } else if (inner.name == "is") {
                // Rich inline text is flattened the same way as a shared string.
                inlineText = unescapeText(xml.richText(inner));
            } else {
                xml.skipElement(inner);
            }
        }
        // An inline string is taken whether or not <v> is present; an empty one stores nothing.
        if (type == "inlineStr") {
            if (!inlineText.isEmpty())
                out.set(cRow, cCol, WorkbookCell::Kind::Text, addString(inlineText), 0);
        } else if (!hasValue) {
            // Without a <v>, as with a cell holding only <f>, nothing is stored.
            continue;
        } else if (type == "s") {
            bool ok = false;
            const int i = value.toInt(&ok);
            // The shared index is stored as it is; one outside the table is dropped. With 10
            // shared strings, "9" is kept and "10" dropped.
            if (ok && i >= 0 && i < m_sharedCount)
                out.set(cRow, cCol, WorkbookCell::Kind::Text, quint32(i), 0);
        } else if (type == "str") {
            if (!value.isEmpty())
                out.set(cRow, cCol, WorkbookCell::Kind::Text, addString(unescapeText(value)), 0);
        } else if (type == "b") {
            // Only "1" is true; "0", "true" and anything else store 0.
            out.set(cRow, cCol, WorkbookCell::Kind::Boolean, 0, value.trimmed() == QLatin1String("1") ? 1 : 0);
        } else if (type == "e") {
            out.set(cRow, cCol, WorkbookCell::Kind::Error, addString(value), 0);
        } else if (type == "d") {
            // An ISO date (t="d") becomes days and is marked as a date; one that does not parse
            // stores nothing.
            if (const auto days = workbookformat::daysFromIso(value))
                out.setNumber(cRow, cCol, *days, true);
        } else {
            // Any other type, "n" or none, is a number; a value that does not parse as a double is
            // dropped.
            bool ok = false;
            const double d = value.toDouble(&ok);
            if (ok) {
                // A style beyond the lists read from styles, any style when there were no styles,
                // counts as neither date nor percent.
                const bool date = style >= 0 && style < m_dateXf.size() && m_dateXf.at(style);
                // A percentage is read as the sheet shows it: a discount of 0.05 shown "5%" is 5.
                const bool percent = !date && style >= 0 && style < m_percentXf.size() && m_percentXf.at(style);
                // A date is stored as days from the serial on the base chosen by m_date1904, and
                // the last argument marks the cell as a date.
                out.setNumber(cRow, cCol,
                              date      ? workbookformat::daysFromSerial(d, m_date1904)
                              : percent ? workbookformat::percentShown(d)
                                        : d,
                              date);
            }
        }
    }
    // A failed scan fails the sheet even though cells were already set in out.
    if (xml.failed()) {
        m_error = QStringLiteral("Повреждён лист %1 книги").arg(index + 1);
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<Workbook> openXlsxWorkbook(const QString &path, QString *error, const WorkbookProgress &progress)
{
    auto wb = std::make_unique<XlsxWorkbook>(path);
    const bool ok = wb->open(progress);
    // Whether a failed open yields null and what reaches *error is left to openedOrNull, given the
    // open() outcome.
    return openedOrNull(std::move(wb), ok, error);
}
