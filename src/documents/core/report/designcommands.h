#pragma once

#include "reportedit.h"

#include <QUndoCommand>

#include <optional>

class TemplateDocument;

// The edits of the template designer as undoable commands on a TemplateDocument. Each one undoes
// exactly what it did, so the node paths of the commands before it stay valid.

struct AttributeChange
{
    NodePath path;
    QString name;
    std::optional<QString> value; // nullopt removes the attribute
};

// Sets or removes attributes; commands with the same merge id over the same attributes merge
// (one undo step for a run of arrow-key moves).
class SetAttributesCommand final : public QUndoCommand
{
public:
    SetAttributesCommand(TemplateDocument *document, const QList<AttributeChange> &changes, const QString &text,
                         int mergeId = -1, QUndoCommand *parent = nullptr);
    void redo() override;
    void undo() override;
    int id() const override { return m_mergeId; }
    bool mergeWith(const QUndoCommand *other) override;

private:
    struct Old
    {
        int index = -1; // position among the attributes; -1 when it was not there
        QString value;
    };
    TemplateDocument *m_document;
    QList<AttributeChange> m_changes;
    QList<Old> m_old;
    int m_mergeId;
    bool m_recorded = false;
};

class InsertNodeCommand final : public QUndoCommand
{
public:
    InsertNodeCommand(TemplateDocument *document, const NodePath &parent, int index, ReportNode node,
                      const QString &text, QUndoCommand *parent_ = nullptr);
    void redo() override;
    void undo() override;

private:
    TemplateDocument *m_document;
    NodePath m_parent;
    int m_index;
    ReportNode m_node;
};

class RemoveNodeCommand final : public QUndoCommand
{
public:
    RemoveNodeCommand(TemplateDocument *document, const NodePath &path, const QString &text,
                      QUndoCommand *parent = nullptr);
    void redo() override;
    void undo() override;

private:
    TemplateDocument *m_document;
    NodePath m_path;
    ReportNode m_node;
};

// Replaces a node with another (the report's variables as a whole).
class ReplaceNodeCommand final : public QUndoCommand
{
public:
    ReplaceNodeCommand(TemplateDocument *document, const NodePath &path, ReportNode node, const QString &text,
                       QUndoCommand *parent = nullptr);
    void redo() override;
    void undo() override;

private:
    void swap();
    TemplateDocument *m_document;
    NodePath m_path;
    ReportNode m_node;
};

// Several commands as one step; the document tells of the change once.
class BatchCommand final : public QUndoCommand
{
public:
    BatchCommand(TemplateDocument *document, const QString &text);
    void redo() override;
    void undo() override;

private:
    TemplateDocument *m_document;
};
