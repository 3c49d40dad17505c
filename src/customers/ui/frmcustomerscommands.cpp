// The customer window's commands and menus, and the commands on the current customer.
#include "frmcustomers.h"

#include "childhost.h"
#include "customerlinks.h"
#include "frmcustomerdialogs.h"
#include "frmproject.h"
#include "frmreccontrol.h"
#include "keyedlistmodel.h"
#include "recordgrid.h"
#include "services.h"
#include "storefailure.h"
#include "uicustomerdetails.h"
#include "uicustomertree.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>

namespace {

// A context menu in the given order; nullptr stands for a separator.
void popUp(QWidget *owner, const QPoint &pos, const QList<QAction *> &actions,
           QAction *defaultAction = nullptr)
{
    // The menu lives on the stack; exec() blocks until it closes, and the menu is then destroyed.
    QMenu menu;
    placeCommands(&menu, actions);
    if (defaultAction)
        menu.setDefaultAction(defaultAction);
    // The owner passed in is the view's viewport, because Qt gives customContextMenuRequested
    // positions for scroll areas in viewport coordinates.
    menu.exec(owner->mapToGlobal(pos));
}

} // namespace

void TfrmCustomers::buildCommands()
{
    // These commands are registered with the list controller, which owns their enabled states.
    ListController *l = list();
    const auto mayChange = [this] { return mayChangeCustomer(); };
    const auto customer = [this] { return hasCustomer(); };
    const auto field = [this](const char *name) { return list()->currentRecord().text(QLatin1String(name)); };
    // The trash is recognised by the name of the current group, not by basket_rec_no.
    const auto isTrash = [this] {
        return CatalogTree->currentRecNo() > 0 && CatalogTree->currentName() == trashGroupName();
    };
    // The trash and the empty selection (a key of 0 or below) are excluded, so neither can be
    // renamed, deleted or given a nested group.
    const auto ordinaryGroup = [this, isTrash] { return CatalogTree->currentRecNo() > 0 && !isTrash(); };
    // Project commands need the projects grid open and a current project key above zero.
    const auto project = [this] { return DBGridProjects->isOpen() && DBGridProjects->currentKey() > 0; };
    const auto command = [this, l](const char *name, const char *caption, Right right,
                                   std::function<bool()> enabled, std::function<void()> run,
                                   const QKeySequence &shortcut = {}) {
        Command c{QString::fromUtf8(caption), shortcut, right, std::move(enabled), std::move(run)};
        c.name = QLatin1String(name);
        return l->addCommand(this, c);
    };

    // Adding needs an empty search and a chosen group, because addCustomer() puts the new customer
    // into the current group.
    actCustomersAdd = command(
        "actCustomersAdd", "Добавить", Right::Open,
        [this] { return _Search->text().isEmpty() && CatalogTree->currentRecNo() > 0; },
        [this] { addCustomer(); }, QKeySequence(QStringLiteral("Ctrl+N")));
    actCustomersEdit =
        command("actCustomersEdit", "Редактировать", Right::Open, mayChange, [this] { editCustomer(); });
    actCustomerMove =
        command("actCustomerMove", "Переместить ...", Right::Open, mayChange, [this] { moveCustomer(); });
    actCustomerProjectNew =
        command("actCustomerProjectNew", "Новый проект", Right::Open, mayChange, [this] { newProject(); });
    actCustomerProjects =
        command("actCustomerProjects", "Проекты", Right::Open, mayChange, [this] { showProjects(); });
    actCustomersDelete =
        command("actCustomersDelete", "Удалить", Right::Open, mayChange, [this] { deleteCustomer(); });
    // The map needs a current customer whose second address line is longer than 10 characters; a
    // 10-character line leaves the command disabled.
    actCustomerYandexMap = command(
        "actCustomerYandexMap", "Показать расположение на карте Yandex", Right::Change,
        [customer, field] { return customer() && field("address_line_2").size() > 10; },
        [this] { showOnMap(); });
    // The website command needs a web field longer than 7 characters.
    actCustomerOpenWebsite = command(
        "actCustomerOpenWebsite", "Открыть вебсайт", Right::Change,
        [customer, field] { return customer() && field("web").size() > 7; }, [this] { openWebsite(); });
    actEditCopy = command(
        "actEditCopy", "Копировать", Right::Open, {}, [this] { copyCell(); },
        QKeySequence(QStringLiteral("Ctrl+C")));
    // The logs are filtered by the customers table and the current key; showLogs() ignores a key
    // of 0 or below.
    actLogs1 = command("actLogs1", "Логи", Right::Extended, customer,
                       [this] { showLogs(QStringLiteral("customers"), list()->currentKey()); });
    actChangeOwner1 = command("actChangeOwner1", "Сменить ответственного", Right::Extended, customer,
                              [this] { changeOwner(); });
    actUpdate = command("actUpdate", "Обновить", Right::Open, {}, [this] { RefreshCustomers(); });

    // Adding a top-level group needs only an open tree, so it works with no group chosen.
    actTreeAdd = command(
        "actTreeAdd", "Добавить", Right::Change, [this] { return m_groupsOpen; },
        [this] { addGroup(false); });
    actTreeAdd2 = command(
        "actTreeAdd2", "Добавить вложенную", Right::Change,
        [this, ordinaryGroup] { return m_groupsOpen && ordinaryGroup(); }, [this] { addGroup(true); });
    actTreeEdit =
        command("actTreeEdit", "Редактировать", Right::Change, ordinaryGroup, [this] { renameGroup(); });
    actTreeDelete =
        command("actTreeDelete", "Удалить", Right::Change, ordinaryGroup, [this] { deleteGroup(); });
    // Emptying the trash needs Right::Extended and the trash chosen in the tree.
    actEmptyTrash =
        command("actEmptyTrash", "Удалить все", Right::Extended, isTrash, [this] { emptyTrashGroup(); });

    actLogs2 = command(
        "actLogs2", "Логи", Right::Extended, [this] { return DBGridContacts->rowCount() > 0; },
        [this] { showLogs(QStringLiteral("contacts"), DBGridContacts->currentKey()); });
    actProjectShow =
        command("actProjectShow", "Открыть проект", Right::Open, project, [this] { openProject(); });
    actProjectCopy =
        command("actProjectCopy", "Копировать проект", Right::Open, project, [this] { copyProject(); });

    // Its caption names the project it hands the customer to (set in updateCommands()).
    actToProject = command(
        "actToProject", "Назначить в проект", Right::Any,
        [this] {
            // When picking for a new project, the command follows the enabled state of "Новый
            // проект" instead of needing a project window.
            if (m_pickForNewProject)
                return actCustomerProjectNew->isEnabled();
            return fromForm && hasCustomer() && !fromForm->projectName().isEmpty();
        },
        [this] { toProject(); });
    // The action starts disabled and stays so until the next command update works out its state.
    actToProject->setEnabled(false);
}

