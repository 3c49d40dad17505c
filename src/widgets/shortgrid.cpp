/*
 * Wraps a QTableView around a ShortGridModel and moves the current cell by row key. currentRow
 * checks the view's index against the model's row count, setCurrentKey asks the model for the row
 * of a key, and shownColumn picks the column the new current cell lands in. Column widths, hidden
 * columns and whether editing is allowed are read from the model once, in the constructor.
 */
#include "shortgrid.h"

#include <QHeaderView>

ShortGrid::ShortGrid(ShortGridModel *model, QWidget *parent) : QTableView(parent), m_model(model)
{
    if (!m_model->parent())
        m_model->setParent(this);
    setModel(m_model);
    setEditTriggers(m_model->isEditable() ? DoubleClicked | EditKeyPressed | AnyKeyPressed : NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    const QList<ShortGridModel::ColumnLook> &columns = m_model->columns();
    for (int c = 0; c < columns.size(); ++c) {
        setColumnWidth(c, columns.at(c).width);
        setColumnHidden(c, columns.at(c).hidden);
    }
}

int ShortGrid::currentRow() const
{
    const QModelIndex i = currentIndex();
    // A row at or past the model's rowCount is reported as -1, the same as no current index.
    return i.isValid() && i.row() < m_model->rowCount() ? i.row() : -1;
}

int ShortGrid::currentKey() const
{
    return m_model->keyAt(currentRow());
}

bool ShortGrid::setCurrentKey(int key, int column)
{
    const int row = m_model->rowOfKey(key);
    if (row < 0)
        return false;
    setCurrentIndex(m_model->index(row, shownColumn(column)));
    return true;
}

void ShortGrid::setCurrentKeyOrFirst(int key, int column)
{
    // Falls back to row 0 only when the key is missing and the model has rows; an empty model
    // leaves the current index as it was.
    if (!setCurrentKey(key, column) && m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(0, shownColumn(column)));
}

QString ShortGrid::currentText() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.data().toString() : QString();
}

int ShortGrid::shownColumn(int column) const
{
    // A column given explicitly is used even when it is hidden.
    if (column >= 0)
        return column;
    if (currentIndex().isValid())
        return currentIndex().column();
    // The first in the order shown that is not hidden, so that the current cell is one in view.
    for (int v = 0; v < horizontalHeader()->count(); ++v)
        if (const int c = horizontalHeader()->logicalIndex(v); !isColumnHidden(c))
            return c;
    // Reached only when every column is hidden or there are none.
    return 0;
}
