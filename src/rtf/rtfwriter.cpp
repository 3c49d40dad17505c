#include "rtfwriter.h"

#include <QStringDecoder>

namespace {

// Twentieths of a point: 12.5 pt gives 250, and the default A4 width of 595.3 pt gives 11906.
int twips(double points)
{
    return qRound(points * 20);
}

QByteArray number(int n)
{
    return QByteArray::number(n);
}

// Characters of code page 1251 above ASCII and their bytes, for the fallback of \uN.
const QHash<char16_t, uchar> &codePage1251()
{
    // Built once: each byte 0x80..0xFF is decoded alone and kept only when it yields one real
    // character, so a character missing here falls back to "?".
    static const QHash<char16_t, uchar> table = [] {
        QHash<char16_t, uchar> t;
        QStringDecoder decode("windows-1251");
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char byte = char(b);
            const QString s = decode(QByteArrayView(&byte, 1));
            if (s.size() == 1 && s.at(0) != QChar::ReplacementCharacter)
                t.insert(s.at(0).unicode(), uchar(b));
        }
        return t;
    }();
    return table;
}

// Matched on the lower-cased name in this order: "Times New Roman" is \froman, "DejaVu Sans Mono"
// is \fmodern, "PT Sans Serif" is \fswiss because "sans" vetoes the serif test, and anything else
// is \fnil.
const char *fontFamilyClass(const QString &family)
{
    const QString f = family.toLower();
    if (f.contains(QLatin1String("times")) || (f.contains(QLatin1String("serif")) && !f.contains(QLatin1String("sans"))))
        return "\\froman";
    if (f.contains(QLatin1String("courier")) || f.contains(QLatin1String("mono")))
        return "\\fmodern";
    if (f.contains(QLatin1String("arial")) || f.contains(QLatin1String("sans")) || f.contains(QLatin1String("helvetica"))
        || f.contains(QLatin1String("tahoma")) || f.contains(QLatin1String("verdana")))
        return "\\fswiss";
    return "\\fnil";
}

} // namespace

RtfWriter::RtfWriter() = default;

void RtfWriter::setPage(const QSizeF &paper, const QMarginsF &margins)
{
    m_paper = paper;
    m_margins = margins;
}

int RtfWriter::addList(RtfListStyle style)
{
    m_lists.append(style);
    // Lists are numbered from 1 in the order added, the same number listTables() uses for \listid
    // and \ls.
    return int(m_lists.size());
}

QByteArray RtfWriter::escaped(const QString &text)
{
    const auto &cp = codePage1251();
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n' || u == QChar::LineSeparator || u == QChar::ParagraphSeparator) {
            out += "\\line ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == 0x00A0) {
            out += "\\~";
        } else if (u < 0x20 || u == 0x7F) {
            continue; // other control characters have no place in a text
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + number(qint16(u));
            const auto it = cp.constFind(u);
            if (it != cp.constEnd())
                out += "\\'" + QByteArray::number(*it, 16).rightJustified(2, '0');
            else
                out += '?';
        }
    }
    return out;
}

int RtfWriter::fontIndex(const QString &family)
{
    // The index is the font's position in m_fonts, which toRtf() writes as \fN.
    const QString f = family.isEmpty() ? QStringLiteral("Arial") : family;
    qsizetype i = m_fonts.indexOf(f);
    if (i < 0) {
        m_fonts.append(f);
        i = m_fonts.size() - 1;
    }
    return int(i);
}

int RtfWriter::colorIndex(const QColor &c)
{
    // Colour table entry 0 is the automatic colour, so an invalid colour gives 0 and callers write
    // no control; other colours count from 1 and are matched by RGB, so red, blue, red again give
    // 1, 2, 1.
    if (!c.isValid())
        return 0;
    const QColor rgb = c.toRgb();
    for (qsizetype i = 0; i < m_colors.size(); ++i)
        if (m_colors[i].rgb() == rgb.rgb())
            return int(i) + 1;
    m_colors.append(rgb);
    return int(m_colors.size());
}

QByteArray RtfWriter::paragraphControls(const RtfParagraphFormat &f) const
{
    QByteArray s = "\\pard\\plain";
    if (m_inRow)
        s += "\\intbl";
    const Qt::Alignment h = f.alignment & Qt::AlignHorizontal_Mask;
    // Tested in the order justify, centre, right; no horizontal flag gives \ql.
    s += (h & Qt::AlignJustify) ? "\\qj" : (h & Qt::AlignHCenter) ? "\\qc" : (h & Qt::AlignRight) ? "\\qr" : "\\ql";
    if (f.leftIndent)
        s += "\\li" + number(twips(f.leftIndent));
    if (f.rightIndent)
        s += "\\ri" + number(twips(f.rightIndent));
    if (f.firstIndent)
        s += "\\fi" + number(twips(f.firstIndent));
    if (f.spaceBefore)
        s += "\\sb" + number(twips(f.spaceBefore));
    if (f.spaceAfter)
        s += "\\sa" + number(twips(f.spaceAfter));
    // A negative \sl with \slmult0 is an exact distance: 14 pt gives \sl-280.
    if (f.lineHeight > 0)
        s += "\\sl-" + number(twips(f.lineHeight)) + "\\slmult0";
    if (f.pageBreakBefore)
        s += "\\pagebb";
    // Only a number addList() returned is written; the level is clamped to the nine levels
    // listTables() defines, so 12 becomes 8.
    if (f.list > 0 && f.list <= m_lists.size())
        s += "\\ls" + number(f.list) + "\\ilvl" + number(qBound(0, f.listLevel, 8));
    return s;
}

