#pragma once

#include "roweditor.h"

#include <QString>
#include <QVariantMap>

class TfrmUniversal;

// One row of a table written from a dialog. A new row (key 0) is inserted and its key taken from
// the connection; an existing one is updated only while it still holds `stored`, the values the
// dialog was filled from, so a row changed or deleted on another workstation is Conflict and
// nothing is written. The row's key goes to *recNo.
[[nodiscard]] RowWrite storeRow(TfrmUniversal &db, const QString &table, int key, const QVariantMap &stored,
                                const QVariantMap &values, int *recNo = nullptr);
// Deletes the row of this key; Conflict when it is gone already.
[[nodiscard]] RowWrite deleteRow(TfrmUniversal &db, const QString &table, int key);
