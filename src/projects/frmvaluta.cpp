/*
 * Shows the currency table in a grid and lets it be edited. CurrencyModel holds a copy of the rows
 * CurrencyStore loaded. Each add, edit, delete or central bank refresh writes through the store
 * and then calls reload, which loads the store again and restores the current row by rec_no. The
 * store is made on the first show, so until then edit and delete stay disabled. One TfrmValutaAdd
 * dialog serves both adding and editing, and one CbrRatesClient fetches today's rates, reporting
 * its busy state and result through signals connected in the constructor.
 */
#include "frmvaluta.h"

#include "childhost.h"
#include "formats.h"
#include "frmuniversal.h"
#include "frmvalutaadd.h"
#include "services.h"
#include "storefailure.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Up to eight decimals as stored, at least two, in the workstation's number format.
QString rateDisplay(const QString &exact)
{
    // An empty stored rate shows as an empty cell rather than as zero.
    if (exact.isEmpty())
        return {};
    const QLocale locale;
    QString text = locale.toString(exact.toDouble(), 'f', 8);
    // The point is searched from the end, so group separators before it do not count; with no
    // point found nothing is trimmed.
    const qsizetype point = text.lastIndexOf(locale.decimalPoint());
    while (point >= 0 && text.size() - point - 1 > 2 && text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

} // namespace

// Read-only table over a list of CurrencyRow with four columns: rec_no, currency code, buy rate
// and sale rate. The two rates are kept as text and formatted by rateDisplay only when displayed.
class CurrencyModel final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Public so TfrmValuta can read a grid row's record directly: grid row i is rows[i].
    QList<CurrencyRow> rows;

    void setRows(QList<CurrencyRow> r)
    {
        // A full reset rather than row inserts: the view loses its current index, and the
        // modelReset signal makes TfrmValuta refresh its actions.
        beginResetModel();
        rows = std::move(r);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(rows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const CurrencyRow &r = rows.at(index.row());
        // Both rate columns answer the alignment role before the display-role check, so they are
        // right-aligned.
        if (role == Qt::TextAlignmentRole && index.column() >= 2)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            return r.rec_no;
        case 1:
            return r.valuta_code;
        case 2:
            return rateDisplay(r.valuta_buy);
        default:
            return rateDisplay(r.valuta_sale);
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        // Indexed by section, so the four titles follow the column order of data().
        static const QStringList titles = {QStringLiteral("rec_no"), QStringLiteral("Валюта"),
                                           QStringLiteral("Покупка"), QStringLiteral("Продажа")};
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return titles.at(section);
        return QAbstractTableModel::headerData(section, o, role);
    }
};

TfrmValuta::TfrmValuta(TfrmUniversal &db, QWidget *parent) : QWidget(parent), m_db(db)
{
    setWindowTitle(title());

    // Makes an action owned by the window. WidgetWithChildrenShortcut limits its key to when focus
    // is inside this window, so Insert, F2 and Delete pressed in other windows do not reach these
    // slots.
    const auto action = [this](const QString &text, const QKeySequence &key, void (TfrmValuta::*slot)()) {
        auto *a = new QAction(text, this);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    actAdd = action(QStringLiteral("Добавить"), QKeySequence(Qt::Key_Insert), &TfrmValuta::addCurrency);
    actEdit = action(QStringLiteral("Редактировать"), QKeySequence(Qt::Key_F2), &TfrmValuta::editCurrency);
    actDelete = action(QStringLiteral("Удалить"), QKeySequence::Delete, &TfrmValuta::deleteCurrency);

    menuValuta = new QMenu(QStringLiteral("Валюта"), this);
    // The menu and the grid's context menu share the same three action objects, so enabling or
    // disabling an action changes both at once.
    menuValuta->setProperty("mergeIntoMainMenu", true);
    menuValuta->addActions({actAdd, actEdit, actDelete});

    m_model = new CurrencyModel(this);
    TemplateGrid = new QTableView(this);
    TemplateGrid->setObjectName(QStringLiteral("TemplateGrid"));
    TemplateGrid->setModel(m_model);
    TemplateGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TemplateGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    TemplateGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // rec_no stays in the model for lookups but is hidden, which is why the current index is
    // always set on column 1.
    TemplateGrid->setColumnHidden(0, true);
    TemplateGrid->verticalHeader()->hide();
    // Rows are sized to the font plus six pixels.
    TemplateGrid->verticalHeader()->setDefaultSectionSize(TemplateGrid->fontMetrics().height() + 6);
    TemplateGrid->horizontalHeader()->setStretchLastSection(true);
    TemplateGrid->setColumnWidth(1, 90);
    TemplateGrid->setColumnWidth(2, 120);
    TemplateGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    TemplateGrid->addActions({actAdd, actDelete, actEdit});
    // Double click or Enter.
    connect(TemplateGrid, &QAbstractItemView::activated, this, [this] {
        // Activating a row does not go through the action, so the action's enabled state is
        // checked here.
        if (actEdit->isEnabled())
            editCurrency();
    });
    // Edit and delete follow both the current cell and each reload of the model.
    connect(TemplateGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmValuta::updateActions);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TfrmValuta::updateActions);

    btnRefresh = new QPushButton(QStringLiteral("Обновить с ЦБ РФ"), this);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmValuta::refreshFromCbr);
    busyBar = new QProgressBar(this);
    // A range of 0 to 0 makes the bar an indeterminate busy indicator.
    busyBar->setRange(0, 0);
    busyBar->setTextVisible(false);
    busyBar->setMaximumWidth(120);
    busyBar->hide();
    lblStatus = new QLabel(this);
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

    // One add dialog, cleared before adding and filled from the row before editing.
    frmValutaAdd = new TfrmValutaAdd(this);

    cbr = new CbrRatesClient(this);
    connect(cbr, &CbrRatesClient::busyChanged, this, &TfrmValuta::setBusy);
    connect(cbr, &CbrRatesClient::finished, this, &TfrmValuta::onRatesFetched);

    // m_store is still null here, so only add is enabled until the first show loads the table.
    updateActions();
}

