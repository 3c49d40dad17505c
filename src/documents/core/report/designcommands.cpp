/*
 * Undoable edits of a TemplateDocument's report tree: each command finds its node by a NodePath
 * from the root, changes it, and calls notifyChanged. The paths are fixed when a command is built,
 * so they stay correct only when commands are undone and redone in stack order.
 * SetAttributesCommand changes attributes and can merge a series of edits to the same attributes.
 * InsertNodeCommand, RemoveNodeCommand and ReplaceNodeCommand change whole nodes. BatchCommand
 * runs its child commands between beginBatch and endBatch.
 */
#include "designcommands.h"

#include "templatedocument.h"

SetAttributesCommand::SetAttributesCommand(TemplateDocument *document, const QList<AttributeChange> &changes,
                                           const QString &text, int mergeId, QUndoCommand *parent)
    : QUndoCommand(text, parent), m_document(document), m_changes(changes), m_mergeId(mergeId)
{
}

void SetAttributesCommand::redo()
{
    ReportNode &root = m_document->report().root();
    // Old values are recorded on the first redo only, so a redo after an undo keeps the values
    // from before the first change. All of them are recorded before any change is applied.
    if (!m_recorded) {
        for (const AttributeChange &c : std::as_const(m_changes)) {
            Old old;
            if (const ReportNode *n = reportedit::nodeAt(root, c.path))
                for (size_t i = 0; i < n->attributes.size(); ++i)
                    if (n->attributes[i].first == c.name) {
                        // When a name occurs more than once, the last occurrence's position and
                        // value are the ones kept.
                        old.index = int(i);
                        old.value = n->attributes[i].second;
                    }
            m_old.append(old);
        }
        m_recorded = true;
    }
    for (const AttributeChange &c : std::as_const(m_changes))
        if (ReportNode *n = reportedit::nodeAt(root, c.path)) {
            // A change with a value sets the attribute; a change without one removes it.
            if (c.value)
                n->setAttr(c.name, *c.value);
            else
                n->removeAttr(c.name);
        }
    m_document->notifyChanged();
}

void SetAttributesCommand::undo()
{
    ReportNode &root = m_document->report().root();
    // Changes are undone in reverse order of their application.
    for (qsizetype i = m_changes.size() - 1; i >= 0; --i) {
        const AttributeChange &c = m_changes[i];
        ReportNode *n = reportedit::nodeAt(root, c.path);
        if (!n)
            continue;
        const Old &old = m_old[i];
        // The attribute did not exist before, so it is removed again.
        if (old.index < 0) {
            n->removeAttr(c.name);
        } else if (n->has(c.name)) {
            n->setAttr(c.name, old.value);
        } else {
            // Back in its place, so that the file reads as before.
            const size_t at = qMin(size_t(old.index), n->attributes.size());
            n->attributes.insert(n->attributes.begin() + qsizetype(at), {c.name, old.value});
        }
    }
    m_document->notifyChanged();
}

bool SetAttributesCommand::mergeWith(const QUndoCommand *other)
{
    // QUndoStack calls mergeWith only for commands with the same id(), which this cast relies on.
    const auto *o = static_cast<const SetAttributesCommand *>(other);
    if (o->m_changes.size() != m_changes.size())
        return false;
    for (qsizetype i = 0; i < m_changes.size(); ++i)
        if (o->m_changes[i].path != m_changes[i].path || o->m_changes[i].name != m_changes[i].name)
            return false;
    // The newer values are taken while the first command's old values stay, so one undo returns to
    // the state before the whole series.
    for (qsizetype i = 0; i < m_changes.size(); ++i)
        m_changes[i].value = o->m_changes[i].value;
    return true;
}

InsertNodeCommand::InsertNodeCommand(TemplateDocument *document, const NodePath &parent, int index, ReportNode node,
                                     const QString &text, QUndoCommand *parent_)
    : QUndoCommand(text, parent_), m_document(document), m_parent(parent), m_index(index), m_node(std::move(node))
{
}

void InsertNodeCommand::redo()
{
    if (ReportNode *p = reportedit::nodeAt(m_document->report().root(), m_parent)) {
        // The index is clamped to 0..size; for example, index 9 on a node with 3 children inserts
        // at position 3.
        const size_t at = qBound(size_t(0), size_t(qMax(0, m_index)), p->children.size());
        p->children.insert(p->children.begin() + qsizetype(at), m_node);
    }
    m_document->notifyChanged();
}

void InsertNodeCommand::undo()
{
    if (ReportNode *p = reportedit::nodeAt(m_document->report().root(), m_parent))
        if (m_index >= 0 && size_t(m_index) < p->children.size())
            p->children.erase(p->children.begin() + m_index);
    m_document->notifyChanged();
}

RemoveNodeCommand::RemoveNodeCommand(TemplateDocument *document, const NodePath &path, const QString &text,
                                     QUndoCommand *parent)
    : QUndoCommand(text, parent), m_document(document), m_path(path)
{
}

void RemoveNodeCommand::redo()
{
    NodePath parentPath = m_path;
    // The last path element is the child's index, and the rest is its parent's path.
    const int index = parentPath.takeLast();
    if (ReportNode *p = reportedit::nodeAt(m_document->report().root(), parentPath))
        if (index >= 0 && size_t(index) < p->children.size()) {
            // The node is moved out and kept, so undo can put it back.
            m_node = std::move(p->children[size_t(index)]);
            p->children.erase(p->children.begin() + index);
        }
    m_document->notifyChanged();
}

void RemoveNodeCommand::undo()
{
    NodePath parentPath = m_path;
    const int index = parentPath.takeLast();
    if (ReportNode *p = reportedit::nodeAt(m_document->report().root(), parentPath)) {
        // Reinserted at its index, clamped to the current number of children.
        const size_t at = qMin(size_t(qMax(0, index)), p->children.size());
        p->children.insert(p->children.begin() + qsizetype(at), m_node);
    }
    m_document->notifyChanged();
}

ReplaceNodeCommand::ReplaceNodeCommand(TemplateDocument *document, const NodePath &path, ReportNode node,
                                       const QString &text, QUndoCommand *parent)
    : QUndoCommand(text, parent), m_document(document), m_path(path), m_node(std::move(node))
{
}

void ReplaceNodeCommand::swap()
{
    // The command always holds the node that is not in the tree, so redo and undo are the same
    // exchange.
    if (ReportNode *n = reportedit::nodeAt(m_document->report().root(), m_path))
        std::swap(*n, m_node);
    m_document->notifyChanged();
}

void ReplaceNodeCommand::redo()
{
    swap();
}

void ReplaceNodeCommand::undo()
{
    swap();
}

BatchCommand::BatchCommand(TemplateDocument *document, const QString &text) : QUndoCommand(text), m_document(document)
{
}

void BatchCommand::redo()
{
    // QUndoCommand::redo runs the child commands in order and undo runs them in reverse; the
    // document is told of the batch around either.
    m_document->beginBatch();
    QUndoCommand::redo();
    m_document->endBatch();
}

void BatchCommand::undo()
{
    m_document->beginBatch();
    QUndoCommand::undo();
    m_document->endBatch();
}
