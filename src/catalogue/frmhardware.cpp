/*
 * A window for browsing and editing hardware items: a category tree with an all/selected switch on
 * the left, a search line and manufacturer box above a grid on the right. Every change to these
 * inputs funnels into requery(), which builds a filter, hands the keys query to one BackgroundKeys
 * child and, when the keys arrive, resets the model; HardwareListModel then reads rows for the
 * keys in blocks through KeyedRows. Writes go through helper functions and are followed by a
 * requery, or by forget() on the changed keys so their rows are read again. Actions are enabled
 * from session().useractive, and the add, copy, edit, delete and move handlers also recheck their
 * action.
 */
#include "frmhardware.h"

#include "backgroundkeys.h"
#include "filestore.h"
#include "formats.h"
#include "frmhardwareadd.h"
#include "frmhardwaremove.h"
#include "frmuniversal.h"
#include "hardwarefields.h"
#include "imageprocess.h"
#include "keyedrows.h"
#include "services.h"
#include "session.h"
#include "templatestore.h"
#include "uicategorycommands.h"
#include "uicategorytree.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// field is the sort name put into the filter, title the header text, width the starting pixel
// width; the order must match the column switch in HardwareListModel::data.
struct Column
{
    const char *field;
    const char *title;
    int width;
};
const Column Columns[] = {{"article", "Артикул", 135}, {"name", "Наименование", 199}, {"details", "Описание", 166},
                          {"comment", "Примечание", 111}, {"price", "Стоимость", 92}, {"developer", "Производитель", 111}};
constexpr int ColumnCount = int(std::size(Columns));

// Grid layouts are kept per user in settings.ini beside the other settings.
QSettings layoutSettings()
{
    // Opened fresh at each use; a QSettings written in closeEvent saves when it goes out of scope.
    return QSettings(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/settings.ini"),
                     QSettings::IniFormat);
}

} // namespace

// The list's keys; the rows are read in blocks as the view shows them.
class HardwareListModel final : public QAbstractTableModel
{
public:
    // The first lambda loads rows for a batch of keys and yields an empty list when the query
    // fails; the second gives KeyedRows each row's key.
    HardwareListModel(TfrmUniversal &db, QObject *parent)
        : QAbstractTableModel(parent),
          m_rows([&db](const QList<int> &keys) { return queryHardwareByKeys(db, keys).value_or(QList<HardwareRow>()); },
                 [](const HardwareRow &h) { return h.rec_no; })
    {
    }

    const QList<int> &keys() const { return m_rows.keys(); }
    void setKeys(QList<int> k)
    {
        // A reset drops the view's selection and current index; the ready handler in requery
        // restores the current row.
        beginResetModel();
        m_rows.setKeys(std::move(k));
        endResetModel();
    }
    // Used after a write so that row is read again when next shown; the key list and row count
    // stay as they are, and editItem repaints the viewport itself.
    void forget(int key) { m_rows.forget(key); }
    // May be null while a row's data is not available; data() then shows the row blank.
    const HardwareRow *row(int r) const { return m_rows.at(r); }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows.size(); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Price is right-aligned and manufacturer centred; other columns keep the default.
        if (role == Qt::TextAlignmentRole) {
            if (index.column() == 4)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            if (index.column() == 5)
                return int(Qt::AlignCenter);
            return {};
        }
        // The tooltip shows the same text, except the description, whose tooltip keeps its line
        // breaks while the cell shows it simplified to one line.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        const HardwareRow *h = row(index.row());
        if (!h)
            return {};
        switch (index.column()) {
        case 0:
            return h->article;
        case 1:
            return h->name;
        case 2:
            return role == Qt::DisplayRole ? h->details.simplified() : h->details;
        case 3:
            return h->comment;
        case 4:
            // An empty price stays blank; otherwise formatMoney of the number plus the currency,
            // so "1500" with "RUB" gives formatMoney(1500) + " RUB".
            return h->price.isEmpty() ? QString() : formatMoney(h->price.toDouble()) + QLatin1Char(' ') + h->valuta;
        default:
            return h->developer;
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        // section indexes Columns directly; horizontal sections never exceed ColumnCount.
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return QString::fromUtf8(Columns[section].title);
        return QAbstractTableModel::headerData(section, o, role);
    }

private:
    KeyedRows<HardwareRow> m_rows;
};

