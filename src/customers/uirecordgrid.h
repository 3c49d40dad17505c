#pragma once

#include "recordlistmodel.h"

#include <QTableView>

// The grid of a short list read at once (RecordListModel): read-only, whole rows, sorted by a
// click on a column title (again: the other way round), the current row kept by key when the
// rows are read again. A closed list leaves the grid empty and disabled.
class RecordGrid final : public QTableView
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

    bool isOpen() const { return m_model->isOpen(); }
    int rowCount() const { return m_model->rowCount(); }
    int currentKey() const;
    ListRecord currentRecord() const;
    void setCurrentKey(int key);
    // New rows; the row that was current stays current when it is still there.
    void setRows(const QList<ListRecord> &rows);
    void closeRows();
    // The text of the current cell.
    QString currentText() const;

Q_SIGNALS:
    // A column title was clicked: the owner reads the rows again in the new order.
    void sortChanged();

private:
    RecordListModel *m_model;
    int m_sortColumn = -1;
    bool m_descending = false;
};
