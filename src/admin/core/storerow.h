#pragma once

#include "roweditor.h"
#include "sqlstatement.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class TfrmUniversal;

// " WHERE (`a` LIKE p OR `b` LIKE p …) " for a search of the text in any of the columns, its
// pattern bound to s; empty for an empty text.
QString searchCondition(SqlStatement &s, const QStringList &columns, const QString &text);

// Whether the table can be read at all.
[[nodiscard]] bool tableReadable(TfrmUniversal &db, const QString &table);
// The row of this key, column by column; a conflict when it is gone.
[[nodiscard]] StoreResult<QVariantMap> readRow(TfrmUniversal &db, const QString &table, int key);

// One row of a table written from a dialog. A new row (key 0) is inserted and its key taken from
// the connection; an existing one is updated only while it still holds `stored`, the values the
// dialog was filled from, so a row changed or deleted on another workstation is Conflict and
// nothing is written. The row's key goes to *recNo.
[[nodiscard]] StoreResult<> storeRow(TfrmUniversal &db, const QString &table, int key, const QVariantMap &stored,
                                     const QVariantMap &values, int *recNo = nullptr);
// Deletes the row of this key; Conflict when it is gone already.
[[nodiscard]] StoreResult<> deleteRow(TfrmUniversal &db, const QString &table, int key);
