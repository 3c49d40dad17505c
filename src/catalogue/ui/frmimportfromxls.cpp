/*
 * Imports price rows from an Excel workbook into the catalogue in two steps. load() reads the
 * chosen sheet and row range into the preview model, using the column mapping from the settings
 * page. The user can then delete unwanted rows, and save() writes the rest either by article (no
 * category), into one category picked in the tree, or into categories named in a column. Three
 * flags, InProgress, m_saving and m_comparing, mark the phase that is running; while any is set,
 * loading, saving, deleting and comparing refuse to start, and setBusy disables the settings page.
 * Long runs pump events through keepGoing, so closing the dialog sets AbortProgress and stops
 * them.
 */
#include "frmimportfromxls.h"

#include "childhost.h"
#include "columnfit.h"
#include "dialogbuttons.h"
#include "frmuniversal.h"
#include "priceimportmodel.h"
#include "priceimportstore.h"
#include "services.h"
#include "uicategorytree.h"
#include "widgetutil.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Text of the status panel when nothing runs; load, save and the comparison put it back when they
// finish.
const QString idleCaption() { return QStringLiteral("Импорт из Excel"); }
// Prefixes a setting name for QSettings, so "_first" is stored under "ImportFromXLS._first".
QString key(const char *name) { return QStringLiteral("ImportFromXLS.") + QLatin1String(name); }

} // namespace

