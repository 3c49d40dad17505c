#pragma once

#include <QGraphicsView>

class DesignScene;

// The designer's canvas: the scene at a zoom, rulers in millimetres from the paper's top left
// corner along the top and the left, and the keyboard: arrows move the selected objects by the
// grid (Ctrl: by a pixel), Shift+arrows change their size, Ctrl+Tab goes from object to object,
// Esc drops an object to be inserted or the selection.
class DesignView final : public QGraphicsView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesignView)

public:
    explicit DesignView(DesignScene *scene, QWidget *parent = nullptr);

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // The zoom at which the paper fills the width of the view.
    void fitWidth();

    static constexpr int RulerSize = 22;

Q_SIGNALS:
    void zoomChanged(double zoom);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    class Ruler;
    void placeRulers();

    DesignScene *m_scene;
    double m_zoom = 1.0;
    Ruler *m_top, *m_left;
};
