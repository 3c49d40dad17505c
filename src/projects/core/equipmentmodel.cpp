/*
 * Serves the equipment lines of one project (`orv_projecthardware`) to Qt views. Stored cells come
 * from a RowEditor created on each load. m_values holds one LineValues per row, computed by
 * screenLine from the row's inputs and the current PricingOptions, and it is kept index-aligned
 * with the editor's rows. Every change that can alter the figures (load, options, edit, delete,
 * stored value) ends in recompute, which announces the whole table as changed. Edits are posted at
 * once; a rejected edit is refreshed from the database on a conflict and reverted otherwise, and
 * storeFailed reports it.
 */
#include "equipmentmodel.h"

#include "frmuniversal.h"

#include <QLocale>

namespace {

// Rounded half to even before it becomes a double, so the kopecks shown are the rule's.
QString money(const Decimal &v)
{
    // Rounds to kopecks before converting, so the double shown already carries the half-even
    // result and the locale only formats it with two decimals.
    return QLocale().toString(v.rounded(2).toDouble(), 'f', 2);
}

} // namespace

EquipmentModel::EquipmentModel(TfrmUniversal &db, QObject *parent) : QAbstractTableModel(parent), m_db(db) {}

EquipmentModel::~EquipmentModel() = default;

QString EquipmentModel::selectText(int projectNo)
{
    // projectNo is put into the query as a number, so no quoting is involved; lines come in
    // `orderby` order, ties broken by key.
    return QStringLiteral("SELECT * FROM orv_projecthardware WHERE `project_no`=") + QString::number(projectNo) +
           QStringLiteral(" ORDER BY `orderby`,`rec_no`;");
}

QString EquipmentModel::field(int column)
{
    // The order must match the column enum, and column must be in [0, ColumnCount) because the
    // array is indexed without a check.
    static const char *const fields[ColumnCount] = {"num",      "name",  "article",   "price",       "valuta",
                                                    "price2",   "salediscount", "finalprice", "count", "developer",
                                                    "total",    "buydiscount",  "profit"};
    return QLatin1String(fields[column]);
}

bool EquipmentModel::isEditable(int column)
{
    // Only columns read from the row are editable; price2, finalprice, total and profit are
    // computed, and num and developer are shown as stored.
    switch (column) {
    case ColName:
    case ColArticle:
    case ColPrice:
    case ColValuta:
    case ColSaleDiscount:
    case ColCount:
    case ColBuyDiscount:
        return true;
    default:
        return false;
    }
}

StoreResult<> EquipmentModel::load(int projectNo)
{
    beginResetModel();
    // A fresh editor on each load drops every pending or conflicting row state from the previous
    // project.
    m_rows = std::make_unique<RowEditor>(m_db, QStringLiteral("orv_projecthardware"));
    // A project number of 0 or below skips the query, and the model opens empty.
    m_open = projectNo > 0 && m_rows->load(selectText(projectNo));
    StoreResult<> result;
    if (!m_open) {
        result = m_rows->error();
        m_rows.reset();
    }
    m_values.clear();
    if (m_open) {
        // m_values is sized inside the reset so views never see a row without values; column
        // lookups are refreshed because each load may return a different column set.
        m_values.resize(m_rows->rowCount());
        for (int c = 0; c < ColumnCount; ++c)
            m_columnOf[c] = m_rows->column(field(c));
        m_valutaColumn = m_rows->column(QStringLiteral("valuta"));
        m_priceColumn = m_rows->column(QStringLiteral("price"));
        m_priceRubColumn = m_rows->column(QStringLiteral("price_rub"));
        m_saleDiscountColumn = m_rows->column(QStringLiteral("salediscount"));
        m_buyDiscountColumn = m_rows->column(QStringLiteral("buydiscount"));
        m_countColumn = m_rows->column(QStringLiteral("count"));
    }
    endResetModel();
    // Recomputing after endResetModel lets its dataChanged refer to rows the views already know.
    if (m_open)
        recompute();
    return result;
}

void EquipmentModel::close()
{
    beginResetModel();
    m_rows.reset();
    m_values.clear();
    m_open = false;
    endResetModel();
}

void EquipmentModel::setOptions(const PricingOptions &options)
{
    m_options = options;
    // The headers of price2, total and profit carry the sign of the final currency, which the
    // options may change.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    recompute();
}

