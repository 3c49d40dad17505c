/*
 * Shared pieces for the OpenDocument text and spreadsheet writers. StyleSet collects automatic
 * styles: each distinct family and content gets one name, and its XML is gathered for the caller
 * to place in office:automatic-styles. The small helpers turn cell borders, fills, alignment and
 * fonts into fo:/style: attribute strings that the writers drop into those style contents.
 * writePackage then puts the finished content.xml and styles.xml into the zip, together with the
 * manifest, meta.xml and the PNG pictures.
 */
#include "odfcommon.h"

#include "exportcommon.h"
#include "zippackage.h"

namespace odf {

// Written onto every root element here, including meta.xml, so that any prefix used in the
// generated XML is declared; office:version is fixed to 1.3, matching the manifest.
const char *const Namespaces =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
    "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" office:version=\"1.3\"";

// Returns an existing name when the same content was seen before, otherwise numbers a new one per
// prefix and appends its XML. For example, the first distinct "ce" style becomes "ce1", an
// identical request returns "ce1" again, and the next distinct one becomes "ce2".
QString StyleSet::name(const QString &family, const QString &prefix, const QString &properties, const QString &attributes)
{
    // The key holds family, attributes and properties but not the prefix, so a later request with
    // equal content under another prefix gets the earlier name; '|' keeps the parts apart.
    const QString key = family + QLatin1Char('|') + attributes + QLatin1Char('|') + properties;
    auto it = m_names.constFind(key);
    if (it != m_names.constEnd())
        return *it;
    // Counters are kept per prefix, so "co", "ro" and "ce" styles each count from 1 on their own.
    const QString name = prefix + QString::number(++m_counts[prefix]);
    m_xml += QStringLiteral("<style:style style:name=\"%1\" style:family=\"%2\"%3>%4</style:style>")
                 .arg(name, family, attributes.isEmpty() ? QString() : QLatin1Char(' ') + attributes, properties);
    m_names.insert(key, name);
    return name;
}

// All ODF lengths go through the shared millimetre conversion, so both writers size pages, columns
// and frames alike.
QString length(double px)
{
    return exportcommon::mm(px);
}

namespace {

// A zero or negative width means no border line; otherwise the width is turned from pixels into
// points with two decimals, solid, in the border's hex colour.
QString border(const GridBorder &b)
{
    if (b.width <= 0)
        return QStringLiteral("none");
    return QStringLiteral("%1pt solid #%2")
        .arg(QString::number(b.width * exportcommon::PointsPerPixel, 'f', 2), exportcommon::hexColor(b.color));
}

} // namespace

QString borderAttributes(const GridCellStyle &s)
{
    QString a = QStringLiteral("fo:border-left=\"%1\" fo:border-right=\"%2\" fo:border-top=\"%3\" fo:border-bottom=\"%4\"")
                    .arg(border(s.left), border(s.right), border(s.top), border(s.bottom));
    // An invalid fill colour is written as transparent, so every cell style carries an explicit
    // background.
    a += QStringLiteral(" fo:background-color=\"%1\"")
             .arg(s.fill.isValid() ? QLatin1Char('#') + exportcommon::hexColor(s.fill) : QStringLiteral("transparent"));
    return a;
}

// Flags are tested in a fixed order: justify wins over centre, centre over right, and left or no
// horizontal flag gives "start".
QString textAlign(Qt::Alignment a)
{
    return (a & Qt::AlignJustify) ? QStringLiteral("justify")
        : (a & Qt::AlignHCenter)  ? QStringLiteral("center")
        : (a & Qt::AlignRight)    ? QStringLiteral("end")
                                  : QStringLiteral("start");
}

// Vertical centre wins over bottom; anything else, including no vertical flag, is top.
QString verticalAlign(Qt::Alignment a)
{
    return (a & Qt::AlignVCenter) ? QStringLiteral("middle") : (a & Qt::AlignBottom) ? QStringLiteral("bottom") : QStringLiteral("top");
}

// Builds text-properties attributes; attributes for bold, italic, underline, strike-out, colour
// and script are added only when set.
QString textProperties(const QFont &font, const QColor &color, int script)
{
    // Fonts sized in pixels report no point size, so the pixel size is converted to points
    // instead.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * exportcommon::PointsPerPixel;
    QString a = QStringLiteral("fo:font-family=\"%1\" fo:font-size=\"%2pt\" style:letter-kerning=\"true\"")
                    .arg(exportcommon::xmlEscaped(font.family()), QString::number(points, 'g', 4));
    if (font.bold())
        a += QStringLiteral(" fo:font-weight=\"bold\"");
    if (font.italic())
        a += QStringLiteral(" fo:font-style=\"italic\"");
    if (font.underline())
        a += QStringLiteral(" style:text-underline-style=\"solid\" style:text-underline-width=\"auto\" "
                            "style:text-underline-color=\"font-color\"");
    if (font.strikeOut())
        a += QStringLiteral(" style:text-line-through-style=\"solid\"");
    if (color.isValid())
        a += QStringLiteral(" fo:color=\"#%1\"").arg(exportcommon::hexColor(color));
    // A positive script raises the text, a negative one lowers it, both shrunk to 58%; zero leaves
    // the position unchanged.
    if (script)
        a += QStringLiteral(" style:text-position=\"%1 58%\"").arg(script > 0 ? QLatin1String("super") : QLatin1String("sub"));
    return a;
}

// The zip entries are added in a fixed order, and mimetype must come first. Pictures are listed in
// the manifest and stored under the names given, and those names must match the hrefs in
// content.xml.
void writePackage(ZipPackage &zip, const char *mimetype, const QString &title, const QByteArray &content,
                  const QByteArray &styles, const QList<std::pair<QString, QByteArray>> &pictures)
{
    // The last argument marks an entry as stored; mimetype and the already compressed PNGs use it.
    zip.add(QStringLiteral("mimetype"), mimetype, true);
    QString manifest = QStringLiteral(
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
                           "manifest:version=\"1.3\">"
                           "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" manifest:media-type=\"%1\"/>"
                           "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
                           "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
                           "<manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>")
                           .arg(QLatin1String(mimetype));
    for (const auto &[name, bytes] : pictures)
        manifest += QStringLiteral("<manifest:file-entry manifest:full-path=\"%1\" manifest:media-type=\"image/png\"/>").arg(name);
    manifest += QStringLiteral("</manifest:manifest>");
    zip.add(QStringLiteral("META-INF/manifest.xml"), manifest.toUtf8());
    zip.add(QStringLiteral("content.xml"), content);
    zip.add(QStringLiteral("styles.xml"), styles);
    zip.add(QStringLiteral("meta.xml"),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta %1><office:meta>"
                           "<dc:title>%2</dc:title><meta:generator>Solvera</meta:generator></office:meta>"
                           "</office:document-meta>")
                .arg(QLatin1String(Namespaces), exportcommon::xmlEscaped(title))
                .toUtf8());
    for (const auto &[name, bytes] : pictures)
        zip.add(name, bytes, true);
}

} // namespace odf
