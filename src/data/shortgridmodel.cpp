/*
 * Implements the parts of a grid model that do not depend on the row type: titles and column count
 * from the column looks, and finding rows by the keys that keyAt gives.
 */
#include "shortgridmodel.h"

#include <algorithm>

ShortGridModel::ShortGridModel(QList<ColumnLook> columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
}

bool ShortGridModel::isEditable() const
{
    return std::any_of(m_columns.cbegin(), m_columns.cend(), [](const ColumnLook &c) { return c.editable; });
}

int ShortGridModel::rowOfKey(int key) const
{
    // Key 0 never matches, since keyAt gives 0 for rows without a key.
    if (key == 0)
        return -1;
    for (int r = 0; r < rowCount(); ++r)
        if (keyAt(r) == key)
            return r;
    return -1;
}

int ShortGridModel::neighbourKey(int row) const
{
    // With 3 rows, row 1 gives row 2's key and row 2 gives row 1's; a lone row 0 asks keyAt(-1),
    // which gives 0.
    return row + 1 < rowCount() ? keyAt(row + 1) : keyAt(row - 1);
}

int ShortGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ShortGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section).title;
    return QAbstractTableModel::headerData(section, orientation, role);
}
