/*
 * Edits a report definition through undoable commands while keeping its stored bytes for unchanged
 * saves. Each editing method first calls prepareEdit, which emits aboutToEdit once, then addresses
 * nodes by index paths from the root and pushes commands onto the undo stack; edits of several
 * steps hang their commands under one BatchCommand so a single undo reverts them all. The order of
 * commands inside a batch matters, because each path is computed against the tree as it stands
 * before the commands ahead of it run. load replaces the report and clears the history, and change
 * notifications are held while a batch count is raised.
 */
#include "templatedocument.h"

#include <QHash>

#include <algorithm>

TemplateDocument::TemplateDocument(QObject *parent) : QObject(parent), m_report(fr3::emptyReport())
{
}

// Empty or whitespace-only bytes open the empty report, whose serialisation then becomes the saved
// form; a parse failure leaves the current report and history untouched and puts the message in
// error. Success clears the history, so no earlier command can act on the new tree.
bool TemplateDocument::load(const QByteArray &xml, QString *error)
{
    std::optional<Report> r = xml.trimmed().isEmpty() ? std::optional<Report>(fr3::emptyReport()) : Report::fromXml(xml, error);
    if (!r)
        return false;
    m_report = std::move(*r);
    m_saved = xml.trimmed().isEmpty() ? m_report.toXml() : xml;
    m_undo.clear();
    m_undo.setClean();
    Q_EMIT changed();
    return true;
}

// While the undo stack sits at its clean state the exact bytes last loaded or stored are returned,
// so an untouched template keeps its original formatting; after an edit the XML is regenerated.
// Undoing back to the clean state returns the stored bytes again.
QByteArray TemplateDocument::definition() const
{
    return m_undo.isClean() ? m_saved : m_report.toXml();
}

// Takes the bytes the caller actually stored and marks the current undo position as matching them.
void TemplateDocument::markSaved(const QByteArray &stored)
{
    m_saved = stored;
    m_undo.setClean();
}

// Indexes among all root children, not page numbers: in the empty report the only page is at index
// 3, after Datasets, Variables and the data page.
QList<int> TemplateDocument::pageIndexes() const
{
    QList<int> out;
    const auto &children = m_report.root().children;
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].type == QLatin1String("TfrxReportPage"))
            out.append(int(i));
    return out;
}

// Inside a batch the signal is only remembered, so many command steps yield one changed() from
// endBatch.
void TemplateDocument::notifyChanged()
{
    if (m_batch > 0) {
        m_pending = true;
        return;
    }
    Q_EMIT changed();
}

// Only the outermost end emits, and only if something changed inside the batch; each call must
// pair with an earlier increment of m_batch.
void TemplateDocument::endBatch()
{
    if (--m_batch == 0 && m_pending) {
        m_pending = false;
        Q_EMIT changed();
    }
}

// The flag keeps a slot connected to aboutToEdit from re-entering when it edits the document
// itself; nested calls return without emitting again.
void TemplateDocument::prepareEdit()
{
    if (m_preparing)
        return;
    m_preparing = true;
    Q_EMIT aboutToEdit();
    m_preparing = false;
}

void TemplateDocument::push(QUndoCommand *command)
{
    m_undo.push(command);
}

// Keeps only changes that would alter the tree: a value that is new or different, or a removal
// (value nullopt) of an attribute that is present. Paths that no longer resolve are dropped, and
// when nothing is left no command is pushed, so no empty undo step appears.
void TemplateDocument::setAttributes(const QList<AttributeChange> &changes, const QString &text, int mergeId)
{
    prepareEdit();
    QList<AttributeChange> real;
    for (const AttributeChange &c : changes) {
        const ReportNode *n = node(c.path);
        if (!n)
            continue;
        const bool has = n->has(c.name);
        if (c.value ? (!has || n->attr(c.name) != *c.value) : has)
            real.append(c);
    }
    if (!real.isEmpty())
        push(new SetAttributesCommand(this, real, text, mergeId));
}

