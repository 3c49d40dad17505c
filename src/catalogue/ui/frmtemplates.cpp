/*
 * Builds the window that pairs the category tree with a grid of the current category's parameter
 * templates. CategoryCommands owns the category actions and reloads the tree. The tree's
 * currentCategoryChanged signal goes to categoryChanged, which writes the record number into the
 * first status panel and refills the grid through loadFields. The parameter actions live in
 * m_commands, whose enabled conditions read the tree's current record and the grid's current row,
 * so each handler calls updateActions and checks its action again before it acts. Nothing is read
 * until the first showing, after the database connection has been checked.
 */
#include "frmtemplates.h"

#include "childhost.h"
#include "frmcategorydialogs.h"
#include "frmuniversal.h"
#include "services.h"
#include "storefailure.h"
#include "uicategorycommands.h"
#include "uicategorytree.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Columns of the parameter grid. The two default-value columns are hidden but stay in the model,
// so editParameter can read them from the row.
QList<GridColumn<TemplateField>> fieldColumns()
{
    return {
        // The kind the program writes, in words; others as stored.
        {.title = QStringLiteral("Тип"),
         .display = [](const TemplateField &f) {
             // Only the stored kind "TEXT" is put into words; any other kind string is shown
             // unchanged.
             return QVariant(f.kind == QLatin1String("TEXT") ? QStringLiteral("Текст") : f.kind);
         }},
        {.title = QStringLiteral("Наименование"), .width = 174, .display = cellOf(&TemplateField::name)},
        {.title = QStringLiteral("Описание"), .width = 250, .display = cellOf(&TemplateField::description)},
        {.title = QStringLiteral("defaultvalue"), .display = cellOf(&TemplateField::defaultvalue), .hidden = true},
        {.title = QStringLiteral("defaultvalues"), .display = cellOf(&TemplateField::defaultvalues), .hidden = true},
    };
}

} // namespace

