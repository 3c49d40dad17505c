/*
 * Shows one project: its header fields, the equipment lines with their totals, and a tab area
 * holding the catalogue and the reports. Loading() reads the header into the fields and m_stored,
 * loads the lines into EquipmentModel, re-stores their ruble prices and redraws the labels.
 * openProject() calls Loading() after construction, and every activation of the window calls it
 * again. Clicking a header label opens a dialog, and writeHeader() writes the changed columns only
 * if the dialog's columns still hold the values last read, then the window is reloaded. The
 * currency radio buttons and check box feed pricingOptions() into the model, and recalcTotals()
 * sums the lines and stores the sale total as the project's cost.
 */
#include "frmproject.h"

#include "childhost.h"
#include "columnfit.h"
#include "equipmentmodel.h"
#include "formats.h"
#include "frmcataloguepane.h"
#include "frmlinecommands.h"
#include "frmprojectdialogs.h"
#include "frmuniversal.h"
#include "frmvalutaproject.h"
#include "keyboard.h"
#include "projectcustomer.h"
#include "projectstore.h"
#include "services.h"
#include "storefailure.h"
#include "valuelabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QHeaderView>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString changeNotMarkedText() { return QStringLiteral("Не удалось отметить изменение проекта: "); }

// A disabled, framed label that takes the place of a part the host does not supply.
QLabel *placeholder(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setEnabled(false);
    l->setFrameShape(QFrame::StyledPanel);
    l->setMinimumHeight(80);
    return l;
}

// Editors of the equipment grid: the currency as a drop-down that also takes other codes, numbers
// in spin boxes wide enough for real prices.
class EquipmentDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Columns without a case here get the default editor.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        switch (index.column()) {
        case EquipmentModel::ColValuta: {
            auto *c = new QComboBox(parent);
            // Editable, so that a code other than the three listed can be entered.
            c->setEditable(true);
            c->addItems({QStringLiteral("RUB"), QStringLiteral("USD"), QStringLiteral("EUR")});
            return c;
        }
        case EquipmentModel::ColPrice: {
            auto *d = new QDoubleSpinBox(parent);
            d->setRange(-1e12, 1e12); // a rebate or correction line has a negative price
            d->setDecimals(2);
            d->setGroupSeparatorShown(true);
            return d;
        }
        case EquipmentModel::ColSaleDiscount:
        case EquipmentModel::ColBuyDiscount: {
            auto *d = new QDoubleSpinBox(parent);
            // The two discount columns take values from -1000 to 100 with two decimals.
            d->setRange(-1000, 100);
            d->setDecimals(2);
            return d;
        }
        case EquipmentModel::ColCount: {
            auto *n = new QSpinBox(parent);
            // Counts are whole numbers from 0 up to one billion.
            n->setRange(0, 1000000000);
            return n;
        }
        default:
            return QStyledItemDelegate::createEditor(parent, option, index);
        }
    }
};

} // namespace

