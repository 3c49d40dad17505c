/*
 * Free functions that connect the customer window with project windows: creating or copying a
 * project and opening it, showing a customer's orders in a child window, and opening the customer
 * window in pick mode for a new project. Windows are opened through ChildHost by caption.
 */
#include "uicustomerprojects.h"

#include "childhost.h"
#include "frmordernew.h"
#include "frmorderselect.h"
#include "frmcustomers.h"
#include "frmproject.h"

#include <QApplication>

QString createProjectFor(TfrmUniversal &db, const QString &customer, int copyFrom)
{
    // A copy made from the customer's projects belongs to the customer as well.
    const std::optional<ProjectOpening> made = TfrmOrderNew::shared(db)->ask(customer, copyFrom);
    if (!made)
        return {};
    openProject(db, *made);
    return TfrmProject::captionFor(made->name, made->customer);
}

void showProjectsOf(TfrmUniversal &db, const QString &customer)
{
    ChildHost *host = ChildHost::instance();
    if (!host || customer.isEmpty())
        return;
    // The child is looked up by the order list's caption; the factory builds a list filtered to
    // the customer.
    host->openChildWithCaption(host->childCaption(TfrmOrderSelect::title()), [&]() -> QWidget * {
        auto *list = new TfrmOrderSelect(db);
        list->setCustomer(customer);
        return list;
    });
}

void chooseCustomerForNewProject(TfrmUniversal &db)
{
    ChildHost *host = ChildHost::instance();
    if (!host)
        return;
    // The returned widget is cast to the customer window. When none comes back, the loop looks for
    // one among the top-level widgets and stops at the first found, then switches it to pick mode.
    auto *customers = static_cast<TfrmCustomers *>(host->openChildWithCaption(
        host->childCaption(TfrmCustomers::title()), [&db]() -> QWidget * { return new TfrmCustomers(db); }));
    // Open already: the one window of that caption.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (customers)
            break;
        customers = top->findChild<TfrmCustomers *>();
    }
    if (customers)
        customers->pickForNewProject();
}
