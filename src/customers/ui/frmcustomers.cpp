// The customer window: its layout, the customer list and the search; its commands, group tree
// and tabs are in frmcustomerscommands.cpp, frmcustomersgroups.cpp and frmcustomerstabs.cpp.
#include "frmcustomers.h"

#include "customersearch.h"
#include "frmcustomerdialogs.h"
#include "frmproject.h"
#include "frmuniversal.h"
#include "queryrunner.h"
#include "recordgrid.h"
#include "services.h"
#include "uicustomerdetails.h"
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
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

TfrmCustomers::TfrmCustomers(TfrmUniversal &universal, QWidget *parent)
    : ListWindow(universal, customerListSpec(), parent)
{
    _Search = new QLineEdit(this);
    _Search->setObjectName(QStringLiteral("_Search"));
    btnClearSearch = new QPushButton(QStringLiteral("X"), this);
    // The clear button is as wide as two X characters plus 16 pixels, and NoFocus keeps the cursor
    // in the search field when it is clicked.
    btnClearSearch->setFixedWidth(btnClearSearch->fontMetrics().horizontalAdvance(QStringLiteral("XX")) + 16);
    btnClearSearch->setFocusPolicy(Qt::NoFocus);
    btnClearSearch->setObjectName(QStringLiteral("btnClearSearch"));
    SearchKind = new QComboBox(this);
    SearchKind->setObjectName(QStringLiteral("SearchKind"));
    SearchKind->addItems({QStringLiteral("Наименование (фактическое, юридическое)"),
                          QStringLiteral("Контакты (Фамилия, Имя, Отчество)"),
                          QStringLiteral("Адреса, телефоны")});
    // Index 0 searches by name; filter() maps the three items in order onto SearchKind values 0 to
    // 2.
    SearchKind->setCurrentIndex(0);
    // Both filters are editable and take any text; readFilterLists() fills in their lists later.
    _SearchFilter = editableCombo(this, {}, 140);
    _OwnerFilter = editableCombo(this, {}, 120);
    auto *searchBar = new QHBoxLayout;
    // setBuddy ties each label to its field, so the label's mnemonic moves focus to that field.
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
    // treePanel is the widget SetSearchMode() hides; here it is the tree itself.
    treePanel = CatalogTree;
    grid()->setSelectionMode(QAbstractItemView::SingleSelection);
    // The liveliness column is drawn by its own delegate, owned by the grid.
    grid()->setItemDelegateForColumn(LivelinessColumn, new LivelinessDelegate(grid()));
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
    right->addWidget(grid());
    right->addWidget(Pages);
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 2);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(treePanel);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    // The tree starts 250 pixels wide and the right side 950, and only the right side stretches
    // when the window is resized.
    splitter->setSizes({250, 950});
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(searchBar);
    layout->addWidget(splitter, 1);
    layout->addWidget(statusBar());

    statusTime = new QLabel(this);
    statusTime->setObjectName(QStringLiteral("statusTime"));
    statusTime->setMinimumWidth(120);
    statusRecords()->setMinimumWidth(120);
    statusMessage()->setMinimumWidth(150);
    statusBar()->insertWidget(0, statusTime);
    // The records label shows the row count through the "%1" in the given pattern.
    list()->setStatusLabels(statusRecords(), statusMessage(), QStringLiteral("Найдено записей : %1"));

    TimerSearch = new QTimer(this);
    TimerSearch->setObjectName(QStringLiteral("TimerSearch"));
    // The timer ticks every SearchTickMs (200 ms), and the query runs on the SearchTicks-th tick
    // (the fifth), about a second after the last change.
    TimerSearch->setInterval(SearchTickMs);
    connect(TimerSearch, &QTimer::timeout, this, [this] {
        // ps counts ticks since the last RestartSearchTimer(): ticks 1 to 4 return early, and tick
        // 5 resets the count, stops the timer and reads the list.
        if (++ps < SearchTicks)
            return;
        ps = 0;
        TimerSearch->stop();
        RefreshCustomers();
    });
    connect(_Search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Any search text hides the tree before the delayed query, since a search covers the whole
        // base and not one group.
        SetSearchMode(!text.isEmpty());
        RestartSearchTimer();
    });
    // Clearing emits textChanged, which leaves search mode and restarts the timer through the
    // handler above.
    connect(btnClearSearch, &QPushButton::clicked, _Search, &QLineEdit::clear);
    connect(SearchKind, &QComboBox::currentIndexChanged, this, &TfrmCustomers::RestartSearchTimer);
    connect(_SearchFilter, &QComboBox::editTextChanged, this, &TfrmCustomers::RestartSearchTimer);
    connect(_OwnerFilter, &QComboBox::editTextChanged, this, &TfrmCustomers::RestartSearchTimer);
    connect(CatalogTree, &CustomerTreeView::groupChanged, this, [this] {
        // m_restoring suppresses the group change made while RestoreTreePosition() moves the tree,
        // so that move neither saves the position nor schedules a query.
        if (m_restoring)
            return;
        SaveTreePosition();
        RestartSearchTimer();
    });

    // The key query is built at the moment the list asks for it, so it uses the filter and order
    // as they are then.
    list()->setStatement([this] { return customerKeysQuery(filter(), list()->orderBy()); });
    // A search by "contains" reads every customer anyway: its few rows come faster whole.
    list()->setReadWhole([this] { return inSearchMode(); });
    // A search answered from the customer search's index when it is ready.
    list()->setKeysSource([this](const SqlStatement &statement) -> KeyedListModel::KeysSource {
        // Outside search mode no keys source is given, and the list runs its own statement.
        if (!inSearchMode())
            return nullptr;
        showSearchState();
        // The search gets the filter, the order and the statement built for them.
        return CustomerSearch::of(m_universal)->source({filter(), list()->orderBy(), statement});
    });
    // A change in the index state updates the status message while the window is open.
    connect(CustomerSearch::of(m_universal), &CustomerSearch::stateChanged, this, &TfrmCustomers::showSearchState);
    connect(list(), &ListController::listReady, this, &TfrmCustomers::onListReady);
    // A title click queries at once (the controller has just asked): a query of ours.
    connect(grid()->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] { m_querying = true; });
    // Only a failure of a query this window marked, through m_querying, is reported; the flag is
    // cleared first, so one failure gives one message.
    connect(list()->model(), &KeyedListModel::failed, this, [this] {
        if (!m_querying)
            return;
        m_querying = false;
        // The failing query is put on the clipboard before the error message appears.
        QApplication::clipboard()->setText(lastQuery());
        Messages::error(QStringLiteral("Ошибка запроса. Запрос скопирован в буфер обмена"));
    });
    // A change of the current customer refreshes only the visible tab; onCustomerChanged() skips
    // the change while a query is out.
    connect(grid()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmCustomers::onCustomerChanged);
    // Switching tabs reads the newly visible tab for the current customer.
    connect(Pages, &QTabWidget::currentChanged, this, &TfrmCustomers::RefreshActiveTab);
    connect(DBGridContacts, &RecordGrid::sortChanged, this, &TfrmCustomers::RefreshContacts);
    connect(DBGridJur, &RecordGrid::sortChanged, this, &TfrmCustomers::RefreshJurs);
    connect(DBGridProjects, &RecordGrid::sortChanged, this, &TfrmCustomers::RefreshProjects);
    // Double click or Enter.
    connect(grid(), &QTableView::activated, this, &TfrmCustomers::listActivated);

    // Commands come first, since the detail commands and the menus use the actions made here, and
    // m_details must exist before buildMenus() reads its actions.
    buildCommands();
    m_details = new CustomerDetailCommands(m_universal, this, DBGridContacts, DBGridJur);
    buildMenus();
    // These connections need actProjectShow and the detail actions, so they can only be made once
    // both are built.
    connect(DBGridProjects, &QTableView::activated, actProjectShow, &QAction::trigger);
    connect(DBGridContacts, &QTableView::activated, m_details->actions().contactEdit, &QAction::trigger);
    connect(DBGridJur, &QTableView::activated, m_details->actions().jurEdit, &QAction::trigger);
    resize(1200, 720);
    // This sets the first enabled states, and with them actToProject's caption.
    updateCommands();
}

