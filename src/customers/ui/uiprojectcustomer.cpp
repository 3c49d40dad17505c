/*
 * Builds the customer area that sits inside a project window: the contact grid of the project's
 * customer, plus the commands behind the customer menu and the two person labels. install
 * registers with the host a factory for TfrmProject::CustomerAreaPart and an opener for the
 * project list's new-project command; both capture db by reference, so db must outlive the host.
 * The constructor makes each command through m_commands, optionally with an enabled test, wires
 * the project window's signals to menus and actions, and rereads the grid each time the window
 * emits loaded. Writes go through the store functions, and after a refused write the window is
 * read again with Loading.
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
#include "recordgrid.h"
#include "services.h"
#include "uicustomerprojects.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

#include <functional>

namespace {

// The current grid row cut down to the contact columns plus owner; it serves as the "before" row
// for update and delete.
QVariantMap contactRow(const RecordGrid *grid)
{
    return rowFrom(grid->currentRecord(), contactColumns() << QStringLiteral("owner"));
}

} // namespace

void ProjectCustomerArea::install(ChildHost &host, TfrmUniversal &db)
{
    // The factory gives null for a window that is not a TfrmProject.
    host.registerPart(TfrmProject::CustomerAreaPart, [&db](QWidget *window) -> QWidget * {
        auto *project = qobject_cast<TfrmProject *>(window);
        return project ? new ProjectCustomerArea(db, project) : nullptr;
    });
    host.registerOpener(TfrmOrderSelect::NewProjectOpener, [&db] { chooseCustomerForNewProject(db); });
}

ProjectCustomerArea::ProjectCustomerArea(TfrmUniversal &db, TfrmProject *project)
    : QWidget(project), m_db(db), m_project(project)
{
    gridContacts = new RecordGrid(projectContactSpec(), this);
    gridContacts->setObjectName(QStringLiteral("gridContacts"));
    gridContacts->horizontalHeader()->setStretchLastSection(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(gridContacts);

    // Enabled tests: adding needs an open grid, while editing and deleting also need a current row
    // with a positive key.
    const auto open = [this] { return gridContacts->isOpen(); };
    const auto current = [this] { return gridContacts->isOpen() && gridContacts->currentKey() > 0; };
    const auto command = [this](const char *name, const QString &caption, std::function<void()> run,
                                std::function<bool()> enabled = {}) {
        Command c{caption, {}, Right::Any, std::move(enabled), std::move(run)};
        c.name = QLatin1String(name);
        return m_commands.add(this, c);
    };
    actCustomerSelect =
        command("actCustomerSelect", QStringLiteral("Выбрать заказчика"), [this] { selectCustomer(); });
    actJurSelect =
        command("actJurSelect", QStringLiteral("Выбрать юридическое лицо"), [this] { selectJur(); });
    actJurEdit = command("actJurEdit", QStringLiteral("Редактировать данные клиента"), [this] { editJur(); });
    actContactAdd = command(
        "actContactAdd", QStringLiteral("Добавить"), [this] { addContact(); }, open);
    actContactEdit = command(
        "actContactEdit", QStringLiteral("Редактировать"), [this] { editContact(); }, current);
    actContactToManager =
        command("actContactToManager", QStringLiteral("Представитель"), [this] { choosePerson(false); });
    actContactToDirector =
        command("actContactToDirector", QStringLiteral("Руководитель"), [this] { choosePerson(true); });
    actContactDelete = command(
        "actContactDelete", QStringLiteral("Удалить"), [this] { deleteContact(); }, current);

    menuCustomer = new QMenu(this);
    menuCustomer->setObjectName(QStringLiteral("menuCustomer"));
    menuCustomer->addActions({actCustomerSelect, actJurSelect, actJurEdit});
    menuContacts = new QMenu(this);
    menuContacts->setObjectName(QStringLiteral("menuContacts"));
    menuContacts->addActions({actContactAdd, actContactEdit});
    // Activating a row triggers this same edit action.
    menuContacts->setDefaultAction(actContactEdit);
    QMenu *toProject = menuContacts->addMenu(QStringLiteral("В проект"));
    toProject->addActions({actContactToManager, actContactToDirector});
    menuContacts->addSeparator();
    menuContacts->addAction(actContactDelete);
    // The current row may have changed since the last update, so the enabled states are refreshed
    // before the menu shows.
    connect(menuContacts, &QMenu::aboutToShow, this, &ProjectCustomerArea::updateActions);

    gridContacts->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(gridContacts, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { menuContacts->exec(gridContacts->viewport()->mapToGlobal(pos)); });
    connect(gridContacts, &QTableView::activated, actContactEdit, &QAction::trigger);
    connect(m_project, &TfrmProject::customerMenuRequested, menuCustomer,
            [this](const QPoint &at) { menuCustomer->popup(at); });
    // Head goes to the director action and any other person to the representative action.
    connect(m_project, &TfrmProject::personClicked, this, [this](ProjectPerson person) {
        (person == ProjectPerson::Head ? actContactToDirector : actContactToManager)->trigger();
    });
    connect(m_project, &TfrmProject::loaded, this, &ProjectCustomerArea::load);
    updateActions();
}

void ProjectCustomerArea::load()
{
    const int customer = m_project->customerRecNo();
    // A project without a number or without a stored customer shows a closed grid, as does a
    // failed read, which also shows an error. The actions are refreshed afterwards to match the
    // grid.
    if (m_project->projectNo() <= 0 || customer <= 0) {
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
    m_commands.update();
}

void ProjectCustomerArea::selectCustomer()
{
    ChildHost *host = ChildHost::instance();
    if (!host)
        return;
    // The customer window made here is told, through pickFor, which project window it is choosing
    // for.
    host->openChildWithCaption(host->childCaption(TfrmCustomers::title()), [this]() -> QWidget * {
        auto *customers = new TfrmCustomers(m_db);
        customers->pickFor(m_project);
        return customers;
    });
}

void ProjectCustomerArea::selectJur()
{
    // The chooser is preset with the project's customer and legal entity; nullopt means nothing
    // was chosen, and then nothing is written.
    const std::optional<QString> jur =
        TfrmJurSelect::shared(m_db)->choose(m_project->customerRecNo(), m_project->customerJur());
    if (!jur)
        return;
    // The label changes before the write and is corrected by rereading the project when the write
    // is refused.
    m_project->showCustomerJur(*jur);
    // A refused write: the project read again shows what is stored.
    if (!setProjectJur(m_db, m_project->projectNo(), *jur))
        m_project->Loading();
}

void ProjectCustomerArea::editJur()
{
    const int customer = m_project->customerRecNo();
    // A legal entity belongs to a customer: one stored without would be nobody's.
    if (customer <= 0) {
        Messages::information(QStringLiteral("Заказчик проекта не найден в базе. Выберите заказчика."));
        return;
    }
    // A positive row is edited as it is. Otherwise the dialog gets -1 with the project's legal
    // name preset, for example edit(customer, -1, name) when the customer has no row for that
    // name.
    int row = projectJurRow(m_db, customer, m_project->customerJur());
    if (row < 0) {
        Messages::error(QStringLiteral("frmProject.actJurEdit"));
        row = customer;
    }
    // A legal name the customer has no row for yet is a new legal entity of the customer.
    const std::optional<TfrmJurAdd::Saved> saved =
        TfrmJurAdd::shared(m_db)->edit(customer, row > 0 ? row : -1, row > 0 ? QString() : m_project->customerJur());
    // Nothing is written when the dialog is cancelled or the stored name equals the project's.
    if (!saved || saved->nameUri == m_project->customerJur())
        return;
    // The project names its legal entity by the legal name: it follows the name just stored.
    if (setProjectJur(m_db, m_project->projectNo(), saved->nameUri))
        m_project->showCustomerJur(saved->nameUri);
}

void ProjectCustomerArea::addContact()
{
    const int customer = m_project->customerRecNo();
    // Needs an open grid and a stored customer, checked before the dialog is asked.
    if (!gridContacts->isOpen() || customer <= 0)
        return;
    const std::optional<ContactFields> f =
        TfrmCustomerContactAdd::shared()->ask(QStringLiteral("Контактное лицо - Добавление"));
    if (!f)
        return;
    const StoreResult<int> made = insertContact(m_db, customer, *f);
    showWriteFailure(made);
    load();
    // Selects the new key after the reload, or 0 when the insert failed.
    gridContacts->setCurrentKey(made.valueOr(0));
}

void ProjectCustomerArea::editContact()
{
    const int contact = gridContacts->currentKey();
    if (contact <= 0)
        return;
    // Taken before the dialog, so the update compares against the row as it was read.
    const QVariantMap before = contactRow(gridContacts);
    const std::optional<ContactFields> f = TfrmCustomerContactAdd::shared()->ask(
        QStringLiteral("Контактное лицо - Редактирование"), contactFieldsFrom(before));
    if (!f)
        return;
    showWriteFailure(updateContact(m_db, contact, before, *f));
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
    const ProjectPerson which = head ? ProjectPerson::Head : ProjectPerson::Representative;
    const std::optional<QString> person =
        TfrmContactSelect::shared(m_db)->choose(m_project->customerRecNo(), m_project->customerPerson(which));
    if (!person)
        return;
    // As with the legal entity, the label goes first and a refused write rereads the project.
    m_project->showCustomerPerson(which, *person);
    // A refused write: the project read again shows what is stored.
    if (!setProjectPerson(m_db, m_project->projectNo(), which, *person))
        m_project->Loading();
}