TfrmImportFromXLS::TfrmImportFromXLS(TfrmUniversal &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setWindowTitle(title());
    setFixedSize(860, 540);

    auto *fileLabel = new QLabel(QStringLiteral("Выберите файл для импорта"), this);
    ExcelFilenameEdit = new QLineEdit(this);
    ExcelFilenameEdit->setObjectName(QStringLiteral("ExcelFilenameEdit"));
    ExcelFilenameEdit->setReadOnly(true);
    fileLabel->setBuddy(ExcelFilenameEdit);
    btnChooseFile = new QPushButton(QStringLiteral("..."), this);
    btnChooseFile->setObjectName(QStringLiteral("btnChooseFile"));
    btnChooseFile->setToolTip(QStringLiteral("Выбрать файл"));
    btnChooseFile->setFixedWidth(32);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(ExcelFilenameEdit, 1);
    fileRow->addWidget(btnChooseFile);

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    pages->addTab(createCategoryPage(), QStringLiteral("Категория"));
    pages->addTab(createPreviewPage(), QStringLiteral("Предварительный просмотр"));

    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnLoad = new QPushButton(QStringLiteral("Загрузить"), this);
    btnSave = new QPushButton(QStringLiteral("Сохранить в базу"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // Enter loads from the settings page; on the preview it must not read the file again over
    // the rows the user has been weeding.
    btnLoad->setDefault(true);
    // With auto-default off, focusing Cancel or Save does not make Enter press it; Enter keeps
    // going to the default button.
    for (QPushButton *b : {btnCancel, btnSave})
        b->setAutoDefault(false);
    // Tab 0 is the settings page, so Load is the default only there and Enter on the preview page
    // presses nothing.
    connect(pages, &QTabWidget::currentChanged, this, [this](int page) { btnLoad->setDefault(page == 0); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addWidget(pages, 1);
    layout->addWidget(buttonBox(this, {{btnSave, QDialogButtonBox::AcceptRole}, {btnLoad, QDialogButtonBox::ActionRole}, {btnCancel, QDialogButtonBox::RejectRole}}));

    connect(btnChooseFile, &QPushButton::clicked, this, &TfrmImportFromXLS::chooseFile);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnLoad, &QPushButton::clicked, this, &TfrmImportFromXLS::load);
    connect(btnSave, &QPushButton::clicked, this, &TfrmImportFromXLS::save);
    connect(ExcelFilenameEdit, &QLineEdit::textChanged, this, &TfrmImportFromXLS::updateButtons);
    // rbNoCategory was checked before its toggled handler was connected, so the initial mode has
    // to be applied here; applyCategoryMode also touches the preview grid, so it must run after
    // both pages are built.
    applyCategoryMode();
    updateButtons();
}

TfrmImportFromXLS::~TfrmImportFromXLS() = default;

QWidget *TfrmImportFromXLS::createCategoryPage()
{
    auto *page = new QWidget(this);

    rbNoCategory = new QRadioButton(QStringLiteral("Не использовать категорию"), page);
    rbNoCategory->setObjectName(QStringLiteral("rbNoCategory"));
    auto *note = new QLabel(QStringLiteral("* Только для обновления с существующими артикулами оборудования "), page);
    note->setWordWrap(true);
    rbCommonCategory = new QRadioButton(QStringLiteral("Импорт в общую категорию"), page);
    rbCommonCategory->setObjectName(QStringLiteral("rbCommonCategory"));
    tree = new CategoryTreeView(page);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setAutoFillBackground(true);
    rbCategoryColumn = new QRadioButton(QStringLiteral("Категория в столбце"), page);
    rbCategoryColumn->setObjectName(QStringLiteral("rbCategoryColumn"));
    _category = new QLineEdit(page);
    _category->setObjectName(QStringLiteral("_category"));
    _category->setToolTip(QStringLiteral("Столбец с названием категории или путём «Раздел/Категория»"));
    rbNoCategory->setChecked(true);
    auto *left = new QVBoxLayout;
    left->addWidget(rbNoCategory);
    left->addWidget(note);
    left->addWidget(rbCommonCategory);
    left->addWidget(tree, 1);
    left->addWidget(rbCategoryColumn);
    left->addWidget(_category);

    auto *grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    // The index i is used for the field enum, settingEdits and statusLabels alike, so the three
    // stay aligned field by field.
    for (int i = 0; i < ImportFieldCount; ++i) {
        const ImportFieldInfo &info = importFieldInfo(ImportField(i));
        auto *caption = new QLabel(QString::fromUtf8(info.caption), page);
        auto *edit = new QLineEdit(page);
        edit->setObjectName(QLatin1String(info.setting));
        caption->setBuddy(edit);
        // The article column is the one mapping shown in bold, and it starts as column 1.
        if (info.field == ImportField::Article) {
            QFont bold = caption->font();
            bold.setBold(true);
            caption->setFont(bold);
            edit->setText(QStringLiteral("1"));
        }
        // Placeholder until evaluateSettings writes the status of the field's mapping.
        auto *status = new QLabel(QStringLiteral("------------------------------"), page);
        status->setMinimumWidth(230);
        status->setObjectName(QLatin1String(info.setting) + QLatin1String("Status"));
        settingEdits[size_t(i)] = edit;
        statusLabels[size_t(i)] = status;
        grid->addWidget(caption, i, 0);
        grid->addWidget(edit, i, 1);
        grid->addWidget(status, i, 2);
        connect(edit, &QLineEdit::textChanged, this, &TfrmImportFromXLS::evaluateSettings);
    }
    auto *mappingNote = new QLabel(QStringLiteral("* необходимо указать номера столбцов или общее статичное значение"), page);
    mappingNote->setWordWrap(true);

    _PageNo = new QLineEdit(QStringLiteral("1"), page);
    _PageNo->setObjectName(QStringLiteral("_PageNo"));
    _first = new QLineEdit(page);
    _first->setObjectName(QStringLiteral("_first"));
    _last = new QLineEdit(page);
    _last->setObjectName(QStringLiteral("_last"));
    auto *range = new QHBoxLayout;
    // Adds a caption and its narrow edit to the row with the sheet number and the row range.
    const auto labelled = [&](const QString &caption, QLineEdit *edit) {
        auto *l = new QLabel(caption, page);
        l->setBuddy(edit);
        edit->setMaximumWidth(70);
        range->addWidget(l);
        range->addWidget(edit);
    };
    labelled(QStringLiteral("Страница Excel"), _PageNo);
    labelled(QStringLiteral("Строки с"), _first);
    labelled(QStringLiteral("по"), _last);
    range->addStretch();

    auto *right = new QVBoxLayout;
    right->addLayout(grid);
    right->addWidget(mappingNote);
    right->addLayout(range);
    right->addStretch();

    auto *layout = new QHBoxLayout(page);
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);

    // toggled also fires for the button being switched off, so only the one switched on reacts;
    // each mode change therefore runs applyCategoryMode and evaluateSettings once.
    for (QRadioButton *rb : {rbNoCategory, rbCommonCategory, rbCategoryColumn})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on) {
                applyCategoryMode();
                evaluateSettings();
            }
        });
    connect(tree, &CategoryTreeView::currentCategoryChanged, this, &TfrmImportFromXLS::evaluateSettings);
    connect(_category, &QLineEdit::textChanged, this, &TfrmImportFromXLS::evaluateSettings);
    return page;
}

