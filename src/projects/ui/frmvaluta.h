#pragma once

#include "cbrrates.h"
#include "childhost.h"
#include "commandset.h"
#include "currencystore.h"
#include "shortgrid.h"

#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class TfrmValutaAdd;

// "Валюта": the currency table with its buying and selling rates, edited through the currency
// dialog and refreshed from the central bank's rates of the day.
class TfrmValuta final : public QWidget, public ChildWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmValuta)

public:
    explicit TfrmValuta(TfrmUniversal &db, QWidget *parent = nullptr);
    ~TfrmValuta() override;

    static QString title() { return QStringLiteral("Валюта"); }

    QAction *actAdd = nullptr;
    QAction *actEdit = nullptr;
    QAction *actDelete = nullptr;
    // What asks the bank: tests point it at their own server.
    CbrRatesClient *bankRates() const { return cbr; }

    int rowCount() const;
    // The grid's current row, -1 when none.
    int currentRow() const;
    CurrencyRow row(int row) const;

    void updateCommands() override { updateActions(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateActions();
    void addCurrency();
    void editCurrency();
    void deleteCurrency();
    void refreshFromCbr();
    void onRatesFetched(const QDate &day, const CbrParseResult &answer);
    // Shows a write that did not go through: changed elsewhere, or refused with this prefix.
    void setBusy(bool busy);
    // Reads the table again and makes the row with this key current (the first row when gone).
    void reload(int currentRecNo);
    void closeWindow();

    ShortGrid *TemplateGrid = nullptr;
    QMenu *menuValuta = nullptr;
    QPushButton *btnRefresh = nullptr;
    QLabel *lblStatus = nullptr;
    QProgressBar *busyBar = nullptr;
    TfrmValutaAdd *frmValutaAdd = nullptr;
    CbrRatesClient *cbr = nullptr;
    TfrmUniversal &m_db;
    std::unique_ptr<CurrencyStore> m_store;
    GridModel<CurrencyRow> *m_model = nullptr;
    CommandSet m_commands;
    bool m_shown = false;
};
