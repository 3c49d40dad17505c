#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// A report definition in the structure of the widely used ".fr3" banded format: an element tree
// (report, pages, bands, objects) whose attributes are kept as written. What the engine, the
// designer and the exporters understand is read through the typed helpers below; anything else
// (elements and attributes of features we do not render, the script) rides along untouched, so a
// template survives a load and save unchanged.
struct ReportNode
{
    QString type; // element name, e.g. "TfrxMemoView"
    std::vector<std::pair<QString, QString>> attributes; // in file order, values as text
    std::vector<ReportNode> children;
    QString text; // character data, rare in this format

    bool has(const QString &name) const;
    QString attr(const QString &name, const QString &fallback = {}) const;
    void setAttr(const QString &name, const QString &value); // appended when new
    void removeAttr(const QString &name);

    // Numbers as designers write them, with "." or ",".
    double number(const QString &name, double fallback = 0) const;
    int integer(const QString &name, int fallback = 0) const;
    bool flag(const QString &name, bool fallback) const; // "True"/"False"
    // Written as designers write them: "." and at most four decimals; "True"/"False".
    void setNumber(const QString &name, double value);
    void setFlag(const QString &name, bool value);
    QString name() const { return attr(QStringLiteral("Name")); }

    const ReportNode *child(const QString &type) const;
    ReportNode *child(const QString &type);
    // Depth-first search by the "Name" attribute.
    const ReportNode *findByName(const QString &name) const;
    ReportNode *findByName(const QString &name);
};

struct ReportVariable
{
    QString name;  // a name beginning with a blank is a category heading
    QString value; // an expression: 'literal', a number, or a word the parameters dialog reads
    bool isCategory() const { return name.startsWith(QLatin1Char(' ')); }
    bool operator==(const ReportVariable &) const = default;
};

struct ReportDatasetRef
{
    QString component; // DataSet: the component name
    QString name;      // DataSetName: the name templates use
};

class Report
{
public:
    Report();

    // Parses the XML text; nullopt with a message when it is not a report definition.
    static std::optional<Report> fromXml(const QByteArray &xml, QString *error = nullptr);
    QByteArray toXml() const;

    ReportNode &root() { return m_root; }
    const ReportNode &root() const { return m_root; }

    QList<ReportVariable> variables() const;
    void setVariables(const QList<ReportVariable> &variables);
    QList<ReportDatasetRef> datasets() const;

    // Report pages (TfrxReportPage) in file order.
    QList<const ReportNode *> pages() const;
    QList<ReportNode *> pages();

    bool doublePass() const;
    QString scriptText() const;

private:
    ReportNode m_root;
};

// Helpers for the units and encodings of the format.
namespace fr3 {

constexpr double PixelsPerMm = 96.0 / 25.4;

// 0x00BBGGRR decimal; negative values are system colours; 0x1FFFFFFF ("clNone") is no colour.
QColor color(const QString &text, const QColor &fallback);
QString colorText(const QColor &c);

// Font of an object: defaults (Arial, Height -13 at 96 dpi, black), then the parent's font when
// ParentFont holds, then the object's own Font.* attributes.
struct FontSpec
{
    QFont font;
    QColor color = Qt::black;
};
FontSpec font(const ReportNode &node, const FontSpec *parent);
// Writes the font as the object's own (ParentFont off): name, height, style bits, colour, charset.
void setFont(ReportNode &node, const FontSpec &font);

// A number as the format writes it: "." as separator, at most four decimals, no trailing zeros.
QString numberText(double value);

// Frame.Typ as bits 1 left, 2 right, 4 top, 8 bottom; also the "[ftLeft,ftTop]" set notation.
int frameSides(const QString &text);

// Picture.PropData: hex of the designer's stream (class name, optional size, image bytes).
QByteArray pictureBytes(const QString &propData);
QString pictureProp(const QByteArray &png);

// Text of a memo: Text, Memo.Text, Memo.UTF8W or Memo.UTF8, in that order.
QString memoText(const ReportNode &node);

// A report a designer would start with: one empty A4 page with 10 mm margins.
Report emptyReport();

} // namespace fr3
