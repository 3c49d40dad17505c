/*
 * Two chooser dialogs follow the same steps. On each exec they check the connection, refill an
 * editable list with names read for customer_rec_no, preset its text and run modally. The caller
 * binds the database through shared(), then sets customer_rec_no and the preset field before
 * exec(). The legal-name dialog copies the final text into jur_name on accept, while the contact
 * dialog leaves the choice in ContactList.
 */
#include "frmcustomerchoosers.h"

#include "childhost.h"
#include "contactstore.h"
#include "dialogbuttons.h"
#include "frmcustomerdialogs.h"
#include "frmuniversal.h"
#include "widgetutil.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Puts the editable combo, 380 wide, and the OK/Cancel buttons in one vertical layout, and returns
// the OK button through ok.
QComboBox *chooserList(QDialog *dialog, const QString &caption, QPushButton **ok)
{
    dialog->setWindowTitle(caption);
    QComboBox *list = editableCombo(dialog, {}, 380);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(list);
    *ok = addOkCancelButtons(dialog, layout).ok;
    return list;
}

// Replaces the list's entries; a failed query leaves it empty.
void fill(QComboBox *list, const std::optional<QStringList> &items)
{
    list->clear();
    list->addItems(items.value_or(QStringList()));
}

} // namespace

TfrmJurSelect::TfrmJurSelect(QWidget *parent) : QDialog(parent)
{
    JurList = chooserList(this, QStringLiteral("Выбрать юридическое лицо"), &btnOk);
    JurList->lineEdit()->setMaxLength(JurColumns::name_uri);
}

TfrmJurSelect *TfrmJurSelect::shared(TfrmUniversal &db)
{
    auto *d = sharedDialog<TfrmJurSelect>();
    // The database is rebound on every call, so exec reads from the one passed last.
    d->m_db = &db;
    return d;
}

int TfrmJurSelect::exec()
{
    // Without a bound database or a connection, the dialog is not shown and the result is
    // Rejected.
    if (!m_db || !connectedOrSay(*m_db))
        return QDialog::Rejected;
    fill(JurList, jurNames(*m_db, customer_rec_no));
    // Index -1 clears the selection so that the preset shows as typed text, even when it is not in
    // the list.
    JurList->setCurrentIndex(-1);
    JurList->setEditText(jur_name);
    focusWhenShown(JurList);
    return QDialog::exec();
}

void TfrmJurSelect::accept()
{
    jur_name = JurList->currentText();
    QDialog::accept();
}

TfrmContactSelect::TfrmContactSelect(QWidget *parent) : QDialog(parent)
{
    ContactList = chooserList(this, QStringLiteral("Выберите контактное лицо"), &btnOk);
    ContactList->lineEdit()->setMaxLength(ContactColumns::name);
}

TfrmContactSelect *TfrmContactSelect::shared(TfrmUniversal &db)
{
    auto *d = sharedDialog<TfrmContactSelect>();
    d->m_db = &db;
    return d;
}

int TfrmContactSelect::exec()
{
    if (!m_db || !connectedOrSay(*m_db))
        return QDialog::Rejected;
    fill(ContactList, contactNames(*m_db, customer_rec_no));
    const int at = ContactList->findText(customer_name, Qt::MatchExactly);
    ContactList->setCurrentIndex(at);
    // When customer_name is not among the contacts, at is -1, so nothing is selected and the text
    // is cleared.
    if (at < 0)
        ContactList->setEditText(QString());
    focusWhenShown(ContactList);
    return QDialog::exec();
}
