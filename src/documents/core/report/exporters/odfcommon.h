#pragma once

#include "cellgrid.h"

#include <QHash>
#include <QString>
#include <QStringList>

class ZipPackage;

// What the OpenDocument text and spreadsheet writers share: the namespaces, automatic styles
// written once per distinct content, cell borders, and the package around content and styles.
namespace odf {

extern const char *const Namespaces; // attributes of the root elements

// Automatic styles: the same properties give the same style name.
class StyleSet
{
public:
    // properties: the style's child elements; family: "table-cell", "paragraph", ...
    QString name(const QString &family, const QString &prefix, const QString &properties, const QString &attributes = {});
    QString xml() const { return m_xml; }

private:
    QHash<QString, QString> m_names;
    QHash<QString, int> m_counts;
    QString m_xml;
};

QString length(double px); // "1.234mm"
// fo:border-left="…" and the like for a cell.
QString borderAttributes(const GridCellStyle &s);
// fo:text-align and style:vertical-align of an alignment.
QString textAlign(Qt::Alignment a);
QString verticalAlign(Qt::Alignment a);
// Font attributes of fo:/style: text properties.
QString textProperties(const QFont &font, const QColor &color, int script = 0);

// Writes the package: mimetype first and stored, the manifest, content, styles, the title and pictures.
void writePackage(ZipPackage &zip, const char *mimetype, const QString &title, const QByteArray &content,
                  const QByteArray &styles, const QList<std::pair<QString, QByteArray>> &pictures);

} // namespace odf
