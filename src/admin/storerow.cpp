/*
 * Writes one row of any table keyed by `rec_no`. A positive key goes to `updateIfUnchanged`, which
 * checks the row against `stored`. Otherwise an INSERT is built from `values`, one bound
 * placeholder per column, and the new key is read from the connection. `deleteRow` removes a row
 * by key.
 */
#include "storerow.h"

#include "frmuniversal.h"
#include "listspec.h"

#include <QStringList>

RowWrite storeRow(TfrmUniversal &db, const QString &table, int key, const QVariantMap &stored,
                  const QVariantMap &values, int *recNo)
{
    if (key > 0) {
        const RowWrite w = updateIfUnchanged(db, table, QStringLiteral("rec_no"), key, stored, values);
        // `*recNo` is set only after a successful update.
        if (w.ok() && recNo)
            *recNo = key;
        return w;
    }
    QStringList names, places;
    QVariantMap binds;
    int n = 0;
    // Columns and placeholders follow the map's key order. {a: 1, b: 2} gives `(a,b) VALUES
    // (:v0,:v1)` with the names quoted by `ListSpec::quoted`.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it, ++n) {
        names << ListSpec::quoted(it.key());
        places << QStringLiteral(":v%1").arg(n);
        binds.insert(QStringLiteral("v%1").arg(n), it.value());
    }
    if (db.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);")
                       .arg(ListSpec::quoted(table), names.join(QLatin1Char(',')), places.join(QLatin1Char(','))),
                   binds) < 0)
        return {RowEditor::Status::Failed, db.lastError()};
    // Read on the same connection right after the INSERT, so it is that row's key.
    const int inserted = db.scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
    if (recNo)
        *recNo = inserted;
    return {};
}

RowWrite deleteRow(TfrmUniversal &db, const QString &table, int key)
{
    const int n = db.execute(QStringLiteral("DELETE FROM %1 WHERE `rec_no`=:n").arg(ListSpec::quoted(table)),
                             {{QStringLiteral("n"), key}});
    if (n < 0)
        return {RowEditor::Status::Failed, db.lastError()};
    // Nothing deleted means the row was already gone.
    if (n == 0)
        return {RowEditor::Status::Conflict, RowEditor::conflictText()};
    return {};
}
