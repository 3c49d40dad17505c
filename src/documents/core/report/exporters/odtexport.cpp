/*
 * Writes the prepared pages as a text document. Each report page becomes one table on the shared
 * cell grid, starting on a new page and pushed down by that page's spacer from gridPageSetup.
 * Pictures become frames anchored to their page at the objects' own positions. Cell texts are
 * written paragraph by paragraph, with paragraph and span styles collected in one StyleSet.
 * content.xml holds the styles, frames and tables; styles.xml holds the paper size and margins
 * from the page setup; both go into the zip with the PNGs.
 */
#include "odtexport.h"

#include "cellgrid.h"
#include "exportcommon.h"
#include "odfcommon.h"
#include "zippackage.h"

using namespace exportcommon;

namespace {

// Turns an object's text into paragraphs: one paragraph style per alignment and line height, and
// one span style per run's font, colour and script. The left and right inset is a fixed 2 px.
QString paragraphsXml(const PreparedObject &o, odf::StyleSet &styles)
{
    QString s;
    for (const TextParagraph &p : textParagraphs(o)) {
        const QString align = odf::textAlign(p.alignment);
        const QString para = styles.name(
            QStringLiteral("paragraph"), QStringLiteral("P"),
            QStringLiteral("<style:paragraph-properties fo:text-align=\"%1\" fo:line-height=\"%2\" fo:margin-left=\"%3\" "
                           "fo:margin-right=\"%3\" fo:margin-top=\"0mm\" fo:margin-bottom=\"0mm\"/>")
                .arg(align, odf::length(p.lineHeight), odf::length(2)),
            QStringLiteral("style:parent-style-name=\"Standard\""));
        s += QStringLiteral("<text:p text:style-name=\"%1\">").arg(para);
        for (const TextRun &r : p.runs) {
            const QString span = styles.name(QStringLiteral("text"), QStringLiteral("T"),
                                             QStringLiteral("<style:text-properties %1/>")
                                                 .arg(odf::textProperties(r.font, r.color, r.script)));
            QString text = xmlEscaped(r.text);
            // Line breaks inside a run stay in the same paragraph as text:line-break.
            text.replace(QLatin1Char('\n'), QLatin1String("<text:line-break/>"));
            // Runs of blanks would collapse into one.
            text.replace(QLatin1String("  "), QLatin1String(" <text:s/>"));
            s += QStringLiteral("<text:span text:style-name=\"%1\">%2</text:span>").arg(span, text);
        }
        s += QStringLiteral("</text:p>");
    }
    return s;
}


} // namespace

