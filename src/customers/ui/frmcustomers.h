#pragma once

#include "customerstore.h"
#include "listwindow.h"

#include <QDateTime>
#include <QPointer>

#include <functional>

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
// window with fromForm set, it hands the customer picked to that window; asked by the project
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

    // Window fields.
    int basket_rec_no = -1;
    QStringList customerKinds;
    QString template_list;
    int LastRecNo = -1;
    QString currenttown;
    int ps = 0;
    QPointer<TfrmProject> fromForm;
    QDateTime timesave;
    int timediff = 0;
    QString NewCaption;

    QAction *actCustomersAdd = nullptr, *actCustomersEdit = nullptr, *actCustomerMove = nullptr,
            *actCustomerProjectNew = nullptr, *actCustomerProjects = nullptr, *actCustomersDelete = nullptr,
            *actCustomerYandexMap = nullptr, *actCustomerOpenWebsite = nullptr, *actEditCopy = nullptr,
            *actLogs1 = nullptr, *actChangeOwner1 = nullptr, *actUpdate = nullptr, *actToProject = nullptr;
    QAction *actTreeAdd = nullptr, *actTreeAdd2 = nullptr, *actTreeEdit = nullptr, *actTreeDelete = nullptr,
            *actEmptyTrash = nullptr;
    QAction *actContactAdd = nullptr, *actContactEdit = nullptr, *actContactDelete = nullptr,
            *actLogs2 = nullptr;
    QAction *actJurAdd = nullptr, *actJurEdit = nullptr, *actJurDelete = nullptr;
    QAction *actProjectShow = nullptr, *actProjectCopy = nullptr;

    CustomerFilter filter() const;
    bool inSearchMode() const;
    // The current customer's row, read when the list has not read it yet; empty without one.
    QVariantMap currentCustomer() const;
    QString currentOwner() const;

    void RestartSearchTimer();
    void SetSearchMode(bool on);
    void RefreshCustomers();
    void RefreshActiveTab();
    void RefreshContacts();
    void RefreshJurs();
    void RefreshProjects();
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
    // Asked by the project list's "Новый проект": the customer picked (as "Назначить в проект"
    // picks one for a project window) gets a new project, as this window's "Новый проект" makes it.
    void pickForNewProject();
    bool pickingForNewProject() const { return m_pickForNewProject; }
    void addGroup(bool nested);
    void renameGroup();
    void deleteGroup();
    void emptyTrashGroup();
    // A double click or Enter in the customer list: hands the customer over when picking, else edits.
    void listActivated();

    void childActivated() override;
    void updateCommands() override;

Q_SIGNALS:
    // The list shows the result of the latest query.
    void listReady();

protected:
    void firstShow() override;

private:
    void buildCommands();
    void buildMenus();
    void onListReady();
    void onCustomerChanged();
    bool reloadGroups(bool follow = true);
    // Reads the tab's rows for the current customer; false when the query failed.
    bool refreshTab(RecordGrid *grid,
                    const std::function<std::optional<SqlStatement>(int customer)> &statement);
    void afterRowWrite(const StoreResult<> &write);
    bool hasCustomer() const { return list()->currentKey() > 0; }
    bool mayChangeCustomer() const;

    bool m_querying = false;
    bool m_restoring = false;
    bool m_groupsOpen = false;
    bool m_pickForNewProject = false;
};
