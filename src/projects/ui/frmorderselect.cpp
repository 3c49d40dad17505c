/*
 * Shows the searchable list of projects and opens, copies or creates projects from it. The filter
 * combos and date fields are gathered by filter() into a ProjectListFilter; the list's statement
 * builds its query from that filter each time it reads. Typing in a filter schedules a delayed
 * re-read, and the first show reads the list and the combo suggestions together, the suggestions
 * on a separate QueryRunner. setSelection() replaces the usual filters with a selection from the
 * overview and shows a bar to undo it, and clearSelection() returns to the date filter. Copying
 * goes through the shared TfrmOrderNew dialog, while a new project starts from the opener that the
 * host registered.
 */
#include "frmorderselect.h"

#include "childhost.h"
#include "formats.h"
#include "frmordernew.h"
#include "frmproject.h"
#include "frmuniversal.h"
#include "queryrunner.h"
#include "session.h"
#include "storefailure.h"
#include "widgetutil.h"

#include <QApplication>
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
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

namespace {

// Replaces the suggestions but keeps what the user has typed. Signals are blocked so that no
// re-read is scheduled, and index -1 keeps any item from replacing the restored text.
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

CustomerCombo::CustomerCombo(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // The suggestions are narrowed by narrow() when the popup opens, in place of a completer.
    setCompleter(nullptr);
    setMinimumWidth(180);
}

// Case-insensitive substring match, done by upper-casing both sides: "ab" keeps "Lab Group" and
// "ABC", and an empty text keeps every name. The caret position is saved because clearing and
// refilling the box resets the line edit.
void CustomerCombo::narrow()
{
    const QString text = currentText();
    const int caret = lineEdit()->cursorPosition();
    QStringList items;
    if (text.isEmpty()) {
        items = m_names;
    } else {
        const QString upper = text.toUpper();
        for (const QString &c : std::as_const(m_names))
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

void CustomerCombo::setNames(const QStringList &names)
{
    m_names = names;
    setItems(this, m_names);
}

void CustomerCombo::showPopup()
{
    // Narrowing first makes the popup list only the names that contain the current text.
    narrow();
    QComboBox::showPopup();
}

TfrmOrderSelect::TfrmOrderSelect(TfrmUniversal &universal, QWidget *parent)
    : ListWindow(universal, projectListSpec(), parent)
{
    _Name = editableCombo(this);
    _State = editableCombo(this);
    _Customers = new CustomerCombo(this);
    _Managers = editableCombo(this);
    CheckDateFilter = new QCheckBox(QStringLiteral("Последнее обновление"), this);
    CheckDateFilter->setChecked(true);
    _dateStart = new QDateEdit(this);
    _dateEnd = new QDateEdit(this);
    _Name->setObjectName(QStringLiteral("_Name"));
    _State->setObjectName(QStringLiteral("_State"));
    _Customers->setObjectName(QStringLiteral("_Customers"));
    _Managers->setObjectName(QStringLiteral("_Managers"));
    CheckDateFilter->setObjectName(QStringLiteral("CheckDateFilter"));
    _dateStart->setObjectName(QStringLiteral("_dateStart"));
    _dateEnd->setObjectName(QStringLiteral("_dateEnd"));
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

    grid()->setSelectionMode(QAbstractItemView::SingleSelection);
    grid()->horizontalHeader()->setHighlightSections(false);
    grid()->setContextMenuPolicy(Qt::ActionsContextMenu);

    ListController *l = list();
    // Open and copy are enabled only while a row with a non-zero key is current.
    const auto current = [l] { return l->currentKey() != 0; };
    actProjectShow = l->addCommand(this, {QStringLiteral("Открыть проект"), {}, Right::Open, current, [this] { openProject(); }});
    actProjectCopy = l->addCommand(this, {QStringLiteral("Копировать проект"), {}, Right::Open, current,
                                          [this] { createProject(true); }});
    actProjectCreate = l->addCommand(this, {QStringLiteral("Новый проект"), {}, Right::Open,
                                            [] { return bool(newProjectStarter()); }, [this] { createProject(false); }});
    QFont bold = actProjectShow->font();
    bold.setBold(true);
    actProjectShow->setFont(bold);
    placeCommands(grid(), {actProjectShow, nullptr, actProjectCreate, actProjectCopy});

    auto *bNew = new QPushButton(QStringLiteral("Новый проект"), this);
    auto *bCopy = new QPushButton(QStringLiteral("Копировать проект"), this);
    auto *bOpen = new QPushButton(QStringLiteral("Открыть проект"), this);
    bOpen->setDefault(true);
    // The footer buttons trigger the actions and follow their enabled state, so they obey the same
    // conditions as the menu commands.
    const auto mirror = [this](QPushButton *button, QAction *action) {
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    };
    mirror(bNew, actProjectCreate);
    mirror(bCopy, actProjectCopy);
    mirror(bOpen, actProjectShow);
    auto *footer = new QHBoxLayout;
    footer->addWidget(bNew);
    footer->addWidget(bCopy);
    footer->addStretch();
    footer->addWidget(bOpen);

    lblSelection = new QLabel(this);
    lblSelection->setObjectName(QStringLiteral("lblSelection"));
    lblSelection->setTextFormat(Qt::PlainText);
    lblSelection->setWordWrap(true);
    btnClearSelection = new QPushButton(QStringLiteral("Снять отбор"), this);
    btnClearSelection->setObjectName(QStringLiteral("btnClearSelection"));
    connect(btnClearSelection, &QPushButton::clicked, this, &TfrmOrderSelect::clearSelection);
    auto *selectionRow = new QHBoxLayout;
    selectionRow->addWidget(lblSelection, 1);
    selectionRow->addWidget(btnClearSelection);
    // The selection bar stays hidden until setSelection() shows it.
    lblSelection->hide();
    btnClearSelection->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(selectionRow);
    layout->addWidget(grid(), 1);
    layout->addLayout(footer);
    layout->addWidget(statusBar());
    resize(1100, 620);

    l->setFilterDelay(RefreshDelayMs);
    // The cast gives the initializer list a single element type.
    for (QComboBox *c : {_Name, _State, static_cast<QComboBox *>(_Customers), _Managers})
        connect(c, &QComboBox::editTextChanged, l, &ListController::scheduleRequery);
    l->watch(_dateStart);
    l->watch(_dateEnd);
    // clicked, not toggled: setSelection() and clearSelection() call setChecked(), which does not
    // emit clicked, and they enable the date fields themselves.
    connect(CheckDateFilter, &QCheckBox::clicked, this, [this, l](bool checked) {
        _dateStart->setEnabled(checked);
        _dateEnd->setEnabled(checked);
        l->scheduleRequery();
    });
    // The filter is taken again on every read, so the query always reflects the current widgets.
    l->setStatement([this] { return projectKeysQuery(projectListWhere(filter()), list()->orderBy()); });
    // Double click or Enter.
    connect(grid(), &QTableView::activated, actProjectShow, &QAction::trigger);
    // Keeps the commands' enabled state in step with the current row.
    connect(grid()->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfrmOrderSelect::updateCommands);
    updateCommands();
}

std::function<void()> TfrmOrderSelect::newProjectStarter()
{
    // Without a host there is no opener, and the empty function disables the create command.
    return ChildHost::instance() ? ChildHost::instance()->opener(NewProjectOpener) : std::function<void()>();
}

void TfrmOrderSelect::firstShow()
{
    // A user limited to his own projects gets the manager box locked to his login; everyone gets
    // dates covering the last 92 days up to today.
    const bool restricted = seesOwnOnly();
    {
        const QSignalBlocker block(_Managers);
        _Managers->setEnabled(!restricted);
        _Managers->setEditText(restricted ? session().username : QString());
        const QDate today = QDate::currentDate();
        // The blockers keep the default dates from scheduling a read before the requery below.
        const QSignalBlocker b1(_dateStart), b2(_dateEnd);
        _dateStart->setDate(today.addDays(-92));
        _dateEnd->setDate(today);
    }
    if (restricted)
        m_restrictedFio = userFio(m_universal, session().username);
    // The list and the suggestions are read at once, each on its own link.
    m_firstReadPending = true;
    list()->requery();
    readSuggestions(restricted);
}

void TfrmOrderSelect::readSuggestions(bool restricted)
{
    // Made on the first show and reused for later reads of the suggestions.
    if (!m_suggestions)
        m_suggestions = new QueryRunner(m_universal, this);
    const QStringList statements = projectSuggestionStatements(m_universal, filter(), !restricted);
    // Shared between the job, which fills one list per statement, and the completion handler,
    // which reads the lists. Reading stops at the first statement that fails.
    auto texts = std::make_shared<QList<QStringList>>();
    m_suggestions->submit(
        QStringLiteral("suggestions"),
        [statements, texts](RunnerContext &c) {
            for (const QString &sql : statements) {
                if (!c.readColumn(sql, &texts->emplace_back()))
                    return false;
            }
            return true;
        },
        // They leave the filters' texts as they are; without them the filters take any text.
        [this, texts, restricted](bool, const QString &) {
            // The completion handler ignores the success flag, so it builds the suggestions from
            // whatever lists were filled.
            const ProjectListSuggestions s = projectSuggestionsFrom(*texts);
            setItems(_Name, s.names);
            _Customers->setNames(s.customers);
            setItems(_State, s.states);
            // A restricted user's manager box keeps only his own name.
            if (!restricted)
                setItems(_Managers, s.managers);
        });
}

void TfrmOrderSelect::childActivated()
{
    _Name->setFocus();
    // The activation that follows firstShow() only clears the flag, because firstShow() has
    // already read the list. Every later activation schedules a fresh read.
    if (!std::exchange(m_firstReadPending, false))
        list()->scheduleRequery();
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
    // The restriction applies only while the manager box is locked for a user who sees only his
    // own projects.
    f.restricted = !_Managers->isEnabled() && seesOwnOnly();
    f.restrictedLogin = session().username;
    f.restrictedFio = m_restrictedFio;
    f.selection = m_selection;
    return f;
}

std::optional<ProjectRow> TfrmOrderSelect::currentProject() const
{
    const int key = list()->currentKey();
    if (!key)
        return std::nullopt;
    const ListRecord r = list()->currentRecord();
    // A loaded row is converted directly; otherwise the key is read from the store.
    if (!r.isEmpty())
        return projectRowFrom(r);
    // A row whose block is still being read is read here, for the command that asked.
    return readProject(m_universal, key).toOptional();
}

void TfrmOrderSelect::setCustomer(const QString &customer) { _Customers->setEditText(customer); }

void TfrmOrderSelect::setSelection(const ProjectSelection &selection)
{
    m_selection = selection;
    {
        // The blockers stop each cleared combo from scheduling its own read; a single requery
        // follows at the end. A locked manager box keeps the user's login.
        const QSignalBlocker b1(_Name), b2(_State), b3(_Customers), b4(_Managers);
        _Name->setEditText(QString());
        _State->setEditText(QString());
        _Customers->setEditText(QString());
        if (_Managers->isEnabled())
            _Managers->setEditText(QString());
    }
    // setChecked() does not emit clicked, so the date fields are disabled here by hand.
    CheckDateFilter->setChecked(false);
    _dateStart->setEnabled(false);
    _dateEnd->setEnabled(false);
    lblSelection->setText(QStringLiteral("Отбор из сводки: ") + selection.caption);
    lblSelection->show();
    btnClearSelection->show();
    // Before the first opening, firstShow() performs the read.
    if (opened())
        list()->requery();
}

void TfrmOrderSelect::clearSelection()
{
    // Clearing the selection leaves the text filters empty, as setSelection() left them.
    m_selection.reset();
    // The usual list again: the latest changes.
    CheckDateFilter->setChecked(true);
    _dateStart->setEnabled(true);
    _dateEnd->setEnabled(true);
    lblSelection->hide();
    btnClearSelection->hide();
    list()->requery();
}

TfrmOrderSelect *TfrmOrderSelect::showSelection(TfrmUniversal &db, const ProjectSelection &selection)
{
    ChildHost *host = ChildHost::instance();
    if (!host)
        return nullptr;
    // The caption identifies the window, both for the host and for the search below.
    const QString caption = host->childCaption(title());
    auto *made = static_cast<TfrmOrderSelect *>(host->openChildWithCaption(caption, [&]() -> QWidget * {
        auto *list = new TfrmOrderSelect(db);
        list->setSelection(selection);
        return list;
    }));
    // A non-null result is a newly built list that already holds the selection.
    if (made)
        return made;
    // Open already: the one brought forward takes the selection.
    for (QWidget *top : QApplication::topLevelWidgets())
        for (auto *list : top->findChildren<TfrmOrderSelect *>())
            if (auto *frame = qobject_cast<QMdiSubWindow *>(list->parentWidget()); frame && frame->windowTitle() == caption) {
                list->setSelection(selection);
                return list;
            }
    return nullptr;
}

void TfrmOrderSelect::sortBy(int column) { list()->sortBy(column); }

void TfrmOrderSelect::openProject()
{
    const std::optional<ProjectRow> row = currentProject();
    // Renamed or deleted on another workstation since the list was read: told, and the list read again.
    if (!row)
        return;
    // When the project was renamed or deleted, the failure is shown and the list is read again
    // instead of opening it.
    if (showIfFailed(projectStillNamed(m_universal, row->rec_no, row->name))) {
        requery();
        return;
    }
    // Dates become midnight date-times, and an invalid date becomes an invalid date-time.
    const auto at = [](const QDate &d) { return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime(); };
    ::openProject(m_universal, {row->rec_no, row->name, row->owner_customer, row->owner_manager, at(row->datestart),
                                at(row->dateend), at(row->dateprotect), row->info, row->cost.toDouble()});
}

void TfrmOrderSelect::createProject(bool copy)
{
    if (!copy) {
        // The customer first, chosen where customers are; the project is made from there.
        if (const std::function<void()> start = newProjectStarter())
            start();
        return;
    }
    const std::optional<ProjectRow> p = currentProject();
    if (!p)
        return;
    // The copy belongs to the source's customer, not to whichever the dialog was last given.
    if (const std::optional<ProjectOpening> made = TfrmOrderNew::shared(m_universal)->ask(p->owner_customer, p->rec_no))
        ::openProject(m_universal, *made);
}
