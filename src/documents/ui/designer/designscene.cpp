/*
 * Builds the canvas for one page of the template from the document and turns mouse, keyboard and
 * drop input into edits of that document. rebuild() deletes every item and recreates a PageItem,
 * one BandItem per band slot, and ObjectItems as children of their band. It then restores the
 * selection by path or, if the edit shifted the tree, by the names that remember() stored. m_order
 * holds the selected paths in the order they were picked, and m_rebuilding keeps
 * onSelectionChanged quiet while the scene changes the selection itself. A press chooses a Drag
 * mode, moves update the items directly, and the release sends one placeObjects or setAttributes
 * call, after which the returned paths are reselected.
 */
#include "designscene.h"

#include "designgeometry.h"
#include "designitems.h"
#include "objectstyle.h"
#include "templatedocument.h"

#include <QApplication>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QMimeData>

using reportedit::ObjectKind;

namespace {

// Text for a band's caption strip: the band title, then the dataset name only for a data band that
// has one, a group header's Condition, and the Child attribute after an arrow. For example, a data
// band with dataset "Orders" and Child "Child1" gives "<title>, Orders → Child1".
QString bandCaption(const Report &report, const ReportNode &band)
{
    QString caption = reportedit::bandTitle(band);
    const QString dataset = reportedit::datasetName(report, band);
    if (!dataset.isEmpty() && reportedit::isDataBand(band))
        caption += QStringLiteral(", ") + dataset;
    if (band.type == QLatin1String("TfrxGroupHeader") && band.has(QStringLiteral("Condition")))
        caption += QStringLiteral(", ") + band.attr(QStringLiteral("Condition"));
    if (band.has(QStringLiteral("Child")))
        caption += QStringLiteral(" → ") + band.attr(QStringLiteral("Child"));
    return caption;
}

// Size in pixels of a newly inserted object; a line gets zero height, so it is horizontal. A kind
// not listed falls through to an empty size.
QSizeF defaultSize(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Text: return {design::mmToPx(50), design::mmToPx(5)};
    case ObjectKind::Line: return {design::mmToPx(50), 0};
    case ObjectKind::Rectangle:
    case ObjectKind::Ellipse: return {design::mmToPx(25), design::mmToPx(10)};
    case ObjectKind::Picture: return {design::mmToPx(25), design::mmToPx(25)};
    case ObjectKind::RichText: return {design::mmToPx(100), design::mmToPx(15)};
    }
    return {};
}

// Prefix that uniqueName turns into a fresh object name; rectangle and ellipse share one prefix,
// and an unlisted kind gets the text prefix.
QString baseName(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Text: return QStringLiteral("Memo");
    case ObjectKind::Line: return QStringLiteral("Line");
    case ObjectKind::Rectangle:
    case ObjectKind::Ellipse: return QStringLiteral("Shape");
    case ObjectKind::Picture: return QStringLiteral("Picture");
    case ObjectKind::RichText: return QStringLiteral("Rich");
    }
    return QStringLiteral("Memo");
}

} // namespace

// The grid step starts at one millimetre, converted to pixels.
DesignScene::DesignScene(TemplateDocument *document, QObject *parent)
    : QGraphicsScene(parent), m_document(document), m_grid(design::mmToPx(1))
{
    setBackgroundBrush(QColor(128, 128, 128));
    connect(this, &QGraphicsScene::selectionChanged, this, &DesignScene::onSelectionChanged);
}

DesignScene::~DesignScene()
{
    // The items go with the scene; what they tell of their selection on the way is of no use.
    m_rebuilding = true;
    clear();
}

// Format checked on drag enter, drag move and drop; its payload is UTF-8 text that insertDataItem
// splits on newlines.
QString DesignScene::mimeType()
{
    return QStringLiteral("application/x-solvera-template-item");
}

