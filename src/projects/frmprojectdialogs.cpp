/*
 * Builds the small project header editors. Each constructor lays out a form above the dialog
 * buttons and caps every text field at its project column's size. shared() hands out one reused
 * instance through sharedDialog. The date dialog is filled by preset() and read back as midnight
 * QDateTimes. The stage and date dialogs move focus to their first field once they show.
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

// Every date field here uses a calendar popup and a day.month.year display.
QDateEdit *datePicker(QWidget *parent)
{
    auto *d = new QDateEdit(parent);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return d;
}

} // namespace

// Exposes the NamePrompt's own line edit and caption label under the names callers use.
TfrmDescEdit::TfrmDescEdit(QWidget *parent)
    : NamePrompt(QStringLiteral("Изменить"), parent), Description(nameEdit()), Caption(nameCaption())
{
}

TfrmDescEdit *TfrmDescEdit::shared() { return sharedDialog<TfrmDescEdit>(); }

TfrmOrderChange::TfrmOrderChange(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Параметры заказа"));
    // Wide enough for its title on the desktop's title bar.
    setMinimumWidth(300);
    _dateStart = datePicker(this);
    _dateEnd = datePicker(this);
    _dateProtect = datePicker(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Начало"), _dateStart);
    form->addRow(QStringLiteral("Окончание"), _dateEnd);
    form->addRow(QStringLiteral("Защита"), _dateProtect);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // Only the OK button is kept, so callers can reach it. Its text is given here as "ОК".
    btnOk = addOkCancelButtons(this, layout, {.okText = QStringLiteral("ОК")}).ok;
}

TfrmOrderChange *TfrmOrderChange::shared() { return sharedDialog<TfrmOrderChange>(); }

void TfrmOrderChange::preset(const QDateTime &start, const QDateTime &end, const QDateTime &protect)
{
    // Only the day is taken, so any time in the stored values is dropped. start(), end() and
    // protect() then return that day at 00:00.
    _dateStart->setDate(start.date());
    _dateEnd->setDate(end.date());
    _dateProtect->setDate(protect.date());
}

QDateTime TfrmOrderChange::start() const { return QDateTime(_dateStart->date(), QTime(0, 0)); }
QDateTime TfrmOrderChange::end() const { return QDateTime(_dateEnd->date(), QTime(0, 0)); }
QDateTime TfrmOrderChange::protect() const { return QDateTime(_dateProtect->date(), QTime(0, 0)); }

void TfrmOrderChange::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The first date to change; OK stays the default button, so Enter still confirms.
    QTimer::singleShot(0, _dateStart, [this] { _dateStart->setFocus(); });
}

TfrmOrderStage::TfrmOrderStage(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Параметры заказа"));
    // The preset stages are suggestions. Any text may still be typed, up to the column size set
    // next.
    _stage = editableCombo(this, {QStringLiteral("В работе"), QStringLiteral("Отправлено"),
                            QStringLiteral("Cогласование с клиентом"), QStringLiteral("Сработало")}, 320);
    // Every text limit comes from ProjectColumns, so what is typed fits the stored column.
    _stage->lineEdit()->setMaxLength(ProjectColumns::state);
    _description = new QLineEdit(this);
    _description->setMaxLength(ProjectColumns::desc);
    _Info = new QPlainTextEdit(this);
    // Tab moves focus instead of inserting a tab character, so the keyboard can leave the note.
    _Info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _Info->setTabChangesFocus(true);
    // The limit counts UTF-8 bytes rather than characters. Cyrillic letters take two bytes each,
    // so fewer of them fit than Latin ones. The true flag matches the one memoText gets in info().
    limitMemo(_Info, ProjectColumns::info, MemoLimit::Utf8Bytes, true);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Стадия"), _stage);
    form->addRow(QStringLiteral("Описание"), _description);
    form->addRow(QStringLiteral("Примечание"), _Info);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    btnOk = addOkCancelButtons(this, layout).ok;
}

TfrmOrderStage *TfrmOrderStage::shared() { return sharedDialog<TfrmOrderStage>(); }

QString TfrmOrderStage::info() const { return memoText(_Info, true); }

void TfrmOrderStage::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The stage, the field changed most; OK stays the default button.
    QTimer::singleShot(0, _stage, [this] { _stage->setFocus(); });
}

TfrmOrderDelivery::TfrmOrderDelivery(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Условия поставки"));
    editDeliveryHow = editableCombo(this, {QStringLiteral("Уточняйте дополнительно"), QStringLiteral("Самовывоз со склада в СПб"),
                                     QStringLiteral("Доставка по адресу получателя")}, 320);
    editDeliveryPeriod = editableCombo(this, {QStringLiteral("2 недели с момента оплаты"), QStringLiteral("4 недели с момента оплаты"),
                                        QStringLiteral("6-8 недель с момента оплаты"),
                                        QStringLiteral("10-12 недель с момента оплаты"),
                                        QStringLiteral("10-14 недель с момента оплаты")}, 320);
    editDeliveryHow->lineEdit()->setMaxLength(ProjectColumns::delivery_how);
    editDeliveryPeriod->lineEdit()->setMaxLength(ProjectColumns::delivery_period);
    editDeliveryPlacement = new QLineEdit(this);
    editDeliveryPlacement->setMaxLength(ProjectColumns::placement);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Условия поставки"), editDeliveryHow);
    form->addRow(QStringLiteral("Срок поставки"), editDeliveryPeriod);
    form->addRow(QStringLiteral("Место поставки"), editDeliveryPlacement);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // Unlike the other two dialogs, this one keeps no OK button pointer and sets no focus on
    // showing.
    addOkCancelButtons(this, layout);
}

TfrmOrderDelivery *TfrmOrderDelivery::shared() { return sharedDialog<TfrmOrderDelivery>(); }