TfrmValuta::~TfrmValuta() = default;

int TfrmValuta::rowCount() const
{
    return m_model->rowCount();
}

int TfrmValuta::currentRow() const
{
    const QModelIndex current = TemplateGrid->currentIndex();
    // -1 when the grid has no current cell, which edit and delete treat as nothing to do.
    return current.isValid() ? current.row() : -1;
}

CurrencyRow TfrmValuta::row(int row) const
{
    // row must be within the model's rows.
    return m_model->rows.at(row);
}

void TfrmValuta::updateActions()
{
    // Edit and delete need an open store with at least one row.
    const bool rows = m_store && m_store->isOpen() && m_model->rowCount() > 0;
    // Add stays enabled; addCurrency itself returns when there is no store.
    actAdd->setEnabled(true);
    actEdit->setEnabled(rows);
    actDelete->setEnabled(rows);
}

void TfrmValuta::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows, such as restoring the window, do not reopen the store.
    if (m_shown)
        return;
    m_shown = true;
    // When this check fails nothing is loaded and m_store stays null.
    if (!connectedOrClose(m_db, this))
        return;
    m_store = std::make_unique<CurrencyStore>(m_db);
    if (!m_store->load()) {
        Messages::error(QStringLiteral("Не найдена таблица с валютами"));
        // A missing currency table closes the window instead of leaving an empty grid.
        closeWindow();
        return;
    }
    // Loads the store a second time and selects the first row, unless some record has rec_no 0.
    reload(0);
}

void TfrmValuta::closeWindow()
{
    // Inside the main window the frame is closed, so that no empty frame stays behind.
    QTimer::singleShot(0, this, [this] {
        if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
            frame->close();
        else
            close();
    });
}

void TfrmValuta::reload(int currentRecNo)
{
    if (!m_store)
        return;
    // On a failed load the grid keeps the rows it showed before.
    if (!m_store->load()) {
        Messages::error(QStringLiteral("Не найдена таблица с валютами"));
        return;
    }
    m_model->setRows(m_store->rows());
    if (m_model->rowCount() == 0)
        return;
    // Looks for the record by rec_no; when it is gone, as after a delete, or the key is 0, the
    // first row becomes current.
    int row = 0;
    for (int i = 0; i < m_model->rowCount(); ++i) {
        if (m_model->rows.at(i).rec_no == currentRecNo) {
            row = i;
            break;
        }
    }
    // Column 1 because column 0 is hidden.
    TemplateGrid->setCurrentIndex(m_model->index(row, 1));
    TemplateGrid->scrollTo(m_model->index(row, 1));
}