// Tables take their rows from the grid page by page, so the grid's row ranges must cover each page
// without overlap.
QByteArray exportOdt(const PreparedReport &report, const QString &title, QString *error)
{
    QList<const PreparedPage *> pages;
    if (!pagesOf(report, &pages, error))
        return {};
    const CellGrid grid = CellGrid::build(pages);
    const GridPageSetup setup = gridPageSetup(grid, pages, 1.5);
    odf::StyleSet styles;
    PngCache pngs(2.0);

    QString frames;
    int z = 0;
    // Frames are anchored to the page with page-relative coordinates taken from the object's
    // rectangle, not from cells; fr1 lets them lie over the text. Z-indexes and names count up
    // from 1.
    for (const GridPicture &pic : grid.pictures()) {
        const PngCache::Entry &png = pngs.png(*pic.object);
        const QRectF r = pic.object->rect;
        frames += QStringLiteral("<draw:frame draw:style-name=\"fr1\" draw:name=\"Рисунок %1\" text:anchor-type=\"page\" "
                                 "text:anchor-page-number=\"%2\" svg:x=\"%3\" svg:y=\"%4\" svg:width=\"%5\" svg:height=\"%6\" "
                                 "draw:z-index=\"%1\"><draw:image xlink:href=\"Pictures/image%7.png\" xlink:type=\"simple\" "
                                 "xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>")
                      .arg(QString::number(++z), QString::number(pic.page + 1), odf::length(r.left()), odf::length(r.top()),
                           odf::length(r.width()), odf::length(r.height()), QString::number(png.index));
    }

    // Every table shares the same columns, and its width is their sum, so all pages line up on one
    // column layout.
    double tableWidth = 0;
    QString columns;
    for (int c = 0; c < grid.columnCount(); ++c) {
        tableWidth += grid.columnWidth(c);
        columns += QStringLiteral("<table:table-column table:style-name=\"%1\"/>")
                       .arg(styles.name(QStringLiteral("table-column"), QStringLiteral("co"),
                                        QStringLiteral("<style:table-column-properties style:column-width=\"%1\"/>")
                                            .arg(odf::length(grid.columnWidth(c)))));
    }
    QString body;
    body.reserve(1 << 20);
    for (int p = 0; p < grid.pageCount(); ++p) {
        // The top margin of each page's table is that page's spacer, and every table after the
        // first breaks to a new page; both are part of the table style.
        const QString tableStyle = styles.name(
            QStringLiteral("table"), QStringLiteral("Ta"),
            QStringLiteral("<style:table-properties style:width=\"%1\" table:align=\"left\" fo:margin-left=\"0mm\" "
                           "fo:margin-top=\"%2\" fo:margin-bottom=\"0mm\"%3/>")
                .arg(odf::length(tableWidth), odf::length(setup.spacer[p]),
                     p > 0 ? QStringLiteral(" fo:break-before=\"page\"") : QString()));
        body += QStringLiteral("<table:table table:name=\"Страница%1\" table:style-name=\"%2\">").arg(p + 1).arg(tableStyle);
        body += columns;
        // Only the rows of page p go into its table.
        for (int r = grid.pageFirstRow(p); r < grid.pageFirstRow(p) + grid.pageRowCount(p); ++r) {
            const QString rowStyle = styles.name(QStringLiteral("table-row"), QStringLiteral("ro"),
                                                 QStringLiteral("<style:table-row-properties style:row-height=\"%1\" "
                                                                "style:use-optimal-row-height=\"false\"/>")
                                                     .arg(odf::length(grid.rowHeight(r))));
            body += QStringLiteral("<table:table-row table:style-name=\"%1\">").arg(rowStyle);
            for (int c = 0; c < grid.columnCount(); ++c) {
                const int owner = grid.textAt(r, c);
                const GridText *t = owner >= 0 ? &grid.texts().at(owner) : nullptr;
                if (t && (t->row != r || t->col != c)) {
                    body += QStringLiteral("<table:covered-table-cell/>");
                    continue;
                }
                // A text cell takes the border style of its whole span, and other cells their own,
                // so borders of empty cells are kept too.
                const GridCellStyle s = t ? grid.rangeStyle(r, c, t->rowSpan, t->colSpan) : grid.style(r, c);
                const QString cellStyle = styles.name(
                    QStringLiteral("table-cell"), QStringLiteral("ce"),
                    QStringLiteral("<style:table-cell-properties style:vertical-align=\"%1\" fo:padding=\"0mm\" %2/>")
                        .arg(odf::verticalAlign(t ? t->object->alignment : Qt::AlignTop), odf::borderAttributes(s)));
                body += QStringLiteral("<table:table-cell table:style-name=\"%1\"").arg(cellStyle);
                // An empty cell is closed at once but still keeps its style.
                if (!t) {
                    body += QStringLiteral("/>");
                    continue;
                }
                if (t->colSpan > 1)
                    body += QStringLiteral(" table:number-columns-spanned=\"%1\"").arg(t->colSpan);
                if (t->rowSpan > 1)
                    body += QStringLiteral(" table:number-rows-spanned=\"%1\"").arg(t->rowSpan);
                body += QStringLiteral(" office:value-type=\"string\">") + paragraphsXml(*t->object, styles);
                // Further objects sharing the cell follow as more paragraphs, after the main
                // object's.
                for (const PreparedObject *extra : t->extra)
                    body += paragraphsXml(*extra, styles);
                body += QStringLiteral("</table:table-cell>");
            }
            body += QStringLiteral("</table:table-row>");
        }
        body += QStringLiteral("</table:table>");
    }
    // A document ends with a paragraph; a small one, so that it needs no page of its own.
    body += QStringLiteral("<text:p text:style-name=\"%1\"/>")
                .arg(styles.name(QStringLiteral("paragraph"), QStringLiteral("P"),
                                 QStringLiteral("<style:paragraph-properties fo:line-height=\"%1\" fo:margin-top=\"0mm\" "
                                                "fo:margin-bottom=\"0mm\"/><style:text-properties fo:font-size=\"1pt\"/>")
                                     .arg(odf::length(1.5))));

    const QString content =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content %1>"
                       "<office:automatic-styles><style:style style:name=\"fr1\" style:family=\"graphic\">"
                       "<style:graphic-properties style:wrap=\"run-through\" style:run-through=\"foreground\" "
                       "style:vertical-pos=\"from-top\" style:vertical-rel=\"page\" style:horizontal-pos=\"from-left\" "
                       "style:horizontal-rel=\"page\" fo:border=\"none\" fo:padding=\"0mm\"/></style:style>%2"
                       "</office:automatic-styles><office:body><office:text>%3%4</office:text></office:body>"
                       "</office:document-content>")
            .arg(QLatin1String(odf::Namespaces), styles.xml(), frames, body);
    // Paper size and margins come from the page setup rather than from the first page.
    const QSizeF paper = setup.paper;
    const QMarginsF m = setup.margins;
    const QString stylesXml =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles %1><office:styles>"
            "<style:default-style style:family=\"paragraph\"><style:paragraph-properties fo:margin-top=\"0mm\" "
            "fo:margin-bottom=\"0mm\"/><style:text-properties fo:font-family=\"Arial\" fo:font-size=\"10pt\" "
            "fo:language=\"ru\" fo:country=\"RU\"/></style:default-style>"
            "<style:style style:name=\"Standard\" style:family=\"paragraph\" style:class=\"text\"/></office:styles>"
            "<office:automatic-styles><style:page-layout style:name=\"pm1\"><style:page-layout-properties "
            "fo:page-width=\"%2\" fo:page-height=\"%3\" style:print-orientation=\"%4\" fo:margin-top=\"%5\" "
            "fo:margin-bottom=\"%6\" fo:margin-left=\"%7\" fo:margin-right=\"%8\"/></style:page-layout>"
            "</office:automatic-styles><office:master-styles><style:master-page style:name=\"Standard\" "
            "style:page-layout-name=\"pm1\"/></office:master-styles></office:document-styles>")
            .arg(QLatin1String(odf::Namespaces), odf::length(paper.width()), odf::length(paper.height()),
                 paper.width() > paper.height() ? QStringLiteral("landscape") : QStringLiteral("portrait"),
                 odf::length(m.top()), odf::length(m.bottom()), odf::length(m.left()), odf::length(m.right()));
    QList<std::pair<QString, QByteArray>> pictures;
    for (const PngCache::Entry *e : pngs.entries())
        pictures.append({QStringLiteral("Pictures/image%1.png").arg(e->index), e->png});
    ZipPackage zip;
    odf::writePackage(zip, "application/vnd.oasis.opendocument.text", title, content.toUtf8(), stylesXml.toUtf8(), pictures);
    // When finish yields no bytes, an empty array is returned.
    const auto bytes = zip.finish(error);
    return bytes ? *bytes : QByteArray();
}
