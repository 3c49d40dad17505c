/*
 * Edits one contact person in a dialog that is made once and reused: ask() sets the caption and
 * start fields, runs the dialog modally and returns the fields as OK left them. Each line field is
 * capped at its ContactColumns length; the comment is limited through limitMemo in its UTF-8 byte
 * mode. The e-mail label turns bold and red while the text is not empty and IsValidEmail rejects
 * it, and emailMarked() reads that state back from the bold font. accept() refuses to close while
 * the name is empty.
 */
#include "frmcustomercontactadd.h"

#include "childhost.h"
#include "dialogbuttons.h"
#include "frmcustomerdialogs.h"
#include "widgetutil.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCustomerContactAdd::TfrmCustomerContactAdd(QWidget *parent) : QDialog(parent)
{
    // Each line edit gets its object name and the column length as its maximum.
    const auto line = [this](const char *objectName, int length) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(objectName));
        e->setMaxLength(length);
        return e;
    };
    name = line("name", ContactColumns::name);
    name->setMinimumWidth(340);
    email = line("email", ContactColumns::email);
    phone_1 = line("phone_1", ContactColumns::phone);
    phone_2 = line("phone_2", ContactColumns::phone);
    user_job = line("user_job", ContactColumns::user_job);
    web = line("web", ContactColumns::web);
    Comment = new QPlainTextEdit(this);
    Comment->setObjectName(QStringLiteral("Comment"));
    // Tab leaves the comment box instead of typing a tab character.
    Comment->setTabChangesFocus(true);
    limitMemo(Comment, ContactColumns::text, MemoLimit::Utf8Bytes);
    LabelEMail = new QLabel(QStringLiteral("EMail"), this);
    LabelEMail->setObjectName(QStringLiteral("LabelEMail"));
    // The label is its own widget, not a form-row caption, so checkEmail can restyle it.
    LabelEMail->setBuddy(email);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("ФИО"), name);
    form->addRow(LabelEMail, email);
    form->addRow(QStringLiteral("Телефон рабочий"), phone_1);
    form->addRow(QStringLiteral("Телефон мобильный"), phone_2);
    form->addRow(QStringLiteral("Должность"), user_job);
    form->addRow(QStringLiteral("Примечания"), Comment);
    form->addRow(QStringLiteral("Web"), web);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    const DialogButtons buttons = addOkCancelButtons(this, layout);
    btnOk = buttons.ok;
    btnCancel = buttons.cancel;
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // The mark follows every change of the e-mail text as it is typed.
    connect(email, &QLineEdit::textChanged, this, &TfrmCustomerContactAdd::checkEmail);
    resize(500, 380);
}

TfrmCustomerContactAdd *TfrmCustomerContactAdd::shared()
{
    return sharedDialog<TfrmCustomerContactAdd>();
}

std::optional<ContactFields> TfrmCustomerContactAdd::ask(const QString &caption, const ContactFields &start)
{
    setWindowTitle(caption);
    // Fields are set before exec because the shared dialog still holds the previous contact.
    setFields(start);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return fields();
}

void TfrmCustomerContactAdd::ClearData()
{
    setFields({});
}

ContactFields TfrmCustomerContactAdd::fields() const
{
    // Brace order must follow ContactFields' member order: name, job, e-mail, two phones, comment,
    // web.
    return {name->text(),    user_job->text(),  email->text(), phone_1->text(),
            phone_2->text(), memoText(Comment), web->text()};
}

void TfrmCustomerContactAdd::setFields(const ContactFields &f)
{
    name->setText(f.name);
    user_job->setText(f.user_job);
    email->setText(f.email);
    phone_1->setText(f.phone_1);
    phone_2->setText(f.phone_2);
    setMemoText(Comment, f.comment);
    web->setText(f.web);
    // setText emits no change when the text stays the same, so the mark is recomputed here
    // explicitly.
    checkEmail();
}

bool TfrmCustomerContactAdd::emailMarked() const
{
    // The bold font is the only record of the warning, so checkEmail must set bold and colour
    // together.
    return LabelEMail->font().bold();
}

void TfrmCustomerContactAdd::checkEmail()
{
    // An empty e-mail is never marked; only non-empty text that IsValidEmail rejects is.
    const bool marked = !email->text().isEmpty() && !IsValidEmail(email->text());
    QFont font = LabelEMail->font();
    font.setBold(marked);
    LabelEMail->setFont(font);
    // The palette comes from the dialog, so an unmarked call puts the label back to the dialog's
    // colours instead of leaving it red.
    QPalette palette = this->palette();
    if (marked)
        palette.setColor(QPalette::WindowText, Qt::red);
    LabelEMail->setPalette(palette);
}

void TfrmCustomerContactAdd::accept()
{
    // OK with an empty name does nothing and the dialog stays open; Cancel still closes it.
    if (!name->text().isEmpty())
        QDialog::accept();
}

void TfrmCustomerContactAdd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The name first: typed into OK the first keys were lost, and Tab from OK led on into
    // "ФИО" with the e-mail typed next. OK stays the default button.
    focusWhenShown(name);
}