// Paths of the selection and of the current band belong to the old page, so both are dropped
// before rebuilding.
void DesignScene::setPageChild(int child)
{
    m_page = child;
    m_order.clear();
    m_band.clear();
    rebuild();
}

// clear() deletes the items that m_lead, m_resizing and m_starts point to, so any drag in progress
// is abandoned first and those pointers are reset.
void DesignScene::rebuild()
{
    m_rebuilding = true;
    m_drag = Drag::None;
    m_lead = nullptr;
    m_starts.clear();
    m_resizing = nullptr;
    clear();
    m_bands.clear();
    m_objects.clear();
    m_pageItem = nullptr;
    // If the stored page is no longer among the document's pages, the first page is used, or -1
    // when there is none, which leaves the scene empty.
    const QList<int> pages = m_document->pageIndexes();
    if (!pages.contains(m_page))
        m_page = pages.value(0, -1);
    if (m_page >= 0) {
        const Report &report = m_document->report();
        const ReportNode &page = report.root().children[size_t(m_page)];
        const reportedit::PageLayout layout = reportedit::layoutPage(page);
        m_pageItem = new PageItem(layout);
        m_pageItem->setGrid(m_grid, m_gridVisible);
        addItem(m_pageItem);
        // Fonts cascade: the page font is the fallback for each band's font, and the band font is
        // passed to each object's look.
        const fr3::FontSpec pageFont = fr3::font(page, nullptr);
        for (const reportedit::BandSlot &slot : layout.bands) {
            const ReportNode &band = page.children[size_t(slot.child)];
            // A band path is the page index then the child index; an object adds its index in the
            // band, so an object path has three entries and mid(0, 2) gives its band.
            const NodePath path{m_page, slot.child};
            auto *b = new BandItem(path, band.type, bandCaption(report, band), slot.body.size());
            b->setPos(slot.body.topLeft());
            b->setCurrent(path == m_band);
            addItem(b);
            m_bands.append(b);
            const fr3::FontSpec bandFont = fr3::font(band, &pageFont);
            for (size_t k = 0; k < band.children.size(); ++k) {
                const ReportNode &o = band.children[k];
                // Children that are not objects are skipped, but k still counts them, so each path
                // index matches band.children.
                if (!reportedit::isObject(o))
                    continue;
                QString caption;
                const PreparedObject look = fr3::designLook(o, bandFont, &caption);
                auto *item = new ObjectItem(NodePath(path) << int(k), o, look, caption);
                item->setParentItem(b);
                m_objects.append(item);
            }
        }
        // The scene extends 24 pixels beyond the laid-out page on every side.
        setSceneRect(QRectF(-24, -24, layout.paper.width() + 48, layout.height + 48));
    }
    // What was selected stays selected where it still is, even when the edit moved it.
    QList<NodePath> kept;
    // recall keeps each old path if its node still has the remembered name, and otherwise finds
    // that name elsewhere; objects that are gone drop out of m_order. m_rebuilding is still true,
    // so setSelected does not reach onSelectionChanged.
    for (qsizetype i = 0; i < m_order.size(); ++i)
        if (ObjectItem *item = objectItem(recall(m_order[i], m_orderNames.value(i)))) {
            item->setSelected(true);
            kept.append(item->path());
        }
    m_order = kept;
    // The current band is recovered the same way, or cleared when no band item matches.
    m_band = bandItem(recall(m_band, m_bandName)) ? recall(m_band, m_bandName) : NodePath();
    for (BandItem *b : std::as_const(m_bands))
        b->setCurrent(b->path() == m_band);
    // Names are taken again from the new tree, so the next rebuild starts from the current paths.
    remember();
    m_rebuilding = false;
    Q_EMIT selectionPathsChanged();
}

