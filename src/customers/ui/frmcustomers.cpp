#include "frmcustomers.h"

#include "childhost.h"
#include "customerlinks.h"
#include "frmcategorydialogs.h"
#include "frmcustomerdialogs.h"
#include "frmproject.h"
#include "frmreccontrol.h"
#include "frmuniversal.h"
#include "recordgrid.h"
#include "services.h"
#include "storefailure.h"
#include "uicustomerdetails.h"
#include "uicustomerprojects.h"
#include "uicustomertree.h"
#include "uiliveliness.h"
#include "widgetutil.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString settingsKey()
{
    return QStringLiteral("customers/currenttown");
}

// A context menu in the given order; nullptr stands for a separator.
void popUp(QWidget *owner, const QPoint &pos, const QList<QAction *> &actions,
           QAction *defaultAction = nullptr)
{
    QMenu menu;
    placeCommands(&menu, actions);
    if (defaultAction)
        menu.setDefaultAction(defaultAction);
    menu.exec(owner->mapToGlobal(pos));
}

// Runs a name dialog of the group tree. The dialogs serve other trees too: a group name's limit
// holds only while this one uses them.
bool execNameDialog(QDialog *dialog, QLineEdit *edit)
{
    const int before = edit->maxLength();
    edit->setMaxLength(CustomerColumns::groupName);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    edit->setMaxLength(before);
    return accepted;
}

} // namespace

