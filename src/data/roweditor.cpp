/*
 * Reads one table's rows through a caller's SELECT and works out which result columns belong to
 * that table (writable) and which of those can be compared (not long text or binary). Each row
 * keeps the values as read next to the edited ones and the set of columns changed since. post()
 * and remove() write one row and match it on every comparable old value with the NULL-safe <=>, so
 * a count of 0 becomes Conflict; after an INSERT or refresh() the row is read again by its key.
 * updateIfUnchanged() does the same check for a single UPDATE built from maps, without an editor.
 */
#include "roweditor.h"

#include "directrows.h"
#include "frmuniversal.h"

#include <QSqlField>
#include <QSqlQuery>

namespace {

// MySQL field types of the TEXT and BLOB families: not compared, they can be megabytes long.
bool isLongType(int typeId)
{
    return typeId >= 249 && typeId <= 252;
}

} // namespace

RowEditor::RowEditor(TfrmUniversal &db, QString table, QString keyColumn)
    : m_db(db), m_table(std::move(table)), m_key(std::move(keyColumn))
{
}

QString RowEditor::conflictText()
{
    return QStringLiteral("Запись была изменена или удалена другим пользователем");
}

QString RowEditor::quotedName(int column) const
{
    return QLatin1Char('`') + m_record.fieldName(column) + QLatin1Char('`');
}

bool RowEditor::load(const QString &select, const QVariantMap &binds)
{
    // Rows, record and column flags are reset first so rows of an earlier load never mix with this
    // one's columns.
    m_rows.clear();
    m_record.clear();
    m_writable.clear();
    m_comparable.clear();

    QSqlQuery query;
    // The text protocol: the server writes a DOUBLE in its shortest exact form, so a value read
    // back compares equal, and reading a cell costs a fraction of the binary protocol's.
    if (!m_db.exec(query, select, binds)) {
        m_error = StoreError::fromDb(m_db);
        return false;
    }
    m_record = query.record();
    m_columns.clear();
    // Going from the last column down, a lower index overwrites a higher one: with "name" at
    // columns 1 and 4, column("Name") gives 1.
    for (int c = m_record.count() - 1; c >= 0; --c)
        m_columns.insert(m_record.fieldName(c).toLower(), c); // the first of a name wins
    // -1 when the SELECT has no column of the key's name.
    m_keyColumn = column(m_key);
    // The driver names a column's table by its alias in the statement, so the table's own column
    // list decides what is written; the first column of a name wins.
    const QSqlRecord own = m_db.tableRecord(m_table);
    if (own.isEmpty()) {
        // Without the table's columns nothing could be written back; inside a transaction the
        // failure has also failed the transaction.
        m_record.clear();
        m_error = StoreError::fromDb(m_db);
        return false;
    }
    QSet<QString> seen;
    for (int c = 0; c < m_record.count(); ++c) {
        const QSqlField f = m_record.field(c);
        // Writable only when the table has the column and no earlier result column had that name:
        // a SELECT giving rec_no twice writes only the first.
        const bool writable = own.contains(f.name()) && !seen.contains(f.name());
        seen.insert(f.name());
        m_writable << writable;
        m_comparable << (writable && !isLongType(f.typeID()));
    }
    // When readRowsDirect gives the rows, each list becomes the row's original and current values
    // at once; otherwise the loop below reads them cell by cell.
    if (std::optional<QList<QVariantList>> direct = readRowsDirect(query)) {
        m_rows.reserve(direct->size());
        for (QVariantList &values : *direct) {
            Row row;
            row.original = std::move(values);
            row.current = row.original;
            m_rows << row;
        }
        return true;
    }
    while (query.next()) {
        Row row;
        for (int c = 0; c < m_record.count(); ++c)
            row.original << query.value(c);
        row.current = row.original;
        m_rows << row;
    }
    return true;
}

void RowEditor::setValue(int row, int column, const QVariant &value)
{
    // row and column must be valid indexes; the column is marked dirty even when the value is
    // unchanged, so post() writes it.
    Row &r = m_rows[row];
    r.current[column] = value;
    r.dirty.insert(column);
}

int RowEditor::append()
{
    // Every column starts NULL and isNew makes post() INSERT the row.
    Row row;
    for (int c = 0; c < m_record.count(); ++c)
        row.original << QVariant();
    row.current = row.original;
    row.isNew = true;
    m_rows << row;
    return rowCount() - 1;
}

QString RowEditor::whereOldValues(const Row &row, QVariantMap &binds) const
{
    QStringList terms;
    // With rec_no (int), name (varchar) and note (TEXT), this gives "`rec_no` <=> :o0 AND `name`
    // <=> :o1"; <=> lets a NULL read match a NULL still stored.
    for (int c = 0; c < m_record.count(); ++c) {
        if (!m_comparable.at(c))
            continue;
        const QString name = QStringLiteral("o%1").arg(c);
        terms << quotedName(c) + QStringLiteral(" <=> :") + name;
        binds.insert(name, row.original.at(c));
    }
    return terms.join(QStringLiteral(" AND "));
}

