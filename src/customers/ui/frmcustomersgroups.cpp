// The customer window's group tree: reading it, keeping its position, the group commands.
#include "frmcustomers.h"

#include "frmcategorydialogs.h"
#include "services.h"
#include "storefailure.h"
#include "uicustomertree.h"

#include <QLineEdit>
#include <QSettings>

namespace {

// QSettings key shared by SaveTreePosition, which writes the selected tree path under it, and
// RestoreTreePosition, which reads it back in a later session.
QString settingsKey()
{
    return QStringLiteral("customers/currenttown");
}

// Runs a name dialog of the group tree. The dialogs serve other trees too: a group name's limit
// holds only while this one uses them.
bool execNameDialog(QDialog *dialog, QLineEdit *edit)
{
    // The dialog and its edit are shared, so the earlier limit is saved and put back after exec;
    // without that, other trees would keep the group-name limit.
    const int before = edit->maxLength();
    edit->setMaxLength(CustomerColumns::groupName);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    edit->setMaxLength(before);
    return accepted;
}

} // namespace

// On a failed read it returns false and leaves the tree untouched. On success it replaces the
// tree's groups, marks the groups as open and keeps the list just read in m_groupsJustRead.
bool TfrmCustomers::reloadGroups(bool follow)
{
    const StoreResult<QList<CustomerGroup>> groups = readCustomerGroups(m_universal);
    if (!groups)
        return false;
    // Taken before setGroups so that the comparison below can tell whether reloading moved the
    // selection.
    const int before = CatalogTree->currentRecNo();
    CatalogTree->setGroups(*groups);
    m_groupsOpen = true;
    m_groupsJustRead = *groups;
    // The selected group is gone: the list follows the group now selected.
    if (follow && CatalogTree->currentRecNo() != before) {
        SaveTreePosition();
        RestartSearchTimer();
    }
    return true;
}

void TfrmCustomers::SaveTreePosition()
{
    // The path is kept both in currenttown and in the settings, so it outlives the session.
    currenttown = CatalogTree->currentPath();
    QSettings().setValue(settingsKey(), currenttown);
}

void TfrmCustomers::RestoreTreePosition()
{
    // With nothing stored yet the value is invalid, and currenttown keeps whatever it held.
    const QVariant stored = QSettings().value(settingsKey());
    if (stored.isValid())
        currenttown = stored.toString();
    // m_restoring is true only while restorePath runs.
    m_restoring = true;
    CatalogTree->restorePath(currenttown);
    m_restoring = false;
}

int TfrmCustomers::count_customers()
{
    // Gives 0 while the groups are unread or no group is selected (record number 0 or less). A
    // negative result from countCustomers is treated by callers as an unknown count.
    return m_groupsOpen && CatalogTree->currentRecNo() > 0
               ? countCustomers(m_universal, CatalogTree->currentRecNo())
               : 0;
}

int TfrmCustomers::count_tree()
{
    return m_groupsOpen && CatalogTree->currentRecNo() > 0
               ? countSubgroups(m_universal, CatalogTree->currentRecNo())
               : 0;
}

void TfrmCustomers::addGroup(bool nested)
{
    // A nested group goes under the selected group, otherwise under that group's parent, so it
    // becomes a sibling. Any negative parent is passed on as 0.
    const int parent = nested ? CatalogTree->currentRecNo() : CatalogTree->currentParent();
    TfrmTemplateAdd *d = TfrmTemplateAdd::shared();
    if (!execNameDialog(d, d->nameEdit()))
        return;
    const StoreResult<int> made = addCustomerGroup(m_universal, d->nameEdit()->text(), std::max(parent, 0));
    // The tree is reloaded whether or not the add worked, but the new group is selected only when
    // a record number came back.
    showIfFailed(made, QStringLiteral("Не удалось добавить группу: "));
    reloadGroups();
    if (made)
        CatalogTree->selectRecNo(*made);
}

void TfrmCustomers::renameGroup()
{
    const int group = CatalogTree->currentRecNo();
    // The name shown before editing is passed to renameCustomerGroup together with the new one.
    const QString before = CatalogTree->currentName();
    TfrmEffectEdit *d = TfrmEffectEdit::shared();
    d->nameEdit()->setText(before);
    if (!execNameDialog(d, d->nameEdit()))
        return;
    afterRowWrite(renameCustomerGroup(m_universal, group, before, d->nameEdit()->text()));
    reloadGroups();
}

void TfrmCustomers::deleteGroup()
{
    const int group = CatalogTree->currentRecNo();
    // The checks run in order: customers, then subgroups, then confirmation. A positive count
    // warns, while a negative (unknown) count stops without a message.
    const int customers = count_customers();
    if (customers != 0) {
        if (customers > 0)
            Messages::warning(QStringLiteral("Нельзя удалять. Содержит записи о заказчиках"));
        return;
    }
    const int subgroups = count_tree();
    if (subgroups != 0) {
        if (subgroups > 0)
            Messages::warning(QStringLiteral("Нельзя удалять. Содержит дочерние элементы"));
        return;
    }
    if (TfrmEffectDelete::shared()->exec() != QDialog::Accepted)
        return;
    // The tree is reloaded only when the delete succeeded.
    if (deleteCustomerGroup(m_universal, group))
        reloadGroups();
}

void TfrmCustomers::emptyTrashGroup()
{
    // A record number of 0 or less means there is no trash group, so there is nothing to empty.
    if (basket_rec_no <= 0)
        return;
    // Gone for good, for every workstation: asked first.
    const int customers = countCustomers(m_universal, basket_rec_no);
    if (!Messages::confirm(
            {.text = QStringLiteral("Удалить безвозвратно все записи корзины (%1)?")
                         .arg(customers < 0 ? QStringLiteral("?") : QString::number(customers)),
             .caption = QStringLiteral("Удалить все")}))
        return;
    showIfFailed(emptyTrash(m_universal, basket_rec_no), QStringLiteral("Не удалось очистить корзину: "));
    // The customer list is refreshed even when emptying failed.
    RefreshCustomers();
}
