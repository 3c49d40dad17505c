#pragma once

#include "cbrrates.h"

#include <QDate>
#include <QDialog>

#include <optional>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Валюта" of a project: the project's dollar and euro rates and its payment terms, with the
// central bank's rates of a chosen day to copy from. The bank's side shows only what the bank
// answered for the day in the picker: it is asked each time the dialog shows and each time the
// day changes, and stays empty, saying why, until an answer with the rate comes.
class TfrmValutaProject final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmValutaProject)

public:
    explicit TfrmValutaProject(QWidget *parent = nullptr);

    // The one instance the project windows share, made on first use.
    static TfrmValutaProject *shared();

    struct Terms
    {
        double usd = 0, eur = 0;
        QString paymentHow;
    };
    // These rates and terms to change; on OK what was entered. A rate left as the box showed it
    // comes back as given, even one below the box's limit, so opening the dialog makes none up.
    std::optional<Terms> ask(const Terms &terms);

    // The bank's rates shown; nothing while none is.
    std::optional<double> bankUSD() const { return m_bankUSD; }
    std::optional<double> bankEUR() const { return m_bankEUR; }
    // What asks the bank: tests point it at their own server.
    CbrRatesClient *bankRates() const { return cbr; }

public Q_SLOTS:
    // ">>": the central bank's rates shown become the project's.
    void copyRates();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QDoubleSpinBox *newcursusd = nullptr;
    QDoubleSpinBox *newcurseur = nullptr;
    QDateEdit *CBRDate = nullptr;
    // The bank's rates, read-only: empty while there is no answer holding them.
    QLineEdit *editUSD = nullptr;
    QLineEdit *editEUR = nullptr;
    QPushButton *btnCopy = nullptr;
    QComboBox *editPaymentHow = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnOk = nullptr;
    // Waiting, the reason the bank's side is empty, or the day the bank's rates are of when it
    // is not the day asked for.
    QLabel *lblCbrState = nullptr;
    CbrRatesClient *cbr = nullptr;

    void fetch();
    void setBusy(bool busy);
    void onRatesFetched(const QDate &day, const CbrParseResult &answer);
    // Shows these bank rates (nothing: empty) and the state line.
    void showBank(std::optional<double> usd, std::optional<double> eur, const QString &state);

    std::optional<double> m_bankUSD, m_bankEUR;
};
