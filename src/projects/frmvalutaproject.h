#pragma once

#include "cbrrates.h"

#include <QDate>
#include <QDialog>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

// "Валюта" of a project: the project's dollar and euro rates and its payment terms, with the
// central bank's rates of a chosen day to copy from. The rates of a day are fetched once: the
// dialog remembers the last day it got them for.
class TfrmValutaProject final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmValutaProject)

public:
    explicit TfrmValutaProject(QWidget *parent = nullptr);

    // The one instance the project windows share, made on first use.
    static TfrmValutaProject *shared();

    QDoubleSpinBox *newcursusd = nullptr;
    QDoubleSpinBox *newcurseur = nullptr;
    QDateEdit *CBRDate = nullptr;
    QDoubleSpinBox *editUSD = nullptr;
    QDoubleSpinBox *editEUR = nullptr;
    QPushButton *btnCopy = nullptr;
    QComboBox *editPaymentHow = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnOk = nullptr;
    QLabel *lblLoading = nullptr;
    CbrRatesClient *cbr = nullptr;

    // The day of the last rates received; 01.01.1900 before any.
    QDate fetchedDay() const { return m_fetchedDay; }

public Q_SLOTS:
    // ">>": the central bank's rates become the project's.
    void copyRates();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void fetchIfNeeded();
    void setBusy(bool busy);
    void onRatesFetched(const QDate &day, const CbrParseResult &answer);

    QDate m_fetchedDay{1900, 1, 1};
};
