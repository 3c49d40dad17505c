/*
 * Writes a prepared report as a .docx package. The pages are placed on one CellGrid, and each page
 * becomes a spacer paragraph followed by a fixed-layout table whose rows, merges, borders and
 * fills come from that grid. Pictures are anchored to the page inside the spacer paragraph. The
 * XML parts are built as strings; PNGs come from a cache whose entry index names both the media
 * file and its relationship id, and everything is zipped at the end.
 */
#include "docxexport.h"

#include "cellgrid.h"
#include "exportcommon.h"
#include "zippackage.h"

using namespace exportcommon;

namespace {

// The minimum spacer height in px, also passed to gridPageSetup so that the margins and spacers
// agree with the paragraphs written.
constexpr double SpacerPx = 1.5;

QString n(qint64 v)
{
    return QString::number(v);
}

QString borderXml(const char *side, const GridBorder &b)
{
    // An explicit nil side makes the reader draw no border rather than one taken from a style.
    if (b.width <= 0)
        return QStringLiteral("<w:%1 w:val=\"nil\"/>").arg(QLatin1String(side));
    // Eighths of a point.
    const int size = qBound(2, qRound(b.width * PointsPerPixel * 8), 96);
    // The width in px becomes eighths of a point, clamped to 2..96, so a hairline still shows and
    // a thick frame stops at that size.
    return QStringLiteral("<w:%1 w:val=\"single\" w:sz=\"%2\" w:space=\"0\" w:color=\"%3\"/>")
        .arg(QLatin1String(side), n(size), hexColor(b.color));
}

QString runProperties(const TextRun &r)
{
    QString s = QStringLiteral("<w:rPr>");
    // The family is escaped once and set for all four script ranges, so every character uses the
    // same font.
    const QString family = xmlEscaped(r.font.family());
    s += QStringLiteral("<w:rFonts w:ascii=\"%1\" w:hAnsi=\"%1\" w:cs=\"%1\" w:eastAsia=\"%1\"/>").arg(family);
    if (r.font.bold())
        s += QStringLiteral("<w:b/><w:bCs/>");
    if (r.font.italic())
        s += QStringLiteral("<w:i/><w:iCs/>");
    if (r.font.strikeOut())
        s += QStringLiteral("<w:strike/>");
    // Black and invalid colours are left out, so they take the default.
    if (r.color.isValid() && r.color != Qt::black)
        s += QStringLiteral("<w:color w:val=\"%1\"/>").arg(hexColor(r.color));
    // Kerned as we lay lines out.
    s += QStringLiteral("<w:kern w:val=\"2\"/><w:sz w:val=\"%1\"/><w:szCs w:val=\"%1\"/>").arg(halfPoints(r.font));
    if (r.font.underline())
        s += QStringLiteral("<w:u w:val=\"single\"/>");
    // The sign of script chooses superscript (positive) or subscript (negative); zero writes
    // nothing.
    if (r.script)
        s += QStringLiteral("<w:vertAlign w:val=\"%1\"/>").arg(r.script > 0 ? QLatin1String("superscript") : QLatin1String("subscript"));
    return s + QStringLiteral("</w:rPr>");
}

QString runXml(const TextRun &r)
{
    QString s = QStringLiteral("<w:r>") + runProperties(r);
    // Line breaks and tabs are elements of their own.
    const QStringList parts = r.text.split(QLatin1Char('\n'));
    // A w:br goes between parts and an empty part writes no w:t, so "a\n\nb" becomes a, break,
    // break, b.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            s += QStringLiteral("<w:br/>");
        if (!parts[i].isEmpty())
            s += QStringLiteral("<w:t xml:space=\"preserve\">") + xmlEscaped(parts[i]) + QStringLiteral("</w:t>");
    }
    return s + QStringLiteral("</w:r>");
}

