/*
 * Turns a template object's attributes into drawing data. The alignment names map to Qt flags,
 * with left and top as the fallback for any value not listed; applyFrame and textBox read frame,
 * fill and text box attributes with their defaults. designLook builds a PreparedObject at the
 * object's own origin according to its type, using those two functions together with the font,
 * colour, layout and picture helpers of the included headers.
 */
#include "objectstyle.h"

#include <QImage>

namespace fr3 {

Qt::Alignment horizontalAlignment(const QString &v)
{
    if (v == QLatin1String("haRight"))
        return Qt::AlignRight;
    if (v == QLatin1String("haCenter"))
        return Qt::AlignHCenter;
    if (v == QLatin1String("haBlock"))
        return Qt::AlignJustify;
    return Qt::AlignLeft;
}

Qt::Alignment verticalAlignment(const QString &v)
{
    if (v == QLatin1String("vaBottom"))
        return Qt::AlignBottom;
    if (v == QLatin1String("vaCenter"))
        return Qt::AlignVCenter;
    return Qt::AlignTop;
}

void applyFrame(const ReportNode &o, PreparedObject &p)
{
    p.frameSides = frameSides(o.attr(QStringLiteral("Frame.Typ")));
    p.frameWidth = o.number(QStringLiteral("Frame.Width"), 1);
    p.frameColor = color(o.attr(QStringLiteral("Frame.Color")), Qt::black);
    // An invalid frame colour clears every side, so no frame is drawn.
    if (!p.frameColor.isValid())
        p.frameSides = 0;
    // Fill.BackColor wins over Color when present; an invalid colour means no fill.
    const QString fill = o.has(QStringLiteral("Fill.BackColor")) ? o.attr(QStringLiteral("Fill.BackColor"))
                                                                  : o.attr(QStringLiteral("Color"));
    p.fill = color(fill, QColor());
}

TextBox textBox(const ReportNode &o)
{
    TextBox box;
    box.width = o.number(QStringLiteral("Width"));
    // Defaults when an attribute is absent: 2 px horizontal gap, 1 px vertical gap, line spacing
    // 2, word wrap on.
    box.gapX = o.number(QStringLiteral("GapX"), 2);
    box.gapY = o.number(QStringLiteral("GapY"), 1);
    box.alignment = horizontalAlignment(o.attr(QStringLiteral("HAlign"))) | verticalAlignment(o.attr(QStringLiteral("VAlign")));
    box.wordWrap = o.flag(QStringLiteral("WordWrap"), true);
    box.lineSpacing = o.number(QStringLiteral("LineSpacing"), 2);
    return box;
}

PreparedObject designLook(const ReportNode &o, const FontSpec &bandFont, QString *caption)
{
    PreparedObject p;
    p.name = o.name();
    p.rect = QRectF(0, 0, o.number(QStringLiteral("Width")), o.number(QStringLiteral("Height")));
    QString what;
    const QString type = o.type;
    // Memo, system memo and rich views all become text objects; rich views read their RTF, the
    // others their memo text.
    if (type == QLatin1String("TfrxMemoView") || type == QLatin1String("TfrxSysMemoView")
        || type == QLatin1String("TfrxRichView")) {
        const FontSpec f = font(o, &bandFont);
        p.kind = PreparedObject::Text;
        p.font = f.font;
        p.textColor = f.color;
        applyFrame(o, p);
        const TextBox box = textBox(o);
        p.alignment = box.alignment;
        RichText rich;
        if (type == QLatin1String("TfrxRichView")) {
            rich = RichText::fromRtf(o.attr(QStringLiteral("RichEdit.Text")), f.font, f.color);
        } else {
            p.text = memoText(o);
            // A memo without text but bound to a field shows the field reference in the
            // "[Dataset."Field"]" form, so the binding is visible on the design page.
            if (p.text.isEmpty() && o.has(QStringLiteral("DataField")))
                p.text = QStringLiteral("[%1.\"%2\"]").arg(o.attr(QStringLiteral("DataSetName")), o.attr(QStringLiteral("DataField")));
            rich = RichText::plain(p.text, f.font, f.color);
        }
        // Both text kinds end up with the plain form of the rich text in p.text.
        p.text = rich.plainText();
        LaidOutText laid = layoutText(rich, box);
        alignVertically(laid, box, p.rect.height());
        p.fragments = laid.fragments;
    } else if (type == QLatin1String("TfrxLineView")) {
        p.kind = PreparedObject::Line;
        p.frameWidth = o.number(QStringLiteral("Frame.Width"), 1);
        p.frameColor = color(o.attr(QStringLiteral("Frame.Color")), Qt::black);
        // A line runs from the top-left to the bottom-right corner of its box; a zero width or
        // height makes it vertical or horizontal.
        p.line = QLineF(QPointF(0, 0), QPointF(p.rect.width(), p.rect.height()));
    } else if (type == QLatin1String("TfrxShapeView")) {
        applyFrame(o, p);
        // Shapes always get all four sides whatever Frame.Typ says; applyFrame still supplies
        // width, colour and fill.
        p.frameSides = 15;
        p.kind = o.attr(QStringLiteral("Shape")) == QLatin1String("skEllipse") ? PreparedObject::Ellipse
                                                                              : PreparedObject::Rectangle;
    } else if (type == QLatin1String("TfrxPictureView")) {
        applyFrame(o, p);
        p.kind = PreparedObject::Picture;
        // A field-bound picture gets no image, only a caption with the field name; an embedded
        // picture that does not decode gets the generic caption.
        if (o.has(QStringLiteral("DataField")))
            what = QStringLiteral("Рисунок: %1").arg(o.attr(QStringLiteral("DataField")));
        else
            p.image = QImage::fromData(pictureBytes(o.attr(QStringLiteral("Picture.PropData"))));
        if (p.image.isNull() && what.isEmpty())
            what = QStringLiteral("Рисунок");
    } else {
        p.kind = PreparedObject::Rectangle;
        // Types the engine does not print are drawn as plain rectangles, captioned with the type
        // name minus its "Tfrx" prefix.
        what = type.startsWith(QLatin1String("Tfrx")) ? type.mid(4) : type;
    }
    if (caption)
        *caption = what;
    return p;
}

} // namespace fr3