QWidget *TfrmImportFromXLS::createPreviewPage()
{
    auto *page = new QWidget(this);
    panel = new QLabel(idleCaption(), page);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setMinimumHeight(28);

    preview = new ImportPreviewModel(this);
    grid = new QTableView(page);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setModel(preview);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is fixed at the font height plus 6 pixels.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->setColumnWidth(ImportPreviewModel::ColArticle, 417);
    for (int c : {ImportPreviewModel::ColName, ImportPreviewModel::ColPrice, ImportPreviewModel::ColDeveloper,
                  ImportPreviewModel::ColComment})
        grid->setColumnWidth(c, 100);
    grid->setColumnWidth(ImportPreviewModel::ColCataloguePrice, 110);
    grid->setColumnWidth(ImportPreviewModel::ColCategory, 120);
    widenToTitles(grid);
    // Both columns start hidden; applyCategoryMode shows the category column in column mode, and
    // showCatalogueColumn shows the catalogue prices once they are read.
    grid->setColumnHidden(ImportPreviewModel::ColCataloguePrice, true);
    grid->setColumnHidden(ImportPreviewModel::ColCategory, true);

    // The key only in the grid: Delete edits the text fields elsewhere.
    actDeleteRow = m_commands.add(grid, {.caption = QStringLiteral("Удалить строку"), .shortcut = QKeySequence(Qt::Key_Delete),
                                         .right = Right::Any,
                                         .enabled = [this] {
                                             // Deleting needs a current row and no load, save or
                                             // comparison running, since all three work on the
                                             // preview rows.
                                             return grid->currentIndex().isValid() && !InProgress && !m_saving && !m_comparing;
                                         },
                                         .run = [this] { deleteRow(); },
                                         .context = Qt::WidgetShortcut});
    // The grid's context menu lists the grid's own actions.
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Save depends on the row count and Delete depends on the current row, so every change of
    // either re-evaluates the buttons and commands.
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfrmImportFromXLS::updateButtons);
    connect(preview, &QAbstractItemModel::modelReset, this, &TfrmImportFromXLS::updateButtons);
    connect(preview, &QAbstractItemModel::rowsRemoved, this, &TfrmImportFromXLS::updateButtons);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(panel);
    layout->addWidget(grid, 1);
    return page;
}

ImportSettings TfrmImportFromXLS::settings() const
{
    // Takes a snapshot of the edits as raw text; the category mode is Common or Column when that
    // radio is checked, otherwise None.
    ImportSettings s;
    for (int i = 0; i < ImportFieldCount; ++i)
        s.fields[size_t(i)] = settingEdits[size_t(i)]->text();
    s.pageNo = _PageNo->text();
    s.first = _first->text();
    s.last = _last->text();
    s.categoryMode = rbCommonCategory->isChecked()   ? ImportSettings::CategoryMode::Common
                     : rbCategoryColumn->isChecked() ? ImportSettings::CategoryMode::Column
                                                     : ImportSettings::CategoryMode::None;
    s.category = _category->text();
    return s;
}