TfrmTemplates::TfrmTemplates(TfrmUniversal &db, QWidget *parent) : QWidget(parent), m_db(db)
{
    setWindowTitle(title());

    tree = new CategoryTreeView(this);
    tree->setObjectName(QStringLiteral("tree"));
    // The always-true predicate adds no owner condition, so the category commands here depend only
    // on their own checks.
    commands = new CategoryCommands(
        m_db, tree, [] { return true; }, this);
    commands->setObjectName(QStringLiteral("commands"));
    commands->setOrderedByName(true);

    // Category commands need a real current category, meaning a record number above zero. Field
    // commands also need a current grid row, so with an empty grid, edit and delete stay disabled.
    const auto category = [this] { return currentRecNo() > 0; };
    const auto field = [this] { return currentRecNo() > 0 && currentFieldRow() >= 0; };
    // Move mode is only a checkable toggle handed to the tree. No enabled condition is given, and
    // the tree reports the drops it gets to CategoryCommands.
    actMove = m_commands.add(this, {.caption = QStringLiteral("Включить перемещение"), .right = Right::Any,
                                    .checkable = true, .toggled = [this](bool on) { tree->setMoveMode(on); }});
    actCopyStructure = m_commands.add(this, {QStringLiteral("Скопировать структуру ..."), {}, Right::Any, category,
                                             [this] { copyStructure(); }});
    actParamAdd = m_commands.add(this, {QStringLiteral("Добавить параметр"), QKeySequence(Qt::CTRL | Qt::Key_Insert),
                                        Right::Any, category, [this] { addParameter(); }});
    actParamEdit = m_commands.add(this, {QStringLiteral("Изменить параметр"), QKeySequence(Qt::Key_F4), Right::Any,
                                         field, [this] { editParameter(); }});
    actParamDelete = m_commands.add(this, {QStringLiteral("Удалить параметр"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
                                           Right::Any, field, [this] { deleteParameter(); }});

    // The same four category actions are put in the "Шаблоны" menu, the tool bar and the tree's
    // context menu, so one enabled state governs all three.
    const QList<QAction *> categoryActions = {commands->actAdd, commands->actAddChild, commands->actRename,
                                              commands->actDelete};
    const QList<QAction *> paramActions = {actParamAdd, actParamEdit, actParamDelete};

    menuTemplates = new QMenu(QStringLiteral("Шаблоны"), this);
    menuTemplates->setObjectName(QStringLiteral("menuTemplates"));
    menuTemplates->setProperty("mergeIntoMainMenu", true);
    menuTemplates->addActions(categoryActions);
    menuParams = new QMenu(QStringLiteral("Параметры"), this);
    menuParams->setObjectName(QStringLiteral("menuParams"));
    menuParams->setProperty("mergeIntoMainMenu", true);
    menuParams->addActions(paramActions);

    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolBar->addActions(categoryActions);

    tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    tree->addActions(categoryActions);
    placeCommands(tree, {nullptr, actMove, actCopyStructure});
    // A double-click on a category starts renaming only if the rename action is enabled at that
    // moment.
    connect(tree, &QAbstractItemView::doubleClicked, this, [this] {
        if (commands->actRename->isEnabled())
            commands->actRename->trigger();
    });
    connect(tree, &CategoryTreeView::currentCategoryChanged, this, &TfrmTemplates::categoryChanged);

    m_fields = new GridModel<TemplateField>(fieldColumns(), this);
    // Rows are keyed by rec_no so that a reload can select a row by record number again;
    // loadFields, deleteParameter and neighbourKey rely on this.
    m_fields->setKey([](const TemplateField &f) { return f.rec_no; });
    grid = new ShortGrid(m_fields, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid->addActions(paramActions);
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] {
        if (actParamEdit->isEnabled())
            editParameter();
    });
    // Both the current cell and a model reset re-evaluate the actions, so edit and delete follow
    // whether a row is current.
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmTemplates::updateActions);
    connect(m_fields, &QAbstractItemModel::modelReset, this, &TfrmTemplates::updateActions);

    statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    // Fixed pixel widths of the three status panels. Of these, only panel 0, the category's record
    // number, is written in this file.
    const int widths[3] = {120, 100, 50};
    for (int i = 0; i < 3; ++i) {
        statusPanels[i] = new QLabel(this);
        statusPanels[i]->setObjectName(QStringLiteral("statusPanel%1").arg(i));
        statusPanels[i]->setTextFormat(Qt::PlainText);
        statusPanels[i]->setFixedWidth(widths[i]);
        statusBar->addWidget(statusPanels[i]);
    }

    // The tool bar spans the window: over the tree alone its four captions did not fit.
    auto *splitter = new QSplitter(this);
    splitter->addWidget(tree);
    splitter->addWidget(grid);
    // Stretch factor 1 on the grid gives it any extra width on resize. The tree starts at 260 of
    // the initial 800 pixels.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 540});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(splitter, 1);
    layout->addWidget(statusBar);
    resize(820, 480);

    // Runs before any category is loaded, so every command that needs a current category starts
    // disabled.
    updateActions();
}

TfrmTemplates::~TfrmTemplates() = default;

int TfrmTemplates::currentRecNo() const
{
    return tree->currentRecNo();
}

QList<TemplateField> TfrmTemplates::fields() const
{
    return m_fields->rows();
}

int TfrmTemplates::currentFieldRow() const
{
    return grid->currentRow();
}

void TfrmTemplates::updateActions()
{
    commands->updateActions();
    m_commands.update();
}

void TfrmTemplates::childActivated()
{
    grid->setFocus();
}

void TfrmTemplates::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The tree is read only on the first showing; later showings keep what is already loaded.
    if (m_shown)
        return;
    m_shown = true;
    // When connectedOrClose returns false, nothing is read and the tree stays empty.
    if (!connectedOrClose(m_db, this))
        return;
    // If the categories cannot be read, an error is shown and the window closes.
    if (!commands->reload()) {
        Messages::error(QStringLiteral("Не найдены требуемые таблицы или обнаружены ошибки"));
        closeWindow();
        return;
    }
    tree->selectFirst();
    if (currentRecNo() == 0) // an empty tree reports no change
        categoryChanged(0);
}

