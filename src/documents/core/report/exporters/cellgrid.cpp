/*
 * Lays prepared pages onto a grid of cells for table and spreadsheet exporters. build takes the
 * columns from the object edges of all pages together, so every page shares them, and takes the
 * rows per page, stacking each page's rows after the previous page's. It then writes fills and
 * borders into per-cell styles, gives each text a rectangle of owned cells, and anchors pictures
 * to cells. rowCells, rangeStyle and textAt read the same row-major arrays, and gridPageSetup
 * turns the finished grid into paper, margins and spacer heights.
 */
#include "cellgrid.h"

#include <algorithm>
#include <cmath>

namespace {

// Edges closer than the snap distance to the first edge of their group become that edge.
QList<double> clusters(std::vector<double> edges, double snap)
{
    // Sorting lets one pass group the edges: a new group starts only when an edge lies more than
    // snap beyond the current group's first edge, not beyond the previous edge. Edges 0, 1.5, 3
    // and 10 with snap 2 give starts 0, 3 and 10.
    std::sort(edges.begin(), edges.end());
    QList<double> starts;
    for (double e : edges)
        if (starts.isEmpty() || e > starts.last() + snap)
            starts.append(e);
    // With no edges, or with all of them in one group, a start 20 px further on is added, so the
    // grid always has at least one cell.
    if (starts.isEmpty())
        starts.append(0);
    if (starts.size() == 1)
        starts.append(starts.first() + 20);
    return starts;
}

// The group an edge belongs to.
int edgeIndex(const QList<double> &starts, double v)
{
    // The small tolerance lets a value that falls a rounding error below a start still count as
    // that start. Values before the first start clamp to 0, and the result can be the last start,
    // which is the far edge of the last cell.
    const auto it = std::upper_bound(starts.begin(), starts.end(), v + 1e-6);
    return std::clamp(int(it - starts.begin()) - 1, 0, int(starts.size()) - 1);
}

// The cell a point lies in.
int cellIndex(const QList<double> &starts, double v)
{
    const auto it = std::upper_bound(starts.begin(), starts.end(), v);
    // Unlike edgeIndex, this caps at the last cell, so a point on or beyond the far edge falls
    // into the last cell.
    return std::clamp(int(it - starts.begin()) - 1, 0, int(starts.size()) - 2);
}

// Only objects that leave something in cells count: texts with content, a frame or a fill, framed
// or filled rectangles, and all lines. Pictures and other kinds add no edges.
bool onGrid(const PreparedObject &o)
{
    switch (o.kind) {
    case PreparedObject::Text:
        return !o.fragments.isEmpty() || o.frameSides || o.fill.isValid();
    case PreparedObject::Rectangle:
        return o.frameSides || o.fill.isValid();
    case PreparedObject::Line:
        return true;
    default:
        return false;
    }
}

// A line whose other extent stays within snap counts as straight. A very short line can pass both
// tests, and callers try horizontal first.
bool horizontal(const QLineF &l, double snap) { return std::abs(l.dy()) <= snap; }
bool vertical(const QLineF &l, double snap) { return std::abs(l.dx()) <= snap; }

// Where the objects on the grid begin and end across (x) or down (y) the page; slanted lines
// have no cells.
void addEdges(const PreparedPage &page, double snap, bool down, std::vector<double> &edges)
{
    for (const PreparedObject &o : page.objects) {
        if (!onGrid(o))
            continue;
        // A horizontal line adds both of its ends across the page and its two nearly equal heights
        // down the page, so it lines up with the grid either way; a slanted line adds nothing.
        if (o.kind == PreparedObject::Line) {
            if (!horizontal(o.line, snap) && !vertical(o.line, snap))
                continue;
            edges.push_back(down ? o.line.y1() : o.line.x1());
            edges.push_back(down ? o.line.y2() : o.line.x2());
        } else {
            edges.push_back(down ? o.rect.top() : o.rect.left());
            edges.push_back(down ? o.rect.bottom() : o.rect.right());
        }
    }
}

// The cells [c0, c1) of a span; at least one.
std::pair<int, int> span(const QList<double> &starts, double from, double to)
{
    // Example with starts 0, 3 and 10 (two cells): a span from 3 to 10 gives edge groups 1 and 2,
    // so cells [1, 2). A zero-width span at 3 gives 1 and 1, and the clamp widens it to [1, 2). A
    // span that starts on the last edge is moved back into the last cell.
    int a = edgeIndex(starts, from), b = edgeIndex(starts, to);
    const int cells = int(starts.size()) - 1;
    a = std::min(a, cells - 1);
    b = std::clamp(b, a + 1, cells);
    return {a, b};
}

} // namespace

