/*
 * Scene items for the template designer. The page item draws the sheet, margins and grid at z -10;
 * band items draw each band's caption strip above its body at z -5; object items, at the default z
 * of 0, draw template objects at their Left/Top by handing a one-object PreparedPage to the shared
 * page painter. Size changes call prepareGeometryChange before the stored size changes, so the
 * scene's index stays consistent.
 */
#include "designitems.h"

#include "pagepainter.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace {

const QColor MarginColor(170, 190, 220);
const QColor GridColor(200, 200, 200);

// The order of the tests matters: a type ending in "Data" is orange even if it also contains
// "Group"; after that come "Group" green, "Page" blue, "Report" purple, and grey for everything
// else.
QColor bandColor(const QString &type)
{
    if (type.endsWith(QLatin1String("Data")))
        return QColor(255, 222, 173);
    if (type.contains(QLatin1String("Group")))
        return QColor(200, 230, 200);
    if (type.contains(QLatin1String("Page")))
        return QColor(210, 210, 240);
    if (type.contains(QLatin1String("Report")))
        return QColor(235, 215, 235);
    return QColor(225, 225, 225);
}

} // namespace

PageItem::PageItem(const reportedit::PageLayout &layout) : m_layout(layout)
{
    setZValue(-10);
}

void PageItem::setGrid(double step, bool visible)
{
    m_grid = step;
    m_gridVisible = visible;
    update();
}

QRectF PageItem::boundingRect() const
{
    // The margins leave room for the 3-unit shadow and the pen. Height is the layout's, which can
    // exceed the paper when bands run long.
    return QRectF(0, 0, m_layout.paper.width(), m_layout.height).adjusted(-1, -1, 4, 4);
}

void PageItem::paint(QPainter *p, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const QRectF page(0, 0, m_layout.paper.width(), m_layout.height);
    p->fillRect(page.translated(3, 3), QColor(90, 90, 90));
    p->fillRect(page, Qt::white);
    // A half-unit tolerance keeps rounding noise from drawing the paper-edge line.
    if (m_layout.height > m_layout.paper.height() + 0.5) {
        // Bands that reach below the paper: the paper's edge.
        p->setPen(QPen(Qt::red, 0, Qt::DashLine));
        p->drawLine(QPointF(0, m_layout.paper.height()), QPointF(page.width(), m_layout.paper.height()));
    }
    p->setPen(QPen(MarginColor, 0, Qt::DashLine));
    // The margin frame's bottom is the layout height minus the bottom margin, so it stretches with
    // the bands: with paper height 1123, content bottom 1085 and layout height 1300, it ends at
    // 1262.
    p->drawRect(QRectF(m_layout.content.left(), m_layout.content.top(), m_layout.content.width(),
                       m_layout.height - m_layout.content.top() - (m_layout.paper.height() - m_layout.content.bottom())));
    const double scale = option->levelOfDetailFromTransform(p->worldTransform());
    // The grid is skipped when dots would be under 4 device pixels apart; a step of 5 at 50% zoom
    // gives 2.5 pixels, so no dots are drawn.
    if (!m_gridVisible || m_grid <= 0 || m_grid * scale < 4)
        return;
    // Grid dots inside each band body, from its top left.
    p->setPen(QPen(GridColor, 0));
    for (const reportedit::BandSlot &b : m_layout.bands) {
        QList<QPointF> dots;
        // The 0.01 slack keeps the last row and column on the body's edge despite floating-point
        // accumulation in the loop.
        for (double y = b.body.top(); y <= b.body.bottom() + 0.01; y += m_grid)
            for (double x = b.body.left(); x <= b.body.right() + 0.01; x += m_grid)
                dots.append(QPointF(x, y));
        p->drawPoints(dots.constData(), int(dots.size()));
    }
}

BandItem::BandItem(const NodePath &path, const QString &type, const QString &caption, const QSizeF &body)
    : m_path(path), m_type(type), m_caption(caption), m_body(body)
{
    setZValue(-5);
}

void BandItem::setBodyHeight(double height)
{
    prepareGeometryChange();
    m_body.setHeight(height);
}

void BandItem::setCurrent(bool current)
{
    m_current = current;
    update();
}

QRectF BandItem::boundingRect() const
{
    // The caption is drawn above the item's origin, so the rect starts at -CaptionHeight and the
    // body begins at y 0.
    return QRectF(0, -reportedit::CaptionHeight, m_body.width(), m_body.height() + reportedit::CaptionHeight).adjusted(-1, -1, 1, 2);
}

