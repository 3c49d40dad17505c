/*
 * List window of the company's own companies with a search box. The add, edit and delete commands
 * are registered on the `ListController`, each with a predicate that decides whether it is
 * enabled, and they are offered by shortcut and context menu. The list's statement is rebuilt from
 * the search text and current order each time it is queried. `firstShow` checks that the table can
 * be read before the first query and enables adding only then. Add and edit go through the shared
 * `TfrmCompaniesAdd` dialog, and every command ends with `requery`.
 */
#include "frmcompanies.h"

#include "frmcompaniesadd.h"
#include "frmuniversal.h"
#include "services.h"
#include "storefailure.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

TfrmCompanies::TfrmCompanies(TfrmUniversal &universal, QWidget *parent)
    : ListWindow(universal, companiesListSpec(), parent)
{
    editSearch = new QLineEdit(this);
    editSearch->setClearButtonEnabled(true);
    editSearch->setObjectName(QStringLiteral("editSearch"));
    auto *searchLabel = new QLabel(QStringLiteral("Поиск:"), this);
    searchLabel->setBuddy(editSearch);
    auto *searchBar = new QHBoxLayout;
    searchBar->addWidget(searchLabel);
    searchBar->addWidget(editSearch, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(searchBar);
    layout->addWidget(grid(), 1);
    layout->addWidget(statusBar());
    // Column 3 is hidden in the grid.
    grid()->setColumnHidden(3, true); // "Создатель"

    ListController *l = list();
    // Edit and delete are enabled only while a row is current.
    const auto rows = [l] { return l->currentKey() != 0; };
    // Add stays disabled until `firstShow` finds the table readable.
    actCompaniesAdd = l->addCommand(this, {QStringLiteral("Добавить"), QKeySequence(Qt::Key_Insert), Right::Any,
                                           [this] { return m_open; }, [this] { addCompany(); }});
    actCompaniesEdit = l->addCommand(this, {QStringLiteral("Редактировать"), QKeySequence(Qt::Key_F4), Right::Any, rows,
                                            [this] { editCompany(); }});
    actCompaniesDelete = l->addCommand(this, {QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete), Right::Any, rows,
                                              [this] { deleteCompany(); }});
    grid()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu;
        menu.addActions({actCompaniesAdd, actCompaniesEdit, actCompaniesDelete});
        // The default action is shown in bold in the menu.
        menu.setDefaultAction(actCompaniesEdit);
        menu.exec(grid()->viewport()->mapToGlobal(pos));
    });
    // Going through the action means nothing happens while edit is disabled, because
    // `QAction::trigger` does nothing on a disabled action.
    connect(grid(), &QTableView::activated, this, [this] { actCompaniesEdit->trigger(); });

    // Typing in the search box re-queries after a 150 ms pause.
    l->setFilterDelay(SearchDelayMs);
    l->watch(editSearch);
    // The lambda reads the search text when the list queries, not when it is set.
    l->setStatement([this] { return companiesKeysQuery(editSearch->text(), list()->orderBy()); });
    connect(l, &ListController::listReady, this, &TfrmCompanies::listReady);
    connect(grid()->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfrmCompanies::updateCommands);
    resize(800, 450);
    // Sets the commands' initial enabled state before any row exists.
    updateCommands();
}

TfrmCompanies::~TfrmCompanies() = default;

void TfrmCompanies::firstShow()
{
    // With the table unreadable the window closes and `m_open` stays false.
    if (!companiesTableReadable(m_universal)) {
        Messages::error(QStringLiteral("Не найдена таблица компаний"));
        closeWindow();
        return;
    }
    m_open = true;
    requery();
}

void TfrmCompanies::childActivated()
{
    editSearch->setFocus();
}

void TfrmCompanies::addCompany()
{
    // -1 opens the dialog on a new company. A cancel gives nullopt, so 0 is passed.
    requery(TfrmCompaniesAdd::shared(m_universal)->ask(-1).value_or(0));
}

void TfrmCompanies::editCompany()
{
    const int key = list()->currentKey();
    if (key <= 0)
        return;
    // The dialog's result is ignored; the list is re-read either way.
    TfrmCompaniesAdd::shared(m_universal)->ask(key);
    requery();
}

void TfrmCompanies::deleteCompany()
{
    const int key = list()->currentKey();
    // With no current row, or when the user declines, nothing is deleted.
    if (!key || !Messages::confirm({.text = QStringLiteral("Удалить запись?"),
                                    .caption = QStringLiteral("Удаление"),
                                    .yesText = QStringLiteral("OK"),
                                    .noText = QStringLiteral("Отмена"),
                                    .yesIsDefault = true}))
        return;
    // The leading `::` calls the free store function, not this member.
    const StoreResult<> w = ::deleteCompany(m_universal, key);
    // A company deleted elsewhere meanwhile is simply gone from the list.
    if (w.status() == StoreStatus::Failed)
        showStoreError(w.error(), QStringLiteral("Не удалось удалить компанию: "));
    requery();
}