QString textXml(const PreparedObject &o)
{
    QString s;
    // Each laid-out paragraph becomes one w:p with an exact line height and indents, so the reader
    // keeps the lines the layout made.
    for (const TextParagraph &p : textParagraphs(o)) {
        // Justify is tested first, then centre, then right; anything else is left.
        const QString jc = (p.alignment & Qt::AlignJustify) ? QStringLiteral("both")
            : (p.alignment & Qt::AlignHCenter)               ? QStringLiteral("center")
            : (p.alignment & Qt::AlignRight)                 ? QStringLiteral("right")
                                                             : QStringLiteral("left");
        const QMarginsF indents = cellIndents(p.alignment);
        s += QStringLiteral("<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"%1\" w:lineRule=\"exact\"/>"
                            "<w:ind w:left=\"%3\" w:right=\"%4\"/><w:jc w:val=\"%2\"/></w:pPr>")
                 .arg(n(twips(p.lineHeight)), jc, n(twips(indents.left())), n(twips(indents.right())));
        for (const TextRun &r : p.runs)
            s += runXml(r);
        s += QStringLiteral("</w:p>");
    }
    return s;
}

QString pictureXml(const PngCache::Entry &png, const QRectF &rect, int id)
{
    // Sizes and positions are in EMU, taken from the object's rectangle in page coordinates.
    const QString cx = n(emu(rect.width())), cy = n(emu(rect.height()));
    // The anchor is relative to the page, not the table, and has no wrapping, so pictures lie over
    // the tables without moving them. id fills both drawing ids and the z order, and the blip's
    // relationship id is built from the cache index to match the image relationship written in
    // exportDocx.
    return QStringLiteral(
               "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" simplePos=\"0\" "
               "relativeHeight=\"%1\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"0\" allowOverlap=\"1\">"
               "<wp:simplePos x=\"0\" y=\"0\"/>"
               "<wp:positionH relativeFrom=\"page\"><wp:posOffset>%2</wp:posOffset></wp:positionH>"
               "<wp:positionV relativeFrom=\"page\"><wp:posOffset>%3</wp:posOffset></wp:positionV>"
               "<wp:extent cx=\"%4\" cy=\"%5\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:wrapNone/>"
               "<wp:docPr id=\"%1\" name=\"Рисунок %1\"/><wp:cNvGraphicFramePr>"
               "<a:graphicFrameLocks xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" noChangeAspect=\"1\"/>"
               "</wp:cNvGraphicFramePr>"
               "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
               "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
               "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
               "<pic:nvPicPr><pic:cNvPr id=\"%1\" name=\"image%6.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
               "<pic:blipFill><a:blip r:embed=\"rIdImage%6\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
               "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"%4\" cy=\"%5\"/></a:xfrm>"
               "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>"
               "</wp:anchor></w:drawing></w:r>")
        .arg(n(id), n(emu(rect.left())), n(emu(rect.top())), cx, cy, n(png.index));
}

// The small paragraph that starts a page: the break, the room above the table, the pictures.
QString spacerXml(double height, bool pageBreak, const QString &content = {})
{
    // The height is at least one twip; pageBreakBefore puts each page after the first on a new
    // sheet.
    return QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"Spacer\"/>%1<w:spacing w:before=\"0\" w:after=\"0\" "
                          "w:line=\"%2\" w:lineRule=\"exact\"/></w:pPr>%3</w:p>")
        .arg(pageBreak ? QStringLiteral("<w:pageBreakBefore/>") : QString(), n(qMax(1, twips(height))), content);
}

// Content types are given by extension for rels, xml and png parts, with overrides for the
// document, styles and core properties.
const char *ContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
    "</Types>";

// Package-level relationships point to the main document and to the core properties.
const char *PackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
    "Target=\"docProps/core.xml\"/>"
    "</Relationships>";

// The defaults are 10 pt (20 half-points) Arial with no paragraph spacing. The Spacer style is a
// tiny exact line, and the default table style has zero cell margins and indent.
const char *Styles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\" w:eastAsia=\"Arial\"/>"
    "<w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/><w:lang w:val=\"ru-RU\"/></w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
    "</w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Spacer\"><w:name w:val=\"Spacer\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"20\" w:lineRule=\"exact\"/></w:pPr>"
    "<w:rPr><w:sz w:val=\"2\"/><w:szCs w:val=\"2\"/></w:rPr></w:style>"
    "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
    "<w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
    "<w:left w:w=\"0\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"0\" w:type=\"dxa\"/>"
    "</w:tblCellMar></w:tblPr></w:style>"
    "</w:styles>";

} // namespace

