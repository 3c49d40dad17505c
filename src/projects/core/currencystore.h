#pragma once

#include "cbrrates.h"
#include "roweditor.h"

#include <QList>
#include <QString>
#include <QStringList>

class TfrmUniversal;

// What the currency dialog edits.
struct CurrencyValues
{
    QString code;
    double buy = 1;
    double sale = 1;
    QString html;
};

// One row of `orv_valuta`; the rates are the exact decimal text the server holds ("92.5100"),
// empty for NULL.
struct CurrencyRow
{
    int rec_no = 0;
    QString valuta_code;
    QString valuta_buy;
    QString valuta_sale;
    QString valuta_HTML;

    double buy() const { return valuta_buy.toDouble(); }
    double sale() const { return valuta_sale.toDouble(); }
};

// The currency table: reading it, adding, editing and deleting rows (a row changed or deleted on
// another workstation since it was read is not overwritten: the user is told and the result is
// Conflict), and storing the central bank's rates into the rows that carry their codes.
class CurrencyStore
{
public:
    explicit CurrencyStore(TfrmUniversal &db);

    // The whole table in key order.
    [[nodiscard]] StoreResult<> load();
    [[nodiscard]] bool isOpen() const { return m_open; }

    int rowCount() const { return m_open ? m_editor.rowCount() : 0; }
    CurrencyRow row(int row) const;
    QList<CurrencyRow> rows() const;
    // -1 when no row has this key.
    int rowOfRecNo(int recNo) const;

    // A new row; its key.
    [[nodiscard]] StoreResult<int> add(const CurrencyValues &values);
    [[nodiscard]] StoreResult<> edit(int row, const CurrencyValues &values);
    [[nodiscard]] StoreResult<> remove(int row);

    struct RefreshResult
    {
        int updated = 0; // currencies stored
        int failed = 0;  // currencies whose row could not be stored
    };
    // For each rate, the first row (lowest key) whose code is exactly the rate's code, letter
    // case included, gets it as buying and selling rate. No row is added; a failing row does not
    // stop the others. The table is read again afterwards.
    RefreshResult refreshFromRates(const QList<CbrRate> &rates);

    // The ISO 4217 letter codes the currency dialog offers, in its order.
    static const QStringList &isoCodes();
    // A rate as the decimal text bound to a DECIMAL(15,4) column.
    static QString rateText(double rate);

private:
    void setValues(int row, const CurrencyValues &values);

    TfrmUniversal &m_db;
    RowEditor m_editor;
    bool m_open = false;
};
