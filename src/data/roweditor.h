#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "storeresult.h"

class TfrmUniversal;

// Rows of one table read with a SELECT, changed, appended or deleted by the caller, and written
// back one row at a time. An UPDATE or DELETE compares every column with the value it had when
// read (long text and binary columns excepted), so a row changed or deleted on another
// workstation in the meantime is not overwritten: the write matches nothing and the result is
// Conflict, with conflictText() as the error for the caller to show. Columns that are not the table's (expressions, joined columns under
// names of their own) are carried along but never written.
class RowEditor
{
public:
    explicit RowEditor(TfrmUniversal &db, QString table, QString keyColumn = QStringLiteral("rec_no"));

    static QString conflictText();

    [[nodiscard]] bool load(const QString &select, const QVariantMap &binds = {});

    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const { return m_record.count(); }
    QString columnName(int column) const { return m_record.fieldName(column); }
    int column(const QString &name) const { return m_columns.value(name.toLower(), -1); }

    QVariant value(int row, int column) const { return m_rows.at(row).current.at(column); }
    QVariant value(int row, const QString &name) const { return value(row, column(name)); }
    void setValue(int row, int column, const QVariant &value);
    void setValue(int row, const QString &name, const QVariant &value) { setValue(row, column(name), value); }

    [[nodiscard]] bool isNew(int row) const { return m_rows.at(row).isNew; }
    [[nodiscard]] bool isModified(int row) const { return m_rows.at(row).isNew || !m_rows.at(row).dirty.isEmpty(); }

    // A new row at the end, every column NULL, stored by post().
    int append();
    // INSERT for a new row, UPDATE of the changed columns otherwise.
    [[nodiscard]] StoreStatus post(int row);
    // Deletes the row in the database (a new row is only dropped); on Ok it leaves the list.
    [[nodiscard]] StoreStatus remove(int row);
    // Drops unsaved changes of the row (a new row leaves the list).
    void revert(int row);
    // Reads the row again by its key; a row gone from the database leaves the list.
    [[nodiscard]] StoreStatus refresh(int row);

    // Why the last call failed, and its text.
    const StoreError &error() const { return m_error; }
    QString lastError() const { return m_error.text(); }

private:
    struct Row
    {
        QVariantList original;
        QVariantList current;
        QSet<int> dirty;
        bool isNew = false;
    };

    QString whereOldValues(const Row &row, QVariantMap &binds) const;
    [[nodiscard]] StoreStatus reread(int row, const QVariant &key);
    QString quotedName(int column) const;

    TfrmUniversal &m_db;
    QString m_table;
    QString m_key;
    int m_keyColumn = -1;
    QSqlRecord m_record;
    QHash<QString, int> m_columns; // lower-case name to column, as QSqlRecord::indexOf finds them
    QList<bool> m_writable;
    QList<bool> m_comparable;
    QList<Row> m_rows;
    StoreError m_error;
};

// One row's columns written only while the row still holds what the user saw: `changes` are
// written, and every column of `expected` (the values as read) must still compare equal (NULL-safe).
// A row changed or deleted elsewhere matches nothing and gives Conflict, with nothing written.
// Nothing to change is Ok without a statement.
[[nodiscard]] StoreResult<> updateIfUnchanged(TfrmUniversal &db, const QString &table, const QString &keyColumn, const QVariant &key,
                           const QVariantMap &expected, const QVariantMap &changes);