// The tree takes part (with the info background) only while its mode is chosen.
void TfrmImportFromXLS::applyCategoryMode()
{
    const bool common = rbCommonCategory->isChecked();
    tree->setEnabled(common);
    QPalette p = tree->palette();
    // ToolTipBase marks the tree as active in common mode; otherwise it takes the button colour.
    const QColor back = common ? palette().color(QPalette::ToolTipBase) : palette().color(QPalette::Button);
    // The Disabled group is set too, because the tree is disabled in the other modes and would
    // otherwise keep the default base colour.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(g, QPalette::Base, back);
    tree->setPalette(p);
    _category->setEnabled(rbCategoryColumn->isChecked());
    grid->setColumnHidden(ImportPreviewModel::ColCategory, !rbCategoryColumn->isChecked());
    // A mode change can make the catalogue-price column apply, and may start the comparison.
    showCatalogueColumn();
}

void TfrmImportFromXLS::evaluateSettings()
{
    for (int i = 0; i < ImportFieldCount; ++i)
        statusLabels[size_t(i)]->setText(columnSettingStatus(ImportField(i), settingEdits[size_t(i)]->text()));
}

void TfrmImportFromXLS::updateButtons()
{
    const bool busy = InProgress || m_saving || m_comparing;
    btnLoad->setEnabled(!ExcelFilenameEdit->text().isEmpty() && !busy);
    btnSave->setEnabled(preview->rowCount() > 0 && !busy);
    m_commands.update();
    btnChooseFile->setEnabled(!busy);
}

void TfrmImportFromXLS::setBusy(bool busy)
{
    // Only the settings page and the file button are disabled; the preview page stays enabled so
    // its panel and grid can show progress.
    for (QWidget *w : {static_cast<QWidget *>(pages->widget(0)), static_cast<QWidget *>(btnChooseFile)})
        w->setEnabled(!busy);
    updateButtons();
}

bool TfrmImportFromXLS::keepGoing()
{
    // Lets clicks and the dialog's closing run during a long loop; done() sets AbortProgress, and
    // then this returns false.
    QCoreApplication::processEvents();
    return !AbortProgress;
}

void TfrmImportFromXLS::chooseFile()
{
    // The dialog opens in the folder of the current file; a cancelled dialog returns an empty
    // path, which leaves the field unchanged.
    const QString path = FileDialogs::openFileName(QStringLiteral("Выбрать файл"),
                                                   QFileInfo(ExcelFilenameEdit->text()).absolutePath(), fileFilter());
    if (!path.isEmpty())
        ExcelFilenameEdit->setText(path);
    // Next come the columns of the chosen workbook.
    settingEdits.front()->setFocus();
}

void TfrmImportFromXLS::load()
{
    // Load must not replace the rows while a save or comparison is reading them.
    if (InProgress || m_saving || m_comparing)
        return;
    AbortProgress = false;
    // Writing the trimmed text back fires textChanged, so the status labels are evaluated again on
    // the trimmed mappings.
    for (QLineEdit *e : settingEdits)
        e->setText(e->text().trimmed());

    QList<PreviewRow> rows;
    bool started = false;
    LoadHooks hooks;
    // Runs only once loadPreview actually starts reading. If it never runs, the old preview rows
    // and the current page stay as they were, and only a message is shown.
    hooks.started = [this, &started] {
        started = true;
        InProgress = true;
        setBusy(true);
        pages->setCurrentIndex(1);
        grid->hide();
        preview->clear();
    };
    hooks.status = [this](const QString &text) { panel->setText(text); };
    hooks.keepGoing = [this] { return keepGoing(); };
    const LoadResult r = loadPreview(ExcelFilenameEdit->text(), settings(), rows, hooks);
    // When the loader reports that the sheet number was reset, the field shows the sheet that was
    // used, 1.
    if (r.sheetReset)
        _PageNo->setText(QStringLiteral("1"));
    // Only a started load hid the grid and set the busy state, so only then are they undone.
    if (started) {
        preview->setRows(std::move(rows));
        panel->setText(idleCaption());
        grid->show();
        InProgress = false;
        setBusy(false);
        // The rows to weed out before saving; the settings page the focus was on is disabled
        // while loading.
        grid->setFocus();
    }
    if (!r.message.isEmpty())
        Messages::error(r.message);
    // Only a completed load leads to the comparison with the catalogue's prices.
    if (r.status == LoadResult::Status::Done)
        showCatalogueColumn();
}

