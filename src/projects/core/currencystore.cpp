/*
 * Reads, adds, edits and deletes rows of the `orv_valuta` table through a RowEditor, and writes
 * the central bank's rates with one UPDATE per currency sent straight through the database handle.
 * Rows are addressed by their index in the editor's last load. Reads see rows only after load has
 * succeeded, and add loads the table first when it is not yet open. Rates are stored as fixed
 * 8-decimal text. After a rate refresh the table is read again, so row indices follow what the
 * server now holds.
 */
#include "currencystore.h"

#include "frmuniversal.h"

namespace {

const QString Select = QStringLiteral("SELECT * FROM `orv_valuta` ORDER BY `rec_no`");

// Keeps NULL apart from text: a NULL column becomes a null QString, which CurrencyRow treats as an
// empty rate.
QString text(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

} // namespace

CurrencyStore::CurrencyStore(TfrmUniversal &db) : m_db(db), m_editor(db, QStringLiteral("orv_valuta")) {}

StoreResult<> CurrencyStore::load()
{
    // m_open records the outcome, so after a failed load rowCount reports 0 instead of rows from
    // an earlier load.
    m_open = m_editor.load(Select);
    if (!m_open)
        return m_editor.error();
    return {};
}

CurrencyRow CurrencyStore::row(int row) const
{
    CurrencyRow r;
    r.rec_no = m_editor.value(row, QStringLiteral("rec_no")).toInt();
    r.valuta_code = text(m_editor.value(row, QStringLiteral("valuta_code")));
    r.valuta_buy = text(m_editor.value(row, QStringLiteral("valuta_buy")));
    r.valuta_sale = text(m_editor.value(row, QStringLiteral("valuta_sale")));
    r.valuta_HTML = text(m_editor.value(row, QStringLiteral("valuta_HTML")));
    return r;
}

QList<CurrencyRow> CurrencyStore::rows() const
{
    QList<CurrencyRow> result;
    for (int i = 0; i < rowCount(); ++i)
        result << row(i);
    return result;
}

int CurrencyStore::rowOfRecNo(int recNo) const
{
    // A linear scan of the loaded rows; the first row carrying the key wins.
    for (int i = 0; i < rowCount(); ++i) {
        if (m_editor.value(i, QStringLiteral("rec_no")).toInt() == recNo)
            return i;
    }
    return -1;
}

QString CurrencyStore::rateText(double rate)
{
    // Fixed notation with 8 decimals: 92.51 becomes "92.51000000", so the bound value never takes
    // exponent form.
    return QString::number(rate, 'f', 8);
}

void CurrencyStore::setValues(int row, const CurrencyValues &values)
{
    m_editor.setValue(row, QStringLiteral("valuta_code"), values.code);
    m_editor.setValue(row, QStringLiteral("valuta_buy"), rateText(values.buy));
    m_editor.setValue(row, QStringLiteral("valuta_sale"), rateText(values.sale));
    m_editor.setValue(row, QStringLiteral("valuta_HTML"), values.html);
}

StoreResult<int> CurrencyStore::add(const CurrencyValues &values)
{
    if (!m_open) {
        if (StoreResult<> loaded = load(); !loaded)
            return loaded.error();
    }
    const int r = m_editor.append();
    setValues(r, values);
    if (m_editor.post(r) != StoreStatus::Ok) {
        // The error is taken before revert so that the revert cannot overwrite it; the bound check
        // keeps revert off a row index the editor no longer has after the failed post.
        const StoreError error = m_editor.error();
        if (r < m_editor.rowCount())
            m_editor.revert(r);
        return error;
    }
    // The new key is read back from the posted row, so it is the value the editor holds after
    // post.
    return m_editor.value(r, QStringLiteral("rec_no")).toInt();
}

StoreResult<> CurrencyStore::edit(int row, const CurrencyValues &values)
{
    setValues(row, values);
    if (m_editor.post(row) != StoreStatus::Ok) {
        const StoreError error = m_editor.error();
        // Without the revert the rejected values would stay in the editor's row and show as if
        // stored.
        m_editor.revert(row);
        return error;
    }
    return {};
}

StoreResult<> CurrencyStore::remove(int row)
{
    if (m_editor.remove(row) != StoreStatus::Ok)
        return m_editor.error();
    return {};
}

CurrencyStore::RefreshResult CurrencyStore::refreshFromRates(const QList<CbrRate> &rates)
{
    // The table's collation ignores letter case; BINARY makes "usd" a code of its own.
    static const QString update =
        QStringLiteral("UPDATE `orv_valuta` SET `valuta_buy`=:rate, `valuta_sale`=:rate "
                       "WHERE `valuta_code` = BINARY :code ORDER BY `rec_no` LIMIT 1;");
    RefreshResult result;
    for (const CbrRate &r : rates) {
        // A result below zero counts as failed; zero, meaning no row carries this exact code,
        // counts as neither, so codes the table lacks are skipped silently.
        const int matched = m_db.execute(
            update, {{QStringLiteral("rate"), rateText(r.rate)}, {QStringLiteral("code"), r.code}});
        if (matched < 0)
            ++result.failed;
        else if (matched > 0)
            ++result.updated;
    }
    // The rows as stored now; when they cannot be read the window says so on its next reload.
    (void)load();
    return result;
}

const QStringList &CurrencyStore::isoCodes()
{
    // Built once on first call and split on single spaces; the reference stays valid for the rest
    // of the program.
    static const QStringList codes =
        QStringLiteral(
            "AED AFN ALL AMD ANG AOA ARS AUD AWG AZN BAM BBD BDT BGN BHD BIF BMD BND BOB BOV BRL BSD BTN BWP "
            "BYR BZD CAD CDF CHE CHF CHW CLF CLP CNY COP COU CRC CUC CUP CVE CZK DJF DKK DOP DZD EGP ERN ETB "
            "EUR FJD FKP GBP GEL GHS GIP GMD GNF GTQ GYD HKD HNL HRK HTG HUF IDR ILS INR IQD IRR ISK JMD JOD "
            "JPY KES KGS KHR KMF KPW KRW KWD KYD KZT LAK LBP LKR LRD LSL LTL LVL LYD MAD MDL MGA MKD MMK MNT "
            "MOP MRO MUR MVR MWK MXN MXV MYR MZN NAD NGN NIO NOK NPR NZD OMR PAB PEN PGK PHP PKR PLN PYG QAR "
            "RON RSD RUB RWF SAR SBD SCR SDG SEK SGD SHP SLL SOS SRD STD SVC SYP SZL THB TJS TMT TND TOP TRY "
            "TTD TWD TZS UAH UGX USD USN USS UYI UYU UZS VEF VND VUV WST XAF XAG XAU XBA XBB XBC XBD XCD XDR "
            "XFU XOF XPD XPF XPT XSU XTS XUA XXX YER ZAR ZMK ZWL")
            .split(QLatin1Char(' '));
    return codes;
}