TfrmCustomers::TfrmCustomers(TfrmUniversal &universal, QWidget *parent)
    : ListWindow(universal, customerListSpec(), parent)
{
    _Search = new QLineEdit(this);
    _Search->setObjectName(QStringLiteral("_Search"));
    btnClearSearch = new QPushButton(QStringLiteral("X"), this);
    btnClearSearch->setFixedWidth(btnClearSearch->fontMetrics().horizontalAdvance(QStringLiteral("XX")) + 16);
    btnClearSearch->setFocusPolicy(Qt::NoFocus);
    btnClearSearch->setObjectName(QStringLiteral("btnClearSearch"));
    SearchKind = new QComboBox(this);
    SearchKind->setObjectName(QStringLiteral("SearchKind"));
    SearchKind->addItems({QStringLiteral("Наименование (фактическое, юридическое)"),
                          QStringLiteral("Контакты (Фамилия, Имя, Отчество)"),
                          QStringLiteral("Адреса, телефоны")});
    SearchKind->setCurrentIndex(0);
    _SearchFilter = editableCombo(this, {}, 140);
    _OwnerFilter = editableCombo(this, {}, 120);
    auto *searchBar = new QHBoxLayout;
    const auto labelled = [this, searchBar](const QString &caption, QWidget *w, int stretch) {
        auto *l = new QLabel(caption, this);
        l->setBuddy(w);
        searchBar->addWidget(l);
        searchBar->addWidget(w, stretch);
    };
    labelled(QStringLiteral("Поиск:"), _Search, 3);
    searchBar->addWidget(btnClearSearch);
    searchBar->addSpacing(8);
    labelled(QStringLiteral("Где искать:"), SearchKind, 0);
    labelled(QStringLiteral("Тип компаний:"), _SearchFilter, 1);
    labelled(QStringLiteral("Ответственный:"), _OwnerFilter, 1);

    CatalogTree = new CustomerTreeView(this);
    CatalogTree->setObjectName(QStringLiteral("CatalogTree"));
    treePanel = CatalogTree;
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setItemDelegateForColumn(LivelinessColumn, new LivelinessDelegate(grid));
    DBGridContacts = new RecordGrid(contactTabSpec(), this);
    DBGridJur = new RecordGrid(jurTabSpec(), this);
    DBGridProjects = new RecordGrid(projectTabSpec(), this);
    DBGridContacts->setObjectName(QStringLiteral("DBGridContacts"));
    DBGridJur->setObjectName(QStringLiteral("DBGridJur"));
    DBGridProjects->setObjectName(QStringLiteral("DBGridProjects"));
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->addTab(DBGridContacts, QStringLiteral("Контакты"));
    Pages->addTab(DBGridJur, QStringLiteral("Юр лица"));
    Pages->addTab(DBGridProjects, QStringLiteral("Проекты"));
    Pages->setCurrentIndex(0);

    auto *right = new QSplitter(Qt::Vertical, this);
    right->addWidget(grid);
    right->addWidget(Pages);
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 2);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(treePanel);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({250, 950});
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(searchBar);
    layout->addWidget(splitter, 1);
    layout->addWidget(statusBar);

    statusTime = new QLabel(this);
    statusTime->setObjectName(QStringLiteral("statusTime"));
    statusTime->setMinimumWidth(120);
    statusRecords->setMinimumWidth(120);
    statusMessage->setMinimumWidth(150);
    statusBar->insertWidget(0, statusTime);
    list()->setStatusLabels(statusRecords, statusMessage, QStringLiteral("Найдено записей : %1"));

    TimerSearch = new QTimer(this);
    TimerSearch->setObjectName(QStringLiteral("TimerSearch"));
    TimerSearch->setInterval(SearchTickMs);
    connect(TimerSearch, &QTimer::timeout, this, [this] {
        if (++ps < SearchTicks)
            return;
        ps = 0;
        TimerSearch->stop();
        RefreshCustomers();
    });
    connect(_Search, &QLineEdit::textChanged, this, [this](const QString &text) {
        SetSearchMode(!text.isEmpty());
        RestartSearchTimer();
    });
    connect(btnClearSearch, &QPushButton::clicked, _Search, &QLineEdit::clear);
    connect(SearchKind, &QComboBox::currentIndexChanged, this, &TfrmCustomers::RestartSearchTimer);
    connect(_SearchFilter, &QComboBox::editTextChanged, this, &TfrmCustomers::RestartSearchTimer);
    connect(_OwnerFilter, &QComboBox::editTextChanged, this, &TfrmCustomers::RestartSearchTimer);
    connect(CatalogTree, &CustomerTreeView::groupChanged, this, [this] {
        if (m_restoring)
            return;
        SaveTreePosition();
        RestartSearchTimer();
    });

    list()->setStatement([this] { return customerKeysQuery(filter(), list()->orderBy()); });
    connect(list(), &ListController::listReady, this, &TfrmCustomers::onListReady);
    // A title click queries at once (the controller has just asked): a query of ours.
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] { m_querying = true; });
    connect(list()->model(), &KeyedListModel::failed, this, [this] {
        if (!m_querying)
            return;
        m_querying = false;
        QApplication::clipboard()->setText(lastQuery());
        Messages::error(QStringLiteral("Ошибка запроса. Запрос скопирован в буфер обмена"));
    });
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmCustomers::onCustomerChanged);
    connect(Pages, &QTabWidget::currentChanged, this, &TfrmCustomers::RefreshActiveTab);
    connect(DBGridContacts, &RecordGrid::sortChanged, this, &TfrmCustomers::RefreshContacts);
    connect(DBGridJur, &RecordGrid::sortChanged, this, &TfrmCustomers::RefreshJurs);
    connect(DBGridProjects, &RecordGrid::sortChanged, this, &TfrmCustomers::RefreshProjects);
    // Double click or Enter.
    connect(grid, &QTableView::activated, this, &TfrmCustomers::listActivated);

    buildCommands();
    m_details = new CustomerDetailCommands(m_universal, this, DBGridContacts, DBGridJur);
    buildMenus();
    connect(DBGridProjects, &QTableView::activated, actProjectShow, &QAction::trigger);
    connect(DBGridContacts, &QTableView::activated, m_details->actions().contactEdit, &QAction::trigger);
    connect(DBGridJur, &QTableView::activated, m_details->actions().jurEdit, &QAction::trigger);
    resize(1200, 720);
    updateCommands();
}

TfrmCustomers::~TfrmCustomers() = default;