// Beside the new prices, before saving by article: the catalogue's current ones.
void TfrmImportFromXLS::showCatalogueColumn()
{
    // Catalogue prices matter only when saving by article, that is, with no category.
    const bool byArticle = rbNoCategory->isChecked();
    // The comparison runs once per set of rows, never during another phase, and never before the
    // dialog is visible; this skips the call made from the constructor.
    if (byArticle && preview->rowCount() > 0 && !preview->catalogueRead() && !InProgress && !m_saving &&
        !m_comparing && isVisible()) {
        // The rows stay as they are meanwhile: nothing may load, save or delete.
        AbortProgress = false;
        m_comparing = true;
        setBusy(true);
        panel->setText(QStringLiteral("Сравнение с каталогом ..."));
        // The model's catalogue column is refreshed only when the lookup returns true; the panel
        // and busy state are restored either way.
        if (lookupCataloguePrices(m_db, preview->rowsForUpdate(), [this] { return keepGoing(); }))
            preview->refreshCatalogue();
        m_comparing = false;
        setBusy(false);
        panel->setText(idleCaption());
    }
    // The column is shown only in article mode and only after the catalogue prices have been read.
    grid->setColumnHidden(ImportPreviewModel::ColCataloguePrice, !(byArticle && preview->catalogueRead()));
}

void TfrmImportFromXLS::save()
{
    if (preview->rowCount() == 0 || InProgress || m_saving || m_comparing)
        return;
    const ImportSettings s = settings();
    // category stays 0 unless a single common category is used.
    int category = 0;
    if (s.categoryMode == ImportSettings::CategoryMode::Common) {
        // A record number of zero or below means no category is selected in the tree.
        category = tree->currentRecNo();
        if (category <= 0) {
            Messages::error(QStringLiteral("Выберите категорию в дереве"));
            return;
        }
    } else if (s.categoryMode == ImportSettings::CategoryMode::Column && s.category.trimmed().isEmpty()) {
        Messages::error(QStringLiteral("Укажите столбец с категорией"));
        return;
    }

    AbortProgress = false;
    m_saving = true;
    setBusy(true);
    // The rows are copied before saving, so the save works on the list as it stood when it
    // started.
    const QList<PreviewRow> rows = preview->rows();
    grid->setCurrentIndex(preview->index(0, 0));
    // Above 100 rows the grid is hidden during the save; it is shown again afterwards whatever the
    // size.
    if (rows.size() > 100)
        grid->hide();
    SaveHooks hooks;
    hooks.status = [this](const QString &text) { panel->setText(text); };
    hooks.keepGoing = [this] { return keepGoing(); };
    const bool byArticle = s.categoryMode == ImportSettings::CategoryMode::None;
    // The audit record carries the workbook's file name without its folder, plus the number of
    // rows sent.
    const ImportAudit audit{QFileInfo(ExcelFilenameEdit->text()).fileName(), int(rows.size())};
    const SaveResult r = byArticle ? saveByArticle(m_db, rows, s, hooks, audit)
                                   : saveIntoCategory(m_db, rows, s, category, hooks, audit);
    // A failure to write the audit log is reported before the row failures and the summary.
    if (!r.logError.isEmpty())
        Messages::error(r.logError);
    grid->show();
    panel->setText(idleCaption());
    m_saving = false;
    setBusy(false);

    if (!r.failures.isEmpty())
        Messages::error(rowFailuresMessage(byArticle ? QStringLiteral("Ошибка обработки frmImportFromXLS.DoUpdateWithoutCategory")
                                                     : QStringLiteral("Ошибка сохранения"),
                                           r.failures));
    // The summary is always shown, even after failures; the category summary also depends on
    // whether categories came from a column.
    Messages::information(byArticle ? articleSaveMessage(r)
                                    : categorySaveMessage(r, s.categoryMode == ImportSettings::CategoryMode::Column));
    // Done only when prices were compared beforehand and the save changed at least one row; then
    // showCatalogueColumn decides from catalogueRead whether to look the prices up again.
    if (byArticle && preview->catalogueRead() && r.changed > 0) {
        // The catalogue's prices are the new ones now.
        for (PreviewRow &row : preview->rowsForUpdate())
            row.catalogueItems = -1;
        showCatalogueColumn();
    }
}

