/*
 * Writes a QTextDocument as RTF by walking its frame tree and feeding an RtfWriter in document
 * order. DocumentWriter::write() starts at the root frame; writeFrame() visits blocks and child
 * frames, sending top-level tables to writeTable() and other frames back to itself, and
 * writeBlock() makes one paragraph per block with one run per text fragment. Document lengths are
 * pixels and are turned into points with PointsPerPixel. Each list is added to the writer the
 * first time one of its blocks is met, and its number is kept in m_lists. A table inside a cell is
 * written flat, its cells' text as plain paragraphs.
 */
#include "rtfdocument.h"

#include "rtfwriter.h"

#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>

namespace {

// Document lengths are pixels at 96 per inch.
constexpr double PointsPerPixel = 0.75;
// The text width of the writer's page (A4 with 20 mm margins), for tables sized in percent.
constexpr double TextWidth = 595.3 - 2 * 56.7;

// Every style not listed here, such as disc, circle or square, becomes a bullet.
RtfListStyle listStyle(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListDecimal: return RtfListStyle::Decimal;
    case QTextListFormat::ListLowerAlpha: return RtfListStyle::LowerAlpha;
    case QTextListFormat::ListUpperAlpha: return RtfListStyle::UpperAlpha;
    case QTextListFormat::ListLowerRoman: return RtfListStyle::LowerRoman;
    case QTextListFormat::ListUpperRoman: return RtfListStyle::UpperRoman;
    default: return RtfListStyle::Bullet;
    }
}

class DocumentWriter
{
public:
    // The document's default font fills in the family and size a character format leaves unset.
    explicit DocumentWriter(const QTextDocument &document) : m_doc(document), m_font(document.defaultFont()) {}

    QByteArray write()
    {
        writeFrame(m_doc.rootFrame(), false);
        return m_w.toRtf();
    }

private:
    void writeFrame(QTextFrame *frame, bool flat);
    void writeBlock(const QTextBlock &block);
    void writeTable(QTextTable *table);
    RtfCharFormat charFormat(const QTextCharFormat &f) const;
    RtfParagraphFormat paragraphFormat(const QTextBlock &block);

    const QTextDocument &m_doc;
    QFont m_font;
    RtfWriter m_w;
    // 0, the value operator[] inserts for an unseen list, marks a list not yet added to the
    // writer.
    QHash<const QTextList *, int> m_lists;
};

RtfCharFormat DocumentWriter::charFormat(const QTextCharFormat &f) const
{
    RtfCharFormat c;
    const QStringList families = f.fontFamilies().toStringList();
    // An empty family list, or an empty first family, falls back to the document's font.
    c.family = !families.isEmpty() && !families.first().isEmpty() ? families.first() : m_font.family();
    double size = f.fontPointSize();
    // Example: a default font set by pixel size 12 has pointSizeF() -1, so the size becomes 12 ×
    // 0.75 = 9 points.
    if (size <= 0)
        size = m_font.pointSizeF() > 0 ? m_font.pointSizeF() : m_font.pixelSize() * PointsPerPixel;
    c.pointSize = size;
    // Weights from DemiBold up count as bold; Medium stays regular.
    c.bold = f.fontWeight() >= QFont::DemiBold;
    c.italic = f.fontItalic();
    c.underline = f.fontUnderline();
    c.strikeOut = f.fontStrikeOut();
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        c.color = f.foreground().color();
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        c.background = f.background().color();
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        c.script = 1;
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        c.script = -1;
    return c;
}

RtfParagraphFormat DocumentWriter::paragraphFormat(const QTextBlock &block)
{
    const QTextBlockFormat bf = block.blockFormat();
    RtfParagraphFormat f;
    // Tested in order justify, centre, right, so a mask with several bits takes the first match,
    // and one with none is left-aligned.
    const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
    f.alignment = (a & Qt::AlignJustify) == Qt::AlignJustify ? Qt::AlignJustify
                  : (a & Qt::AlignHCenter)                   ? Qt::AlignHCenter
                  : (a & Qt::AlignRight)                     ? Qt::AlignRight
                                                             : Qt::AlignLeft;
    // Indent levels times the document's indent width plus the margin, still in pixels: level 2
    // with width 40 and no margin is 80 pixels, 60 points below.
    double left = bf.indent() * m_doc.indentWidth() + bf.leftMargin();
    f.firstIndent = bf.textIndent() * PointsPerPixel;
    if (QTextList *list = block.textList()) {
        int &no = m_lists[list];
        if (!no)
            no = m_w.addList(listStyle(list->format().style()));
        f.list = no;
        // Qt's list indent 1 is RTF level 0; an indent of 0 is clamped to level 0.
        f.listLevel = std::max(0, list->format().indent() - 1);
        // A bullet list's item text is empty or a lone ".".
        const bool bullets = listStyle(list->format().style()) == RtfListStyle::Bullet;
        f.listText = bullets ? QString(QChar(0x2022)) : list->itemText(block);
        // The list's indent replaces the block's own indent levels, so every item of a list lines
        // up.
        left = list->format().indent() * m_doc.indentWidth() + bf.leftMargin();
        f.firstIndent = -18; // the marker hangs in the indent
    }
    f.leftIndent = left * PointsPerPixel;
    f.rightIndent = bf.rightMargin() * PointsPerPixel;
    f.spaceBefore = bf.topMargin() * PointsPerPixel;
    f.spaceAfter = bf.bottomMargin() * PointsPerPixel;
    // Only a fixed line height is written; other types keep the writer's default spacing.
    if (bf.lineHeightType() == QTextBlockFormat::FixedHeight)
        f.lineHeight = bf.lineHeight() * PointsPerPixel;
    return f;
}

