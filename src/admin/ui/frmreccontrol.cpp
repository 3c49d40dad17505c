/*
 * Builds the log viewer: the date pickers, editable combos and spin box feed filter(), and the
 * list controller's statement calls filter() each time it queries. Any edit of a filter queries
 * again through RefreshLog, unless m_settingFilters is raised; setFilters, loadSuggestions and
 * RefreshLog's own update of the end date raise it so their changes query nothing. m_endFollowsNow
 * keeps "Окончание" at the current second until the user edits it. On show, the suggestions are
 * reloaded first and the log is queried after.
 */
#include "frmreccontrol.h"

#include "frmuniversal.h"
#include "listwindow.h"
#include "widgetutil.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Whole seconds: the log stores seconds, and a bound is meant to exclude its own moment.
QDateTime wholeSecond(const QDateTime &t)
{
    // Drops the milliseconds and keeps date, hour, minute and second: 12:30:45.678 becomes
    // 12:30:45.
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

QDateTimeEdit *datePicker(const QDateTime &value, QWidget *parent)
{
    auto *d = new QDateTimeEdit(value, parent);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return d;
}

} // namespace

TfrmRecControl::TfrmRecControl(TfrmUniversal &universal, QWidget *parent)
    : QDialog(parent), m_universal(universal)
{
    setWindowTitle(QStringLiteral("Логи"));
    // The default period is the last twelve months: opened at 15.06 12:00:00, it starts at 15.06
    // 12:00:00 a year earlier.
    const QDateTime now = wholeSecond(QDateTime::currentDateTime());
    _dateStart = datePicker(now.addMonths(-12), this);
    _dateEnd = datePicker(now, this);
    _username = editableCombo(this);
    // The actions and tables in words; the filter asks for the stored values they stand for.
    _act = editableCombo(this);
    // Each entry shows its title and carries the stored action as its data.
    for (const QString &action : logActions())
        _act->addItem(logActionTitle(action), action);
    // No entry is selected and the text is empty, so the action filter starts blank rather than on
    // the first action.
    _act->setCurrentIndex(-1);
    _act->setEditText(QString());
    _table = editableCombo(this);
    _rec_no = new QSpinBox(this);
    _rec_no->setRange(0, std::numeric_limits<int>::max());

    auto *filters = new QGridLayout;
    addLabeled(filters, 0, 0, QStringLiteral("Начало"), _dateStart);
    addLabeled(filters, 1, 0, QStringLiteral("Окончание"), _dateEnd);
    addLabeled(filters, 0, 1, QStringLiteral("Пользователь"), _username);
    addLabeled(filters, 1, 1, QStringLiteral("Действие"), _act);
    addLabeled(filters, 0, 2, QStringLiteral("Таблица"), _table);
    addLabeled(filters, 1, 2, QStringLiteral("Запись"), _rec_no);
    // Extra width goes to column 6, not into the columns holding the filters.
    filters->setColumnStretch(6, 1);
    _dateStart->setObjectName(QStringLiteral("_dateStart"));
    _dateEnd->setObjectName(QStringLiteral("_dateEnd"));
    _username->setObjectName(QStringLiteral("_username"));
    _act->setObjectName(QStringLiteral("_act"));
    _table->setObjectName(QStringLiteral("_table"));
    _rec_no->setObjectName(QStringLiteral("_rec_no"));

    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("grid"));
    m_list = new ListController(m_universal, logListSpec(), grid, this);
    grid->horizontalHeader()->setStretchLastSection(true);
    // A lambda, so each requery reads the filters as they stand at that moment.
    m_list->setStatement([this] { return logKeysQuery(filter()); });

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    statusRecords = new QLabel(this);
    statusMessage = new QLabel(this);
    statusRecords->setObjectName(QStringLiteral("statusRecords"));
    status->addWidget(statusRecords);
    status->addWidget(statusMessage, 1);
    m_list->setStatusLabels(statusRecords, statusMessage);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(grid, 1);
    layout->addWidget(status);
    resize(960, 560);

    // Changes made by code while m_settingFilters is raised query nothing.
    const auto changed = [this] {
        if (!m_settingFilters)
            RefreshLog();
    };
    connect(_dateStart, &QDateTimeEdit::dateTimeChanged, this, changed);
    // Only a change by the user stops the end from following now; RefreshLog moves the end with
    // the flag raised, so following goes on.
    connect(_dateEnd, &QDateTimeEdit::dateTimeChanged, this, [this, changed] {
        if (!m_settingFilters)
            m_endFollowsNow = false;
        changed();
    });
    // editTextChanged fires on each keystroke, so typing in a combo queries again per character.
    connect(_username, &QComboBox::editTextChanged, this, changed);
    connect(_act, &QComboBox::editTextChanged, this, changed);
    connect(_table, &QComboBox::editTextChanged, this, changed);
    connect(_rec_no, &QSpinBox::valueChanged, this, changed);
}

void TfrmRecControl::setFilters(const QString &table, int recNo, const QString &user, const QString &action)
{
    // None of these changes queries the log; the next RefreshLog, such as the one in showEvent,
    // uses them.
    m_settingFilters = true;
    // The table and the action are shown by their titles; filter() maps them back to stored
    // values.
    _table->setEditText(logTableTitle(table));
    _rec_no->setValue(recNo);
    _username->setEditText(user);
    _act->setEditText(logActionTitle(action));
    m_settingFilters = false;
}

LogFilter TfrmRecControl::filter() const
{
    // Following now, the end is open: an entry the server dates a moment ahead of this
    // workstation's clock is one of the latest too.
    return {_dateStart->dateTime(),
            m_endFollowsNow ? QDateTime() : _dateEnd->dateTime(),
            _username->currentText(),
            logActionFromTitle(_act->currentText()),
            logTableFromTitle(_table->currentText()),
            _rec_no->value()};
}

int TfrmRecControl::rowCount() const { return m_list->rowCount(); }

void TfrmRecControl::loadSuggestions()
{
    m_settingFilters = true;
    // clear() also empties the edit text, so the typed text is saved first and put back; index -1
    // leaves no entry selected, and a null title shows each item as it is.
    const auto refill = [](QComboBox *box, const QStringList &items, QString (*title)(const QString &)) {
        const QString typed = box->currentText();
        box->clear();
        for (const QString &item : items)
            box->addItem(title ? title(item) : item, item);
        box->setCurrentIndex(-1);
        box->setEditText(typed);
    };
    refill(_username, logUsers(m_universal), nullptr);
    refill(_table, logTables(m_universal), &logTableTitle);
    m_settingFilters = false;
}

void TfrmRecControl::showEvent(QShowEvent *event)
{
    // The suggestions are loaded before the dialog appears; the log is queried only after the base
    // class has shown it.
    loadSuggestions();
    QDialog::showEvent(event);
    RefreshLog();
}

void TfrmRecControl::RefreshLog()
{
    // While following, filter() sends an open end anyway; this update only keeps the displayed end
    // current.
    if (m_endFollowsNow) {
        m_settingFilters = true;
        _dateEnd->setDateTime(wholeSecond(QDateTime::currentDateTime()));
        m_settingFilters = false;
    }
    m_list->requery();
}