void RtfWriter::beginParagraph(const RtfParagraphFormat &format)
{
    if (m_inParagraph)
        endParagraph();
    m_paragraph = paragraphControls(format);
    // The marker for readers that know no lists (readers that do skip it); its brace ends the
    // last control word as the blank does otherwise.
    if (format.list > 0 && format.list <= m_lists.size())
        m_paragraph += "{\\listtext\\pard\\plain " + escaped(format.listText) + "\\tab}";
    else
        m_paragraph += ' ';
    m_inParagraph = true;
}

void RtfWriter::addText(const QString &text, const RtfCharFormat &f)
{
    if (!m_inParagraph)
        beginParagraph();
    // Pairs kerned, as texts are laid out elsewhere in the program.
    QByteArray s = "{\\f" + number(fontIndex(f.family)) + "\\fs" + number(qMax(1, qRound(f.pointSize * 2))) + "\\kerning2";
    if (f.bold)
        s += "\\b";
    if (f.italic)
        s += "\\i";
    if (f.underline)
        s += "\\ul";
    if (f.strikeOut)
        s += "\\strike";
    if (const int c = colorIndex(f.color))
        s += "\\cf" + number(c);
    if (const int c = colorIndex(f.background))
        s += "\\chcbpat" + number(c);
    if (f.script > 0)
        s += "\\super";
    else if (f.script < 0)
        s += "\\sub";
    // Each run is its own group, so its formatting ends at the brace; \fs counts half-points, 10
    // pt giving \fs20.
    m_paragraph += s + ' ' + escaped(text) + '}';
}

void RtfWriter::endParagraph()
{
    // With no open paragraph this first opens a default one, so an empty paragraph is written.
    if (!m_inParagraph)
        beginParagraph();
    m_inParagraph = false;
    // Inside a row the paragraph waits in m_cellParagraphs, since endCell() decides whether it
    // ends with \par or \cell.
    if (m_inRow)
        m_cellParagraphs.append(m_paragraph);
    else
        m_body += m_paragraph + "\\par\n";
    m_paragraph.clear();
}

void RtfWriter::addParagraph(const QString &text, const RtfCharFormat &chars, const RtfParagraphFormat &format)
{
    beginParagraph(format);
    addText(text, chars);
    endParagraph();
}

QByteArray RtfWriter::borderControls(const char *side, const RtfBorder &b)
{
    if (b.width <= 0)
        return {};
    // Clamped to 1..75 twips: 0.5 pt gives 10, and 5 pt gives 100, which is written as 75.
    QByteArray s = QByteArray("\\clbrdr") + side + "\\brdrs\\brdrw" + number(qBound(1, twips(b.width), 75));
    if (const int c = colorIndex(b.color))
        s += "\\brdrcf" + number(c);
    return s;
}

void RtfWriter::beginRow(const RtfRow &row)
{
    if (m_inParagraph)
        endParagraph();
    // No padding in the cells: paragraphs bring their own indents.
    QByteArray s = "\\trowd\\trgaph0\\trleft" + number(twips(row.left))
        + "\\trpaddl0\\trpaddr0\\trpaddt0\\trpaddb0\\trpaddfl3\\trpaddfr3\\trpaddft3\\trpaddfb3";
    // A negative \trrh makes the height exact, a positive one a minimum.
    if (row.height > 0)
        s += "\\trrh" + number(row.exactHeight ? -twips(row.height) : twips(row.height));
    for (const RtfCell &c : row.cells) {
        const Qt::Alignment v = c.verticalAlignment & Qt::AlignVertical_Mask;
        s += (v & Qt::AlignVCenter) ? "\\clvertalc" : (v & Qt::AlignBottom) ? "\\clvertalb" : "\\clvertalt";
        if (c.verticalMerge == RtfCell::MergeFirst)
            s += "\\clvmgf";
        else if (c.verticalMerge == RtfCell::MergeContinue)
            s += "\\clvmrg";
        s += borderControls("t", c.top) + borderControls("l", c.left) + borderControls("b", c.bottom)
            + borderControls("r", c.rightBorder);
        if (const int fill = colorIndex(c.fill))
            s += "\\clcbpat" + number(fill);
        s += "\\cellx" + number(twips(c.right));
    }
    m_body += s + '\n';
    m_inRow = true;
    m_cellParagraphs.clear();
}

