#pragma once

#include "preparedpages.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QString>

#include <optional>

// What the writers of the document and spreadsheet formats share: the laid-out lines of a text
// object read back as runs and paragraphs, numbers recognised in their shown form, units, and
// pictures as PNG.
namespace exportcommon {

// Units: prepared pages are in pixels at 96 dpi.
constexpr double PointsPerPixel = 72.0 / 96.0;
inline int twips(double px) { return qRound(px * 15.0); }          // 1/1440 inch
inline qint64 emu(double px) { return qRound64(px * 9525.0); }     // 1/914400 inch
inline QString mm(double px) { return QString::number(px * 25.4 / 96.0, 'f', 3) + QStringLiteral("mm"); }

// The font size in the half points word processors take, rounded down: a line then never grows
// wider than it was laid out (9.75 pt, Arial's usual 13 px, becomes 9.5 pt rather than 10).
int halfPoints(const QFont &font);

// A run of text in one format; script 1 superscript, -1 subscript.
struct TextRun
{
    QString text;
    QFont font;
    QColor color;
    int script = 0;
};

// One laid-out line of a text object, in the object's coordinates.
struct TextLine
{
    double baseline = 0;
    double ascent = 0, descent = 0;
    double left = 0, right = 0; // of the ink, from the object's left
    bool stretched = false;      // a justified line that was spread to the full width
    bool rtl = false;            // of a right-to-left paragraph
    QList<TextRun> runs;         // in reading order
};

// A paragraph as a word processor would hold it: the lines of the prepared text, except that the
// spread lines of a justified text join the line that ends them, so the reader justifies them.
struct TextParagraph
{
    QList<TextRun> runs;
    Qt::Alignment alignment = Qt::AlignLeft; // as on paper, whatever the direction
    double lineHeight = 0; // distance of baselines, px
    bool rtl = false;      // a right-to-left paragraph
};

// The report's pages in order; false with a message when it has none, which no format can hold.
bool pagesOf(const PreparedReport &report, QList<const PreparedPage *> *pages, QString *error);

QList<TextLine> textLines(const PreparedObject &o);
// Indents of a paragraph in a table cell, px: the text's gap on the side it is aligned to, and a
// little room beyond the cell on the other, since word processors in their compatible layout
// measure lines a few pixels wider than we do and would wrap a line that fills its cell.
QMarginsF cellIndents(Qt::Alignment alignment);
QList<TextParagraph> textParagraphs(const PreparedObject &o);
QString lineText(const TextLine &line);
// The shown text, one line per laid-out line.
QString shownText(const PreparedObject &o);
// The font of most of the text (the object's font when it shows none).
QFont mainFont(const PreparedObject &o);
QColor mainColor(const PreparedObject &o);

// A number written as a number: its value and the format it was shown in ("1 234,50" → two
// decimals, grouped). nullopt when the text is not exactly the object's numeric value.
struct ShownNumber
{
    double value = 0;
    int decimals = 0;
    bool grouped = false;
    QString excelFormat() const; // "#,##0.00"
};
std::optional<ShownNumber> shownNumber(const PreparedObject &o);

QString hexColor(const QColor &c); // "RRGGBB"
QString xmlEscaped(const QString &text); // for text and attribute values; drops characters XML forbids

// Pictures: each distinct picture once, as PNG at 96 dpi metadata, at most maxScale times its
// shown size (the prepared picture is at print resolution).
class PngCache
{
public:
    explicit PngCache(double maxScale = 300.0 / 96.0) : m_maxScale(maxScale) {}
    struct Entry
    {
        int index = 0; // 1, 2, ... in order of first use
        QByteArray png;
        QSize size;
    };
    const Entry &png(const PreparedObject &picture);
    QList<const Entry *> entries() const;

private:
    double m_maxScale;
    QHash<QString, Entry> m_entries;
    QList<QString> m_order;
};

} // namespace exportcommon
