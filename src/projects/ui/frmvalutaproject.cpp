/*
 * The project's currency dialog holds the order's USD and EUR rates in spin boxes, the payment
 * terms in an editable combo, and read-only fields with the central bank's rates for the day in
 * the picker. ask() loads the terms and runs exec(); each showing calls fetch(), and so does a
 * date change while the dialog is visible. The CbrRatesClient reports through busyChanged to
 * setBusy() and finished to onRatesFetched(), which drops answers for any other day and passes
 * rates and a status line to showBank(). showBank() alone sets m_bankUSD, m_bankEUR and the ">>"
 * button, and copyRates() reads those members. Hiding cancels the request.
 */
#include "frmvalutaproject.h"

#include "childhost.h"
#include "dialogbuttons.h"
#include "formats.h"
#include "pricing.h"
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

// setValue() clamps to the range, so a rate below the minimum shows as the minimum; ask() uses
// this to tell a shown limit from an entered rate.
QDoubleSpinBox *rateBox(double minimum, double value, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setDecimals(4);
    box->setRange(minimum, 99999999999.9999);
    // A smaller entry becomes the lower limit rather than the previous value.
    box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    box->setValue(value);
    return box;
}

} // namespace

TfrmValutaProject::TfrmValutaProject(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Валюта"));

    // Only a starting value: showEvent() sets today's date again at each showing.
    CBRDate = new QDateEdit(QDate::currentDate(), this);
    CBRDate->setCalendarPopup(true);
    const auto bankBox = [this] {
        // Shown, not typed: a rate typed here would pass for the bank's.
        auto *box = new QLineEdit(this);
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::ClickFocus);
        box->setAlignment(Qt::AlignRight);
        return box;
    };
    editUSD = bankBox();
    editEUR = bankBox();
    lblCbrState = new QLabel(this);
    CBRDate->setObjectName(QStringLiteral("CBRDate"));
    editUSD->setObjectName(QStringLiteral("editUSD"));
    editEUR->setObjectName(QStringLiteral("editEUR"));
    lblCbrState->setObjectName(QStringLiteral("lblCbrState"));
    lblCbrState->setTextFormat(Qt::PlainText);
    lblCbrState->setWordWrap(true);
    lblCbrState->hide();
    auto *cbrGroup = new QGroupBox(QStringLiteral("Курсы валют ЦБ РФ"), this);
    auto *cbrForm = new QFormLayout(cbrGroup);
    cbrForm->addRow(CBRDate);
    cbrForm->addRow(QStringLiteral("USD"), editUSD);
    cbrForm->addRow(QStringLiteral("EUR"), editEUR);

    btnCopy = new QPushButton(QStringLiteral(">>"), this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    // Without auto-default, focusing ">>" or Cancel does not make it the default button, so Enter
    // keeps going to OK.
    btnCopy->setAutoDefault(false);
    btnCopy->setToolTip(QStringLiteral("Курсы ЦБ РФ — в курсы заказа"));
    connect(btnCopy, &QPushButton::clicked, this, &TfrmValutaProject::copyRates);

    newcursusd = rateBox(0.0001, 30, this);
    newcurseur = rateBox(0.0001, 40, this);
    newcursusd->setObjectName(QStringLiteral("newcursusd"));
    newcurseur->setObjectName(QStringLiteral("newcurseur"));
    auto *orderGroup = new QGroupBox(QStringLiteral("Курсы валют для заказа"), this);
    auto *orderForm = new QFormLayout(orderGroup);
    orderForm->addRow(QStringLiteral("USD"), newcursusd);
    orderForm->addRow(QStringLiteral("EUR"), newcurseur);

    editPaymentHow = new QComboBox(this);
    editPaymentHow->setObjectName(QStringLiteral("editPaymentHow"));
    editPaymentHow->setEditable(true);
    // Typed terms are not added to the list, yet currentText() still returns them; the length cap
    // matches the project's payment column.
    editPaymentHow->setInsertPolicy(QComboBox::NoInsert);
    editPaymentHow->lineEdit()->setMaxLength(ProjectColumns::payment_how);
    editPaymentHow->addItems({QStringLiteral("100% предоплата"),
                              QStringLiteral("30% предоплата, остаток по факту готовности к отгрузке"),
                              QStringLiteral("В течение 5 дней с момента поставки товара"),
                              QStringLiteral("В течение 30 дней с момента поставки товара")});
    // No item chosen and a blank text until ask() puts the project's terms in.
    editPaymentHow->setCurrentIndex(-1);
    editPaymentHow->setEditText(QString());
    auto *paymentGroup = new QGroupBox(QStringLiteral("Условия оплаты "), this);
    auto *paymentLayout = new QVBoxLayout(paymentGroup);
    paymentLayout->addWidget(editPaymentHow);

    auto *rates = new QGridLayout;
    rates->addWidget(cbrGroup, 0, 0);
    rates->addWidget(btnCopy, 0, 1, Qt::AlignVCenter);
    rates->addWidget(orderGroup, 0, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(rates);
    // Below both groups: an error text has room there without widening the dialog.
    layout->addWidget(lblCbrState);
    layout->addWidget(paymentGroup);
    const DialogButtons buttons = addOkCancelButtons(this, layout);
    btnOk = buttons.ok;
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = buttons.cancel;
    btnCancel->setAutoDefault(false);

    // A child of the dialog, so it is deleted with it; the connections below are the only way its
    // results reach the widgets.
    cbr = new CbrRatesClient(this);
    connect(cbr, &CbrRatesClient::busyChanged, this, &TfrmValutaProject::setBusy);
    connect(cbr, &CbrRatesClient::finished, this, &TfrmValutaProject::onRatesFetched);
    // isVisible() keeps a hidden dialog from asking; showEvent() asks by itself.
    connect(CBRDate, &QDateEdit::dateChanged, this, [this] {
        if (isVisible())
            fetch();
    });
    // Disabled until showBank() receives at least one rate.
    btnCopy->setEnabled(false);
}

TfrmValutaProject *TfrmValutaProject::shared() { return sharedDialog<TfrmValutaProject>(); }

std::optional<TfrmValutaProject::Terms> TfrmValutaProject::ask(const Terms &terms)
{
    newcursusd->setValue(terms.usd);
    newcurseur->setValue(terms.eur);
    // A stored rate below the boxes' limit (none at all) shows as the limit: it is written only
    // when the user changes the box, never made up by opening the dialog.
    const double shownUSD = newcursusd->value(), shownEUR = newcurseur->value();
    editPaymentHow->setEditText(terms.paymentHow);
    // exec() shows the dialog, and showEvent() starts the bank request.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // Example: terms.usd is 0, the box shows 0.0001; left alone, 0.0001 equals shownUSD and 0
    // comes back, while typing 95.5 returns 95.5.
    return Terms{newcursusd->value() != shownUSD ? newcursusd->value() : terms.usd,
                 newcurseur->value() != shownEUR ? newcurseur->value() : terms.eur, editPaymentHow->currentText()};
}

void TfrmValutaProject::copyRates()
{
    // Only a rate the bank answered is copied; a missing one leaves the project's box as it was.
    if (m_bankUSD)
        newcursusd->setValue(*m_bankUSD);
    if (m_bankEUR)
        newcurseur->setValue(*m_bankEUR);
}

void TfrmValutaProject::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The project's dollar rate first; OK stays the default button.
    newcursusd->setFocus();
    // Blocks dateChanged so resetting the date does not start a request of its own; the single
    // fetch() below asks instead.
    const QSignalBlocker quiet(CBRDate);
    CBRDate->setDate(QDate::currentDate());
    // Asked at every showing: what was shown last time may be another day's, or an answer since
    // corrected.
    fetch();
}

