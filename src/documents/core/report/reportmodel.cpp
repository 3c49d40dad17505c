/*
 * Reads and writes report definitions as a generic element tree and converts the format's text
 * encodings. fromXml walks the XML recursively into ReportNode values, keeping every attribute in
 * file order, and toXml writes the same tree back, so elements and attributes nobody interprets
 * survive a round trip. The typed accessors on ReportNode search the attribute list linearly,
 * where the first matching name wins, and turn text into numbers and flags on demand. The fr3
 * helpers convert colours, fonts, numbers, frames and pictures in both directions, and each writer
 * produces text its reader accepts back.
 */
#include "reportmodel.h"

#include <QBuffer>
#include <QImage>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

bool ReportNode::has(const QString &name) const
{
    for (const auto &a : attributes)
        if (a.first == name)
            return true;
    return false;
}

QString ReportNode::attr(const QString &name, const QString &fallback) const
{
    for (const auto &a : attributes)
        if (a.first == name)
            return a.second;
    return fallback;
}

// Overwrites the first attribute of that name in place, so its position in the file order is kept;
// only a new name goes to the end.
void ReportNode::setAttr(const QString &name, const QString &value)
{
    for (auto &a : attributes)
        if (a.first == name) {
            a.second = value;
            return;
        }
    attributes.emplace_back(name, value);
}

// Drops every attribute of that name, not just the first, so has() is false afterwards even if the
// file repeated it.
void ReportNode::removeAttr(const QString &name)
{
    std::erase_if(attributes, [&](const auto &a) { return a.first == name; });
}

// A missing attribute gives the fallback; a comma is read as the decimal point, so "12,5" gives
// 12.5, and text that still fails to parse, such as "abc", also gives the fallback.
double ReportNode::number(const QString &name, double fallback) const
{
    if (!has(name))
        return fallback;
    QString t = attr(name).trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : fallback;
}

// Truncates toward zero through the double reading: "12,7" gives 12 and "-2.5" gives -2.
int ReportNode::integer(const QString &name, int fallback) const
{
    return int(number(name, fallback));
}

void ReportNode::setNumber(const QString &name, double value)
{
    setAttr(name, fr3::numberText(value));
}

void ReportNode::setFlag(const QString &name, bool value)
{
    setAttr(name, value ? QStringLiteral("True") : QStringLiteral("False"));
}

// Accepts True/False in any letter case or 1/0 after trimming; any other text, like "yes", yields
// the fallback just as a missing attribute does.
bool ReportNode::flag(const QString &name, bool fallback) const
{
    if (!has(name))
        return fallback;
    const QString v = attr(name).trimmed();
    if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1"))
        return true;
    if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || v == QLatin1String("0"))
        return false;
    return fallback;
}

// Returns the first child of that type only; later children of the same type must be reached
// through children.
const ReportNode *ReportNode::child(const QString &t) const
{
    for (const auto &c : children)
        if (c.type == t)
            return &c;
    return nullptr;
}

// Reuses the const search and casts const away, which is sound because this object itself is
// non-const.
ReportNode *ReportNode::child(const QString &t)
{
    return const_cast<ReportNode *>(std::as_const(*this).child(t));
}

// Pre-order search: the node itself is checked before its children, and when names repeat the
// first hit in document order wins.
const ReportNode *ReportNode::findByName(const QString &n) const
{
    if (name() == n)
        return this;
    for (const auto &c : children)
        if (const ReportNode *f = c.findByName(n))
            return f;
    return nullptr;
}

ReportNode *ReportNode::findByName(const QString &n)
{
    return const_cast<ReportNode *>(std::as_const(*this).findByName(n));
}

// Gives the root its element name, so a report that was never loaded still writes out as a
// TfrxReport element.
Report::Report()
{
    m_root.type = QStringLiteral("TfrxReport");
}

namespace {

// Everything that walks a template (the engine, the designer, the writer, even freeing it)
// recurses once per level, so a definition nested thousands of levels deep would overflow the
// stack of every workstation that opens it. Templates go a few levels deep (report, page, band,
// object, its formats).
constexpr int MaxDepth = 256;

// Fills node from the start element the reader stands on and consumes everything up to its
// matching end element. The root counts as depth 1; past MaxDepth the reader is put into its error
// state, which fromXml reports with the line number. Whitespace-only character data is dropped and
// the remaining pieces of text are concatenated.
bool readNode(QXmlStreamReader &r, ReportNode &node, int depth)
{
    if (depth > MaxDepth) {
        r.raiseError(QStringLiteral("элементы вложены глубже %1 уровней").arg(MaxDepth));
        return false;
    }
    node.type = r.name().toString();
    for (const QXmlStreamAttribute &a : r.attributes())
        node.attributes.emplace_back(a.qualifiedName().toString(), a.value().toString());
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            node.children.emplace_back();
            if (!readNode(r, node.children.back(), depth + 1))
                return false;
        } else if (r.isEndElement()) {
            return true;
        } else if (r.isCharacters() && !r.isWhitespace()) {
            node.text += r.text();
        }
    }
    // Running out of input before the closing element counts as success only if the reader saw no
    // error.
    return !r.hasError();
}