TfrmCustomers::~TfrmCustomers() = default;

void TfrmCustomers::firstShow()
{
    // The customer search index is prepared before the first list, so that a search can use it
    // once it is ready.
    CustomerSearch::of(m_universal)->prepare();
    // basket_rec_no stays -1 until this call, and trashGroup() returns it.
    basket_rec_no = ensureTrashGroup(m_universal);
    readFilterLists();
    // reloadGroups(false) leaves the tree where it is; when it fails, the window reports a missing
    // table and closes.
    if (!reloadGroups(false)) {
        Messages::error(QStringLiteral("Не найдена таблица заказчиков"));
        // The close is queued and runs after this show handling returns, not in the middle of it.
        QTimer::singleShot(0, this, &TfrmCustomers::closeWindow);
        return;
    }
    // The main window activates a new child window as well; a test host does not.
    childActivated();
}

void TfrmCustomers::readFilterLists()
{
    // On a link of their own, beside the list: the first screen does not wait for them.
    auto *runner = new QueryRunner(m_universal, this);
    // The lists are shared between the query step and the finish step, so they outlive this
    // function until the runner is done.
    auto lists = std::make_shared<std::pair<QStringList, QStringList>>();
    runner->submit(
        {},
        [lists](RunnerContext &c) {
            // The reads run in order; if the first fails, && skips the user names and the whole
            // submit fails.
            return c.readColumn(customerKindNamesQuery(), &lists->first) && c.readColumn(userNamesQuery(), &lists->second);
        },
        [this, runner, lists](bool ok, const QString &) {
            // deleteLater() is used because the runner is still calling this callback.
            runner->deleteLater();
            if (!ok)
                return; // the filters take any text
            // Empty names are dropped so that no filter offers a blank entry.
            lists->first.removeAll(QString());
            lists->second.removeAll(QString());
            customerKinds = lists->first;
            {
                // The blocker keeps editTextChanged from restarting the search timer; the text is
                // saved and put back so a filter typed before the lists arrived stays, with no
                // item chosen.
                const QSignalBlocker block(_SearchFilter);
                const QString text = _SearchFilter->currentText();
                _SearchFilter->addItems(customerKinds);
                _SearchFilter->setCurrentIndex(-1);
                _SearchFilter->setEditText(text);
            }
            TfrmCustomerAdd::shared(m_universal)->setKinds(customerKinds);
            TfrmCustomerAdd2::shared()->setKinds(customerKinds); // a new customer's too: the kinds are kept there
            const QSignalBlocker block(_OwnerFilter);
            const QString text = _OwnerFilter->currentText();
            _OwnerFilter->addItems(lists->second);
            _OwnerFilter->setCurrentIndex(-1);
            _OwnerFilter->setEditText(text);
        });
}

