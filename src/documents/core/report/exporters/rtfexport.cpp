/*
 * Converts prepared pages into an RTF document of tables laid on one cell grid built from all
 * pages. Each page becomes a spacer paragraph followed by one table row per grid row. Cell
 * boundaries come from running sums of column widths, and a text spanning rows is written as a
 * vertical merge. Text cells carry their paragraphs and runs, with sizes converted from pixels to
 * points.
 */
#include "rtfexport.h"

#include "cellgrid.h"
#include "exportcommon.h"
#include "rtfwriter.h"

using namespace exportcommon;

namespace {

constexpr double SpacerPx = 1.5;

double pt(double px)
{
    return px * PointsPerPixel;
}

RtfBorder border(const GridBorder &b)
{
    // A zero or negative width gives a default RtfBorder.
    return b.width > 0 ? RtfBorder{pt(b.width), b.color} : RtfBorder{};
}

RtfCharFormat charFormat(const TextRun &r)
{
    RtfCharFormat f;
    f.family = r.font.family();
    // pointSize is halfPoints divided by two.
    f.pointSize = halfPoints(r.font) / 2.0;
    f.bold = r.font.bold();
    f.italic = r.font.italic();
    f.underline = r.font.underline();
    f.strikeOut = r.font.strikeOut();
    f.color = r.color;
    f.script = r.script;
    return f;
}

void writeText(RtfWriter &w, const PreparedObject &o)
{
    // Each paragraph takes its side indents from its alignment, so the text keeps the padding that
    // cellIndents gives for that alignment.
    for (const TextParagraph &p : textParagraphs(o)) {
        RtfParagraphFormat f;
        f.alignment = p.alignment;
        const QMarginsF indents = cellIndents(p.alignment);
        f.leftIndent = pt(indents.left());
        f.rightIndent = pt(indents.right());
        f.lineHeight = pt(p.lineHeight);
        w.beginParagraph(f);
        for (const TextRun &r : p.runs)
            w.addText(r.text, charFormat(r));
        w.endParagraph();
    }
}

} // namespace

QByteArray exportRtf(const PreparedReport &report, QString *error)
{
    QList<const PreparedPage *> pages;
    if (!pagesOf(report, &pages, error))
        return {};
    const CellGrid grid = CellGrid::build(pages);
    const GridPageSetup setup = gridPageSetup(grid, pages, SpacerPx);
    RtfWriter w;
    w.setPage(setup.paper * PointsPerPixel, QMarginsF(pt(setup.margins.left()), pt(setup.margins.top()),
                                                      pt(setup.margins.right()), pt(setup.margins.bottom())));
    // edges[c] is the left edge of column c in pixels; with widths 100 and 50, edges is {0, 100,
    // 150}.
    QList<double> edges{0};
    for (int c = 0; c < grid.columnCount(); ++c)
        edges.append(edges.last() + grid.columnWidth(c));
    for (int p = 0; p < grid.pageCount(); ++p) {
        // The paragraph before each page's table breaks the page and makes up a lower page top.
        RtfParagraphFormat spacer;
        // The spacer's height is this page's entry in setup.spacer; its text is empty at 1 point,
        // so the line height decides its size.
        spacer.lineHeight = pt(setup.spacer[p]);
        spacer.pageBreakBefore = p > 0;
        RtfCharFormat tiny;
        tiny.pointSize = 1;
        w.addParagraph(QString(), tiny, spacer);
        for (int r = grid.pageFirstRow(p); r < grid.pageFirstRow(p) + grid.pageRowCount(p); ++r) {
            RtfRow row;
            row.height = pt(grid.rowHeight(r));
            row.exactHeight = true;
            const QList<GridRowCell> cells = grid.rowCells(r);
            for (const GridRowCell &c : cells) {
                // Readers draw a merged cell with the borders of its first part: each part has the
                // outline of the whole.
                const GridCellStyle style = c.text && c.text->rowSpan > 1
                    ? grid.rangeStyle(c.text->row, c.col, c.text->rowSpan, c.colSpan)
                    : c.style;
                RtfCell cell;
                // RTF places cells by their right edge: with the widths above, a cell at column 0
                // spanning 2 ends at pt(150).
                cell.right = pt(edges[c.col + c.colSpan]);
                cell.left = border(style.left);
                cell.rightBorder = border(style.right);
                cell.top = border(style.top);
                cell.bottom = border(style.bottom);
                cell.fill = style.fill;
                if (c.text) {
                    cell.verticalAlignment = c.text->object->alignment & Qt::AlignVertical_Mask;
                    if (c.text->rowSpan > 1)
                        cell.verticalMerge = c.kind == GridRowCell::Text ? RtfCell::MergeFirst : RtfCell::MergeContinue;
                }
                row.cells.append(cell);
            }
            w.beginRow(row);
            for (const GridRowCell &c : cells) {
                // Cells without their own text still get endCell, so the number of cells matches
                // the row definition.
                if (c.kind == GridRowCell::Text) {
                    writeText(w, *c.text->object);
                    // Other objects in the same cell follow the main one as further paragraphs.
                    for (const PreparedObject *extra : c.text->extra)
                        writeText(w, *extra);
                }
                w.endCell();
            }
            w.endRow();
        }
    }
    // A closing empty 1-point paragraph, SpacerPx tall, follows the last table.
    RtfCharFormat tiny;
    tiny.pointSize = 1;
    RtfParagraphFormat last;
    last.lineHeight = pt(SpacerPx);
    w.addParagraph(QString(), tiny, last);
    return w.toRtf();
}
