/*
 * Builds the six commands for the contact and legal-entity tabs on the window's list controller,
 * each with its own enabled test. It is owned by the window through its QObject parent. Each
 * command reads the current keys, asks through a shared dialog where needed, writes through the
 * store with the row as shown (the before image), then refreshes its tab or the customer list.
 */
#include "uicustomerdetails.h"

#include "contactstore.h"
#include "customerstore.h"
#include "frmcustomercontactadd.h"
#include "frmcustomerdialogs.h"
#include "frmcustomers.h"
#include "frmjuradd.h"
#include "recordgrid.h"
#include "services.h"

#include <QAction>

namespace {

QVariantMap rowOf(const RecordGrid *grid, const QStringList &columns)
{
    // The grid's current row, cut down to the given columns, serves as the before image for
    // updates and deletes.
    return rowFrom(grid->currentRecord(), columns);
}

} // namespace

CustomerDetailCommands::CustomerDetailCommands(TfrmUniversal &db, TfrmCustomers *w, RecordGrid *contactGrid,
                                               RecordGrid *jurGrid)
    : QObject(w), m_db(db), m_window(w), m_contacts(contactGrid), m_jurs(jurGrid)
{
    ListController *l = w->list();
    const auto customer = [w] { return w->list()->currentKey() > 0; };
    // A contact command needs both a selected customer and a selected contact.
    const auto contact = [this, customer] { return customer() && m_contacts->currentKey() > 0; };
    // Legal-entity commands need the grid to be open and the right to change the current customer.
    const auto jurs = [this] { return m_jurs->isOpen() && mayChangeCustomer(); };
    const auto command = [this, l](const char *name, const char *caption, std::function<bool()> enabled,
                                   void (CustomerDetailCommands::*run)(), const QKeySequence &shortcut = {}) {
        // Every command requires Right::Open. Its run callback calls the member function through a
        // pointer bound to this.
        Command c{QString::fromUtf8(caption), shortcut, Right::Open, std::move(enabled),
                  [this, run] { (this->*run)(); }};
        c.name = QLatin1String(name);
        return l->addCommand(m_window, c);
    };
    m_actions.contactAdd = command("actContactAdd", "Добавить", customer, &CustomerDetailCommands::addContact,
                                   QKeySequence(QStringLiteral("Ctrl+M")));
    // A level-1 user edits the contacts he stored and deletes those of his own customers.
    m_actions.contactEdit = command(
        "actContactEdit", "Редактировать",
        [this, contact] {
            return contact() &&
                   allowed(Right::ChangeOwn, m_contacts->currentRecord().text(QStringLiteral("owner")));
        },
        &CustomerDetailCommands::editContact);
    m_actions.contactDelete = command(
        "actContactDelete", "Удалить",
        [w, contact] { return contact() && allowed(Right::ChangeOwn, w->currentOwner()); },
        &CustomerDetailCommands::deleteContact);
    m_actions.jurAdd = command("actJurAdd", "Добавить", jurs, &CustomerDetailCommands::addJur);
    m_actions.jurEdit = command(
        "actJurEdit", "Редактировать", [this, jurs] { return jurs() && m_jurs->currentKey() > 0; },
        &CustomerDetailCommands::editJur);
    m_actions.jurDelete = command(
        "actJurDelete", "Удалить",
        [this, jurs] {
            // Only rows whose parentcustomer is above 0 may be deleted.
            return jurs() && m_jurs->currentRecord().value(QStringLiteral("parentcustomer")).toInt() > 0;
        },
        &CustomerDetailCommands::deleteJur);
}

bool CustomerDetailCommands::mayChangeCustomer() const
{
    // Needs a selected customer, and the ChangeOwn right measured against that customer's owner.
    return m_window->list()->currentKey() > 0 && allowed(Right::ChangeOwn, m_window->currentOwner());
}

void CustomerDetailCommands::addContact()
{
    const int customer = m_window->list()->currentKey();
    // The contacts grid must be open as well as a customer selected.
    if (customer <= 0 || !m_contacts->isOpen())
        return;
    const std::optional<ContactFields> f =
        TfrmCustomerContactAdd::shared()->ask(QStringLiteral("Контактное лицо - Добавление"));
    if (!f)
        return;
    const StoreResult<int> made = insertContact(m_db, customer, *f);
    showWriteFailure(made);
    m_window->RefreshContacts();
    // The refresh runs first so the new contact exists in the grid; a failed insert selects key 0.
    m_contacts->setCurrentKey(made.valueOr(0));
}

void CustomerDetailCommands::editContact()
{
    const int contact = m_contacts->currentKey();
    if (m_window->list()->currentKey() <= 0 || contact <= 0)
        return;
    // The before image includes owner together with the contact columns.
    const QVariantMap before = rowOf(m_contacts, contactColumns() << QStringLiteral("owner"));
    const std::optional<ContactFields> f = TfrmCustomerContactAdd::shared()->ask(
        QStringLiteral("Контактное лицо - Редактирование"), contactFieldsFrom(before));
    if (!f)
        return;
    showWriteFailure(updateContact(m_db, contact, before, *f));
    m_window->RefreshContacts();
}

void CustomerDetailCommands::deleteContact()
{
    // Confirmation is asked before the key is read.
    if (!confirmRecordDelete())
        return;
    const int contact = m_contacts->currentKey();
    if (contact <= 0)
        return;
    showWriteFailure(
        ::deleteContact(m_db, contact, rowOf(m_contacts, contactColumns() << QStringLiteral("owner"))));
    m_window->RefreshContacts();
}

void CustomerDetailCommands::showJur(int jur)
{
    // No preset name is given, and the result of edit is ignored.
    TfrmJurAdd::shared(m_db)->edit(m_window->list()->currentKey(), jur);
    // Whatever came of it: the customer's own row may have changed too.
    m_window->RefreshCustomers();
}

void CustomerDetailCommands::addJur()
{
    showJur(-1);
}

void CustomerDetailCommands::editJur()
{
    if (const int jur = m_jurs->currentKey(); jur > 0)
        showJur(jur);
}

void CustomerDetailCommands::deleteJur()
{
    if (!confirmRecordDelete())
        return;
    const int jur = m_jurs->currentKey();
    if (jur <= 0)
        return;
    showWriteFailure(::deleteJur(
        m_db, jur,
        rowOf(m_jurs, jurColumns() << QStringLiteral("owner") << QStringLiteral("parentcustomer"))));
    // The tab is refreshed whether or not the delete worked.
    m_window->RefreshJurs();
}
