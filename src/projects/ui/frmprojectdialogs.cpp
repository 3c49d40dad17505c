/*
 * Modal dialogs that edit parts of a project header: a one-line text prompt, the three order
 * dates, the stage with its description and note, and the delivery terms. Each dialog is reached
 * through shared(), which returns the instance sharedDialog gives for that type, so the same
 * window is refilled on every use. ask() loads the given values into the controls, runs exec(),
 * and returns std::nullopt when the dialog is not accepted, else the values read back from the
 * controls. Text lengths are capped by the ProjectColumns sizes, so what comes back fits the
 * columns it is written to.
 */
#include "frmprojectdialogs.h"

#include "childhost.h"
#include "dialogbuttons.h"
#include "projectstore.h"
#include "widgetutil.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Common setup for the three date fields of the order dialog: a calendar popup and the
// day.month.year display used for all of them.
QDateEdit *datePicker(QWidget *parent)
{
    auto *d = new QDateEdit(parent);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return d;
}

} // namespace

TfrmDescEdit::TfrmDescEdit(QWidget *parent) : NamePrompt(QStringLiteral("Изменить"), parent) {}

// One instance per dialog type, reused across calls, so ask() must set every control before
// showing it.
TfrmDescEdit *TfrmDescEdit::shared() { return sharedDialog<TfrmDescEdit>(); }

// Caption, length cap and starting text are all reset here because the shared instance keeps
// whatever the previous call left in its edit.
std::optional<QString> TfrmDescEdit::ask(const QString &caption, int maxLength, const QString &text)
{
    nameCaption()->setText(caption);
    nameEdit()->setMaxLength(maxLength);
    nameEdit()->setText(text);
    // Any result other than Accepted, closing the window included, counts as cancel and yields no
    // value.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return nameEdit()->text();
}

TfrmOrderChange::TfrmOrderChange(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Параметры заказа"));
    // Wide enough for its title on the desktop's title bar.
    setMinimumWidth(300);
    _dateStart = datePicker(this);
    _dateEnd = datePicker(this);
    _dateProtect = datePicker(this);
    _dateStart->setObjectName(QStringLiteral("_dateStart"));
    _dateEnd->setObjectName(QStringLiteral("_dateEnd"));
    _dateProtect->setObjectName(QStringLiteral("_dateProtect"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Начало"), _dateStart);
    form->addRow(QStringLiteral("Окончание"), _dateEnd);
    form->addRow(QStringLiteral("Защита"), _dateProtect);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    addOkCancelButtons(this, layout, {.okText = QStringLiteral("ОК")});
}

TfrmOrderChange *TfrmOrderChange::shared() { return sharedDialog<TfrmOrderChange>(); }

std::optional<TfrmOrderChange::Dates> TfrmOrderChange::ask(const Dates &dates)
{
    _dateStart->setDate(dates.start.date());
    _dateEnd->setDate(dates.end.date());
    _dateProtect->setDate(dates.protect.date());
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // Only the day is kept: the time of each given date is dropped on loading and each returned
    // date is at midnight, so a start of 05.03 14:30 left untouched comes back as 05.03 00:00.
    const auto day = [](const QDateEdit *edit) { return QDateTime(edit->date(), QTime(0, 0)); };
    return Dates{day(_dateStart), day(_dateEnd), day(_dateProtect)};
}

void TfrmOrderChange::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The first date to change; OK stays the default button, so Enter still confirms.
    QTimer::singleShot(0, _dateStart, [this] { _dateStart->setFocus(); });
}

TfrmOrderStage::TfrmOrderStage(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Параметры заказа"));
    // Editable combo: the listed stages are suggestions only, and currentText() later returns
    // whatever was typed, even a value outside the list.
    _stage = editableCombo(this, {QStringLiteral("В работе"), QStringLiteral("Отправлено"),
                            QStringLiteral("Cогласование с клиентом"), QStringLiteral("Сработало")}, 320);
    _stage->setObjectName(QStringLiteral("_stage"));
    // The typed stage is capped at the size of the state column.
    _stage->lineEdit()->setMaxLength(ProjectColumns::state);
    _description = new QLineEdit(this);
    _description->setObjectName(QStringLiteral("_description"));
    _description->setMaxLength(ProjectColumns::desc);
    _Info = new QPlainTextEdit(this);
    _Info->setObjectName(QStringLiteral("_Info"));
    _Info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _Info->setTabChangesFocus(true);
    // The note is limited by its UTF-8 byte count against the info column, so a Cyrillic note, at
    // two bytes a letter, reaches the limit with half as many letters as a Latin one.
    limitMemo(_Info, ProjectColumns::info, MemoLimit::Utf8Bytes, true);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Стадия"), _stage);
    form->addRow(QStringLiteral("Описание"), _description);
    form->addRow(QStringLiteral("Примечание"), _Info);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    addOkCancelButtons(this, layout);
}

TfrmOrderStage *TfrmOrderStage::shared() { return sharedDialog<TfrmOrderStage>(); }

std::optional<TfrmOrderStage::Stage> TfrmOrderStage::ask(const Stage &stage)
{
    _stage->setEditText(stage.stage);
    _description->setText(stage.description);
    // The stored note is normalised for the editor: CRLF pairs become single newlines and one
    // trailing newline is dropped, so a stored "a", CRLF, "b", CRLF shows as the two lines "a" and
    // "b" with no empty third line.
    QString note = stage.info;
    note.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (note.endsWith(QLatin1Char('\n')))
        note.chop(1);
    _Info->setPlainText(note);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return Stage{_stage->currentText(), _description->text(), memoText(_Info, true)};
}

void TfrmOrderStage::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The stage, the field changed most; OK stays the default button.
    QTimer::singleShot(0, _stage, [this] { _stage->setFocus(); });
}

