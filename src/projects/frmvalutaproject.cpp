/*
 * Dialog for a project's order rates and payment terms. Each show sets the date to today and asks
 * CbrRatesClient for that day's rates unless they were already received. An answer fills the
 * central bank USD and EUR boxes only while it is still for the chosen date, and ">>" copies those
 * into the order rates. Hiding the dialog cancels a pending request.
 */
#include "frmvalutaproject.h"

#include "childhost.h"
#include "projectstore.h"
#include "services.h"
#include "widgetutil.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Spin box for a rate: four decimals, upper limit 99999999999.9999, lower limit as given.
QDoubleSpinBox *rateBox(double minimum, double value, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setDecimals(4);
    box->setRange(minimum, 99999999999.9999);
    // A smaller entry becomes the lower limit rather than the previous value.
    box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // The value is set after the range, so a start value below the minimum is raised to it.
    box->setValue(value);
    return box;
}

} // namespace

TfrmValutaProject::TfrmValutaProject(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Валюта"));

    CBRDate = new QDateEdit(QDate::currentDate(), this);
    CBRDate->setCalendarPopup(true);
    editUSD = rateBox(0.0001, 30, this);
    // The central bank euro box accepts no less than 0.01; the other three rate boxes accept no
    // less than 0.0001.
    editEUR = rateBox(0.01, 40, this);
    lblLoading = new QLabel(QStringLiteral("Загрузка курсов ЦБ РФ…"), this);
    // Shown only while a request runs, through setBusy.
    lblLoading->hide();
    auto *cbrGroup = new QGroupBox(QStringLiteral("Курсы валют ЦБ РФ"), this);
    auto *cbrForm = new QFormLayout(cbrGroup);
    cbrForm->addRow(CBRDate);
    cbrForm->addRow(QStringLiteral("USD"), editUSD);
    cbrForm->addRow(QStringLiteral("EUR"), editEUR);
    cbrForm->addRow(lblLoading);

    btnCopy = new QPushButton(QStringLiteral(">>"), this);
    // Not an auto default, so Enter in a rate box presses OK rather than ">>".
    btnCopy->setAutoDefault(false);
    btnCopy->setToolTip(QStringLiteral("Курсы ЦБ РФ — в курсы заказа"));
    connect(btnCopy, &QPushButton::clicked, this, &TfrmValutaProject::copyRates);

    newcursusd = rateBox(0.0001, 30, this);
    newcurseur = rateBox(0.0001, 40, this);
    auto *orderGroup = new QGroupBox(QStringLiteral("Курсы валют для заказа"), this);
    auto *orderForm = new QFormLayout(orderGroup);
    orderForm->addRow(QStringLiteral("USD"), newcursusd);
    orderForm->addRow(QStringLiteral("EUR"), newcurseur);

    editPaymentHow = new QComboBox(this);
    editPaymentHow->setEditable(true);
    // Typed terms stay as edit text and are not added to the list.
    editPaymentHow->setInsertPolicy(QComboBox::NoInsert);
    editPaymentHow->lineEdit()->setMaxLength(ProjectColumns::payment_how);
    editPaymentHow->addItems({QStringLiteral("100% предоплата"),
                              QStringLiteral("30% предоплата, остаток по факту готовности к отгрузке"),
                              QStringLiteral("В течение 5 дней с момента поставки товара"),
                              QStringLiteral("В течение 30 дней с момента поставки товара")});
    // Starts with no term chosen and empty text, so no preset is taken by default.
    editPaymentHow->setCurrentIndex(-1);
    editPaymentHow->setEditText(QString());
    auto *paymentGroup = new QGroupBox(QStringLiteral("Условия оплаты "), this);
    auto *paymentLayout = new QVBoxLayout(paymentGroup);
    paymentLayout->addWidget(editPaymentHow);

    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    auto *rates = new QGridLayout;
    rates->addWidget(cbrGroup, 0, 0);
    rates->addWidget(btnCopy, 0, 1, Qt::AlignVCenter);
    rates->addWidget(orderGroup, 0, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(rates);
    layout->addWidget(paymentGroup);
    layout->addWidget(buttonBox(this, {{btnOk, QDialogButtonBox::AcceptRole}, {btnCancel, QDialogButtonBox::RejectRole}}));

    cbr = new CbrRatesClient(this);
    connect(cbr, &CbrRatesClient::busyChanged, this, &TfrmValutaProject::setBusy);
    connect(cbr, &CbrRatesClient::finished, this, &TfrmValutaProject::onRatesFetched);
    connect(CBRDate, &QDateEdit::dateChanged, this, [this] {
        // Date changes while hidden do not fetch; showEvent fetches for the date it sets itself.
        if (isVisible())
            fetchIfNeeded();
    });
}

TfrmValutaProject *TfrmValutaProject::shared() { return sharedDialog<TfrmValutaProject>(); }

void TfrmValutaProject::copyRates()
{
    // Overwrites both order rates with whatever the central bank boxes hold, fetched or not.
    newcursusd->setValue(editUSD->value());
    newcurseur->setValue(editEUR->value());
}

void TfrmValutaProject::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The project's dollar rate first; OK stays the default button.
    newcursusd->setFocus();
    // Each show resets the date to today; if today's rates were already received no request is
    // made.
    CBRDate->setDate(QDate::currentDate());
    fetchIfNeeded();
}

void TfrmValutaProject::hideEvent(QHideEvent *event)
{
    // A closed dialog neither waits for nor reports a late answer; the day is fetched next time.
    cbr->cancel();
    QDialog::hideEvent(event);
}

void TfrmValutaProject::fetchIfNeeded()
{
    const QDate day = CBRDate->date();
    if (!day.isValid() || day == m_fetchedDay) {
        // An answer for another day must not land under this one.
        cbr->cancel();
        return;
    }
    // A request already running for this same day is left to finish rather than started again.
    if (cbr->isBusy() && cbr->busyDay() == day)
        return;
    cbr->fetch(day);
}

void TfrmValutaProject::setBusy(bool busy)
{
    lblLoading->setVisible(busy);
    // The date cannot be changed while a request runs.
    CBRDate->setEnabled(!busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TfrmValutaProject::onRatesFetched(const QDate &day, const CbrParseResult &answer)
{
    if (!answer.ok()) {
        Messages::error(answer.error);
        return;
    }
    const QList<CbrRate> &rates = answer.rates;
    // An answer for a day other than the chosen date is dropped.
    if (day != CBRDate->date())
        return;
    // m_fetchedDay is set only when USD or EUR is found, so an error or an answer with neither is
    // asked for again next time.
    if (const auto usd = cbrRateFor(rates, QStringLiteral("USD"))) {
        editUSD->setValue(*usd);
        m_fetchedDay = day;
    }
    if (const auto eur = cbrRateFor(rates, QStringLiteral("EUR"))) {
        editEUR->setValue(*eur);
        m_fetchedDay = day;
    }
}
