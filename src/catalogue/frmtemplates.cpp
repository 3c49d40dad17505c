/*
 * Shows template categories in a tree beside a grid of the parameters of the current category, and
 * adds, edits and deletes those parameters and copies a category's structure. Category handling
 * comes from CategoryCommands, while tree changes flow through categoryChanged into loadFields,
 * which refills TemplateFieldModel from readTemplateFields and reselects a row by record number.
 * Each parameter command first calls updateActions and rechecks its action, then runs a shared
 * dialog, writes through a store function and reloads the grid. Loading waits for the first
 * showEvent, which checks the connection and closes the window if the category tables cannot be
 * read.
 */
#include "frmtemplates.h"

#include "childhost.h"
#include "frmcategorydialogs.h"
#include "frmuniversal.h"
#include "services.h"
#include "storefailure.h"
#include "uicategorycommands.h"
#include "uicategorytree.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

// Read-only table over a plain list of template fields; the list is public so the window can read
// the field behind a grid row by its row number.
class TemplateFieldModel final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    QList<TemplateField> rows;

    void setRows(QList<TemplateField> r)
    {
        // A full reset makes views drop their current index, and the modelReset signal is
        // connected to updateActions, so the edit and delete actions follow every reload.
        beginResetModel();
        rows = std::move(r);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat table: indexes with a valid parent have no rows.
        return parent.isValid() ? 0 : int(rows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // Only display text is given; the index must come from this model, since at() is not
        // range-checked against a foreign row.
        const TemplateField &f = rows.at(index.row());
        switch (index.column()) {
        case 0:
            // The kind the program writes, in words; others as stored.
            return f.kind == QLatin1String("TEXT") ? QStringLiteral("Текст") : f.kind;
        case 1:
            return f.name;
        case 2:
            return f.description;
        case 3:
            return f.defaultvalue;
        default:
            // Column 4, the last of the five.
            return f.defaultvalues;
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        // Sections 3 and 4 keep their raw names because the window hides those columns.
        static const QStringList titles = {QStringLiteral("Тип"), QStringLiteral("Наименование"),
                                           QStringLiteral("Описание"), QStringLiteral("defaultvalue"),
                                           QStringLiteral("defaultvalues")};
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return titles.at(section);
        return QAbstractTableModel::headerData(section, o, role);
    }
};

namespace {

QAction *separator(QObject *parent)
{
    // A bare action with the separator flag, so it can sit in an action list such as a context
    // menu.
    auto *a = new QAction(parent);
    a->setSeparator(true);
    return a;
}

} // namespace

TfrmTemplates::TfrmTemplates(TfrmUniversal &db, QWidget *parent) : QWidget(parent), m_db(db)
{
    setWindowTitle(title());

    tree = new CategoryTreeView(this);
    tree->setObjectName(QStringLiteral("tree"));
    commands = new CategoryCommands(
        m_db, tree, [] { return true; }, this);
    commands->setOrderedByName(true);

    // Builds a window action; when a key is given, the action is also added to this widget, so its
    // shortcut fires only while focus is inside this window.
    const auto action = [this](const QString &text, const QKeySequence &key, void (TfrmTemplates::*slot)()) {
        auto *a = new QAction(text, this);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    actMove = new QAction(QStringLiteral("Включить перемещение"), this);
    actMove->setCheckable(true);
    // Toggling feeds the tree's move mode directly, with no slot of this window in between.
    connect(actMove, &QAction::toggled, tree, &CategoryTreeView::setMoveMode);
    actCopyStructure = action(QStringLiteral("Скопировать структуру ..."), {}, &TfrmTemplates::copyStructure);
    actParamAdd = action(QStringLiteral("Добавить параметр"), QKeySequence(Qt::CTRL | Qt::Key_Insert),
                         &TfrmTemplates::addParameter);
    actParamEdit =
        action(QStringLiteral("Изменить параметр"), QKeySequence(Qt::Key_F4), &TfrmTemplates::editParameter);
    actParamDelete = action(QStringLiteral("Удалить параметр"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
                            &TfrmTemplates::deleteParameter);

    // The same action objects go to the menu, tool bar and tree context menu, so enabling or
    // disabling one changes it everywhere.
    const QList<QAction *> categoryActions = {commands->actAdd, commands->actAddChild, commands->actRename,
                                              commands->actDelete};
    const QList<QAction *> paramActions = {actParamAdd, actParamEdit, actParamDelete};

    menuTemplates = new QMenu(QStringLiteral("Шаблоны"), this);
    menuTemplates->setProperty("mergeIntoMainMenu", true);
    menuTemplates->addActions(categoryActions);
    menuParams = new QMenu(QStringLiteral("Параметры"), this);
    menuParams->setProperty("mergeIntoMainMenu", true);
    menuParams->addActions(paramActions);

    toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolBar->addActions(categoryActions);

    tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    tree->addActions(categoryActions);
    tree->addActions({separator(this), actMove, actCopyStructure});
    connect(tree, &QAbstractItemView::doubleClicked, this, [this] {
        // Double-click renames only when the rename command currently allows it.
        if (commands->actRename->isEnabled())
            commands->renameCategory();
    });
    connect(tree, &CategoryTreeView::currentCategoryChanged, this, &TfrmTemplates::categoryChanged);

    m_fields = new TemplateFieldModel(this);
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setModel(m_fields);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->setColumnWidth(0, 100);
    grid->setColumnWidth(1, 174);
    grid->setColumnWidth(2, 250);
    // The default-value columns are loaded but kept hidden.
    grid->setColumnHidden(3, true);
    grid->setColumnHidden(4, true);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid->addActions(paramActions);
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] {
        if (actParamEdit->isEnabled())
            editParameter();
    });
    // Moving the current grid row re-runs updateActions, so edit and delete follow it.
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmTemplates::updateActions);
    connect(m_fields, &QAbstractItemModel::modelReset, this, &TfrmTemplates::updateActions);

    statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    // Three fixed-width panels; only the first is written here, with the category number.
    const int widths[3] = {120, 100, 50};
    for (int i = 0; i < 3; ++i) {
        statusPanels[i] = new QLabel(this);
        statusPanels[i]->setTextFormat(Qt::PlainText);
        statusPanels[i]->setFixedWidth(widths[i]);
        statusBar->addWidget(statusPanels[i]);
    }

    // The tool bar spans the window: over the tree alone its four captions did not fit.
    auto *splitter = new QSplitter(this);
    splitter->addWidget(tree);
    splitter->addWidget(grid);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 540});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(splitter, 1);
    layout->addWidget(statusBar);
    resize(820, 480);

    updateActions();
}