void TfrmCustomers::buildMenus()
{
    const CustomerDetailCommands::Actions &d = m_details->actions();
    menuCustomers = new QMenu(QStringLiteral("Заказчики"), this);
    menuCustomers->setProperty("mergeIntoMainMenu", true);
    menuCustomers->addActions({actCustomersAdd, actCustomersEdit, actCustomersDelete});
    // The default action is shown in bold in the menu.
    menuCustomers->setDefaultAction(actCustomersEdit);
    menuContacts = new QMenu(QStringLiteral("Контакты"), this);
    menuContacts->setProperty("mergeIntoMainMenu", true);
    menuContacts->addAction(d.contactAdd);

    // Each request builds a fresh menu, so it lists the actions with their current enabled states.
    const auto contextMenu = [this](QWidget *w, std::function<void(const QPoint &)> show) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, std::move(show));
    };
    contextMenu(grid(), [this](const QPoint &pos) {
        popUp(grid()->viewport(), pos,
              {actCustomersAdd, actCustomersEdit, actCustomerMove, nullptr, actCustomerProjectNew,
               actCustomerProjects, nullptr, actCustomersDelete, nullptr, actCustomerYandexMap,
               actCustomerOpenWebsite, actEditCopy, nullptr, actLogs1, actChangeOwner1, nullptr, actUpdate},
              actCustomersEdit);
    });
    contextMenu(CatalogTree, [this](const QPoint &pos) {
        popUp(CatalogTree->viewport(), pos,
              {actTreeAdd, actTreeAdd2, nullptr, actTreeEdit, nullptr, actTreeDelete, actEmptyTrash});
    });
    // The detail action pointers are copied into the lambda, so the menu does not depend on d once
    // buildMenus() returns.
    contextMenu(DBGridContacts, [this, d](const QPoint &pos) {
        popUp(DBGridContacts->viewport(), pos,
              {d.contactAdd, d.contactEdit, actEditCopy, nullptr, d.contactDelete, nullptr, actLogs2, nullptr,
               actUpdate},
              d.contactEdit);
    });
    contextMenu(DBGridJur, [this, d](const QPoint &pos) {
        popUp(DBGridJur->viewport(), pos,
              {d.jurAdd, d.jurEdit, actEditCopy, nullptr, d.jurDelete, nullptr, actUpdate}, d.jurEdit);
    });
    contextMenu(DBGridProjects, [this](const QPoint &pos) {
        popUp(
            DBGridProjects->viewport(), pos,
            {actProjectShow, actEditCopy, nullptr, actCustomerProjectNew, actProjectCopy, nullptr, actUpdate},
            actProjectShow);
    });
}

void TfrmCustomers::afterRowWrite(const StoreResult<> &write)
{
    // A write failure is shown; the caller reads the list again either way.
    showWriteFailure(write);
}