// Handles Qt's selectionChanged, for example from a rubber band or a Ctrl-click. Paths that stay
// selected keep their old order and new ones are appended in m_objects order, so the first pick
// stays the alignment reference. For example, order [A, B] with B, C and A now selected gives [A,
// B, C].
void DesignScene::onSelectionChanged()
{
    if (m_rebuilding)
        return;
    QList<NodePath> now;
    for (ObjectItem *item : std::as_const(m_objects))
        if (item->isSelected())
            now.append(item->path());
    QList<NodePath> order;
    for (const NodePath &p : std::as_const(m_order))
        if (now.contains(p))
            order.append(p);
    for (const NodePath &p : std::as_const(now))
        if (!order.contains(p))
            order.append(p);
    m_order = order;
    remember();
    // The band of the first selected object becomes the current band.
    if (!m_order.isEmpty())
        setCurrentBand(m_order.first().mid(0, 2));
    Q_EMIT selectionPathsChanged();
}

// Stores the name of each selected node and of the current band, with an empty name for a path
// that leads to no node.
void DesignScene::remember()
{
    const ReportNode &root = m_document->report().root();
    m_orderNames.clear();
    for (const NodePath &p : std::as_const(m_order)) {
        const ReportNode *n = reportedit::nodeAt(root, p);
        m_orderNames.append(n ? n->name() : QString());
    }
    const ReportNode *band = reportedit::nodeAt(root, m_band);
    m_bandName = band ? band->name() : QString();
}

// Returns path unchanged when its node still has this name; otherwise returns the path of the node
// with that name wherever it now is, or an empty path when no name was stored.
NodePath DesignScene::recall(const NodePath &path, const QString &name) const
{
    const ReportNode &root = m_document->report().root();
    if (const ReportNode *n = reportedit::nodeAt(root, path); n && n->name() == name)
        return path;
    return name.isEmpty() ? NodePath() : reportedit::pathOf(root, name);
}

// Replaces the selection with the given paths in their given order and skips paths that have no
// item. m_rebuilding blocks onSelectionChanged during clearSelection and setSelected, so the
// signal is emitted only once, at the end.
void DesignScene::selectObjects(const QList<NodePath> &paths)
{
    m_rebuilding = true;
    clearSelection();
    m_order.clear();
    for (const NodePath &p : paths)
        if (ObjectItem *item = objectItem(p)) {
            item->setSelected(true);
            m_order.append(p);
        }
    remember();
    m_rebuilding = false;
    if (!m_order.isEmpty())
        setCurrentBand(m_order.first().mid(0, 2));
    Q_EMIT selectionPathsChanged();
}

// An unchanged band returns early and emits nothing, so repeated calls from selection handling
// cost nothing.
void DesignScene::setCurrentBand(const NodePath &band)
{
    if (band == m_band)
        return;
    m_band = band;
    remember();
    for (BandItem *b : std::as_const(m_bands))
        b->setCurrent(b->path() == band);
    Q_EMIT selectionPathsChanged();
}

// The step is floored at half a pixel, so snapped never divides by zero.
void DesignScene::setGridStep(double px)
{
    m_grid = qMax(0.5, px);
    if (m_pageItem)
        m_pageItem->setGrid(m_grid, m_gridVisible);
}

void DesignScene::setSnapToGrid(bool on)
{
    m_snap = on;
}

void DesignScene::setGridVisible(bool on)
{
    m_gridVisible = on;
    if (m_pageItem)
        m_pageItem->setGrid(m_grid, m_gridVisible);
}

// Emits on every call, even when the kind does not change.
void DesignScene::setInsertKind(std::optional<ObjectKind> kind)
{
    m_insert = kind;
    Q_EMIT insertKindChanged();
}

BandItem *DesignScene::bandItem(const NodePath &path) const
{
    for (BandItem *b : m_bands)
        if (b->path() == path)
            return b;
    return nullptr;
}

ObjectItem *DesignScene::objectItem(const NodePath &path) const
{
    for (ObjectItem *o : m_objects)
        if (o->path() == path)
            return o;
    return nullptr;
}

