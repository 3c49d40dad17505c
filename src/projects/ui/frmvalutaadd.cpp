/*
 * Edits one currency row: a code from the fixed list of CurrencyStore::isoCodes(), buying and
 * selling rates, and an HTML text of up to 100 characters. The constructor builds the widgets and
 * ends with ClearData(), so a fresh dialog shows no code and both rates at 1. setRow() clears and
 * then presets from a row, and values() reads back what is on screen. OK runs the overridden
 * accept(), which keeps the dialog open until a listed code is chosen.
 */
#include "frmvalutaadd.h"

#include "dialogbuttons.h"
#include "services.h"
#include "widgetutil.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Starts at 1, the same value ClearData() restores; with the range starting at 0.0001, zero or a
// negative rate cannot be entered.
QDoubleSpinBox *rateBox(QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    // Rates per unit of currencies quoted per 1 000 or 10 000 units have up to eight decimals.
    box->setDecimals(8);
    // The column holds DECIMAL(19,8).
    box->setRange(0.0001, 99999999999.0);
    // A smaller entry becomes the lower limit rather than the previous value.
    box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    box->setValue(1);
    return box;
}

} // namespace

TfrmValutaAdd::TfrmValutaAdd(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Валюта"));
    valuta_code = new QComboBox(this);
    valuta_code->setObjectName(QStringLiteral("valuta_code"));
    // The combo is not made editable, so currentText() can only be one of these codes or blank.
    valuta_code->addItems(CurrencyStore::isoCodes());
    valuta_code->setMaxVisibleItems(20);
    valuta_buy = rateBox(this);
    valuta_buy->setObjectName(QStringLiteral("valuta_buy"));
    valuta_sale = rateBox(this);
    valuta_sale->setObjectName(QStringLiteral("valuta_sale"));
    Valuta_HTML = new QLineEdit(this);
    Valuta_HTML->setObjectName(QStringLiteral("Valuta_HTML"));
    Valuta_HTML->setMaxLength(100);
    btnOk = new QPushButton(QStringLiteral("ОК"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    // Going through the overridden accept() makes the code check run before the dialog closes.
    connect(btnOk, &QPushButton::clicked, this, &TfrmValutaAdd::accept);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Валюта (3 буквы)"), valuta_code);
    form->addRow(QStringLiteral("Покупка"), valuta_buy);
    form->addRow(QStringLiteral("Продажа"), valuta_sale);
    form->addRow(QStringLiteral("HTML Код"), Valuta_HTML);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttonBox(this, {{btnOk, QDialogButtonBox::AcceptRole}}));
    ClearData();
}

void TfrmValutaAdd::ClearData()
{
    // Index -1 leaves the combo blank, which accept() refuses.
    valuta_code->setCurrentIndex(-1);
    Valuta_HTML->clear();
    valuta_buy->setValue(1);
    valuta_sale->setValue(1);
    valuta_code->setFocus();
}

void TfrmValutaAdd::setRow(const CurrencyRow &row)
{
    ClearData();
    valuta_code->setCurrentIndex(valuta_code->findText(row.valuta_code, Qt::MatchFixedString));
    // setValue() clamps to the box's range, so a stored rate of 0 shows as 0.0001 and values()
    // returns 0.0001 after OK.
    valuta_buy->setValue(row.buy());
    valuta_sale->setValue(row.sale());
    Valuta_HTML->setText(row.valuta_HTML);
}

CurrencyValues TfrmValutaAdd::values() const
{
    return {valuta_code->currentText(), valuta_buy->value(), valuta_sale->value(), Valuta_HTML->text()};
}

void TfrmValutaAdd::accept()
{
    // After ClearData() the index is -1, so OK on an untouched dialog warns and puts focus back on
    // the combo instead of closing.
    if (valuta_code->currentIndex() < 0) {
        Messages::warning(QStringLiteral("Выберите код валюты из списка"));
        valuta_code->setFocus();
        return;
    }
    QDialog::accept();
}
