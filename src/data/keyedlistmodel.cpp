/*
 * Shows a long database list as a table model whose keys arrive before its rows. A parsed query
 * first reads one row more than the first screen, which tells whether more follow. If more do, a
 * second runner counts the rows, pads the key list with zeros, and streams the remaining keys in
 * pieces posted back to this thread. Rows are read in blocks of Block keys into a cache, on demand
 * from data() and record(). Every completion checks the generation it started under, so results of
 * a superseded query are dropped.
 */
#include "keyedlistmodel.h"

#include "queryrunner.h"

#include <QSqlQuery>
#include <QPointer>
#include <QSqlRecord>

#include <limits>

namespace {

// Rows kept at most; blocks far from the one just read are let go first.
constexpr int CacheRows = 20000;

// One result set read on the runner thread: the column names, even when no row came back, and
// every row's values in column order.
struct Rows
{
    QStringList fields;
    QList<QVariantList> values;
};

// Appends to out and returns false only when the statement could not be run; an empty answer is
// still success.
bool readRows(RunnerContext &c, const QString &sql, const QVariantMap &binds, Rows &out)
{
    QSqlQuery q;
    if (!c.exec(q, sql, binds))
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

// Collects the first column as ints in answer order; size() is only a hint here, since it is
// negative when the driver does not report a row count.
bool readKeyColumn(RunnerContext &c, const SqlStatement &s, QList<int> &out)
{
    QSqlQuery q;
    if (!c.exec(q, s.sql, s.binds))
        return false;
    if (q.size() > 0)
        out.reserve(q.size());
    while (q.next())
        out.append(q.value(0).toInt());
    return true;
}

// Keys handed from the statement that reads them to the list at a time.
constexpr int KeysPiece = 50000;

} // namespace

// The runner is a child of the model and is destroyed with it; its failures are passed on
// unchanged through failed().
KeyedListModel::KeyedListModel(TfrmUniversal &db, ListSpec spec, QObject *parent)
    : QAbstractTableModel(parent), m_db(db), m_spec(std::move(spec)), m_runner(new QueryRunner(db, this))
{
    connect(m_runner, &QueryRunner::failed, this, &KeyedListModel::failed);
}

KeyedListModel::~KeyedListModel() = default;

void KeyedListModel::query(const SqlStatement &keys)
{
    const ListQuery split = m_spec.split(keys);
    if (!split.valid) {
        // Not a statement the list can take apart: every key first, as it is written.
        queryWhole(keys);
        return;
    }
    // Raising the generation makes every completion still pending from an earlier query return
    // early, and the background reading is stopped before the new one starts.
    const int generation = ++m_generation;
    m_querying = true;
    stopReadingKeys();
    auto first = std::make_shared<Rows>();
    // One row more than the screen shows whether more follow without counting: 101 rows back means
    // more is true, and the list keeps 100.
    const SqlStatement statement = split.select(m_spec.read, FirstRows + 1);
    m_runner->submit(
        QStringLiteral("keys"), [statement, first](RunnerContext &c) { return readRows(c, statement.sql, statement.binds, *first); },
        [this, generation, first, split](bool ok, const QString &) {
            // A newer query has started since this one was submitted; its own completion owns the
            // model now.
            if (generation != m_generation)
                return;
            m_querying = false;
            if (!ok)
                return;
            beginResetModel();
            m_query = split;
            m_rows.clear();
            m_keys.clear();
            const bool more = first->values.size() > FirstRows;
            if (more)
                first->values.resize(FirstRows);
            storeRows(first->fields, first->values);
            const int keyColumn = int(first->fields.indexOf(m_spec.key));
            for (const QVariantList &row : std::as_const(first->values))
                m_keys.append(row.value(keyColumn).toInt());
            m_keysRead = int(m_keys.size());
            // With no extra row, the first screen is the whole list and no count is run.
            m_counted = !more;
            // Block 0 has just been stored, so marking it keeps data() from reading it again.
            m_requested = {0};
            endResetModel();
            Q_EMIT listReady();
            // After the first screen is painted (its paint is posted already); a slot may have
            // started another query meanwhile.
            if (more)
                QMetaObject::invokeMethod(
                    this,
                    [this, generation] {
                        if (generation == m_generation)
                            count();
                    },
                    Qt::QueuedConnection);
        });
}

// Used for statements split() rejects as well: query() falls back here and the statement then runs
// exactly as written.
void KeyedListModel::queryWhole(const SqlStatement &keys)
{
    // In the list's total order where it can be had: ties come in the same order every time.
    const ListQuery split = m_spec.split(keys);
    // keys(0) adds no LIMIT, so every key comes back in the order completed by the key.
    const SqlStatement whole = split.valid ? split.keys(0) : keys;
    query([whole](RunnerContext &c, QList<int> &out) { return readKeyColumn(c, whole, out); });
}

void KeyedListModel::count()
{
    // The count and the keys go over a connection of their own: a screen the user jumps to
    // meanwhile is read at once on the list's runner, never behind them.
    if (!m_background) {
        m_background = new QueryRunner(m_db, this);
        connect(m_background, &QueryRunner::failed, this, &KeyedListModel::failed);
    }
    // The generation is captured, not raised: the count belongs to the query whose first screen is
    // showing.
    const int generation = m_generation;
    auto total = std::make_shared<qint64>(0);
    const SqlStatement statement = m_query.count();
    m_background->submit(
        QStringLiteral("rest"),
        [statement, total](RunnerContext &c) {
            QSqlQuery q;
            if (!c.exec(q, statement.sql, statement.binds) || !q.next())
                return false;
            *total = q.value(0).toLongLong();
            return true;
        },
        [this, generation, total](bool ok, const QString &) {
            if (generation != m_generation || !ok)
                return;
            // The total is capped at half of int's range, so rowCount() and row arithmetic stay
            // within int.
            const int rows = int(std::min<qint64>(*total, std::numeric_limits<int>::max() / 2));
            // Rows below the first screen get key 0 until their keys arrive; a smaller total
            // removes nothing here.
            if (rows > m_keys.size()) {
                beginInsertRows({}, int(m_keys.size()), rows - 1);
                m_keys.resize(rows, 0);
                endInsertRows();
            }
            m_counted = true;
            Q_EMIT counted();
            // Checked again because a slot connected to counted() may have started another query.
            if (generation == m_generation)
                readKeys();
        });
}

void KeyedListModel::readKeys()
{
    const int generation = m_generation;
    const int first = m_keysRead;
    // The huge count only supplies a LIMIT, which the OFFSET of first needs in MySQL's syntax; it
    // starts after the keys already in.
    const SqlStatement statement = m_query.keys(std::numeric_limits<int>::max() / 2, first);
    // Pieces are posted from the runner thread, so the model may be gone by the time one is
    // delivered; the guard turns such a piece into nothing.
    QPointer<KeyedListModel> self(this);
    // One statement, its keys handed over in pieces as they are taken from the answer.
    m_background->submit(
        QStringLiteral("rest"),
        [statement, self, generation, first](RunnerContext &c) {
            QSqlQuery q;
            // Forward-only lets the driver hand rows over one by one instead of keeping the whole
            // answer for scrolling back.
            q.setForwardOnly(true);
            if (!c.exec(q, statement.sql, statement.binds))
                return false;
            QList<int> piece;
            int at = first;
            // Posts the current piece together with the row it starts at; piece is moved into the
            // posted call, which is why its size is taken before hand() and the list is reset
            // afterwards.
            const auto hand = [&] {
                QMetaObject::invokeMethod(
                    self, [self, generation, at, piece = std::move(piece)] {
                        if (self && generation == self->m_generation)
                            self->takeKeys(at, piece);
                    },
                    Qt::QueuedConnection);
            };
            while (q.next()) {
                piece.append(q.value(0).toInt());
                if (piece.size() == KeysPiece) {
                    // Cancellation is looked at only between pieces, and returning true ends the
                    // reading without reporting a failure.
                    if (c.isCancelled())
                        return true;
                    const int size = int(piece.size());
                    hand();
                    piece = {};
                    at += size;
                }
            }
            // The last piece, shorter than KeysPiece and possibly empty.
            hand();
            return true;
        },
        [this, generation](bool ok, const QString &) {
            if (generation != m_generation || !ok)
                return;
            // Fewer keys arrived than were counted, so the zero-padded tail past m_keysRead is cut
            // off and the new row count announced.
            if (m_keysRead < m_keys.size()) {
                // Rows were deleted since they were counted: the list ends here.
                beginRemoveRows({}, m_keysRead, int(m_keys.size()) - 1);
                m_keys.resize(m_keysRead);
                endRemoveRows();
                Q_EMIT counted();
            }
            // The connection is let go once every key is in.
            stopReadingKeys();
            Q_EMIT keysRead();
        });
}

// Nulling the pointer makes isReadingKeys() false and lets count() create a fresh runner for the
// next query.
void KeyedListModel::stopReadingKeys()
{
    // Its destructor stops on the server what still runs.
    if (m_background)
        m_background->deleteLater();
    m_background = nullptr;
}

void KeyedListModel::takeKeys(int first, const QList<int> &keys)
{
    placeKeys(first, keys, false);
    // Pieces start at increasing rows, so the highest end seen is the number of keys in from the
    // top.
    m_keysRead = std::max(m_keysRead, first + int(keys.size()));
    Q_EMIT keysRead();
}

// Writes keys upward from first, or downward when reversed; rows outside the current list are
// skipped, since it may have shrunk meanwhile.
void KeyedListModel::placeKeys(int first, const QList<int> &keys, bool reversed)
{
    for (int i = 0; i < keys.size(); ++i) {
        const int row = reversed ? first - i : first + i;
        if (row >= 0 && row < m_keys.size())
            m_keys[row] = keys.at(i);
    }
}

void KeyedListModel::query(KeysSource keys)
{
    const int generation = ++m_generation;
    m_querying = true;
    stopReadingKeys();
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
            // With no keys, or after cancellation, no rows are read; the empty field list makes
            // storeRows() do nothing.
            if (result->keys.isEmpty() || c.isCancelled())
                return true;
            // The first Block keys are read by their values, with the keys written into the
            // statement text rather than bound.
            return readRows(c, spec.rows(result->keys.mid(0, Block)), {}, result->first);
        },
        [this, generation, result](bool ok, const QString &) {
            if (generation != m_generation)
                return;
            m_querying = false;
            if (!ok)
                return;
            beginResetModel();
            // An invalid query makes requestBlock() always read rows by key, since there is no
            // statement to page through.
            m_query = {};
            m_keys = std::move(result->keys);
            m_keysRead = int(m_keys.size());
            m_counted = true;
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
    // The name-to-position index is shared by every stored record and is rebuilt only when the
    // number of fields changes.
    if (!m_index || m_index->size() != fields.size()) {
        auto index = std::make_shared<QHash<QString, int>>();
        for (int i = 0; i < fields.size(); ++i)
            index->insert(fields.at(i), i);
        m_index = std::move(index);
    }
    // Rows whose key column is missing from the answer cannot be found by key, so none are stored.
    const int keyColumn = m_index->value(m_spec.key, -1);
    if (keyColumn < 0)
        return;
    // When the new rows would take the cache past CacheRows, the whole cache and the requested set
    // are dropped: 19950 cached plus 100 new gives 20050, so everything is cleared first.
    if (m_rows.size() + rows.size() > CacheRows) {
        m_rows.clear();
        m_requested.clear();
    }
    for (const QVariantList &row : rows)
        m_rows.insert(row.value(keyColumn).toInt(), ListRecord(m_index, row));
}

// Logically const so data() may call it; the request set is mutable and the completion writes
// through a cast-away pointer.
void KeyedListModel::requestBlock(int block) const
{
    const int first = block * Block;
    if (block < 0 || first >= m_keys.size() || m_requested.contains(block))
        return;
    m_requested.insert(block);
    auto *self = const_cast<KeyedListModel *>(this);
    const int generation = m_generation;
    const int last = std::min<int>(first + Block, int(m_keys.size())) - 1;
    const QList<int> known = m_keys.mid(first, last - first + 1);
    // Keys not in yet are read where the screen is: from the nearer end of the list.
    const bool byKeys = !known.contains(0) || !m_query.valid;
    // Example with 1000 rows, block 7: first 700 and last 799, past half, so the offset is
    // 1000-1-799=200 in reversed order, which yields rows 799 down to 700.
    const bool reversed = !byKeys && first > m_keys.size() / 2;
    const SqlStatement keysAt = byKeys ? SqlStatement{}
                                       : m_query.keys(last - first + 1, reversed ? int(m_keys.size()) - 1 - last : first, reversed);
    const ListSpec spec = m_spec;
    struct Result
    {
        QList<int> keys;
        Rows rows;
    };
    auto result = std::make_shared<Result>();
    result->keys = known;
    m_runner->submit(
        QString(),
        [byKeys, keysAt, spec, result](RunnerContext &c) {
            if (!byKeys) {
                result->keys.clear();
                if (!readKeyColumn(c, keysAt, result->keys))
                    return false;
                // The keys ran out before this block, as when rows were deleted; there is nothing
                // to read.
                if (result->keys.isEmpty())
                    return true;
            }
            return readRows(c, spec.rows(result->keys), {}, result->rows);
        },
        [self, generation, block, first, last, byKeys, reversed, result](bool ok, const QString &) {
            if (generation != self->m_generation)
                return;
            if (!ok) {
                self->m_requested.remove(block); // asked again when the view needs it
                return;
            }
            // Reversed keys are placed from last downward, matching the order they were read in.
            if (!byKeys) {
                self->placeKeys(reversed ? last : first, result->keys, reversed);
                Q_EMIT self->keysRead();
            }
            self->storeRows(result->rows.fields, result->rows.values);
            // Marked again because storeRows() may just have cleared the request set when it
            // emptied the cache.
            self->m_requested.insert(block);
            // Clamped to the current row count, which may have shrunk while the block was read.
            const int end = std::min<int>(last, int(self->m_keys.size()) - 1);
            if (end >= first)
                Q_EMIT self->dataChanged(self->index(first, 0), self->index(end, self->columnCount() - 1));
        });
}

// A row with key 0, or one not cached, gives an empty record and asks for its block; the view is
// told through dataChanged() once it arrives.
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

// Dropping both the cached row and the block's mark makes requestBlock() read the block again; a
// key not in the list, or 0, does nothing.
void KeyedListModel::refresh(int key)
{
    const int row = rowOfKey(key);
    if (row < 0)
        return;
    m_rows.remove(key);
    m_requested.remove(row / Block);
    requestBlock(row / Block);
}

// Counts every row whose key is known or padded with 0, not only the rows read.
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
    // Alignment is answered without a record, so it never causes a read.
    if (role == Qt::TextAlignmentRole)
        return int(c.alignment);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != WholeTextRole)
        return {};
    const ListRecord r = record(index.row());
    if (r.isEmpty())
        return {};
    // Read ahead: the next block is usually asked for next.
    requestBlock(index.row() / Block + 1);
    if (role == Qt::ToolTipRole && c.toolTip)
        return c.toolTip(r);
    const QString text = c.display ? c.display(r) : r.text(c.field);
    if (role == WholeTextRole)
        return text;
    // A cell shows one line of a few hundred characters at most, and a text is laid out whole
    // for every paint: what is longer is cut, and the whole text becomes the cell's tip.
    if (text.size() <= CellChars)
        return role == Qt::ToolTipRole ? QVariant() : QVariant(text);
    if (role == Qt::ToolTipRole)
        return text;
    // Example: a 250-character text is cut to 200 characters, or 199 when the 200th is the first
    // half of a surrogate pair, then an ellipsis is appended.
    qsizetype cut = CellChars;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return QString(text.left(cut) + QChar(0x2026));
}

QVariant KeyedListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_spec.columns.size())
        return m_spec.columns.at(section).title;
    return QAbstractTableModel::headerData(section, orientation, role);
}
