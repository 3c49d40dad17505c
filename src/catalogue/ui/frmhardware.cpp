/*
 * Builds the equipment catalogue window: the category tree with the all/selected choice on the
 * left, and on the right the search field, the manufacturer combo and the item grid run by the
 * ListController from ListWindow. The filter that filter() reads feeds both the SQL keys statement
 * and the CatalogSearch query. Any change of search text, manufacturer, radio button or tree
 * category ends in requery(). Item commands all go through runItemDialog, which reads the item's
 * characteristics, fills the shared TfrmHardwareAdd, fits a newly chosen picture with
 * TfrmImageProcess and stores the result through saveHardwareItem. firstShow loads the tree, the
 * remembered category and the manufacturer list with signals blocked, then runs one query.
 */
#include "frmhardware.h"

#include "catalogsearch.h"
#include "filestore.h"
#include "frmhardwareadd.h"
#include "frmhardwaremove.h"
#include "frmuniversal.h"
#include "hardwarefields.h"
#include "imageprocess.h"
#include "services.h"
#include "storefailure.h"
#include "templatestore.h"
#include "uicategorycommands.h"
#include "uicategorytree.h"
#include "uipicturerows.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The catalogue's category when it was last shown; 0 for every category.
const QString LastCategoryKey = QStringLiteral("Hardware/category");

} // namespace