// The returned path assumes the command inserts at exactly index under parent.
NodePath TemplateDocument::insertNode(const NodePath &parent, int index, const ReportNode &n, const QString &text)
{
    prepareEdit();
    push(new InsertNodeCommand(this, parent, index, n, text));
    return NodePath(parent) << index;
}

// Duplicates, the root (an empty path) and paths that resolve to nothing are ignored.
void TemplateDocument::removeNodes(const QList<NodePath> &paths, const QString &text)
{
    prepareEdit();
    QList<NodePath> sorted;
    for (const NodePath &p : paths)
        if (!p.isEmpty() && node(p) && !sorted.contains(p))
            sorted.append(p);
    if (sorted.isEmpty())
        return;
    // Later siblings first, so that the paths still to come stay valid.
    std::sort(sorted.begin(), sorted.end(), [](const NodePath &a, const NodePath &b) { return b < a; });
    auto *batch = new BatchCommand(this, text);
    // Bands that name a removed band as their child band let go of it.
    for (const NodePath &p : std::as_const(sorted)) {
        const ReportNode *n = node(p);
        if (!reportedit::isBand(*n))
            continue;
        NodePath pagePath = p.mid(0, p.size() - 1);
        const ReportNode *page = node(pagePath);
        // These link changes are queued before any removal, while the page's child indexes still
        // match the current tree; a band with an empty name matches nothing.
        for (size_t i = 0; i < page->children.size(); ++i)
            if (!n->name().isEmpty() && page->children[i].attr(QStringLiteral("Child")) == n->name())
                new SetAttributesCommand(this, {{NodePath(pagePath) << int(i), QStringLiteral("Child"), std::nullopt}},
                                         text, -1, batch);
    }
    // The removals follow the link changes in the batch, in the descending order sorted above.
    for (const NodePath &p : std::as_const(sorted))
        new RemoveNodeCommand(this, p, text, batch);
    push(batch);
}

// Returns an empty path for an unknown page or band type. The other bands whose Top must make room
// are moved by attribute commands placed ahead of the insert in the batch, so their indexes refer
// to the page before the new band arrives.
NodePath TemplateDocument::addBand(int pageIndex, const QString &type, int anchor)
{
    prepareEdit();
    const ReportNode *page = node({pageIndex});
    const reportedit::BandKind *kind = reportedit::bandKind(type);
    if (!page || !kind)
        return {};
    const int position = reportedit::bandInsertPosition(*page, type, anchor);
    QList<reportedit::TopChange> moves;
    const double top = reportedit::newBandTop(*page, position, kind->height, &moves);
    const QList<int> order = reportedit::bandOrder(*page);
    // In the file right after the band it follows, so that the file reads in the band order.
    int childIndex = 0;
    // Example: with bands in order at file indexes [5, 3, 7] and position 2, the new band goes to
    // index 4; at position 0 it takes the first band's index, and on a page without bands index 0.
    if (position > 0)
        childIndex = order[position - 1] + 1;
    else if (!order.isEmpty())
        childIndex = order.first();
    const reportedit::PageLayout layout = reportedit::layoutPage(*page);
    ReportNode band = reportedit::newBand(*kind, reportedit::uniqueName(m_report.root(), kind->baseName),
                                          layout.content.width());
    band.setNumber(QStringLiteral("Top"), top);

    const QString text = QStringLiteral("Добавить бэнд «%1»").arg(kind->caption);
    auto *batch = new BatchCommand(this, text);
    for (const reportedit::TopChange &m : std::as_const(moves))
        new SetAttributesCommand(this, {{{pageIndex, m.child}, QStringLiteral("Top"), fr3::numberText(m.top)}}, text, -1, batch);
    // Indexes at or after the insertion point move up by one once the band is in: an anchor at 4
    // with childIndex 4 becomes 5.
    const auto shifted = [&](int child) { return child >= childIndex ? child + 1 : child; };
    if (type == QLatin1String("TfrxChild") && anchor >= 0 && size_t(anchor) < page->children.size()) {
        // The new child band goes between the anchor and the child it had.
        const QString old = page->children[size_t(anchor)].attr(QStringLiteral("Child"));
        if (!old.isEmpty())
            band.setAttr(QStringLiteral("Child"), old);
        new InsertNodeCommand(this, {pageIndex}, childIndex, band, text, batch);
        new SetAttributesCommand(this, {{{pageIndex, shifted(anchor)}, QStringLiteral("Child"), band.name()}}, text, -1, batch);
    } else {
        new InsertNodeCommand(this, {pageIndex}, childIndex, band, text, batch);
    }
    push(batch);
    return {pageIndex, childIndex};
}

