#pragma once

#include "designcommands.h"
#include "reportedit.h"

#include <QObject>
#include <QPointF>
#include <QUndoStack>

// The report definition a template designer edits, with its undo stack. Every edit goes through a
// command, so it can be undone and redone; changed() follows each of them. Elements and
// attributes that no edit is about are kept exactly as they were read.
class TemplateDocument final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TemplateDocument)

public:
    explicit TemplateDocument(QObject *parent = nullptr);

    // The stored definition; an empty one starts as an empty A4 page. False with a message when the
    // bytes are not a report definition (the document then keeps what it had).
    bool load(const QByteArray &xml, QString *error = nullptr);
    // The definition to store: the bytes as loaded or last saved while nothing has changed since.
    QByteArray definition() const;
    void markSaved(const QByteArray &stored);
    // The bytes as loaded or last saved, whatever has changed since.
    QByteArray savedDefinition() const { return m_saved; }
    bool isModified() const { return !m_undo.isClean(); }

    Report &report() { return m_report; }
    const Report &report() const { return m_report; }
    const ReportNode *node(const NodePath &path) const { return reportedit::nodeAt(m_report.root(), path); }
    QUndoStack &undoStack() { return m_undo; }

    // Child indexes of the report pages in the root.
    QList<int> pageIndexes() const;

    void setAttributes(const QList<AttributeChange> &changes, const QString &text, int mergeId = -1);
    NodePath insertNode(const NodePath &parent, int index, const ReportNode &node, const QString &text);
    // Removes the nodes (any order); bands lose the references other bands hold to them.
    void removeNodes(const QList<NodePath> &paths, const QString &text);

    // A new band of type on the page at child index page, placed among the bands as its kind
    // requires (around the band at child index anchor, -1: none); a child band is attached to
    // the anchor. The path of the new band.
    NodePath addBand(int page, const QString &type, int anchor);

    // Objects put at new places, possibly in another band of the same page; the objects' paths
    // afterwards, in the order given.
    struct Placement
    {
        NodePath path;
        NodePath band; // where it goes; its own band to stay
        QRectF rect;   // in the band
    };
    QList<NodePath> placeObjects(const QList<Placement> &placements, const QString &text, int mergeId = -1);

    // Copies of nodes added to a band, moved by offset, renamed where their names are taken; a
    // text object's field keeps its dataset. The new paths.
    QList<NodePath> addObjects(const NodePath &band, std::vector<ReportNode> nodes, const QPointF &offset,
                               const QString &text);

    // Replaces the report's variables (categories included).
    void setVariables(const QList<ReportVariable> &variables);

    // For the commands.
    void notifyChanged();
    void beginBatch() { ++m_batch; }
    void endBatch();

Q_SIGNALS:
    void changed();
    // Before an edit: editors hand over what is typed but not yet applied.
    void aboutToEdit();

private:
    void push(QUndoCommand *command);
    void prepareEdit();

    Report m_report;
    QByteArray m_saved;
    QUndoStack m_undo;
    int m_batch = 0;
    bool m_pending = false;
    bool m_preparing = false;
};