TfrmHardware::TfrmHardware(TfrmUniversal &universal, QWidget *parent)
    : ListWindow(universal, hardwareListSpec(), parent)
{
    rbAll = new QRadioButton(QStringLiteral("Все категории"), this);
    rbSelected = new QRadioButton(QStringLiteral("Выбранная категория"), this);
    // Selected is only the starting choice; firstShow replaces it with the remembered one.
    rbSelected->setChecked(true);
    tree = new CategoryTreeView(this);
    // The right is passed as a lambda, so it is asked again whenever CategoryCommands evaluates it
    // rather than fixed at construction.
    categoryCommands = new CategoryCommands(m_universal, tree, [] { return allowed(Right::Change); }, this);
    categoryCommands->setOrderedByName(true);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    rbSelected->setObjectName(QStringLiteral("rbSelected"));
    tree->setObjectName(QStringLiteral("tree"));
    categoryCommands->setObjectName(QStringLiteral("categoryCommands"));

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(rbAll);
    leftLayout->addWidget(rbSelected);
    leftLayout->addWidget(tree, 1);

    editSearch = new QLineEdit(this);
    editSearch->setClearButtonEnabled(true);
    comboDeveloper = new QComboBox(this);
    editSearch->setObjectName(QStringLiteral("editSearch"));
    comboDeveloper->setObjectName(QStringLiteral("comboDeveloper"));
    // Editable with NoInsert: a typed manufacturer is used as the filter, because filter() reads
    // currentText, but it is never added to the list.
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

    grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Picture rows are painted by a delegate that reads the list's own model. ExtendedSelection
    // lets Delete, Move and the certificate commands act on several rows.
    grid()->setItemDelegate(new PictureRowDelegate(list()->model(), grid()));
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addLayout(searchBar);
    rightLayout->addWidget(grid(), 1);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    // Extra width goes to the grid side; 260 and 800 are only the starting widths.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 800});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(statusBar());

    ListController *l = list();
    // A current key of 0 means no row is current, so commands built with this condition are
    // disabled on an empty list.
    const auto current = [l] { return l->currentKey() != 0; };
    // Adding needs one chosen category, because addItem gives the new item the tree's current
    // category; with All checked this command stays disabled.
    actAdd = l->addCommand(this, {QStringLiteral("Добавить"), QKeySequence(Qt::Key_Insert), Right::Change,
                                  [this] { return rbSelected->isChecked(); }, [this] { addItem(); }});
    // The menu's keys as well as the grid's.
    actAdd->setShortcuts({QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    actAddCopy = l->addCommand(this, {QStringLiteral("Добавить как копию текущего"), {}, Right::Change, current,
                                      [this] { addCopy(); }});
    actEdit = l->addCommand(this, {QStringLiteral("Редактировать"), QKeySequence(Qt::Key_F4), Right::Open, current,
                                   [this] { editItem(); }});
    actDelete = l->addCommand(this, {QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete), Right::Change, current,
                                     [this] { deleteItems(); }});
    actDelete->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_Delete)});
    actMove = l->addCommand(this, {QStringLiteral("Переместить ..."), {}, Right::Change, current, [this] { moveItems(); }});
    // Select all is offered only while the list has at least one row. Refresh below has no
    // condition ({}), so it depends on Right::Open alone.
    actSelectAll = l->addCommand(this, {QStringLiteral("Выделить все"), QKeySequence(QStringLiteral("Ctrl+A")),
                                        Right::Open, [l] { return l->rowCount() > 0; }, [this] { grid()->selectAll(); }});
    actRefresh = l->addCommand(this, {QStringLiteral("Обновить"), QKeySequence(Qt::Key_F5), Right::Open, {},
                                      [this] { refresh(); }});
    actCertificateAttach = l->addCommand(this, {QStringLiteral("Присоединить сертификат ..."), {}, Right::Change, current,
                                                [this] { attachCertificate(); }});
    actCertificateSave = l->addCommand(this, {QStringLiteral("Сохранить сертификат ..."), {}, Right::Open, current,
                                              [this] { saveCertificate(); }});
    actCertificateRemove = l->addCommand(this, {QStringLiteral("Удалить сертификат"), {}, Right::Change, current,
                                                [this] { removeCertificate(); }});

    menuHardware = new QMenu(QStringLiteral("Оборудование"), this);
    menuHardware->setObjectName(QStringLiteral("menuHardware"));
    menuHardware->setProperty("mergeIntoMainMenu", true);
    menuHardware->addActions({actAdd, actAddCopy, actEdit, actDelete});
    menuCertificates = new QMenu(QStringLiteral("Сертификаты"), this);
    menuCertificates->setObjectName(QStringLiteral("menuCertificates"));
    menuCertificates->setProperty("mergeIntoMainMenu", true);
    menuCertificates->addActions({actCertificateAttach, actCertificateSave, actCertificateRemove});

    grid()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid's menu is built anew on each request. It is the only place Move appears, and Edit
    // is its default action.
    connect(grid(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu;
        menu.addActions({actAdd, actAddCopy, actEdit, actMove, actDelete});
        menu.setDefaultAction(actEdit);
        menu.addSeparator();
        menu.addActions({actSelectAll, actRefresh});
        menu.exec(grid()->viewport()->mapToGlobal(pos));
    });
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The tree's menu holds the category commands plus Refresh, which reloads the tree as well as
    // the list.
    connect(tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu;
        menu.addActions({categoryCommands->actAdd, categoryCommands->actAddChild, categoryCommands->actRename,
                         categoryCommands->actDelete});
        menu.addSeparator();
        menu.addAction(actRefresh);
        menu.exec(tree->viewport()->mapToGlobal(pos));
    });

    // Keystrokes are coalesced; the search itself runs on the list's own connection.
    l->setFilterDelay(SearchDelayMs);
    l->watch(editSearch);
    l->watch(comboDeveloper);
    // The statement is built at query time, so it always uses the current filter and the list's
    // current ordering.
    l->setStatement([this] { return hardwareKeysQuery(filter(), list()->orderBy()); });
    // The same condition answered from the catalogue search's index when it is ready.
    l->setKeysSource([this](const SqlStatement &statement) {
        const HardwareListFilter f = filter();
        CatalogSearchQuery q;
        q.text = f.search;
        q.withDeveloper = true;
        // With All checked no category is put into the query; only a selected category narrows it
        // to that one kind.
        if (f.selectedCategory)
            q.kinds = std::vector<int>{f.category};
        // An empty manufacturer adds no condition.
        if (!f.developer.isEmpty())
            q.developer = f.developer;
        q.order = list()->orderBy();
        q.statement = statement;
        // Kept for showSearchState, because only a search by text or manufacturer is reported as
        // slower.
        m_textSearched = !f.search.isEmpty() || !f.developer.isEmpty();
        showSearchState();
        return CatalogSearch::of(m_universal)->source(q);
    });
    // A change of the index state updates the status line without running a new query.
    connect(CatalogSearch::of(m_universal), &CatalogSearch::stateChanged, this, &TfrmHardware::showSearchState);
    // The two buttons are exclusive, so rbSelected toggles on either choice and this one
    // connection handles both. The tree is usable only while a selected category is chosen.
    connect(rbSelected, &QRadioButton::toggled, this, [this](bool on) {
        tree->setEnabled(on);
        rememberCategory();
        requery();
    });
    // A new category changes which category commands apply; it is then remembered and the query is
    // rerun.
    connect(tree, &CategoryTreeView::currentCategoryChanged, this, [this] {
        categoryCommands->updateActions();
        rememberCategory();
        requery();
    });
    connect(categoryCommands, &CategoryCommands::categoriesChanged, this, [this] { requery(); });
    connect(l, &ListController::listReady, this, &TfrmHardware::listReady);
    connect(l, &ListController::listReady, this, &TfrmHardware::showSearchState); // after the list has set its own status
    // Double click or Enter.
    connect(grid(), &QTableView::activated, this, [this] { actEdit->trigger(); });
    // The current row and the selection both decide which item commands are enabled.
    connect(grid()->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfrmHardware::updateCommands);
    connect(grid()->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmHardware::updateCommands);

    resize(1100, 650);
    // Sets the commands for the still empty list before anything is loaded.
    updateCommands();
}