// A placement whose band is the object's current parent changes only geometry values that differ
// by more than 0.00005, the precision numberText keeps; any other placement moves the object to
// that band. The returned list holds the resulting path of each placement, in the same order.
QList<NodePath> TemplateDocument::placeObjects(const QList<Placement> &placements, const QString &text, int mergeId)
{
    prepareEdit();
    QList<AttributeChange> stay;
    QList<int> moving;
    for (qsizetype i = 0; i < placements.size(); ++i) {
        const Placement &p = placements[i];
        const NodePath own = p.path.mid(0, p.path.size() - 1);
        if (p.band == own) {
            for (const auto &[name, value] : {std::pair{QStringLiteral("Left"), p.rect.left()}, {QStringLiteral("Top"), p.rect.top()},
                                              {QStringLiteral("Width"), p.rect.width()}, {QStringLiteral("Height"), p.rect.height()}})
                if (const ReportNode *n = node(p.path); n && qAbs(n->number(name) - value) > 0.00005)
                    stay.append({p.path, name, fr3::numberText(value)});
        } else {
            moving.append(int(i));
        }
    }
    // Without movers this is a plain attribute edit that keeps mergeId; with movers the batch
    // passes -1 instead.
    if (moving.isEmpty()) {
        setAttributes(stay, text, mergeId);
        QList<NodePath> out;
        for (const Placement &p : placements)
            out.append(p.path);
        return out;
    }
    auto *batch = new BatchCommand(this, text);
    // The geometry of staying objects is set first, on paths taken before anything is removed.
    if (!stay.isEmpty())
        new SetAttributesCommand(this, stay, text, -1, batch);
    // Remove the movers from their bands, last first, then append them to their new bands.
    QList<int> byPath = moving;
    std::sort(byPath.begin(), byPath.end(), [&](int a, int b) { return placements[b].path < placements[a].path; });
    QHash<int, ReportNode> taken;
    // Each mover is copied with its new geometry before its removal is queued, since that copy is
    // what gets inserted later.
    for (int i : std::as_const(byPath)) {
        ReportNode n = *node(placements[i].path);
        n.setNumber(QStringLiteral("Left"), placements[i].rect.left());
        n.setNumber(QStringLiteral("Top"), placements[i].rect.top());
        n.setNumber(QStringLiteral("Width"), placements[i].rect.width());
        n.setNumber(QStringLiteral("Height"), placements[i].rect.height());
        taken.insert(i, n);
        new RemoveNodeCommand(this, placements[i].path, text, batch);
    }
    QHash<NodePath, int> appended;
    QList<NodePath> out;
    for (qsizetype i = 0; i < placements.size(); ++i) {
        const Placement &p = placements[i];
        if (!moving.contains(int(i))) {
            // Earlier siblings that left make room.
            NodePath path = p.path;
            const NodePath own = path.mid(0, path.size() - 1);
            int before = 0;
            for (int m : std::as_const(moving)) {
                const NodePath &q = placements[m].path;
                if (q.mid(0, q.size() - 1) == own && q.last() < path.last())
                    ++before;
            }
            // Example: a staying object at [0,2,4] with movers leaving [0,2,1] and [0,2,3] ends at
            // [0,2,2].
            path.last() -= before;
            out.append(path);
            continue;
        }
        const ReportNode *band = node(p.band);
        int removedHere = 0;
        for (int m : std::as_const(moving)) {
            const NodePath &q = placements[m].path;
            if (q.mid(0, q.size() - 1) == p.band)
                ++removedHere;
        }
        // band->children.size() is the count before the removals run, so movers leaving this band
        // are subtracted and earlier arrivals added: 5 children, 2 leaving and one already
        // appended give index 4.
        const int index = int(band->children.size()) - removedHere + appended.value(p.band);
        appended[p.band] += 1;
        new InsertNodeCommand(this, p.band, index, taken.value(int(i)), text, batch);
        out.append(NodePath(p.band) << index);
    }
    push(batch);
    return out;
}

