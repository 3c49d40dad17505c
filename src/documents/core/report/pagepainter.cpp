/*
 * Paints a prepared page's objects in list order with one painter, so later objects cover earlier
 * ones. Painter state is saved before and restored after the page. Text fragments share a cached
 * font and colour so the painter is only changed when a fragment differs, and every object that
 * sets its own pen clears the cached colour.
 */
#include "pagepainter.h"

#include "textlayout.h"

#include <QPaintDevice>
#include <QPainter>

namespace {

void drawFrame(QPainter &p, const PreparedObject &o)
{
    // Nothing is drawn without a side or with an invalid colour; the value 15 draws one rectangle,
    // other values draw each set side as its own line.
    if (!o.frameSides || !o.frameColor.isValid())
        return;
    QPen pen(o.frameColor, o.frameWidth);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    const QRectF r = o.rect;
    if (o.frameSides == 15) {
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        return;
    }
    if (o.frameSides & 1)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (o.frameSides & 2)
        p.drawLine(r.topRight(), r.bottomRight());
    if (o.frameSides & 4)
        p.drawLine(r.topLeft(), r.topRight());
    if (o.frameSides & 8)
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

} // namespace

void paintPreparedPage(QPainter &p, const PreparedPage &page)
{
    // The device's vertical dpi, or 96 without a device, goes to fontForDevice on every font
    // change.
    const double dpi = p.device() ? p.device()->logicalDpiY() : 96;
    p.save();
    p.setLayoutDirection(Qt::LeftToRight);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Changing the painter's font is costly for the PDF writer: only on a change.
    QFont lastFont;
    QColor lastColor;
    bool fontSet = false;
    for (const PreparedObject &o : page.objects) {
        switch (o.kind) {
        case PreparedObject::Text:
            if (o.fill.isValid())
                p.fillRect(o.rect, o.fill);
            for (const TextFragment &f : o.fragments) {
                if (!fontSet || !(f.font == lastFont)) {
                    lastFont = f.font;
                    fontSet = true;
                    p.setFont(fontForDevice(f.font, dpi));
                }
                // The pen is also reset when the current pen is NoPen, as a shape can leave it.
                if (f.color != lastColor || p.pen().style() == Qt::NoPen) {
                    lastColor = f.color;
                    p.setPen(f.color);
                }
                // Right-to-left runs are drawn in their direction from their left end.
                const Qt::LayoutDirection direction = f.rtl ? Qt::RightToLeft : Qt::LeftToRight;
                if (p.layoutDirection() != direction)
                    p.setLayoutDirection(direction);
                p.drawText(o.rect.topLeft() + f.pos, f.text);
            }
            drawFrame(p, o);
            // drawFrame may have changed the pen, so the cached colour is cleared to force setPen
            // for the next text.
            lastColor = QColor();
            break;
        case PreparedObject::Line: {
            QPen pen(o.frameColor, o.frameWidth);
            p.setPen(pen);
            p.drawLine(o.line);
            break;
        }
        case PreparedObject::Rectangle:
        case PreparedObject::Ellipse:
            // Ellipses use the frame pen for any non-zero sides. Rectangles with a full frame or a
            // fill are drawn with drawRect, outlined only for a full frame; partial frames are
            // drawn over the fill by drawFrame.
            p.setBrush(o.fill.isValid() ? QBrush(o.fill) : QBrush(Qt::NoBrush));
            p.setPen(o.frameSides ? QPen(o.frameColor, o.frameWidth) : QPen(Qt::NoPen));
            if (o.kind == PreparedObject::Ellipse)
                p.drawEllipse(o.rect);
            else if (o.frameSides == 15 || o.fill.isValid()) {
                p.setPen(o.frameSides == 15 ? QPen(o.frameColor, o.frameWidth) : QPen(Qt::NoPen));
                p.drawRect(o.rect);
                if (o.frameSides != 15)
                    drawFrame(p, o);
            } else {
                drawFrame(p, o);
            }
            break;
        case PreparedObject::Picture:
            // The image is scaled into rect.
            p.drawImage(o.rect, o.image);
            break;
        }
        // Every other kind sets its own pen, so the next text must set its colour again.
        if (o.kind != PreparedObject::Text)
            lastColor = QColor();
    }
    p.restore();
}
