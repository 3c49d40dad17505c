#pragma once

#include "preparedpages.h"

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QSizeF>

#include <optional>
#include <vector>

#include "exportcommon.h"

// Prepared pages on a grid of cells, the way banded reports go into spreadsheets and tables: the
// edges of all objects (snapped together when closer than a snap distance) cut the page into
// columns and rows; a text takes the cells its rectangle covers (merged), frames, lines and boxes
// become cell borders and fills, pictures are anchored to a cell with an offset. Pages follow one
// another downwards; each page starts a new row.
struct GridBorder
{
    double width = 0; // px; 0 = none
    QColor color;
    bool operator==(const GridBorder &) const = default;
};

struct GridCellStyle
{
    GridBorder left, right, top, bottom;
    QColor fill; // invalid: none
    bool operator==(const GridCellStyle &) const = default;
    bool isEmpty() const { return *this == GridCellStyle(); }
};

struct GridText
{
    int row = 0, col = 0, rowSpan = 1, colSpan = 1;
    const PreparedObject *object = nullptr;
    // Texts that overlapped cells taken already; their lines follow this text's.
    QList<const PreparedObject *> extra;
};

struct GridPicture
{
    int page = 0;
    int row = 0, col = 0;   // anchor cell
    QPointF offset;         // from the anchor cell's top left, px
    int endRow = 0, endCol = 0; // the cell of the bottom right corner
    QPointF endOffset;
    const PreparedObject *object = nullptr;
};

// A cell of a table row as word processors write it: a text's first row, a row further down a
// text that spans rows (merged with the one above), or a cell without text. Horizontal parts of a
// text are one cell spanning its columns.
struct GridRowCell
{
    enum Kind { Empty, Text, Continued } kind = Empty;
    int col = 0, colSpan = 1;
    const GridText *text = nullptr;
    GridCellStyle style; // borders of this row's part (top only in the first, bottom in the last)
};

class CellGrid
{
public:
    // pages: the pages to put on the grid, in order; snap in px.
    static CellGrid build(const QList<const PreparedPage *> &pages, double snap = 2.0);

    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const { return int(m_columns.size()); }
    double columnWidth(int c) const { return m_columns.at(c); }
    double rowHeight(int r) const { return m_rows.at(r); }
    // Page coordinates of column 0's left edge and of each page's first row.
    double left() const { return m_left; }
    double pageTop(int page) const { return m_pageTop.at(page); }
    int pageFirstRow(int page) const { return m_pageRows.at(page); }
    int pageRowCount(int page) const;
    int pageCount() const { return int(m_pageRows.size()); }

    const QList<GridText> &texts() const { return m_texts; }
    const QList<GridPicture> &pictures() const { return m_pictures; }
    const GridCellStyle &style(int row, int col) const;
    // Index into texts() of the text covering the cell, or -1.
    int textAt(int row, int col) const { return m_owner[size_t(row) * m_columns.size() + col]; }
    // Style of a merged range as one cell: left and top of its first cell, right and bottom of its
    // last ones, fill of the first.
    GridCellStyle rangeStyle(int row, int col, int rowSpan, int colSpan) const;
    QList<GridRowCell> rowCells(int row) const;

private:
    QList<double> m_columns, m_rows;
    QList<int> m_pageRows;
    QList<double> m_pageTop;
    double m_left = 0;
    QList<GridText> m_texts;
    QList<GridPicture> m_pictures;
    std::vector<GridCellStyle> m_styles;
    std::vector<int> m_owner;
};

// Paper and margins of a word-processor document that holds each page's rows as one table after
// a small paragraph (which breaks the page and carries the page's pictures): the left margin is
// the grid's left edge, the top margin the highest page top less that paragraph; spacer is the
// height of the paragraph before each page's table, which also makes up a lower page top.
struct GridPageSetup
{
    QSizeF paper;
    QMarginsF margins;
    QList<double> spacer;
};
GridPageSetup gridPageSetup(const CellGrid &grid, const QList<const PreparedPage *> &pages, double minSpacer);

// What a spreadsheet cell shows of a text: a number where the text is exactly a number, else the
// shown lines; the font and alignment of the text.
struct SheetCell
{
    std::optional<exportcommon::ShownNumber> number;
    QString text; // lines separated by "\n"
    QFont font;
    QColor color;
    Qt::Alignment alignment;
};
SheetCell sheetCell(const GridText &t);
