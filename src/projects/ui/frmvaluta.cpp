/*
 * Shows the currency table with buy and sell rates in a grid whose rows are copied from a
 * CurrencyStore on each reload. The store is created on the first show, once the database
 * connection is confirmed. Add, edit and delete each go through the TfrmValutaAdd dialog and the
 * store, then reload with the affected rec_no as the current row. The refresh button starts
 * CbrRatesClient: its busy signal switches the button, the progress bar and the cursor, and its
 * finished signal writes the rates into the store and reports the outcome in the status label.
 */
#include "frmvaluta.h"

#include "childhost.h"
#include "formats.h"
#include "frmuniversal.h"
#include "frmvalutaadd.h"
#include "services.h"
#include "storefailure.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Up to eight decimals as stored, at least two, in the workstation's number format.
QString rateDisplay(const QString &exact)
{
    // An empty value stays empty. For example, "74.5" becomes "74,50000000" in a comma locale, and
    // the loop then cuts it to "74,50".
    if (exact.isEmpty())
        return {};
    const QLocale locale;
    QString text = locale.toString(exact.toDouble(), 'f', 8);
    const qsizetype point = text.lastIndexOf(locale.decimalPoint());
    // Zeros are chopped only while more than two digits follow the point: "1,20000000" stops at
    // "1,20", and "1,23456789" is left as it is.
    while (point >= 0 && text.size() - point - 1 > 2 && text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

QList<GridColumn<CurrencyRow>> currencyColumns()
{
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    return {
        {.title = QStringLiteral("rec_no"), .display = cellOf(&CurrencyRow::rec_no), .hidden = true},
        {.title = QStringLiteral("Валюта"), .width = 90, .display = cellOf(&CurrencyRow::valuta_code)},
        {.title = QStringLiteral("Покупка"), .width = 120, .alignment = right,
         .display = [](const CurrencyRow &r) { return QVariant(rateDisplay(r.valuta_buy)); }},
        {.title = QStringLiteral("Продажа"), .alignment = right,
         .display = [](const CurrencyRow &r) { return QVariant(rateDisplay(r.valuta_sale)); }},
    };
}

} // namespace

TfrmValuta::TfrmValuta(TfrmUniversal &db, QWidget *parent) : QWidget(parent), m_db(db)
{
    setWindowTitle(title());

    // Edit and delete are enabled only once the store is open and the grid has rows.
    const auto rows = [this] { return m_store && m_store->isOpen() && m_model->rowCount() > 0; };
    actAdd = m_commands.add(this, {QStringLiteral("Добавить"), QKeySequence(Qt::Key_Insert), Right::Any, {},
                                   [this] { addCurrency(); }});
    actEdit = m_commands.add(this, {QStringLiteral("Редактировать"), QKeySequence(Qt::Key_F2), Right::Any, rows,
                                    [this] { editCurrency(); }});
    actDelete = m_commands.add(this, {QStringLiteral("Удалить"), QKeySequence::Delete, Right::Any, rows,
                                      [this] { deleteCurrency(); }});

    menuValuta = new QMenu(QStringLiteral("Валюта"), this);
    menuValuta->setObjectName(QStringLiteral("menuValuta"));
    menuValuta->setProperty("mergeIntoMainMenu", true);
    menuValuta->addActions({actAdd, actEdit, actDelete});

    m_model = new GridModel<CurrencyRow>(currencyColumns(), this);
    m_model->setKey([](const CurrencyRow &r) { return r.rec_no; });
    TemplateGrid = new ShortGrid(m_model, this);
    TemplateGrid->setObjectName(QStringLiteral("TemplateGrid"));
    TemplateGrid->horizontalHeader()->setStretchLastSection(true);
    TemplateGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    TemplateGrid->addActions({actAdd, actDelete, actEdit});
    // Double click or Enter.
    connect(TemplateGrid, &QAbstractItemView::activated, this, [this] {
        // activated does not go through the action, so the enabled check is repeated here.
        if (actEdit->isEnabled())
            editCurrency();
    });
    connect(TemplateGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmValuta::updateActions);
    // A model reset changes the row count the predicates depend on.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TfrmValuta::updateActions);

    btnRefresh = new QPushButton(QStringLiteral("Обновить с ЦБ РФ"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmValuta::refreshFromCbr);
    busyBar = new QProgressBar(this);
    busyBar->setObjectName(QStringLiteral("busyBar"));
    // A range of 0 to 0 turns the progress bar into a busy indicator with no percentage.
    busyBar->setRange(0, 0);
    busyBar->setTextVisible(false);
    busyBar->setMaximumWidth(120);
    busyBar->hide();
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    // Plain text, so server error messages are never read as markup.
    lblStatus->setTextFormat(Qt::PlainText);
    // On a line of its own and wrapped: the narrow window cut it short beside the button.
    lblStatus->setWordWrap(true);

    auto *top = new QHBoxLayout;
    top->addWidget(btnRefresh);
    top->addWidget(busyBar);
    top->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lblStatus);
    layout->addWidget(TemplateGrid, 1);
    resize(420, 420);

    // Created once and reused: ClearData before an add, setRow before an edit.
    frmValutaAdd = new TfrmValutaAdd(this);
    frmValutaAdd->setObjectName(QStringLiteral("frmValutaAdd"));

    cbr = new CbrRatesClient(this);
    connect(cbr, &CbrRatesClient::busyChanged, this, &TfrmValuta::setBusy);
    connect(cbr, &CbrRatesClient::finished, this, &TfrmValuta::onRatesFetched);

    // Before the first show there is no store, so edit and delete start disabled.
    updateActions();
}

TfrmValuta::~TfrmValuta() = default;

int TfrmValuta::rowCount() const
{
    return m_model->rowCount();
}

int TfrmValuta::currentRow() const
{
    return TemplateGrid->currentRow();
}

CurrencyRow TfrmValuta::row(int row) const
{
    return m_model->at(row);
}

void TfrmValuta::updateActions()
{
    m_commands.update();
}

void TfrmValuta::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The store is set up on the first show only; later shows keep what is loaded.
    if (m_shown)
        return;
    m_shown = true;
    if (!connectedOrClose(m_db, this))
        return;
    m_store = std::make_unique<CurrencyStore>(m_db);
    if (!m_store->load()) {
        Messages::error(QStringLiteral("Не найдена таблица с валютами"));
        closeWindow();
        return;
    }
    reload(0);
}

