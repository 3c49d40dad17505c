#include "icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The tools share one tile and one line weight; drawn on a 32-unit square.
const QColor Tile(47, 109, 181);
const QColor Ink(255, 255, 255);

void drawTile(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Tile);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
}

QPen inkPen(qreal width = 2.2)
{
    return QPen(Ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void drawGlyph(QPainter &p, Glyph glyph)
{
    switch (glyph) {
    case Glyph::Application:
        p.setBrush(Qt::white);
        p.setPen(QPen(QColor(180, 30, 40), 1.5));
        p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 30, 45));
        p.drawRect(QRectF(13, 6, 6, 20));
        p.drawRect(QRectF(6, 13, 20, 6));
        return;
    case Glyph::Projects:
        drawTile(p);
        p.setPen(inkPen());
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(9, 6, 14, 20), 2, 2);
        for (qreal y : {12.0, 16.0, 20.0})
            p.drawLine(QPointF(12.5, y), QPointF(19.5, y));
        return;
    case Glyph::Catalogue: {
        drawTile(p);
        p.setPen(inkPen());
        p.setBrush(Qt::NoBrush);
        QPainterPath box;
        box.moveTo(16, 6);
        box.lineTo(25, 10.5);
        box.lineTo(25, 21.5);
        box.lineTo(16, 26);
        box.lineTo(7, 21.5);
        box.lineTo(7, 10.5);
        box.closeSubpath();
        box.moveTo(7, 10.5);
        box.lineTo(16, 15);
        box.lineTo(25, 10.5);
        box.moveTo(16, 15);
        box.lineTo(16, 26);
        p.drawPath(box);
        return;
    }
    case Glyph::Customers:
        drawTile(p);
        p.setPen(Qt::NoPen);
        p.setBrush(Ink);
        p.drawEllipse(QPointF(12, 11.5), 3.5, 3.5);
        p.drawEllipse(QPointF(21, 11.5), 3.5, 3.5);
        p.drawPie(QRectF(5.5, 16, 13, 14), 0, 180 * 16);
        p.drawPie(QRectF(14.5, 16, 13, 14), 0, 180 * 16);
        return;
    case Glyph::Knowledge: {
        drawTile(p);
        p.setPen(inkPen());
        p.setBrush(Qt::NoBrush);
        QPainterPath book;
        book.moveTo(16, 10);
        book.cubicTo(13, 8, 9, 8, 6, 9);
        book.lineTo(6, 23);
        book.cubicTo(9, 22, 13, 22, 16, 24);
        book.cubicTo(19, 22, 23, 22, 26, 23);
        book.lineTo(26, 9);
        book.cubicTo(23, 8, 19, 8, 16, 10);
        book.lineTo(16, 24);
        p.drawPath(book);
        return;
    }
    case Glyph::More: {
        p.setPen(QPen(QColor(90, 90, 90), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        for (qreal x : {9.0, 17.0}) {
            const QPointF points[] = {{x, 9}, {x + 6, 16}, {x, 23}};
            p.drawPolyline(points, 3);
        }
        return;
    }
    case Glyph::Warehouse: {
        drawTile(p);
        p.setPen(inkPen());
        p.setBrush(Qt::NoBrush);
        QPainterPath house;
        house.moveTo(6, 14);
        house.lineTo(16, 7);
        house.lineTo(26, 14);
        house.moveTo(8.5, 12.5);
        house.lineTo(8.5, 25);
        house.lineTo(23.5, 25);
        house.lineTo(23.5, 12.5);
        p.drawPath(house);
        p.drawRect(QRectF(13, 18, 6, 7));
        return;
    }
    }
}

class GlyphEngine final : public QIconEngine
{
public:
    explicit GlyphEngine(Glyph glyph) : m_glyph(glyph) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 32.0, rect.height() / 32.0);
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        drawGlyph(*painter, m_glyph);
        painter->restore();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pm(size * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    QIconEngine *clone() const override { return new GlyphEngine(m_glyph); }
    QString key() const override { return QStringLiteral("solvera-glyph"); }

private:
    Glyph m_glyph;
};

} // namespace

QIcon glyphIcon(Glyph glyph)
{
    return QIcon(new GlyphEngine(glyph));
}
