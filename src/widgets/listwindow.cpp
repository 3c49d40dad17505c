/*
 * Implements the list controller and the list window. The controller binds a keyed model to a
 * grid, turns filter changes into a delayed requery and keeps the current row by key across
 * answers. A query runs requery, then the model's query, then listReady, then onListReady, which
 * places the kept row, fits the columns once and refreshes the count and the commands. Each later
 * keysRead calls placeKeptRow for a key that came in after the first screen. The window builds the
 * grid and the status line and starts the first query only once the connection is confirmed; grid
 * layouts go to one INI file, keyed per list group.
 */
#include "listwindow.h"

#include "columnfit.h"
#include "frmuniversal.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

QString gridLayoutFile()
{
    // Every grid layout, of lists and of other grids alike, goes to this one file in the per-user
    // writable configuration location.
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/settings.ini");
}

namespace {

// The file is opened afresh on each call; QSettings writes pending changes when the returned
// object is destroyed.
QSettings layoutSettings()
{
    return QSettings(gridLayoutFile(), QSettings::IniFormat);
}

} // namespace

bool restoreGridLayout(QTableView *grid, const QString &key)
{
    // An absent key gives an empty byte array, on which restoreState returns false, so callers can
    // tell whether a layout was restored.
    return grid->horizontalHeader()->restoreState(layoutSettings().value(key).toByteArray());
}

void saveGridLayout(const QTableView *grid, const QString &key)
{
    QSettings s = layoutSettings();
    s.setValue(key, grid->horizontalHeader()->saveState());
}

ListController::ListController(TfrmUniversal &db, ListSpec spec, QTableView *grid, QObject *parent)
    : QObject(parent), m_model(new KeyedListModel(db, std::move(spec), this)), m_grid(grid), m_db(db)
{
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setAlternatingRowColors(true);
    // Rows are chosen whole: Tab leaves the list instead of walking its cells.
    m_grid->setTabKeyNavigation(false);
    m_grid->verticalHeader()->hide();
    // Every row gets one fixed height taken from the grid's font, whatever its content.
    m_grid->verticalHeader()->setDefaultSectionSize(rowHeight(m_grid->fontMetrics()));
    QHeaderView *header = m_grid->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    // The spec's widths are only the starting widths: the first non-empty answer refits the
    // columns unless a restored layout has already set m_columnsFitted.
    QList<int> widths;
    for (const ListColumn &column : m_model->spec().columns)
        widths << column.width;
    setColumnWidths(m_grid, widths);
    // A click on a title re-sorts through a new query; sortBy ignores columns the spec cannot
    // order by.
    connect(header, &QHeaderView::sectionClicked, this, &ListController::sortBy);

    // Single-shot and restarted by every filter change, so only the last change within the delay
    // leads to a query.
    m_filterTimer.setSingleShot(true);
    // Called with no key, so the row current at that moment is the one kept.
    connect(&m_filterTimer, &QTimer::timeout, this, [this] { requery(); });
    connect(m_model, &KeyedListModel::listReady, this, &ListController::onListReady);
    connect(m_model, &KeyedListModel::counted, this, &ListController::showCount);
    // keysRead comes each time more keys arrive, letting a kept row further down become current
    // later.
    connect(m_model, &KeyedListModel::keysRead, this, &ListController::placeKeptRow);
    connect(m_model, &KeyedListModel::failed, this, [this](const QString &error) {
        // m_message is a QPointer, so an error that arrives after the label is gone is dropped.
        if (m_message)
            m_message->setText(QStringLiteral("Ошибка: ") + error);
    });
}

ListController::~ListController() = default;

// Each watched widget only restarts the filter timer; the statement itself is read when the timer
// fires.
void ListController::watch(QLineEdit *edit)
{
    connect(edit, &QLineEdit::textChanged, this, &ListController::scheduleRequery);
}

void ListController::watch(QComboBox *box)
{
    // Both typed text and a picked entry count as a change.
    connect(box, &QComboBox::editTextChanged, this, &ListController::scheduleRequery);
    connect(box, &QComboBox::currentIndexChanged, this, &ListController::scheduleRequery);
}

void ListController::watch(QAbstractButton *button)
{
    connect(button, &QAbstractButton::toggled, this, &ListController::scheduleRequery);
}

void ListController::watch(QDateTimeEdit *edit)
{
    connect(edit, &QDateTimeEdit::dateTimeChanged, this, &ListController::scheduleRequery);
}

void ListController::requery(int current)
{
    // An explicit requery cancels a pending delayed one, so the same filters are not sent twice.
    m_filterTimer.stop();
    // With no statement set nothing is queried and the kept key is left as it was.
    if (!m_statement)
        return;
    // The row to show as current when the answer is in; one asked for earlier still counts.
    if (const int key = current ? current : currentKey())
        m_keepKey = key;
    const SqlStatement s = m_statement();
    m_lastQuery = s.inlined(m_db);
    m_queryClock.start();
    // The keys source from the owner wins when it returns a source; otherwise the keys are read
    // whole when m_readWhole says so; otherwise the server is queried normally.
    KeyedListModel::KeysSource source = m_keysSource ? m_keysSource(s) : nullptr;
    if (source)
        m_model->query(std::move(source));
    else if (m_readWhole && m_readWhole())
        m_model->queryWhole(s);
    else
        m_model->query(s);
}