void TfrmCustomers::buildCommands()
{
    ListController *l = list();
    const auto mayChange = [this] { return mayChangeCustomer(); };
    const auto customer = [this] { return hasCustomer(); };
    const auto field = [this](const char *name) { return list()->currentRecord().text(QLatin1String(name)); };
    const auto isTrash = [this] {
        return CatalogTree->currentRecNo() > 0 && CatalogTree->currentName() == trashGroupName();
    };
    const auto ordinaryGroup = [this, isTrash] { return CatalogTree->currentRecNo() > 0 && !isTrash(); };
    const auto project = [this] { return DBGridProjects->isOpen() && DBGridProjects->currentKey() > 0; };
    const auto command = [this, l](const char *name, const char *caption, Right right,
                                   std::function<bool()> enabled, std::function<void()> run,
                                   const QKeySequence &shortcut = {}) {
        Command c{QString::fromUtf8(caption), shortcut, right, std::move(enabled), std::move(run)};
        c.name = QLatin1String(name);
        return l->addCommand(this, c);
    };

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
    actCustomerYandexMap = command(
        "actCustomerYandexMap", "Показать расположение на карте Yandex", Right::Change,
        [customer, field] { return customer() && field("address_line_2").size() > 10; },
        [this] { showOnMap(); });
    actCustomerOpenWebsite = command(
        "actCustomerOpenWebsite", "Открыть вебсайт", Right::Change,
        [customer, field] { return customer() && field("web").size() > 7; }, [this] { openWebsite(); });
    actEditCopy = command(
        "actEditCopy", "Копировать", Right::Open, {}, [this] { copyCell(); },
        QKeySequence(QStringLiteral("Ctrl+C")));
    actLogs1 = command("actLogs1", "Логи", Right::Extended, customer,
                       [this] { showLogs(QStringLiteral("customers"), list()->currentKey()); });
    actChangeOwner1 = command("actChangeOwner1", "Сменить ответственного", Right::Extended, customer,
                              [this] { changeOwner(); });
    actUpdate = command("actUpdate", "Обновить", Right::Open, {}, [this] { RefreshCustomers(); });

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
            if (m_pickForNewProject)
                return actCustomerProjectNew->isEnabled();
            return fromForm && hasCustomer() && !fromForm->projectName().isEmpty();
        },
        [this] { toProject(); });
    actToProject->setEnabled(false);
}

void TfrmCustomers::buildMenus()
{
    const CustomerDetailCommands::Actions &d = m_details->actions();
    menuCustomers = new QMenu(QStringLiteral("Заказчики"), this);
    menuCustomers->setProperty("mergeIntoMainMenu", true);
    menuCustomers->addActions({actCustomersAdd, actCustomersEdit, actCustomersDelete});
    menuCustomers->setDefaultAction(actCustomersEdit);
    menuContacts = new QMenu(QStringLiteral("Контакты"), this);
    menuContacts->setProperty("mergeIntoMainMenu", true);
    menuContacts->addAction(d.contactAdd);

    const auto contextMenu = [this](QWidget *w, std::function<void(const QPoint &)> show) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, std::move(show));
    };
    contextMenu(grid, [this](const QPoint &pos) {
        popUp(grid->viewport(), pos,
              {actCustomersAdd, actCustomersEdit, actCustomerMove, nullptr, actCustomerProjectNew,
               actCustomerProjects, nullptr, actCustomersDelete, nullptr, actCustomerYandexMap,
               actCustomerOpenWebsite, actEditCopy, nullptr, actLogs1, actChangeOwner1, nullptr, actUpdate},
              actCustomersEdit);
    });
    contextMenu(CatalogTree, [this](const QPoint &pos) {
        popUp(CatalogTree->viewport(), pos,
              {actTreeAdd, actTreeAdd2, nullptr, actTreeEdit, nullptr, actTreeDelete, actEmptyTrash});
    });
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

void TfrmCustomers::firstShow()
{
    basket_rec_no = ensureTrashGroup(m_universal);
    if (const std::optional<QStringList> kinds = customerKindNames(m_universal)) {
        customerKinds = *kinds;
        const QSignalBlocker block(_SearchFilter);
        _SearchFilter->addItems(customerKinds);
        _SearchFilter->setCurrentIndex(-1);
        _SearchFilter->setEditText(QString());
        TfrmCustomerAdd::shared(m_universal)->setKinds(customerKinds);
        TfrmCustomerAdd2::shared()->setKinds(customerKinds); // a new customer's too: the kinds are kept there
    }
    if (const std::optional<QStringList> users = userNames(m_universal)) {
        const QSignalBlocker block(_OwnerFilter);
        _OwnerFilter->addItems(*users);
        _OwnerFilter->setCurrentIndex(-1);
        _OwnerFilter->setEditText(QString());
    }
    if (!reloadGroups(false)) {
        Messages::error(QStringLiteral("Не найдена таблица заказчиков"));
        QTimer::singleShot(0, this, &TfrmCustomers::closeWindow);
        return;
    }
    // The main window activates a new child window as well; a test host does not.
    childActivated();
}

