/*
 * Writes prepared pages as a single-sheet XLSX workbook built on one cell grid of all pages. The
 * sheet XML is assembled as text: column widths, rows with inline strings or numbers, merged
 * ranges, print setup and page breaks, then picture anchors in a drawing part. While cells are
 * written, Styles collects each distinct font, fill, border, number format and cell format. Its
 * XML is produced only after every cell has asked for an index. The parts are then packed into a
 * zip with the relationship files that link workbook, sheet, styles, drawing and images.
 */
#include "xlsxexport.h"

#include "cellgrid.h"
#include "exportcommon.h"
#include "zippackage.h"

#include <QHash>

using namespace exportcommon;

namespace {

QString argb(const QColor &c)
{
    // Colours in the style part are ARGB; the FF prefix makes them opaque.
    return QStringLiteral("FF") + hexColor(c);
}

// "A", "B", ... "AA"
QString columnName(int c)
{
    QString name;
    // Bijective base 26 with c taken one-based: 0 gives "A", 25 gives "Z", 26 gives "AA" and 701
    // gives "ZZ".
    for (++c; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

QString cellName(int r, int c)
{
    // Rows and columns are zero-based here and one-based in the name, so (0, 0) is "A1".
    return columnName(c) + QString::number(r + 1);
}

// The style part: each distinct font, fill, border, number format and their combination once.
class Styles
{
public:
    // Returns the cellXfs index for a style and, if given, a text cell. Each part is looked up by
    // its exact XML, so equal styles share one entry. Without text, the cell gets font 0, number
    // format 0 and no alignment.
    int xf(const GridCellStyle &s, const SheetCell *text)
    {
        const int font = text ? index(m_fonts, fontXml(*text)) : 0;
        // Fills 0 and 1 are the two fills the list starts with, so the first solid fill gets id 2.
        const int fill = s.fill.isValid() ? index(m_fills, QStringLiteral("<fill><patternFill patternType=\"solid\"><fgColor rgb=\"%1\"/>"
                                                                         "<bgColor indexed=\"64\"/></patternFill></fill>")
                                                                  .arg(argb(s.fill)))
                                          : 0;
        const int border = index(m_borders, QStringLiteral("<border>%1%2%3%4<diagonal/></border>")
                                                .arg(side("left", s.left), side("right", s.right), side("top", s.top),
                                                     side("bottom", s.bottom)));
        int numFmt = 0;
        QString alignment;
        if (text) {
            if (text->number)
                numFmt = numberFormat(text->number->excelFormat());
            const Qt::Alignment a = text->alignment;
            // Horizontally, justify is tested first, then centre, then right, and anything else is
            // left; vertically, centre beats bottom and the rest is top. wrapText is set only when
            // the text holds a line break.
            alignment = QStringLiteral("<alignment horizontal=\"%1\" vertical=\"%2\"%3/>")
                            .arg((a & Qt::AlignJustify) ? QLatin1String("justify")
                                     : (a & Qt::AlignHCenter) ? QLatin1String("center")
                                     : (a & Qt::AlignRight)   ? QLatin1String("right")
                                                              : QLatin1String("left"),
                                 (a & Qt::AlignVCenter) ? QLatin1String("center")
                                     : (a & Qt::AlignBottom) ? QLatin1String("bottom")
                                                             : QLatin1String("top"),
                                 text->text.contains(QLatin1Char('\n')) ? QStringLiteral(" wrapText=\"1\"") : QString());
        }
        const QString xml = QStringLiteral("<xf numFmtId=\"%1\" fontId=\"%2\" fillId=\"%3\" borderId=\"%4\" xfId=\"0\" "
                                           "applyNumberFormat=\"1\" applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\" "
                                           "applyAlignment=\"1\">%5</xf>")
                                .arg(QString::number(numFmt), QString::number(font), QString::number(fill),
                                     QString::number(border), alignment);
        // The whole xf XML is the key, so the same combination always returns the same index.
        return index(m_xfs, xml);
    }

    // Must run after the last xf() call, since each call may add fonts, fills, borders or formats.
    QByteArray xml() const
    {
        QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                   "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
        if (!m_numFmts.isEmpty()) {
            // Custom formats get ids 164 upward in list order, the same numbers numberFormat hands
            // out.
            s += QStringLiteral("<numFmts count=\"%1\">").arg(m_numFmts.size());
            for (qsizetype i = 0; i < m_numFmts.size(); ++i)
                s += QStringLiteral("<numFmt numFmtId=\"%1\" formatCode=\"%2\"/>").arg(164 + i).arg(xmlEscaped(m_numFmts[i]));
            s += QStringLiteral("</numFmts>");
        }
        auto list = [&s](const char *name, const QStringList &items) {
            s += QStringLiteral("<%1 count=\"%2\">").arg(QLatin1String(name)).arg(items.size()) + items.join(QString())
                + QStringLiteral("</%1>").arg(QLatin1String(name));
        };
        list("fonts", m_fonts);
        list("fills", m_fills);
        list("borders", m_borders);
        // A single base style, which every cell format refers to with xfId 0.
        s += QStringLiteral("<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>");
        list("cellXfs", m_xfs);
        s += QStringLiteral("<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
                            "</styleSheet>");
        return s.toUtf8();
    }

private:
    // Linear search by exact string; a new item is appended and its position returned, so an index
    // never changes once given.
    static int index(QStringList &list, const QString &item)
    {
        qsizetype i = list.indexOf(item);
        if (i < 0) {
            list.append(item);
            i = list.size() - 1;
        }
        return int(i);
    }

    static QString side(const char *name, const GridBorder &b)
    {
        // A zero width writes an empty side element.
        if (b.width <= 0)
            return QStringLiteral("<%1/>").arg(QLatin1String(name));
        // Pixel widths map to three line styles: below 1.5 thin, below 2.5 medium, otherwise
        // thick, so a 2 px frame becomes medium.
        const char *style = b.width < 1.5 ? "thin" : b.width < 2.5 ? "medium" : "thick";
        return QStringLiteral("<%1 style=\"%2\"><color rgb=\"%3\"/></%1>").arg(QLatin1String(name), QLatin1String(style), argb(b.color));
    }

    static QString fontXml(const SheetCell &c)
    {
        const QFont &f = c.font;
        QString s = QStringLiteral("<font>");
        if (f.bold())
            s += QStringLiteral("<b/>");
        if (f.italic())
            s += QStringLiteral("<i/>");
        if (f.strikeOut())
            s += QStringLiteral("<strike/>");
        if (f.underline())
            s += QStringLiteral("<u/>");
        // A font sized in pixels is converted to points; sizes are written with four significant
        // digits.
        const double points = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * PointsPerPixel;
        s += QStringLiteral("<sz val=\"%1\"/><color rgb=\"%2\"/><name val=\"%3\"/><charset val=\"204\"/></font>")
                 .arg(QString::number(points, 'g', 4), argb(c.color.isValid() ? c.color : QColor(Qt::black)), xmlEscaped(f.family()));
        return s;
    }

    int numberFormat(const QString &code)
    {
        // These four codes have fixed ids and need no numFmt entry.
        static const QHash<QString, int> builtIn = {{QStringLiteral("0"), 1}, {QStringLiteral("0.00"), 2},
                                                    {QStringLiteral("#,##0"), 3}, {QStringLiteral("#,##0.00"), 4}};
        if (builtIn.contains(code))
            return builtIn.value(code);
        // Custom ids start at 164 and follow the order of m_numFmts, matching what xml() writes.
        return 164 + index(m_numFmts, code);
    }

    QStringList m_numFmts;
    // Index 0 of the font, border and xf lists is the default that cells without text or frame
    // point to.
    QStringList m_fonts{QStringLiteral("<font><sz val=\"10\"/><name val=\"Arial\"/><charset val=\"204\"/></font>")};
    // These two fills stand at ids 0 and 1, ahead of any solid fill.
    QStringList m_fills{QStringLiteral("<fill><patternFill patternType=\"none\"/></fill>"),
                        QStringLiteral("<fill><patternFill patternType=\"gray125\"/></fill>")};
    QStringList m_borders{QStringLiteral("<border><left/><right/><top/><bottom/><diagonal/></border>")};
    QStringList m_xfs{QStringLiteral("<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>")};
};

// id is the drawing object's id, and png.index selects the relationship rIdImage<index> that the
// drawing's rels give for that image.
QString anchorXml(const GridPicture &pic, const PngCache::Entry &png, int id)
{
    // The anchor runs from the picture's start cell and offset to its end cell and offset, in EMU;
    // the shape's extent is the object's own size.
    const QRectF r = pic.object->rect;
    return QStringLiteral(
               "<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>%1</xdr:col><xdr:colOff>%2</xdr:colOff>"
               "<xdr:row>%3</xdr:row><xdr:rowOff>%4</xdr:rowOff></xdr:from><xdr:to><xdr:col>%5</xdr:col>"
               "<xdr:colOff>%6</xdr:colOff><xdr:row>%7</xdr:row><xdr:rowOff>%8</xdr:rowOff></xdr:to>"
               "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"%9\" name=\"Рисунок %9\"/><xdr:cNvPicPr>"
               "<a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill>"
               "<a:blip r:embed=\"rIdImage%10\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>"
               "<xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"%11\" cy=\"%12\"/></a:xfrm>"
               "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/></xdr:twoCellAnchor>")
        .arg(QString::number(pic.col), QString::number(emu(pic.offset.x())), QString::number(pic.row),
             QString::number(emu(pic.offset.y())), QString::number(pic.endCol), QString::number(emu(pic.endOffset.x())),
             QString::number(pic.endRow), QString::number(emu(pic.endOffset.y())), QString::number(id))
        .arg(QString::number(png.index), QString::number(emu(r.width())), QString::number(emu(r.height())));
}

} // namespace

// Returns the package bytes, or an empty array when pagesOf returns false or the zip cannot be
// finished.
QByteArray exportXlsx(const PreparedReport &report, const QString &title, QString *error)
{
    QList<const PreparedPage *> pages;
    if (!pagesOf(report, &pages, error))
        return {};
    const CellGrid grid = CellGrid::build(pages);
    Styles styles;

    QString cols = QStringLiteral("<cols>");
    for (int c = 0; c < grid.columnCount(); ++c) {
        // Column widths count characters of the standard font: 7 px each and 5 px of padding.
        const double px = grid.columnWidth(c);
        // Width in characters: above 12 px it is (px − 5) / 7, so 75 px gives 10; narrower columns
        // use px / 12, so 6 px gives 0.5.
        const double width = px > 12 ? (px - 5) / 7 : px / 12;
        cols += QStringLiteral("<col min=\"%1\" max=\"%1\" width=\"%2\" customWidth=\"1\"/>").arg(c + 1).arg(width, 0, 'f', 4);
    }
    cols += QStringLiteral("</cols>");

    // Cell contents by position; a merged range keeps the borders of each of its cells, which
    // make its outline.
    QString data;
    data.reserve(1 << 20);
    QStringList merges;
    for (int r = 0; r < grid.rowCount(); ++r) {
        // Row heights in points from the grid's pixel heights, with two decimals.
        data += QStringLiteral("<row r=\"%1\" ht=\"%2\" customHeight=\"1\">")
                    .arg(r + 1)
                    .arg(grid.rowHeight(r) * PointsPerPixel, 0, 'f', 2);
        for (int c = 0; c < grid.columnCount(); ++c) {
            // textAt gives the index of the text covering this cell, or -1.
            const int owner = grid.textAt(r, c);
            const GridText *t = owner >= 0 ? &grid.texts().at(owner) : nullptr;
            // Only the top-left cell of a text holds its value, and the merged range is recorded
            // from it: a text at (2, 1) spanning 2 rows and 3 columns gives B3:D4.
            if (t && t->row == r && t->col == c) {
                const SheetCell cell = sheetCell(*t);
                const int xf = styles.xf(grid.style(r, c), &cell);
                if (t->rowSpan > 1 || t->colSpan > 1)
                    merges.append(cellName(r, c) + QLatin1Char(':') + cellName(r + t->rowSpan - 1, c + t->colSpan - 1));
                if (cell.number)
                    data += QStringLiteral("<c r=\"%1\" s=\"%2\"><v>%3</v></c>")
                                .arg(cellName(r, c), QString::number(xf), QString::number(cell.number->value, 'f', cell.number->decimals));
                else
                    data += QStringLiteral("<c r=\"%1\" s=\"%2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%3</t></is></c>")
                                .arg(cellName(r, c), QString::number(xf), xmlEscaped(cell.text));
                continue;
            }
            // Covered and empty cells are written only when their style is not empty, which keeps
            // the frames of merged ranges.
            const GridCellStyle &s = grid.style(r, c);
            if (!s.isEmpty())
                data += QStringLiteral("<c r=\"%1\" s=\"%2\"/>").arg(cellName(r, c), QString::number(styles.xf(s, nullptr)));
        }
        data += QStringLiteral("</row>");
    }

    const PreparedPage &first = report.pages.first();
    // The top margin is the smallest page top over all pages, starting from the first page's
    // height.
    double top = first.size.height();
    for (int p = 0; p < grid.pageCount(); ++p)
        top = qMin(top, grid.pageTop(p));
    // Paper size from the first page at 96 px per inch: 794×1123 px is about 210×297 mm.
    const QSizeF mm = first.size * (25.4 / 96.0);
    const bool landscape = mm.width() > mm.height();
    // A4 is matched within 1 mm either way round, so a landscape A4 page counts too.
    const bool a4 = qAbs(qMin(mm.width(), mm.height()) - 210) < 1 && qAbs(qMax(mm.width(), mm.height()) - 297) < 1;
    QString sheet = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                   "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                   "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>"
                                   "<sheetViews><sheetView showGridLines=\"0\" workbookViewId=\"0\"/></sheetViews>"
                                   "<sheetFormatPr defaultRowHeight=\"12.75\"/>");
    sheet += cols + QStringLiteral("<sheetData>") + data + QStringLiteral("</sheetData>");
    if (!merges.isEmpty()) {
        sheet += QStringLiteral("<mergeCells count=\"%1\">").arg(merges.size());
        for (const QString &m : merges)
            sheet += QStringLiteral("<mergeCell ref=\"%1\"/>").arg(m);
        sheet += QStringLiteral("</mergeCells>");
    }
    // Printed as the report: its margins, its paper, the width of one page, a break where each
    // page began.
    sheet += QStringLiteral("<pageMargins left=\"%1\" right=\"%2\" top=\"%3\" bottom=\"%4\" header=\"0\" footer=\"0\"/>")
                 .arg(grid.left() / 96.0, 0, 'f', 3)
                 .arg(grid.left() / 192.0, 0, 'f', 3)
                 .arg(top / 96.0, 0, 'f', 3)
                 .arg(top / 192.0, 0, 'f', 3);
    // fitToWidth 1 with fitToHeight 0 prints one page wide and as many pages tall as needed;
    // paperSize is written only when the paper matched above.
    sheet += QStringLiteral("<pageSetup%1 orientation=\"%2\" fitToWidth=\"1\" fitToHeight=\"0\"/>")
                 .arg(a4 ? QStringLiteral(" paperSize=\"9\"") : QString(), landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    if (grid.pageCount() > 1) {
        // One manual break for each page after the first, each at that page's first row.
        sheet += QStringLiteral("<rowBreaks count=\"%1\" manualBreakCount=\"%1\">").arg(grid.pageCount() - 1);
        for (int p = 1; p < grid.pageCount(); ++p)
            sheet += QStringLiteral("<brk id=\"%1\" max=\"16383\" man=\"1\"/>").arg(grid.pageFirstRow(p));
        sheet += QStringLiteral("</rowBreaks>");
    }

    PngCache pngs(2.0);
    QString anchors;
    // Picture ids start at 2, because ++id runs before the first use.
    int id = 1;
    for (const GridPicture &pic : grid.pictures())
        anchors += anchorXml(pic, pngs.png(*pic.object), ++id);
    // Without pictures there is no drawing element, drawing part, content-type override or drawing
    // relationship.
    const bool drawing = !anchors.isEmpty();
    if (drawing)
        sheet += QStringLiteral("<drawing r:id=\"rIdDrawing\"/>");
    sheet += QStringLiteral("</worksheet>");

    ZipPackage zip;
    // The drawing override is listed only when the drawing part is added below.
    zip.add(QStringLiteral("[Content_Types].xml"),
            QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                       "<Override PartName=\"/xl/workbook.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                       "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                       "<Override PartName=\"/xl/styles.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>")
                + (drawing ? QByteArray("<Override PartName=\"/xl/drawings/drawing1.xml\" "
                                        "ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>")
                           : QByteArray())
                + "<Override PartName=\"/docProps/core.xml\" "
                  "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/></Types>");
    zip.add(QStringLiteral("_rels/.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"xl/workbook.xml\"/>"
            "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
            "Target=\"docProps/core.xml\"/></Relationships>");
    zip.add(QStringLiteral("docProps/core.xml"),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>%1</dc:title><dc:creator>Solvera</dc:creator>"
                           "</cp:coreProperties>")
                .arg(xmlEscaped(title))
                .toUtf8());
    // One sheet, whose rId1 the workbook's rels resolve to worksheets/sheet1.xml.
    zip.add(QStringLiteral("xl/workbook.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<sheets><sheet name=\"Отчет\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet1.xml\"/>"
            "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/></Relationships>");
    // styles.xml is built here, after every cell has asked for its index, so all of them are in
    // it.
    zip.add(QStringLiteral("xl/styles.xml"), styles.xml());
    zip.add(QStringLiteral("xl/worksheets/sheet1.xml"), sheet.toUtf8());
    if (drawing) {
        zip.add(QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels"),
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rIdDrawing\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing\" "
                "Target=\"../drawings/drawing1.xml\"/></Relationships>");
        zip.add(QStringLiteral("xl/drawings/drawing1.xml"),
                (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                                "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">")
                 + anchors + QStringLiteral("</xdr:wsDr>"))
                    .toUtf8());
        QString rels = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
        // Each entry of pngs gets one relationship and one media file, both named by its index,
        // matching the r:embed in the anchors.
        for (const PngCache::Entry *e : pngs.entries()) {
            rels += QStringLiteral("<Relationship Id=\"rIdImage%1\" "
                                   "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                                   "Target=\"../media/image%1.png\"/>")
                        .arg(e->index);
            zip.add(QStringLiteral("xl/media/image%1.png").arg(e->index), e->png, true);
        }
        zip.add(QStringLiteral("xl/drawings/_rels/drawing1.xml.rels"), (rels + QStringLiteral("</Relationships>")).toUtf8());
    }
    // finish gives no value on failure, and the result is then empty.
    const auto bytes = zip.finish(error);
    return bytes ? *bytes : QByteArray();
}
