/*
 * Runs the project list window: filter fields above a table of projects, with buttons and a
 * context menu to open, create or copy a project. Each filter edit restarts a single-shot timer.
 * Its timeout runs requery, which builds the condition from filter(), reads the matching keys in
 * the chosen sort order and gives them to ProjectListModel. The model shows numbers straight from
 * the keys and gets full rows by key through KeyedRows. On first show the window fills its
 * suggestion lists once, or closes itself when there is no database connection. Opening a project
 * first checks that it still has the same number.
 */
#include "frmorderselect.h"

#include "childhost.h"
#include "formats.h"
#include "frmordernew.h"
#include "frmproject.h"
#include "frmuniversal.h"
#include "keyedrows.h"
#include "session.h"
#include "widgetutil.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// One list column: `field` is the name given to the list queries as the sort choice, and `title`
// is the header text.
struct Column
{
    const char *field;
    const char *title;
};

// The position here is the view's column position. data() and the constructor's widths array index
// by it, so 0 is the number and 5 the sum.
const Column Columns[] = {{"name", "Номер"},          {"datestart", "Дата"},     {"owner_customer", "Покупатель"},
                          {"owner_manager", "Менеджер"}, {"desc", "Описание"},    {"cost", "Сумма, руб"},
                          {"state", "Стадия"},        {"info", "Примечание"},    {"dateprotect", "Защита"},
                          {"dateupdate", "Обновление"}};
constexpr int ColumnCount = int(std::size(Columns));

// Refills a combo while keeping the typed text. Signals are blocked so the refill does not fire
// editTextChanged and restart the timer. Index -1 leaves no item selected over the text.
void setItems(QComboBox *box, const QStringList &items)
{
    const QSignalBlocker block(box);
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

} // namespace

// The list's keys with their numbers; the rows are read in blocks as the view shows them.
class ProjectListModel final : public QAbstractTableModel
{
public:
    // value_or turns a failed read of rows into an empty list, not an error.
    ProjectListModel(TfrmUniversal &db, QObject *parent)
        : QAbstractTableModel(parent),
          m_rows([&db](const QList<int> &keys) { return queryProjectsByKeys(db, keys).value_or(QList<ProjectRow>()); },
                 [](const ProjectRow &p) { return p.rec_no; })
    {
    }

    // Each list row's key and number, in list order. Column 0 is shown from here, so numbers
    // appear even before the full row is available.
    QList<ProjectKey> keys;

    void setKeys(QList<ProjectKey> k)
    {
        // Done inside a model reset, so views drop the old rows before KeyedRows gets the new key
        // list.
        beginResetModel();
        keys = std::move(k);
        QList<int> numbers;
        numbers.reserve(keys.size());
        for (const ProjectKey &key : std::as_const(keys))
            numbers << key.rec_no;
        m_rows.setKeys(std::move(numbers));
        endResetModel();
    }

    const ProjectRow *row(int r) const { return m_rows.at(r); }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(keys.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Column 5, the sum, is right-aligned.
        if (role == Qt::TextAlignmentRole && index.column() == 5)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        if (index.column() == 0)
            return keys.at(index.row()).name;
        const ProjectRow *found = row(index.row());
        // When no row is available for this position, the cell stays empty.
        if (!found)
            return {};
        const ProjectRow &p = *found;
        switch (index.column()) {
        case 1:
            return formatDate(p.datestart);
        case 2:
            return p.owner_customer;
        case 3:
            return p.owner_manager;
        case 4:
            return p.desc;
        case 5:
            // cost is exact DECIMAL text, empty for NULL. It becomes a double only for display, so
            // an empty cost shows nothing rather than 0.
            return p.cost.isEmpty() ? QString() : formatMoney(p.cost.toDouble());
        case 6:
            return p.state;
        case 7:
            // Shows at most 200 characters on one line. Example: "a\r\nb" becomes "a\r b" after
            // the replace, then "a b" after the remove.
            return p.info.left(200).replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
        case 8:
            return formatDate(p.dateprotect);
        default:
            return formatDate(p.dateupdate);
        }
    }

private:
    KeyedRows<ProjectRow> m_rows;

public:
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return QString::fromUtf8(Columns[section].title);
        return QAbstractTableModel::headerData(section, o, role);
    }
};

CustomerCombo::CustomerCombo(QWidget *parent) : QComboBox(parent)
{
    // No completer and no inserting: narrow() filters the items instead, and typed text never
    // becomes an item.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMinimumWidth(180);
}