TfrmProject::TfrmProject(TfrmUniversal &universal, const ProjectOpening &opening, QWidget *parent)
    : QWidget(parent), m_universal(universal), Project_no(opening.recNo), Project_name(opening.name),
      Project_customer(opening.customer), Project_manager(opening.manager), Project_datestart(opening.start),
      Project_dateend(opening.end), Project_dateprotect(opening.protect), Project_Info(opening.info),
      sale_total(opening.cost)
{
    // Builds a clickable value label. Passing nullptr skips the connection at compile time, so
    // that label reacts only to what is connected later; for example, lblCustomer gets its handler
    // only when the customer area exists.
    const auto value = [this](const char *name, auto handler) {
        auto *l = new ValueLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setValue(QString());
        if constexpr (!std::is_same_v<decltype(handler), std::nullptr_t>)
            connect(l, &ValueLabel::clicked, this, handler);
        return l;
    };
    lblProjectName = value("lblProjectName", [this] { rename(); });
    lblCustomer = value("lblCustomer", nullptr);
    lblJur = value("lblJur", nullptr);
    lblCustomer_manager = value("lblCustomer_manager", nullptr);
    lblCustomer_director = value("lblCustomer_director", nullptr);
    lblDogovorNo = value("lblDogovorNo", [this] { contractNumber(); });
    lblDateStart = value("lblDateStart", [this] { orderParameters(); });
    lblDateEnd = value("lblDateEnd", [this] { orderParameters(); });
    lblDateProtect = value("lblDateProtect", [this] { orderParameters(); });
    lblManager = new QLabel(this);
    lblManager->setTextFormat(Qt::PlainText);
    lblProjectStage = value("lblProjectStage", [this] { stageDialog(); });
    lblProjectDesc = value("lblProjectDesc", [this] { stageDialog(); });
    lblPaymentHow = value("lblPaymentHow", [this] { paymentDialog(); });
    infoUSD = value("infoUSD", [this] { paymentDialog(); });
    infoEUR = value("infoEUR", [this] { paymentDialog(); });
    lblProjectPlacement = value("lblProjectPlacement", [this] { deliveryDialog(); });
    lblDeliveryHow = value("lblDeliveryHow", [this] { deliveryDialog(); });
    lblDeliveryPeriod = value("lblDeliveryPeriod", [this] { deliveryDialog(); });

    auto *mainGroup = new QGroupBox(QStringLiteral("Основные данные"), this);
    auto *mainGrid = new QGridLayout(mainGroup);
    const auto addPair = [](QGridLayout *grid, int row, int col, const QString &caption, QWidget *w) {
        auto *label = new QLabel(caption);
        label->setBuddy(w); // Alt and the caption's letter reach the value from the keyboard
        grid->addWidget(label, row, col * 2);
        grid->addWidget(w, row, col * 2 + 1);
    };
    addPair(mainGrid, 0, 0, QStringLiteral("№ Заявки"), lblProjectName);
    addPair(mainGrid, 1, 0, QStringLiteral("Клиент"), lblCustomer);
    addPair(mainGrid, 2, 0, QStringLiteral("Юр.лицо"), lblJur);
    addPair(mainGrid, 3, 0, QStringLiteral("Представитель"), lblCustomer_manager);
    addPair(mainGrid, 4, 0, QStringLiteral("Руководитель"), lblCustomer_director);
    addPair(mainGrid, 5, 0, QStringLiteral("№ Договора"), lblDogovorNo);
    addPair(mainGrid, 0, 1, QStringLiteral("Начало"), lblDateStart);
    addPair(mainGrid, 1, 1, QStringLiteral("Окончание"), lblDateEnd);
    addPair(mainGrid, 2, 1, QStringLiteral("Защита"), lblDateProtect);
    addPair(mainGrid, 3, 1, QStringLiteral("Менеджер"), lblManager);
    addPair(mainGrid, 4, 1, QStringLiteral("Стадия"), lblProjectStage);
    addPair(mainGrid, 5, 1, QStringLiteral("Описание"), lblProjectDesc);
    mainGrid->setColumnStretch(1, 1);
    mainGrid->setColumnStretch(3, 1);

    auto *payGroup = new QGroupBox(QStringLiteral("Оплата"), this);
    auto *payGrid = new QGridLayout(payGroup);
    addPair(payGrid, 0, 0, QStringLiteral("Условия"), lblPaymentHow);
    addPair(payGrid, 1, 0, QStringLiteral("USD"), infoUSD);
    addPair(payGrid, 2, 0, QStringLiteral("EUR"), infoEUR);
    valutaconvertcurs = new QRadioButton(QStringLiteral("Курс"), payGroup);
    valutaconvertplus = new QRadioButton(QStringLiteral("Курс +2%"), payGroup);
    // Conversion defaults to the rate plus 2%, with rounded prices.
    valutaconvertplus->setChecked(true);
    valutaconvertcurs->setObjectName(QStringLiteral("valutaconvertcurs"));
    valutaconvertplus->setObjectName(QStringLiteral("valutaconvertplus"));
    RoundPrice = new QCheckBox(QStringLiteral("Округлить до целого числа"), payGroup);
    RoundPrice->setObjectName(QStringLiteral("RoundPrice"));
    RoundPrice->setChecked(true);
    auto *conversion = new QHBoxLayout;
    conversion->addWidget(valutaconvertcurs);
    conversion->addWidget(valutaconvertplus);
    conversion->addStretch();
    payGrid->addWidget(new QLabel(QStringLiteral("Конверция")), 3, 0);
    payGrid->addLayout(conversion, 3, 1);
    payGrid->addWidget(RoundPrice, 4, 0, 1, 2);
    payGrid->setColumnStretch(1, 1);

    auto *deliveryGroup = new QGroupBox(QStringLiteral("Поставка"), this);
    auto *deliveryGrid = new QGridLayout(deliveryGroup);
    addPair(deliveryGrid, 0, 0, QStringLiteral("Место"), lblProjectPlacement);
    addPair(deliveryGrid, 1, 0, QStringLiteral("Условия"), lblDeliveryHow);
    addPair(deliveryGrid, 2, 0, QStringLiteral("Срок"), lblDeliveryPeriod);
    deliveryGrid->setColumnStretch(1, 1);
    deliveryGrid->setRowStretch(3, 1);

    auto *groups = new QGridLayout;
    groups->addWidget(mainGroup, 0, 0, 1, 2);
    groups->addWidget(payGroup, 1, 0);
    groups->addWidget(deliveryGroup, 1, 1);

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addLayout(groups);
    leftLayout->addWidget(new QLabel(QStringLiteral("Контакты"), left));
    // The contacts area comes from the host. Without it a placeholder shows, and the customer and
    // people labels stay without handlers.
    QWidget *customerArea = ChildHost::instance() ? ChildHost::instance()->makePart(CustomerAreaPart, this) : nullptr;
    leftLayout->addWidget(customerArea ? customerArea : placeholder(QStringLiteral("Контакты заказчика"), left), 1);
    if (customerArea) {
        // The customer and legal-entity labels open the customer menu, by a click or as their
        // menu; the people's labels choose among the contacts.
        for (ValueLabel *label : {lblCustomer, lblJur}) {
            connect(label, &ValueLabel::clicked, this, [this] { Q_EMIT customerMenuRequested(QCursor::pos()); });
            label->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(label, &QWidget::customContextMenuRequested, this,
                    [this, label](const QPoint &pos) { Q_EMIT customerMenuRequested(label->mapToGlobal(pos)); });
        }
        connect(lblCustomer_manager, &ValueLabel::clicked, this,
                [this] { Q_EMIT personClicked(ProjectPerson::Representative); });
        connect(lblCustomer_director, &ValueLabel::clicked, this, [this] { Q_EMIT personClicked(ProjectPerson::Head); });
    }
    rbRUB = new QRadioButton(QStringLiteral("RUB"), left);
    rbUSD = new QRadioButton(QStringLiteral("USD"), left);
    rbEUR = new QRadioButton(QStringLiteral("EUR"), left);
    rbRUB->setObjectName(QStringLiteral("rbRUB"));
    rbUSD->setObjectName(QStringLiteral("rbUSD"));
    rbEUR->setObjectName(QStringLiteral("rbEUR"));
    // RUB is checked before the toggled connections below exist, so this emits nothing to
    // pricingChanged().
    rbRUB->setChecked(true);
    auto *equipmentBar = new QHBoxLayout;
    equipmentBar->addWidget(new QLabel(QStringLiteral("Оборудование"), left));
    equipmentBar->addStretch();
    equipmentBar->addWidget(new QLabel(QStringLiteral("Конечная валюта"), left));
    equipmentBar->addWidget(rbRUB);
    equipmentBar->addWidget(rbUSD);
    equipmentBar->addWidget(rbEUR);
    leftLayout->addLayout(equipmentBar);

    // The model is created before the grid so that the view, the delegate and the column widths
    // apply to its columns.
    m_equipment = new EquipmentModel(m_universal, this);
    gridEquipment = new QTableView(left);
    gridEquipment->setObjectName(QStringLiteral("gridEquipment"));
    gridEquipment->setModel(m_equipment);
    gridEquipment->setItemDelegate(new EquipmentDelegate(gridEquipment));
    gridEquipment->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
    gridEquipment->setSelectionBehavior(QAbstractItemView::SelectItems);
    gridEquipment->verticalHeader()->hide();
    gridEquipment->verticalHeader()->setDefaultSectionSize(rowHeight(gridEquipment->fontMetrics()) + 2);
    gridEquipment->setColumnHidden(EquipmentModel::ColDeveloper, true);
    const int widths[EquipmentModel::ColumnCount] = {36, 260, 110, 90, 60, 100, 75, 100, 60, 120, 110, 80, 100};
    setColumnWidths(gridEquipment, QList<int>(std::begin(widths), std::end(widths)));
    // Enabled while the project's lines are read, none yet included: its menu brings in a set.
    gridEquipment->setEnabled(false);
    leftLayout->addWidget(gridEquipment, 4);

    // The label is passed by reference so that the member pointer is set here. A click
    // recalculates the totals and copies the clicked figure.
    const auto total = [this, left](const QString &caption, const QString &name, ValueLabel *&label, QHBoxLayout *row) {
        label = new ValueLabel(left);
        label->setObjectName(name);
        label->setText(QStringLiteral("0"));
        // As wide as the sum it shows: a fixed width squeezed the captions beside it.
        label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        label->setMinimumWidth(0);
        connect(label, &ValueLabel::clicked, this, [this, label] { copyTotal(label); });
        row->addWidget(new QLabel(caption, left));
        row->addWidget(label);
        row->addSpacing(16);
    };
    auto *totals = new QHBoxLayout;
    total(QStringLiteral("Сумма сделки, руб:"), QStringLiteral("editSumma"), editSumma, totals);
    total(QStringLiteral("Себестоимость, руб:"), QStringLiteral("editSebe"), editSebe, totals);
    total(QStringLiteral("Прибыль, руб:"), QStringLiteral("editDiff"), editDiff, totals);
    totals->addStretch();
    leftLayout->addLayout(totals);

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    m_cataloguePane = new TfrmCataloguePane(m_universal, tabs);
    tabs->addTab(m_cataloguePane, QStringLiteral("База оборудования"));
    m_reportsPage = new QWidget(tabs);
    (new QVBoxLayout(m_reportsPage))->setContentsMargins(0, 0, 0, 0);
    tabs->addTab(m_reportsPage, QStringLiteral("Отчеты"));
    tabs->setCurrentIndex(0);
    // The reports part is created on the first switch to its tab, not at construction.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (tabs->widget(index) == m_reportsPage)
            reportsTab();
    });

    // Dragged to the edge, the catalogue pane stays usable instead of shrinking to a handle.
    tabs->setMinimumWidth(fontWidth(fontMetrics(), 320));
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    // Neither side can be collapsed, which together with the minimum width keeps the catalogue
    // usable.
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(left);
    splitter->addWidget(tabs);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({760, 440});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    // The rename, contract and order-parameter commands have no enabling condition of their own.
    actOrderRename = m_commands.add(this, {QStringLiteral("Переименовать заказ"), {}, Right::Open, {}, [this] { rename(); }});
    actOrderDogovorNo =
        m_commands.add(this, {QStringLiteral("Номер договора"), {}, Right::Open, {}, [this] { contractNumber(); }});
    actOrderChange =
        m_commands.add(this, {QStringLiteral("Параметры заказа"), {}, Right::Open, {}, [this] { orderParameters(); }});
    // A manager deletes his own projects only; the server refuses the others too.
    actOrderDelete = m_commands.add(this, {QStringLiteral("Удалить заказ"), {}, Right::ChangeOwnProject,
                                           [this] { return Project_no > 0; }, [this] { deleteOrder(); },
                                           [this] { return projectManager(); }});
    menuSpecial = new QMenu(QStringLiteral("Специальные операции"), this);
    menuSpecial->setObjectName(QStringLiteral("menuSpecial"));
    menuSpecial->setProperty("mergeIntoMainMenu", true);
    menuSpecial->addAction(actOrderChange);
    menuSpecial->addSeparator();
    menuSpecial->addAction(actOrderDelete);

    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{rbRUB, rbUSD, rbEUR, valutaconvertcurs,
                                                                       valutaconvertplus, RoundPrice})
        connect(b, &QAbstractButton::toggled, this, [this](bool on) {
            // A radio group toggles twice; the check box once either way.
            if (on || sender() == RoundPrice)
                pricingChanged();
        });
    // Every stored line marks the project changed and refreshes the totals.
    connect(m_equipment, &EquipmentModel::lineStored, this, [this] {
        UpdateProject();
        recalcTotals();
    });
    connect(m_equipment, &EquipmentModel::storeFailed, this,
            [](const StoreError &error) { showStoreError(error, QStringLiteral("Не удалось сохранить строку: ")); });
    connect(m_equipment, &EquipmentModel::computeFailed, this,
            [] { Messages::error(QStringLiteral("Ошибка frmProject 1050")); });
    m_lineCommands = new ProjectLineCommands(*this, m_universal, m_cataloguePane);

    resize(1100, 720);
}

