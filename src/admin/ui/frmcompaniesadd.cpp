/*
 * Dialog for one of the company's own entries, new or existing. `ask` records the key and runs
 * `exec`, which checks the connection and table, clears the fields, and for an existing key reads
 * the row into `m_row` before showing modally. `accept` passes `m_row`, the current fields and the
 * session user to `saveCompany`, which puts the stored key in `storedRecNo`. `shared` returns one
 * reused instance, so every run starts by clearing the state of the last one.
 */
#include "frmcompaniesadd.h"

#include "childhost.h"
#include "dialogbuttons.h"
#include "frmuniversal.h"
#include "services.h"
#include "session.h"
#include "storefailure.h"
#include "widgetutil.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// TEXT columns hold 65 535 bytes.
constexpr int TextBytes = 65535;

} // namespace

TfrmCompaniesAdd::TfrmCompaniesAdd(TfrmUniversal &universal, QWidget *parent)
    : QDialog(parent), m_universal(&universal)
{
    setWindowTitle(QStringLiteral("Наша компания"));
    // Builds a line edit capped at the column size passed in.
    const auto line = [this](int maxLength) {
        auto *e = new QLineEdit(this);
        e->setMaxLength(maxLength);
        return e;
    };
    // Sizes of the table's columns.
    editName = line(200);
    editKind = line(200);
    editAddressActual = line(200);
    editAddressLegal = line(200);
    editPhone = line(100);
    editWeb = line(200);
    editEmail = line(100);
    editInn = line(100);
    editKpp = line(100);
    memoBank = new QPlainTextEdit(this);
    memoComment = new QPlainTextEdit(this);
    for (QPlainTextEdit *m : {memoBank, memoComment}) {
        m->setTabChangesFocus(true);
        m->setFixedHeight(80);
        // Memo text is limited by its UTF-8 byte size to fit a TEXT column.
        limitMemo(m, TextBytes, MemoLimit::Utf8Bytes);
    }
    editName->setMinimumWidth(420);
    editName->setObjectName(QStringLiteral("editName"));
    editKind->setObjectName(QStringLiteral("editKind"));
    editWeb->setObjectName(QStringLiteral("editWeb"));
    editInn->setObjectName(QStringLiteral("editInn"));
    memoBank->setObjectName(QStringLiteral("memoBank"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Наименование"), editName);
    form->addRow(QStringLiteral("Код для договоров"), editKind);
    form->addRow(QStringLiteral("Адрес фактический"), editAddressActual);
    form->addRow(QStringLiteral("Адрес юридический"), editAddressLegal);
    form->addRow(QStringLiteral("Телефон / Факс"), editPhone);
    form->addRow(QStringLiteral("Web"), editWeb);
    form->addRow(QStringLiteral("EMail"), editEmail);
    form->addRow(QStringLiteral("ИНН"), editInn);
    form->addRow(QStringLiteral("КПП"), editKpp);
    form->addRow(QStringLiteral("Банковские реквизиты"), memoBank);
    form->addRow(QStringLiteral("Примечания"), memoComment);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    const DialogButtons buttons = addOkCancelButtons(this, layout);
    btnOk = buttons.ok;
    btnCancel = buttons.cancel;
    btnOk->setObjectName(QStringLiteral("btnOk"));
}

TfrmCompaniesAdd *TfrmCompaniesAdd::shared(TfrmUniversal &universal)
{
    TfrmCompaniesAdd *d = sharedDialog<TfrmCompaniesAdd>(
        [&universal](QWidget *owner) { return new TfrmCompaniesAdd(universal, owner); });
    // The reused instance may have been created with another `TfrmUniversal`, so the pointer is
    // set on every call.
    d->m_universal = &universal;
    return d;
}

void TfrmCompaniesAdd::ClearData()
{
    for (QLineEdit *e : {editName, editKind, editAddressActual, editAddressLegal, editPhone, editWeb, editEmail, editInn,
                         editKpp})
        e->clear();
    memoBank->clear();
    memoComment->clear();
}

void TfrmCompaniesAdd::setFields(const CompanyFields &f)
{
    editName->setText(f.name);
    editKind->setText(f.kind);
    // The actual address goes in `address_line_2` and the legal one in `address_line_1`.
    // `fields()` uses the same mapping, and the two must stay in step.
    editAddressActual->setText(f.address_line_2);
    editAddressLegal->setText(f.address_line_1);
    editPhone->setText(f.phone_1);
    editWeb->setText(f.web);
    editEmail->setText(f.email);
    editInn->setText(f.inn);
    editKpp->setText(f.kpp);
    setMemoText(memoBank, f.bank);
    setMemoText(memoComment, f.comment);
}

CompanyFields TfrmCompaniesAdd::fields() const
{
    CompanyFields f;
    f.name = editName->text();
    f.kind = editKind->text();
    f.address_line_2 = editAddressActual->text();
    f.address_line_1 = editAddressLegal->text();
    f.phone_1 = editPhone->text();
    f.web = editWeb->text();
    f.email = editEmail->text();
    f.inn = editInn->text();
    f.kpp = editKpp->text();
    f.bank = memoText(memoBank);
    f.comment = memoText(memoComment);
    return f;
}

std::optional<int> TfrmCompaniesAdd::ask(int companyNo)
{
    CompanyNo = companyNo;
    // Reset so a run that stores nothing doesn't return the key from an earlier run.
    storedRecNo = 0;
    if (exec() != Accepted)
        return std::nullopt;
    return storedRecNo;
}

int TfrmCompaniesAdd::exec()
{
    // Cleared so a new company isn't saved against the row of the previous run.
    m_row.reset();
    if (!connectedOrSay(*m_universal) || !companiesTableReadable(*m_universal))
        return Rejected;
    ClearData();
    // Any key of 0 or less opens an empty form for a new company.
    if (CompanyNo > 0) {
        // Deleted on another workstation since the list was read: a conflict.
        const StoreResult<CompanyRow> read = companyRow(*m_universal, CompanyNo);
        // When the read fails the dialog is never shown and counts as rejected.
        if (showIfFailed(read))
            return Rejected;
        // The values as read are kept so the save can detect changes made elsewhere.
        m_row = *read;
        setFields(m_row->fields);
    }
    // Posted so it runs inside the dialog's event loop, after the window is shown.
    QTimer::singleShot(0, editName, [this] { editName->setFocus(); });
    return QDialog::exec();
}

void TfrmCompaniesAdd::accept()
{
    // A blank or whitespace-only name keeps the dialog open without a message.
    if (editName->text().trimmed().isEmpty())
        return;
    const StoreResult<> w = saveCompany(*m_universal, m_row, fields(), session().username, &storedRecNo);
    if (showIfFailed(w, QStringLiteral("Не удалось сохранить компанию: "))) {
        // A conflict closes the dialog as rejected; any other failure keeps it open for another
        // try.
        if (w.status() == StoreStatus::Conflict)
            reject();
        return;
    }
    QDialog::accept();
}