void TfrmValuta::addCurrency()
{
    if (!m_store)
        return;
    frmValutaAdd->ClearData();
    if (frmValutaAdd->exec() != QDialog::Accepted)
        return;
    // On failure valueOr(0) makes reload select the first row; the grid is reloaded either way.
    const StoreResult<int> recNo = m_store->add(frmValutaAdd->values());
    showIfFailed(recNo, QStringLiteral("Не удалось сохранить валюту: "));
    reload(recNo.valueOr(0));
}

void TfrmValuta::editCurrency()
{
    const int current = currentRow();
    if (!m_store || current < 0)
        return;
    const CurrencyRow shown = row(current);
    // The grid row is mapped to the store's row through rec_no; a record the store no longer has
    // is left alone without opening the dialog.
    const int storeRow = m_store->rowOfRecNo(shown.rec_no);
    if (storeRow < 0)
        return;
    frmValutaAdd->setRow(shown);
    if (frmValutaAdd->exec() != QDialog::Accepted)
        return;
    showIfFailed(m_store->edit(storeRow, frmValutaAdd->values()), QStringLiteral("Не удалось сохранить валюту: "));
    // Reloads and keeps the edited record current whether or not the save succeeded.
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
    // The store row is looked up only after the user confirms.
    const int storeRow = m_store->rowOfRecNo(shown.rec_no);
    if (storeRow < 0)
        return;
    showIfFailed(m_store->remove(storeRow), QStringLiteral("Не удалось удалить валюту: "));
    // The row after the deleted one becomes current.
    const int next =
        current + 1 < rowCount() ? row(current + 1).rec_no : (current > 0 ? row(current - 1).rec_no : 0);
    // next was taken before reload, while the model still held the deleted record: with rec_no 5,
    // 7, 9 and 7 deleted, 9 becomes current; deleting the last row 9 picks 7; deleting the only
    // row gives 0, so the first row is selected.
    reload(next);
}

void TfrmValuta::refreshFromCbr()
{
    // A click while a fetch runs is ignored, as is one before the table is loaded.
    if (!m_store || cbr->isBusy())
        return;
    lblStatus->clear();
    // Old status text is cleared first; the request is for today's date.
    cbr->fetch(QDate::currentDate());
}

void TfrmValuta::setBusy(bool busy)
{
    // Busy disables the refresh button and shows the bar, the loading text and the busy cursor;
    // not busy undoes all of them and clears the status line.
    btnRefresh->setEnabled(!busy);
    busyBar->setVisible(busy);
    lblStatus->setText(busy ? QStringLiteral("Загрузка курсов ЦБ РФ…") : QString());
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TfrmValuta::onRatesFetched(const QDate &day, const CbrParseResult &answer)
{
    // A failed answer only shows its error; the store is not touched.
    if (!answer.ok()) {
        Messages::error(answer.error);
        return;
    }
    if (!m_store)
        return;
    // Writes the fetched rates into the store, then reloads with the first row current, so the
    // check below sees the fresh table.
    const CurrencyStore::RefreshResult result = m_store->refreshFromRates(answer.rates);
    reload(0);
    // The bank answers with the rates in force that day, which may be set on an earlier one.
    QString status = QStringLiteral("Курсы ЦБ РФ на %1: обновлено валют %2")
                         .arg(formatDate(answer.date.isValid() ? answer.date : day))
                         .arg(result.updated);
    // The count of currencies that could not be saved is added only when there is at least one.
    if (result.failed > 0)
        status += QStringLiteral(", не удалось сохранить %1").arg(result.failed);
    // The table's currencies the answer had no usable rate for keep their old one: name them.
    QStringList skipped;
    // Each skipped code is named once and only if the reloaded table has it; a skipped code the
    // table lacks is not mentioned.
    for (const QString &code : answer.skipped) {
        const bool kept = std::any_of(m_model->rows.cbegin(), m_model->rows.cend(),
                                      [&code](const CurrencyRow &r) { return r.valuta_code == code; });
        if (kept && !skipped.contains(code))
            skipped << code;
    }
    if (!skipped.isEmpty())
        status += QStringLiteral("; не обновлены %1: курс в ответе ЦБ РФ не является числом")
                      .arg(skipped.join(QStringLiteral(", ")));
    lblStatus->setText(status);
}