PricingOptions TfrmProject::pricingOptions() const
{
    // The rates were read from DECIMAL(15,4) columns; a double gives such a value back exactly.
    return {valutafinal, Decimal::fromDouble(cursUSD), Decimal::fromDouble(cursEUR),
            valutaconvertplus->isChecked() ? Decimal::fromScaled(102, 2) : Decimal(1), RoundPrice->isChecked()};
}

void TfrmProject::pricingChanged()
{
    // Neither USD nor EUR checked means RUB.
    valutafinal = rbUSD->isChecked() ? QStringLiteral("USD") : rbEUR->isChecked() ? QStringLiteral("EUR") : QStringLiteral("RUB");
    m_equipment->setOptions(pricingOptions());
    recalcTotals();
}

void TfrmProject::recalcTotals()
{
    // A window without a stored project has no totals to compute or store.
    if (Project_no <= 0)
        return;
    // The sale total reads 0 until a valid result replaces it; on error it stays 0 while the other
    // figures keep their old values.
    editSumma->setText(QStringLiteral("0"));
    // From the lines the grid holds: the totals are the sums of what it shows. In rubles the grid's
    // own figures are the ones to add.
    const PricingOptions o = pricingOptions();
    // For RUB with lines present, the grid's own values are summed. Other currencies, and an empty
    // grid, compute from the line inputs with the current options.
    const ProjectTotals t = o.finalCurrency == QLatin1String("RUB") && m_equipment->rowCount() > 0
                                ? totalsOfRubleLines(m_equipment->allValues())
                                : lineTotals(m_equipment->inputs(), o);
    if (!t.isValid()) {
        Messages::error(QStringLiteral("sum recalc error"));
        return;
    }
    sebe_total = t.purchase.toDouble();
    editSumma->setText(formatMoney(t.sale.toDouble()));
    editSebe->setText(formatMoney(t.purchase.toDouble()));
    editDiff->setText(formatMoney(t.profit().toDouble()));
    gridEquipment->setEnabled(m_equipment->isOpen());
    // The cost is written only when it differs from the last known total. The member follows the
    // new figure even when the write fails.
    if (costChanged(t.sale, sale_total) && !storeCost(m_universal, Project_no, t.sale))
        Messages::error(QStringLiteral("1"));
    sale_total = t.sale.toDouble();
}

