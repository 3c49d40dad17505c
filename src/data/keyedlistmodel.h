#pragma once

#include "listspec.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>

#include <functional>

class QueryRunner;
class RunnerContext;
class TfrmUniversal;

// The one model of every long list, read by the list's own QueryRunner. A query shows its first
// screen from one statement with LIMIT as soon as it is in; the count of rows and the keys further
// down follow on a second connection, handed over in pieces, and a screen the user jumps to
// before its keys are in (End, the scroll bar's bottom) is read where it is at once, by OFFSET
// from the nearer end. Rows are read ahead of
// what the view asks for, never inside data(): a row not read yet shows empty for the moment it
// takes.
class KeyedListModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyedListModel)

public:
    KeyedListModel(TfrmUniversal &db, ListSpec spec, QObject *parent = nullptr);
    ~KeyedListModel() override;

    static constexpr int Block = 100;
    // Characters of a cell's text shown; the whole text is the cell's tip.
    static constexpr qsizetype CellChars = 200;
    // The whole text of a cell, for copying it.
    static constexpr int WholeTextRole = Qt::UserRole + 1;
    // Rows of the first screen read with the query (a screen and more); more are counted afterwards.
    static constexpr int FirstRows = Block;

    const ListSpec &spec() const { return m_spec; }
    QueryRunner *runner() const { return m_runner; }

    // Gives the keys of the list in its order on the runner's thread; false, with the context's
    // error, when they could not be read.
    using KeysSource = std::function<bool(RunnerContext &context, QList<int> &keys)>;

    // Reads the first screen of the keys statement (SELECT key … WHERE … ORDER BY …); the list
    // changes when it is in (listReady), the count and the keys follow (counted, keysRead). A query
    // still running is stopped.
    void query(const SqlStatement &keys);
    // Every key of the statement first, then the first rows: for a condition the server answers
    // by reading the whole table anyway (a "contains" search), where a LIMIT in the order of an
    // index makes it look every row up one by one instead.
    void queryWhole(const SqlStatement &keys);
    // The same with keys that come from elsewhere (an index kept in the program).
    void query(KeysSource keys);
    bool isQuerying() const { return m_querying; }
    // The number of rows is known (rowCount() is all of them), not only the first screen's.
    bool isCounted() const { return m_counted; }
    // Every key of the list is in.
    bool hasAllKeys() const { return m_counted && m_keysRead >= m_keys.size(); }
    // The count or the keys after the first screen are being read.
    bool isReadingKeys() const { return m_background != nullptr; }

    // The keys known so far; 0 for a row whose key is not read yet.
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
    // The rows are counted: rowCount() is the whole list now.
    void counted();
    // More keys are in (a piece, or a screen read where the user jumped to).
    void keysRead();
    void failed(const QString &error);

private:
    void requestBlock(int block) const;
    void storeRows(const QStringList &fields, const QList<QVariantList> &rows);
    void count();
    void readKeys();
    void takeKeys(int first, const QList<int> &keys);
    void stopReadingKeys();
    void placeKeys(int first, const QList<int> &keys, bool reversed);

    TfrmUniversal &m_db;
    ListSpec m_spec;
    QueryRunner *m_runner = nullptr;
    QueryRunner *m_background = nullptr; // the count and the keys after the first screen
    ListQuery m_query;
    QList<int> m_keys;
    int m_keysRead = 0; // keys in from the top, in pieces
    QHash<int, ListRecord> m_rows;
    std::shared_ptr<const QHash<QString, int>> m_index;
    mutable QSet<int> m_requested; // blocks asked for in this generation
    int m_generation = 0;
    bool m_querying = false;
    bool m_counted = false;
};