void ListController::onListReady()
{
    // -1 when no query was timed; otherwise the time from requery to this answer.
    m_lastQueryMs = m_queryClock.isValid() ? m_queryClock.elapsed() : -1;
    // A negative row means the kept key is not among the rows read so far, and the first row is
    // made current. For example, with key 42 not yet read and keys still coming, row 0 is current
    // and m_keepKey stays 42 until placeKeptRow finds it.
    const int row = m_model->rowOfKey(m_keepKey);
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(row >= 0 ? row : 0, 0));
    // A row further down is made current when its key comes in, unless the user moved meanwhile.
    if (row >= 0 || m_model->hasAllKeys())
        m_keepKey = 0;
    // Records which row this placement chose, so placeKeptRow can tell the user's own move from
    // it.
    m_placedKey = currentKey();
    // The first rows decide the widths, unless the user's own layout was restored.
    if (!m_columnsFitted && m_model->rowCount() > 0) {
        m_columnsFitted = true;
        fitColumnsToContent(m_grid);
    }
    showCount();
    if (m_message)
        m_message->clear();
    // Commands depend on the rows and the current row, so their enabled state is refreshed after
    // each answer.
    updateCommands();
    Q_EMIT listReady();
}

void ListController::showCount()
{
    if (!m_count)
        return;
    if (m_model->isCounted())
        m_count->setText(m_countFormat.arg(m_model->rowCount()));
    else
        m_count->setText(m_countFormat.arg(QStringLiteral("более %1").arg(m_model->rowCount())));
}

void ListController::placeKeptRow()
{
    if (!m_keepKey)
        return;
    if (currentKey() != m_placedKey) {
        m_keepKey = 0; // the user chose another row meanwhile
        return;
    }
    const int row = m_model->rowOfKey(m_keepKey);
    if (row >= 0) {
        m_grid->setCurrentIndex(m_model->index(row, 0));
        m_grid->scrollTo(m_model->index(row, 0));
    }
    // Once every key is in and the kept one was not among them, the wait ends.
    if (row >= 0 || m_model->hasAllKeys())
        m_keepKey = 0;
}

void ListController::sortBy(int column)
{
    // A column for which the spec gives no order is not sortable, and the click changes nothing.
    if (m_model->spec().orderBy(column, false).isEmpty())
        return;
    // Example: clicking column 2 while it is sorted ascending turns it descending; a click on
    // column 3 then starts ascending again.
    m_descending = column == m_sortColumn ? !m_descending : false;
    m_sortColumn = column;
    QHeaderView *header = m_grid->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // The new order takes effect through a fresh query, and the current row is kept by key.
    requery();
}

void ListController::setStatusLabels(QLabel *count, QLabel *message, const QString &countFormat)
{
    m_count = count;
    m_message = message;
    m_countFormat = countFormat;
    // Plain text, so that error text from the server is never read as rich text.
    if (m_message)
        m_message->setTextFormat(Qt::PlainText);
}

int ListController::currentKey() const
{
    const QModelIndex i = m_grid->currentIndex();
    // 0 stands for no current row, and callers treat 0 as none.
    return i.isValid() ? m_model->keyAt(i.row()) : 0;
}

ListRecord ListController::currentRecord() const
{
    const QModelIndex i = m_grid->currentIndex();
    return i.isValid() ? m_model->record(i.row()) : ListRecord();
}

void ListController::setCurrentKey(int key)
{
    const int row = m_model->rowOfKey(key);
    // A key not among the loaded rows leaves the current row unchanged.
    if (row >= 0)
        m_grid->setCurrentIndex(m_model->index(row, 0));
}

QList<int> ListController::chosenKeys() const
{
    QList<int> out;
    // Selected rows whose key is 0 are skipped; if none remain, the current row alone is used.
    for (const QModelIndex &i : m_grid->selectionModel()->selectedRows())
        if (const int key = m_model->keyAt(i.row()))
            out << key;
    if (out.isEmpty() && currentKey())
        out << currentKey();
    return out;
}

QAction *ListController::addCommand(QWidget *owner, const Command &command)
{
    return m_commands.add(owner, command);
}

void ListController::updateCommands()
{
    m_commands.update();
}

void ListController::restoreLayout()
{
    const QString group = m_model->spec().layoutGroup;
    // A restored layout counts as fitted, so the first answer does not overwrite the user's
    // widths. Lists with no layout group neither restore nor save.
    if (!group.isEmpty() && restoreGridLayout(m_grid, group + QStringLiteral("/grid")))
        m_columnsFitted = true;
}

void ListController::saveLayout() const
{
    const QString group = m_model->spec().layoutGroup;
    if (!group.isEmpty())
        saveGridLayout(m_grid, group + QStringLiteral("/grid"));
}

ListWindow::ListWindow(TfrmUniversal &db, ListSpec spec, QWidget *parent) : QWidget(parent), m_universal(db)
{
    // The grid is a child of the window; the controller, also a child of the window, only drives
    // it.
    m_list = new ListController(db, std::move(spec), new QTableView(this), this);
    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(false);
    m_statusRecords = new QLabel(this);
    m_statusRecords->setMinimumWidth(100);
    m_statusMessage = new QLabel(this);
    m_statusBar->addWidget(m_statusRecords);
    m_statusBar->addWidget(m_statusMessage, 1);
    m_list->setStatusLabels(m_statusRecords, m_statusMessage);
    // Restored before the first query, so the restored widths stand.
    m_list->restoreLayout();
}

ListWindow::~ListWindow() = default;

void ListWindow::closeWindow() { closeChildWindow(this); }

void ListWindow::firstShow() { m_list->requery(); }

void ListWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show does anything; showing the window again later is ignored.
    if (m_shown)
        return;
    m_shown = true;
    // If the connection check fails, m_opened stays false and firstShow never runs.
    if (!connectedOrClose(m_universal, this))
        return;
    m_opened = true;
    firstShow();
}

void ListWindow::closeEvent(QCloseEvent *event)
{
    // The layout is saved on every close event, before the base handling.
    m_list->saveLayout();
    QWidget::closeEvent(event);
}
