#pragma once

#include "reportedit.h"

#include <QGraphicsScene>

#include <optional>

class BandItem;
class ObjectItem;
class PageItem;
class TemplateDocument;

// One report page of a template on the designer's canvas: bands stacked in their order, objects
// that are selected, moved and resized with the mouse or the keyboard and snapped to the grid,
// new objects put where the user clicks, and items of the data tree dropped onto bands. Every
// change goes to the document as one undoable edit; the scene is rebuilt from the document after
// each one.
class DesignScene final : public QGraphicsScene
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesignScene)

public:
    explicit DesignScene(TemplateDocument *document, QObject *parent = nullptr);
    ~DesignScene() override;

    static QString mimeType(); // what the data tree drags: "kind\ndataset\nname"

    int pageChild() const { return m_page; }
    void setPageChild(int child);
    void rebuild();

    // Selected objects in the order they were selected (the first is the reference for aligning).
    QList<NodePath> selectedObjects() const { return m_order; }
    void selectObjects(const QList<NodePath> &paths);
    NodePath currentBand() const { return m_band; }
    void setCurrentBand(const NodePath &band);

    double gridStep() const { return m_grid; } // px
    void setGridStep(double px);
    bool snapToGrid() const { return m_snap; }
    void setSnapToGrid(bool on);
    void setGridVisible(bool on);

    // The next click on a band puts a new object of this kind there.
    void setInsertKind(std::optional<reportedit::ObjectKind> kind);
    std::optional<reportedit::ObjectKind> insertKind() const { return m_insert; }
    // A new object of kind in band at point (band coordinates), selected.
    NodePath insertObject(const NodePath &band, reportedit::ObjectKind kind, const QPointF &at);
    // A text object for an item of the data tree, selected.
    NodePath insertDataItem(const NodePath &band, const QByteArray &item, const QPointF &at);

    // Arrow keys: moves the selection by steps of the grid (or single pixels when fine or without
    // snapping); with resize, changes its width and height instead.
    void nudge(int dx, int dy, bool resize, bool fine);
    // Selects the next (or previous) object of the page in band order, for the keyboard.
    void selectAdjacent(int step);

    BandItem *bandItem(const NodePath &path) const;
    ObjectItem *objectItem(const NodePath &path) const;
    // The band whose body holds point (scene), or null.
    BandItem *bandAt(const QPointF &point) const;

Q_SIGNALS:
    // The selected objects or the current band changed.
    void selectionPathsChanged();
    void insertKindChanged();
    // An object was double-clicked: the window opens its text.
    void objectDoubleClicked();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;

private:
    enum class Drag { None, Pending, Move, Resize, BandHeight };
    void onSelectionChanged();
    double handleSize() const;
    ObjectItem *objectAt(const QPointF &point) const;
    int handleAt(ObjectItem *item, const QPointF &point) const;
    BandItem *bandEdgeAt(const QPointF &point) const;
    double snapped(double v) const { return m_snap ? std::round(v / m_grid) * m_grid : v; }
    void finishMove();
    void updateCursor(const QPointF &pos);
    // Names of what is selected, to find it again after an edit moved it in the tree.
    void remember();
    NodePath recall(const NodePath &path, const QString &name) const;

    TemplateDocument *m_document;
    int m_page = -1;
    PageItem *m_pageItem = nullptr;
    QList<BandItem *> m_bands;
    QList<ObjectItem *> m_objects;
    QList<NodePath> m_order;
    NodePath m_band;
    QStringList m_orderNames;
    QString m_bandName;
    double m_grid;
    bool m_snap = true, m_gridVisible = true, m_rebuilding = false;
    std::optional<reportedit::ObjectKind> m_insert;

    Drag m_drag = Drag::None;
    QPointF m_press;
    ObjectItem *m_lead = nullptr;
    QList<std::pair<ObjectItem *, QPointF>> m_starts; // positions in their bands
    int m_handle = -1;
    QRectF m_startRect;
    BandItem *m_resizing = nullptr;
};
