/*
 * Converts between millimetres and the format's pixels, rounds values to a grid, and computes new
 * rectangles for a handle drag and for aligning or evenly spacing a selection. No function changes
 * its inputs: align works on a copy of the list and returns it.
 */
#include "designgeometry.h"

#include "reportmodel.h"

#include <QtMath>

#include <numeric>

namespace design {

double mmToPx(double mm)
{
    return mm * fr3::PixelsPerMm;
}

double pxToMm(double px)
{
    return px / fr3::PixelsPerMm;
}

// Rounds to the nearest multiple of step: 7.4 with step 5 gives round(1.48) = 1, so 5. A zero or
// negative step leaves the value as it is.
double snap(double value, double step)
{
    if (step <= 0)
        return value;
    return std::round(value / step) * step;
}

QPointF snap(const QPointF &point, double step)
{
    return {snap(point.x(), step), snap(point.y(), step)};
}

QRectF resized(const QRectF &rect, int handle, const QPointF &p, double minimum)
{
    double left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    // Each handle moves the edges its number touches, two for a corner and one for a side; a
    // number outside 0..7 moves none and returns the rectangle as it was.
    const bool moveLeft = handle == 0 || handle == 6 || handle == 7;
    const bool moveRight = handle == 2 || handle == 3 || handle == 4;
    const bool moveTop = handle == 0 || handle == 1 || handle == 2;
    const bool moveBottom = handle == 4 || handle == 5 || handle == 6;
    // A zero width or height marks a line, which gets no minimum, so a resize does not thicken it.
    const double minW = rect.width() == 0 ? 0 : minimum, minH = rect.height() == 0 ? 0 : minimum;
    // The dragged edge stops minimum short of the opposite edge instead of crossing it: dragging
    // handle 4 of a box with left 0 to x = -5 with minimum 2 gives right = 2.
    if (moveLeft)
        left = qMin(p.x(), right - minW);
    if (moveRight)
        right = qMax(p.x(), left + minW);
    if (moveTop)
        top = qMin(p.y(), bottom - minH);
    if (moveBottom)
        bottom = qMax(p.y(), top + minH);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QList<QRectF> align(const QList<QRectF> &rects, Align how)
{
    QList<QRectF> out = rects;
    // With fewer than two rectangles there is nothing to align to.
    if (rects.size() < 2)
        return out;
    const QRectF ref = rects.first();
    if (how == Align::SpaceHorizontally || how == Align::SpaceVertically) {
        const bool h = how == Align::SpaceHorizontally;
        // Spacing needs a middle rectangle to move; with only two, their gap stays as it is.
        if (rects.size() < 3)
            return out;
        QList<int> order(rects.size());
        std::iota(order.begin(), order.end(), 0);
        // The sort is by position and stable, so equal positions keep the selection order; the
        // outermost rectangles stay put and define the span.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return h ? rects[a].left() < rects[b].left() : rects[a].top() < rects[b].top();
        });
        const QRectF &first = rects[order.first()], &last = rects[order.last()];
        double sizes = 0;
        for (const QRectF &r : rects)
            sizes += h ? r.width() : r.height();
        const double span = h ? last.right() - first.left() : last.bottom() - first.top();
        // Example: widths 10, 10 and 10 at lefts 0, 15 and 50 span 60 with 30 of size, so the gap
        // is 15 and the lefts become 0, 25 and 50.
        const double gap = (span - sizes) / (rects.size() - 1);
        double at = h ? first.left() : first.top();
        for (int i : order) {
            if (h)
                out[i].moveLeft(at);
            else
                out[i].moveTop(at);
            at += (h ? rects[i].width() : rects[i].height()) + gap;
        }
        return out;
    }
    // Starting at 1 leaves the first rectangle, the reference, in place.
    for (qsizetype i = 1; i < out.size(); ++i) {
        QRectF &r = out[i];
        switch (how) {
        case Align::Left: r.moveLeft(ref.left()); break;
        case Align::HCenter: r.moveLeft(ref.center().x() - r.width() / 2); break;
        case Align::Right: r.moveRight(ref.right()); break;
        case Align::Top: r.moveTop(ref.top()); break;
        case Align::VCenter: r.moveTop(ref.center().y() - r.height() / 2); break;
        case Align::Bottom: r.moveBottom(ref.bottom()); break;
        case Align::SameWidth: r.setWidth(ref.width()); break;
        case Align::SameHeight: r.setHeight(ref.height()); break;
        default: break;
        }
    }
    return out;
}

} // namespace design
