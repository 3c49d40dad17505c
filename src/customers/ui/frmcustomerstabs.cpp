// The customer window's tabs of contacts, legal entities and projects, the project commands, and
// handing the customer picked over to a project.
#include "frmcustomers.h"

#include "frmproject.h"
#include "recordgrid.h"
#include "services.h"
#include "uicustomerprojects.h"

#include <QAction>
#include <QLabel>
#include <QTabWidget>

void TfrmCustomers::RefreshActiveTab()
{
    // Tab 0 is contacts and tab 1 is legal entities; any other index refreshes projects.
    switch (Pages->currentIndex()) {
    case 0:
        RefreshContacts();
        break;
    case 1:
        RefreshJurs();
        break;
    default:
        RefreshProjects();
        break;
    }
}

bool TfrmCustomers::refreshTab(RecordGrid *tab,
                               const std::function<std::optional<SqlStatement>(int)> &statement)
{
    // c is -1 when no customer is selected. The statement is built only for keys of 1 or more; for
    // example key 0 closes the grid and returns true.
    const int c = hasCustomer() ? list()->currentKey() : -1;
    const std::optional<SqlStatement> s = c >= 1 ? statement(c) : std::nullopt;
    // No customer, or no statement for it, is not an error: the grid is emptied and true is
    // returned. Only a failed read returns false, and the grid is emptied then as well.
    if (!s) {
        tab->closeRows();
        return true;
    }
    const StoreResult<QList<ListRecord>> rows = readRecords(m_universal, *s);
    if (!rows) {
        tab->closeRows();
        return false;
    }
    tab->setRows(*rows);
    return true;
}

void TfrmCustomers::RefreshContacts()
{
    // The grid's own sort order is passed in, so refreshing keeps the order the user chose.
    refreshTab(DBGridContacts, [this](int c) { return contactsQuery(c, DBGridContacts->orderBy()); });
}

void TfrmCustomers::RefreshJurs()
{
    refreshTab(DBGridJur, [this](int c) { return jursQuery(c, DBGridJur->orderBy()); });
}

void TfrmCustomers::RefreshProjects()
{
    // Projects are queried by the customer's name, not its key, so the key is ignored. An empty
    // customer map yields no query. Only this tab reports a failed read to the user.
    const bool read = refreshTab(DBGridProjects, [this](int) -> std::optional<SqlStatement> {
        const QVariantMap c = currentCustomer();
        if (c.isEmpty())
            return std::nullopt;
        return projectsQuery(c.value(QStringLiteral("name")).toString(), DBGridProjects->orderBy());
    });
    if (!read)
        Messages::error(QStringLiteral("err 11"));
}

void TfrmCustomers::showProjects()
{
    // showProjectsOf opens nothing for an empty name.
    showProjectsOf(m_universal, currentCustomer().value(QStringLiteral("name")).toString());
}

void TfrmCustomers::newProject()
{
    const QString name = currentCustomer().value(QStringLiteral("name")).toString();
    // -1 means a new project with nothing to copy. An empty caption means the dialog was
    // cancelled, and NewCaption is then left as it was.
    const QString caption = createProjectFor(m_universal, name, -1);
    if (!caption.isEmpty())
        NewCaption = caption;
}

void TfrmCustomers::copyProject()
{
    // Copying needs a selected project row with a key above 0.
    const int project = DBGridProjects->currentKey();
    if (project <= 0)
        return;
    const QString caption =
        createProjectFor(m_universal, currentCustomer().value(QStringLiteral("name")).toString(), project);
    if (!caption.isEmpty())
        NewCaption = caption;
}

void TfrmCustomers::openProject()
{
    const ListRecord r = DBGridProjects->currentRecord();
    // The selected row is read again by its rec_no and name; when that fails, nothing opens.
    const StoreResult<QVariantMap> p = projectStillThere(
        m_universal, r.value(QStringLiteral("rec_no")).toInt(), r.text(QStringLiteral("name")));
    if (!p)
        return;
    // A date column becomes midnight of that day; a missing or invalid date becomes a null
    // QDateTime.
    const auto at = [&p](const char *column) {
        const QDate d = p->value(QLatin1String(column)).toDate();
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    };
    const auto text = [&p](const char *column) { return p->value(QLatin1String(column)).toString(); };
    // The fields fill ProjectOpening in member order. cost goes through text, so "12.5" gives 12.5
    // and text that is not a number gives 0.
    const ProjectOpening opening{p->value(QStringLiteral("rec_no")).toInt(),
                                 text("name"),
                                 text("owner_customer"),
                                 text("owner_manager"),
                                 at("datestart"),
                                 at("dateend"),
                                 at("dateprotect"),
                                 text("info"),
                                 p->value(QStringLiteral("cost")).toString().toDouble()};
    ::openProject(m_universal, opening);
    NewCaption = TfrmProject::captionFor(opening.name, opening.customer);
}

void TfrmCustomers::toProject()
{
    // The enabled state is recomputed first, so the check below does not rely on a stale state.
    updateCommands();
    if (!actToProject->isEnabled())
        return;
    // Pick mode for a new project takes precedence over fromForm. It is cleared, with its hint,
    // before newProject runs.
    if (m_pickForNewProject) {
        m_pickForNewProject = false;
        statusMessage()->clear();
        newProject();
        return;
    }
    // When no project form is waiting, the customer is handed to nobody.
    if (fromForm)
        fromForm->setupCustomer(currentCustomer().value(QStringLiteral("name")).toString());
}

QString TfrmCustomers::newProjectHint()
{
    return QStringLiteral("Выберите заказчика нового проекта: двойной щелчок или Enter");
}

void TfrmCustomers::pickFor(TfrmProject *project)
{
    fromForm = project;
}

TfrmProject *TfrmCustomers::pickingFor() const
{
    return fromForm;
}

void TfrmCustomers::pickForNewProject()
{
    // The latest request is the one the user waits for.
    fromForm = nullptr;
    // The flag is set before updateCommands so the commands are recomputed in the new mode.
    m_pickForNewProject = true;
    statusMessage()->setText(newProjectHint());
    updateCommands();
}

void TfrmCustomers::listActivated()
{
    updateCommands();
    // When a customer can go to a project, activating the list hands it over and closes the
    // window; otherwise the row is opened for editing.
    if (actToProject->isEnabled()) {
        toProject();
        closeWindow();
        return;
    }
    actCustomersEdit->trigger();
}