// Objects go to the end of the band in the given order, shifted by offset; non-objects are
// skipped. A name that is empty or already taken, also by an object added earlier in this call
// through the copy names, is replaced by a unique name built from its base.
QList<NodePath> TemplateDocument::addObjects(const NodePath &band, std::vector<ReportNode> nodes, const QPointF &offset,
                                             const QString &text)
{
    prepareEdit();
    const ReportNode *b = node(band);
    if (!b || nodes.empty())
        return {};
    Report names = m_report; // names given so far count as taken
    auto *batch = new BatchCommand(this, text);
    QList<NodePath> out;
    int index = int(b->children.size());
    for (ReportNode &n : nodes) {
        if (!reportedit::isObject(n))
            continue;
        if (n.name().isEmpty() || names.root().findByName(n.name()))
            n.setAttr(QStringLiteral("Name"), reportedit::uniqueName(names.root(), reportedit::nameBase(n.name())));
        n.setNumber(QStringLiteral("Left"), n.number(QStringLiteral("Left")) + offset.x());
        n.setNumber(QStringLiteral("Top"), n.number(QStringLiteral("Top")) + offset.y());
        // An object bound to a dataset is rebound through the reportedit helpers against this
        // report before it is inserted.
        if (n.has(QStringLiteral("DataSetName")) || n.has(QStringLiteral("DataSet")))
            reportedit::setDataset(m_report, n, reportedit::datasetName(m_report, n));
        names.root().children.push_back(n);
        new InsertNodeCommand(this, band, index, n, text, batch);
        out.append(NodePath(band) << index);
        ++index;
    }
    // When every node was skipped the unused batch is freed instead of pushed, so no empty undo
    // step appears.
    if (out.isEmpty()) {
        delete batch;
        return {};
    }
    push(batch);
    return out;
}

// An equal list changes nothing. Otherwise the new Variables element is built on a copy through
// Report::setVariables, which keeps unknown attributes of surviving items, and an existing element
// is replaced in one command.
void TemplateDocument::setVariables(const QList<ReportVariable> &variables)
{
    prepareEdit();
    if (variables == m_report.variables())
        return;
    Report changed = m_report;
    changed.setVariables(variables);
    const QString text = QStringLiteral("Переменные отчета");
    const auto &children = m_report.root().children;
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].type == QLatin1String("Variables")) {
            push(new ReplaceNodeCommand(this, {int(i)}, *changed.root().child(QStringLiteral("Variables")), text));
            return;
        }
    // A report without variables gets them before its first page, where designers write them.
    int at = int(children.size());
    // The element goes before the first child whose type starts with "Tfrx", such as a
    // TfrxDataPage or TfrxReportPage; without such a child it goes last.
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].type.startsWith(QLatin1String("Tfrx"))) {
            at = int(i);
            break;
        }
    push(new InsertNodeCommand(this, {}, at, *changed.root().child(QStringLiteral("Variables")), text));
}
