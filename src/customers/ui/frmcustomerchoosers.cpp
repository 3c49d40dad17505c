/*
 * Builds the two chooser dialogs on one layout: an editable combo box filled with the customer's
 * legal names or contact names, then OK and Cancel. choose() needs the database handed in by
 * shared(). It checks the connection, refills the list on every call, sets the start text, runs
 * the dialog modally and returns the combo's text, so a typed name that is not in the list comes
 * back as well. A failed read leaves the list empty, but the dialog still opens.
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

QComboBox *chooserList(QDialog *dialog, const QString &caption, const QString &name)
{
    dialog->setWindowTitle(caption);
    // The combo takes typed text as well as entries; 380 is passed to editableCombo with no items.
    QComboBox *list = editableCombo(dialog, {}, 380);
    list->setObjectName(name);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(list);
    // Object names let the widgets be found by name, as in the other customer dialogs.
    addOkCancelButtons(dialog, layout).ok->setObjectName(QStringLiteral("btnOk"));
    return list;
}

// Replaces the list's entries; a failed query leaves it empty.
void fill(QComboBox *list, const StoreResult<QStringList> &items)
{
    list->clear();
    list->addItems(items.valueOr({}));
}

} // namespace

TfrmJurSelect::TfrmJurSelect(QWidget *parent) : QDialog(parent)
{
    JurList = chooserList(this, QStringLiteral("Выбрать юридическое лицо"), QStringLiteral("JurList"));
    JurList->lineEdit()->setMaxLength(JurColumns::name_uri);
}

TfrmJurSelect *TfrmJurSelect::shared(TfrmUniversal &db)
{
    auto *d = sharedDialog<TfrmJurSelect>();
    d->m_db = &db;
    return d;
}

std::optional<QString> TfrmJurSelect::choose(int customer, const QString &preset)
{
    // Without the database from shared(), or without a connection, nothing is shown and nothing is
    // returned.
    if (!m_db || !connectedOrSay(*m_db))
        return std::nullopt;
    fill(JurList, jurNames(*m_db, customer));
    // No entry is selected, so the legal-name preset stands as typed text even when it is not in
    // the list.
    JurList->setCurrentIndex(-1);
    JurList->setEditText(preset);
    focusWhenShown(JurList);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return JurList->currentText();
}

TfrmContactSelect::TfrmContactSelect(QWidget *parent) : QDialog(parent)
{
    ContactList = chooserList(this, QStringLiteral("Выберите контактное лицо"), QStringLiteral("ContactList"));
    ContactList->lineEdit()->setMaxLength(ContactColumns::name);
}

TfrmContactSelect *TfrmContactSelect::shared(TfrmUniversal &db)
{
    auto *d = sharedDialog<TfrmContactSelect>();
    d->m_db = &db;
    return d;
}

std::optional<QString> TfrmContactSelect::choose(int customer, const QString &preset)
{
    if (!m_db || !connectedOrSay(*m_db))
        return std::nullopt;
    fill(ContactList, contactNames(*m_db, customer));
    // The contact preset is only kept when an entry matches it exactly; a preset that matches none
    // opens with an empty field.
    const int at = ContactList->findText(preset, Qt::MatchExactly);
    ContactList->setCurrentIndex(at);
    if (at < 0)
        ContactList->setEditText(QString());
    focusWhenShown(ContactList);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // The edit text is returned, which is the selected entry or whatever was typed over it.
    return ContactList->currentText();
}