// Keeps the customers whose name contains the typed text anywhere, ignoring case; empty text keeps
// them all. Example: "ab" keeps "Cab" and "ABC".
void CustomerCombo::narrow()
{
    const QString text = currentText();
    // The caret is saved because clear() and setEditText() move it to the end.
    const int caret = lineEdit()->cursorPosition();
    QStringList items;
    if (text.isEmpty()) {
        items = Customers_list;
    } else {
        const QString upper = text.toUpper();
        for (const QString &c : std::as_const(Customers_list))
            if (c.toUpper().contains(upper))
                items << c;
    }
    const QSignalBlocker block(this);
    clear();
    addItems(items);
    setCurrentIndex(-1);
    setEditText(text);
    lineEdit()->setCursorPosition(caret);
}

// The list is narrowed each time it opens, to the text typed so far.
void CustomerCombo::showPopup()
{
    narrow();
    QComboBox::showPopup();
}

// One function-static flag shared by every list window; it alone decides whether "Новый проект" is
// enabled.
bool &TfrmOrderSelect::projectActive()
{
    static bool active = false;
    return active;
}

TfrmOrderSelect::TfrmOrderSelect(TfrmUniversal &universal, QWidget *parent) : QWidget(parent), m_universal(universal)
{
    _Name = editableCombo(this);
    _State = editableCombo(this);
    _Customers = new CustomerCombo(this);
    _Managers = editableCombo(this);
    CheckDateFilter = new QCheckBox(QStringLiteral("Последнее обновление"), this);
    CheckDateFilter->setChecked(true);
    _dateStart = new QDateEdit(this);
    _dateEnd = new QDateEdit(this);
    for (QDateEdit *d : {_dateStart, _dateEnd}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }

    auto *filters = new QGridLayout;
    addLabeled(filters, 0, 0, QStringLiteral("Номер проекта"), _Name);
    addLabeled(filters, 1, 0, QStringLiteral("Стадия"), _State);
    addLabeled(filters, 0, 1, QStringLiteral("Покупатель"), _Customers);
    addLabeled(filters, 1, 1, QStringLiteral("Менеджер"), _Managers);
    filters->addWidget(CheckDateFilter, 0, 4, 1, 2);
    addLabeled(filters, 1, 2, QStringLiteral("Начало"), _dateStart);
    addLabeled(filters, 1, 3, QStringLiteral("Окончание"), _dateEnd);
    filters->setColumnStretch(8, 1);

    m_model = new ProjectListModel(m_universal, this);
    grid = new QTableView(this);
    grid->setModel(m_model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setHighlightSections(false);
    // One width per entry of Columns, in the same order.
    const int widths[ColumnCount] = {90, 80, 220, 150, 200, 110, 140, 200, 80, 90};
    for (int c = 0; c < ColumnCount; ++c)
        grid->setColumnWidth(c, widths[c]);
    // The right-click menu shows the grid's own actions, added below.
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);

    actProjectShow = new QAction(QStringLiteral("Открыть проект"), this);
    actProjectCopy = new QAction(QStringLiteral("Копировать проект"), this);
    actProjectCreate = new QAction(QStringLiteral("Новый проект"), this);
    QFont bold = actProjectShow->font();
    bold.setBold(true);
    actProjectShow->setFont(bold);
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    grid->addActions({actProjectShow, separator, actProjectCreate, actProjectCopy});
    connect(actProjectShow, &QAction::triggered, this, &TfrmOrderSelect::openProject);
    connect(actProjectCopy, &QAction::triggered, this, [this] { createProject(true); });
    connect(actProjectCreate, &QAction::triggered, this, [this] { createProject(false); });

    auto *bNew = new QPushButton(QStringLiteral("Новый проект"), this);
    auto *bCopy = new QPushButton(QStringLiteral("Копировать проект"), this);
    auto *bOpen = new QPushButton(QStringLiteral("Открыть проект"), this);
    bOpen->setDefault(true);
    connect(bNew, &QPushButton::clicked, actProjectCreate, &QAction::trigger);
    connect(bCopy, &QPushButton::clicked, actProjectCopy, &QAction::trigger);
    connect(bOpen, &QPushButton::clicked, actProjectShow, &QAction::trigger);
    // Each button follows its action's enabled state, so updateActions only has to set the
    // actions.
    connect(actProjectCreate, &QAction::changed, bNew, [=, this] { bNew->setEnabled(actProjectCreate->isEnabled()); });
    connect(actProjectCopy, &QAction::changed, bCopy, [=, this] { bCopy->setEnabled(actProjectCopy->isEnabled()); });
    connect(actProjectShow, &QAction::changed, bOpen, [=, this] { bOpen->setEnabled(actProjectShow->isEnabled()); });
    auto *footer = new QHBoxLayout;
    footer->addWidget(bNew);
    footer->addWidget(bCopy);
    footer->addStretch();
    footer->addWidget(bOpen);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(grid, 1);
    layout->addLayout(footer);
    resize(1100, 620);

    // Typing several letters restarts the timer each time, so one requery runs after
    // RefreshDelayMs without edits.
    refreshTimer.setSingleShot(true);
    refreshTimer.setInterval(RefreshDelayMs);
    connect(&refreshTimer, &QTimer::timeout, this, &TfrmOrderSelect::requery);
    for (QComboBox *c : {_Name, _State, static_cast<QComboBox *>(_Customers), _Managers})
        connect(c, &QComboBox::editTextChanged, this, &TfrmOrderSelect::restartTimer);
    connect(_dateStart, &QDateEdit::dateChanged, this, &TfrmOrderSelect::restartTimer);
    connect(_dateEnd, &QDateEdit::dateChanged, this, &TfrmOrderSelect::restartTimer);
    // clicked fires only on a user click, so setting the check box from code does not requery.
    connect(CheckDateFilter, &QCheckBox::clicked, this, [this](bool checked) {
        _dateStart->setEnabled(checked);
        _dateEnd->setEnabled(checked);
        restartTimer();
    });
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TfrmOrderSelect::sortBy);
    // Double click or Enter.
    connect(grid, &QTableView::activated, this, [this] {
        if (actProjectShow->isEnabled())
            openProject();
    });
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfrmOrderSelect::updateActions);
    // Runs with no current row yet, so opening and copying start disabled.
    updateActions();
}

