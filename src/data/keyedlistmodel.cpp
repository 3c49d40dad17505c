#include "keyedlistmodel.h"

#include "queryrunner.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Rows kept at most; blocks far from the one just read are let go first.
constexpr int CacheRows = 20000;

struct Rows
{
    QStringList fields;
    QList<QVariantList> values;
};

bool readRows(RunnerContext &c, const QString &sql, Rows &out)
{
    QSqlQuery q;
    if (!c.exec(q, sql))
        return false;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        out.fields << r.fieldName(i);
    while (q.next()) {
        QVariantList row;
        row.reserve(r.count());
        for (int i = 0; i < r.count(); ++i)
            row << q.value(i);
        out.values << std::move(row);
    }
    return true;
}

} // namespace

KeyedListModel::KeyedListModel(TfrmUniversal &db, ListSpec spec, QObject *parent)
    : QAbstractTableModel(parent), m_spec(std::move(spec)), m_runner(new QueryRunner(db, this))
{
    connect(m_runner, &QueryRunner::failed, this, &KeyedListModel::failed);
}

KeyedListModel::~KeyedListModel() = default;

void KeyedListModel::query(const SqlStatement &keys)
{
    query([keys](RunnerContext &c, QList<int> &out) {
        QSqlQuery q;
        if (!c.exec(q, keys.sql, keys.binds))
            return false;
        if (q.size() > 0)
            out.reserve(q.size());
        while (q.next())
            out.append(q.value(0).toInt());
        return true;
    });
}

void KeyedListModel::query(KeysSource keys)
{
    const int generation = ++m_generation;
    m_querying = true;
    struct Result
    {
        QList<int> keys;
        Rows first;
    };
    auto result = std::make_shared<Result>();
    const ListSpec spec = m_spec;
    m_runner->submit(
        QStringLiteral("keys"),
        [keys = std::move(keys), spec, result](RunnerContext &c) {
            if (!keys(c, result->keys))
                return false;
            if (result->keys.isEmpty() || c.isCancelled())
                return true;
            return readRows(c, spec.rows(result->keys.mid(0, Block)), result->first);
        },
        [this, generation, result](bool ok, const QString &) {
            if (generation != m_generation)
                return;
            m_querying = false;
            if (!ok)
                return;
            beginResetModel();
            m_keys = std::move(result->keys);
            m_rows.clear();
            m_requested = {0};
            storeRows(result->first.fields, result->first.values);
            endResetModel();
            Q_EMIT listReady();
        });
}

void KeyedListModel::storeRows(const QStringList &fields, const QList<QVariantList> &rows)
{
    if (fields.isEmpty())
        return;
    if (!m_index || m_index->size() != fields.size()) {
        auto index = std::make_shared<QHash<QString, int>>();
        for (int i = 0; i < fields.size(); ++i)
            index->insert(fields.at(i), i);
        m_index = std::move(index);
    }
    const int keyColumn = m_index->value(m_spec.key, -1);
    if (keyColumn < 0)
        return;
    if (m_rows.size() + rows.size() > CacheRows) {
        m_rows.clear();
        m_requested.clear();
    }
    for (const QVariantList &row : rows)
        m_rows.insert(row.value(keyColumn).toInt(), ListRecord(m_index, row));
}

void KeyedListModel::requestBlock(int block) const
{
    const int first = block * Block;
    if (block < 0 || first >= m_keys.size() || m_requested.contains(block))
        return;
    m_requested.insert(block);
    auto *self = const_cast<KeyedListModel *>(this);
    const int generation = m_generation;
    const QString sql = m_spec.rows(m_keys.mid(first, Block));
    auto rows = std::make_shared<Rows>();
    m_runner->submit(
        QString(), [sql, rows](RunnerContext &c) { return readRows(c, sql, *rows); },
        [self, generation, block, first, rows](bool ok, const QString &) {
            if (generation != self->m_generation)
                return;
            if (!ok) {
                self->m_requested.remove(block); // asked again when the view needs it
                return;
            }
            self->storeRows(rows->fields, rows->values);
            self->m_requested.insert(block);
            const int last = std::min<int>(first + Block, int(self->m_keys.size())) - 1;
            Q_EMIT self->dataChanged(self->index(first, 0), self->index(last, self->columnCount() - 1));
        });
}

ListRecord KeyedListModel::record(int row) const
{
    if (row < 0 || row >= m_keys.size())
        return {};
    const auto it = m_rows.constFind(m_keys.at(row));
    if (it != m_rows.constEnd())
        return *it;
    requestBlock(row / Block);
    return {};
}

void KeyedListModel::refresh(int key)
{
    const int row = rowOfKey(key);
    if (row < 0)
        return;
    m_rows.remove(key);
    m_requested.remove(row / Block);
    requestBlock(row / Block);
}

int KeyedListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_keys.size()); }

int KeyedListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_spec.columns.size());
}

QVariant KeyedListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_spec.columns.size())
        return {};
    const ListColumn &c = m_spec.columns.at(index.column());
    if (role == Qt::TextAlignmentRole)
        return int(c.alignment);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const ListRecord r = record(index.row());
    if (r.isEmpty())
        return {};
    // Read ahead: the next block is usually asked for next.
    requestBlock(index.row() / Block + 1);
    if (role == Qt::ToolTipRole)
        return c.toolTip ? QVariant(c.toolTip(r)) : QVariant();
    return c.display ? c.display(r) : r.text(c.field);
}

QVariant KeyedListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_spec.columns.size())
        return m_spec.columns.at(section).title;
    return QAbstractTableModel::headerData(section, orientation, role);
}
