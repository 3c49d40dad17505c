/*
 * Side pane for browsing the hardware catalogue. A search box, a developer combo and an optional
 * category filter feed a ListController that fills GridTemplate, and a second grid shows the
 * characteristics of the current item. The list is given both inputs to watch and a filter delay
 * of SearchDelayMs. It builds its statement and its key source from the same filter() and sort
 * order. Finished lists and cursor moves restart a single-shot timer, so characteristics load only
 * once the cursor settles. The category lives in template_no and template_list, with a negative
 * template_no meaning none; the check box and the category dialog keep these in step.
 */
#include "frmcataloguepane.h"

#include "catalogsearch.h"
#include "frmcategorydialogs.h"
#include "frmuniversal.h"
#include "hardwarestore.h"
#include "listwindow.h"
#include "valuelabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString CharacteristicsLayout = QStringLiteral("ProjectCatalogue/characteristics");

} // namespace

TfrmCataloguePane::TfrmCataloguePane(TfrmUniversal &universal, QWidget *parent)
    : QWidget(parent), m_universal(universal), m_search(CatalogSearch::of(universal))
{
    _Search = new QLineEdit(this);
    _Search->setClearButtonEnabled(true);
    _SearchDeveloper = new QComboBox(this);
    _SearchDeveloper->setEditable(true);
    _SearchDeveloper->setInsertPolicy(QComboBox::NoInsert);
    OnlyCategory = new QCheckBox(QStringLiteral("Выбранная категория:"), this);
    SearchCatalog = new ValueLabel(this);
    SearchCatalog->setMinimumWidth(120);
    SearchCatalog->setToolTip(QStringLiteral("Выбрать категорию"));
    _Search->setObjectName(QStringLiteral("_Search"));
    _SearchDeveloper->setObjectName(QStringLiteral("_SearchDeveloper"));
    OnlyCategory->setObjectName(QStringLiteral("OnlyCategory"));
    SearchCatalog->setObjectName(QStringLiteral("SearchCatalog"));

    auto *top = new QGridLayout;
    const auto caption = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    top->addWidget(caption(QStringLiteral("Поиск:"), _Search), 0, 0);
    top->addWidget(_Search, 0, 1);
    top->addWidget(caption(QStringLiteral("Производитель:"), _SearchDeveloper), 1, 0);
    top->addWidget(_SearchDeveloper, 1, 1);
    auto *category = new QHBoxLayout;
    category->addWidget(OnlyCategory);
    category->addWidget(SearchCatalog, 1);
    top->addLayout(category, 2, 0, 1, 2);
    top->setColumnStretch(1, 1);

    GridTemplate = new QTableView(this);
    GridTemplate->setObjectName(QStringLiteral("GridTemplate"));
    m_list = new ListController(m_universal, paneListSpec(), GridTemplate, this);
    m_list->setFilterDelay(SearchDelayMs);
    m_list->watch(_Search);
    m_list->watch(_SearchDeveloper);
    // Both closures call filter() and orderBy() every time they run, so each requery sees the
    // widgets' current state rather than a copy taken at construction.
    m_list->setStatement([this] { return paneKeysQuery(filter(), m_list->orderBy()); });
    m_list->setKeysSource([this](const SqlStatement &) { return m_search->source(paneSearch(filter(), m_list->orderBy())); });
    m_list->restoreLayout();
    GridTemplate->setSelectionMode(QAbstractItemView::SingleSelection);

    // The value column shows the full attvalue as a tooltip, since long values may not fit the
    // cell.
    characteristics = new GridModel<Characteristic>(
        {{.title = QStringLiteral("Наименование"), .width = 160, .display = cellOf(&Characteristic::attname)},
         {.title = QStringLiteral("Значение"),
          .display = cellOf(&Characteristic::attvalue),
          .toolTip = [](const Characteristic &c) { return c.attvalue; }}},
        this);
    FilterGrid = new ShortGrid(characteristics, this);
    FilterGrid->setObjectName(QStringLiteral("FilterGrid"));
    FilterGrid->horizontalHeader()->setStretchLastSection(true);
    FilterGrid->horizontalHeader()->setSectionsMovable(true);
    restoreGridLayout(FilterGrid, CharacteristicsLayout);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(GridTemplate);
    splitter->addWidget(FilterGrid);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);

    // Because QTimer::start restarts a running timer, several quick cursor moves load
    // characteristics only once, CharacteristicsDelayMs after the last move.
    characteristicsDelay.setSingleShot(true);
    characteristicsDelay.setInterval(CharacteristicsDelayMs);
    connect(&characteristicsDelay, &QTimer::timeout, this, &TfrmCataloguePane::showCharacteristics);
    connect(m_list, &ListController::listReady, this, [this] {
        characteristicsDelay.start();
        Q_EMIT listReady();
    });
    connect(GridTemplate->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { characteristicsDelay.start(); });
    connect(GridTemplate, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
        // A key of 0 means the row holds no item, so activating it emits nothing.
        if (const int item = m_list->model()->keyAt(index.row()))
            Q_EMIT itemActivated(item);
    });
    connect(SearchCatalog, &ValueLabel::clicked, this, &TfrmCataloguePane::chooseCategory);
    connect(OnlyCategory, &QCheckBox::toggled, this, &TfrmCataloguePane::onlyCategoryToggled);
    // The index is read in the background while the user looks at the project.
    m_search->prepare();
}