BandItem *DesignScene::bandAt(const QPointF &point) const
{
    for (BandItem *b : m_bands)
        if (QRectF(b->pos(), b->bodySize()).contains(point))
            return b;
    return nullptr;
}

// Converts HandleSize screen pixels into scene units using the first view's horizontal scale: at
// 200% zoom, 6 / 2 = 3 units. Without a view the scale is 1, and the floor of 0.01 keeps the
// division finite.
double DesignScene::handleSize() const
{
    const double scale = views().isEmpty() ? 1.0 : views().first()->transform().m11();
    return HandleSize / qMax(0.01, scale);
}

// items() lists the topmost item first, so an object drawn above another wins the hit.
ObjectItem *DesignScene::objectAt(const QPointF &point) const
{
    for (QGraphicsItem *item : items(point))
        if (item->type() == ObjectItem::Type)
            return static_cast<ObjectItem *>(item);
    return nullptr;
}

// The hit area is 1.5 times the drawn handle, so handles are easier to grab. The result is an
// index into handles(), which updateCursor and design::resized interpret, or -1 when no handle is
// hit.
int DesignScene::handleAt(ObjectItem *item, const QPointF &point) const
{
    const QPointF local = item->mapFromScene(point);
    const QList<QRectF> hs = item->handles(handleSize() * 1.5);
    for (qsizetype i = 0; i < hs.size(); ++i)
        if (hs[i].contains(local))
            return int(i);
    return -1;
}

// A point within half a handle of a band body's bottom edge, and inside its width, grabs that
// band's height; the first match in band order wins.
BandItem *DesignScene::bandEdgeAt(const QPointF &point) const
{
    const double tolerance = handleSize() / 2;
    for (BandItem *b : m_bands) {
        const double bottom = b->pos().y() + b->bodySize().height();
        if (qAbs(point.y() - bottom) <= tolerance && point.x() >= b->pos().x() && point.x() <= b->pos().x() + b->bodySize().width())
            return b;
    }
    return nullptr;
}

// The point is clamped to non-negative values and snapped. The width shrinks to the room left in
// the band but never below 5 mm; for example, with 30 px left, a wider default becomes 30 px, or 5
// mm if that is larger.
NodePath DesignScene::insertObject(const NodePath &band, ObjectKind kind, const QPointF &at)
{
    const BandItem *b = bandItem(band);
    if (!b)
        return {};
    QSizeF size = defaultSize(kind);
    const QPointF p(snapped(qMax(0.0, at.x())), snapped(qMax(0.0, at.y())));
    size.setWidth(qMax(qMin(size.width(), b->bodySize().width() - p.x()), design::mmToPx(5)));
    const ReportNode node = reportedit::newObject(kind, reportedit::uniqueName(m_document->report().root(), baseName(kind)),
                                                  QRectF(p, size));
    // addObjects returns the new paths. They become the selection, and the first one is returned,
    // or an empty path.
    const QList<NodePath> paths = m_document->addObjects(band, {node}, {}, QStringLiteral("Вставить объект"));
    selectObjects(paths);
    return paths.value(0);
}

// The payload is "kind\ndataset\nname"; with fewer than three parts, or an unknown band, nothing
// is inserted. Only the "field" kind records its dataset and name on the object; other kinds get
// only the expression text. The width runs from 5 to 50 mm as the room allows, and the height is 5
// mm.
NodePath DesignScene::insertDataItem(const NodePath &band, const QByteArray &item, const QPointF &at)
{
    const QStringList parts = QString::fromUtf8(item).split(QLatin1Char('\n'));
    if (parts.size() < 3 || !bandItem(band))
        return {};
    const QString kind = parts[0], dataset = parts[1], name = parts[2];
    const QString text = reportedit::itemExpression(kind, dataset, name);
    const QPointF p(snapped(qMax(0.0, at.x())), snapped(qMax(0.0, at.y())));
    const BandItem *b = bandItem(band);
    const QSizeF size(qMax(design::mmToPx(5), qMin(design::mmToPx(50), b->bodySize().width() - p.x())), design::mmToPx(5));
    const ReportNode node = reportedit::newTextObject(reportedit::uniqueName(m_document->report().root(), QStringLiteral("Memo")),
                                                      QRectF(p, size), text, kind == QLatin1String("field") ? dataset : QString(),
                                                      kind == QLatin1String("field") ? name : QString());
    const QList<NodePath> paths = m_document->addObjects(band, {node}, {}, QStringLiteral("Вставить поле"));
    selectObjects(paths);
    return paths.value(0);
}

