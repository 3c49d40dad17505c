#pragma once

#include "currencystore.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

// "Валюта": a currency's code, buying and selling rate and HTML text, for adding or editing a
// row of the currency window. It closes with OK only when a code is picked.
class TfrmValutaAdd final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmValutaAdd)

public:
    explicit TfrmValutaAdd(QWidget *parent = nullptr);

    // No code picked, empty HTML text, both rates 1.
    void ClearData();
    // Presets from a row: the listed code equal to the row's code ignoring letter case (none
    // when the list lacks it), the rates and the HTML text.
    void setRow(const CurrencyRow &row);
    CurrencyValues values() const;

public Q_SLOTS:
    void accept() override;

private:
    QComboBox *valuta_code = nullptr;
    QDoubleSpinBox *valuta_buy = nullptr;
    QDoubleSpinBox *valuta_sale = nullptr;
    QLineEdit *Valuta_HTML = nullptr;
    QPushButton *btnOk = nullptr;
};