void TfrmCustomers::childActivated()
{
    // Before the first show there is nothing to refresh: firstShow() calls this itself once the
    // groups are read.
    if (!opened())
        return; // firstShow() activates it; without a connection it closes
    _Search->setFocus();
    // The tree goes back to the saved group before the list is read, so the list matches that
    // group.
    RestoreTreePosition();
    RefreshCustomers();
}

CustomerFilter TfrmCustomers::filter() const
{
    CustomerFilter f;
    f.search = _Search->text();
    // An empty combo gives index -1; the clamp turns it into 0, the name search, and any index
    // above 2 becomes 2.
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
    // Restarting only resets the tick count and keeps the timer's phase, so the query fires on the
    // fifth tick after this call, between 800 and 1000 ms later.
    ps = 0;
    if (!TimerSearch->isActive())
        TimerSearch->start();
}

void TfrmCustomers::SetSearchMode(bool on)
{
    // The tree is hidden and disabled together while a search text is present, and both are undone
    // when the text is cleared.
    treePanel->setVisible(!on);
    CatalogTree->setEnabled(!on);
}

void TfrmCustomers::RefreshCustomers()
{
    // A query now makes the one the timer would run moot.
    TimerSearch->stop();
    // Stopping the timer and clearing ps keeps a pending delayed query from running a second time
    // after this one.
    ps = 0;
    // The group list is rebuilt only outside a search, with the groups open and a group chosen;
    // otherwise template_list keeps its last value.
    if (!inSearchMode() && m_groupsOpen && CatalogTree->currentRecNo() > 0) {
        const int group = CatalogTree->currentRecNo();
        // The tree read a moment ago serves the first list; later ones see groups added since.
        if (const std::optional<QList<CustomerGroup>> groups = std::exchange(m_groupsJustRead, std::nullopt))
            template_list = collectSubgroups(*groups, group);
        else
            template_list = collectSubgroups(m_universal, group).valueOr(QString::number(group));
    }
    timesave = QDateTime::currentDateTime();
    // m_querying marks the query as this window's own, so a failure is reported and cursor changes
    // are ignored until onListReady().
    m_querying = true;
    requery();
}