// Saves both layouts. The characteristics grid uses the same key that restoreGridLayout read in
// the constructor.
TfrmCataloguePane::~TfrmCataloguePane()
{
    m_list->saveLayout();
    saveGridLayout(FilterGrid, CharacteristicsLayout);
}

// developer is the combo's current text, so typed text that matches no listed item still filters.
// The category reaches the filter only through template_list.
PaneFilter TfrmCataloguePane::filter() const
{
    PaneFilter f;
    f.search = _Search->text();
    f.onlyCategory = OnlyCategory->isChecked();
    f.templateList = template_list;
    f.developer = _SearchDeveloper->currentText();
    return f;
}

int TfrmCataloguePane::currentItem() const
{
    return m_list->currentKey();
}

QString TfrmCataloguePane::currentArticle() const
{
    return m_list->currentRecord().text(QStringLiteral("article"));
}

QVariant TfrmCataloguePane::currentPrice() const
{
    return m_list->currentRecord().value(QStringLiteral("price"));
}

// When the developer list cannot be read, the method returns false and leaves the combo untouched.
// Otherwise the items are replaced, the selection is cleared with index -1, and the text the user
// had typed is put back.
bool TfrmCataloguePane::loadDevelopers()
{
    const StoreResult<QStringList> developers = hardwareDevelopers(m_universal);
    if (!developers)
        return false;
    // Refilling the suggestions is no change of the filter.
    const QSignalBlocker block(_SearchDeveloper);
    const QString typed = _SearchDeveloper->currentText();
    _SearchDeveloper->clear();
    _SearchDeveloper->addItems(*developers);
    _SearchDeveloper->setCurrentIndex(-1);
    _SearchDeveloper->setEditText(typed);
    return true;
}

void TfrmCataloguePane::clearCategory()
{
    template_no = -1;
    template_list.clear();
    SearchCatalog->setText(QString());
}

void TfrmCataloguePane::scheduleSearch()
{
    m_list->scheduleRequery();
}

// Opens the shared dialog on the current category. After an accept, the new category is stored and
// the box is ticked with its signals blocked, so onlyCategoryToggled does not run again. If no
// category is set after the dialog, for example after a cancel with none chosen before, the box is
// unticked. A search is scheduled in every case.
void TfrmCataloguePane::chooseCategory()
{
    TfrmSelectKindHardware *d = TfrmSelectKindHardware::shared(m_universal);
    d->setTemplateNo(template_no);
    if (d->exec() == QDialog::Accepted) {
        template_no = d->templateNo();
        template_list = d->templateList();
        SearchCatalog->setText(d->templateName());
        const QSignalBlocker block(OnlyCategory);
        OnlyCategory->setChecked(true);
    }
    if (template_no < 0) {
        const QSignalBlocker block(OnlyCategory);
        OnlyCategory->setChecked(false);
    }
    scheduleSearch();
}

// Ticking the box with no category set opens the dialog instead, and chooseCategory schedules the
// search itself. Unticking clears the category before searching.
void TfrmCataloguePane::onlyCategoryToggled(bool on)
{
    if (on && template_no < 0) {
        chooseCategory();
        return;
    }
    if (!on)
        clearCategory();
    scheduleSearch();
}

void TfrmCataloguePane::showCharacteristics()
{
    const int item = currentItem();
    // A current key of 0 clears the grid. A failed load also shows an empty grid, through valueOr.
    characteristics->setRows(item ? loadCharacteristics(m_universal, item).valueOr({}) : QList<Characteristic>());
    Q_EMIT characteristicsShown();
}