void DesignScene::nudge(int dx, int dy, bool resize, bool fine)
{
    if (m_order.isEmpty())
        return;
    // The step is one pixel when fine or when snapping is off, and one grid step otherwise.
    const double step = fine || !m_snap ? 1.0 : m_grid;
    QList<TemplateDocument::Placement> placements;
    for (const NodePath &p : std::as_const(m_order)) {
        const ObjectItem *item = objectItem(p);
        if (!item)
            continue;
        QRectF r = item->rect();
        if (resize) {
            // A line's side of size zero is floored at 0 instead of 1, so resizing a horizontal
            // line along x does not give it a height.
            r.setWidth(qMax(item->isLine() && r.width() == 0 ? 0.0 : 1.0, r.width() + dx * step));
            r.setHeight(qMax(item->isLine() && r.height() == 0 ? 0.0 : 1.0, r.height() + dy * step));
        } else {
            r.translate(dx * step, dy * step);
        }
        // Each object stays in its own band: the band path is the object path without its last
        // index.
        placements.append({p, p.mid(0, p.size() - 1), r});
    }
    const QList<NodePath> paths = m_document->placeObjects(
        placements, resize ? QStringLiteral("Изменить размер") : QStringLiteral("Переместить"), resize ? 2 : 1);
    selectObjects(paths);
}

// Starts from the last selected object and wraps around both ends. For example, n = 5, at = 0,
// step = -1 gives ((-1 % 5) + 5) % 5 = 4. With nothing selected, a forward step starts at the
// first object and a backward step at the last.
void DesignScene::selectAdjacent(int step)
{
    if (m_objects.isEmpty())
        return;
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_objects.size(); ++i)
        if (!m_order.isEmpty() && m_objects[i]->path() == m_order.last())
            at = i;
    const qsizetype n = m_objects.size();
    at = at < 0 ? (step > 0 ? 0 : n - 1) : ((at + step) % n + n) % n;
    selectObjects({m_objects[at]->path()});
    for (QGraphicsView *v : views())
        v->ensureVisible(m_objects[at]);
}

