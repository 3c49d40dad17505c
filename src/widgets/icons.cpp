/*
 * Draws every glyph as vector shapes on a 32-unit square and wraps it in an icon engine, so an
 * icon is painted fresh at whatever size and device pixel ratio it is asked for. glyphIcon returns
 * a QIcon backed by GlyphEngine. The engine scales the painter so that 32 units fill the target
 * rectangle, then calls drawGlyph, which picks the colours and shapes for each glyph.
 * glyphForStandardIcon maps the style's standard pixmaps onto glyphs.
 */
#include "icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include <utility>

namespace {

// The tools share one tile and one line weight; drawn on a 32-unit square.
const QColor Tile(47, 109, 181);
const QColor Ink(255, 255, 255);
// Dialog buttons and message boxes: yes, no, take care.
const QColor Good(46, 139, 87);
const QColor Bad(196, 43, 54);
const QColor Caution(240, 178, 42);

void drawTile(QPainter &p)
{
    // With no pen, the tile is a filled rounded square without an outline. Spanning 1 to 31 leaves
    // a one-unit margin inside the 32-unit square.
    p.setPen(Qt::NoPen);
    p.setBrush(Tile);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
}

QPen inkPen(qreal width = 2.2)
{
    // Round caps and joins soften line ends. At 2.2 units, the line is 1.1 pixels wide in a
    // 16-pixel icon and 2.2 pixels in a 32-pixel one.
    return QPen(Ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// An arrow from one point to another with the pen set now.
void drawArrow(QPainter &p, QPointF from, QPointF to)
{
    p.drawLine(from, to);
    // The head is built from the tip backwards: shaft runs from `to` toward `from`, so each 6-unit
    // barb starts at the tip and is turned 35 degrees to either side of the shaft.
    const QLineF shaft(to, from);
    for (qreal turn : {35.0, -35.0}) {
        QLineF head = shaft;
        head.setLength(6);
        head.setAngle(shaft.angle() + turn);
        p.drawLine(head);
    }
}

// An open tray along the bottom of the square.
void drawTray(QPainter &p)
{
    p.setBrush(Qt::NoBrush);
    // Left side, floor, right side: an open U from y 18 down to 25, leaving the top open for an
    // arrow to pass through.
    const QPointF tray[] = {{7, 18}, {7, 25}, {25, 25}, {25, 18}};
    p.drawPolyline(tray, 4);
}

void drawGlyph(QPainter &p, Glyph glyph)
{
    switch (glyph) {
    case Glyph::Application:
        // This glyph has no tile: a white rounded square with a red outline, and then two crossing
        // bars, 6 units thick and 20 long, meeting at the centre.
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
        // The outline is a hexagon. The next subpaths add the two top edges meeting at (16, 15)
        // and the edge from there down to the base, so a single drawPath gives a box seen from a
        // corner.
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
        // Angles are in sixteenths of a degree, so 0 to 180 * 16 fills the upper half of the
        // ellipse, forming the shoulders below each head.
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
        // Grey and without a tile: two chevrons 8 units apart.
        p.setPen(QPen(QColor(90, 90, 90), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        for (qreal x : {9.0, 17.0}) {
            const QPointF points[] = {{x, 9}, {x + 6, 16}, {x, 23}};
            p.drawPolyline(points, 3);
        }
        return;
    }
    case Glyph::User:
        drawTile(p);
        p.setPen(Qt::NoPen);
        p.setBrush(Ink);
        p.drawEllipse(QPointF(16, 11.5), 4.5, 4.5);
        p.drawPie(QRectF(7.5, 17.5, 17, 16), 0, 180 * 16);
        return;
    case Glyph::Company:
        drawTile(p);
        p.setPen(inkPen());
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(9, 7, 14, 18));
        for (qreal y : {11.5, 15.5})
            for (qreal x : {13.0, 19.0})
                p.drawPoint(QPointF(x, y));
        p.drawLine(QPointF(16, 20.5), QPointF(16, 25));
        return;
    case Glyph::Exit: {
        drawTile(p);
        p.setPen(inkPen());
        p.setBrush(Qt::NoBrush);
        QPainterPath door;
        door.moveTo(17, 8);
        door.lineTo(9, 8);
        door.lineTo(9, 24);
        door.lineTo(17, 24);
        p.drawPath(door);
        drawArrow(p, QPointF(14, 16), QPointF(25, 16));
        return;
    }
    case Glyph::Import:
        drawTile(p);
        p.setPen(inkPen());
        drawTray(p);
        // The arrow points down from 6 to 19, into the tray whose floor is at 25.
        drawArrow(p, QPointF(16, 6), QPointF(16, 19));
        return;
    case Glyph::Types: {
        drawTile(p);
        p.setPen(inkPen());
        p.setBrush(Qt::NoBrush);
        QPainterPath tag;
        tag.moveTo(7, 7);
        tag.lineTo(16, 7);
        tag.lineTo(26, 17);
        tag.lineTo(17, 26);
        tag.lineTo(7, 16);
        tag.closeSubpath();
        p.drawPath(tag);
        // A small ring for the tag's hole. The brush was cleared above, so it stays hollow.
        p.drawEllipse(QPointF(12, 12), 1.5, 1.5);
        return;
    }
    case Glyph::Currency: {
        drawTile(p);
        p.setPen(inkPen());
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(16, 16), 10, 10);
        QPainterPath rouble;
        // The stem runs from (14, 23) up to 10, and a cubic bowl closes back at (18, 16). A bar
        // continues left to 11.5 at the bowl's height, and a separate stroke at 19.5 is the lower
        // bar.
        rouble.moveTo(14, 23);
        rouble.lineTo(14, 10);
        rouble.lineTo(18, 10);
        rouble.cubicTo(21.5, 10, 21.5, 16, 18, 16);
        rouble.lineTo(11.5, 16);
        rouble.moveTo(11.5, 19.5);
        rouble.lineTo(18.5, 19.5);
        p.drawPath(rouble);
        return;
    }
    case Glyph::Templates: {
        drawTile(p);
        p.setPen(inkPen());
        p.setBrush(Qt::NoBrush);
        QPainterPath sheet;
        sheet.moveTo(18, 6);
        sheet.lineTo(9, 6);
        sheet.lineTo(9, 26);
        sheet.lineTo(23, 26);
        sheet.lineTo(23, 11);
        sheet.closeSubpath();
        sheet.moveTo(18, 6);
        sheet.lineTo(18, 11);
        sheet.lineTo(23, 11);
        p.drawPath(sheet);
        p.drawLine(QPointF(12.5, 16), QPointF(19.5, 16));
        p.drawLine(QPointF(12.5, 20.5), QPointF(19.5, 20.5));
        return;
    }
    case Glyph::Settings:
        drawTile(p);
        p.setPen(inkPen());
        // Each slider is a line, then a knob filled with the tile colour and outlined in ink, so
        // the line seems to pass under the knob. The knob positions 19, 12 and 21 stagger the
        // three sliders.
        for (const auto &[y, knob] : {std::pair{10.0, 19.0}, std::pair{16.0, 12.0}, std::pair{22.0, 21.0}}) {
            p.drawLine(QPointF(7, y), QPointF(25, y));
            p.setBrush(Tile);
            p.drawEllipse(QPointF(knob, y), 2.5, 2.5);
        }
        return;
    case Glyph::Database: {
        drawTile(p);
        p.setPen(inkPen());
        p.setBrush(Qt::NoBrush);
        // The top ellipse has its centre at y 9, where the sides start. Each arcTo with start 180
        // and sweep 180 runs from the left point through the bottom to the right, giving the base
        // at 23 and a middle band at 16.
        p.drawEllipse(QRectF(8, 6, 16, 6));
        QPainterPath body;
        body.moveTo(8, 9);
        body.lineTo(8, 23);
        body.arcTo(QRectF(8, 20, 16, 6), 180, 180);
        body.lineTo(24, 9);
        body.moveTo(8, 16);
        body.arcTo(QRectF(8, 13, 16, 6), 180, 180);
        p.drawPath(body);
        return;
    }
    case Glyph::Log:
        drawTile(p);
        p.setPen(inkPen());
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(8.5, 7.5, 15, 18.5), 2, 2);
        p.drawLine(QPointF(13, 6.5), QPointF(19, 6.5));
        for (qreal y : {13.0, 17.0, 21.0})
            p.drawLine(QPointF(12, y), QPointF(20, y));
        return;
    case Glyph::Overview:
        drawTile(p);
        p.setPen(inkPen());
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(7, 25.5), QPointF(25, 25.5));
        // The bars rise from the baseline at 25.5 to 16, 9 and 13, giving heights of 9.5, 16.5 and
        // 12.5.
        p.drawRect(QRectF(9, 16, 4, 9.5));
        p.drawRect(QRectF(14.5, 9, 4, 16.5));
        p.drawRect(QRectF(20, 13, 4, 12.5));
        return;
    case Glyph::Style:
        drawTile(p);
        p.setPen(inkPen());
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(16, 16), 9, 9);
        p.setBrush(Ink);
        // The pie starts at 90 degrees (the top) and sweeps 180 degrees counterclockwise, which
        // fills the left half of the outlined circle.
        p.drawPie(QRectF(7, 7, 18, 18), 90 * 16, 180 * 16);
        return;
    case Glyph::Ok: {
        // Dialog glyphs have no tile and use a heavier 3.5-unit pen. The tick runs down from (7,
        // 17) to (13, 23) and then up to (25, 9).
        p.setPen(QPen(Good, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF tick[] = {{7, 17}, {13, 23}, {25, 9}};
        p.drawPolyline(tick, 3);
        return;
    }
    case Glyph::Cancel:
        p.setPen(QPen(Bad, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 9), QPointF(23, 23));
        p.drawLine(QPointF(23, 9), QPointF(9, 23));
        return;
    case Glyph::Save:
        p.setPen(QPen(Tile, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        drawArrow(p, QPointF(16, 5), QPointF(16, 21));
        p.drawLine(QPointF(7, 26), QPointF(25, 26));
        return;
    case Glyph::Open:
        p.setPen(QPen(Tile, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        drawTray(p);
        drawArrow(p, QPointF(16, 20), QPointF(16, 5));
        return;
    case Glyph::Again: {
        p.setPen(QPen(Tile, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // The arc starts at 100 degrees, just left of the top, and sweeps 290 degrees
        // counterclockwise to 30 degrees, leaving a 70-degree gap at the upper right. The polyline
        // draws the arrowhead near the arc's start point, about (14.3, 6.2).
        p.drawArc(QRectF(6, 6, 20, 20), 100 * 16, 290 * 16);
        const QPointF head[] = {{10, 4}, {15.5, 6.5}, {11.5, 11}};
        p.drawPolyline(head, 3);
        return;
    }
    case Glyph::Information:
    case Glyph::Question:
    case Glyph::Critical:
        p.setPen(Qt::NoPen);
        // Information and Question share the blue disc, and Critical takes red. A radius of 14
        // fills nearly the whole square.
        p.setBrush(glyph == Glyph::Critical ? Bad : Tile);
        p.drawEllipse(QPointF(16, 16), 14, 14);
        p.setPen(QPen(Ink, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        if (glyph == Glyph::Information) {
            p.drawLine(QPointF(16, 14), QPointF(16, 23));
            // A single point drawn with the round-capped 3.5 pen makes the dot of the "i".
            p.drawPoint(QPointF(16, 8.5));
        } else if (glyph == Glyph::Question) {
            QPainterPath mark;
            mark.moveTo(11, 12);
            mark.cubicTo(11, 5.5, 21, 5.5, 21, 11.5);
            mark.cubicTo(21, 15.5, 16, 15, 16, 19);
            p.drawPath(mark);
            p.drawPoint(QPointF(16, 24));
        } else {
            p.drawLine(QPointF(11, 11), QPointF(21, 21));
            p.drawLine(QPointF(21, 11), QPointF(11, 21));
        }
        return;
    case Glyph::Warning: {
        // The triangle is filled and outlined in amber, and the round joins soften its corners. A
        // dark pen then draws the mark on top.
        p.setPen(QPen(Caution, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Caution);
        const QPointF triangle[] = {{16, 3}, {30, 28}, {2, 28}};
        p.drawPolygon(triangle, 3);
        p.setPen(QPen(QColor(40, 30, 0), 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 11), QPointF(16, 19));
        p.drawPoint(QPointF(16, 24));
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
        // Save and restore bracket the transform, antialiasing and opacity changes, so the
        // caller's painter comes back as it was handed in.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        // Maps 32 units onto the rectangle. For a 24 × 24 rectangle, each unit is 0.75 pixels, and
        // a non-square rectangle stretches the glyph.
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
    // Qt 6.4 asks for the size in device pixels: a 32 × 32 icon on a screen at 2 is 64 × 64.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pm(size);
        pm.setDevicePixelRatio(scale);
        // A new pixmap's contents are undefined, and glyphs without a tile leave most of the
        // square unpainted, so the pixmap is cleared first.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        // Dividing by the scale turns the device size back into logical units. At scale 2, a
        // 64-pixel pixmap gets a 32-unit rectangle, and the pixmap's device pixel ratio makes
        // those units cover all 64 pixels.
        paint(&p, QRect(QPoint(0, 0), (QSizeF(size) / scale).toSize()), mode, state);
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
    // The QIcon takes ownership of the new engine.
    return QIcon(new GlyphEngine(glyph));
}

std::optional<Glyph> glyphForStandardIcon(int standardPixmap)
{
    // Any value not listed below yields no glyph.
    switch (QStyle::StandardPixmap(standardPixmap)) {
    case QStyle::SP_ToolBarHorizontalExtensionButton:
    case QStyle::SP_ToolBarVerticalExtensionButton:
        return Glyph::More;
    case QStyle::SP_DialogOkButton:
    case QStyle::SP_DialogApplyButton:
    case QStyle::SP_DialogYesButton:
    case QStyle::SP_DialogYesToAllButton:
        return Glyph::Ok;
    case QStyle::SP_DialogCancelButton:
    case QStyle::SP_DialogNoButton:
    case QStyle::SP_DialogNoToAllButton:
    case QStyle::SP_DialogCloseButton:
    case QStyle::SP_DialogDiscardButton:
    case QStyle::SP_DialogAbortButton:
    case QStyle::SP_DialogIgnoreButton:
        return Glyph::Cancel;
    case QStyle::SP_DialogSaveButton:
    case QStyle::SP_DialogSaveAllButton:
        return Glyph::Save;
    case QStyle::SP_DialogOpenButton:
        return Glyph::Open;
    case QStyle::SP_DialogResetButton:
    case QStyle::SP_DialogRetryButton:
    case QStyle::SP_RestoreDefaultsButton:
        return Glyph::Again;
    case QStyle::SP_DialogHelpButton:
    case QStyle::SP_MessageBoxQuestion:
        return Glyph::Question;
    case QStyle::SP_MessageBoxInformation:
        return Glyph::Information;
    case QStyle::SP_MessageBoxWarning:
        return Glyph::Warning;
    case QStyle::SP_MessageBoxCritical:
        return Glyph::Critical;
    default:
        return std::nullopt;
    }
}
