#include "projectcustomer.h"

#include "frmuniversal.h"

bool setProjectCustomer(TfrmUniversal &db, int project, const QString &customer)
{
    return db.execute(QStringLiteral("UPDATE `orv_projects` SET `owner_customer`=:c WHERE rec_no=") + QString::number(project),
                      {{QStringLiteral("c"), customer}}) >= 0;
}