void DocumentWriter::writeBlock(const QTextBlock &block)
{
    m_w.beginParagraph(paragraphFormat(block));
    bool any = false;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        QString text = fragment.text();
        text.remove(QChar::ObjectReplacementCharacter); // pictures are not written
        if (text.isEmpty())
            continue;
        m_w.addText(text, charFormat(fragment.charFormat()));
        any = true;
    }
    if (!any) // an empty paragraph keeps its size
        m_w.addText(QString(), charFormat(block.charFormat()));
    m_w.endParagraph();
}

void DocumentWriter::writeFrame(QTextFrame *frame, bool flat)
{
    // The iterator yields child frames and blocks in document order, so paragraphs and tables come
    // out in the order they appear.
    for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame *child = it.currentFrame()) {
            auto *table = qobject_cast<QTextTable *>(child);
            if (table && !flat)
                writeTable(table);
            else
                writeFrame(child, flat); // a table inside a cell gives its text
            continue;
        }
        const QTextBlock block = it.currentBlock();
        // The paragraphs a document always keeps before a table at its start and after one at
        // its end are no content of their own.
        if (!flat && frame == m_doc.rootFrame() && block.length() <= 1) {
            const bool first = block == m_doc.firstBlock();
            const QTextBlock beside = first ? block.next() : block.previous();
            // Example: a document starting with a table has an empty first block whose next block
            // lies in the table's frame, so that block is skipped.
            if ((first || block == m_doc.lastBlock()) && beside.isValid()
                && qobject_cast<QTextTable *>(m_doc.frameAt(beside.position())))
                continue;
        }
        writeBlock(block);
    }
}

void DocumentWriter::writeTable(QTextTable *table)
{
    const QTextTableFormat tf = table->format();
    const int rows = table->rows(), columns = table->columns();
    const QList<QTextLength> constraints = tf.columnWidthConstraints();
    // -1 marks a column with neither a fixed nor a percentage width.
    QList<double> widths(columns, -1);
    double fixed = 0;
    int variable = 0;
    for (int c = 0; c < columns; ++c) {
        // Columns beyond the constraint list get a default QTextLength, a variable width.
        const QTextLength l = c < constraints.size() ? constraints.at(c) : QTextLength();
        if (l.type() == QTextLength::FixedLength)
            widths[c] = l.rawValue() * PointsPerPixel;
        else if (l.type() == QTextLength::PercentageLength)
            widths[c] = TextWidth * l.rawValue() / 100;
        if (widths[c] < 0)
            ++variable;
        else
            fixed += widths[c];
    }
    for (double &w : widths)
        if (w < 0)
            w = std::max(36.0, (TextWidth - fixed) / variable);
    QList<double> edges{0};
    for (double w : std::as_const(widths))
        edges << edges.last() + std::max(w, 9.0);

    RtfBorder border;
    // Without a width above zero and a border style the cells keep RtfBorder's defaults.
    if (tf.border() > 0 && tf.borderStyle() != QTextFrameFormat::BorderStyle_None) {
        border.width = std::max(0.5, tf.border() * PointsPerPixel);
        border.color = tf.borderBrush().style() != Qt::NoBrush ? tf.borderBrush().color() : QColor(Qt::black);
    }
    for (int r = 0; r < rows; ++r) {
        RtfRow row;
        QList<QTextTableCell> cells; // invalid for the cells that continue one above
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // cellAt() on a column inside a spanning cell returns that cell with a lower column,
            // so a merged cell is written once.
            if (cell.column() != c)
                continue; // inside a cell that spans columns
            RtfCell rc;
            // The right edge is that of the span's last column, clamped to the table's edge.
            rc.right = edges.at(std::min(columns, c + cell.columnSpan()));
            rc.left = rc.rightBorder = rc.top = rc.bottom = border;
            const QTextTableCellFormat cf = cell.format().toTableCellFormat();
            if (cf.background().style() != Qt::NoBrush)
                rc.fill = cf.background().color();
            if (cf.verticalAlignment() == QTextCharFormat::AlignMiddle)
                rc.verticalAlignment = Qt::AlignVCenter;
            else if (cf.verticalAlignment() == QTextCharFormat::AlignBottom)
                rc.verticalAlignment = Qt::AlignBottom;
            if (cell.rowSpan() > 1)
                rc.verticalMerge = cell.row() == r ? RtfCell::MergeFirst : RtfCell::MergeContinue;
            row.cells << rc;
            // Kept parallel to row.cells; an invalid entry stands for a continuing cell, which
            // gets no text.
            cells << (cell.row() == r ? cell : QTextTableCell());
        }
        m_w.beginRow(row);
        for (const QTextTableCell &cell : std::as_const(cells)) {
            if (cell.isValid())
                for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
                    if (QTextFrame *inner = it.currentFrame())
                        writeFrame(inner, true);
                    else
                        writeBlock(it.currentBlock());
                }
            // Called for every entry, continuing cells included, so the cells closed match the
            // cells declared in beginRow().
            m_w.endCell();
        }
        m_w.endRow();
    }
}

} // namespace

QByteArray documentToRtf(const QTextDocument &document)
{
    return DocumentWriter(document).write();
}