int CellGrid::pageRowCount(int page) const
{
    // A page's rows run up to the next page's first row, or to the end of the grid for the last
    // page.
    return (page + 1 < pageCount() ? m_pageRows.at(page + 1) : rowCount()) - m_pageRows.at(page);
}

const GridCellStyle &CellGrid::style(int row, int col) const
{
    // Styles are stored row-major with one entry per column; row and col are not checked.
    return m_styles[size_t(row) * m_columns.size() + col];
}

GridCellStyle CellGrid::rangeStyle(int row, int col, int rowSpan, int colSpan) const
{
    GridCellStyle s = style(row, col);
    // The right border comes from the last column of the first row and the bottom from the last
    // row of the first column, not from the far corner cell.
    s.right = style(row, col + colSpan - 1).right;
    s.bottom = style(row + rowSpan - 1, col).bottom;
    return s;
}

QList<GridRowCell> CellGrid::rowCells(int row) const
{
    QList<GridRowCell> out;
    // The column index advances by a whole text span at a time, so each text appears as a single
    // entry in the row.
    for (int c = 0; c < columnCount();) {
        const int owner = textAt(row, c);
        GridRowCell cell;
        cell.col = c;
        if (owner < 0) {
            cell.style = style(row, c);
            out.append(cell);
            ++c;
            continue;
        }
        const GridText &t = m_texts.at(owner);
        cell.kind = t.row == row ? GridRowCell::Text : GridRowCell::Continued;
        // Owned cells form the text's rectangle, so c is normally the text's first column;
        // counting the span from c lands the walk just after the text either way.
        cell.colSpan = t.colSpan - (c - t.col);
        cell.text = &t;
        cell.style = style(row, c);
        cell.style.right = style(row, c + cell.colSpan - 1).right;
        // The fill comes from the text's first cell, so all merged parts look the same. Inner top
        // and bottom borders are cleared, which leaves the top on the first row and the bottom on
        // the last.
        cell.style.fill = style(t.row, t.col).fill;
        if (row > t.row)
            cell.style.top = {};
        if (row < t.row + t.rowSpan - 1)
            cell.style.bottom = {};
        out.append(cell);
        c += cell.colSpan;
    }
    return out;
}

