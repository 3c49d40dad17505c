#pragma once

#include "listspec.h"
#include "roweditor.h"

#include <QList>
#include <optional>

class TfrmUniversal;

// The statements of the customer kinds window (orv_customerkinds). The kinds only suggest: a
// customer's kind is free text, and renaming or deleting a kind changes no customer.

ListSpec customerKindSpec();
// "SELECT * FROM `orv_customerkinds`;" as records; nothing when the table cannot be read.
[[nodiscard]] StoreResult<QList<ListRecord>> readCustomerKinds(TfrmUniversal &db);
// The new kind's rec_no; nothing on failure. An empty name is stored as it is.
[[nodiscard]] StoreResult<int> addCustomerKind(TfrmUniversal &db, const QString &name);
// Renames or deletes the kind unless another workstation changed it meanwhile.
[[nodiscard]] StoreResult<> renameCustomerKind(TfrmUniversal &db, int recNo, const QVariant &before,
                                               const QString &name);
[[nodiscard]] StoreResult<> deleteCustomerKind(TfrmUniversal &db, int recNo, const QVariant &before);