QByteArray exportDocx(const PreparedReport &report, const QString &title, QString *error)
{
    QList<const PreparedPage *> pages;
    // When pagesOf fails, the export returns an empty array and leaves the error it wrote.
    if (!pagesOf(report, &pages, error))
        return {};
    const CellGrid grid = CellGrid::build(pages);
    const GridPageSetup setup = gridPageSetup(grid, pages, SpacerPx);
    PngCache pngs(2.0);

    QString gridCols;
    double tableWidth = 0;
    for (int c = 0; c < grid.columnCount(); ++c) {
        // All tables share one tblGrid, because the grid's columns are the same on every page.
        gridCols += QStringLiteral("<w:gridCol w:w=\"%1\"/>").arg(twips(grid.columnWidth(c)));
        tableWidth += grid.columnWidth(c);
    }
    QString body;
    // Reserving about a million characters up front avoids repeated regrowth of the string for
    // large reports.
    body.reserve(1 << 20);
    // Drawing ids count across the whole document, so each picture's id is unique.
    int drawingId = 1;
    for (int p = 0; p < grid.pageCount(); ++p) {
        QString pictures;
        // Each page's pictures go into that page's own spacer paragraph, so they are anchored on
        // the page it starts.
        for (const GridPicture &pic : grid.pictures())
            if (pic.page == p)
                pictures += pictureXml(pngs.png(*pic.object), pic.object->rect, drawingId++);
        body += spacerXml(setup.spacer[p], p > 0, pictures);
        // Cell margins on each table: readers do not all take them from the default table style.
        body += QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"%1\" w:type=\"dxa\"/><w:tblInd w:w=\"0\" w:type=\"dxa\"/>"
                               "<w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
                               "<w:left w:w=\"0\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/>"
                               "<w:right w:w=\"0\" w:type=\"dxa\"/></w:tblCellMar><w:tblLook w:val=\"0000\"/></w:tblPr>"
                               "<w:tblGrid>%2</w:tblGrid>")
                    .arg(n(twips(tableWidth)), gridCols);
        // The rows of one prepared page make up one table.
        for (int r = grid.pageFirstRow(p); r < grid.pageFirstRow(p) + grid.pageRowCount(p); ++r) {
            // Row heights are exact and at least one twip, so the table keeps the page's layout.
            body += QStringLiteral("<w:tr><w:trPr><w:trHeight w:val=\"%1\" w:hRule=\"exact\"/></w:trPr>")
                        .arg(qMax(1, twips(grid.rowHeight(r))));
            for (const GridRowCell &c : grid.rowCells(r)) {
                double width = 0;
                // A cell's width is the sum of the columns it spans, which matches its gridSpan.
                for (int k = c.col; k < c.col + c.colSpan; ++k)
                    width += grid.columnWidth(k);
                body += QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"%1\" w:type=\"dxa\"/>").arg(twips(width));
                if (c.colSpan > 1)
                    body += QStringLiteral("<w:gridSpan w:val=\"%1\"/>").arg(c.colSpan);
                // Only texts spanning several rows are merged vertically: restart on the text's
                // first row, continue below it.
                if (c.text && c.text->rowSpan > 1)
                    body += c.kind == GridRowCell::Text ? QStringLiteral("<w:vMerge w:val=\"restart\"/>")
                                                        : QStringLiteral("<w:vMerge/>");
                const GridCellStyle &s = c.style;
                // All four sides are written, nil where there is no border, so the rowCells style
                // decides every edge.
                body += QStringLiteral("<w:tcBorders>") + borderXml("top", s.top) + borderXml("left", s.left)
                    + borderXml("bottom", s.bottom) + borderXml("right", s.right) + QStringLiteral("</w:tcBorders>");
                if (s.fill.isValid())
                    body += QStringLiteral("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"%1\"/>").arg(hexColor(s.fill));
                if (c.text) {
                    // Vertical alignment comes from the text's own alignment: centre wins over
                    // bottom, and anything else is top.
                    const Qt::Alignment v = c.text->object->alignment & Qt::AlignVertical_Mask;
                    body += QStringLiteral("<w:vAlign w:val=\"%1\"/>")
                                .arg((v & Qt::AlignVCenter) ? QLatin1String("center")
                                         : (v & Qt::AlignBottom) ? QLatin1String("bottom")
                                                                 : QLatin1String("top"));
                }
                body += QStringLiteral("</w:tcPr>");
                QString content;
                // Continued cells hold only the merge marker; the text goes in its first row's
                // cell, with the extras' paragraphs after the main text's.
                if (c.kind == GridRowCell::Text) {
                    content = textXml(*c.text->object);
                    for (const PreparedObject *extra : c.text->extra)
                        content += textXml(*extra);
                }
                // A cell without text still needs a paragraph, and the Spacer style keeps it from
                // making the row taller.
                body += content.isEmpty() ? QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"Spacer\"/></w:pPr></w:p>") : content;
                body += QStringLiteral("</w:tc>");
            }
            body += QStringLiteral("</w:tr>");
        }
        body += QStringLiteral("</w:tbl>");
    }
    // The body must end with a paragraph after the last table; gridPageSetup leaves room for it in
    // the bottom margin.
    body += spacerXml(SpacerPx, false);
    const QSizeF paper = setup.paper;
    const QMarginsF m = setup.margins;
    // Paper and margins are converted to twips, and a paper wider than it is tall is marked
    // landscape.
    body += QStringLiteral("<w:sectPr><w:pgSz w:w=\"%1\" w:h=\"%2\"%3/><w:pgMar w:top=\"%4\" w:right=\"%5\" "
                           "w:bottom=\"%6\" w:left=\"%7\" w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/></w:sectPr>")
                .arg(n(twips(paper.width())), n(twips(paper.height())),
                     paper.width() > paper.height() ? QStringLiteral(" w:orient=\"landscape\"") : QString(),
                     n(twips(m.top())), n(twips(m.right())), n(twips(m.bottom())), n(twips(m.left())));

    const QString document =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                       "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
                       "<w:body>")
        + body + QStringLiteral("</w:body></w:document>");

    // Document relationships cover the styles part plus one image per cache entry; their ids and
    // file names use the same index that pictureXml uses.
    QString rels = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                  "<Relationship Id=\"rIdStyles\" "
                                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                                  "Target=\"styles.xml\"/>");
    ZipPackage zip;
    for (const PngCache::Entry *e : pngs.entries()) {
        rels += QStringLiteral("<Relationship Id=\"rIdImage%1\" "
                               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                               "Target=\"media/image%1.png\"/>")
                    .arg(e->index);
    }
    rels += QStringLiteral("</Relationships>");
    const QString core = QStringLiteral(
                             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                             "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                             "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>%1</dc:title>"
                             "<dc:creator>Solvera</dc:creator></cp:coreProperties>")
                             .arg(xmlEscaped(title));
    // Parts are added in a fixed order with the content types first, and each PNG entry gets its
    // media file after the XML parts.
    zip.add(QStringLiteral("[Content_Types].xml"), ContentTypes);
    zip.add(QStringLiteral("_rels/.rels"), PackageRels);
    zip.add(QStringLiteral("docProps/core.xml"), core.toUtf8());
    zip.add(QStringLiteral("word/document.xml"), document.toUtf8());
    zip.add(QStringLiteral("word/styles.xml"), Styles);
    zip.add(QStringLiteral("word/_rels/document.xml.rels"), rels.toUtf8());
    for (const PngCache::Entry *e : pngs.entries())
        zip.add(QStringLiteral("word/media/image%1.png").arg(e->index), e->png, true);
    // If finish fails, an empty array is returned.
    const auto bytes = zip.finish(error);
    return bytes ? *bytes : QByteArray();
}