// Priority of a left press: pending insert, a handle of the single selected object, an object, a
// band's bottom edge, and finally empty space.
void DesignScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsScene::mousePressEvent(event);
        return;
    }
    const QPointF pos = event->scenePos();
    m_press = pos;
    // One click uses up the insert kind, even outside any band; the object is placed at the point
    // in band coordinates.
    if (m_insert) {
        const ObjectKind kind = *m_insert;
        setInsertKind(std::nullopt);
        if (BandItem *b = bandAt(pos)) {
            setCurrentBand(b->path());
            insertObject(b->path(), kind, pos - b->pos());
        }
        event->accept();
        return;
    }
    if (m_order.size() == 1) {
        ObjectItem *item = objectItem(m_order.first());
        if (item && (m_handle = handleAt(item, pos)) >= 0) {
            m_drag = Drag::Resize;
            m_lead = item;
            m_startRect = item->rect();
            event->accept();
            return;
        }
    }
    if (ObjectItem *o = objectAt(pos)) {
        // Ctrl or Shift only toggles the object; onSelectionChanged then updates m_order.
        if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
            o->setSelected(!o->isSelected());
            event->accept();
            return;
        }
        if (!o->isSelected())
            selectObjects({o->path()});
        // The drag stays Pending until the pointer passes the drag distance, so a plain click
        // moves nothing. m_starts records the band positions of every selected item.
        m_drag = Drag::Pending;
        m_lead = o;
        m_starts.clear();
        for (const NodePath &p : std::as_const(m_order))
            if (ObjectItem *item = objectItem(p))
                m_starts.append({item, item->pos()});
        event->accept();
        return;
    }
    if (BandItem *b = bandEdgeAt(pos)) {
        m_drag = Drag::BandHeight;
        m_resizing = b;
        setCurrentBand(b->path());
        event->accept();
        return;
    }
    BandItem *b = bandAt(pos);
    if (!b) // a click on a caption strip chooses its band
        for (BandItem *c : std::as_const(m_bands))
            if (QRectF(c->pos() - QPointF(0, reportedit::CaptionHeight), QSizeF(c->bodySize().width(), reportedit::CaptionHeight)).contains(pos))
                b = c;
    setCurrentBand(b ? b->path() : NodePath());
    // Without Ctrl, a press on empty space clears the selection.
    if (!(event->modifiers() & Qt::ControlModifier) && !m_order.isEmpty())
        selectObjects({});
    event->ignore(); // the view draws a rubber band
}

void DesignScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF pos = event->scenePos();
    switch (m_drag) {
    case Drag::None:
        updateCursor(pos);
        QGraphicsScene::mouseMoveEvent(event);
        return;
    // handleSize() / HandleSize is the inverse zoom, so multiplying by its reciprocal gives screen
    // pixels. At 200% zoom, 5 scene units count as 10 pixels.
    case Drag::Pending:
        // The distance on the screen, not on the page.
        if ((pos - m_press).manhattanLength() * HandleSize / handleSize() < QApplication::startDragDistance())
            return;
        m_drag = Drag::Move;
        [[fallthrough]];
    case Drag::Move: {
        QPointF leadStart;
        for (const auto &[item, start] : std::as_const(m_starts))
            if (item == m_lead)
                leadStart = start;
        // Only the lead's target is snapped, and the same delta is applied to every item, so the
        // lead lands on the grid and the others keep their offsets to it.
        const QPointF target = leadStart + (pos - m_press);
        const QPointF delta = QPointF(snapped(target.x()), snapped(target.y())) - leadStart;
        for (const auto &[item, start] : std::as_const(m_starts))
            item->setPos(start + delta);
        break;
    }
    case Drag::Resize: {
        // The pointer is mapped into the band's coordinates and snapped; design::resized builds
        // the new rectangle from the one at press time and the grabbed handle.
        const QPointF local = m_lead->parentItem()->mapFromScene(pos);
        m_lead->setRect(design::resized(m_startRect, m_handle, QPointF(snapped(local.x()), snapped(local.y())), 1));
        break;
    }
    case Drag::BandHeight:
        // Body height follows the pointer from the band's top, snapped and never negative.
        m_resizing->setBodyHeight(qMax(0.0, snapped(pos.y() - m_resizing->pos().y())));
        break;
    }
    event->accept();
}