// Builds widgets and wires signals but runs no query; the first load happens in firstShow() after
// the connection is checked.
TfrmHardware::TfrmHardware(TfrmUniversal &universal, QWidget *parent) : QWidget(parent), m_universal(universal)
{
    rbAll = new QRadioButton(QStringLiteral("Все категории"), this);
    rbSelected = new QRadioButton(QStringLiteral("Выбранная категория"), this);
    rbSelected->setChecked(true);
    tree = new CategoryTreeView(this);
    // Category editing is offered only when useractive is above 1, the same level needed to add or
    // change items.
    categoryCommands = new CategoryCommands(m_universal, tree, [] { return session().useractive > 1; }, this);
    categoryCommands->setOrderedByName(true);

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(rbAll);
    leftLayout->addWidget(rbSelected);
    leftLayout->addWidget(tree, 1);

    editSearch = new QLineEdit(this);
    editSearch->setClearButtonEnabled(true);
    comboDeveloper = new QComboBox(this);
    comboDeveloper->setEditable(true);
    comboDeveloper->setInsertPolicy(QComboBox::NoInsert);
    auto *searchBar = new QHBoxLayout;
    auto *searchLabel = new QLabel(QStringLiteral("Поиск:"), this);
    searchLabel->setBuddy(editSearch);
    auto *developerLabel = new QLabel(QStringLiteral("Производитель:"), this);
    developerLabel->setBuddy(comboDeveloper);
    searchBar->addWidget(searchLabel);
    searchBar->addWidget(editSearch, 1);
    searchBar->addWidget(developerLabel);
    searchBar->addWidget(comboDeveloper, 1);

    m_model = new HardwareListModel(m_universal, this);
    grid = new QTableView(this);
    grid->setModel(m_model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->hide();
    // Row height follows the font with 6 pixels of padding.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setSectionsClickable(true);
    // Columns may be dragged; closeEvent saves the header state, so order and widths come back
    // next time.
    grid->horizontalHeader()->setSectionsMovable(true);
    for (int c = 0; c < ColumnCount; ++c)
        grid->setColumnWidth(c, Columns[c].width);

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addLayout(searchBar);
    rightLayout->addWidget(grid, 1);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 800});

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    auto *panel0 = new QLabel(this);
    panel0->setMinimumWidth(120);
    statusRecords = new QLabel(this);
    statusRecords->setMinimumWidth(100);
    status->addWidget(panel0);
    status->addWidget(statusRecords);
    status->addWidget(new QLabel(this), 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(status);

    // Each action is added to this widget with a widget-with-children context, so its shortcut
    // fires only while focus is inside this window.
    const auto action = [this](const QString &caption, auto slot, const QKeySequence &key = {}) {
        auto *a = new QAction(caption, this);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    actAdd = action(QStringLiteral("Добавить"), &TfrmHardware::addItem, QKeySequence(Qt::Key_Insert));
    actAddCopy = action(QStringLiteral("Добавить как копию текущего"), &TfrmHardware::addCopy);
    actEdit = action(QStringLiteral("Редактировать"), &TfrmHardware::editItem, QKeySequence(Qt::Key_F4));
    actDelete = action(QStringLiteral("Удалить"), &TfrmHardware::deleteItems, QKeySequence(Qt::Key_Delete));
    actMove = action(QStringLiteral("Переместить ..."), &TfrmHardware::moveItems);
    actSelectAll = action(QStringLiteral("Выделить все"), [this] { grid->selectAll(); }, QKeySequence(QStringLiteral("Ctrl+A")));
    actRefresh = action(QStringLiteral("Обновить"), &TfrmHardware::refresh, QKeySequence(Qt::Key_F5));
    actCertificateAttach = action(QStringLiteral("Присоединить сертификат ..."), &TfrmHardware::attachCertificate);
    actCertificateSave = action(QStringLiteral("Сохранить сертификат ..."), &TfrmHardware::saveCertificate);
    actCertificateRemove = action(QStringLiteral("Удалить сертификат"), &TfrmHardware::removeCertificate);

    menuHardware = new QMenu(QStringLiteral("Оборудование"), this);
    // Both menus are only built and marked with mergeIntoMainMenu; nothing here adds them to a
    // widget.
    menuHardware->setProperty("mergeIntoMainMenu", true);
    menuHardware->addActions({actAdd, actAddCopy, actEdit, actDelete});
    menuCertificates = new QMenu(QStringLiteral("Сертификаты"), this);
    menuCertificates->setProperty("mergeIntoMainMenu", true);
    menuCertificates->addActions({actCertificateAttach, actCertificateSave, actCertificateRemove});

    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid menu adds Move, Select all and Refresh to the item actions; Edit is its default.
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu;
        menu.addActions({actAdd, actAddCopy, actEdit, actMove, actDelete});
        menu.setDefaultAction(actEdit);
        menu.addSeparator();
        menu.addActions({actSelectAll, actRefresh});
        menu.exec(grid->viewport()->mapToGlobal(pos));
    });
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu;
        menu.addActions({categoryCommands->actAdd, categoryCommands->actAddChild, categoryCommands->actRename,
                         categoryCommands->actDelete});
        menu.addSeparator();
        menu.addAction(actRefresh);
        menu.exec(tree->viewport()->mapToGlobal(pos));
    });

    // Keystrokes are coalesced; the search itself runs on a connection of its own.
    m_queryTimer.setSingleShot(true);
    // Each keystroke restarts the 150 ms timer, so a query runs only after a pause; requery()
    // stops the timer, so a direct requery cancels a pending one.
    m_queryTimer.setInterval(150);
    connect(&m_queryTimer, &QTimer::timeout, this, &TfrmHardware::requery);
    connect(editSearch, &QLineEdit::textChanged, this, &TfrmHardware::scheduleQuery);
    connect(comboDeveloper, &QComboBox::editTextChanged, this, &TfrmHardware::scheduleQuery);
    // In an exclusive pair, checking either button toggles rbSelected, so this one handler also
    // covers switching to All.
    connect(rbSelected, &QRadioButton::toggled, this, [this](bool on) {
        tree->setEnabled(on);
        requery();
    });
    connect(tree, &CategoryTreeView::currentCategoryChanged, this, [this] {
        categoryCommands->updateActions();
        requery();
    });
    connect(categoryCommands, &CategoryCommands::categoriesChanged, this, &TfrmHardware::requery);
    // A header click changes the sort of the query itself through requery; the view does not sort.
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TfrmHardware::sortBy);
    // Double click or Enter.
    connect(grid, &QTableView::activated, this, [this] {
        if (actEdit->isEnabled())
            editItem();
    });
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfrmHardware::updateActions);
    connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmHardware::updateActions);

    QSettings layout0 = layoutSettings();
    // An empty or absent saved state leaves the widths set above.
    grid->horizontalHeader()->restoreState(layout0.value(QStringLiteral("Hardware/grid")).toByteArray());
    resize(1100, 650);
    updateActions();
}

