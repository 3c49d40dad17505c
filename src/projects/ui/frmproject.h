#pragma once

#include "childhost.h"
#include "commandset.h"
#include "pricing.h"
#include "projectcustomer.h"
#include "projectopening.h"

#include <QDate>
#include <QDateTime>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class EquipmentModel;
class ProjectLineCommands;
class QCheckBox;
class QLabel;
class QTableView;
class QMenu;
class QRadioButton;
class QTabWidget;
class TfrmCataloguePane;
class TfrmUniversal;
class ValueLabel;

// One project: its header with the editors of each part, marking it changed, deleting it. The
// window reads the project again each time it becomes the active child window. Opened through
// openProject().
class TfrmProject final : public QWidget, public ChildWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmProject)

public:
    TfrmProject(TfrmUniversal &universal, const ProjectOpening &opening, QWidget *parent = nullptr);
    ~TfrmProject() override;

    static QString captionFor(const QString &name, const QString &customer)
    {
        return QStringLiteral("Проект ") + name + QStringLiteral(" / ") + customer;
    }
    // The name under which the host makes the customer area (customer menu, contacts): the
    // customer windows, which build on this one, register it; without it the window shows none.
    static inline const QString CustomerAreaPart = QStringLiteral("project.customerArea");
    // The same for the "Отчеты" tab, which the documents register.
    static inline const QString ReportsPart = QStringLiteral("project.reports");

    // Reads the project again and shows it.
    void Loading();
    // Marks the project changed (and its customer with it).
    void UpdateProject();

    int projectNo() const { return Project_no; }
    QString projectName() const { return Project_name; }
    QString customer() const { return Project_customer; }
    // The customer's row; 0 when the project names a customer that is not stored.
    int customerRecNo() const { return Project_customer_recno; }
    QString stage() const { return Project_Stage; }
    QDateTime dateStart() const { return Project_datestart; }
    // The project's manager as stored (as the opener gave it before the first reading).
    QString projectManager() const;

    // The customer's legal entity and people the project names, shown at once; the caller stores them.
    QString customerJur() const { return Project_customer_jur; }
    void showCustomerJur(const QString &jur);
    QString customerPerson(ProjectPerson person) const;
    void showCustomerPerson(ProjectPerson person, const QString &name);
    // The customer picked in the customer window; the caption and the contacts follow at the next
    // Loading.
    void setupCustomer(const QString &Customer);

    // The pricing options of the window's controls.
    PricingOptions pricingOptions() const;
    // The ruble totals from the stored lines; stores the project total when it changed.
    void recalcTotals();

    // The equipment lines and their grid, for the line commands that work on them.
    EquipmentModel *equipment() const { return m_equipment; }
    QTableView *equipmentGrid() const { return gridEquipment; }
    TfrmCataloguePane *cataloguePane() const { return m_cataloguePane; }
    ProjectLineCommands *lineCommands() const { return m_lineCommands; }
    // "Отчеты", made when first brought forward (or asked for): opening a project builds only
    // what shows. Nullptr when no folder registered it.
    QWidget *reportsTab();

    // What documents are made with: the window's connection, its currency and rates as stored,
    // "Курс +2%" (1.02, else 1), rounding, and the manager as the project names him.
    TfrmUniversal &database() const { return m_universal; }
    QString finalCurrency() const { return valutafinal; }
    double rateUSD() const { return cursUSD; }
    double rateEUR() const { return cursEUR; }
    double rateFactor() const;
    bool roundsPrices() const;
    QString projectManagerAsNamed() const { return Project_manager; }

    QAction *actOrderRename = nullptr, *actOrderDogovorNo = nullptr, *actOrderChange = nullptr, *actOrderDelete = nullptr;

    void rename();
    void contractNumber();
    void orderParameters();
    void stageDialog();
    void deliveryDialog();
    void paymentDialog();
    void deleteOrder();

    // Run by the main window each time this window becomes the active child window.
    void childActivated() override;
    void updateCommands() override { m_commands.update(); }

Q_SIGNALS:
    // Loading has read the project again.
    void loaded();
    // The customer or legal-entity label was clicked or asked for its menu, at this point.
    void customerMenuRequested(const QPoint &globalPos);
    // The representative's or head's label was clicked.
    void personClicked(ProjectPerson person);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Final currency, conversion or rounding changed.
    void pricingChanged();
    // Marks the project and this customer as changed now.
    void markChanged(int customer);
    void showHeader();
    // Writes what a header dialog changed over the values its columns had when read; a conflict or
    // a refused write is shown and the project read again. True when stored.
    bool writeHeader(const QStringList &dialogColumns, const QVariantMap &changes);
    void closeWindow();
    void copyTotal(ValueLabel *label);

    TfrmUniversal &m_universal;

    // Given by the opener, then as read.
    int Project_no = -1;
    QString Project_name;
    QString Project_customer;
    QString Project_manager;
    QDateTime Project_datestart, Project_dateend, Project_dateprotect;
    QString Project_Info;
    double sale_total = 0;

    // Read from the project row.
    QDate dateupdate;
    QString Project_Stage, Project_Desc, Project_Placement, DeliveryHow, DeliveryPeriod, Project_DogovorNo, paymentHow;
    double cursUSD = 30;
    double cursEUR = 40;
    QString Project_customer_jur, Project_customer_manager, Project_customer_director;
    int Project_customer_recno = 0;
    QString valutafinal = QStringLiteral("RUB");
    double sebe_total = 0;

    ValueLabel *lblProjectName = nullptr, *lblCustomer = nullptr, *lblJur = nullptr, *lblCustomer_manager = nullptr,
               *lblCustomer_director = nullptr, *lblDogovorNo = nullptr, *lblDateStart = nullptr, *lblDateEnd = nullptr,
               *lblDateProtect = nullptr, *lblProjectStage = nullptr, *lblProjectDesc = nullptr, *lblPaymentHow = nullptr,
               *infoUSD = nullptr, *infoEUR = nullptr, *lblProjectPlacement = nullptr, *lblDeliveryHow = nullptr,
               *lblDeliveryPeriod = nullptr;
    QLabel *lblManager = nullptr;
    QRadioButton *valutaconvertcurs = nullptr, *valutaconvertplus = nullptr;
    QCheckBox *RoundPrice = nullptr;
    QRadioButton *rbUSD = nullptr, *rbEUR = nullptr, *rbRUB = nullptr;
    QTableView *gridEquipment = nullptr;
    EquipmentModel *m_equipment = nullptr;
    ValueLabel *editSumma = nullptr, *editSebe = nullptr, *editDiff = nullptr;
    QTabWidget *tabs = nullptr;
    TfrmCataloguePane *m_cataloguePane = nullptr;
    ProjectLineCommands *m_lineCommands = nullptr;
    QMenu *menuSpecial = nullptr;
    QWidget *m_reportsPage = nullptr;
    QWidget *m_reports = nullptr;
    bool m_shown = false;
    QVariantMap m_stored; // the project row as last read
    CommandSet m_commands;
};

// Opens the project's window under "Проект <name> / <customer>" and reads the project, unless a
// window of that caption is open, which is brought forward instead. The new window, or nullptr.
TfrmProject *openProject(TfrmUniversal &db, const ProjectOpening &project);
