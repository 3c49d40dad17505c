/*
 * Writes the project's links to its customer into text columns of its own orv_projects row, one
 * column per call. Each call is a single UPDATE whose value is bound and whose outcome storeOk
 * turns into a StoreResult together with the connection.
 */
#include "projectcustomer.h"

#include "frmuniversal.h"

namespace {

// The column name and the project key are written into the statement text, and only the value is
// bound. A result below 0 from execute is failure; a count of 0, as for a key that matches no row,
// still passes true to storeOk.
StoreResult<> setColumn(TfrmUniversal &db, int project, const QString &column, const QString &value)
{
    return storeOk(db.execute(QStringLiteral("UPDATE `orv_projects` SET `%1`=:v WHERE rec_no=").arg(column) +
                                  QString::number(project),
                              {{QStringLiteral("v"), value}}) >= 0,
                   db);
}

} // namespace

StoreResult<> setProjectCustomer(TfrmUniversal &db, int project, const QString &customer)
{
    return setColumn(db, project, QStringLiteral("owner_customer"), customer);
}

StoreResult<> setProjectJur(TfrmUniversal &db, int project, const QString &jur)
{
    return setColumn(db, project, QStringLiteral("owner_customer_jur"), jur);
}

StoreResult<> setProjectPerson(TfrmUniversal &db, int project, ProjectPerson person, const QString &name)
{
    // Every person other than Head, which here means Representative, is written to the manager
    // column.
    return setColumn(db, project,
                     person == ProjectPerson::Head ? QStringLiteral("owner_customer_director")
                                                   : QStringLiteral("owner_customer_manager"),
                     name);
}