void TfrmCustomers::childActivated()
{
    if (!opened())
        return; // firstShow() activates it; without a connection it closes
    _Search->setFocus();
    RestoreTreePosition();
    RefreshCustomers();
}

bool TfrmCustomers::reloadGroups(bool follow)
{
    const std::optional<QList<CustomerGroup>> groups = readCustomerGroups(m_universal);
    if (!groups)
        return false;
    const int before = CatalogTree->currentRecNo();
    CatalogTree->setGroups(*groups);
    m_groupsOpen = true;
    // The selected group is gone: the list follows the group now selected.
    if (follow && CatalogTree->currentRecNo() != before) {
        SaveTreePosition();
        RestartSearchTimer();
    }
    return true;
}

CustomerFilter TfrmCustomers::filter() const
{
    CustomerFilter f;
    f.search = _Search->text();
    f.searchKind = static_cast<::SearchKind>(std::clamp(SearchKind->currentIndex(), 0, 2));
    f.kind = _SearchFilter->currentText();
    f.owner = _OwnerFilter->currentText();
    f.templateList = template_list;
    return f;
}

bool TfrmCustomers::inSearchMode() const
{
    return !_Search->text().isEmpty();
}

void TfrmCustomers::RestartSearchTimer()
{
    ps = 0;
    if (!TimerSearch->isActive())
        TimerSearch->start();
}

void TfrmCustomers::SetSearchMode(bool on)
{
    treePanel->setVisible(!on);
    CatalogTree->setEnabled(!on);
}

void TfrmCustomers::RefreshCustomers()
{
    // A query now makes the one the timer would run moot.
    TimerSearch->stop();
    ps = 0;
    if (!inSearchMode() && m_groupsOpen && CatalogTree->currentRecNo() > 0) {
        const int group = CatalogTree->currentRecNo();
        template_list = collectSubgroups(m_universal, group).value_or(QString::number(group));
    }
    timesave = QDateTime::currentDateTime();
    m_querying = true;
    requery();
}

void TfrmCustomers::onListReady()
{
    if (m_pickForNewProject)
        statusMessage->setText(newProjectHint());
    m_querying = false;
    // The time of the query that gave this list, whoever asked for it (a dialog may have been
    // open since the last refresh).
    timediff = int(list()->lastQueryMs());
    statusTime->setText(timediff < 0 ? QString()
                                     : QStringLiteral("Сервер: ") + QLocale().toString(timediff / 1000.0) +
                                           QStringLiteral(" сек"));
    LastRecNo = hasCustomer() ? list()->currentKey() : -1;
    RefreshContacts();
    RefreshJurs();
    RefreshProjects();
    updateCommands();
    Q_EMIT listReady();
}

void TfrmCustomers::onCustomerChanged()
{
    // While a query is out the list changes under it; its answer refreshes every tab.
    if (m_querying)
        return;
    const int key = hasCustomer() ? list()->currentKey() : -1;
    if (key == LastRecNo)
        return;
    LastRecNo = key;
    RefreshActiveTab();
}

void TfrmCustomers::RefreshActiveTab()
{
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
    const int c = hasCustomer() ? list()->currentKey() : -1;
    const std::optional<SqlStatement> s = c >= 1 ? statement(c) : std::nullopt;
    if (!s) {
        tab->closeRows();
        return true;
    }
    const std::optional<QList<ListRecord>> rows = readRecords(m_universal, *s);
    if (!rows) {
        tab->closeRows();
        return false;
    }
    tab->setRows(*rows);
    return true;
}

void TfrmCustomers::RefreshContacts()
{
    refreshTab(DBGridContacts, [this](int c) { return contactsQuery(c, DBGridContacts->orderBy()); });
}