void TfrmImportFromXLS::deleteRow()
{
    if (InProgress || m_saving || m_comparing)
        return;
    const int row = grid->currentIndex().row();
    // After the removal, the current row stays at the same index, or moves to the new last row.
    // For example, deleting index 4 of 5 rows leaves 4 rows, so min(4, 3) selects index 3.
    preview->removeRowAt(row);
    if (preview->rowCount() > 0)
        grid->setCurrentIndex(preview->index(std::min(row, preview->rowCount() - 1), 0));
    updateButtons();
}

void TfrmImportFromXLS::ReadSettings()
{
    QSettings st;
    // If the settings store reports an error, nothing is read and every field keeps its value.
    if (st.status() != QSettings::NoError) {
        Messages::error(QStringLiteral("Ошибка чтения реестра"));
        return;
    }
    // Only stored keys overwrite a field, so on a first run defaults such as the article column 1
    // and sheet 1 stay.
    const auto read = [&st](const char *name, QLineEdit *edit) {
        if (st.contains(key(name)))
            edit->setText(st.value(key(name)).toString());
    };
    read("_first", _first);
    read("_last", _last);
    read("_pageno", _PageNo);
    read("_category", _category);
    read("ExcelFilenameEdit", ExcelFilenameEdit);
    for (int i = 0; i < ImportFieldCount; ++i)
        read(importFieldInfo(ImportField(i)).setting, settingEdits[size_t(i)]);
    // A stored true switches to column mode; false leaves whichever radio is checked now.
    if (st.contains(key("CategorySourced")) && st.value(key("CategorySourced")).toBool())
        rbCategoryColumn->setChecked(true);
}

void TfrmImportFromXLS::WriteSettings()
{
    QSettings st;
    st.setValue(key("_first"), _first->text());
    st.setValue(key("_last"), _last->text());
    st.setValue(key("_pageno"), _PageNo->text());
    st.setValue(key("_category"), _category->text());
    st.setValue(key("ExcelFilenameEdit"), ExcelFilenameEdit->text());
    for (int i = 0; i < ImportFieldCount; ++i)
        st.setValue(key(importFieldInfo(ImportField(i)).setting), settingEdits[size_t(i)]->text());
    st.setValue(key("CategorySourced"), rbCategoryColumn->isChecked());
    // The status is checked after sync, so failures to write to the store are reported.
    st.sync();
    if (st.status() != QSettings::NoError)
        Messages::error(QStringLiteral("Ошибка записи реестра"));
}

void TfrmImportFromXLS::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The settings are re-read on every show, before the database connection is checked.
    ReadSettings();
    // When connectedOrClose returns false, nothing else is prepared for this show.
    if (!connectedOrClose(m_db, this))
        return;
    pages->setCurrentIndex(0);
    applyCategoryMode();
    // The tree is rebuilt from the database, so the category chosen before is re-selected by
    // record number, or the first one is selected if it no longer exists.
    const int current = tree->currentRecNo();
    tree->setCategories(readImportCategories(m_db).valueOr({}));
    if (!tree->selectRecNo(current))
        tree->selectFirst();
    InProgress = false;
    // A remembered name that no longer names a file is cleared; through textChanged, this also
    // disables Load.
    if (!ExcelFilenameEdit->text().isEmpty() && !QFileInfo(ExcelFilenameEdit->text()).isFile())
        ExcelFilenameEdit->clear();
    evaluateSettings();
    updateButtons();
    // The file box is chosen through "…", the mapping is typed.
    QTimer::singleShot(0, settingEdits.front(), [this] { settingEdits.front()->setFocus(); });
}

void TfrmImportFromXLS::done(int result)
{
    // The settings are saved on every close, and setting AbortProgress makes a loop that is still
    // running in keepGoing stop.
    WriteSettings();
    AbortProgress = true;
    QDialog::done(result);
}