CellGrid CellGrid::build(const QList<const PreparedPage *> &pages, double snap)
{
    CellGrid g;
    // Column edges come from every page at once, so all pages share one set of columns.
    std::vector<double> xs;
    for (const PreparedPage *p : pages)
        addEdges(*p, snap, false, xs);
    const QList<double> xStarts = clusters(xs, snap);
    g.m_left = xStarts.first();
    for (qsizetype i = 1; i < xStarts.size(); ++i)
        g.m_columns.append(xStarts[i] - xStarts[i - 1]);
    const int cols = int(g.m_columns.size());

    QList<QList<double>> yStarts;
    for (const PreparedPage *p : pages) {
        std::vector<double> ys;
        addEdges(*p, snap, true, ys);
        const QList<double> starts = clusters(ys, snap);
        // Each page's rows are appended after the previous page's rows; the page's first row index
        // and top coordinate are kept so rows can be mapped back to page positions.
        g.m_pageRows.append(int(g.m_rows.size()));
        g.m_pageTop.append(starts.first());
        for (qsizetype i = 1; i < starts.size(); ++i)
            g.m_rows.append(starts[i] - starts[i - 1]);
        yStarts.append(starts);
    }
    g.m_styles.assign(size_t(g.m_rows.size()) * cols, GridCellStyle());
    g.m_owner.assign(size_t(g.m_rows.size()) * cols, -1);

    auto cellStyle = [&](int r, int c) -> GridCellStyle & { return g.m_styles[size_t(r) * cols + c]; };
    for (int pi = 0; pi < pages.size(); ++pi) {
        const QList<double> &ys = yStarts[pi];
        const int base = g.m_pageRows[pi];
        const int rows = int(ys.size()) - 1;
        for (const PreparedObject &o : pages[pi]->objects) {
            // Pictures are handled before onGrid, which would reject them. They add no edges; each
            // corner is pinned to the cell that contains it, with an offset inside that cell. Null
            // images are dropped.
            if (o.kind == PreparedObject::Picture) {
                if (o.image.isNull())
                    continue;
                GridPicture pic;
                pic.page = pi;
                pic.col = cellIndex(xStarts, o.rect.left());
                const int local = cellIndex(ys, o.rect.top());
                pic.row = base + local;
                pic.offset = QPointF(o.rect.left() - xStarts[pic.col], o.rect.top() - ys[local]);
                pic.endCol = cellIndex(xStarts, o.rect.right());
                const int endLocal = cellIndex(ys, o.rect.bottom());
                pic.endRow = base + endLocal;
                pic.endOffset = QPointF(o.rect.right() - xStarts[pic.endCol], o.rect.bottom() - ys[endLocal]);
                pic.object = &o;
                g.m_pictures.append(pic);
                continue;
            }
            if (!onGrid(o))
                continue;
            const GridBorder border{o.frameWidth, o.frameColor};
            if (o.kind == PreparedObject::Line) {
                const QLineF l = o.line;
                if (horizontal(l, snap)) {
                    const auto [c0, c1] = span(xStarts, qMin(l.x1(), l.x2()), qMax(l.x1(), l.x2()));
                    // The row edge comes from the first end's y. On the page's bottom edge no row
                    // starts, so the line becomes the bottom border of the last row instead of a
                    // top border.
                    const int r = edgeIndex(ys, l.y1());
                    for (int c = c0; c < c1; ++c)
                        (r < rows ? cellStyle(base + r, c).top : cellStyle(base + r - 1, c).bottom) = border;
                } else if (vertical(l, snap)) {
                    const auto [r0, r1] = span(ys, qMin(l.y1(), l.y2()), qMax(l.y1(), l.y2()));
                    // Likewise, a vertical line on the rightmost edge becomes the right border of
                    // the last column.
                    const int c = edgeIndex(xStarts, l.x1());
                    for (int r = r0; r < r1; ++r)
                        (c < cols ? cellStyle(base + r, c).left : cellStyle(base + r, c - 1).right) = border;
                }
                continue;
            }
            const auto [c0, c1] = span(xStarts, o.rect.left(), o.rect.right());
            const auto [lr0, lr1] = span(ys, o.rect.top(), o.rect.bottom());
            const int r0 = base + lr0, r1 = base + lr1;
            // Later objects overwrite the fills and borders that earlier objects set in the same
            // cells.
            if (o.fill.isValid())
                for (int r = r0; r < r1; ++r)
                    for (int c = c0; c < c1; ++c)
                        cellStyle(r, c).fill = o.fill;
            // frameSides is a bit set (1 left, 2 right, 4 top, 8 bottom), and the borders go only
            // on the outer cells of the covered range.
            if (o.frameSides && o.frameColor.isValid()) {
                for (int r = r0; r < r1; ++r) {
                    if (o.frameSides & 1)
                        cellStyle(r, c0).left = border;
                    if (o.frameSides & 2)
                        cellStyle(r, c1 - 1).right = border;
                }
                for (int c = c0; c < c1; ++c) {
                    if (o.frameSides & 4)
                        cellStyle(r0, c).top = border;
                    if (o.frameSides & 8)
                        cellStyle(r1 - 1, c).bottom = border;
                }
            }
            if (o.kind != PreparedObject::Text || o.fragments.isEmpty())
                continue;
            // A text takes its whole range only when no other text owns any cell in it.
            bool free = true;
            for (int r = r0; r < r1 && free; ++r)
                for (int c = c0; c < c1 && free; ++c)
                    free = g.m_owner[size_t(r) * cols + c] < 0;
            GridText t{r0, c0, r1 - r0, c1 - c0, &o, {}};
            if (!free) {
                // Overlapping texts: the later one keeps its first cell when that is free, or
                // goes with the text that holds it, so nothing is lost.
                const int holder = g.m_owner[size_t(r0) * cols + c0];
                if (holder >= 0) {
                    g.m_texts[holder].extra.append(&o);
                    continue;
                }
                // When the first cell is free but later cells are taken, the text shrinks to that
                // single cell.
                t.rowSpan = t.colSpan = 1;
            }
            // The owner array stores the text's index in m_texts, which textAt and rowCells read
            // back.
            const int index = int(g.m_texts.size());
            for (int r = t.row; r < t.row + t.rowSpan; ++r)
                for (int c = t.col; c < t.col + t.colSpan; ++c)
                    g.m_owner[size_t(r) * cols + c] = index;
            g.m_texts.append(t);
        }
    }
    // A line two cells share is drawn once: readers that draw both borders would double it.
    for (int r = 0; r < g.rowCount(); ++r)
        for (int c = 0; c < cols; ++c) {
            // Where both neighbours carry a border on their shared edge, the earlier cell's right
            // or bottom border is kept and this cell's left or top is cleared.
            GridCellStyle &s = cellStyle(r, c);
            if (c > 0 && s.left.width > 0 && cellStyle(r, c - 1).right.width > 0)
                s.left = {};
            if (r > 0 && s.top.width > 0 && cellStyle(r - 1, c).bottom.width > 0)
                s.top = {};
        }
    return g;
}