// Writes attributes in stored order, then text, then children, so the element and attribute order
// of the input is reproduced.
void writeNode(QXmlStreamWriter &w, const ReportNode &node)
{
    w.writeStartElement(node.type);
    for (const auto &a : node.attributes)
        w.writeAttribute(a.first, a.second);
    if (!node.text.isEmpty())
        w.writeCharacters(node.text);
    for (const auto &c : node.children)
        writeNode(w, c);
    w.writeEndElement();
}

} // namespace

std::optional<Report> Report::fromXml(const QByteArray &xml, QString *error)
{
    // Skips the prolog and comments to the first element, which must be TfrxReport.
    QXmlStreamReader r(xml);
    while (!r.atEnd() && !r.isStartElement())
        r.readNext();
    Report report;
    if (!r.isStartElement() || r.name() != QLatin1String("TfrxReport")) {
        if (error)
            *error = r.hasError() ? r.errorString() : QStringLiteral("Это не описание отчета");
        return std::nullopt;
    }
    // Clears the root the constructor set up, so the attributes are those of the file only.
    report.m_root = {};
    if (!readNode(r, report.m_root, 1) || r.hasError()) {
        if (error)
            *error = QStringLiteral("Строка %1: %2").arg(r.lineNumber()).arg(r.errorString());
        return std::nullopt;
    }
    return report;
}

// One element per line with no indentation; the declaration carries standalone="no".
QByteArray Report::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(0);
    w.writeStartDocument(QStringLiteral("1.0"), false);
    writeNode(w, m_root);
    w.writeEndDocument();
    return out;
}

// One entry per child of Variables, in file order; an item without a Value attribute, as
// setVariables writes a category heading, comes back with an empty value.
QList<ReportVariable> Report::variables() const
{
    QList<ReportVariable> out;
    if (const ReportNode *v = m_root.child(QStringLiteral("Variables")))
        for (const auto &item : v->children)
            out.append({item.attr(QStringLiteral("Name")), item.attr(QStringLiteral("Value"))});
    return out;
}

// Rebuilds the Variables children in the order given, creating the element at the end of the root
// when it is absent.
void Report::setVariables(const QList<ReportVariable> &variables)
{
    ReportNode *v = m_root.child(QStringLiteral("Variables"));
    if (!v) {
        m_root.children.push_back({});
        v = &m_root.children.back();
        v->type = QStringLiteral("Variables");
    }
    // Keep unknown attributes of items that stay, matched by name.
    std::vector<ReportNode> items;
    for (const ReportVariable &var : variables) {
        ReportNode item;
        // When several old items share the name, the last one's attributes are kept, since the
        // loop does not stop at the first match.
        for (const auto &old : v->children)
            if (old.attr(QStringLiteral("Name")) == var.name)
                item = old;
        item.type = QStringLiteral("item");
        item.setAttr(QStringLiteral("Name"), var.name);
        // A category heading loses any Value it had, matching how variables() reads it back.
        if (var.isCategory())
            item.removeAttr(QStringLiteral("Value"));
        else
            item.setAttr(QStringLiteral("Value"), var.value);
        items.push_back(std::move(item));
    }
    v->children = std::move(items);
}

QList<ReportDatasetRef> Report::datasets() const
{
    QList<ReportDatasetRef> out;
    if (const ReportNode *d = m_root.child(QStringLiteral("Datasets")))
        for (const auto &item : d->children)
            out.append({item.attr(QStringLiteral("DataSet")), item.attr(QStringLiteral("DataSetName"))});
    return out;
}

// Only TfrxReportPage children count, so Datasets, Variables and a TfrxDataPage are skipped; the
// pointers stay valid only until the root's children vector changes.
QList<const ReportNode *> Report::pages() const
{
    QList<const ReportNode *> out;
    for (const auto &c : m_root.children)
        if (c.type == QLatin1String("TfrxReportPage"))
            out.append(&c);
    return out;
}

QList<ReportNode *> Report::pages()
{
    QList<ReportNode *> out;
    for (auto &c : m_root.children)
        if (c.type == QLatin1String("TfrxReportPage"))
            out.append(&c);
    return out;
}

