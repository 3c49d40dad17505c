#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

// One column of a short grid over rows of type Row: what ListColumn is to a long list, for rows
// held in memory.
template <class Row>
struct GridColumn
{
    QString title;
    int width = 100;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // What the cell shows (and the editor starts from); empty when not set.
    std::function<QVariant(const Row &)> display;
    // The tool tip; none when not set.
    std::function<QString(const Row &)> toolTip;
    // Takes an edited value into the row; the column is read-only when not set. False: refused.
    std::function<bool(Row &, const QVariant &)> set;
    // Not shown unless the user's kept layout shows it.
    bool hidden = false;
};

// A column's display of a member as it is: `.display = cellOf(&TemplateField::name)`.
template <class Row, class T>
std::function<QVariant(const Row &)> cellOf(T Row::*member)
{
    return [member](const Row &r) { return QVariant::fromValue(r.*member); };
}

// What a grid needs of a short list whatever its rows: the columns' titles, widths and
// alignment, the rows' keys, and whether the list could be read (a closed list has no rows).
class ShortGridModel : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShortGridModel)

public:
    struct ColumnLook
    {
        QString title;
        int width = 100;
        Qt::Alignment alignment;
        bool hidden = false;
        bool editable = false;
    };

    const QList<ColumnLook> &columns() const { return m_columns; }
    bool isOpen() const { return m_open; }
    bool isEditable() const;

    // The key of a row (0 when out of range or the rows have none).
    virtual int keyAt(int row) const = 0;
    // -1 when no row has this key (or the key is 0).
    int rowOfKey(int key) const;
    // The key of the row that takes this one's place when it goes: the next row's, else the one
    // before's; 0 when none.
    int neighbourKey(int row) const;

    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    ShortGridModel(QList<ColumnLook> columns, QObject *parent);

    QList<ColumnLook> m_columns;
    bool m_open = true;
};

// A short list held in memory: a list of value structs (or records) shown through columns.
template <class Row>
class GridModel : public ShortGridModel
{
public:
    explicit GridModel(QList<GridColumn<Row>> columns, QObject *parent = nullptr)
        : ShortGridModel(looks(columns), parent), m_cells(std::move(columns))
    {
    }

    // How a row is found again after the rows are read anew.
    void setKey(std::function<int(const Row &)> key) { m_key = std::move(key); }

    const QList<Row> &rows() const { return m_rows; }
    // The row as shown; an empty one out of range.
    Row at(int row) const { return row >= 0 && row < m_rows.size() ? m_rows.at(row) : Row(); }

    void setRows(QList<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        m_open = true;
        endResetModel();
    }
    // The list could not be read: no rows.
    void close()
    {
        beginResetModel();
        m_rows.clear();
        m_open = false;
        endResetModel();
    }
    void append(Row row = Row())
    {
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
        m_rows.append(std::move(row));
        endInsertRows();
    }
    void removeAt(int row)
    {
        if (row < 0 || row >= m_rows.size())
            return;
        beginRemoveRows({}, row, row);
        m_rows.removeAt(row);
        endRemoveRows();
    }

    int keyAt(int row) const override
    {
        return m_key && row >= 0 && row < m_rows.size() ? m_key(m_rows.at(row)) : 0;
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_cells.size())
            return {};
        const GridColumn<Row> &c = m_cells.at(index.column());
        const Row &r = m_rows.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return c.display ? c.display(r) : QVariant();
        case Qt::ToolTipRole:
            return c.toolTip ? QVariant(c.toolTip(r)) : QVariant();
        case Qt::TextAlignmentRole:
            return int(c.alignment);
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        const Qt::ItemFlags f = QAbstractTableModel::flags(index);
        return index.isValid() && m_cells.at(index.column()).set ? f | Qt::ItemIsEditable : f;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole || index.row() >= m_rows.size())
            return false;
        const GridColumn<Row> &c = m_cells.at(index.column());
        if (!c.set || !c.set(m_rows[index.row()], value))
            return false;
        Q_EMIT dataChanged(index, index);
        return true;
    }

private:
    static QList<ColumnLook> looks(const QList<GridColumn<Row>> &columns)
    {
        QList<ColumnLook> out;
        for (const GridColumn<Row> &c : columns)
            out.append({c.title, c.width, c.alignment, c.hidden, bool(c.set)});
        return out;
    }

    QList<GridColumn<Row>> m_cells;
    QList<Row> m_rows;
    std::function<int(const Row &)> m_key;
};
