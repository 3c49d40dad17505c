#pragma once

#include "sqlstatement.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// One row of a list as read: the values of the columns the list reads, found by name.
class ListRecord
{
public:
    ListRecord() = default;
    ListRecord(std::shared_ptr<const QHash<QString, int>> index, QVariantList values)
        : m_index(std::move(index)), m_values(std::move(values))
    {
    }

    QVariant value(const QString &field) const
    {
        if (!m_index)
            return {};
        const auto it = m_index->constFind(field);
        return it == m_index->constEnd() ? QVariant() : m_values.value(*it);
    }
    QString text(const QString &field) const { return value(field).toString(); }
    bool isEmpty() const { return m_values.isEmpty(); }

private:
    std::shared_ptr<const QHash<QString, int>> m_index;
    QVariantList m_values;
};

struct ListColumn
{
    QString field; // the table's column it shows and sorts by
    QString title;
    int width = 100;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool sortable = true;
    // What the cell shows; the field's value as text when not set.
    std::function<QString(const ListRecord &)> display;
    // The tool tip; none when not set.
    std::function<QString(const ListRecord &)> toolTip;
};

// A list's keys statement taken apart: its condition and its order, made total by the key, so that
// a screen anywhere in the list can be read on its own (the first by LIMIT, the last by the
// reversed order, the middle by OFFSET) and the count without the rows.
struct ListQuery
{
    bool valid = false; // false: the statement is not one of ours and is read whole
    QString head;        // " FROM `table` " and the condition
    QVariantMap binds;
    QStringList order;   // `column` ASC|DESC, the key last
    QString key;

    // SELECT columns … ORDER BY … (reversed) LIMIT count OFFSET offset; no LIMIT when count is 0.
    SqlStatement select(const QString &columns, int count, int offset = 0, bool reversed = false) const;
    SqlStatement keys(int count, int offset = 0, bool reversed = false) const;
    SqlStatement count() const;
};

// What a long list shows and how it reads it: the table and its key, the columns with their
// titles, widths and alignment, and the statements. Statements quote identifiers, order only by
// the list's own sortable columns and take values as bound parameters.
struct ListSpec
{
    QString table;
    QString key = QStringLiteral("rec_no");
    QString read = QStringLiteral("*"); // the columns a row reads
    QList<ListColumn> columns;
    QString layoutGroup; // where the grid's layout is kept per user

    // `name` in back-quotes.
    static QString quoted(const QString &name);
    // " ORDER BY `field`" (" DESC"); empty for a column the list cannot sort by.
    QString orderBy(int column, bool descending) const;
    // SELECT `key` FROM `table` + where (its text and binds) + order.
    SqlStatement keys(const SqlStatement &where, const QString &order) const;
    // The rows of these keys (in no particular order).
    QString rows(const QList<int> &keys) const;
    // The statement made by keys() (or written alike) taken apart; not valid for any other.
    ListQuery split(const SqlStatement &keys) const;

private:
    // SELECT `key` FROM `table`: how every keys statement of the list starts.
    QString keysHead() const;
};