TfrmTemplates::~TfrmTemplates() = default;

int TfrmTemplates::currentRecNo() const
{
    return tree->currentRecNo();
}

QList<TemplateField> TfrmTemplates::fields() const
{
    return m_fields->rows;
}

int TfrmTemplates::currentFieldRow() const
{
    const QModelIndex index = grid->currentIndex();
    // -1 means no current parameter row.
    return index.isValid() ? index.row() : -1;
}

void TfrmTemplates::updateActions()
{
    commands->updateActions();
    // Record numbers above zero mean a category is selected; zero means none.
    const bool category = currentRecNo() > 0;
    // A parameter can be edited or deleted only inside a selected category.
    const bool field = category && currentFieldRow() >= 0;
    actMove->setEnabled(true);
    actCopyStructure->setEnabled(category);
    actParamAdd->setEnabled(category);
    actParamEdit->setEnabled(field);
    actParamDelete->setEnabled(field);
}

void TfrmTemplates::childActivated()
{
    grid->setFocus();
}

void TfrmTemplates::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The load runs on the first show only; later shows, such as restoring the window, keep the
    // current state.
    if (m_shown)
        return;
    m_shown = true;
    if (!connectedOrClose(m_db, this))
        return;
    if (!commands->reload()) {
        Messages::error(QStringLiteral("Не найдены требуемые таблицы или обнаружены ошибки"));
        closeWindow();
        return;
    }
    tree->selectFirst();
    if (currentRecNo() == 0) // an empty tree reports no change
        categoryChanged(0);
}

void TfrmTemplates::closeWindow()
{
    // Inside the main window the frame is closed, so that no empty frame stays behind.
    QTimer::singleShot(0, this, [this] {
        if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
            frame->close();
        else
            close();
    });
}

void TfrmTemplates::categoryChanged(int recNo)
{
    statusPanels[0]->setText(recNo > 0 ? QString::number(recNo) : QString());
    loadFields(recNo);
}

