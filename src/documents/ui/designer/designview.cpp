/*
 * Draws the design scene at a zoom, with millimetre rulers above and to the left of the viewport,
 * and turns keys and Ctrl+wheel into scene actions. The viewport margins leave a RulerSize strip
 * on two sides, and placeRulers lays the two Ruler children into those strips on every resize.
 * Each ruler repaints from the view's current transform and scroll position whenever setZoom or
 * scrolling changes them. Arrow keys, Tab and Esc go to DesignScene only when they have something
 * to act on; otherwise the base view handles them.
 */
#include "designview.h"

#include "designgeometry.h"
#include "designscene.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

// A ruler in millimetres from the paper's edge: a mark every millimetre, longer ones every 5 and
// 10, numbered in millimetres as the property panel speaks.
class DesignView::Ruler final : public QWidget
{
public:
    // The ruler is parented to the view rather than the viewport, so it can sit in the margin that
    // setViewportMargins leaves free.
    Ruler(DesignView *view, Qt::Orientation orientation) : QWidget(view), m_view(view), m_orientation(orientation) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(240, 240, 240));
        p.setPen(QColor(150, 150, 150));
        const bool horizontal = m_orientation == Qt::Horizontal;
        if (horizontal)
            p.drawLine(0, height() - 1, width(), height() - 1);
        else
            p.drawLine(width() - 1, 0, width() - 1, height());
        // Where the paper's corner is on this widget, and pixels per millimetre on the screen.
        const QPoint origin = m_view->mapFromScene(QPointF(0, 0));
        const double perMm = design::mmToPx(1) * m_view->transform().m11();
        // The top ruler starts RulerSize pixels left of the viewport and covers the corner square,
        // so the paper corner's viewport x is shifted by that much. The left ruler starts at the
        // viewport's top and needs no shift.
        const int zero = horizontal ? origin.x() + RulerSize : origin.y();
        const int length = horizontal ? width() : height();
        const int every = perMm * 10 < 30 ? 50 : 10; // numbers every 10 mm, or 50 when small
        QFont f = font();
        f.setPixelSize(9);
        p.setFont(f);
        p.setPen(QColor(60, 60, 60));
        // The range covers every millimetre visible on the ruler, including negative ones left of
        // or above the paper. With zero at 100 px and 4 px per mm, first is floor(-25) = -25.
        const int first = int(std::floor(-zero / perMm)), last = int(std::ceil((length - zero) / perMm));
        for (int mm = first; mm <= last; ++mm) {
            const double at = zero + mm * perMm;
            // The C++ remainder keeps the sign, so -10 and -5 still get the long marks.
            const int size = mm % 10 == 0 ? 10 : mm % 5 == 0 ? 6 : 3;
            // Below 2 pixels per millimetre, only the 5 and 10 mm marks are drawn.
            if (perMm < 2 && mm % 5 != 0)
                continue;
            if (horizontal)
                p.drawLine(QPointF(at, height() - size), QPointF(at, height()));
            else
                p.drawLine(QPointF(width() - size, at), QPointF(width(), at));
            if (mm % every == 0) {
                const QString n = QString::number(mm);
                if (horizontal)
                    p.drawText(QPointF(at + 2, 10), n);
                else
                    p.drawText(QRectF(0, at + 1, width() - 4, 12), Qt::AlignRight | Qt::AlignTop, n);
            }
        }
    }

private:
    DesignView *m_view;
    Qt::Orientation m_orientation;
};

DesignView::DesignView(DesignScene *scene, QWidget *parent) : QGraphicsView(scene, parent), m_scene(scene)
{
    setDragMode(QGraphicsView::RubberBandDrag);
    setRubberBandSelectionMode(Qt::IntersectsItemShape);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // This is room for the rulers, which placeRulers fills.
    setViewportMargins(RulerSize, RulerSize, 0, 0);
    m_top = new Ruler(this, Qt::Horizontal);
    m_left = new Ruler(this, Qt::Vertical);
    // This must come after both rulers exist, because setZoom repaints them; it also applies the
    // screen DPI scale at zoom 1.
    setZoom(1.0);
}

void DesignView::setZoom(double zoom)
{
    m_zoom = qBound(0.25, zoom, 4.0);
    // Zoom 1 means true size relative to a 96 dpi logical screen, so at 144 dpi zoom 1 scales by
    // 1.5. Values outside 0.25 to 4 are clamped first, so 5 becomes 4.
    const double s = m_zoom * logicalDpiX() / 96.0;
    setTransform(QTransform::fromScale(s, s));
    m_top->update();
    m_left->update();
    Q_EMIT zoomChanged(m_zoom);
}

void DesignView::fitWidth()
{
    const QRectF page = scene()->sceneRect();
    if (page.width() <= 0)
        return;
    // At zoom 1 the paper is page.width() × dpi/96 pixels wide; the viewport width less 24 spare
    // pixels, divided by that, is the zoom. An 824 px viewport and an 800 px page at 96 dpi give
    // 1.0. An empty scene rect leaves the zoom unchanged.
    setZoom((viewport()->width() - 24) / (page.width() * logicalDpiX() / 96.0));
}

void DesignView::placeRulers()
{
    const QRect r = viewport()->geometry();
    // The top ruler also spans the corner square left of the viewport; the left ruler starts below
    // it.
    m_top->setGeometry(r.left() - RulerSize, r.top() - RulerSize, r.width() + RulerSize, RulerSize);
    m_left->setGeometry(r.left() - RulerSize, r.top(), RulerSize, r.height());
    m_top->update();
    m_left->update();
}

void DesignView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    placeRulers();
}

void DesignView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    // Scrolling moves the paper's corner, so the marks must be redrawn.
    m_top->update();
    m_left->update();
}

void DesignView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // Each wheel event zooms by a fixed step whatever its size: a positive delta multiplies by
        // 1.25, anything else by 0.8.
        setZoom(m_zoom * (event->angleDelta().y() > 0 ? 1.25 : 0.8));
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void DesignView::keyPressEvent(QKeyEvent *event)
{
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Ctrl+Tab goes from object to object; Tab alone leaves the canvas as everywhere else.
        if (event->modifiers() & Qt::ControlModifier) {
            m_scene->selectAdjacent(event->key() == Qt::Key_Tab ? 1 : -1);
            event->accept();
            return;
        }
        QGraphicsView::keyPressEvent(event);
        return;
    case Qt::Key_Escape:
        // Esc first leaves insert mode; only a second Esc drops the selection.
        if (m_scene->insertKind())
            m_scene->setInsertKind(std::nullopt);
        else
            m_scene->selectObjects({});
        event->accept();
        return;
    default:
        QGraphicsView::keyPressEvent(event);
        return;
    }
    // Only arrow keys reach this point; with nothing selected they scroll the view as usual.
    if (m_scene->selectedObjects().isEmpty()) {
        QGraphicsView::keyPressEvent(event);
        return;
    }
    // Shift and Ctrl are passed as the third and fourth arguments, which decide how the scene
    // applies the step.
    m_scene->nudge(dx, dy, event->modifiers() & Qt::ShiftModifier, event->modifiers() & Qt::ControlModifier);
    event->accept();
}