// Reads the dotted attribute on the root; missing or unreadable text means a single pass.
bool Report::doublePass() const
{
    return m_root.flag(QStringLiteral("EngineOptions.DoublePass"), false);
}

QString Report::scriptText() const
{
    return m_root.attr(QStringLiteral("ScriptText.Text"));
}

namespace fr3 {

// Resolution order: empty text gives the fallback, then the named constants regardless of case,
// then a number, hex after "$" or decimal. Positive numbers are laid out as 0x00BBGGRR, so "255"
// is red and "$FF0000" is blue.
QColor color(const QString &text, const QColor &fallback)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return fallback;
    static const QList<std::pair<QLatin1String, QColor>> names = {
        {QLatin1String("clBlack"), Qt::black},       {QLatin1String("clWhite"), Qt::white},
        {QLatin1String("clNone"), QColor()},         {QLatin1String("clRed"), Qt::red},
        {QLatin1String("clBlue"), QColor(0, 0, 255)}, {QLatin1String("clGray"), QColor(128, 128, 128)},
        {QLatin1String("clSilver"), QColor(192, 192, 192)}, {QLatin1String("clNavy"), QColor(0, 0, 128)},
        {QLatin1String("clMaroon"), QColor(128, 0, 0)}, {QLatin1String("clGreen"), QColor(0, 128, 0)},
        {QLatin1String("clWindow"), Qt::white},      {QLatin1String("clWindowText"), Qt::black},
        {QLatin1String("clBtnFace"), QColor(240, 240, 240)}};
    for (const auto &n : names)
        if (t.compare(n.first, Qt::CaseInsensitive) == 0)
            return n.second;
    bool ok = false;
    qint64 v = t.startsWith(QLatin1Char('$')) ? t.mid(1).toLongLong(&ok, 16) : t.toLongLong(&ok);
    if (!ok)
        return fallback;
    if (v == 0x1FFFFFFF)
        return QColor(); // clNone
    // Only the low byte of a negative value selects the system colour; any byte not listed gives
    // black.
    if (v < 0) {
        // System colours: the usual light theme.
        switch (int(v & 0xFF)) {
        case 5: // clWindow
        case 14: // clHighlightText
            return Qt::white;
        case 15: // clBtnFace
            return QColor(240, 240, 240);
        case 16: // clBtnShadow
            return QColor(160, 160, 160);
        default:
            return Qt::black;
        }
    }
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Inverse of color(): an invalid or fully transparent colour becomes clNone, others pack blue into
// the high byte, so QColor(0, 0, 255) gives "16711680".
QString colorText(const QColor &c)
{
    if (!c.isValid() || c.alpha() == 0)
        return QString::number(0x1FFFFFFF);
    return QString::number(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// Without a parent, or with ParentFont false, starts from Arial at 9.75 pt, that is 13 px at 96
// dpi times 72/96. Each Font.* attribute then overrides only its own part, so a child with just
// Font.Style keeps the parent's family and size.
FontSpec font(const ReportNode &node, const FontSpec *parent)
{
    FontSpec f;
    if (parent && node.flag(QStringLiteral("ParentFont"), true)) {
        f = *parent;
    } else {
        f.font = QFont(QStringLiteral("Arial"));
        f.font.setPointSizeF(13 * 72.0 / 96);
    }
    if (node.has(QStringLiteral("Font.Name")))
        f.font.setFamily(node.attr(QStringLiteral("Font.Name")));
    // Font.Height takes precedence over Font.Size: Height -13 gives 9.75 pt, Height 15 gives 15 ×
    // 0.86 × 0.75 = 9.675 pt.
    if (node.has(QStringLiteral("Font.Height"))) {
        const double h = node.number(QStringLiteral("Font.Height"), -13);
        // Negative: the character height in pixels at 96 dpi; positive: the cell height.
        f.font.setPointSizeF((h < 0 ? -h : h * 0.86) * 72.0 / 96);
    } else if (node.has(QStringLiteral("Font.Size"))) {
        f.font.setPointSizeF(node.number(QStringLiteral("Font.Size"), 10));
    }
    if (node.has(QStringLiteral("Font.Style"))) {
        const QString s = node.attr(QStringLiteral("Font.Style"));
        int bits = 0;
        // Style is either the set notation, where "[fsBold,fsUnderline]" gives 5, or the bit
        // number itself.
        if (s.startsWith(QLatin1Char('['))) {
            bits = (s.contains(QLatin1String("fsBold")) ? 1 : 0) | (s.contains(QLatin1String("fsItalic")) ? 2 : 0)
                | (s.contains(QLatin1String("fsUnderline")) ? 4 : 0) | (s.contains(QLatin1String("fsStrikeOut")) ? 8 : 0);
        } else {
            bits = s.toInt();
        }
        f.font.setBold(bits & 1);
        f.font.setItalic(bits & 2);
        f.font.setUnderline(bits & 4);
        f.font.setStrikeOut(bits & 8);
    }
    if (node.has(QStringLiteral("Font.Color")))
        f.color = color(node.attr(QStringLiteral("Font.Color")), Qt::black);
    return f;
}

void setFont(ReportNode &node, const FontSpec &f)
{
    node.setFlag(QStringLiteral("ParentFont"), false);
    node.setAttr(QStringLiteral("Font.Charset"), QStringLiteral("1"));
    node.setAttr(QStringLiteral("Font.Color"), colorText(f.color.isValid() ? f.color : QColor(Qt::black)));
    // The character height in 96-dpi pixels, as the reader takes it back.
    node.setAttr(QStringLiteral("Font.Height"), QString::number(-qRound(f.font.pointSizeF() * 96.0 / 72)));
    node.setAttr(QStringLiteral("Font.Name"), f.font.family());
    const int bits = (f.font.bold() ? 1 : 0) | (f.font.italic() ? 2 : 0) | (f.font.underline() ? 4 : 0)
        | (f.font.strikeOut() ? 8 : 0);
    node.setAttr(QStringLiteral("Font.Style"), QString::number(bits));
}

// Values within 0.00005 of zero become "0", which also keeps a tiny negative from printing as
// "-0". Otherwise four decimals with trailing zeros trimmed: 12.5 gives "12.5", and 3.0 passes
// through "3.0000" and "3." to give "3".
QString numberText(double value)
{
    if (qAbs(value) < 0.00005)
        return QStringLiteral("0");
    QString t = QString::number(value, 'f', 4);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t;
}

// The set notation is matched by substring; a number keeps only the four side bits, so
// "[ftLeft,ftTop]" and "21" both give 5.
int frameSides(const QString &text)
{
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('['))) {
        return (t.contains(QLatin1String("ftLeft")) ? 1 : 0) | (t.contains(QLatin1String("ftRight")) ? 2 : 0)
            | (t.contains(QLatin1String("ftTop")) ? 4 : 0) | (t.contains(QLatin1String("ftBottom")) ? 8 : 0);
    }
    return t.toInt() & 15;
}

// Decodes the hex, skips a leading length-prefixed name when its first byte is below 64 and the
// bytes after it are letters or digits, then returns the first body QImage can decode: right after
// the name, or four bytes further on. When neither decodes, the bytes after the name are returned
// unchanged.
QByteArray pictureBytes(const QString &propData)
{
    const QByteArray raw = QByteArray::fromHex(propData.trimmed().toLatin1());
    if (raw.isEmpty())
        return {};
    // Leading class name as a length-prefixed string ("\nTJPEGImage", "\tTPngImage", ...).
    qsizetype at = 0;
    const int n = quint8(raw.at(0));
    if (n > 0 && n < 64 && raw.size() > n + 1) {
        bool name = true;
        for (int i = 1; i <= n && name; ++i)
            name = QChar::fromLatin1(raw.at(i)).isLetterOrNumber();
        if (name)
            at = n + 1;
    }
    for (qsizetype skip : {qsizetype(0), qsizetype(4)}) {
        const QByteArray body = raw.mid(at + skip);
        if (!QImage::fromData(body).isNull())
            return body;
    }
    return raw.mid(at);
}

// Writes the form pictureBytes reads back at its first offset: the length-prefixed class name, 9
// being the length of "TPngImage", then the image bytes with no size field, hexed in capitals.
QString pictureProp(const QByteArray &png)
{
    QByteArray data("\x09TPngImage", 10);
    data += png;
    return QString::fromLatin1(data.toHex().toUpper());
}

// The first of these attributes that is present wins, even when its value is empty; none present
// gives an empty string.
QString memoText(const ReportNode &node)
{
    for (const char *a : {"Text", "Memo.Text", "Memo.UTF8W", "Memo.UTF8"}) {
        const QString name = QLatin1String(a);
        if (node.has(name))
            return node.attr(name);
    }
    return {};
}

// The literal is fixed and well formed, so the parse result is dereferenced without a check.
Report emptyReport()
{
    const QByteArray xml = R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>
<TfrxReport Version="6.0" ScriptLanguage="PascalScript" ReportOptions.CreateDate="0" ReportOptions.LastChange="0">
<Datasets/>
<Variables/>
<TfrxDataPage Name="Data" Height="1000" Width="1000"/>
<TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10"/>
</TfrxReport>)";
    return *Report::fromXml(xml);
}

} // namespace fr3