void TfrmProject::copyTotal(ValueLabel *label)
{
    // Recalculated first, so that the clipboard gets the current figure rather than a stale one.
    recalcTotals();
    QApplication::clipboard()->setText(label->text());
}

void TfrmProject::closeEvent(QCloseEvent *event)
{
    // An open cell editor hands its value over when it loses the focus.
    setFocus();
    QWidget::closeEvent(event);
}

TfrmProject::~TfrmProject() = default;

void TfrmProject::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The connection check and the catalogue reset run only on the first show; later shows only
    // pass the event on.
    if (m_shown)
        return;
    m_shown = true;
    connectedOrClose(m_universal, this);
    m_cataloguePane->clearCategory();
}

void TfrmProject::closeWindow() { closeChildWindow(this); }

void TfrmProject::childActivated()
{
    // Every activation reloads, so changes made elsewhere show when the user returns to the
    // window.
    Loading();
}

void TfrmProject::Loading()
{
    // The options are set even without a project, so the model always has current pricing.
    m_equipment->setOptions(pricingOptions());
    if (Project_no < 0)
        return;
    setWindowTitle(captionFor(Project_name, Project_customer));
    const StoreResult<ProjectHeader> h = loadProjectHeader(m_universal, Project_no, Project_customer);
    // On a failed read the fields keep their previous values, and the lines below are still
    // loaded.
    if (!h) {
        Messages::error(QStringLiteral("Ошибка frmProject 0044"));
    } else {
        // m_stored is the baseline that writeHeader() sends as the expected values.
        m_stored = h->stored;
        dateupdate = h->dateupdate;
        Project_Stage = h->state;
        Project_Desc = h->desc;
        Project_Info = h->info;
        Project_Placement = h->placement;
        DeliveryHow = h->delivery_how;
        DeliveryPeriod = h->delivery_period;
        // An empty legal entity falls back to the customer's name.
        Project_customer_jur = h->owner_customer_jur.isEmpty() ? Project_customer : h->owner_customer_jur;
        Project_DogovorNo = h->dogovor_no;
        cursUSD = h->cursUSD;
        cursEUR = h->cursEUR;
        paymentHow = h->payment_how;
        Project_customer_manager = h->owner_customer_manager;
        Project_customer_director = h->owner_customer_director;
        lblProjectName->setValue(h->name);
        // Renamed elsewhere (or by a write that lost to another's): the caption follows the number.
        if (Project_name != h->name) {
            Project_name = h->name;
            setWindowTitle(captionFor(Project_name, Project_customer));
        }
        // Days changed elsewhere show; a day as read keeps the time of day the opener gave it.
        const auto follow = [](QDateTime &window, const QDate &stored) {
            if (window.date() != stored)
                window = stored.isValid() ? QDateTime(stored, QTime(0, 0)) : QDateTime();
        };
        follow(Project_datestart, h->datestart);
        follow(Project_dateend, h->dateend);
        follow(Project_dateprotect, h->dateprotect);
    }
    if (Project_no > 0) {
        m_equipment->setOptions(pricingOptions());
        (void)m_equipment->load(Project_no);
        // The ruble prices are re-stored with the rates just read, so a rate changed in the
        // payment dialog reaches the lines.
        showIfFailed(m_equipment->storeRublePrices(Project_no, cursUSD, cursEUR),
                     QStringLiteral("Не удалось обновить цены в рублях: "));
        // The customer's record number comes from the header when that was read, and otherwise
        // from a separate lookup.
        Project_customer_recno = h ? h->customerRecNo : ::customerRecNo(m_universal, Project_customer);
    } else {
        m_equipment->close();
    }
    // The grid accepts edits only while the model has the lines open.
    gridEquipment->setEnabled(m_equipment->isOpen());
    if (!m_cataloguePane->loadDevelopers())
        Messages::error(QStringLiteral("Ошибка frmProject 0037"));
    showHeader();
    recalcTotals();
    // Emitted last, after the labels and totals are current.
    Q_EMIT loaded();
}

