#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

// Geometry of the template designer: millimetres and the format's pixels (96 dpi), the grid, and
// aligning a selection of objects.
namespace design {

double mmToPx(double mm);
double pxToMm(double px);

// The value on the nearest grid line; unchanged when step is not positive.
double snap(double value, double step);
QPointF snap(const QPointF &point, double step);

// A rectangle dragged by one of its handles to point: handles are numbered 0..7 clockwise from the
// top left corner (0 top left, 1 top, 2 top right, 3 right, 4 bottom right, 5 bottom, 6 bottom
// left, 7 left). Width and height never fall below minimum; a line keeps a zero height or width.
QRectF resized(const QRectF &rect, int handle, const QPointF &point, double minimum);

enum class Align {
    Left, HCenter, Right, Top, VCenter, Bottom, // edges and centres on the first rectangle
    SameWidth, SameHeight,                      // the size of the first
    SpaceHorizontally, SpaceVertically          // equal gaps between the outermost ones
};
// The rectangles after aligning; the first one is the reference and does not move.
QList<QRectF> align(const QList<QRectF> &rects, Align how);

} // namespace design
