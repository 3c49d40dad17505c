#pragma once

#include <QHash>
#include <QList>

#include <functional>

// The rows of a long list known by their keys, read from the database in blocks around the row
// asked for, so that a view shows its first screen without reading the whole list.
template <class Row> class KeyedRows
{
public:
    using Fetch = std::function<QList<Row>(const QList<int> &keys)>;
    using KeyOf = std::function<int(const Row &)>;

    KeyedRows(Fetch fetch, KeyOf keyOf) : m_fetch(std::move(fetch)), m_keyOf(std::move(keyOf)) {}

    static constexpr int Block = 100;

    void setKeys(QList<int> keys)
    {
        m_keys = std::move(keys);
        m_rows.clear();
    }
    const QList<int> &keys() const { return m_keys; }
    int size() const { return int(m_keys.size()); }
    // Read again the next time it is asked for.
    void forget(int key) { m_rows.remove(key); }

    // The row at a position; nullptr when it is gone from the database meanwhile.
    const Row *at(int index) const
    {
        const int key = m_keys.at(index);
        auto it = m_rows.constFind(key);
        if (it == m_rows.constEnd()) {
            const int first = index / Block * Block;
            for (Row &r : m_fetch(m_keys.mid(first, Block)))
                m_rows.insert(m_keyOf(r), std::move(r));
            it = m_rows.constFind(key);
            if (it == m_rows.constEnd())
                return nullptr;
        }
        return &*it;
    }

private:
    Fetch m_fetch;
    KeyOf m_keyOf;
    QList<int> m_keys;
    mutable QHash<int, Row> m_rows;
};
