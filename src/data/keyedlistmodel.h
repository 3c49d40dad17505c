#pragma once

#include "listspec.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>

#include <functional>

class QueryRunner;
class RunnerContext;
class TfrmUniversal;

// The one model of every long list: the keys in the list's condition and order first, then the
// rows by key in blocks, all read by the list's own QueryRunner. A query shows its first rows
// together with the keys; further blocks are read ahead of what the view asks for, never inside
// data(): a row not read yet shows empty for the moment it takes.
class KeyedListModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyedListModel)

public:
    KeyedListModel(TfrmUniversal &db, ListSpec spec, QObject *parent = nullptr);
    ~KeyedListModel() override;

    static constexpr int Block = 100;

    const ListSpec &spec() const { return m_spec; }
    QueryRunner *runner() const { return m_runner; }

    // Gives the keys of the list in its order on the runner's thread; false, with the context's
    // error, when they could not be read.
    using KeysSource = std::function<bool(RunnerContext &context, QList<int> &keys)>;

    // Reads the keys of the statement (SELECT key … WHERE … ORDER BY …) and the first rows; the list
    // changes when they are in (listReady). A query still running is stopped.
    void query(const SqlStatement &keys);
    // The same with keys that come from elsewhere (an index kept in the program).
    void query(KeysSource keys);
    bool isQuerying() const { return m_querying; }

    const QList<int> &keys() const { return m_keys; }
    int keyAt(int row) const { return row >= 0 && row < m_keys.size() ? m_keys.at(row) : 0; }
    int rowOfKey(int key) const { return key ? int(m_keys.indexOf(key)) : -1; }
    // The row as read; empty while it is being read or when it is gone from the database.
    ListRecord record(int row) const;
    // Reads the row of this key again (after an edit).
    void refresh(int key);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

Q_SIGNALS:
    void listReady();
    void failed(const QString &error);

private:
    void requestBlock(int block) const;
    void storeRows(const QStringList &fields, const QList<QVariantList> &rows);

    ListSpec m_spec;
    QueryRunner *m_runner = nullptr;
    QList<int> m_keys;
    QHash<int, ListRecord> m_rows;
    std::shared_ptr<const QHash<QString, int>> m_index;
    mutable QSet<int> m_requested; // blocks asked for in this generation
    int m_generation = 0;
    bool m_querying = false;
};
