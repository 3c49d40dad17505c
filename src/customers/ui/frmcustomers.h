#pragma once

#include "customerstore.h"
#include "listwindow.h"

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <optional>

class CustomerDetailCommands;
class CustomerTreeView;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class RecordGrid;
class TfrmProject;

// "Заказчики": the customer base. Groups in a tree with the trash "Корзина", the customers of the
// selected group and the groups below it (or of the whole base while a search text is entered),
// and the contacts, legal entities and projects of the current customer. Opened by a project
// window through pickFor(), it hands the customer picked to that window; asked by the project
// list, it makes the customer picked a new project.
class TfrmCustomers final : public ListWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmCustomers)

public:
    explicit TfrmCustomers(TfrmUniversal &universal, QWidget *parent = nullptr);
    ~TfrmCustomers() override;

    static QString title() { return QStringLiteral("Заказчики"); }
    static constexpr int SearchTickMs = 200;
    static constexpr int SearchTicks = 5;
    // The status while a search goes to the server because the index is still being read.
    static QString indexBuildingText() { return QStringLiteral("Индекс заказчиков строится — поиск медленнее"); }

    CustomerFilter filter() const;
    bool inSearchMode() const;
    // The current customer's row, read when the list has not read it yet; empty without one.
    QVariantMap currentCustomer() const;
    QString currentOwner() const;
    // The group "Корзина" deleted customers go to; -1 until the window has been shown.
    int trashGroup() const { return basket_rec_no; }
    // The caption of the project window this window opened last, empty before one.
    QString openedProject() const { return NewCaption; }

    // Opened by a project window: the customer picked is handed to it.
    void pickFor(TfrmProject *project);
    // That project window while it is open, else nullptr.
    TfrmProject *pickingFor() const;
    // Asked by the project list's "Новый проект": the customer picked (as "Назначить в проект"
    // picks one for a project window) gets a new project, as this window's "Новый проект" makes it.
    void pickForNewProject();
    bool pickingForNewProject() const { return m_pickForNewProject; }
    // A double click or Enter in the customer list: hands the customer over when picking, else edits.
    void listActivated();

    // Reads the list, or the rows of a tab for the current customer, again.
    void RefreshCustomers();
    void RefreshContacts();
    void RefreshJurs();
    void RefreshProjects();

    void childActivated() override;
    void updateCommands() override;

Q_SIGNALS:
    // The list shows the result of the latest query.
    void listReady();

protected:
    void firstShow() override;

private:
    // The kinds and users the filters offer (and the customer dialogs' kinds).
    void readFilterLists();
    static QString newProjectHint();
    void RestartSearchTimer();
    void SetSearchMode(bool on);
    void RefreshActiveTab();
    void SaveTreePosition();
    void RestoreTreePosition();
    int count_customers();
    int count_tree();

    // Commands.
    void addCustomer();
    void editCustomer();
    void moveCustomer();
    void deleteCustomer();
    void changeOwner();
    void showOnMap();
    void openWebsite();
    void copyCell();
    void showLogs(const QString &table, int recNo);
    void showProjects();
    void newProject();
    void copyProject();
    void openProject();
    void toProject();
    void addGroup(bool nested);
    void renameGroup();
    void deleteGroup();
    void emptyTrashGroup();

    void buildCommands();
    void buildMenus();
    void onListReady();
    void showSearchState();
    void onCustomerChanged();
    bool reloadGroups(bool follow = true);
    // Reads the tab's rows for the current customer; false when the query failed.
    bool refreshTab(RecordGrid *grid,
                    const std::function<std::optional<SqlStatement>(int customer)> &statement);
    void afterRowWrite(const StoreResult<> &write);
    bool hasCustomer() const { return list()->currentKey() > 0; }
    bool mayChangeCustomer() const;

    // Search panel.
    QLineEdit *_Search = nullptr;
    QPushButton *btnClearSearch = nullptr;
    QComboBox *SearchKind = nullptr;
    QComboBox *_SearchFilter = nullptr;
    QComboBox *_OwnerFilter = nullptr;
    QWidget *treePanel = nullptr;
    CustomerTreeView *CatalogTree = nullptr;
    QTabWidget *Pages = nullptr;
    RecordGrid *DBGridContacts = nullptr;
    RecordGrid *DBGridJur = nullptr;
    RecordGrid *DBGridProjects = nullptr;
    QLabel *statusTime = nullptr;
    QTimer *TimerSearch = nullptr;
    QMenu *menuCustomers = nullptr;
    QMenu *menuContacts = nullptr;

    // Tests and the gallery trigger these by their object names, which are the member names.
    QAction *actCustomersAdd = nullptr, *actCustomersEdit = nullptr, *actCustomerMove = nullptr,
            *actCustomerProjectNew = nullptr, *actCustomerProjects = nullptr, *actCustomersDelete = nullptr,
            *actCustomerYandexMap = nullptr, *actCustomerOpenWebsite = nullptr, *actEditCopy = nullptr,
            *actLogs1 = nullptr, *actChangeOwner1 = nullptr, *actUpdate = nullptr, *actToProject = nullptr;
    QAction *actTreeAdd = nullptr, *actTreeAdd2 = nullptr, *actTreeEdit = nullptr, *actTreeDelete = nullptr,
            *actEmptyTrash = nullptr;
    QAction *actLogs2 = nullptr;
    QAction *actProjectShow = nullptr, *actProjectCopy = nullptr;
    CustomerDetailCommands *m_details = nullptr;

    int basket_rec_no = -1;
    std::optional<QList<CustomerGroup>> m_groupsJustRead; // by reloadGroups, for the refresh after it
    QStringList customerKinds;
    QString template_list;
    int LastRecNo = -1;
    QString currenttown;
    int ps = 0;
    QPointer<TfrmProject> fromForm;
    QDateTime timesave;
    int timediff = 0;
    QString NewCaption;

    bool m_querying = false;
    bool m_restoring = false;
    bool m_groupsOpen = false;
    bool m_pickForNewProject = false;
};