TfrmOrderDelivery::TfrmOrderDelivery(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Условия поставки"));
    // As with the stage, these lists only offer common terms; a typed value is returned as is.
    editDeliveryHow = editableCombo(this, {QStringLiteral("Уточняйте дополнительно"), QStringLiteral("Самовывоз со склада в СПб"),
                                     QStringLiteral("Доставка по адресу получателя")}, 320);
    editDeliveryPeriod = editableCombo(this, {QStringLiteral("2 недели с момента оплаты"), QStringLiteral("4 недели с момента оплаты"),
                                        QStringLiteral("6-8 недель с момента оплаты"),
                                        QStringLiteral("10-12 недель с момента оплаты"),
                                        QStringLiteral("10-14 недель с момента оплаты")}, 320);
    editDeliveryHow->setObjectName(QStringLiteral("editDeliveryHow"));
    editDeliveryPeriod->setObjectName(QStringLiteral("editDeliveryPeriod"));
    // Each field is capped by its own ProjectColumns constant, matching the column it is stored
    // in.
    editDeliveryHow->lineEdit()->setMaxLength(ProjectColumns::delivery_how);
    editDeliveryPeriod->lineEdit()->setMaxLength(ProjectColumns::delivery_period);
    editDeliveryPlacement = new QLineEdit(this);
    editDeliveryPlacement->setObjectName(QStringLiteral("editDeliveryPlacement"));
    editDeliveryPlacement->setMaxLength(ProjectColumns::placement);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Условия поставки"), editDeliveryHow);
    form->addRow(QStringLiteral("Срок поставки"), editDeliveryPeriod);
    form->addRow(QStringLiteral("Место поставки"), editDeliveryPlacement);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    addOkCancelButtons(this, layout);
}

TfrmOrderDelivery *TfrmOrderDelivery::shared() { return sharedDialog<TfrmOrderDelivery>(); }

std::optional<TfrmOrderDelivery::Delivery> TfrmOrderDelivery::ask(const Delivery &delivery)
{
    editDeliveryHow->setEditText(delivery.how);
    editDeliveryPeriod->setEditText(delivery.period);
    editDeliveryPlacement->setText(delivery.placement);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // All three texts come back as shown, unchanged fields included; nothing here compares them
    // with the values passed in.
    return Delivery{editDeliveryHow->currentText(), editDeliveryPeriod->currentText(), editDeliveryPlacement->text()};
}