void TfrmTemplates::loadFields(int recNo, int selectRecNo)
{
    // A non-positive number empties the grid; updateActions then runs through the model reset.
    if (recNo <= 0) {
        m_fields->setRows({});
        return;
    }
    // On failure the grid keeps what it showed.
    const auto rows = readTemplateFields(m_db, recNo);
    if (!rows)
        return;
    m_fields->setRows(*rows);
    // Row 0 is the fallback; the loop picks the row whose rec_no equals selectRecNo, the last one
    // if several match. With rec_no 7, 9, 12 and selectRecNo 9 the row is 1; with selectRecNo 0 it
    // stays 0.
    int row = 0;
    for (int i = 0; i < rows->size(); ++i)
        if (rows->at(i).rec_no == selectRecNo)
            row = i;
    if (!rows->isEmpty())
        grid->setCurrentIndex(m_fields->index(row, 1));
    updateActions();
}

void TfrmTemplates::copyStructure()
{
    // Actions are refreshed first, so a shortcut cannot run with a stale enabled state.
    updateActions();
    const int source = currentRecNo();
    if (!actCopyStructure->isEnabled() || source <= 0)
        return;
    TfrmTemplateCopy *dialog = TfrmTemplateCopy::shared(m_db);
    // The dialog instance is shared, so the source is set anew each time and dst_id is read only
    // after acceptance.
    dialog->src_id = source;
    if (dialog->exec() != QDialog::Accepted)
        return;
    // The leading scope operator calls the store function, not this member of the same name.
    const StoreResult<int> copied = ::copyStructure(m_db, source, dialog->dst_id);
    if (showIfFailed(copied, CategoryCommands::writeFailedText()))
        return;
    // After a successful copy the tree is reloaded to show the copied categories, and the message
    // reports the returned count.
    commands->reload();
    Messages::information(QStringLiteral("Структура скопирована: ") + QString::number(*copied));
}

void TfrmTemplates::addParameter()
{
    updateActions();
    const int category = currentRecNo();
    if (!actParamAdd->isEnabled() || category <= 0)
        return;
    TfrmDefFieldsAdd *dialog = TfrmDefFieldsAdd::shared();
    dialog->clear();
    if (dialog->exec() != QDialog::Accepted)
        return;
    const StoreResult<int> recNo = addTemplateField(m_db, category, dialog->input());
    showIfFailed(recNo, CategoryCommands::writeFailedText());
    // On failure valueOr gives 0, so the grid reloads with its first row current; on success the
    // new parameter is selected.
    loadFields(category, recNo.valueOr(0));
}

void TfrmTemplates::editParameter()
{
    updateActions();
    const int row = currentFieldRow();
    if (!actParamEdit->isEnabled() || row < 0)
        return;
    // Copied so its rec_no outlives the grid reload further down.
    const TemplateField field = m_fields->rows.at(row);
    TfrmDefFieldsAdd *dialog = TfrmDefFieldsAdd::shared();
    dialog->clear();
    dialog->setInput({field.name, field.description, field.defaultvalues, field.defaultvalue});
    if (dialog->exec() != QDialog::Accepted)
        return;
    // The parameter goes to the category selected now.
    const int category = currentRecNo();
    if (category <= 0)
        return;
    // The grid reloads even after a failed write and reselects the edited parameter by its record
    // number.
    showIfFailed(editTemplateField(m_db, field.rec_no, category, dialog->input()), CategoryCommands::writeFailedText());
    loadFields(category, field.rec_no);
}

void TfrmTemplates::deleteParameter()
{
    updateActions();
    const int row = currentFieldRow();
    if (!actParamDelete->isEnabled() || row < 0)
        return;
    // The record number is taken before the confirmation dialog.
    const int recNo = m_fields->rows.at(row).rec_no;
    if (TfrmEffectDelete::shared()->exec() != QDialog::Accepted)
        return;
    showIfFailed(deleteTemplateField(m_db, recNo), CategoryCommands::writeFailedText());
    // The neighbour is chosen from the rows still loaded: the following row, else the previous
    // one, else 0. With rec_no 4, 5, 6, deleting 5 selects 6, deleting 6 selects 5, and deleting a
    // single row gives 0.
    const int next = row + 1 < m_fields->rowCount() ? m_fields->rows.at(row + 1).rec_no
                                                    : (row > 0 ? m_fields->rows.at(row - 1).rec_no : 0);
    // The category is read again here rather than kept from before the dialog.
    loadFields(currentRecNo(), next);
}