StoreStatus RowEditor::post(int row)
{
    Row &r = m_rows[row];
    QVariantMap binds;
    QStringList columns;
    QStringList placeholders;
    for (int c : std::as_const(r.dirty)) {
        // Dirty columns that are not the table's, and the key column, are never sent.
        if (!m_writable.at(c) || c == m_keyColumn)
            continue;
        const QString name = QStringLiteral("v%1").arg(c);
        columns << quotedName(c);
        placeholders << QLatin1Char(':') + name;
        binds.insert(name, r.current.at(c));
    }

    if (r.isNew) {
        // Only the changed columns are listed; the others get what the server gives them.
        const QString sql = QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3);")
                                .arg(m_table, columns.join(QLatin1Char(',')), placeholders.join(QLatin1Char(',')));
        if (m_db.execute(sql, binds) < 0) {
            m_error = StoreError::fromDb(m_db);
            return StoreStatus::Failed;
        }
        // The client library keeps the key the INSERT made: no round trip to ask for it.
        const qint64 made = m_db.insertedKey();
        // reread() then loads the stored row by this key, with the values the server filled in.
        const QVariant key = made > 0 ? QVariant(made) : m_db.scalar(QStringLiteral("SELECT LAST_INSERT_ID();"));
        return reread(row, key);
    }

    // Only columns that are not written were changed: the row counts as saved without a statement.
    if (columns.isEmpty()) {
        r.dirty.clear();
        return StoreStatus::Ok;
    }
    QStringList sets;
    for (int i = 0; i < columns.size(); ++i)
        sets << columns.at(i) + QLatin1Char('=') + placeholders.at(i);
    const QString sql = QStringLiteral("UPDATE `%1` SET %2 WHERE %3;")
                            .arg(m_table, sets.join(QLatin1Char(',')), whereOldValues(r, binds));
    const int matched = m_db.execute(sql, binds);
    if (matched < 0) {
        m_error = StoreError::fromDb(m_db);
        return StoreStatus::Failed;
    }
    // No row still held all the old values, so it was changed or deleted elsewhere.
    if (matched == 0) {
        m_error = StoreError::conflict();
        return StoreStatus::Conflict;
    }
    // The written values become the originals, so the next UPDATE compares against them.
    for (int c : std::as_const(r.dirty))
        r.original[c] = r.current.at(c);
    r.dirty.clear();
    return StoreStatus::Ok;
}

StoreStatus RowEditor::remove(int row)
{
    // A new row was never stored, so it is only dropped from the list.
    if (m_rows.at(row).isNew) {
        m_rows.removeAt(row);
        return StoreStatus::Ok;
    }
    QVariantMap binds;
    const QString sql =
        QStringLiteral("DELETE FROM `%1` WHERE %2;").arg(m_table, whereOldValues(m_rows.at(row), binds));
    const int matched = m_db.execute(sql, binds);
    if (matched < 0) {
        m_error = StoreError::fromDb(m_db);
        return StoreStatus::Failed;
    }
    if (matched == 0) {
        m_error = StoreError::conflict();
        return StoreStatus::Conflict;
    }
    m_rows.removeAt(row);
    return StoreStatus::Ok;
}

void RowEditor::revert(int row)
{
    Row &r = m_rows[row];
    if (r.isNew) {
        m_rows.removeAt(row);
        return;
    }
    r.current = r.original;
    r.dirty.clear();
}

StoreStatus RowEditor::refresh(int row)
{
    // Uses the key as last read, not as edited.
    return reread(row, m_rows.at(row).original.value(m_keyColumn));
}

StoreStatus RowEditor::reread(int row, const QVariant &key)
{
    QStringList columns;
    QList<int> indexes;
    // Only the table's columns are read again; the others keep what load gave them, or NULL in a
    // row that was new.
    for (int c = 0; c < m_record.count(); ++c) {
        if (m_writable.at(c)) {
            columns << quotedName(c);
            indexes << c;
        }
    }
    QSqlQuery query;
    const QString sql = QStringLiteral("SELECT %1 FROM `%2` WHERE `%3`=:k;")
                            .arg(columns.join(QLatin1Char(',')), m_table, m_key);
    if (!m_db.exec(query, sql, {{QStringLiteral("k"), key}})) {
        m_error = StoreError::fromDb(m_db);
        return StoreStatus::Failed;
    }
    // The row is gone, so it leaves the list and the indexes of the rows after it drop by one.
    if (!query.next()) {
        m_rows.removeAt(row);
        return StoreStatus::Conflict;
    }
    Row &r = m_rows[row];
    // indexes maps the result's position i back to the row's column.
    for (int i = 0; i < indexes.size(); ++i)
        r.original[indexes.at(i)] = query.value(i);
    r.current = r.original;
    r.dirty.clear();
    r.isNew = false;
    return StoreStatus::Ok;
}

StoreResult<> updateIfUnchanged(TfrmUniversal &db, const QString &table, const QString &keyColumn, const QVariant &key,
                                const QVariantMap &expected, const QVariantMap &changes)
{
    if (changes.isEmpty())
        return {};
    const auto quoted = [](const QString &name) { return QLatin1Char('`') + name + QLatin1Char('`'); };
    QVariantMap binds{{QStringLiteral("key"), key}};
    // The key term always comes first: changes {name: "A"} with expected {name: "B"} gives "UPDATE
    // `t` SET `name`=:v0 WHERE `k`=:key AND `name` <=> :o0".
    QStringList sets, terms{quoted(keyColumn) + QStringLiteral("=:key")};
    int n = 0;
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it, ++n) {
        sets << quoted(it.key()) + QStringLiteral("=:v%1").arg(n);
        binds.insert(QStringLiteral("v%1").arg(n), it.value());
    }
    // The counter starts again because the "o" placeholders have a prefix of their own.
    n = 0;
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it, ++n) {
        terms << quoted(it.key()) + QStringLiteral(" <=> :o%1").arg(n);
        binds.insert(QStringLiteral("o%1").arg(n), it.value());
    }
    const int matched = db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3;")
                                       .arg(quoted(table), sets.join(QLatin1Char(',')), terms.join(QStringLiteral(" AND "))),
                                   binds);
    if (matched < 0)
        return StoreError::fromDb(db);
    // No row held the key with every expected value, so nothing was written.
    if (matched == 0)
        return StoreError::conflict();
    return {};
}
