/*
 * A read-only table view over a RecordListModel built from the given ListSpec, showing whole rows
 * with one row selectable at a time. A click on a column title goes to sortBy, which only records
 * the column and direction and emits sortChanged; the owner then reads the rows again, using
 * orderBy() for their order. setRows swaps in new rows, keeps the current row by key and enables
 * the grid. closeRows empties the model and disables it, and the grid also starts disabled until
 * the first setRows.
 */
#include "uirecordgrid.h"

#include "columnfit.h"

#include <QHeaderView>

RecordGrid::RecordGrid(ListSpec spec, QWidget *parent)
    : QTableView(parent), m_model(new RecordListModel(std::move(spec), this))
{
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    const QList<ListColumn> &columns = m_model->spec().columns;
    for (int c = 0; c < columns.size(); ++c)
        setColumnWidth(c, columns.at(c).width);
    widenToTitles(this);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &RecordGrid::sortBy);
    setEnabled(false);
}

void RecordGrid::sortBy(int column)
{
    // A column whose ORDER BY text is empty cannot be sorted: the click changes neither the state
    // nor the indicator.
    if (m_model->spec().orderBy(column, false).isEmpty())
        return;
    // Clicking the same column again flips the direction, and a new column starts ascending.
    // Example: clicking column 2 twice gives ascending, then descending.
    m_descending = column == m_sortColumn ? !m_descending : false;
    m_sortColumn = column;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    Q_EMIT sortChanged();
}

int RecordGrid::currentKey() const
{
    const QModelIndex i = currentIndex();
    // Gives 0 when there is no current cell.
    return i.isValid() ? m_model->keyAt(i.row()) : 0;
}

ListRecord RecordGrid::currentRecord() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? m_model->record(i.row()) : ListRecord();
}

void RecordGrid::setCurrentKey(int key)
{
    const int row = m_model->rowOfKey(key);
    if (row >= 0)
        setCurrentIndex(m_model->index(row, std::max(currentIndex().column(), 0)));
}

void RecordGrid::setRows(const QList<ListRecord> &rows)
{
    // The key and column are read before the model gets the new rows, because after that they
    // describe the new data.
    const int key = currentKey();
    const int column = std::max(currentIndex().column(), 0);
    m_model->setRows(rows);
    const int row = m_model->rowOfKey(key);
    // If the old key is gone the first row becomes current; with no rows at all nothing is made
    // current.
    if (m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(row >= 0 ? row : 0, column));
    setEnabled(true);
}

void RecordGrid::closeRows()
{
    m_model->close();
    setEnabled(false);
}

QString RecordGrid::currentText() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.data().toString() : QString();
}
