#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

// The result of preparing a report: pages of positioned primitives in pixels at 96 dpi, page
// coordinates from the paper's top left corner. Every exporter and the preview draw from these,
// so that all formats show the same lines, breaks and pictures.

// A run of text in one format on one laid-out line; pos is its baseline start relative to the
// object's top left corner.
struct TextFragment
{
    QString text;
    QFont font;
    QColor color;
    QPointF pos;
    double width = 0;
    // Right-to-left text: the fragment is drawn right to left from its left end at pos, its text
    // in reading order; rtlParagraph tells that its line belongs to a right-to-left paragraph.
    // The lines of text with right-to-left letters keep every character in their fragments,
    // blanks too.
    bool rtl = false;
    bool rtlParagraph = false;
};

struct PreparedObject
{
    enum Kind { Text, Line, Rectangle, Ellipse, Picture };
    Kind kind = Text;
    QString name;   // the template object's name
    QRectF rect;    // bounds on the page

    // Frame (bits 1 left, 2 right, 4 top, 8 bottom) and fill; an invalid colour is no fill.
    int frameSides = 0;
    double frameWidth = 1;
    QColor frameColor = Qt::black;
    QColor fill;

    // Text: the whole text as evaluated, its base font and alignment, and the laid-out runs.
    QString text;
    QFont font;
    QColor textColor = Qt::black;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    QList<TextFragment> fragments;
    QVariant value; // the single value of a text that is one expression (numbers stay numbers)

    // Line: from p1 to p2 in page coordinates.
    QLineF line;

    // Picture, drawn into rect (already fitted).
    QImage image;
};

struct PreparedPage
{
    QSizeF size;            // the paper, px at 96 dpi
    QList<PreparedObject> objects;
};

struct PreparedReport
{
    QList<PreparedPage> pages;
    QStringList errors; // expressions that could not be evaluated, each once
};
