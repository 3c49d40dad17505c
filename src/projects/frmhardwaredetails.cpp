#include "frmhardwaredetails.h"

#include "childhost.h"
#include "widgetutil.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmHardwareDetails::TfrmHardwareDetails(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Технические характеристики"));
    EditDetails = new QPlainTextEdit(this);
    EditDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    EditDetails->setLineWrapMode(QPlainTextEdit::NoWrap);
    limitMemo(EditDetails, 65535, MemoLimit::Utf8Bytes, true); // a TEXT column
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnOk = new QPushButton(QStringLiteral("ОК"), this);
    // Enter is the field's: the default button is "Отмена", so nothing is stored by a slip.
    btnCancel->setDefault(true);
    btnOk->setAutoDefault(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(EditDetails, 1);
    layout->addWidget(buttonBox(this, {{btnOk, QDialogButtonBox::AcceptRole}, {btnCancel, QDialogButtonBox::RejectRole}}));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    resize(520, 380);
}

TfrmHardwareDetails *TfrmHardwareDetails::shared() { return sharedDialog<TfrmHardwareDetails>(); }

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