void TfrmCustomers::onListReady()
{
    if (m_pickForNewProject)
        statusMessage()->setText(newProjectHint());
    m_querying = false;
    // The time of the query that gave this list, whoever asked for it (a dialog may have been
    // open since the last refresh).
    timediff = int(list()->lastQueryMs());
    // A negative time blanks the label; 1530 ms, for example, shows as 1.53 seconds in the current
    // locale's number format.
    statusTime->setText(timediff < 0 ? QString()
                                     : QStringLiteral("Сервер: ") + QLocale().toString(timediff / 1000.0) +
                                           QStringLiteral(" сек"));
    // LastRecNo records the customer the tabs are about to show, so the first cursor change to the
    // same key does not read them again.
    LastRecNo = hasCustomer() ? list()->currentKey() : -1;
    // All three tabs are read, not just the visible one, since the whole list has changed.
    RefreshContacts();
    RefreshJurs();
    RefreshProjects();
    updateCommands();
    showSearchState();
    Q_EMIT listReady();
}

void TfrmCustomers::showSearchState()
{
    // The status text is replaced only while it still shows the index-building text, so other
    // messages in the label are left alone.
    if (inSearchMode() && CustomerSearch::of(m_universal)->state() == CustomerSearch::State::Building)
        statusMessage()->setText(indexBuildingText());
    else if (statusMessage()->text() == indexBuildingText())
        statusMessage()->setText(m_pickForNewProject ? newProjectHint() : QString());
}

void TfrmCustomers::onCustomerChanged()
{
    // While a query is out the list changes under it; its answer refreshes every tab.
    if (m_querying)
        return;
    const int key = hasCustomer() ? list()->currentKey() : -1;
    // Staying on the same customer, or on no customer as -1, reads no tab.
    if (key == LastRecNo)
        return;
    LastRecNo = key;
    RefreshActiveTab();
}

QVariantMap TfrmCustomers::currentCustomer() const
{
    // A key of 0 or below means there is no customer, and the result is an empty map.
    const int key = list()->currentKey();
    if (key <= 0)
        return {};
    const ListRecord r = list()->currentRecord();
    // A row already read gives only these seven columns, which are the ones the commands here use.
    if (!r.isEmpty())
        return rowFrom(r, {QStringLiteral("rec_no"), QStringLiteral("parent"), QStringLiteral("name"),
                           QStringLiteral("owner"), QStringLiteral("address_town"),
                           QStringLiteral("address_line_2"), QStringLiteral("web")});
    // A row whose block is still being read is read here, for the command that asked.
    return customerRow(m_universal, key).valueOr({});
}

QString TfrmCustomers::currentOwner() const
{
    return list()->currentRecord().text(QStringLiteral("owner"));
}

bool TfrmCustomers::mayChangeCustomer() const
{
    // Changing a customer needs a current key, a row that has been read, and the ChangeOwn right
    // for that row's owner.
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