void TfrmCustomers::addCustomer()
{
    // The group is taken before the dialog opens, and the new customer goes into that group
    // whatever the tree does in the meantime.
    const int group = CatalogTree->currentRecNo();
    TfrmCustomerAdd2 *d = TfrmCustomerAdd2::shared();
    // The shared dialog is reset with the chosen group's town and region.
    d->prepare(groupTownRegion(m_universal, group));
    // A customer with an empty name is treated as cancelled, and nothing is stored.
    if (d->exec() != QDialog::Accepted || d->fields().name.isEmpty())
        return;
    const StoreResult<int> made = insertCustomer(m_universal, d->fields(), group);
    if (showIfFailed(made))
        return;
    // After a successful insert the list is read again with the new customer's key.
    requery(*made);
}

void TfrmCustomers::editCustomer()
{
    const int key = list()->currentKey();
    if (key <= 0)
        return;
    TfrmCustomerAdd *d = TfrmCustomerAdd::shared(m_universal);
    d->setCustomer(key);
    d->exec();
    // The list is read again however the dialog was closed.
    RefreshCustomers();
}

void TfrmCustomers::moveCustomer()
{
    const QVariantMap c = currentCustomer();
    if (c.isEmpty())
        return;
    TfrmCustomerMove *d = TfrmCustomerMove::shared(m_universal);
    if (d->exec() != QDialog::Accepted)
        return;
    // A group of 0 or below writes nothing, but the list is still read again.
    if (d->group() > 0)
        afterRowWrite(editCustomerColumn(m_universal, c.value(QStringLiteral("rec_no")).toInt(),
                                         QStringLiteral("parent"), c.value(QStringLiteral("parent")),
                                         d->group()));
    RefreshCustomers();
}

void TfrmCustomers::deleteCustomer()
{
    const QVariantMap c = currentCustomer();
    // The confirmation is asked only when there is a customer; the list is read again in every
    // case.
    if (!c.isEmpty() && confirmRecordDelete()) {
        // The customer's current parent and the trash group are passed to the store; the trash
        // group is -1 before the first show.
        showWriteFailure(::deleteCustomer(m_universal, c.value(QStringLiteral("rec_no")).toInt(),
                                          c.value(QStringLiteral("parent")).toInt(), basket_rec_no));
    }
    RefreshCustomers();
}

void TfrmCustomers::changeOwner()
{
    const QVariantMap c = currentCustomer();
    if (c.isEmpty())
        return;
    TfrmOwnerSelect *d = TfrmOwnerSelect::shared(m_universal);
    d->setOwner(c.value(QStringLiteral("owner")).toString());
    if (d->exec() != QDialog::Accepted)
        return;
    // An empty text is stored as such, not as no value.
    const QString owner = d->owner();
    afterRowWrite(editCustomerColumn(m_universal, c.value(QStringLiteral("rec_no")).toInt(),
                                     QStringLiteral("owner"), c.value(QStringLiteral("owner")),
                                     owner.isNull() ? QStringLiteral("") : owner));
    RefreshCustomers();
}

void TfrmCustomers::showOnMap()
{
    const QVariantMap c = currentCustomer();
    DesktopServices::openUrl(mapSearchUrl(mapService(), c.value(QStringLiteral("address_town")).toString(),
                                          c.value(QStringLiteral("address_line_2")).toString()));
}

void TfrmCustomers::openWebsite()
{
    const QString web = currentCustomer().value(QStringLiteral("web")).toString();
    const QUrl url = websiteUrl(web);
    // An empty URL means the text could not be taken as a website address, and a warning names the
    // text instead of opening anything.
    if (url.isEmpty()) {
        Messages::warning(QStringLiteral("Адрес «%1» не является адресом вебсайта").arg(web));
        return;
    }
    DesktopServices::openUrl(url);
}

void TfrmCustomers::copyCell()
{
    QString text;
    QWidget *focus = QApplication::focusWidget();
    // The view that has focus, or holds the focused widget, gives the text; with nothing focused
    // the clipboard is set to an empty string.
    for (QTableView *view :
         {grid(), static_cast<QTableView *>(DBGridContacts), static_cast<QTableView *>(DBGridJur),
          static_cast<QTableView *>(DBGridProjects)}) {
        if (view == focus || (focus && view->isAncestorOf(focus))) {
            // A long text is cut in its cell; the whole of it is copied.
            const QVariant whole = view->currentIndex().data(KeyedListModel::WholeTextRole);
            text = whole.isValid() ? whole.toString() : view->currentIndex().data().toString();
        }
    }
    QApplication::clipboard()->setText(text);
}

void TfrmCustomers::showLogs(const QString &table, int recNo)
{
    // With no row, meaning a key of 0 or below, no log dialog is opened.
    if (recNo <= 0)
        return;
    // The log dialog is shared, and the factory runs only when the dialog has to be created,
    // binding it to m_universal.
    auto *logs = sharedDialog<TfrmRecControl>(
        [this](QWidget *owner) { return new TfrmRecControl(m_universal, owner); });
    // The filters are set again on each call, so the shared dialog shows only this table and
    // record.
    logs->setFilters(table, recNo, QString(), QString());
    logs->exec();
}
