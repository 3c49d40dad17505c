/*
 * Builds the user form and moves a user's fields in and out of it. The access level travels
 * through status_int: setFields stores it, showEvent rebuilds "Доступ" on each showing and selects
 * it, and fields() falls back to it while nothing is selected. An opener calls ClearData, then
 * setFields, setEditing and setOwn as needed, then shows the dialog; accept checks the name, the
 * account name and the password before the store callback runs and the dialog closes.
 */
#include "frmuseradd.h"

#include "childhost.h"
#include "dialogbuttons.h"
#include "services.h"
#include "widgetutil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLineEdit *lineEdit(QWidget *parent, int maxLength)
{
    auto *e = new QLineEdit(parent);
    // Text typed or set beyond maxLength is cut off, keeping each field within its column.
    e->setMaxLength(maxLength);
    return e;
}

} // namespace

TfrmUserAdd::TfrmUserAdd(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Пользователь"));
    // Sizes of the users table's columns.
    editUsername = lineEdit(this, 100);
    editPassword = lineEdit(this, 100);
    editPassword->setEchoMode(QLineEdit::Password);
    ShowPass = new QCheckBox(QStringLiteral("Показать пароль"), this);
    lblAccount = new QLabel(this);
    lblAccount->setTextFormat(Qt::PlainText);
    lblOwn = new QLabel(QStringLiteral("Свой уровень доступа, группу и имя учетной записи меняет другой администратор"),
                        this);
    lblOwn->setWordWrap(true);
    lblOwn->hide();
    comboAccess = new QComboBox(this);
    comboGroup = editableCombo(this, userGroupSuggestions());
    // The group's limit sits on the combo's line edit, since only that takes typed text.
    comboGroup->lineEdit()->setMaxLength(20);
    editFio = lineEdit(this, 200);
    editEmail = lineEdit(this, 100);
    editPhone1 = lineEdit(this, 20);
    editPhone2 = lineEdit(this, 20);
    editIndex = lineEdit(this, 20);
    editAddress1 = lineEdit(this, 100);
    editAddress2 = lineEdit(this, 100);
    editUsername->setMinimumWidth(320);
    editUsername->setObjectName(QStringLiteral("editUsername"));
    editPassword->setObjectName(QStringLiteral("editPassword"));
    ShowPass->setObjectName(QStringLiteral("ShowPass"));
    lblAccount->setObjectName(QStringLiteral("lblAccount"));
    lblOwn->setObjectName(QStringLiteral("lblOwn"));
    comboAccess->setObjectName(QStringLiteral("comboAccess"));
    comboGroup->setObjectName(QStringLiteral("comboGroup"));
    editFio->setObjectName(QStringLiteral("editFio"));
    editEmail->setObjectName(QStringLiteral("editEmail"));
    editPhone1->setObjectName(QStringLiteral("editPhone1"));

    auto *password = new QHBoxLayout;
    password->addWidget(editPassword, 1);
    password->addWidget(ShowPass);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Имя учетной записи"), editUsername);
    form->addRow(QString(), lblAccount);
    form->addRow(QStringLiteral("Пароль"), password);
    form->addRow(QStringLiteral("Доступ"), comboAccess);
    form->addRow(QStringLiteral("Группа"), comboGroup);
    form->addRow(QString(), lblOwn);
    form->addRow(QStringLiteral("Фамилия Имя"), editFio);
    form->addRow(QStringLiteral("EMail"), editEmail);
    form->addRow(QStringLiteral("Телефон 1"), editPhone1);
    form->addRow(QStringLiteral("Телефон 2"), editPhone2);
    form->addRow(QStringLiteral("Почтовый индекс"), editIndex);
    form->addRow(QStringLiteral("Адрес 1"), editAddress1);
    form->addRow(QStringLiteral("Адрес 2"), editAddress2);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    const DialogButtons buttons = addOkCancelButtons(this, layout);
    btnOk = buttons.ok;
    btnCancel = buttons.cancel;
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    connect(ShowPass, &QCheckBox::toggled, this, [this](bool show) {
        editPassword->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    });
    // The database account the login name maps to, as the login will use it.
    connect(editUsername, &QLineEdit::textChanged, this, [this](const QString &name) {
        const QString account = accountName(name);
        // An empty account clears the label instead of showing a bare "@%".
        lblAccount->setText(account.isEmpty() ? QString()
                                              : QStringLiteral("Учетная запись базы данных: %1@%").arg(account));
    });
    // The new dialog starts in the same state ClearData gives each reopening.
    ClearData();
}