QWidget *TfrmProject::reportsTab()
{
    // Created once; later calls return the same part.
    if (m_reports)
        return m_reports;
    m_reports = ChildHost::instance() ? ChildHost::instance()->makePart(ReportsPart, this) : nullptr;
    // Without a host part nothing is added, and the next switch to the tab tries again.
    if (!m_reports)
        return nullptr;
    m_reportsPage->layout()->addWidget(m_reports);
    // The reports part also gets the window's keyboard handling.
    extendKeyboard(m_reports);
    // On a page already showing it shows at once: its lists fill as it shows.
    if (m_reportsPage->isVisible())
        m_reports->show();
    return m_reports;
}

double TfrmProject::rateFactor() const { return valutaconvertplus->isChecked() ? 1.02 : 1.0; }

bool TfrmProject::roundsPrices() const { return RoundPrice->isChecked(); }

void TfrmProject::showHeader()
{
    lblCustomer->setValue(Project_customer);
    lblManager->setText(Project_manager);
    lblDateStart->setValue(formatDate(Project_datestart.date()));
    lblDateEnd->setValue(formatDate(Project_dateend.date()));
    lblDateProtect->setValue(formatDate(Project_dateprotect.date()));
    lblJur->setValue(Project_customer_jur);
    lblCustomer_manager->setValue(Project_customer_manager);
    lblCustomer_director->setValue(Project_customer_director);
    lblDogovorNo->setValue(Project_DogovorNo);
    lblProjectStage->setValue(Project_Stage);
    lblProjectDesc->setValue(Project_Desc);
    lblPaymentHow->setValue(paymentHow);
    // Every digit the prices are computed with: a rounded rate would not check by hand.
    infoUSD->setValue(formatRate(cursUSD));
    infoEUR->setValue(formatRate(cursEUR));
    lblProjectPlacement->setValue(Project_Placement);
    lblDeliveryHow->setValue(DeliveryHow);
    lblDeliveryPeriod->setValue(DeliveryPeriod);
}