TfrmHardware::~TfrmHardware() = default;

void TfrmHardware::firstShow()
{
    // 0 when nothing was stored, which leads to All below.
    const int last = QSettings().value(LastCategoryKey, 0).toInt();
    CatalogSearch::of(m_universal)->prepare();
    {
        // Blocked so that reloading the tree emits no currentCategoryChanged. That signal would
        // otherwise requery and remember a category before the stored one is restored.
        const QSignalBlocker block(tree);
        if (!categoryCommands->reload())
            Messages::error(QStringLiteral("Не найдена таблица ?"));
    }
    // The category last used, or every category: the first category of the tree may hold
    // nothing but branches, which showed an empty list.
    {
        // All three are blocked so that restoring the choice reaches neither the toggled handler
        // nor the currentCategoryChanged handler, each of which would remember and query. The
        // requery() at the end runs the single first query.
        const QSignalBlocker blockAll(rbAll), blockSelected(rbSelected), blockTree(tree);
        // When selectRecNo cannot select the stored category, the first category is selected and
        // All is checked.
        if (last > 0 && tree->selectRecNo(last)) {
            rbSelected->setChecked(true);
        } else {
            tree->selectFirst();
            rbAll->setChecked(true);
        }
    }
    {
        const QSignalBlocker block(comboDeveloper);
        // A manufacturer list that cannot be read leaves the combo empty; the catalogue still
        // opens.
        comboDeveloper->addItems(hardwareDevelopers(m_universal).valueOr({}));
        // No entry is chosen and no text is set, so the first query has no manufacturer condition.
        comboDeveloper->setCurrentIndex(-1);
        comboDeveloper->setEditText(QString());
    }
    // Set by hand because the toggled handler was blocked while the choice was restored.
    tree->setEnabled(rbSelected->isChecked());
    requery();
}

void TfrmHardware::rememberCategory()
{
    // Written only once opened() is true. With All checked 0 is stored, so the next opening starts
    // with All. Example: category 42 selected stores 42, and switching to All stores 0.
    if (opened())
        QSettings().setValue(LastCategoryKey, rbSelected->isChecked() ? tree->currentRecNo() : 0);
}

void TfrmHardware::showSearchState()
{
    // The message appears only for a text or manufacturer search while the index is Building. It
    // is cleared only if it is still this message, so any other status the list set is left alone.
    const bool slower = m_textSearched && CatalogSearch::of(m_universal)->state() == CatalogSearch::State::Building;
    if (slower)
        statusMessage()->setText(indexBuildingText());
    else if (statusMessage()->text() == indexBuildingText())
        statusMessage()->clear();
}

void TfrmHardware::childActivated()
{
    editSearch->setFocus();
}

void TfrmHardware::updateCommands()
{
    ListWindow::updateCommands();
    categoryCommands->updateActions();
}

HardwareListFilter TfrmHardware::filter() const
{
    HardwareListFilter f;
    f.search = editSearch->text();
    f.selectedCategory = rbSelected->isChecked();
    // Read even with All checked; the keys source uses it only when selectedCategory is set.
    f.category = tree->currentRecNo();
    // currentText is used, so a manufacturer that is typed but not listed filters as well.
    f.developer = comboDeveloper->currentText();
    return f;
}

void TfrmHardware::refresh()
{
    // Reloads the category tree first, then the list.
    categoryCommands->reload();
    requery();
}

std::optional<HardwareRow> TfrmHardware::currentItem() const
{
    // Key 0 means no current row, and so no item.
    const int key = list()->currentKey();
    if (!key)
        return std::nullopt;
    const ListRecord r = list()->currentRecord();
    // A row whose block is still being read is read here, for the command that asked.
    if (!r.isEmpty())
        return hardwareRowFrom(r);
    // Otherwise the row is read from the store by its key.
    return hardwareRow(m_universal, key).toOptional();
}

