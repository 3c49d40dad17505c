/*
 * The same customer area of a project window, wired through public fields of TfrmProject instead
 * of a host. install sets static factories on TfrmProject and TfrmOrderSelect. The constructor
 * builds plain QActions whose handlers refresh the enabled states and run only while enabled,
 * hooks them to the window's value labels, and rereads the contact grid on each loaded. The
 * command methods work directly on the window's Project_* fields and labels. After a refused write
 * the window is read again with Loading.
 */
#include "uiprojectcustomer.h"

#include "childhost.h"
#include "contactstore.h"
#include "customerstore.h"
#include "frmcustomerchoosers.h"
#include "frmcustomercontactadd.h"
#include "frmcustomerdialogs.h"
#include "frmcustomers.h"
#include "frmjuradd.h"
#include "frmorderselect.h"
#include "frmproject.h"
#include "projectcustomer.h"
#include "services.h"
#include "uicustomerprojects.h"
#include "uirecordgrid.h"
#include "valuelabel.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

#include <functional>

namespace {

QVariantMap contactRow(const RecordGrid *grid)
{
    return rowFrom(grid->currentRecord(), contactColumns() << QStringLiteral("owner"));
}

} // namespace

void ProjectCustomerArea::install(TfrmUniversal &db)
{
    // Both factories capture db by reference, so db must outlive every project window and project
    // list.
    TfrmProject::setCustomerAreaFactory(
        [&db](TfrmProject *project) { return new ProjectCustomerArea(db, project); });
    TfrmOrderSelect::setNewProjectStarter([&db] { chooseCustomerForNewProject(db); });
}