TfrmHardware::~TfrmHardware() = default;

void TfrmHardware::closeEvent(QCloseEvent *event)
{
    // Saved on every close, with column order from drag moves.
    QSettings s = layoutSettings();
    s.setValue(QStringLiteral("Hardware/grid"), grid->horizontalHeader()->saveState());
    QWidget::closeEvent(event);
}

void TfrmHardware::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // showEvent runs on every show; m_shown keeps the first load to the first one.
    if (!m_shown) {
        m_shown = true;
        firstShow();
    }
}

void TfrmHardware::closeWindow()
{
    // Inside an MDI area the sub-window is closed together with its frame; a bare widget closes
    // itself.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void TfrmHardware::firstShow()
{
    if (!m_universal.DBConnected()) {
        // Deferred to the event loop so the window is not closed from inside its own showEvent.
        QTimer::singleShot(0, this, &TfrmHardware::closeWindow);
        return;
    }
    if (!categoryCommands->reload())
        Messages::error(QStringLiteral("Не найдена таблица ?"));
    tree->selectFirst();
    {
        // The combo's signals are blocked so filling it schedules no query; the requery at the end
        // loads the list.
        const QSignalBlocker block(comboDeveloper);
        comboDeveloper->addItems(hardwareDevelopers(m_universal));
        // Index -1 and an empty edit text leave the manufacturer filter empty.
        comboDeveloper->setCurrentIndex(-1);
        comboDeveloper->setEditText(QString());
    }
    tree->setEnabled(rbSelected->isChecked());
    requery();
}

void TfrmHardware::childActivated()
{
    editSearch->setFocus();
}

HardwareListFilter TfrmHardware::filter() const
{
    // The category is passed even when All is checked; selectedCategory tells the query whether to
    // use it.
    HardwareListFilter f;
    f.search = editSearch->text();
    f.selectedCategory = rbSelected->isChecked();
    f.category = tree->currentRecNo();
    f.developer = comboDeveloper->currentText();
    // A negative m_sortColumn means no header was clicked and no sort field is set; sectionClicked
    // gives logical indexes, so moved columns still map to the right entry of Columns.
    if (m_sortColumn >= 0)
        f.sortField = QString::fromLatin1(Columns[m_sortColumn].field);
    f.descending = m_descending;
    return f;
}

int TfrmHardware::rowCount() const { return m_model->rowCount(); }

void TfrmHardware::scheduleQuery()
{
    m_queryTimer.start();
}

void TfrmHardware::requery()
{
    m_queryTimer.stop();
    const HardwareListFilter f = filter();
    // m_lastQuery keeps the full list query text; only the keys query runs here, in the
    // background.
    m_lastQuery = hardwareListQuery(m_universal, f);
    const QString keysSql = hardwareKeysQuery(m_universal, f);
    // One BackgroundKeys child is made on first use and reused, so its ready handler is connected
    // only once.
    auto *keys = findChild<BackgroundKeys *>();
    if (!keys) {
        keys = new BackgroundKeys(m_universal.params(), this);
        connect(keys, &BackgroundKeys::ready, this, [this](const QString &, const QList<int> &k, bool ok, const QString &) {
            // A failed keys query leaves the previous list on screen.
            if (!ok)
                return;
            // The current item is remembered by key, not row: after the reset the same item is
            // reselected if still listed, else the first row; 0 stands for no current item.
            const int current = grid->currentIndex().isValid() ? m_model->keys().value(grid->currentIndex().row()) : 0;
            m_model->setKeys(k);
            const int row = current ? int(m_model->keys().indexOf(current)) : -1;
            if (m_model->rowCount() > 0)
                grid->setCurrentIndex(m_model->index(row >= 0 ? row : 0, 0));
            statusRecords->setText(QStringLiteral("Записей: ") + QString::number(m_model->rowCount()));
            updateActions();
            Q_EMIT listReady();
        });
    }
    keys->request(keysSql);
}

void TfrmHardware::refresh()
{
    categoryCommands->reload();
    requery();
}

void TfrmHardware::sortBy(int column)
{
    // Clicking the same column again flips direction; a new column always starts ascending.
    m_descending = column == m_sortColumn ? !m_descending : false;
    m_sortColumn = column;
    grid->horizontalHeader()->setSortIndicatorShown(true);
    grid->horizontalHeader()->setSortIndicator(column, m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    requery();
}

std::optional<HardwareRow> TfrmHardware::currentItem() const
{
    // Returns a copy, so callers keep the values after the model refetches or resets; empty when
    // no row is current or its data is not available.
    const QModelIndex i = grid->currentIndex();
    if (!i.isValid())
        return std::nullopt;
    const HardwareRow *h = m_model->row(i.row());
    return h ? std::optional<HardwareRow>(*h) : std::nullopt;
}

QList<int> TfrmHardware::chosenItems() const
{
    // The keys of the selected rows; with nothing selected, the current row alone, so commands
    // also work on a focused but unselected row.
    QList<int> out;
    for (const QModelIndex &i : grid->selectionModel()->selectedRows())
        out << m_model->keys().at(i.row());
    if (out.isEmpty() && grid->currentIndex().isValid())
        out << m_model->keys().at(grid->currentIndex().row());
    return out;
}

void TfrmHardware::updateActions()
{
    // Level 0 allows nothing on items, level 1 edit and certificate save, above 1 the rest; Add
    // needs the selected-category mode rather than a current row, since the new item goes into the
    // tree's category.
    const int level = session().useractive;
    const bool current = grid->currentIndex().isValid();
    actAdd->setEnabled(rbSelected->isChecked() && level > 1);
    actAddCopy->setEnabled(current && level > 1);
    actEdit->setEnabled(current && level > 0);
    actDelete->setEnabled(current && level > 1);
    actMove->setEnabled(current && level > 1);
    actSelectAll->setEnabled(m_model->rowCount() > 0);
    actCertificateAttach->setEnabled(current && level > 1);
    actCertificateRemove->setEnabled(current && level > 1);
    actCertificateSave->setEnabled(current && level > 0);
    categoryCommands->updateActions();
}

QList<ParameterTemplate> TfrmHardware::currentParameters() const
{
    // Always the category chosen in the tree, also for an item of another category.
    return parameterTemplates(m_universal, tree->currentRecNo());
}

void TfrmHardware::addItem()
{
    if (!actAdd->isEnabled())
        return;
    // The dialog is one shared instance, so everything from its last use is cleared first.
    TfrmHardwareAdd *d = TfrmHardwareAdd::shared();
    d->setWindowTitle(QStringLiteral("Добавить оборудование"));
    d->Clear();
    // A new item has no picture yet; the last edited item's must not show.
    d->ImagePathServer.clear();
    d->CategoryNo = tree->currentRecNo();
    QList<Characteristic> rows;
    mergeParameters(rows, currentParameters());
    d->setCharacteristics(rows);
    if (d->exec() != QDialog::Accepted)
        return;
    // insertHardware returns the new key; 0 or below means failure, with the reason in
    // lastError(). Characteristics are saved only once the row exists, under that key.
    const int n = insertHardware(m_universal, d->CategoryNo, d->fields());
    if (n <= 0) {
        Messages::error(QStringLiteral("Не удалось добавить оборудование: ") + m_universal.lastError());
        return;
    }
    saveCharacteristics(m_universal, n, d->characteristics());
    requery();
}

void TfrmHardware::addCopy()
{
    const std::optional<HardwareRow> item = currentItem();
    if (!item || !actAddCopy->isEnabled())
        return;
    TfrmHardwareAdd *d = TfrmHardwareAdd::shared();
    d->setWindowTitle(QStringLiteral("Добавить как копию текущего"));
    d->Clear();
    d->ImagePathServer.clear();
    // The copy goes into the source item's category, not the tree's; fields not set below keep
    // their cleared values, and the picture path is cleared too.
    d->CategoryNo = item->kind;
    HardwareFields f = d->fields();
    f.article = item->article;
    f.name = item->name;
    f.comment = item->comment;
    f.developer = item->developer;
    f.price = item->price.toDouble();
    f.pricebuy = item->price.toDouble();
    f.discount = 0;
    // A source item with no currency gives "RUB" in the copy.
    f.valuta = item->valuta.isEmpty() ? QStringLiteral("RUB") : item->valuta;
    d->setFields(f);
    // Values come from the source item, with the tree category's parameter templates merged in.
    QList<Characteristic> rows = loadCharacteristics(m_universal, item->rec_no);
    mergeParameters(rows, currentParameters());
    d->setCharacteristics(rows);
    if (m_model->rowCount() == 0 || d->exec() != QDialog::Accepted)
        return;
    const int n = insertHardware(m_universal, d->CategoryNo, d->fields());
    if (n > 0)
        saveCharacteristics(m_universal, n, d->characteristics());
    requery();
}

void TfrmHardware::editItem()
{
    const std::optional<HardwareRow> item = currentItem();
    if (!item || !actEdit->isEnabled())
        return;
    TfrmHardwareAdd *d = TfrmHardwareAdd::shared();
    d->setWindowTitle(QStringLiteral("Редактировать оборудование"));
    d->Clear();
    d->CategoryNo = item->kind;
    HardwareFields f;
    f.article = item->article;
    f.name = item->name;
    f.comment = item->comment;
    f.developer = item->developer;
    f.price = item->price.toDouble();
    f.pricebuy = item->pricebuy.toDouble();
    f.discount = item->discount.toDouble();
    f.details = item->details;
    f.nds = item->nds;
    f.lastupdate = item->lastupdate;
    f.valuta = item->valuta;
    d->setFields(f);
    QList<Characteristic> rows = loadCharacteristics(m_universal, item->rec_no);
    mergeParameters(rows, currentParameters());
    d->setCharacteristics(rows);
    // Set after Clear so the dialog shows the item's stored picture.
    d->ImagePathServer = item->imagepath;
    if (m_model->rowCount() == 0 || d->exec() != QDialog::Accepted)
        return;
    // The row as read goes along with the new fields; on Conflict the cached row is dropped and
    // the list reloaded, and the characteristics and picture are left unsaved.
    switch (updateHardware(m_universal, *item, d->CategoryNo, d->fields())) {
    case WriteResult::Ok:
        break;
    case WriteResult::Conflict:
        Messages::warning(QStringLiteral("Запись была изменена или удалена другим пользователем"));
        m_model->forget(item->rec_no);
        requery();
        return;
    case WriteResult::Failed:
        Messages::error(QStringLiteral("Не удалось сохранить оборудование: ") + m_universal.lastError());
        return;
    }
    // Values still in the dialog are written, then those no longer there are removed from the
    // item.
    const QList<Characteristic> edited = d->characteristics();
    saveCharacteristics(m_universal, item->rec_no, edited);
    deleteMissingCharacteristics(m_universal, item->rec_no, edited);
    if (d->ImageNeedUpdate)
        storePicture(item->rec_no);
    // Only this row is read again, so the list, selection and scroll position stay as they are.
    m_model->forget(item->rec_no);
    grid->viewport()->update();
}

void TfrmHardware::storePicture(int recNo)
{
    TfrmHardwareAdd *d = TfrmHardwareAdd::shared();
    // No local file, or one that no longer exists, clears both picture names on the item.
    if (d->ImagePathLocal.isEmpty() || !QFileInfo::exists(d->ImagePathLocal)) {
        setHardwarePictures(m_universal, recNo, QString(), QString());
        return;
    }
    TfrmImageProcess process;
    process.SrcFileName = d->ImagePathLocal;
    // DoFitAll makes the image and thumbnail files; on failure the temporary files are still
    // removed.
    if (!process.DoFitAll()) {
        process.removeTemporaryFiles();
        return; // the user has seen why
    }
    FileStore store(m_universal);
    const QString image = store.FileSaveToFB(process.DstFileNameImage);
    const QString thumb = store.FileSaveToFB(process.DstFileNameThumb);
    process.removeTemporaryFiles();
    // A result that is not a stored file name is an error text, and the first failing one of the
    // two is shown.
    if (!FileStore::isFileBaseName(image) || !FileStore::isFileBaseName(thumb)) {
        Messages::error(QStringLiteral("Не удалось сохранить фотографию: ") + (FileStore::isFileBaseName(image) ? thumb : image));
        return;
    }
    setHardwarePictures(m_universal, recNo, image, thumb);
}

void TfrmHardware::deleteItems()
{
    if (!actDelete->isEnabled())
        return;
    const QList<int> items = chosenItems();
    if (items.isEmpty() || !Messages::confirm({.text = QStringLiteral("Удалить оборудование?"),
                                                  .caption = QStringLiteral("Удалить"),
                                                  .yesText = QStringLiteral("ОК"),
                                                  .noText = QStringLiteral("Отмена"),
                                                  .yesIsDefault = true}))
        return;
    deleteHardware(m_universal, items);
    grid->clearSelection();
    requery();
}

void TfrmHardware::moveItems()
{
    if (!actMove->isEnabled())
        return;
    const QList<int> items = chosenItems();
    TfrmHardwareMove *d = TfrmHardwareMove::shared();
    // A dir of 0 or below counts as no target; the selection is cleared either way.
    if (d->exec() == QDialog::Accepted && d->dir > 0) {
        moveHardware(m_universal, items, d->dir);
        grid->clearSelection();
        requery();
        return;
    }
    grid->clearSelection();
}

void TfrmHardware::attachCertificate()
{
    const QList<int> items = chosenItems();
    if (items.isEmpty())
        return;
    // With several chosen items the caption gives their count.
    const QString caption = items.size() > 1
                                ? QStringLiteral("Присоединить сертификат к %1 записям").arg(items.size())
                                : QStringLiteral("Присоединить сертификат");
    const QString path = FileDialogs::openFileName(caption);
    if (path.isEmpty())
        return;
    FileStore store(m_universal);
    const QString name = store.FileSaveToFB(path);
    // One stored file is attached to every chosen item.
    if (!FileStore::isFileBaseName(name) || !setHardwareFile(m_universal, items, name)) {
        Messages::error(QStringLiteral("Незначительная ошибка 7264"));
        return;
    }
    // The key list does not change, so instead of a requery these rows are read again when next
    // shown.
    for (int k : items)
        m_model->forget(k);
}

void TfrmHardware::saveCertificate()
{
    const std::optional<HardwareRow> item = currentItem();
    if (!item)
        return;
    if (item->file.size() <= 10) {
        Messages::information(QStringLiteral("У выбранной записи нет сертификата"));
        return;
    }
    // Offer the stored extension; the name from the database is reduced to a plain file name.
    const QString suggested = QFileInfo(item->file).fileName();
    const QString path = FileDialogs::saveFileName(QStringLiteral("Сохранить сертификат"), suggested);
    if (path.isEmpty())
        return;
    FileStore(m_universal).FileGetByNameToFile(item->file, path);
}

void TfrmHardware::removeCertificate()
{
    const QList<int> items = chosenItems();
    if (items.isEmpty())
        return;
    // An empty name detaches the certificate from every chosen item.
    if (!setHardwareFile(m_universal, items, QString())) {
        Messages::error(QStringLiteral("Незначительная ошибка 7264"));
        return;
    }
    for (int k : items)
        m_model->forget(k);
}
