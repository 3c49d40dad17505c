/*
 * Opens project windows and the project list for the customer screens through the ChildHost
 * singleton, using captions built from the project name and customer. openProjectWindow fills a
 * new TfrmProject from a ProjectOpening and calls Loading on it. createProjectFor runs the shared
 * new-project dialog before that, and chooseCustomerForNewProject hands the making of a new
 * project to the customer window.
 */
#include "uicustomerprojects.h"

#include "childhost.h"
#include "frmordernew.h"
#include "frmorderselect.h"
#include "frmcustomers.h"
#include "frmproject.h"

#include <QApplication>

// Without a host only the caption is returned. made stays null unless the factory ran, so Loading
// is called only on a window made here.
QString openProjectWindow(TfrmUniversal &db, const ProjectOpening &p)
{
    const QString caption = TfrmProject::captionFor(p.name, p.customer);
    ChildHost *host = ChildHost::instance();
    if (!host)
        return caption;
    TfrmProject *made = nullptr;
    host->openChildWithCaption(caption, [&]() -> QWidget * {
        made = new TfrmProject(db);
        made->Project_no = p.recNo;
        made->Project_name = p.name;
        made->Project_customer = p.customer;
        made->Project_manager = p.manager;
        made->Project_datestart = p.start;
        made->Project_dateend = p.end;
        made->Project_dateprotect = p.protect;
        made->Project_Info = p.info;
        made->sale_total = p.cost;
        return made;
    });
    if (made)
        made->Loading();
    return caption;
}

QString createProjectFor(TfrmUniversal &db, const QString &customer, int copyFrom)
{
    TfrmOrderNew *d = TfrmOrderNew::shared(db);
    // -1 marks no copy.
    d->CopyFrom = copyFrom > 0 ? copyFrom : -1;
    // A copy made from the customer's projects belongs to the customer as well.
    d->owner_customer = customer;
    if (d->exec() != QDialog::Accepted)
        return {};
    // A new project starts with empty info and a cost of 0.
    return openProjectWindow(db, {d->Project_no,
                                  d->Project_name,
                                  d->Project_customer,
                                  d->Project_manager,
                                  d->Project_datestart,
                                  d->Project_dateend,
                                  d->Project_dateprotect,
                                  {},
                                  0});
}

void showProjectsOf(TfrmUniversal &db, const QString &customer)
{
    ChildHost *host = ChildHost::instance();
    // An empty customer opens no list.
    if (!host || customer.isEmpty())
        return;
    host->openChildWithCaption(host->childCaption(TfrmOrderSelect::title()), [&]() -> QWidget * {
        auto *list = new TfrmOrderSelect(db);
        list->_Customers->setEditText(customer);
        return list;
    });
}

void chooseCustomerForNewProject(TfrmUniversal &db)
{
    ChildHost *host = ChildHost::instance();
    if (!host)
        return;
    auto *customers = static_cast<TfrmCustomers *>(host->openChildWithCaption(
        host->childCaption(TfrmCustomers::title()), [&db]() -> QWidget * { return new TfrmCustomers(db); }));
    // Open already: the one window of that caption.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (customers)
            break;
        customers = top->findChild<TfrmCustomers *>();
    }
    // When no customer window is found by either way, nothing happens.
    if (customers)
        customers->pickForNewProject();
}