QList<ParameterTemplate> TfrmHardware::currentParameters() const
{
    // Always the category chosen in the tree, also for an item of another category.
    return parameterTemplates(m_universal, tree->currentRecNo());
}

void TfrmHardware::addItem()
{
    // A new item: no source row, empty fields, the tree's current category, and not a copy.
    runItemDialog(QStringLiteral("Добавить оборудование"), std::nullopt, {}, tree->currentRecNo(), false);
}

namespace {

HardwareFields fieldsOf(const HardwareRow &item)
{
    HardwareFields f;
    f.article = item.article;
    f.name = item.name;
    f.comment = item.comment;
    f.developer = item.developer;
    f.price = item.price.toDouble();
    f.pricebuy = item.pricebuy.toDouble();
    f.discount = item.discount.toDouble();
    f.details = item.details;
    f.nds = item.nds;
    f.lastupdate = item.lastupdate;
    f.valuta = item.valuta;
    return f;
}

} // namespace

void TfrmHardware::addCopy()
{
    const std::optional<HardwareRow> item = currentItem();
    if (!item)
        return;
    // Everything of the source, its purchase terms and picture too: a copy is the same item to
    // be changed where it differs.
    HardwareFields f = fieldsOf(*item);
    // A copy with no stored currency gets RUB.
    if (f.valuta.isEmpty())
        f.valuta = QStringLiteral("RUB");
    // The copy keeps its source's category (item->kind), not the tree's.
    runItemDialog(QStringLiteral("Добавить как копию текущего"), item, f, item->kind, true);
}

void TfrmHardware::editItem()
{
    const std::optional<HardwareRow> item = currentItem();
    if (!item)
        return;
    runItemDialog(QStringLiteral("Редактировать оборудование"), item, fieldsOf(*item), item->kind, false);
}

void TfrmHardware::runItemDialog(const QString &caption, const std::optional<HardwareRow> &item,
                                 const HardwareFields &fields, int kind, bool copy)
{
    // A copy has a source item but is stored as a new one, so only an item that is not a copy
    // counts as an edit.
    const bool edit = item && !copy;
    // Not read is not "none": saving an empty list would delete the item's stored ones.
    const StoreResult<QList<Characteristic>> stored =
        item ? loadCharacteristics(m_universal, item->rec_no) : StoreResult<QList<Characteristic>>(QList<Characteristic>());
    if (showIfFailed(stored, QStringLiteral("Не удалось прочитать характеристики: ")))
        return;
    TfrmHardwareAdd *d = TfrmHardwareAdd::shared(m_universal);
    d->setWindowTitle(caption);
    d->Clear();
    d->setCategoryNo(kind);
    // A new item has no picture yet (the last edited item's must not show); a copy has its source's.
    d->setStoredPicture(item ? item->imagepath : QString());
    if (item)
        d->setFields(fields);
    else
        d->presetDate(); // the date stored is the one shown
    QList<Characteristic> rows = *stored;
    mergeParameters(rows, currentParameters());
    d->setCharacteristics(rows);
    // With a source item and no rows in the list, the dialog is not shown at all. Otherwise any
    // result other than Accepted ends here with nothing stored.
    if ((item && rowCount() == 0) || d->exec() != QDialog::Accepted)
        return;

    const HardwareFields chosen = d->fields();
    // The category is read back from the dialog, so a category changed there wins over kind.
    // chosen lives until saveHardwareItem returns, which the pointer held in save needs.
    HardwareSave save{d->categoryNo(), &chosen, d->characteristics()};
    // Only a new item or a copy reports a generated article; an edit stores its article as it is.
    save.articleGenerated = !edit && d->articleGenerated();
    if (copy) {
        // A copy starts from its source's stored picture paths; a picture changed in the dialog is
        // handled below.
        save.imagepath = item->imagepath;
        save.thumbpath = item->thumbpath;
    }
    // Declared outside the if so that its temporary files are removed after the save on every
    // path.
    TfrmImageProcess picture;
    if (d->pictureChanged()) {
        save.pictureChanged = true;
        // When the picture changed but no existing file is chosen, the save carries pictureChanged
        // with no image or thumb file.
        if (!d->chosenPicture().isEmpty() && QFileInfo::exists(d->chosenPicture())) {
            picture.SrcFileName = d->chosenPicture();
            // The fitted image and thumbnail go to the temporary files named in DstFileNameImage
            // and DstFileNameThumb. On failure those files are removed and nothing is saved.
            if (const StoreResult<> fitted = picture.DoFitAll(); !fitted) {
                picture.removeTemporaryFiles();
                // A source gone missing has nothing to tell.
                if (!fitted.errorText().isEmpty())
                    showStoreError(fitted.error());
                return;
            }
            save.imageFile = picture.DstFileNameImage;
            save.thumbFile = picture.DstFileNameThumb;
        }
    }
    int recNo = 0;
    // An edit passes its source row. A new item or a copy passes none and gets its record number
    // back in recNo.
    const StoreResult<> w = saveHardwareItem(m_universal, edit ? item : std::nullopt, save, &recNo);
    // The temporary picture files are needed only by the save, so they are removed whether or not
    // it succeeded.
    picture.removeTemporaryFiles();
    if (showIfFailed(w, edit ? QStringLiteral("Не удалось сохранить оборудование: ")
                             : QStringLiteral("Не удалось добавить оборудование: "))) {
        // On a conflict the list is requeried so that it shows the stored state.
        if (w.status() == StoreStatus::Conflict)
            requery();
        return;
    }
    // An edit refreshes only its own row; a new record needs a requery, given recNo.
    if (edit)
        list()->refresh(recNo);
    else
        requery(recNo);
}