void RtfWriter::endCell()
{
    if (m_inParagraph)
        endParagraph();
    if (m_cellParagraphs.isEmpty()) {
        // An empty cell with a small paragraph mark, so that it asks for no height of its own.
        m_body += "\\pard\\plain\\intbl\\fs2\\cell\n";
        return;
    }
    // The cell's last paragraph ends with \cell instead of \par: two paragraphs give "…\par" then
    // "…\cell".
    for (qsizetype i = 0; i < m_cellParagraphs.size(); ++i)
        m_body += m_cellParagraphs[i] + (i + 1 < m_cellParagraphs.size() ? "\\par\n" : "\\cell\n");
    m_cellParagraphs.clear();
}

void RtfWriter::endRow()
{
    // Closes a cell whose endCell() was not called; after one that was, only \row is added.
    if (m_inParagraph || !m_cellParagraphs.isEmpty())
        endCell();
    m_body += "\\row\n";
    m_inRow = false;
}

// The list definitions: nine levels each, every level marked or numbered on its own.
QByteArray RtfWriter::listTables() const
{
    if (m_lists.isEmpty())
        return {};
    QByteArray lists = "{\\*\\listtable";
    QByteArray overrides = "{\\*\\listoverridetable";
    for (qsizetype i = 0; i < m_lists.size(); ++i) {
        const RtfListStyle style = m_lists.at(i);
        const QByteArray id = number(int(i) + 1);
        // RTF number-format codes as the switch sets them: 0 decimal, 1 and 2 upper and lower
        // Roman, 3 and 4 upper and lower letters, 23 bullet.
        int nfc = 23;
        switch (style) {
        case RtfListStyle::Bullet: nfc = 23; break;
        case RtfListStyle::Decimal: nfc = 0; break;
        case RtfListStyle::UpperRoman: nfc = 1; break;
        case RtfListStyle::LowerRoman: nfc = 2; break;
        case RtfListStyle::UpperAlpha: nfc = 3; break;
        case RtfListStyle::LowerAlpha: nfc = 4; break;
        }
        lists += "\n{\\list\\listtemplateid" + id;
        for (int level = 0; level < 9; ++level) {
            lists += "{\\listlevel\\levelnfc" + number(nfc) + "\\levelnfcn" + number(nfc)
                + "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1";
            if (style == RtfListStyle::Bullet)
                lists += "{\\leveltext\\'01" + escaped(QString(QChar(0x2022))) + ";}{\\levelnumbers;}";
            else
                lists += "{\\leveltext\\'02\\'0" + number(level) + ".;}{\\levelnumbers\\'01;}";
            // The marker hangs 360 twips (18 pt) left of a text indent of 360 per level: level 0
            // at 360, level 2 at 1080.
            const QByteArray li = number((level + 1) * 360);
            lists += "\\fi-360\\li" + li + "\\lin" + li + "}";
        }
        lists += "{\\listname ;}\\listid" + id + "}";
        overrides += "{\\listoverride\\listid" + id + "\\listoverridecount0\\ls" + id + "}";
    }
    return lists + "}\n" + overrides + "}\n";
}

QByteArray RtfWriter::toRtf() const
{
    // A document that used no font still declares Arial as \f0, the font \deff0 names.
    const QStringList fonts = m_fonts.isEmpty() ? QStringList{QStringLiteral("Arial")} : m_fonts;
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049\\uc1\n{\\fonttbl";
    for (qsizetype i = 0; i < fonts.size(); ++i)
        out += "{\\f" + number(int(i)) + fontFamilyClass(fonts[i]) + "\\fcharset204 " + escaped(fonts[i]) + ";}";
    out += "}\n{\\colortbl;";
    for (const QColor &c : m_colors)
        out += "\\red" + number(c.red()) + "\\green" + number(c.green()) + "\\blue" + number(c.blue()) + ';';
    out += "}\n";
    out += listTables();
    out += "\\paperw" + number(twips(m_paper.width())) + "\\paperh" + number(twips(m_paper.height())) + "\\margl"
        + number(twips(m_margins.left())) + "\\margr" + number(twips(m_margins.right())) + "\\margt"
        + number(twips(m_margins.top())) + "\\margb" + number(twips(m_margins.bottom()));
    if (m_paper.width() > m_paper.height())
        out += "\\landscape";
    out += "\\viewkind1\n";
    out += m_body;
    // An open paragraph is written with its \par but left open, so toRtf() stays const and more
    // text can still follow.
    if (m_inParagraph)
        out += m_paragraph + "\\par\n";
    out += "}\n";
    return out;
}