// The close is queued with a zero-delay timer so that it runs after the caller, such as showEvent,
// has returned.
void TfrmTemplates::closeWindow()
{
    // Inside the main window the frame is closed, so that no empty frame stays behind.
    QTimer::singleShot(0, this, [this] { closeChildWindow(this); });
}

void TfrmTemplates::categoryChanged(int recNo)
{
    // For a record number of 0 or less, the panel is blanked.
    statusPanels[0]->setText(recNo > 0 ? QString::number(recNo) : QString());
    loadFields(recNo);
}

void TfrmTemplates::loadFields(int recNo, int selectRecNo)
{
    // A record number of 0 or less means no category, so the grid is emptied. The modelReset
    // connection then re-evaluates the actions.
    if (recNo <= 0) {
        m_fields->setRows({});
        return;
    }
    // On failure the grid keeps what it showed.
    const auto rows = readTemplateFields(m_db, recNo);
    if (!rows)
        return;
    m_fields->setRows(*rows);
    // Makes current the row whose rec_no equals selectRecNo. The callers pass the record just
    // added or edited, or the neighbour of a deleted one.
    grid->setCurrentKeyOrFirst(selectRecNo, 1);
    updateActions();
}

void TfrmTemplates::copyStructure()
{
    // Re-evaluated here because the state may have changed since the action was last enabled.
    updateActions();
    const int source = currentRecNo();
    if (!actCopyStructure->isEnabled() || source <= 0)
        return;
    TfrmTemplateCopy *dialog = TfrmTemplateCopy::shared(m_db);
    dialog->setSource(source);
    if (dialog->exec() != QDialog::Accepted)
        return;
    // On success, copied holds the number shown in the message. The tree is reloaded so that it
    // reflects what the copy wrote.
    const StoreResult<int> copied = ::copyStructure(m_db, source, dialog->destination());
    if (showIfFailed(copied, CategoryCommands::writeFailedText()))
        return;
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
    // Even a failed add reloads the grid; valueOr(0) then passes 0 as the record to select.
    showIfFailed(recNo, CategoryCommands::writeFailedText());
    loadFields(category, recNo.valueOr(0));
}

void TfrmTemplates::editParameter()
{
    updateActions();
    const int row = currentFieldRow();
    if (!actParamEdit->isEnabled() || row < 0)
        return;
    const TemplateField field = m_fields->at(row);
    TfrmDefFieldsAdd *dialog = TfrmDefFieldsAdd::shared();
    dialog->clear();
    // The field's values go into the dialog in the order name, description, defaultvalues,
    // defaultvalue.
    dialog->setInput({field.name, field.description, field.defaultvalues, field.defaultvalue});
    if (dialog->exec() != QDialog::Accepted)
        return;
    // The parameter goes to the category selected now.
    const int category = currentRecNo();
    // If no category is current once the dialog closes, nothing is written.
    if (category <= 0)
        return;
    showIfFailed(editTemplateField(m_db, field.rec_no, category, dialog->input()), CategoryCommands::writeFailedText());
    loadFields(category, field.rec_no);
}

void TfrmTemplates::deleteParameter()
{
    updateActions();
    const int row = currentFieldRow();
    if (!actParamDelete->isEnabled() || row < 0)
        return;
    // The key is taken before the confirmation dialog, so it names the row that was current when
    // the command started.
    const int recNo = m_fields->keyAt(row);
    if (TfrmEffectDelete::shared()->exec() != QDialog::Accepted)
        return;
    showIfFailed(deleteTemplateField(m_db, recNo), CategoryCommands::writeFailedText());
    // The grid reloads even if the delete failed. The neighbour key is taken from the rows as they
    // were before the reload.
    loadFields(currentRecNo(), m_fields->neighbourKey(row));
}