void TfrmOrderSelect::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // firstShow runs once, on the first show, not in the constructor.
    if (!m_shown) {
        m_shown = true;
        firstShow();
    }
}

void TfrmOrderSelect::firstShow()
{
    if (!m_universal.DBConnected()) {
        // The close is deferred to the event loop, so it runs after showEvent returns. When the
        // window sits in an MDI subwindow, that frame is closed rather than leaving it empty.
        QTimer::singleShot(0, this, [this] {
            if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
                sub->close();
            else
                close();
        });
        return;
    }
    // A user of the group "Менеджер" gets a disabled manager field holding their login name.
    const bool restricted = session().usergroup == QStringLiteral("Менеджер");
    {
        // Signals are blocked so these settings do not start the timer before the suggestions are
        // read; one restartTimer at the end starts the first read.
        const QSignalBlocker block(_Managers);
        _Managers->setEnabled(!restricted);
        _Managers->setEditText(restricted ? session().username : QString());
        const QDate today = QDate::currentDate();
        const QSignalBlocker b1(_dateStart), b2(_dateEnd);
        // The default range is the last 92 days up to today.
        _dateStart->setDate(today.addDays(-92));
        _dateEnd->setDate(today);
    }
    if (restricted)
        m_restrictedFio = userFio(m_universal, session().username);
    const ProjectListFilter f = filter();
    setItems(_Name, projectNameSuggestions(m_universal, f));
    _Customers->Customers_list = projectCustomerNames(m_universal, f);
    setItems(_Customers, _Customers->Customers_list);
    setItems(_State, projectStateSuggestions(m_universal));
    if (!restricted)
        setItems(_Managers, managerNames(m_universal).value_or(QStringList()));
    restartTimer();
}

void TfrmOrderSelect::childActivated()
{
    // The list is read again each time the window is activated.
    _Name->setFocus();
    restartTimer();
}

void TfrmOrderSelect::restartTimer()
{
    refreshTimer.start();
}

ProjectListFilter TfrmOrderSelect::filter() const
{
    ProjectListFilter f;
    f.dateFilter = CheckDateFilter->isChecked();
    f.start = _dateStart->date();
    f.end = _dateEnd->date();
    f.name = _Name->currentText();
    f.customers = _Customers->currentText();
    f.state = _State->currentText();
    f.manager = _Managers->currentText();
    // Restricted only when the field is disabled and the user is still in the group.
    f.restricted = !_Managers->isEnabled() && session().usergroup == QStringLiteral("Менеджер");
    f.restrictedLogin = session().username;
    f.restrictedFio = m_restrictedFio;
    return f;
}

int TfrmOrderSelect::rowCount() const { return m_model->rowCount(); }

const ProjectRow *TfrmOrderSelect::currentProject() const
{
    const QModelIndex i = grid->currentIndex();
    // nullptr when there is no current row or the model has no row for it.
    return i.isValid() ? m_model->row(i.row()) : nullptr;
}