void TfrmHardware::deleteItems()
{
    const QList<int> items = list()->chosenKeys();
    // With nothing chosen or no confirmation, nothing is deleted. OK is the default button.
    if (items.isEmpty() || !Messages::confirm({.text = QStringLiteral("Удалить оборудование?"),
                                                  .caption = QStringLiteral("Удалить"),
                                                  .yesText = QStringLiteral("ОК"),
                                                  .noText = QStringLiteral("Отмена"),
                                                  .yesIsDefault = true}))
        return;
    // The list is requeried even after a failure, so it shows whatever is still stored.
    showIfFailed(deleteHardware(m_universal, items), QStringLiteral("Не удалось удалить оборудование: "));
    grid()->clearSelection();
    requery();
}

void TfrmHardware::moveItems()
{
    const QList<int> items = list()->chosenKeys();
    // The selection is cleared whether or not a category was chosen.
    const std::optional<int> category = TfrmHardwareMove::shared(m_universal)->choose();
    grid()->clearSelection();
    if (!category)
        return;
    showIfFailed(moveHardware(m_universal, items, *category), QStringLiteral("Не удалось переместить оборудование: "));
    requery();
}

void TfrmHardware::attachCertificate()
{
    const QList<int> items = list()->chosenKeys();
    if (items.isEmpty())
        return;
    // With several rows the count goes into the caption; for 3 rows it ends in "к 3 записям".
    const QString caption = items.size() > 1
                                ? QStringLiteral("Присоединить сертификат к %1 записям").arg(items.size())
                                : QStringLiteral("Присоединить сертификат");
    const QString path = FileDialogs::openFileName(caption);
    if (path.isEmpty())
        return;
    FileStore store(m_universal);
    // The file is stored first, and its stored name is then written into every chosen item. A
    // failure at either step shows the same message.
    const StoreResult<QString> name = store.FileSaveToFB(path);
    if (!name || !setHardwareFile(m_universal, items, *name)) {
        Messages::error(QStringLiteral("Незначительная ошибка 7264"));
        return;
    }
    // Each changed row is refreshed on its own, without a requery.
    for (int k : items)
        list()->refresh(k);
}

void TfrmHardware::saveCertificate()
{
    const std::optional<HardwareRow> item = currentItem();
    if (!item)
        return;
    // A stored name of 10 characters or fewer is treated as no certificate.
    if (item->file.size() <= 10) {
        Messages::information(QStringLiteral("У выбранной записи нет сертификата"));
        return;
    }
    // Offer the stored extension; the name from the database is reduced to a plain file name.
    const QString suggested = QFileInfo(item->file).fileName();
    const QString path = FileDialogs::saveFileName(QStringLiteral("Сохранить сертификат"), suggested);
    if (path.isEmpty())
        return;
    // The stored file is written to the chosen path; a failure is shown to the user.
    showIfFailed(FileStore(m_universal).FileGetByNameToFile(item->file, path));
}

void TfrmHardware::removeCertificate()
{
    const QList<int> items = list()->chosenKeys();
    if (items.isEmpty())
        return;
    // An empty name detaches the certificate from every chosen item.
    if (!setHardwareFile(m_universal, items, QString())) {
        Messages::error(QStringLiteral("Незначительная ошибка 7264"));
        return;
    }
    for (int k : items)
        list()->refresh(k);
}
