#pragma once

#include "preparedpages.h"
#include "reportedit.h"

#include <QGraphicsItem>

// The pieces of the design page: the paper with its margins and grid, the bands with their
// caption strips, and the objects, each drawn as it will print (texts as written).

class PageItem final : public QGraphicsItem
{
public:
    explicit PageItem(const reportedit::PageLayout &layout);
    void setGrid(double step, bool visible);
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    reportedit::PageLayout m_layout;
    double m_grid = 0;
    bool m_gridVisible = true;
};

// A band: placed at the top left of its body; its caption strip lies above it. Its objects are
// its children, at their own Left and Top.
class BandItem final : public QGraphicsItem
{
public:
    enum { Type = UserType + 1 };
    BandItem(const NodePath &path, const QString &type, const QString &caption, const QSizeF &body);
    int type() const override { return Type; }
    NodePath path() const { return m_path; }
    QString bandType() const { return m_type; }
    QSizeF bodySize() const { return m_body; }
    void setBodyHeight(double height);
    void setCurrent(bool current);
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    NodePath m_path;
    QString m_type, m_caption;
    QSizeF m_body;
    bool m_current = false;
};

class ObjectItem final : public QGraphicsItem
{
public:
    enum { Type = UserType + 2 };
    ObjectItem(const NodePath &path, const ReportNode &node, const PreparedObject &look, const QString &caption);
    int type() const override { return Type; }
    NodePath path() const { return m_path; }
    QString objectType() const { return m_objectType; }
    // The object's rectangle in its band.
    QRectF rect() const { return QRectF(pos(), m_size); }
    void setRect(const QRectF &rect);
    bool isLine() const { return m_look.kind == PreparedObject::Line; }

    // Handle rectangles in item coordinates for a handle size in item units.
    QList<QRectF> handles(double size) const;
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    NodePath m_path;
    QString m_objectType, m_caption;
    PreparedObject m_look;
    QSizeF m_size;
    bool m_keepAspect = true, m_center = false;
};

// Handle size on screen, in pixels of the view.
constexpr double HandleSize = 6;
