/*
 * A short grid over a record list model. It stays disabled until rows are set, and a click on a
 * title only records the sort and emits sortChanged, so that the owner can supply new rows through
 * setRows. Across each such reload it keeps the current record and column.
 */
#include "recordgrid.h"

#include "columnfit.h"

#include <QHeaderView>

RecordGrid::RecordGrid(ListSpec spec, QWidget *parent)
    : ShortGrid(new RecordListModel(std::move(spec)), parent), m_model(static_cast<RecordListModel *>(rows()))
{
    setAlternatingRowColors(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    widenToTitles(this);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &RecordGrid::sortBy);
    setEnabled(false);
}

void RecordGrid::sortBy(int column)
{
    // A column the spec gives no order for is not sortable, and the click changes nothing.
    if (m_model->spec().orderBy(column, false).isEmpty())
        return;
    m_descending = column == m_sortColumn ? !m_descending : false;
    m_sortColumn = column;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // Nothing is read here; the rows change only when the owner calls setRows.
    Q_EMIT sortChanged();
}

void RecordGrid::setRows(const QList<ListRecord> &rows)
{
    // The key and the column are taken before the model is replaced, so the same record and column
    // can be made current again afterwards.
    const int key = currentKey();
    const int column = currentIndex().column();
    m_model->setRows(rows);
    setCurrentKeyOrFirst(key, column);
    setEnabled(true);
}

void RecordGrid::closeRows()
{
    // Closed rows leave the grid disabled until the next setRows.
    m_model->close();
    setEnabled(false);
}