void TfrmOrderSelect::requery()
{
    // A direct call, as from sortBy, cancels a pending timed run.
    refreshTimer.stop();
    const ProjectRow *current = currentProject();
    // The current row is remembered by its number, not its position, and chosen again after the
    // reload; otherwise the first row becomes current.
    const QString remembered = current ? current->name : QString();
    // The sort column's field name, or empty for the list's own order.
    const QString sort = m_sortColumn >= 0 ? QString::fromLatin1(Columns[m_sortColumn].field) : QString();
    const QString where = projectListWhere(m_universal, filter());
    m_lastQuery = projectListQuery(where, sort, m_marker);
    auto keys = queryProjectKeys(m_universal, projectKeysQuery(where, sort, m_marker));
    // When the keys cannot be read, the list keeps its old rows.
    if (!keys)
        return;
    m_model->setKeys(std::move(*keys));
    if (!remembered.isEmpty()) {
        for (int r = 0; r < m_model->rowCount(); ++r) {
            if (m_model->keys.at(r).name == remembered) {
                grid->setCurrentIndex(m_model->index(r, 0));
                break;
            }
        }
    }
    if (!grid->currentIndex().isValid() && m_model->rowCount() > 0)
        grid->setCurrentIndex(m_model->index(0, 0));
    updateActions();
}

void TfrmOrderSelect::sortBy(int column)
{
    // A new column starts ascending; clicking the same column again flips the order. Example: Дата
    // ascending, then descending, then ascending.
    if (column != m_sortColumn) {
        m_sortColumn = column;
        m_marker = SortMarker::Ascending;
    } else {
        m_marker = m_marker == SortMarker::Descending ? SortMarker::Ascending : SortMarker::Descending;
    }
    grid->horizontalHeader()->setSortIndicatorShown(true);
    grid->horizontalHeader()->setSortIndicator(column, m_marker == SortMarker::Ascending ? Qt::AscendingOrder
                                                                                          : Qt::DescendingOrder);
    requery();
}

void TfrmOrderSelect::updateActions()
{
    // Open and copy need a current row; creating a project depends only on projectActive().
    const bool row = currentProject() != nullptr;
    actProjectShow->setEnabled(row);
    actProjectCopy->setEnabled(row);
    actProjectCreate->setEnabled(projectActive());
}

QWidget *TfrmOrderSelect::openProjectWindow(int recNo, const QString &name, const QString &customer,
                                            const QString &manager, const QDateTime &start, const QDateTime &end,
                                            const QDateTime &protect, const QString &info, double cost)
{
    ChildHost *host = ChildHost::instance();
    if (!host)
        return nullptr;
    const QString caption = TfrmProject::captionFor(name, customer);
    TfrmProject *created = nullptr;
    // The fields are set inside the factory, before the window is returned to the host. created
    // stays null when the factory is not called; then Loading is skipped and nullptr is returned.
    host->openChildWithCaption(caption, [&]() -> QWidget * {
        created = new TfrmProject(m_universal);
        created->Project_no = recNo;
        created->Project_name = name;
        created->Project_customer = customer;
        created->Project_manager = manager;
        created->Project_datestart = start;
        created->Project_dateend = end;
        created->Project_dateprotect = protect;
        created->Project_Info = info;
        created->sale_total = cost;
        return created;
    });
    if (created)
        created->Loading();
    return created;
}

void TfrmOrderSelect::openProject()
{
    const ProjectRow *p = currentProject();
    if (!p)
        return;
    const ProjectRow row = *p;
    // When another workstation renamed or deleted the project, the conflict result makes this open
    // nothing.
    if (!projectStillNamed(m_universal, row.rec_no, row.name))
        return;
    // A date becomes midnight of that day; an invalid date gives a null QDateTime.
    const auto at = [](const QDate &d) { return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime(); };
    openProjectWindow(row.rec_no, row.name, row.owner_customer, row.owner_manager, at(row.datestart), at(row.dateend),
                      at(row.dateprotect), row.info, row.cost.toDouble());
}

void TfrmOrderSelect::createProject(bool copy)
{
    const ProjectRow *p = currentProject();
    // Copying needs a current row; a new project does not.
    if (copy && !p)
        return;
    TfrmOrderNew *d = TfrmOrderNew::shared();
    // The dialog is shared, so CopyFrom is set on each use; -1 means a project with no source.
    d->CopyFrom = copy ? p->rec_no : -1;
    if (d->exec() != QDialog::Accepted)
        return;
    // Opens the project the dialog made, with an empty note and a sum of 0.
    openProjectWindow(d->Project_no, d->Project_name, d->Project_customer, d->Project_manager, d->Project_datestart,
                      d->Project_dateend, d->Project_dateprotect, QString(), 0);
}
