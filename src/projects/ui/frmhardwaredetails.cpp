#include "frmhardwaredetails.h"

#include "childhost.h"
#include "dialogbuttons.h"
#include "widgetutil.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmHardwareDetails::TfrmHardwareDetails(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Технические характеристики"));
    EditDetails = new QPlainTextEdit(this);
    EditDetails->setObjectName(QStringLiteral("EditDetails"));
    EditDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    EditDetails->setLineWrapMode(QPlainTextEdit::NoWrap);
    limitMemo(EditDetails, 65535, MemoLimit::Utf8Bytes, true); // a TEXT column
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(EditDetails, 1);
    // Enter is the field's: the default button is "Отмена", so nothing is stored by a slip.
    const DialogButtons buttons = addOkCancelButtons(this, layout, {.okText = QStringLiteral("ОК"), .cancelIsDefault = true});
    btnOk = buttons.ok;
    btnCancel = buttons.cancel;
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    resize(520, 380);
}

TfrmHardwareDetails *TfrmHardwareDetails::shared() { return sharedDialog<TfrmHardwareDetails>(); }

std::optional<QString> TfrmHardwareDetails::ask(const QString &details)
{
    setDetails(details);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return this->details();
}

void TfrmHardwareDetails::setDetails(const QString &details)
{
    // Each line is stored with CR LF after it: the last one ends no empty line of its own.
    QString text = details;
    if (text.endsWith(QStringLiteral("\r\n")))
        text.chop(2);
    setMemoText(EditDetails, text);
}

QString TfrmHardwareDetails::details() const
{
    return memoText(EditDetails, true);
}
