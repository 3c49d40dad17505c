/*
 * Statements for the customer kinds window: its one-column grid, reading every kind, adding one,
 * and renaming or deleting a kind only while its name still holds the value read.
 */
#include "customerkindstore.h"

#include "customerstore.h"
#include "frmuniversal.h"

ListSpec customerKindSpec()
{
    ListSpec spec;
    spec.table = QStringLiteral("orv_customerkinds");
    spec.columns.append({QStringLiteral("name"), QStringLiteral("Наименование"), 300});
    spec.columns.last().sortable = false;
    return spec;
}

StoreResult<QList<ListRecord>> readCustomerKinds(TfrmUniversal &db)
{
    return readRecords(db, {QStringLiteral("SELECT * FROM `orv_customerkinds`;"), {}});
}

StoreResult<int> addCustomerKind(TfrmUniversal &db, const QString &name)
{
    // A negative result from execute is a database error.
    if (db.execute(QStringLiteral("INSERT INTO `orv_customerkinds` (`name`) VALUES (:name);"),
                   {{QStringLiteral("name"), name}}) < 0)
        return StoreError::fromDb(db);
    // A key of 0 or less after a successful insert is also reported as an error.
    const int recNo = db.scalar(QStringLiteral("SELECT LAST_INSERT_ID();")).toInt();
    if (recNo <= 0)
        return StoreError::fromDb(db);
    return recNo;
}

StoreResult<> renameCustomerKind(TfrmUniversal &db, int recNo, const QVariant &before, const QString &name)
{
    return updateIfUnchanged(db, QStringLiteral("orv_customerkinds"), QStringLiteral("rec_no"), recNo,
                             {{QStringLiteral("name"), before}}, {{QStringLiteral("name"), name}});
}

StoreResult<> deleteCustomerKind(TfrmUniversal &db, int recNo, const QVariant &before)
{
    // <=> matches a kind read with a NULL name as well. Zero deleted rows means another change got
    // there first, reported as a conflict.
    const int matched =
        db.execute(QStringLiteral("DELETE FROM `orv_customerkinds` WHERE `rec_no`=:n AND `name` <=> :name;"),
                   {{QStringLiteral("n"), recNo}, {QStringLiteral("name"), before}});
    if (matched < 0)
        return StoreError::fromDb(db);
    if (matched == 0)
        return StoreError::conflict();
    return {};
}
