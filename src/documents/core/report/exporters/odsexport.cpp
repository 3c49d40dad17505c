/*
 * Lays every object of the prepared pages onto one cell grid built by CellGrid and writes it as a
 * single spreadsheet sheet. Column and row sizes become column and row styles. Texts become cells,
 * spanning the merged area and carrying fonts, borders and alignment. Shown numbers become float
 * cells with a number style that matches their decimals and grouping. Pictures are placed by
 * absolute positions worked out from the grid, and a new page starts at each page's first row.
 * Styles and number styles are collected while the body is written, then wrapped into content.xml,
 * styles.xml and the zip package.
 */
#include "odsexport.h"

#include "cellgrid.h"
#include "exportcommon.h"
#include "odfcommon.h"
#include "zippackage.h"

using namespace exportcommon;


QByteArray exportOds(const PreparedReport &report, const QString &title, QString *error)
{
    QList<const PreparedPage *> pages;
    // When the pages cannot be gathered, an empty array is returned and nothing else is built.
    if (!pagesOf(report, &pages, error))
        return {};
    const CellGrid grid = CellGrid::build(pages);
    odf::StyleSet styles;
    QString numberStyles;
    QHash<QString, QString> numberStyleNames;
    // Number styles are named by their format alone, so all cells with equal decimals and grouping
    // share one style; for example, two decimals with grouping gives "N2G".
    auto numberStyle = [&](const ShownNumber &n) {
        const QString key = QStringLiteral("N%1%2").arg(n.decimals).arg(n.grouped ? QStringLiteral("G") : QString());
        if (!numberStyleNames.contains(key)) {
            numberStyles += QStringLiteral("<number:number-style style:name=\"%1\"><number:number number:decimal-places=\"%2\" "
                                           "number:min-decimal-places=\"%2\" number:min-integer-digits=\"1\"%3/>"
                                           "</number:number-style>")
                                .arg(key)
                                .arg(n.decimals)
                                .arg(n.grouped ? QStringLiteral(" number:grouping=\"true\"") : QString());
            numberStyleNames.insert(key, key);
        }
        return key;
    };

    // Pictures lie on the sheet, placed by the columns and rows before their anchor cell.
    QList<double> colLeft{0}, rowTop{0};
    // colLeft[c] and rowTop[r] are the summed widths and heights before a column or row, with one
    // more entry than the count. For example, widths 10 and 20 give {0, 10, 30}.
    for (int c = 0; c < grid.columnCount(); ++c)
        colLeft.append(colLeft.last() + grid.columnWidth(c));
    for (int r = 0; r < grid.rowCount(); ++r)
        rowTop.append(rowTop.last() + grid.rowHeight(r));
    // The frame's href uses the entry index, and the package later writes
    // Pictures/image<index>.png for every cache entry, so both names match.
    PngCache pngs(2.0);
    QString shapes;
    int z = 0;
    // Each picture is positioned from its anchor cell's corner plus its offset inside that cell,
    // and sized by its object's rectangle; z-indexes count up from 0 in grid order.
    for (const GridPicture &pic : grid.pictures()) {
        const PngCache::Entry &png = pngs.png(*pic.object);
        const QRectF r = pic.object->rect;
        shapes += QStringLiteral("<draw:frame draw:z-index=\"%1\" draw:name=\"Рисунок %1\" svg:x=\"%2\" svg:y=\"%3\" "
                                 "svg:width=\"%4\" svg:height=\"%5\"><draw:image xlink:href=\"Pictures/image%6.png\" "
                                 "xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>")
                      .arg(QString::number(z++), odf::length(colLeft[pic.col] + pic.offset.x()),
                           odf::length(rowTop[pic.row] + pic.offset.y()), odf::length(r.width()), odf::length(r.height()),
                           QString::number(png.index));
    }

    QString body;
    body.reserve(1 << 20);
    body += QStringLiteral("<table:table table:name=\"Отчет\" table:style-name=\"ta1\">");
    // The shapes element is written only when there is at least one picture.
    if (!shapes.isEmpty())
        body += QStringLiteral("<table:shapes>") + shapes + QStringLiteral("</table:shapes>");
    for (int c = 0; c < grid.columnCount(); ++c)
        body += QStringLiteral("<table:table-column table:style-name=\"%1\"/>")
                    .arg(styles.name(QStringLiteral("table-column"), QStringLiteral("co"),
                                     QStringLiteral("<style:table-column-properties style:column-width=\"%1\"/>")
                                         .arg(odf::length(grid.columnWidth(c)))));
    int page = 0;
    for (int r = 0; r < grid.rowCount(); ++r) {
        // A row starts a new page when it is the first row of the next page; page 0 never gets a
        // break. The break attribute is part of the row style, so such rows get their own style
        // name.
        const bool pageStart = page + 1 < grid.pageCount() && grid.pageFirstRow(page + 1) == r;
        if (pageStart)
            ++page;
        const QString rowStyle = styles.name(QStringLiteral("table-row"), QStringLiteral("ro"),
                                             QStringLiteral("<style:table-row-properties style:row-height=\"%1\" "
                                                            "style:use-optimal-row-height=\"false\"%2/>")
                                                 .arg(odf::length(grid.rowHeight(r)),
                                                      pageStart ? QStringLiteral(" fo:break-before=\"page\"") : QString()));
        body += QStringLiteral("<table:table-row table:style-name=\"%1\">").arg(rowStyle);
        for (int c = 0; c < grid.columnCount(); ++c) {
            // textAt gives the index of the text covering the cell, or a negative value. Cells
            // inside a span other than its anchor are written as covered cells, so every row keeps
            // the full column count.
            const int owner = grid.textAt(r, c);
            const GridText *t = owner >= 0 ? &grid.texts().at(owner) : nullptr;
            if (t && (t->row != r || t->col != c)) {
                body += QStringLiteral("<table:covered-table-cell/>");
                continue;
            }
            // A cell with no text and no style is left bare; one with borders or fill gets a cell
            // style with those alone.
            if (!t) {
                const GridCellStyle &s = grid.style(r, c);
                if (s.isEmpty()) {
                    body += QStringLiteral("<table:table-cell/>");
                    continue;
                }
                body += QStringLiteral("<table:table-cell table:style-name=\"%1\"/>")
                            .arg(styles.name(QStringLiteral("table-cell"), QStringLiteral("ce"),
                                             QStringLiteral("<style:table-cell-properties %1/>").arg(odf::borderAttributes(s))));
                continue;
            }
            const SheetCell cell = sheetCell(*t);
            // Wrapping is turned on only for text with explicit line breaks, so single-line cells
            // keep their width.
            const bool wrap = cell.text.contains(QLatin1Char('\n'));
            // Borders come from the whole spanned range, so a merged cell shows the outer edges of
            // its area. The number's data style is attached as a style attribute, which makes it
            // part of the style key.
            const QString cellStyle = styles.name(
                QStringLiteral("table-cell"), QStringLiteral("ce"),
                QStringLiteral("<style:table-cell-properties style:vertical-align=\"%1\" fo:padding=\"0.5mm\"%2 %3/>"
                               "<style:paragraph-properties fo:text-align=\"%4\"/><style:text-properties %5/>")
                    .arg(odf::verticalAlign(cell.alignment), wrap ? QStringLiteral(" fo:wrap-option=\"wrap\"") : QString(),
                         odf::borderAttributes(grid.rangeStyle(r, c, t->rowSpan, t->colSpan)), odf::textAlign(cell.alignment),
                         odf::textProperties(cell.font, cell.color)),
                QStringLiteral("style:parent-style-name=\"Default\"")
                    + (cell.number ? QStringLiteral(" style:data-style-name=\"%1\"").arg(numberStyle(*cell.number)) : QString()));
            body += QStringLiteral("<table:table-cell table:style-name=\"%1\"").arg(cellStyle);
            if (t->colSpan > 1)
                body += QStringLiteral(" table:number-columns-spanned=\"%1\"").arg(t->colSpan);
            if (t->rowSpan > 1)
                body += QStringLiteral(" table:number-rows-spanned=\"%1\"").arg(t->rowSpan);
            // The value is written with as many decimals as were shown, so the stored number
            // matches the display; for example, 3.14159 with two decimals becomes "3.14".
            if (cell.number)
                body += QStringLiteral(" office:value-type=\"float\" office:value=\"%1\"")
                            .arg(QString::number(cell.number->value, 'f', cell.number->decimals));
            else
                body += QStringLiteral(" office:value-type=\"string\"");
            body += QLatin1Char('>');
            // Each text line becomes its own paragraph.
            for (const QString &line : cell.text.split(QLatin1Char('\n'))) {
                QString text = xmlEscaped(line);
                // Pairs of blanks become a blank plus text:s, so runs of blanks survive. For
                // example, three blanks become blank, text:s, blank: three blanks again.
                text.replace(QLatin1String("  "), QLatin1String(" <text:s/>"));
                body += QStringLiteral("<text:p>") + text + QStringLiteral("</text:p>");
            }
            body += QStringLiteral("</table:table-cell>");
        }
        body += QStringLiteral("</table:table-row>");
    }
    body += QStringLiteral("</table:table>");

    const QString content =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content %1><office:automatic-styles>"
                       "%2<style:style style:name=\"ta1\" style:family=\"table\" style:master-page-name=\"Default\">"
                       "<style:table-properties table:display=\"true\" style:writing-mode=\"lr-tb\"/></style:style>%3"
                       "</office:automatic-styles><office:body><office:spreadsheet>%4</office:spreadsheet></office:body>"
                       "</office:document-content>")
            .arg(QLatin1String(odf::Namespaces), numberStyles, styles.xml(), body);
    // The top margin is the smallest top of any page, starting from the first page's height; the
    // bottom margin is half of that. The left margin is the grid's left edge and the right margin
    // half of it. The page size and orientation come from the first page.
    const PreparedPage &first = report.pages.first();
    double top = first.size.height();
    for (int p = 0; p < grid.pageCount(); ++p)
        top = qMin(top, grid.pageTop(p));
    // The master page "Default" named here is the one that the sheet's table style ta1 refers to
    // in content.xml.
    const QString stylesXml =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles %1><office:styles>"
            "<style:style style:name=\"Default\" style:family=\"table-cell\"><style:text-properties "
            "fo:font-family=\"Arial\" fo:font-size=\"10pt\" fo:language=\"ru\" fo:country=\"RU\"/></style:style>"
            "</office:styles><office:automatic-styles><style:page-layout style:name=\"pm1\">"
            "<style:page-layout-properties fo:page-width=\"%2\" fo:page-height=\"%3\" style:print-orientation=\"%4\" "
            "fo:margin-top=\"%5\" fo:margin-bottom=\"%6\" fo:margin-left=\"%7\" fo:margin-right=\"%8\"/>"
            "</style:page-layout></office:automatic-styles><office:master-styles><style:master-page "
            "style:name=\"Default\" style:page-layout-name=\"pm1\"><style:header style:display=\"false\"/>"
            "<style:footer style:display=\"false\"/></style:master-page></office:master-styles></office:document-styles>")
            .arg(QLatin1String(odf::Namespaces), odf::length(first.size.width()), odf::length(first.size.height()),
                 first.size.width() > first.size.height() ? QStringLiteral("landscape") : QStringLiteral("portrait"),
                 odf::length(top), odf::length(top / 2), odf::length(grid.left()), odf::length(grid.left() / 2));
    QList<std::pair<QString, QByteArray>> pictures;
    for (const PngCache::Entry *e : pngs.entries())
        pictures.append({QStringLiteral("Pictures/image%1.png").arg(e->index), e->png});
    ZipPackage zip;
    odf::writePackage(zip, "application/vnd.oasis.opendocument.spreadsheet", title, content.toUtf8(), stylesXml.toUtf8(),
                      pictures);
    // When finish yields no bytes, an empty array is returned.
    const auto bytes = zip.finish(error);
    return bytes ? *bytes : QByteArray();
}