void TfrmCustomers::RefreshJurs()
{
    refreshTab(DBGridJur, [this](int c) { return jursQuery(c, DBGridJur->orderBy()); });
}

void TfrmCustomers::RefreshProjects()
{
    const bool read = refreshTab(DBGridProjects, [this](int) -> std::optional<SqlStatement> {
        const QVariantMap c = currentCustomer();
        if (c.isEmpty())
            return std::nullopt;
        return projectsQuery(c.value(QStringLiteral("name")).toString(), DBGridProjects->orderBy());
    });
    if (!read)
        Messages::error(QStringLiteral("err 11"));
}

QVariantMap TfrmCustomers::currentCustomer() const
{
    const int key = list()->currentKey();
    if (key <= 0)
        return {};
    const ListRecord r = list()->currentRecord();
    if (!r.isEmpty())
        return rowFrom(r, {QStringLiteral("rec_no"), QStringLiteral("parent"), QStringLiteral("name"),
                           QStringLiteral("owner"), QStringLiteral("address_town"),
                           QStringLiteral("address_line_2"), QStringLiteral("web")});
    // A row whose block is still being read is read here, for the command that asked.
    return customerRow(m_universal, key).value_or(QVariantMap());
}

QString TfrmCustomers::currentOwner() const
{
    return list()->currentRecord().text(QStringLiteral("owner"));
}

bool TfrmCustomers::mayChangeCustomer() const
{
    return hasCustomer() && !list()->currentRecord().isEmpty() && allowed(Right::ChangeOwn, currentOwner());
}

void TfrmCustomers::updateCommands()
{
    ListWindow::updateCommands();
    if (m_pickForNewProject)
        actToProject->setText(QStringLiteral("Новый проект для заказчика"));
    else
        actToProject->setText(actToProject->isEnabled()
                                  ? QStringLiteral("Назначить в проект [") + fromForm->projectName() + QLatin1Char(']')
                                  : QStringLiteral("Назначить в проект"));
}

void TfrmCustomers::SaveTreePosition()
{
    currenttown = CatalogTree->currentPath();
    QSettings().setValue(settingsKey(), currenttown);
}

void TfrmCustomers::RestoreTreePosition()
{
    const QVariant stored = QSettings().value(settingsKey());
    if (stored.isValid())
        currenttown = stored.toString();
    m_restoring = true;
    CatalogTree->restorePath(currenttown);
    m_restoring = false;
}

int TfrmCustomers::count_customers()
{
    return m_groupsOpen && CatalogTree->currentRecNo() > 0
               ? countCustomers(m_universal, CatalogTree->currentRecNo())
               : 0;
}

int TfrmCustomers::count_tree()
{
    return m_groupsOpen && CatalogTree->currentRecNo() > 0
               ? countSubgroups(m_universal, CatalogTree->currentRecNo())
               : 0;
}

void TfrmCustomers::afterRowWrite(const StoreResult<> &write)
{
    showWriteFailure(write);
}

void TfrmCustomers::addCustomer()
{
    const int group = CatalogTree->currentRecNo();
    TfrmCustomerAdd2 *d = TfrmCustomerAdd2::shared();
    d->prepare(groupTownRegion(m_universal, group));
    if (d->exec() != QDialog::Accepted || d->fields().name.isEmpty())
        return;
    const StoreResult<int> made = insertCustomer(m_universal, d->fields(), group);
    if (showIfFailed(made))
        return;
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
    if (d->group() > 0)
        afterRowWrite(editCustomerColumn(m_universal, c.value(QStringLiteral("rec_no")).toInt(),
                                         QStringLiteral("parent"), c.value(QStringLiteral("parent")),
                                         d->group()));
    RefreshCustomers();
}

