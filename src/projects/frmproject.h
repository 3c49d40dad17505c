#pragma once

#include "childhost.h"
#include "commandset.h"
#include "pricing.h"

#include <QDate>
#include <QDateTime>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class EquipmentModel;
class ProjectLineCommands;
class ProjectReportsTab;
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
// window reads the project again each time it becomes the active child window.
class TfrmProject final : public QWidget, public ChildWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmProject)

public:
    explicit TfrmProject(TfrmUniversal &universal, QWidget *parent = nullptr);
    ~TfrmProject() override;

    static QString captionFor(const QString &name, const QString &customer)
    {
        return QStringLiteral("Проект ") + name + QStringLiteral(" / ") + customer;
    }

    // Set by the opener before Loading.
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
    EquipmentModel *equipment = nullptr;
    ValueLabel *editSumma = nullptr, *editSebe = nullptr, *editDiff = nullptr;
    QTabWidget *tabs = nullptr;
    TfrmCataloguePane *cataloguePane = nullptr;
    ProjectLineCommands *lineCommands = nullptr;
    // "Отчеты", made when first brought forward (or asked for): opening a project builds only
    // what shows.
    ProjectReportsTab *reportsTab();
    QMenu *menuSpecial = nullptr;
    QAction *actOrderRename = nullptr, *actOrderDogovorNo = nullptr, *actOrderChange = nullptr, *actOrderDelete = nullptr;

    void Loading();
    void UpdateProject();
    // The customer picked in the customer window; the caption and the contacts follow at the next
    // Loading.
    void setupCustomer(const QString &Customer);
    // The customer area (customer menu, contacts) is made by the customer windows, which build on
    // this one; without a factory the window shows none.
    using CustomerAreaFactory = std::function<QWidget *(TfrmProject *)>;
    static void setCustomerAreaFactory(CustomerAreaFactory factory);
    // The pricing options of the window's controls.
    PricingOptions pricingOptions() const;
    // Final currency, conversion or rounding changed.
    void pricingChanged();
    // The ruble totals from the stored lines; stores the project total when it changed.
    void recalcTotals();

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
    // The project's manager as stored (as the opener gave it before the first reading).
    QString projectManager() const;

Q_SIGNALS:
    // Loading has read the project again.
    void loaded();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Marks the project and this customer as changed now.
    void markChanged(int customer);
    static CustomerAreaFactory &customerAreaFactory();
    void showHeader();
    // Writes what a header dialog changed over the values its columns had when read; a conflict or
    // a refused write is shown and the project read again. True when stored.
    bool writeHeader(const QStringList &dialogColumns, const QVariantMap &changes);
    void closeWindow();
    void copyTotal(ValueLabel *label);

    TfrmUniversal &m_universal;
    QWidget *m_reportsPage = nullptr;
    ProjectReportsTab *m_reports = nullptr;
    bool m_shown = false;
    QVariantMap m_stored; // the project row as last read
    CommandSet m_commands;
};