void TfrmValutaProject::hideEvent(QHideEvent *event)
{
    // A closed dialog neither waits for nor reports a late answer.
    cbr->cancel();
    QDialog::hideEvent(event);
}

void TfrmValutaProject::fetch()
{
    const QDate day = CBRDate->date();
    // A request for this same day is already running: returning keeps it instead of clearing the
    // fields and asking again.
    if (cbr->isBusy() && cbr->busyDay() == day)
        return;
    // Nothing of another day stays beside this one while it is asked for.
    showBank({}, {}, QString());
    // When the client does not start a request for the day, the fields stay empty and the line
    // asks for a day.
    if (!cbr->fetch(day))
        showBank({}, {}, QStringLiteral("Выберите день курсов ЦБ РФ"));
}

void TfrmValutaProject::setBusy(bool busy)
{
    // The picker is locked while a request runs, so the day cannot change under it.
    CBRDate->setEnabled(!busy);
    if (busy) {
        lblCbrState->setText(QStringLiteral("Загрузка курсов ЦБ РФ…"));
        lblCbrState->show();
        setCursor(Qt::BusyCursor);
    } else {
        // The loading text is left in place; showBank() replaces or hides it when the answer is
        // handled.
        unsetCursor();
    }
}

void TfrmValutaProject::showBank(std::optional<double> usd, std::optional<double> eur, const QString &state)
{
    m_bankUSD = usd;
    m_bankEUR = eur;
    editUSD->setText(usd ? formatRate(*usd) : QString());
    editEUR->setText(eur ? formatRate(*eur) : QString());
    // Enabled when at least one rate is shown, so ">>" can copy just the one the bank gave.
    btnCopy->setEnabled(usd || eur);
    lblCbrState->setText(state);
    // An empty state hides the line, so it takes no room.
    lblCbrState->setVisible(!state.isEmpty());
}

void TfrmValutaProject::onRatesFetched(const QDate &day, const CbrParseResult &answer)
{
    // An answer for a day the picker no longer shows is dropped; the request for the current day
    // answers separately.
    if (day != CBRDate->date())
        return;
    if (!answer.ok()) {
        showBank({}, {}, answer.error);
        return;
    }
    QStringList state;
    // A rate counts only when present and above zero; otherwise its message is added: "not a
    // number" when the code was skipped or its value was zero or negative, "no rate" when it is
    // absent.
    const auto rate = [&](const QString &code) -> std::optional<double> {
        const std::optional<double> r = cbrRateFor(answer.rates, code);
        if (r && *r > 0)
            return r;
        state << (answer.skipped.contains(code) || r
                      ? QStringLiteral("курс %1 в ответе ЦБ РФ не является числом").arg(code)
                      : QStringLiteral("в ответе ЦБ РФ нет курса %1").arg(code));
        return std::nullopt;
    };
    const std::optional<double> usd = rate(QStringLiteral("USD"));
    const std::optional<double> eur = rate(QStringLiteral("EUR"));
    // On a day without new rates the bank answers with those of the last day it set them.
    if (answer.date.isValid() && answer.date != day && (usd || eur))
        state.prepend(QStringLiteral("курсы ЦБ РФ на ") + formatDate(answer.date));
    QString text = state.join(QStringLiteral("; "));
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    showBank(usd, eur, text);
}