void TfrmCustomers::deleteCustomer()
{
    const QVariantMap c = currentCustomer();
    if (!c.isEmpty() && confirmRecordDelete()) {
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
    for (QTableView *view :
         {grid, static_cast<QTableView *>(DBGridContacts), static_cast<QTableView *>(DBGridJur),
          static_cast<QTableView *>(DBGridProjects)}) {
        if (view == focus || (focus && view->isAncestorOf(focus)))
            text = view->currentIndex().data().toString();
    }
    QApplication::clipboard()->setText(text);
}

void TfrmCustomers::showLogs(const QString &table, int recNo)
{
    if (recNo <= 0)
        return;
    auto *logs = sharedDialog<TfrmRecControl>(
        [this](QWidget *owner) { return new TfrmRecControl(m_universal, owner); });
    logs->setFilters(table, recNo, QString(), QString());
    logs->exec();
}

void TfrmCustomers::showProjects()
{
    showProjectsOf(m_universal, currentCustomer().value(QStringLiteral("name")).toString());
}

void TfrmCustomers::newProject()
{
    const QString name = currentCustomer().value(QStringLiteral("name")).toString();
    const QString caption = createProjectFor(m_universal, name, -1);
    if (!caption.isEmpty())
        NewCaption = caption;
}

void TfrmCustomers::copyProject()
{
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
    const std::optional<QVariantMap> p = projectStillThere(
        m_universal, r.value(QStringLiteral("rec_no")).toInt(), r.text(QStringLiteral("name")));
    if (!p)
        return;
    const auto at = [&p](const char *column) {
        const QDate d = p->value(QLatin1String(column)).toDate();
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    };
    const auto text = [&p](const char *column) { return p->value(QLatin1String(column)).toString(); };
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
    updateCommands();
    if (!actToProject->isEnabled())
        return;
    if (m_pickForNewProject) {
        m_pickForNewProject = false;
        statusMessage->clear();
        newProject();
        return;
    }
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
    m_pickForNewProject = true;
    statusMessage->setText(newProjectHint());
    updateCommands();
}

void TfrmCustomers::listActivated()
{
    updateCommands();
    if (actToProject->isEnabled()) {
        toProject();
        closeWindow();
        return;
    }
    actCustomersEdit->trigger();
}

void TfrmCustomers::addGroup(bool nested)
{
    const int parent = nested ? CatalogTree->currentRecNo() : CatalogTree->currentParent();
    TfrmTemplateAdd *d = TfrmTemplateAdd::shared();
    if (!execNameDialog(d, d->nameEdit()))
        return;
    const StoreResult<int> made = addCustomerGroup(m_universal, d->nameEdit()->text(), std::max(parent, 0));
    showIfFailed(made, QStringLiteral("Не удалось добавить группу: "));
    reloadGroups();
    if (made)
        CatalogTree->selectRecNo(*made);
}

void TfrmCustomers::renameGroup()
{
    const int group = CatalogTree->currentRecNo();
    const QString before = CatalogTree->currentName();
    TfrmEffectEdit *d = TfrmEffectEdit::shared();
    d->nameEdit()->setText(before);
    if (!execNameDialog(d, d->nameEdit()))
        return;
    afterRowWrite(renameCustomerGroup(m_universal, group, before, d->nameEdit()->text()));
    reloadGroups();
}

void TfrmCustomers::deleteGroup()
{
    const int group = CatalogTree->currentRecNo();
    const int customers = count_customers();
    if (customers != 0) {
        if (customers > 0)
            Messages::warning(QStringLiteral("Нельзя удалять. Содержит записи о заказчиках"));
        return;
    }
    const int subgroups = count_tree();
    if (subgroups != 0) {
        if (subgroups > 0)
            Messages::warning(QStringLiteral("Нельзя удалять. Содержит дочерние элементы"));
        return;
    }
    if (TfrmEffectDelete::shared()->exec() != QDialog::Accepted)
        return;
    if (deleteCustomerGroup(m_universal, group))
        reloadGroups();
}

void TfrmCustomers::emptyTrashGroup()
{
    if (basket_rec_no <= 0)
        return;
    // Gone for good, for every workstation: asked first.
    const int customers = countCustomers(m_universal, basket_rec_no);
    if (!Messages::confirm({.text = QStringLiteral("Удалить безвозвратно все записи корзины (%1)?")
                                        .arg(customers < 0 ? QStringLiteral("?") : QString::number(customers)),
                            .caption = QStringLiteral("Удалить все")}))
        return;
    showIfFailed(emptyTrash(m_universal, basket_rec_no), QStringLiteral("Не удалось очистить корзину: "));
    RefreshCustomers();
}