// Defers closing so that it does not happen inside showEvent.
void TfrmValuta::closeWindow()
{
    // Inside the main window the frame is closed, so that no empty frame stays behind.
    QTimer::singleShot(0, this, [this] { closeChildWindow(this); });
}

void TfrmValuta::reload(int currentRecNo)
{
    if (!m_store)
        return;
    // If the load fails, the grid keeps the rows it had.
    if (!m_store->load()) {
        Messages::error(QStringLiteral("Не найдена таблица с валютами"));
        return;
    }
    m_model->setRows(m_store->rows());
    // Selects by rec_no, with the cursor in the currency code column; a key of 0 or one not found
    // selects the first row.
    TemplateGrid->setCurrentKeyOrFirst(currentRecNo, 1);
}

void TfrmValuta::addCurrency()
{
    if (!m_store)
        return;
    frmValutaAdd->ClearData();
    if (frmValutaAdd->exec() != QDialog::Accepted)
        return;
    const StoreResult<int> recNo = m_store->add(frmValutaAdd->values());
    showIfFailed(recNo, QStringLiteral("Не удалось сохранить валюту: "));
    // When saving fails, recNo carries no value, so 0 selects the first row.
    reload(recNo.valueOr(0));
}

void TfrmValuta::editCurrency()
{
    const int current = currentRow();
    if (!m_store || current < 0)
        return;
    const CurrencyRow shown = row(current);
    // The grid row is mapped to the store's row through rec_no, because the two positions need not
    // match. If the record is gone, the edit is dropped before the dialog opens.
    const int storeRow = m_store->rowOfRecNo(shown.rec_no);
    if (storeRow < 0)
        return;
    frmValutaAdd->setRow(shown);
    if (frmValutaAdd->exec() != QDialog::Accepted)
        return;
    showIfFailed(m_store->edit(storeRow, frmValutaAdd->values()), QStringLiteral("Не удалось сохранить валюту: "));
    // Reloads even when saving failed, so the grid shows what the store holds.
    reload(shown.rec_no);
}

void TfrmValuta::deleteCurrency()
{
    const int current = currentRow();
    if (!m_store || current < 0)
        return;
    const CurrencyRow shown = row(current);
    if (!Messages::confirm({.text = QStringLiteral("Удалить данный тип валюты?"),
                            .caption = QStringLiteral("Удалить"),
                            .yesText = QStringLiteral("ОК"),
                            .noText = QStringLiteral("Отмена")}))
        return;
    const int storeRow = m_store->rowOfRecNo(shown.rec_no);
    if (storeRow < 0)
        return;
    // The neighbour is taken from the model before reload, while it still holds the deleted row.
    showIfFailed(m_store->remove(storeRow), QStringLiteral("Не удалось удалить валюту: "));
    // The row after the deleted one becomes current.
    reload(m_model->neighbourKey(current));
}

void TfrmValuta::refreshFromCbr()
{
    // A second click while a fetch runs is ignored.
    if (!m_store || cbr->isBusy())
        return;
    lblStatus->clear();
    cbr->fetch(QDate::currentDate());
}

void TfrmValuta::setBusy(bool busy)
{
    btnRefresh->setEnabled(!busy);
    busyBar->setVisible(busy);
    // When the fetch ends, the label is cleared here; onRatesFetched then writes the result.
    lblStatus->setText(busy ? QStringLiteral("Загрузка курсов ЦБ РФ…") : QString());
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TfrmValuta::onRatesFetched(const QDate &day, const CbrParseResult &answer)
{
    // On an error the table stays unchanged and the label keeps whatever it shows.
    if (!answer.ok()) {
        Messages::error(answer.error);
        return;
    }
    if (!m_store)
        return;
    const CurrencyStore::RefreshResult result = m_store->refreshFromRates(answer.rates);
    // Reload with key 0, so the first row becomes current after a refresh.
    reload(0);
    // The bank answers with the rates in force that day, which may be set on an earlier one.
    QString status = QStringLiteral("Курсы ЦБ РФ на %1: обновлено валют %2")
                         .arg(formatDate(answer.date.isValid() ? answer.date : day))
                         .arg(result.updated);
    if (result.failed > 0)
        status += QStringLiteral(", не удалось сохранить %1").arg(result.failed);
    // The table's currencies the answer had no usable rate for keep their old one: name them.
    QStringList skipped;
    // Only codes present in the reloaded table are named, each once. For example, a skipped list
    // of USD, USD and XYZ with only USD in the table yields "не обновлены USD".
    for (const QString &code : answer.skipped) {
        const bool kept = std::any_of(m_model->rows().cbegin(), m_model->rows().cend(),
                                      [&code](const CurrencyRow &r) { return r.valuta_code == code; });
        if (kept && !skipped.contains(code))
            skipped << code;
    }
    if (!skipped.isEmpty())
        status += QStringLiteral("; не обновлены %1: курс в ответе ЦБ РФ не является числом")
                      .arg(skipped.join(QStringLiteral(", ")));
    lblStatus->setText(status);
}
