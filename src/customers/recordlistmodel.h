#pragma once

#include "listspec.h"

#include <QAbstractTableModel>

// A short list read at once (the tabs of the customer window, the customer kinds): rows as read,
// shown through the columns of a ListSpec, found again by their key. A closed list has no rows
// and tells so (isOpen), as a grid whose data is not open.
class RecordListModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordListModel)

public:
    explicit RecordListModel(ListSpec spec, QObject *parent = nullptr);

    const ListSpec &spec() const { return m_spec; }
    void setRows(QList<ListRecord> rows);
    void close();
    bool isOpen() const { return m_open; }

    ListRecord record(int row) const
    {
        return row >= 0 && row < m_rows.size() ? m_rows.at(row) : ListRecord();
    }
    int keyAt(int row) const;
    int rowOfKey(int key) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    ListSpec m_spec;
    QList<ListRecord> m_rows;
    bool m_open = false;
};