QList<LineInput> EquipmentModel::inputs() const
{
    QList<LineInput> out;
    out.reserve(rowCount());
    for (int r = 0; r < rowCount(); ++r)
        out << input(r);
    return out;
}

LineInput EquipmentModel::input(int row) const
{
    const auto value = [&](int column) { return storedNumber(stored(row, column)); };
    // The order follows LineInput's members; a cell without a number becomes an empty optional
    // through storedNumber.
    return {value(m_priceColumn), value(m_saleDiscountColumn), value(m_buyDiscountColumn), value(m_countColumn),
            stored(row, m_valutaColumn).toString()};
}

bool EquipmentModel::recompute()
{
    if (!m_open)
        return true;
    bool ok = true;
    for (int r = 0; r < m_rows->rowCount(); ++r) {
        // r + 1 is the line number shown in the first column.
        const LineValues v = screenLine(input(r), r + 1, m_options);
        // A row whose figures are not finite keeps its previous values, which after a load are
        // default ones, and the whole pass reports failure once through computeFailed.
        if (v.isFinite())
            m_values[r] = v;
        else
            ok = false;
    }
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    if (!ok)
        Q_EMIT computeFailed();
    return ok;
}

QVariant EquipmentModel::stored(int row, const QString &column) const
{
    return m_rows ? m_rows->value(row, column) : QVariant();
}

bool EquipmentModel::rublePricesCurrent(double cursUSD, double cursEUR) const
{
    for (int r = 0; r < rowCount(); ++r) {
        // Without a price_rub column, or when rublePriceCurrent gives anything other than true,
        // the prices count as out of date; with no rows they count as current.
        if (m_priceRubColumn < 0 ||
            rublePriceCurrent(stored(r, m_valutaColumn), stored(r, m_priceColumn), stored(r, m_priceRubColumn), cursUSD,
                              cursEUR) != true)
            return false;
    }
    return true;
}

StoreResult<> EquipmentModel::storeRublePrices(int projectNo, double cursUSD, double cursEUR)
{
    // Nothing is written when the model is closed or every ruble price already matches the given
    // rates.
    if (!m_open || rublePricesCurrent(cursUSD, cursEUR))
        return {};
    const int written = updateRublePrices(m_db, projectNo, cursUSD, cursEUR);
    if (written < 0)
        return StoreError::fromDb(m_db);
    // A reload only happens when some rows were written, so their new ruble prices reach the
    // model.
    return written == 0 ? StoreResult<>() : load(projectNo);
}

int EquipmentModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_rows ? 0 : m_rows->rowCount();
}

int EquipmentModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant EquipmentModel::data(const QModelIndex &index, int role) const
{
    const int r = index.row(), c = index.column();
    // Alignment is answered before m_values is touched, so it needs no computed values.
    if (role == Qt::TextAlignmentRole) {
        switch (c) {
        case ColNum:
        case ColPrice:
        case ColPrice2:
        case ColSaleDiscount:
        case ColFinalPrice:
        case ColCount:
        case ColTotal:
        case ColBuyDiscount:
        case ColProfit:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
        }
    }
    const LineValues &v = m_values.at(r);
    if (role == Qt::EditRole) {
        switch (c) {
        case ColPrice:
        case ColSaleDiscount:
        case ColBuyDiscount:
            // The editor gets a plain number: a stored decimal as double, and 0 when the cell
            // holds none.
            return storedNumber(cell(r, c)).value_or(0).toDouble();
        case ColCount:
            return cell(r, c).toInt();
        default:
            return cell(r, c).toString();
        }
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (c) {
    case ColNum:
        return v.num;
    case ColPrice: {
        const auto p = storedNumber(cell(r, c));
        return p ? money(*p) : QString();
    }
    case ColPrice2:
        return money(v.price2);
    case ColFinalPrice:
        return money(v.finalprice);
    case ColTotal:
        return money(v.total);
    case ColProfit:
        return money(v.profit);
    case ColSaleDiscount:
    case ColBuyDiscount: {
        const auto d = storedNumber(cell(r, c));
        // Discounts are shown with up to 6 significant digits, not as money.
        return d ? QLocale().toString(d->toDouble(), 'g', 6) : QString();
    }
    default:
        return cell(r, c).toString();
    }
}

bool EquipmentModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !isEditable(index.column()) || !m_rows)
        return false;
    const int r = index.row();
    const QString name = field(index.column());
    QVariant stored = value;
    if (index.column() == ColValuta)
        stored = value.toString().trimmed();
    // Enter on an unchanged cell writes nothing.
    const QVariant old = m_rows->value(r, name);
    const bool numeric = index.column() == ColPrice || index.column() == ColSaleDiscount ||
                         index.column() == ColBuyDiscount || index.column() == ColCount;
    // Numbers compare by value, so "10" and "10.00" count as unchanged; a NULL cell is always
    // written.
    if (!old.isNull() && (numeric ? storedNumber(old) == storedNumber(stored) : old.toString() == stored.toString()))
        return true;
    m_rows->setValue(r, name, stored);
    const StoreStatus status = m_rows->post(r);
    if (status != StoreStatus::Ok) {
        const StoreError error = m_rows->error();
        // Changed or deleted elsewhere: show what the database holds now.
        if (status != StoreStatus::Conflict || m_rows->refresh(r) == StoreStatus::Failed)
            m_rows->revert(r);
        // After a refresh or revert the editor's row count may differ, so m_values is resized
        // inside a reset to stay aligned with the rows.
        beginResetModel();
        m_values.resize(m_rows->rowCount());
        endResetModel();
        recompute();
        Q_EMIT storeFailed(error);
        return false;
    }
    recompute();
    Q_EMIT lineStored();
    return true;
}