ProjectCustomerArea::ProjectCustomerArea(TfrmUniversal &db, TfrmProject *project)
    : QWidget(project), m_db(db), m_project(project)
{
    gridContacts = new RecordGrid(projectContactSpec(), this);
    gridContacts->horizontalHeader()->setStretchLastSection(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(gridContacts);

    // Each trigger first refreshes the enabled states, so a trigger from a row activation or a
    // label click, which bypasses the menu's aboutToShow, still checks the current grid; a
    // disabled action does nothing.
    const auto action = [this](const QString &caption, std::function<void()> run) {
        auto *a = new QAction(caption, this);
        connect(a, &QAction::triggered, this, [this, a, run] {
            updateActions();
            if (a->isEnabled())
                run();
        });
        return a;
    };
    actCustomerSelect = action(QStringLiteral("Выбрать заказчика"), [this] { selectCustomer(); });
    actJurSelect = action(QStringLiteral("Выбрать юридическое лицо"), [this] { selectJur(); });
    actJurEdit = action(QStringLiteral("Редактировать данные клиента"), [this] { editJur(); });
    actContactAdd = action(QStringLiteral("Добавить"), [this] { addContact(); });
    actContactEdit = action(QStringLiteral("Редактировать"), [this] { editContact(); });
    actContactToManager = action(QStringLiteral("Представитель"), [this] { choosePerson(false); });
    actContactToDirector = action(QStringLiteral("Руководитель"), [this] { choosePerson(true); });
    actContactDelete = action(QStringLiteral("Удалить"), [this] { deleteContact(); });

    menuCustomer = new QMenu(this);
    menuCustomer->addActions({actCustomerSelect, actJurSelect, actJurEdit});
    menuContacts = new QMenu(this);
    menuContacts->addActions({actContactAdd, actContactEdit});
    // Activating a grid row triggers this same edit action.
    menuContacts->setDefaultAction(actContactEdit);
    QMenu *toProject = menuContacts->addMenu(QStringLiteral("В проект"));
    toProject->addActions({actContactToManager, actContactToDirector});
    menuContacts->addSeparator();
    menuContacts->addAction(actContactDelete);
    connect(menuContacts, &QMenu::aboutToShow, this, &ProjectCustomerArea::updateActions);

    gridContacts->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(gridContacts, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { menuContacts->exec(gridContacts->viewport()->mapToGlobal(pos)); });
    connect(gridContacts, &QTableView::activated, actContactEdit, &QAction::trigger);
    // The customer and legal-entity labels open the customer menu, by a click or as their menu.
    for (ValueLabel *label : {m_project->lblCustomer, m_project->lblJur}) {
        // A click opens the menu at the mouse cursor, while a context-menu request opens it at the
        // point given.
        connect(label, &ValueLabel::clicked, this, [this] { menuCustomer->popup(QCursor::pos()); });
        label->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(label, &QWidget::customContextMenuRequested, this,
                [this, label](const QPoint &pos) { menuCustomer->popup(label->mapToGlobal(pos)); });
    }
    // These clicks go through the same guarded trigger as the menu items.
    connect(m_project->lblCustomer_manager, &ValueLabel::clicked, actContactToManager, &QAction::trigger);
    connect(m_project->lblCustomer_director, &ValueLabel::clicked, actContactToDirector, &QAction::trigger);
    connect(m_project, &TfrmProject::loaded, this, &ProjectCustomerArea::load);
    updateActions();
}

void ProjectCustomerArea::load()
{
    const int customer = m_project->Project_customer_recno;
    // A project without a number or without a stored customer shows a closed grid, as does a
    // failed read, which also shows an error.
    if (m_project->Project_no <= 0 || customer <= 0) {
        gridContacts->closeRows();
    } else if (const auto rows = readRecords(m_db, customerContactsQuery(customer))) {
        gridContacts->setRows(*rows);
    } else {
        gridContacts->closeRows();
        Messages::error(QStringLiteral("Ошибка frmProject 0036"));
    }
    updateActions();
}

void ProjectCustomerArea::updateActions()
{
    // Only adding, editing and deleting are ever disabled; the other actions stay enabled.
    const bool open = gridContacts->isOpen();
    const bool current = open && gridContacts->currentKey() > 0;
    actContactAdd->setEnabled(open);
    actContactEdit->setEnabled(current);
    actContactDelete->setEnabled(current);
}

void ProjectCustomerArea::selectCustomer()
{
    ChildHost *host = ChildHost::instance();
    if (!host)
        return;
    host->openChildWithCaption(host->childCaption(TfrmCustomers::title()), [this]() -> QWidget * {
        auto *customers = new TfrmCustomers(m_db);
        // fromForm is set to this project window on the customer window made here.
        customers->fromForm = m_project;
        return customers;
    });
}

void ProjectCustomerArea::selectJur()
{
    // The shared dialog is preset with the project's customer and legal name. On acceptance the
    // window field and label take the chosen name before the write.
    TfrmJurSelect *d = TfrmJurSelect::shared(m_db);
    d->customer_rec_no = m_project->Project_customer_recno;
    d->jur_name = m_project->Project_customer_jur;
    if (d->exec() != QDialog::Accepted)
        return;
    m_project->Project_customer_jur = d->jur_name;
    m_project->lblJur->setValue(d->jur_name);
    // A refused write: the project read again shows what is stored.
    if (!setProjectJur(m_db, m_project->Project_no, d->jur_name))
        m_project->Loading();
}

void ProjectCustomerArea::editJur()
{
    const int customer = m_project->Project_customer_recno;
    // A legal entity belongs to a customer: one stored without would be nobody's.
    if (customer <= 0) {
        Messages::information(QStringLiteral("Заказчик проекта не найден в базе. Выберите заказчика."));
        return;
    }
    // A positive row is edited as it is. Otherwise the dialog gets -1 with the project's legal
    // name preset, for example a customer with no row for that name.
    int row = projectJurRow(m_db, customer, m_project->Project_customer_jur);
    if (row < 0) {
        Messages::error(QStringLiteral("frmProject.actJurEdit"));
        row = customer;
    }
    TfrmJurAdd *d = TfrmJurAdd::shared(m_db);
    d->common_rec_no = customer;
    // A legal name the customer has no row for yet is a new legal entity of the customer.
    d->common_jur_no = row > 0 ? row : -1;
    d->preset_name_uri = row > 0 ? QString() : m_project->Project_customer_jur;
    // Nothing is written when the dialog is cancelled, when nothing was saved (saved_rec_no is not
    // positive) or when the saved name equals the project's.
    if (d->exec() != QDialog::Accepted || d->saved_rec_no <= 0 ||
        d->saved_name_uri == m_project->Project_customer_jur)
        return;
    // The project names its legal entity by the legal name: it follows the name just stored.
    if (setProjectJur(m_db, m_project->Project_no, d->saved_name_uri)) {
        // The window field and label change only after the write succeeds.
        m_project->Project_customer_jur = d->saved_name_uri;
        m_project->lblJur->setValue(d->saved_name_uri);
    }
}

void ProjectCustomerArea::addContact()
{
    TfrmCustomerContactAdd *d = TfrmCustomerContactAdd::shared();
    d->setWindowTitle(QStringLiteral("Контактное лицо - Добавление"));
    d->ClearData();
    const int customer = m_project->Project_customer_recno;
    // The title is set and the fields are cleared even when the checks fail; because ||
    // short-circuits, the dialog is shown only with an open grid and a stored customer.
    if (!gridContacts->isOpen() || customer <= 0 || d->exec() != QDialog::Accepted)
        return;
    const StoreResult<int> made = insertContact(m_db, customer, d->fields());
    showWriteFailure(made);
    load();
    // Selects the new key after the reload, or 0 when the insert failed.
    gridContacts->setCurrentKey(made.valueOr(0));
}

void ProjectCustomerArea::editContact()
{
    TfrmCustomerContactAdd *d = TfrmCustomerContactAdd::shared();
    d->setWindowTitle(QStringLiteral("Контактное лицо - Редактирование"));
    d->ClearData();
    const int contact = gridContacts->currentKey();
    // The row is taken before the dialog, so the update compares against the row as it was read.
    const QVariantMap before = contactRow(gridContacts);
    d->setFields(contactFieldsFrom(before));
    // Because || short-circuits, the dialog is not shown without a current contact.
    if (contact <= 0 || d->exec() != QDialog::Accepted)
        return;
    showWriteFailure(updateContact(m_db, contact, before, d->fields()));
    load();
}

void ProjectCustomerArea::deleteContact()
{
    const int contact = gridContacts->currentKey();
    // Does nothing without a current contact or when the delete is not confirmed.
    if (contact <= 0 || !confirmRecordDelete())
        return;
    showWriteFailure(::deleteContact(m_db, contact, contactRow(gridContacts)));
    load();
}

void ProjectCustomerArea::choosePerson(bool head)
{
    // A reference into the project window's field, so assigning the chosen name updates that field
    // directly.
    QString &person = head ? m_project->Project_customer_director : m_project->Project_customer_manager;
    TfrmContactSelect *d = TfrmContactSelect::shared(m_db);
    d->customer_rec_no = m_project->Project_customer_recno;
    d->customer_name = person;
    if (d->exec() != QDialog::Accepted)
        return;
    // The chosen contact is the text of the dialog's ContactList, and the label is set before the
    // write.
    person = d->ContactList->currentText();
    (head ? m_project->lblCustomer_director : m_project->lblCustomer_manager)->setValue(person);
    // A refused write: the project read again shows what is stored.
    if (!setProjectPerson(m_db, m_project->Project_no,
                          head ? ProjectPerson::Head : ProjectPerson::Representative, person))
        m_project->Loading();
}