void TfrmProject::UpdateProject()
{
    // Marks the project under the customer it already belongs to.
    markChanged(Project_customer_recno);
}

void TfrmProject::markChanged(int customer)
{
    // The visible update date moves only when the mark was stored.
    if (showIfFailed(::UpdateProject(m_universal, Project_no, customer), changeNotMarkedText()))
        return;
    dateupdate = QDate::currentDate();
}

void TfrmProject::showCustomerJur(const QString &jur)
{
    Project_customer_jur = jur;
    lblJur->setValue(jur);
}

QString TfrmProject::customerPerson(ProjectPerson person) const
{
    // Every value other than Head gives the representative.
    return person == ProjectPerson::Head ? Project_customer_director : Project_customer_manager;
}

void TfrmProject::showCustomerPerson(ProjectPerson person, const QString &name)
{
    const bool head = person == ProjectPerson::Head;
    (head ? Project_customer_director : Project_customer_manager) = name;
    (head ? lblCustomer_director : lblCustomer_manager)->setValue(name);
}

void TfrmProject::setupCustomer(const QString &Customer)
{
    Project_customer = Customer;
    lblCustomer->setValue(Customer);
    // The label already shows the new customer; when the store refuses, the change is not marked.
    if (!setProjectCustomer(m_universal, Project_no, Customer))
        return;
    // The change marks the customer the project now belongs to.
    markChanged(::customerRecNo(m_universal, Customer));
}