QVariantMap EquipmentModel::line(int row) const
{
    QVariantMap out;
    // An empty map for a closed model or a row out of range.
    if (!m_rows || row < 0 || row >= m_rows->rowCount())
        return out;
    for (int c = 0; c < m_rows->columnCount(); ++c)
        out.insert(m_rows->columnName(c), m_rows->value(row, c));
    return out;
}

StoreResult<> EquipmentModel::removeLine(int row)
{
    // A row out of range is reported as a conflict, the same error as a line deleted elsewhere.
    if (!m_rows || row < 0 || row >= m_rows->rowCount())
        return StoreError::conflict();
    const StoreStatus status = m_rows->remove(row);
    if (status != StoreStatus::Ok)
        return m_rows->error();
    beginResetModel();
    // Removing the same index keeps m_values aligned with the editor's rows.
    m_values.removeAt(row);
    endResetModel();
    recompute();
    return {};
}

StoreResult<> EquipmentModel::storeValue(int row, const QString &column, const QVariant &value)
{
    // Writes any column, editable or not; unlike setData it does not refresh on a conflict and
    // always reverts on failure.
    if (!m_rows || row < 0 || row >= m_rows->rowCount())
        return StoreError::conflict();
    m_rows->setValue(row, column, value);
    const StoreStatus status = m_rows->post(row);
    if (status != StoreStatus::Ok) {
        const StoreError error = m_rows->error();
        m_rows->revert(row);
        return error;
    }
    recompute();
    return {};
}

Qt::ItemFlags EquipmentModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (isEditable(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant EquipmentModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The sign is derived once here and used for the three columns counted in the final currency.
    const QString sign = currencySign(m_options.finalCurrency);
    switch (section) {
    case ColNum:
        return QStringLiteral("№");
    case ColName:
        return QStringLiteral("Наименование");
    case ColArticle:
        return QStringLiteral("Артикул");
    case ColPrice:
        return QStringLiteral("Прайс");
    case ColValuta:
        return QStringLiteral("Валюта");
    case ColPrice2:
        return QStringLiteral("Прайс, ") + sign;
    case ColSaleDiscount:
        return QStringLiteral("Скидка, %");
    case ColFinalPrice:
        return QStringLiteral("Цена");
    case ColCount:
        return QStringLiteral("Кол-во");
    case ColDeveloper:
        return QStringLiteral("Производитель");
    case ColTotal:
        return QStringLiteral("Итого, ") + sign;
    case ColBuyDiscount:
        return QStringLiteral("Закупка, %");
    // Every section not named above, ColProfit included, gets the profit title.
    default:
        return QStringLiteral("Прибыль, ") + sign;
    }
}
