#pragma once

#include "preparedpages.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QString>

#include <vector>

class QPaintDevice;

// Formatted text of report objects and its line layout with the real font metrics. Texts come
// plain, with the few HTML tags templates use (b, i, u, s, sub, sup, br, font color), or as RTF.
struct TextSpan
{
    qsizetype start = 0;
    qsizetype length = 0;
    QFont font;
    QColor color;
    int script = 0; // 1 superscript, -1 subscript
};

struct RichText
{
    QString text;        // line breaks as QChar::LineSeparator
    QList<TextSpan> spans; // cover the text in order
    Qt::Alignment alignment; // set by RTF paragraphs (\qc, \qr, \qj); 0 when the text does not say

    static RichText plain(const QString &text, const QFont &font, const QColor &color);
    static RichText fromHtmlTags(const QString &text, const QFont &font, const QColor &color);
    static RichText fromRtf(const QString &rtf, const QFont &font, const QColor &color);

    QString plainText() const; // with "\n" for breaks
};

struct TextBox
{
    double width = 0;  // of the object
    double gapX = 2, gapY = 1;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop; // AlignJustify for the block alignment
    bool wordWrap = true;
    double lineSpacing = 2;
};

struct LaidOutText
{
    QList<TextFragment> fragments; // relative to the object's top left, top-aligned
    double height = 0;             // the text's height including both vertical gaps
};

// Single-format lines measured once per preparation: quantities, units and the headers of every
// page come back on many rows, and measuring a text shapes it anew each time.
class LineMeasure
{
public:
    struct Line
    {
        double width = 0, ascent = 0, descent = 0;
    };
    Line measure(const QFont &font, const QString &text);

private:
    struct Face
    {
        QFont font;
        QFontMetricsF metrics;
        QHash<QString, double> widths;
    };
    std::vector<Face> m_faces; // a report uses a few
};

LaidOutText layoutText(const RichText &text, const TextBox &box, LineMeasure *measure = nullptr);

// Moves top-aligned fragments for the vertical alignment in an object of the given height and
// drops lines that begin below it.
void alignVertically(LaidOutText &laid, const TextBox &box, double objectHeight);

// The 96-dpi device texts are measured on, whatever the screen.
const QPaintDevice *device96();

// Point size of a font as it must be set on a device of the given resolution so that its glyphs
// match the 96-dpi layout.
QFont fontForDevice(const QFont &font, double deviceDpi);
