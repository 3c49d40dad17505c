/*
 * Provides the generic row helpers of the dialog stores, all keyed by the `rec_no` column: a LIKE
 * search over given columns, a read probe, reading one row into a map, and inserting, updating or
 * deleting one row. storeRow hands an update to updateIfUnchanged together with the snapshot the
 * dialog was filled from. The insert and delete paths build their statements here with bound
 * values.
 */
#include "storerow.h"

#include "frmuniversal.h"
#include "listspec.h"
#include "sqltext.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

QString searchCondition(SqlStatement &s, const QStringList &columns, const QString &text)
{
    if (text.isEmpty())
        return {};
    // One bound pattern serves every column's term. The leading space lets the text follow a FROM
    // clause directly.
    const QString like = s.bind(likeContainsPattern(text));
    QStringList terms;
    for (const QString &c : columns)
        terms << ListSpec::quoted(c) + QStringLiteral(" LIKE ") + like;
    return QStringLiteral(" WHERE (") + terms.join(QStringLiteral(" OR ")) + QStringLiteral(") ");
}

bool tableReadable(TfrmUniversal &db, const QString &table)
{
    QSqlQuery q;
    // LIMIT 0 fetches nothing: only whether the statement runs is reported.
    return db.exec(q, QStringLiteral("SELECT `rec_no` FROM %1 LIMIT 0").arg(ListSpec::quoted(table)));
}

StoreResult<QVariantMap> readRow(TfrmUniversal &db, const QString &table, int key)
{
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT * FROM %1 WHERE `rec_no`=:n").arg(ListSpec::quoted(table)),
                 {{QStringLiteral("n"), key}}))
        return StoreError::fromDb(db);
    // A statement that runs but finds no row means the row is gone, so this is Conflict rather
    // than a database error.
    if (!q.next())
        return StoreError::conflict();
    const QSqlRecord r = q.record();
    QVariantMap row;
    for (int i = 0; i < r.count(); ++i)
        row.insert(r.fieldName(i), q.value(i));
    return row;
}

StoreResult<> storeRow(TfrmUniversal &db, const QString &table, int key, const QVariantMap &stored,
                       const QVariantMap &values, int *recNo)
{
    // Any key of 0 or below takes the insert path. *recNo is written only when the update
    // succeeds.
    if (key > 0) {
        const StoreResult<> w = updateIfUnchanged(db, table, QStringLiteral("rec_no"), key, stored, values);
        if (w.ok() && recNo)
            *recNo = key;
        return w;
    }
    QStringList names, places;
    QVariantMap binds;
    int n = 0;
    // Placeholders are numbered in the map's key order: values {name, owner} give (`name`,`owner`)
    // VALUES (:v0,:v1).
    for (auto it = values.constBegin(); it != values.constEnd(); ++it, ++n) {
        names << ListSpec::quoted(it.key());
        places << QStringLiteral(":v%1").arg(n);
        binds.insert(QStringLiteral("v%1").arg(n), it.value());
    }
    if (db.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);")
                       .arg(ListSpec::quoted(table), names.join(QLatin1Char(',')), places.join(QLatin1Char(','))),
                   binds) < 0)
        return StoreError::fromDb(db);
    // LAST_INSERT_ID() belongs to the connection, so it must run on db right after the insert,
    // before any other insert on that connection.
    const int inserted = db.scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
    if (recNo)
        *recNo = inserted;
    return {};
}

StoreResult<> deleteRow(TfrmUniversal &db, const QString &table, int key)
{
    const int n = db.execute(QStringLiteral("DELETE FROM %1 WHERE `rec_no`=:n").arg(ListSpec::quoted(table)),
                             {{QStringLiteral("n"), key}});
    if (n < 0)
        return StoreError::fromDb(db);
    // No row affected means the row was deleted already, which is reported as Conflict.
    if (n == 0)
        return StoreError::conflict();
    return {};
}