void BandItem::paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF caption(0, -reportedit::CaptionHeight, m_body.width(), reportedit::CaptionHeight);
    QColor c = bandColor(m_type);
    if (m_current)
        c = c.darker(115);
    p->fillRect(caption, c);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    f.setBold(m_current);
    p->setFont(f);
    p->setPen(Qt::black);
    p->drawText(caption.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, m_caption);
    p->setPen(QPen(c.darker(130), 0));
    p->drawRect(QRectF(QPointF(0, 0), m_body));
}

ObjectItem::ObjectItem(const NodePath &path, const ReportNode &node, const PreparedObject &look, const QString &caption)
    : m_path(path), m_objectType(node.type), m_caption(caption), m_look(look), m_size(look.rect.size())
{
    setFlag(ItemIsSelectable);
    setPos(node.number(QStringLiteral("Left")), node.number(QStringLiteral("Top")));
    // Keeping the aspect ratio defaults to on and centring to off when the template omits them.
    m_keepAspect = node.flag(QStringLiteral("KeepAspectRatio"), true);
    m_center = node.flag(QStringLiteral("Center"), false);
}

void ObjectItem::setRect(const QRectF &rect)
{
    prepareGeometryChange();
    setPos(rect.topLeft());
    m_size = rect.size();
}

QList<QRectF> ObjectItem::handles(double size) const
{
    const double w = m_size.width(), h = m_size.height();
    // Eight handles are placed clockwise from the top-left: the corners and the middles of the
    // edges.
    const QList<QPointF> centres = {{0, 0}, {w / 2, 0}, {w, 0}, {w, h / 2}, {w, h}, {w / 2, h}, {0, h}, {0, h / 2}};
    QList<QRectF> out;
    for (const QPointF &c : centres)
        out.append(QRectF(c.x() - size / 2, c.y() - size / 2, size, size));
    return out;
}

QRectF ObjectItem::boundingRect() const
{
    // The 12-unit margin covers handles drawn across the edges. normalized() handles negative
    // sizes, such as a line drawn up or to the left.
    return QRectF(QPointF(0, 0), m_size).normalized().adjusted(-12, -12, 12, 12);
}

QPainterPath ObjectItem::shape() const
{
    QPainterPath path;
    // Thin lines are hard to hit: a band of a few pixels around them.
    path.addRect(QRectF(QPointF(0, 0), m_size).normalized().adjusted(-3, -3, 3, 3));
    return path;
}

void ObjectItem::paint(QPainter *p, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const QRectF r(QPointF(0, 0), m_size);
    // The painting works on a copy, so changes to kind, fill or geometry never reach m_look.
    PreparedObject look = m_look;
    if (look.kind == PreparedObject::Picture) {
        if (!look.image.isNull()) {
            QSizeF size = r.size();
            if (m_keepAspect)
                size = QSizeF(look.image.size()).scaled(r.size(), Qt::KeepAspectRatio);
            const QPointF at = m_center ? QPointF((r.width() - size.width()) / 2, (r.height() - size.height()) / 2) : QPointF();
            p->drawImage(QRectF(at, size), look.image);
        }
        // Once the image is drawn, the object is passed on as an unfilled rectangle, so the
        // painter adds only its frame.
        look.kind = PreparedObject::Rectangle;
        look.fill = QColor();
        look.image = {};
    }
    if (look.kind == PreparedObject::Line) {
        // The line is rebuilt from the origin to the current size, so it follows resizing.
        look.line = QLineF(QPointF(0, 0), QPointF(r.width(), r.height()));
    } else {
        look.rect = r;
        if (!look.frameSides || !m_caption.isEmpty()) {
            // Where the object is, even without a frame.
            p->setPen(QPen(QColor(170, 170, 170), 0, Qt::DotLine));
            p->setBrush(Qt::NoBrush);
            p->drawRect(r);
        }
    }
    PreparedPage page;
    page.size = r.size();
    page.objects.append(look);
    // A page exactly the object's size lets the shared painter draw it in the item's own
    // coordinates.
    paintPreparedPage(*p, page);
    if (!m_caption.isEmpty()) {
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(10);
        p->setFont(f);
        p->setPen(QColor(110, 110, 110));
        p->drawText(r.adjusted(2, 1, -2, -1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_caption);
    }
    if (isSelected()) {
        const double scale = option->levelOfDetailFromTransform(p->worldTransform());
        // Dividing by the zoom keeps the handles the same size on screen: at 200% they are half as
        // big in scene units. qMax guards against a near-zero scale.
        const double size = HandleSize / qMax(0.01, scale);
        p->setPen(QPen(QColor(0, 90, 200), 0, Qt::DashLine));
        p->setBrush(Qt::NoBrush);
        p->drawRect(r);
        p->setPen(QPen(QColor(0, 60, 160), 0));
        p->setBrush(QColor(255, 255, 255));
        for (const QRectF &h : handles(size))
            p->drawRect(h);
    }
}
