#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Writes Rich Text Format: paragraphs of formatted runs and tables, for documents and for texts
// that word processors and rich-text controls exchange. Cyrillic and every other character
// outside ASCII go out as \uN with the Windows-1251 byte as the fallback for old readers
// ("?" when the code page has no such character). Lengths are in points.
struct RtfCharFormat
{
    QString family = QStringLiteral("Arial");
    double pointSize = 10;
    bool bold = false, italic = false, underline = false, strikeOut = false;
    QColor color;      // invalid: automatic
    QColor background; // invalid: none
    int script = 0;    // 1 superscript, -1 subscript
};

// How the paragraphs of a list are marked.
enum class RtfListStyle { Bullet, Decimal, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman };

struct RtfParagraphFormat
{
    Qt::Alignment alignment = Qt::AlignLeft; // AlignJustify for justified
    double leftIndent = 0, rightIndent = 0, firstIndent = 0;
    double spaceBefore = 0, spaceAfter = 0;
    double lineHeight = 0; // exact distance of lines; 0 lets the reader choose
    bool pageBreakBefore = false;
    // A list item: the list's number from RtfWriter::addList (0: none), its level from 0 and the
    // marker as readers without lists show it ("•", "2.").
    int list = 0;
    int listLevel = 0;
    QString listText;
};

struct RtfBorder
{
    double width = 0; // 0: none
    QColor color = Qt::black;
};

struct RtfCell
{
    double right = 0; // right edge, from the left margin
    RtfBorder left, rightBorder, top, bottom;
    QColor fill;      // invalid: none
    Qt::Alignment verticalAlignment = Qt::AlignTop;
    enum Merge { NoMerge, MergeFirst, MergeContinue } verticalMerge = NoMerge;
};

struct RtfRow
{
    QList<RtfCell> cells;
    double left = 0;   // of the first cell, from the left margin
    double height = 0; // 0: as the content needs
    bool exactHeight = false;
};

class RtfWriter
{
public:
    RtfWriter();

    // Paper and margins of the document (the default is A4 with 20 mm margins).
    void setPage(const QSizeF &paper, const QMarginsF &margins);

    // A new list, numbered on its own; its number goes into RtfParagraphFormat::list.
    int addList(RtfListStyle style);

    void beginParagraph(const RtfParagraphFormat &format = {});
    void addText(const QString &text, const RtfCharFormat &format = {}); // "\n" is a line break
    void endParagraph();
    // A whole paragraph in one go.
    void addParagraph(const QString &text, const RtfCharFormat &chars = {}, const RtfParagraphFormat &format = {});

    // A table row: beginRow, then for each cell its paragraphs followed by endCell, then endRow.
    // A cell without paragraphs is empty.
    void beginRow(const RtfRow &row);
    void endCell();
    void endRow();

    QByteArray toRtf() const;

    // A text in RTF's escapes.
    static QByteArray escaped(const QString &text);

private:
    int fontIndex(const QString &family);
    int colorIndex(const QColor &c);
    QByteArray paragraphControls(const RtfParagraphFormat &f) const;
    QByteArray borderControls(const char *side, const RtfBorder &b);
    QByteArray listTables() const;

    QSizeF m_paper{595.3, 841.9};
    QMarginsF m_margins{56.7, 56.7, 56.7, 56.7};
    QStringList m_fonts;
    QList<QColor> m_colors;
    QList<RtfListStyle> m_lists;
    QByteArray m_body;
    QByteArray m_paragraph;  // the open paragraph's controls and text
    bool m_inParagraph = false;
    bool m_inRow = false;
    QList<QByteArray> m_cellParagraphs;
};
