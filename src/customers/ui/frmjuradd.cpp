/*
 * Dialog for one legal entity of a customer, reached through shared(), which also points it at the
 * database of the latest caller. edit() records the customer, the row and a preset name, then runs
 * the dialog. showEvent clears the previous result, checks the database and connection and loads
 * the row into the fields. OK with a non-empty legal name calls SaveCurrent, which writes through
 * saveJur using the row as first loaded, and records the stored record number. edit() returns that
 * number and the legal name, or nothing when none was stored.
 */
#include "frmjuradd.h"

#include "childhost.h"
#include "customerstore.h"
#include "dialogbuttons.h"
#include "frmcustomerdialogs.h"
#include "frmuniversal.h"
#include "services.h"
#include "storefailure.h"
#include "widgetutil.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TfrmJurAdd::TfrmJurAdd(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Юридическое лицо"));
    auto *form = new QFormLayout;
    // Every line field gets an object name, a maximum length taken from JurColumns and a captioned
    // row in the form.
    const auto line = [this, form](const char *objectName, const QString &caption, int length) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(objectName));
        e->setMaxLength(length);
        form->addRow(caption, e);
        return e;
    };
    // In both memos Tab moves focus instead of typing a tab. Both share the JurColumns::text
    // limit, which is counted in UTF-8 bytes.
    const auto memo = [this, form](const char *objectName, const QString &caption) {
        auto *m = new QPlainTextEdit(this);
        m->setObjectName(QLatin1String(objectName));
        m->setTabChangesFocus(true);
        m->setMaximumHeight(90);
        limitMemo(m, JurColumns::text, MemoLimit::Utf8Bytes);
        form->addRow(caption, m);
        return m;
    };
    name_uri = line("name_uri", QStringLiteral("Юридическое наименование"), JurColumns::name_uri);
    name_uri->setMinimumWidth(380);
    user_fio = line("user_fio", QStringLiteral("ФИО руководителя"), JurColumns::user_fio);
    user_job = line("user_job", QStringLiteral("Должность"), JurColumns::user_job);
    phone_1 = line("phone_1", QStringLiteral("Телефон / Факс"), JurColumns::phone);
    phone_2 = line("phone_2", QStringLiteral("Телефон мобильный"), JurColumns::phone);
    email = line("email", QStringLiteral("EMail"), JurColumns::email);
    web = line("web", QStringLiteral("Web"), JurColumns::web);
    address_line_1 = line("address_line_1", QStringLiteral("Адрес юридический"), JurColumns::address);
    address_line_2 = line("address_line_2", QStringLiteral("Адрес фактический"), JurColumns::address);
    inn = line("inn", QStringLiteral("ИНН"), JurColumns::inn);
    kpp = line("kpp", QStringLiteral("КПП"), JurColumns::kpp);
    bank = memo("bank", QStringLiteral("Банковские реквизиты"));
    Comment = memo("Comment", QStringLiteral("Примечания"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    const DialogButtons buttons = addOkCancelButtons(this, layout);
    btnOk = buttons.ok;
    btnCancel = buttons.cancel;
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
}

TfrmJurAdd *TfrmJurAdd::shared(TfrmUniversal &db)
{
    auto *d = sharedDialog<TfrmJurAdd>();
    // The database pointer is replaced on every call, so the dialog always works on the latest
    // caller's database.
    d->m_db = &db;
    return d;
}

void TfrmJurAdd::ClearData()
{
    // Default-constructed JurFields: every field becomes empty.
    setFields({});
}

JurFields TfrmJurAdd::fields() const
{
    // The braces fill JurFields by position, so this order must match the struct's member order,
    // as setFields relies on the same members.
    return {name_uri->text(),       user_fio->text(), user_job->text(), phone_1->text(),
            phone_2->text(),        email->text(),    web->text(),      address_line_1->text(),
            address_line_2->text(), inn->text(),      kpp->text(),      memoText(bank),
            memoText(Comment)};
}

void TfrmJurAdd::setFields(const JurFields &f)
{
    name_uri->setText(f.name_uri);
    user_fio->setText(f.user_fio);
    user_job->setText(f.user_job);
    phone_1->setText(f.phone_1);
    phone_2->setText(f.phone_2);
    email->setText(f.email);
    web->setText(f.web);
    address_line_1->setText(f.address_line_1);
    address_line_2->setText(f.address_line_2);
    inn->setText(f.inn);
    kpp->setText(f.kpp);
    setMemoText(bank, f.bank);
    setMemoText(Comment, f.comment);
}

std::optional<TfrmJurAdd::Saved> TfrmJurAdd::edit(int customer, int row, const QString &presetName)
{
    // These must be set before exec, because loading happens in showEvent.
    common_rec_no = customer;
    common_jur_no = row;
    preset_name_uri = presetName;
    // A cancel, or an OK that stored no row (saved_rec_no stays at the 0 set in showEvent), gives
    // nothing.
    if (exec() != QDialog::Accepted || saved_rec_no <= 0)
        return std::nullopt;
    return Saved{saved_rec_no, saved_name_uri};
}

void TfrmJurAdd::LoadCurrent()
{
    ClearData();
    // m_loaded is cleared so a row from an earlier use cannot be saved against.
    m_loaded.clear();
    if (common_jur_no > 0 && m_db)
        m_loaded = customerRow(*m_db, common_jur_no).valueOr({});
    if (!m_loaded.isEmpty())
        setFields(jurFieldsFrom(m_loaded));
    else if (common_jur_no <= 0)
        name_uri->setText(preset_name_uri);
}

bool TfrmJurAdd::SaveCurrent()
{
    const bool adding = common_jur_no <= 0;
    // m_loaded, the row as loaded, goes along with the edited fields. Without a database the save
    // is a failure.
    const StoreResult<int> saved = m_db ? saveJur(*m_db, common_rec_no, common_jur_no, m_loaded, fields())
                                        : StoreResult<int>(StoreError::failed(QString()));
    // A conflict shows the store's own message. Any other failure shows a fixed message: 2 when
    // adding, 1 when updating.
    if (saved.status() == StoreStatus::Conflict) {
        showStoreError(saved.error());
        return false;
    }
    if (!saved.ok()) {
        Messages::error(adding ? QStringLiteral("Ошибка frmJurAdd.SaveCurrent 2")
                               : QStringLiteral("Ошибка frmJurAdd.SaveCurrent 1"));
        return false;
    }
    // This record number is what edit returns.
    saved_rec_no = *saved;
    saved_name_uri = name_uri->text();
    return true;
}

void TfrmJurAdd::accept()
{
    // With an empty legal name OK does nothing, and the dialog stays open.
    if (name_uri->text().isEmpty())
        return;
    SaveCurrent();
    QDialog::accept();
}

void TfrmJurAdd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Reset on every show, so a save from an earlier use is not reported again.
    saved_rec_no = 0;
    saved_name_uri.clear();
    if (!m_db) {
        // The reject is queued to run after showing finishes instead of closing the dialog inside
        // its own show event.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    // When this returns false, nothing is loaded.
    if (!connectedOrClose(*m_db, this))
        return;
    // Loaded when shown: a message over the dialog must not undo what was typed.
    LoadCurrent();
    focusWhenShown(name_uri);
}
