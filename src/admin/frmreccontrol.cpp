/*
 * Audit-log viewer: filter widgets for the period, user, action, table and record number feed
 * `filter()`, which `queryLog` turns into rows that `LogModel` shows. Every change to a filter
 * widget calls `RefreshLog`, except while `m_settingFilters` is raised. `setFilters` and
 * `loadSuggestions` raise it so that their own widget changes don't start a query each. On show,
 * suggestions are loaded first, the dialog is shown, and then the log is queried.
 */
#include "frmreccontrol.h"

#include "frmuniversal.h"
#include "widgetutil.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

// Read-only flat table model over a list of `LogEntry`, with six columns matching the header
// titles.
class LogModel final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    QList<LogEntry> rows;

    // A model reset makes attached views drop indexes into the old rows before the list is
    // swapped.
    void setRows(QList<LogEntry> r)
    {
        beginResetModel();
        rows = std::move(r);
        endResetModel();
    }
    // A valid parent means a child level, which this flat table doesn't have.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 6; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only display text is given; other roles fall back to view defaults.
        if (role != Qt::DisplayRole)
            return {};
        const LogEntry &e = rows.at(index.row());
        switch (index.column()) {
        case 0:
            return e.dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        case 1:
            return e.table;
        case 2:
            return e.table_rec_no;
        case 3:
            return e.action;
        case 4:
            return e.user;
        // Column 5 and any higher column show the host.
        default:
            return e.hostname;
        }
    }
    // Horizontal display headers come from the static titles; vertical headers and other roles use
    // the base class.
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        static const QStringList titles = {QStringLiteral("Дата / Время"), QStringLiteral("Таблица"),
                                           QStringLiteral("Номер записи"), QStringLiteral("Действие"),
                                           QStringLiteral("Пользователь"), QStringLiteral("IP / Host")};
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return titles.at(section);
        return QAbstractTableModel::headerData(section, o, role);
    }
};

namespace {

// Date-time editor with a calendar popup, using the same format as the grid's date column.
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
    // Whole seconds: the log stores seconds, and a bound is meant to exclude its own moment.
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    // The default period is the last twelve months up to the current second.
    _dateStart = datePicker(now.addMonths(-12), this);
    _dateEnd = datePicker(now, this);
    _username = editableCombo(this);
    // Actions are offered as suggestions, but the box starts with no selection and no text, so no
    // action filter applies at first.
    _act = editableCombo(this, {QStringLiteral("INSERT"), QStringLiteral("EDIT"), QStringLiteral("DELETE")});
    _act->setCurrentIndex(-1);
    _act->setEditText(QString());
    _table = editableCombo(this);
    _rec_no = new QSpinBox(this);
    // The spin box starts at 0, which the query treats as any record.
    _rec_no->setRange(0, std::numeric_limits<int>::max());

    auto *filters = new QGridLayout;
    addLabeled(filters, 0, 0, QStringLiteral("Начало"), _dateStart);
    addLabeled(filters, 1, 0, QStringLiteral("Окончание"), _dateEnd);
    addLabeled(filters, 0, 1, QStringLiteral("Пользователь"), _username);
    addLabeled(filters, 1, 1, QStringLiteral("Действие"), _act);
    addLabeled(filters, 0, 2, QStringLiteral("Таблица"), _table);
    addLabeled(filters, 1, 2, QStringLiteral("Запись"), _rec_no);
    filters->setColumnStretch(6, 1);

    m_model = new LogModel(this);
    grid = new QTableView(this);
    grid->setModel(m_model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Row height is the font height plus 6 pixels, with no row numbers shown.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setColumnWidth(0, 150);
    grid->setColumnWidth(1, 100);
    grid->setColumnWidth(2, 100);
    grid->setColumnWidth(3, 80);
    grid->setColumnWidth(4, 140);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    statusRecords = new QLabel(this);
    status->addWidget(statusRecords);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(grid, 1);
    layout->addWidget(status);
    resize(860, 560);

    // One handler serves every filter widget, so any edit re-runs the whole query.
    const auto changed = [this] {
        if (!m_settingFilters)
            RefreshLog();
    };
    connect(_dateStart, &QDateTimeEdit::dateTimeChanged, this, changed);
    connect(_dateEnd, &QDateTimeEdit::dateTimeChanged, this, changed);
    connect(_username, &QComboBox::editTextChanged, this, changed);
    connect(_act, &QComboBox::editTextChanged, this, changed);
    connect(_table, &QComboBox::editTextChanged, this, changed);
    connect(_rec_no, &QSpinBox::valueChanged, this, changed);
}

void TfrmRecControl::setFilters(const QString &table, int recNo, const QString &user, const QString &action)
{
    // The flag stops the four changes below from each running a query. No refresh happens here, so
    // the caller must call `RefreshLog` to apply the filters.
    m_settingFilters = true;
    _table->setEditText(table);
    _rec_no->setValue(recNo);
    _username->setEditText(user);
    _act->setEditText(action);
    m_settingFilters = false;
}

LogFilter TfrmRecControl::filter() const
{
    return {_dateStart->dateTime(), _dateEnd->dateTime(), _username->currentText(), _act->currentText(),
            _table->currentText(), _rec_no->value()};
}

// Rows currently shown, that is, those of the last successful query.
int TfrmRecControl::rowCount() const { return m_model->rowCount(); }

void TfrmRecControl::loadSuggestions()
{
    m_settingFilters = true;
    // `clear()` would wipe the typed text, and adding items could select the first one as a
    // filter. The text is saved, no item is selected, and the text is put back.
    const auto refill = [](QComboBox *box, const QStringList &items) {
        const QString typed = box->currentText();
        box->clear();
        box->addItems(items);
        box->setCurrentIndex(-1);
        box->setEditText(typed);
    };
    refill(_username, logUsers(m_universal));
    refill(_table, logTables(m_universal));
    m_settingFilters = false;
}

void TfrmRecControl::showEvent(QShowEvent *event)
{
    // Suggestions are loaded before showing, and the log is queried after the base show event.
    loadSuggestions();
    QDialog::showEvent(event);
    RefreshLog();
}

void TfrmRecControl::RefreshLog()
{
    // The grid and count are cleared first, so a failed query leaves them empty instead of showing
    // the previous result.
    m_model->setRows({});
    statusRecords->clear();
    const auto rows = queryLog(m_universal, filter());
    if (!rows)
        return;
    m_model->setRows(*rows);
    statusRecords->setText(QStringLiteral("Записей: ") + QString::number(rows->size()));
}
