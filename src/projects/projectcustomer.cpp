/*
 * Writes a project's customer, legal entity, head or manager into one column of its orv_projects
 * row; each setter returns whether the statement succeeded.
 */
#include "projectcustomer.h"

#include "frmuniversal.h"

namespace {

// The column name goes into the statement text while the value is bound as :v; a negative result
// from execute counts as failure.
bool setColumn(TfrmUniversal &db, int project, const QString &column, const QString &value)
{
    return db.execute(QStringLiteral("UPDATE `orv_projects` SET `%1`=:v WHERE rec_no=").arg(column) +
                          QString::number(project),
                      {{QStringLiteral("v"), value}}) >= 0;
}

} // namespace

bool setProjectCustomer(TfrmUniversal &db, int project, const QString &customer)
{
    return setColumn(db, project, QStringLiteral("owner_customer"), customer);
}

bool setProjectJur(TfrmUniversal &db, int project, const QString &jur)
{
    return setColumn(db, project, QStringLiteral("owner_customer_jur"), jur);
}

bool setProjectPerson(TfrmUniversal &db, int project, ProjectPerson person, const QString &name)
{
    // Head selects the director column; any other person value selects the manager column.
    return setColumn(db, project,
                     person == ProjectPerson::Head ? QStringLiteral("owner_customer_director")
                                                   : QStringLiteral("owner_customer_manager"),
                     name);
}
