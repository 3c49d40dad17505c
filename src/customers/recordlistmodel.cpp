/*
 * Holds the rows of a short list in memory and shows them through a ListSpec's columns. A column
 * gives its text either by its display function or by its field name. setRows and close each
 * replace the whole content inside a model reset, so views drop their old indexes; close also
 * marks the list as not open. Rows are found again by the key field the spec names.
 */
#include "recordlistmodel.h"

RecordListModel::RecordListModel(ListSpec spec, QObject *parent)
    : QAbstractTableModel(parent), m_spec(std::move(spec))
{
}

void RecordListModel::setRows(QList<ListRecord> rows)
{
    // A full reset rather than row inserts: the whole list is replaced at once, and views refetch
    // everything.
    beginResetModel();
    m_rows = std::move(rows);
    m_open = true;
    endResetModel();
}

void RecordListModel::close()
{
    beginResetModel();
    m_rows.clear();
    m_open = false;
    endResetModel();
}

int RecordListModel::keyAt(int row) const
{
    // Rows out of range go through record(), which gives a default ListRecord for them.
    return record(row).value(m_spec.key).toInt();
}

int RecordListModel::rowOfKey(int key) const
{
    // A linear search; key 0 never matches, so rowOfKey(0) is -1 even when a row's key reads as 0.
    for (int r = 0; r < m_rows.size(); ++r)
        if (key != 0 && keyAt(r) == key)
            return r;
    return -1;
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RecordListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_spec.columns.size());
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_spec.columns.size())
        return {};
    const ListColumn &c = m_spec.columns.at(index.column());
    const ListRecord &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // The column's display function wins over its field; without either the cell shows the
        // field's text.
        return c.display ? c.display(r) : r.text(c.field);
    case Qt::ToolTipRole:
        return c.toolTip ? QVariant(c.toolTip(r)) : QVariant();
    case Qt::TextAlignmentRole:
        return int(c.alignment);
    default:
        return {};
    }
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal titles come from the spec; vertical headers fall back to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_spec.columns.size())
        return m_spec.columns.at(section).title;
    return QAbstractTableModel::headerData(section, orientation, role);
}
