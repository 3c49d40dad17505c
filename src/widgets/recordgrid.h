#pragma once

#include "recordlistmodel.h"
#include "shortgrid.h"

// The grid of a short list read at once (RecordListModel): read-only, sorted by a click on a
// column title (again: the other way round), the current row kept by key when the rows are read
// again. A closed list leaves the grid empty and disabled.
class RecordGrid final : public ShortGrid
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordGrid)

public:
    explicit RecordGrid(ListSpec spec, QWidget *parent = nullptr);

    RecordListModel *records() const { return m_model; }
    // The ORDER BY of the column sorted by, empty while no title was clicked.
    QString orderBy() const { return m_model->spec().orderBy(m_sortColumn, m_descending); }
    int sortColumn() const { return m_sortColumn; }
    void sortBy(int column);

    ListRecord currentRecord() const { return m_model->at(currentRow()); }
    // New rows; the row that was current stays current when it is still there.
    void setRows(const QList<ListRecord> &rows);
    void closeRows();

Q_SIGNALS:
    // A column title was clicked: the owner reads the rows again in the new order.
    void sortChanged();

private:
    RecordListModel *m_model;
    int m_sortColumn = -1;
    bool m_descending = false;
};