GridPageSetup gridPageSetup(const CellGrid &grid, const QList<const PreparedPage *> &pages, double minSpacer)
{
    GridPageSetup s;
    // With no pages, the paper falls back to a fixed default size.
    s.paper = pages.isEmpty() ? QSizeF(794, 1123) : pages.first()->size;
    // top starts at the paper height so that any page top lowers it; bottom becomes the lowest end
    // of any page's rows.
    double top = s.paper.height(), bottom = 0, width = 0;
    for (int c = 0; c < grid.columnCount(); ++c)
        width += grid.columnWidth(c);
    for (int p = 0; p < grid.pageCount(); ++p) {
        top = qMin(top, grid.pageTop(p));
        double h = 0;
        for (int r = grid.pageFirstRow(p); r < grid.pageFirstRow(p) + grid.pageRowCount(p); ++r)
            h += grid.rowHeight(r);
        bottom = qMax(bottom, grid.pageTop(p) + h);
    }
    // Example: page tops 40 and 55 with minSpacer 1.5 give a top margin of 38.5 and spacers of 1.5
    // and 16.5, so each table starts at its own page top.
    const double marginTop = qMax(0.0, top - minSpacer);
    for (int p = 0; p < grid.pageCount(); ++p)
        s.spacer.append(grid.pageTop(p) - marginTop);
    // Room below the lowest table for the paragraph a document must end with.
    s.margins = QMarginsF(qMax(0.0, grid.left()), marginTop, qMax(0.0, s.paper.width() - grid.left() - width),
                          qMax(0.0, s.paper.height() - bottom - 3 * minSpacer));
    return s;
}

SheetCell sheetCell(const GridText &t)
{
    SheetCell c;
    const PreparedObject &o = *t.object;
    // A text joined with its extras spans several lines, so only a lone text can be read as a
    // number.
    if (t.extra.isEmpty())
        c.number = exportcommon::shownNumber(o);
    QStringList texts{exportcommon::shownText(o)};
    for (const PreparedObject *e : t.extra)
        texts.append(exportcommon::shownText(*e));
    // All the texts' lines go into one string, with the extras after the main text.
    c.text = texts.join(QLatin1Char('\n'));
    c.font = exportcommon::mainFont(o);
    c.color = exportcommon::mainColor(o);
    c.alignment = o.alignment;
    return c;
}