bool TfrmProject::writeHeader(const QStringList &dialogColumns, const QVariantMap &changes)
{
    // The values last read for the dialog's columns. The store writes only if they still hold, so
    // a change made elsewhere meanwhile makes the write fail.
    QVariantMap expected;
    for (const QString &c : dialogColumns)
        expected.insert(c, m_stored.value(c));
    // An empty change set is still sent, so the check of the dialog's columns still runs.
    const StoreResult<> w = updateProjectHeader(m_universal, Project_no, expected, changes);
    if (w.ok()) {
        // Merging the changes keeps m_stored as the baseline for the next dialog without a new
        // read.
        m_stored.insert(changes);
        return true;
    }
    showStoreError(w.error(), QStringLiteral("Не удалось сохранить изменения: "));
    // After a failure the window reloads, so it shows what the store now holds.
    Loading();
    return false;
}

void TfrmProject::rename()
{
    QString name = Project_name;
    // A number another project has is refused as a new project's is; the dialog comes back with
    // what was typed.
    for (;;) {
        const std::optional<QString> typed =
            TfrmDescEdit::shared()->ask(QStringLiteral("Наименование"), ProjectColumns::name, name);
        if (!typed)
            return;
        name = *typed;
        if (name == Project_name || !projectNameUsed(m_universal, name, Project_no).valueOr(false))
            break;
        Messages::error(QStringLiteral("Данный номер заявки уже используется"));
    }
    // An unchanged name writes nothing but is still checked against the stored name.
    if (!writeHeader({QStringLiteral("name")}, name == Project_name ? QVariantMap() : QVariantMap{{QStringLiteral("name"), name}}))
        return;
    Project_name = name;
    UpdateProject();
    Loading();
}

void TfrmProject::contractNumber()
{
    const std::optional<QString> typed =
        TfrmDescEdit::shared()->ask(QStringLiteral("Номер договора"), ProjectColumns::dogovor_no, Project_DogovorNo);
    if (!typed)
        return;
    const QString number = *typed;
    // An unchanged number sends an empty change set, which still checks the stored number.
    if (!writeHeader({QStringLiteral("dogovor_no")},
                     number == Project_DogovorNo ? QVariantMap() : QVariantMap{{QStringLiteral("dogovor_no"), number}}))
        return;
    Project_DogovorNo = number;
    UpdateProject();
    Loading();
}

namespace {

// The value of a column when the dialog changed it.
void changed(QVariantMap &changes, const QString &column, const QString &before, const QString &after)
{
    if (after != before)
        changes.insert(column, after);
}

} // namespace

void TfrmProject::orderParameters()
{
    TfrmOrderChange *d = TfrmOrderChange::shared();
    // The dialog is fetched first; without a connection nothing is asked.
    if (!connectedOrSay(m_universal))
        return;
    const std::optional<TfrmOrderChange::Dates> picked = d->ask({Project_datestart, Project_dateend, Project_dateprotect});
    if (!picked)
        return;
    const QDateTime start = picked->start, end = picked->end, protect = picked->protect;
    // Compared as date-times: a date that still carries its time of creation counts as changed.
    QVariantMap changes;
    if (start != Project_datestart)
        changes.insert(QStringLiteral("datestart"), start.date());
    if (end != Project_dateend)
        changes.insert(QStringLiteral("dateend"), end.date());
    if (protect != Project_dateprotect)
        changes.insert(QStringLiteral("dateprotect"), protect.date());
    // The three dates are checked against their stored values whichever ones changed.
    if (!writeHeader({QStringLiteral("datestart"), QStringLiteral("dateend"), QStringLiteral("dateprotect")}, changes))
        return;
    Project_datestart = start;
    Project_dateend = end;
    Project_dateprotect = protect;
    UpdateProject();
    Loading();
}