void DesignScene::updateCursor(const QPointF &pos)
{
    if (views().isEmpty())
        return;
    // What a press would do here: resize, move, or nothing of an object.
    static const Qt::CursorShape handles[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    // The index modulo 4 picks one of four resize cursors, following the handle order of
    // ObjectItem::handles; only the first view's cursor is set.
    Qt::CursorShape shape = Qt::ArrowCursor;
    ObjectItem *single = m_order.size() == 1 ? objectItem(m_order.first()) : nullptr;
    if (m_insert) {
        shape = Qt::CrossCursor;
    } else if (const int h = single ? handleAt(single, pos) : -1; h >= 0) {
        shape = handles[h % 4];
    } else if (objectAt(pos)) {
        shape = Qt::SizeAllCursor;
    } else if (bandEdgeAt(pos)) {
        shape = Qt::SizeVerCursor;
    }
    views().first()->viewport()->setCursor(shape);
}

// Sends the whole group drag as one placeObjects call.
void DesignScene::finishMove()
{
    QList<TemplateDocument::Placement> placements;
    for (const auto &[item, start] : std::as_const(m_starts)) {
        auto *from = static_cast<BandItem *>(item->parentItem());
        const QPointF top = item->scenePos();
        // The band whose strip the object's top edge is in; above the first band, the first.
        BandItem *to = m_bands.value(0);
        for (BandItem *b : std::as_const(m_bands))
            if (top.y() >= b->pos().y() - reportedit::CaptionHeight - 0.01)
                to = b;
        if (!to)
            to = from;
        QPointF at = item->pos();
        // An object that stays in its band keeps its dragged position. An object that changes band
        // is placed relative to the new band, snapped, with its top clamped at 0.
        if (to != from)
            at = QPointF(snapped(top.x() - to->pos().x()), qMax(0.0, snapped(top.y() - to->pos().y())));
        placements.append({item->path(), to->path(), QRectF(at, item->rect().size())});
    }
    const QList<NodePath> paths = m_document->placeObjects(placements, QStringLiteral("Переместить"));
    selectObjects(paths);
}

void DesignScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // The mode is reset before it is handled, so whatever happens below, the next press starts
    // from None.
    const Drag drag = m_drag;
    m_drag = Drag::None;
    switch (drag) {
    case Drag::None:
        QGraphicsScene::mouseReleaseEvent(event);
        return;
    // A Pending drag never passed the drag distance: it was a click, and the document is not
    // changed.
    case Drag::Pending:
        break;
    case Drag::Move:
        finishMove();
        break;
    case Drag::Resize: {
        const NodePath path = m_lead->path();
        const QList<NodePath> paths = m_document->placeObjects({{path, path.mid(0, path.size() - 1), m_lead->rect()}},
                                                               QStringLiteral("Изменить размер"));
        selectObjects(paths);
        break;
    }
    case Drag::BandHeight:
        // The dragged height is written as the band's Height attribute in the document's number
        // text.
        m_document->setAttributes({{m_resizing->path(), QStringLiteral("Height"), fr3::numberText(m_resizing->bodySize().height())}},
                                  QStringLiteral("Высота бэнда"));
        break;
    }
    m_starts.clear();
    m_lead = nullptr;
    m_resizing = nullptr;
    event->accept();
}

// A double-click on an object makes it the only selection, unless it already is, and then asks the
// window to open it.
void DesignScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    if (ObjectItem *o = objectAt(event->scenePos()); o && event->button() == Qt::LeftButton) {
        event->accept();
        if (!o->isSelected() || m_order.size() > 1)
            selectObjects({o->path()});
        Q_EMIT objectDoubleClicked();
        return;
    }
    QGraphicsScene::mouseDoubleClickEvent(event);
}

void DesignScene::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    event->setAccepted(event->mimeData()->hasFormat(mimeType()));
}

// The drop is accepted only over a band body, so captions and margins show no drop target.
void DesignScene::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    const bool ok = event->mimeData()->hasFormat(mimeType()) && bandAt(event->scenePos());
    event->setAccepted(ok);
    if (ok)
        event->acceptProposedAction();
}

void DesignScene::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    BandItem *b = bandAt(event->scenePos());
    if (!b || !event->mimeData()->hasFormat(mimeType())) {
        event->ignore();
        return;
    }
    const NodePath band = b->path();
    // The drop point is converted to band coordinates before insertion.
    const QPointF at = event->scenePos() - b->pos();
    setCurrentBand(band);
    insertDataItem(band, event->mimeData()->data(mimeType()), at);
    event->acceptProposedAction();
}
