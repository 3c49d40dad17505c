#pragma once

#include "pricing.h"
#include "roweditor.h"

#include <QAbstractTableModel>

#include <memory>

class TfrmUniversal;

// The equipment lines of a project as the grid "Оборудование" shows and edits them: the stored
// columns, and the position, converted price, price after discount, line total and profit computed
// with the project's pricing options. An edited cell is stored at once through the row editor.
class EquipmentModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EquipmentModel)

public:
    enum Column {
        ColNum, ColName, ColArticle, ColPrice, ColValuta, ColPrice2, ColSaleDiscount, ColFinalPrice, ColCount,
        ColDeveloper, ColTotal, ColBuyDiscount, ColProfit, ColumnCount
    };

    explicit EquipmentModel(TfrmUniversal &db, QObject *parent = nullptr);
    ~EquipmentModel() override;

    static QString selectText(int projectNo);

    // Reads the lines of the project; on failure the lines are closed.
    StoreResult<> load(int projectNo);
    void close();
    bool isOpen() const { return m_open; }

    PricingOptions options() const { return m_options; }
    void setOptions(const PricingOptions &options);
    // Recomputes every line; false when a line could not be computed (it keeps its values).
    bool recompute();

    LineValues values(int row) const { return m_values.at(row); }
    const QList<LineValues> &allValues() const { return m_values; }
    // The stored values of every line that pricing reads, in the grid's order.
    QList<LineInput> inputs() const;
    QVariant stored(int row, const QString &column) const;
    // Every stored column of the line by name, as read.
    QVariantMap line(int row) const;
    // Writes the ruble prices of these rates when a line may not hold them (mostly it does, and
    // nothing is sent), and reads the lines again after a write, so that their stored values stay
    // those compared.
    [[nodiscard]] StoreResult<> storeRublePrices(int projectNo, double cursUSD, double cursEUR);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static bool isEditable(int column);

    // Commands on a whole line, over the values read (a line changed or deleted elsewhere is a
    // conflict): the caller reads the lines again afterwards.
    [[nodiscard]] StoreResult<> removeLine(int row);
    [[nodiscard]] StoreResult<> storeValue(int row, const QString &column, const QVariant &value);

Q_SIGNALS:
    // A line was written to the database.
    void lineStored();
    // A line could not be computed.
    void computeFailed();
    // An edit was not stored (Conflict: changed or deleted elsewhere; Failed: refused); the line
    // shows what is stored.
    void storeFailed(const StoreError &error);

private:
    LineInput input(int row) const;
    // Whether every line certainly holds the ruble price of these rates (see rublePriceCurrent).
    bool rublePricesCurrent(double cursUSD, double cursEUR) const;
    static QString field(int column);
    // A grid column's stored value; the other columns read by pricing by their own index.
    QVariant cell(int row, int column) const { return stored(row, m_columnOf[column]); }
    QVariant stored(int row, int column) const { return column < 0 ? QVariant() : m_rows->value(row, column); }

    // Indexes in the statement's columns, found once per read: a name looked up per cell would
    // cost more than the rest of painting it.
    int m_columnOf[ColumnCount] = {};
    int m_valutaColumn = -1, m_priceColumn = -1, m_priceRubColumn = -1, m_saleDiscountColumn = -1,
        m_buyDiscountColumn = -1, m_countColumn = -1;

    TfrmUniversal &m_db;
    std::unique_ptr<RowEditor> m_rows;
    QList<LineValues> m_values;
    PricingOptions m_options;
    bool m_open = false;
};