void TfrmProject::stageDialog()
{
    const std::optional<TfrmOrderStage::Stage> entered =
        TfrmOrderStage::shared()->ask({Project_Stage, Project_Desc, Project_Info});
    if (!entered)
        return;
    QVariantMap changes;
    // Only the changed texts are sent; all three columns are checked.
    changed(changes, QStringLiteral("info"), Project_Info, entered->info);
    changed(changes, QStringLiteral("state"), Project_Stage, entered->stage);
    changed(changes, QStringLiteral("desc"), Project_Desc, entered->description);
    if (!writeHeader({QStringLiteral("info"), QStringLiteral("state"), QStringLiteral("desc")}, changes))
        return;
    Project_Stage = entered->stage;
    Project_Desc = entered->description;
    Project_Info = entered->info;
    // Only the labels are redrawn here; unlike the other dialogs, there is no reload.
    showHeader();
    UpdateProject();
}

void TfrmProject::deliveryDialog()
{
    const std::optional<TfrmOrderDelivery::Delivery> entered =
        TfrmOrderDelivery::shared()->ask({DeliveryHow, DeliveryPeriod, Project_Placement});
    if (!entered)
        return;
    QVariantMap changes;
    changed(changes, QStringLiteral("delivery_how"), DeliveryHow, entered->how);
    changed(changes, QStringLiteral("delivery_period"), DeliveryPeriod, entered->period);
    changed(changes, QStringLiteral("placement"), Project_Placement, entered->placement);
    // All three delivery columns are checked; only the changed ones are written.
    if (!writeHeader({QStringLiteral("delivery_how"), QStringLiteral("delivery_period"), QStringLiteral("placement")},
                     changes))
        return;
    DeliveryHow = entered->how;
    DeliveryPeriod = entered->period;
    Project_Placement = entered->placement;
    showHeader();
    UpdateProject();
}

void TfrmProject::paymentDialog()
{
    const std::optional<TfrmValutaProject::Terms> entered =
        TfrmValutaProject::shared()->ask({cursUSD, cursEUR, paymentHow});
    if (!entered)
        return;
    QVariantMap changes;
    // The rates are compared exactly, as doubles.
    if (entered->usd != cursUSD)
        changes.insert(QStringLiteral("cursUSD"), entered->usd);
    if (entered->eur != cursEUR)
        changes.insert(QStringLiteral("cursEUR"), entered->eur);
    changed(changes, QStringLiteral("payment_how"), paymentHow, entered->paymentHow);
    if (!writeHeader({QStringLiteral("cursUSD"), QStringLiteral("cursEUR"), QStringLiteral("payment_how")}, changes))
        return;
    cursUSD = entered->usd;
    cursEUR = entered->eur;
    paymentHow = entered->paymentHow;
    UpdateProject();
    // The reload re-stores the lines' ruble prices with the new rates and recomputes the totals.
    Loading();
}

QString TfrmProject::projectManager() const
{
    // The stored owner counts once a header was read; before that, the manager the window was
    // opened with counts.
    const auto stored = m_stored.constFind(QStringLiteral("owner_manager"));
    return stored != m_stored.constEnd() ? stored->toString() : Project_manager;
}

void TfrmProject::deleteOrder()
{
    if (!Messages::confirm({.text = QStringLiteral("Удалить текущий заказ?"), .caption = QStringLiteral("Удаление заказа")}))
        return;
    // When the delete fails the window stays open.
    if (showIfFailed(deleteProject(m_universal, Project_no)))
        return;
    closeWindow();
}

TfrmProject *openProject(TfrmUniversal &db, const ProjectOpening &project)
{
    ChildHost *host = ChildHost::instance();
    if (!host)
        return nullptr;
    TfrmProject *made = nullptr;
    // The factory runs only when the host builds a new window. When a window with this caption
    // already exists, made stays null and nullptr is returned.
    host->openChildWithCaption(TfrmProject::captionFor(project.name, project.customer), [&]() -> QWidget * {
        made = new TfrmProject(db, project);
        return made;
    });
    if (made)
        made->Loading();
    return made;
}