TfrmUserAdd *TfrmUserAdd::shared()
{
    return sharedDialog<TfrmUserAdd>();
}

void TfrmUserAdd::ClearData()
{
    // The password is cleared too, so an edit never carries a password typed for an earlier user.
    for (QLineEdit *e : {editUsername, editPassword, editFio, editEmail, editPhone1, editPhone2, editIndex, editAddress1,
                         editAddress2})
        e->clear();
    comboGroup->setCurrentIndex(-1);
    comboGroup->setEditText(QString());
    ShowPass->setChecked(false);
    // Level 0 unless setFields gives another.
    status_int = 0;
    setEditing(false);
    setOwn(false);
}

void TfrmUserAdd::setEditing(bool editing)
{
    m_editing = editing;
    editPassword->setPlaceholderText(editing ? QStringLiteral("без изменений") : QString());
}

void TfrmUserAdd::setOwn(bool own)
{
    // The explicit QWidget* list is needed because the pointers have different types and a plain
    // braced list would not deduce one.
    for (QWidget *w : std::initializer_list<QWidget *>{editUsername, comboAccess, comboGroup})
        w->setEnabled(!own);
    lblOwn->setVisible(own);
}

void TfrmUserAdd::setFields(const UserFields &f)
{
    editUsername->setText(f.username);
    editPassword->setText(f.password);
    comboGroup->setEditText(f.usergroup);
    editFio->setText(f.user_fio);
    editEmail->setText(f.email);
    editPhone1->setText(f.phone_1);
    editPhone2->setText(f.phone_2);
    editIndex->setText(f.address_index);
    editAddress1->setText(f.address_line_1);
    editAddress2->setText(f.address_line_2);
    // Only remembered here; the combo is filled and selected in showEvent.
    status_int = f.active;
}

UserFields TfrmUserAdd::fields() const
{
    UserFields f;
    f.username = editUsername->text();
    f.password = editPassword->text();
    f.usergroup = comboGroup->currentText();
    f.user_fio = editFio->text();
    f.email = editEmail->text();
    f.phone_1 = editPhone1->text();
    f.phone_2 = editPhone2->text();
    f.address_index = editIndex->text();
    f.address_line_1 = editAddress1->text();
    f.address_line_2 = editAddress2->text();
    // With no entry selected, such as before the first showing, the stored level is kept:
    // setFields with 10 and no showing yields 10.
    f.active = comboAccess->currentIndex() >= 0 ? comboAccess->currentData().toInt() : status_int;
    return f;
}

void TfrmUserAdd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Rebuilt on every showing; each entry's data is its index, so level i selects entry i.
    comboAccess->clear();
    const QStringList levels = accessLevelTexts();
    for (int i = 0; i < levels.size(); ++i)
        comboAccess->addItem(levels.at(i), i);
    // With four levels and status_int 10, an entry "Уровень 10" with data 10 is appended, so
    // findData finds it and the level survives storing.
    if (status_int < 0 || status_int >= levels.size())
        comboAccess->addItem(QStringLiteral("Уровень %1 (задан в базе данных)").arg(status_int), status_int);
    comboAccess->setCurrentIndex(comboAccess->findData(status_int));
    // Deferred until the show has finished; when the name is disabled for editing oneself, the
    // password takes the focus.
    QTimer::singleShot(0, editUsername, [this] {
        if (editUsername->isEnabled())
            editUsername->setFocus();
        else
            editPassword->setFocus();
    });
}

void TfrmUserAdd::accept()
{
    // Blanks alone would name the anonymous account.
    if (editUsername->text().trimmed().isEmpty())
        return;
    // Refused now, with the reason, rather than made into an account nobody can log in with.
    if (const QString why = accountNameProblem(editUsername->text()); !why.isEmpty()) {
        Messages::warning(why);
        editUsername->setFocus();
        return;
    }
    // The last argument is true only for a new user, who needs a password; an edit may leave it
    // empty.
    if (const QString why = passwordProblem(editPassword->text(), !m_editing); !why.isEmpty()) {
        Messages::warning(why);
        editPassword->setFocus();
        return;
    }
    // With no store set the dialog accepts at once; a store that returns false keeps it open for
    // another try.
    if (m_store && !m_store(fields()))
        return;
    QDialog::accept();
}
