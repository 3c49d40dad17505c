/*
 * Window that reads the six sales-overview charts in the background and draws each one with Qt
 * Charts. A change to a filter restarts a single-shot timer. requery then submits each chart's
 * readOverview to the runner that RunnerOf picks. Each completion stores the data or error in that
 * chart's Panel and redraws it, and chartDone counts the reads down to the status line. Each
 * Panel's rowAt maps a series and bar index to a data row. The tooltips, clicks, arrow-key walk
 * and openRow all use this map to open the project list with the row's selection. The copy and
 * save commands act on the focused chart.
 */
#include "frmoverview.h"

#include "customerstore.h"
#include "formats.h"
#include "frmorderselect.h"
#include "frmuniversal.h"
#include "projectstore.h"
#include "queryrunner.h"
#include "rights.h"
#include "services.h"
#include "session.h"
#include "tableexport.h"
#include "widgetutil.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QMimeData>
#include <QSaveFile>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The enum's order, so that int(c) indexes m_panels. It also places chart c in the grid at row
// int(c) / 3, column int(c) % 3.
constexpr OverviewChart AllCharts[] = {OverviewChart::Stages, OverviewChart::Months, OverviewChart::Customers,
                                       OverviewChart::Items,  OverviewChart::Documents, OverviewChart::Stale};

// Money on an axis in the unit its largest value reads best in.
struct MoneyUnit
{
    // Axis values are divided by this, so that 25 000 000 rubles reads 25 in millions.
    double divisor = 1;
    QString title;
};

// Each unit is chosen only from ten of it upward, so the axis always reads at least 10. For
// example, 9 999 stays in rubles, 50 000 reads 50 thousand and 12 000 000 reads 12 million.
MoneyUnit moneyUnit(double largest)
{
    if (largest >= 10'000'000)
        return {1'000'000, QStringLiteral("млн руб")};
    if (largest >= 10'000)
        return {1'000, QStringLiteral("тыс. руб")};
    return {1, QStringLiteral("руб")};
}

// Which link reads each chart (in the order of OverviewChart): the slow items alone, the two
// joins with the documents together, the three quick ones on the link most likely to be new.
constexpr int RunnerOf[OverviewChartCount] = {2, 2, 2, 0, 1, 1};

// A label that fits `width` on one line, or on two where `twoLines`, the suffix kept whole; as
// the axis takes it, in HTML.
QString fittedLabel(const QFontMetrics &fm, const QString &text, const QString &suffix, int width, bool twoLines)
{
    // The suffix and the text share room, which is never less than four average characters. The
    // first line of a two-line label can use the whole width, because the suffix follows the
    // second line.
    const int room = std::max(fm.averageCharWidth() * 4, width - fm.horizontalAdvance(suffix));
    QString first = text, second;
    if (fm.horizontalAdvance(text) > room && twoLines) {
        // Broken after the last word that fits the first line, or within the word when none does.
        int cut = text.size();
        // Finds the longest prefix that fits the full width, keeping at least one character.
        while (cut > 1 && fm.horizontalAdvance(text.left(cut)) > width)
            --cut;
        // lastIndexOf searches back from cut, so a space just past the fitting prefix still
        // counts. When the whole text fits the width, cut stays at its end and nothing moves to a
        // second line.
        const int space = text.lastIndexOf(QLatin1Char(' '), cut);
        if (space > 0 && cut < text.size())
            cut = space;
        first = text.left(cut).trimmed();
        // The second line is elided to room so that the suffix always fits after it.
        second = fm.elidedText(text.mid(cut).trimmed(), Qt::ElideRight, room);
    } else {
        first = fm.elidedText(text, Qt::ElideRight, room);
    }
    // Each part is escaped on its own, because the axis renders HTML and only the inserted <br>
    // may be markup.
    QString html = first.toHtmlEscaped();
    if (!second.isEmpty())
        html += QStringLiteral("<br>") + second.toHtmlEscaped();
    return html + suffix.toHtmlEscaped();
}

// A bar's whole text and figures, for its tip and the keyboard.
QString barText(const OverviewData &data, int row)
{
    // The Months chart adds the manager, or "без менеджера" for an empty one. The Items chart
    // joins article and name with a dash, or shows the name alone without an article. A row with
    // an invalid sum shows only its count.
    const OverviewRow &r = data.rows.at(row);
    QString name = overviewCategoryText(data.chart, r.category);
    if (data.chart == OverviewChart::Months)
        name += QStringLiteral(", ") + (r.series.isEmpty() ? QStringLiteral("без менеджера") : r.series);
    else if (data.chart == OverviewChart::Items && !r.series.isEmpty())
        name = name.isEmpty() ? r.series : name + QStringLiteral(" — ") + r.series;
    const QString figures = r.sum.isValid() ? QStringLiteral("%1: %2 руб").arg(r.count).arg(formatMoney(r.sum.toDouble()))
                                            : QString::number(r.count);
    return name + QLatin1Char('\n') + figures;
}

QString elided(const QString &text, int length = 24)
{
    // With the default length of 24, a 30-character text becomes its first 23 characters and an
    // ellipsis, 24 in all.
    return text.size() > length ? text.left(length - 1) + QChar(0x2026) : text;
}

QString shortMonth(const QString &yearMonth)
{
    // "2026-03" is read as the first day of that month, giving the Russian short month name
    // followed by " 26". A key that does not parse is shown as it stands.
    const QDate d = QDate::fromString(yearMonth + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? QLocale(QLocale::Russian).standaloneMonthName(d.month(), QLocale::ShortFormat) + d.toString(QStringLiteral(" yy"))
                       : yearMonth;
}

// A fresh chart is built for every draw. The caller hands it to a QChartView, which then owns it.
QChart *newChart(OverviewChart chart)
{
    auto *c = new QChart;
    c->setTitle(overviewTitle(chart));
    QFont f = c->titleFont();
    f.setBold(true);
    c->setTitleFont(f);
    c->setAnimationOptions(QChart::NoAnimation);
    // Numbers as the users write them: "28,57".
    c->setLocalizeNumbers(true);
    c->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    c->legend()->setVisible(false);
    c->setMargins(QMargins(4, 4, 4, 4));
    return c;
}

} // namespace

// The default period runs from the first day of the month eleven months back up to today. From 15
// March 2026, that is 1 April 2025 to 15 March 2026: twelve calendar months.
TfrmOverview::TfrmOverview(TfrmUniversal &db, QWidget *parent) : QWidget(parent), m_universal(db)
{
    setObjectName(QStringLiteral("frmOverview"));
    _dateFrom = new QDateEdit(this);
    _dateTo = new QDateEdit(this);
    for (QDateEdit *d : {_dateFrom, _dateTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    const QDate today = QDate::currentDate();
    _dateFrom->setDate(QDate(today.year(), today.month(), 1).addMonths(-11));
    _dateTo->setDate(today);
    _Manager = new QComboBox(this);
    _Manager->setMinimumWidth(180);
    _Group = new QComboBox(this);
    _Group->setMinimumWidth(200);
    _Months = new QComboBox(this);
    // The month count is held as item data and read by filter() through currentData.
    _Months->addItem(QStringLiteral("12 месяцев"), 12);
    _Months->addItem(QStringLiteral("24 месяца"), 24);
    _Kind = new QComboBox(this);
    // Index 1 of _Kind means orders and index 1 of _Style means lines; drawMonths tests those
    // indexes.
    _Kind->addItems({QStringLiteral("Предложения"), QStringLiteral("Заказы")});
    _Style = new QComboBox(this);
    _Style->addItems({QStringLiteral("Столбцы"), QStringLiteral("Линии")});
    _dateFrom->setObjectName(QStringLiteral("_dateFrom"));
    _dateTo->setObjectName(QStringLiteral("_dateTo"));
    _Manager->setObjectName(QStringLiteral("_Manager"));
    _Group->setObjectName(QStringLiteral("_Group"));
    _Months->setObjectName(QStringLiteral("_Months"));
    _Kind->setObjectName(QStringLiteral("_Kind"));
    _Style->setObjectName(QStringLiteral("_Style"));

    auto *filters = new QGridLayout;
    addLabeled(filters, 0, 0, QStringLiteral("Период &с"), _dateFrom);
    addLabeled(filters, 0, 1, QStringLiteral("&по"), _dateTo);
    addLabeled(filters, 0, 2, QStringLiteral("&Менеджер"), _Manager);
    addLabeled(filters, 0, 3, QStringLiteral("&Группа заказчиков"), _Group);
    addLabeled(filters, 1, 0, QStringLiteral("&За"), _Months);
    addLabeled(filters, 1, 1, QStringLiteral("&Показать"), _Kind);
    addLabeled(filters, 1, 2, QStringLiteral("&Вид"), _Style);
    filters->setColumnStretch(8, 1);

    auto *charts = new QGridLayout;
    for (OverviewChart c : AllCharts) {
        Panel &p = m_panels[int(c)];
        p.view = new QChartView(newChart(c), this);
        p.view->setObjectName(QStringLiteral("chart%1").arg(int(c)));
        p.view->setRenderHint(QPainter::Antialiasing);
        p.view->setFocusPolicy(Qt::StrongFocus);
        p.view->setContextMenuPolicy(Qt::ActionsContextMenu);
        p.view->setMinimumSize(300, 220);
        p.message = new QLabel(this);
        p.message->setTextFormat(Qt::PlainText);
        p.message->setWordWrap(true);
        p.message->hide();
        auto *box = new QVBoxLayout;
        box->addWidget(p.view, 1);
        box->addWidget(p.message);
        // Two rows of three charts.
        charts->addLayout(box, int(c) / 3, int(c) % 3);
    }
    // One runner per slot; RunnerOf maps each chart to a slot index.
    for (QueryRunner *&runner : m_runners)
        runner = new QueryRunner(db, this);
    // The views report resizes (to refit labels) and key presses (to walk bars) to eventFilter.
    for (const Panel &p : m_panels)
        p.view->installEventFilter(this);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(charts, 1);
    layout->addWidget(lblStatus);

    // The copy and save commands are enabled only when the focused chart, or Stages when no chart
    // has focus, has rows. Refresh has no such condition but needs Right::Open.
    const auto hasData = [this] { return !data(focusedChart()).rows.isEmpty(); };
    QList<QAction *> actions{
        m_commands.add(this, {QStringLiteral("Копировать"), QKeySequence::Copy, Right::Any, hasData,
                              [this] { copyChart(focusedChart()); }}),
        m_commands.add(this, {QStringLiteral("Сохранить рисунок..."), QKeySequence(QStringLiteral("Ctrl+Shift+S")), Right::Any,
                              hasData, [this] { savePicture(focusedChart()); }}),
        m_commands.add(this, {QStringLiteral("Сохранить данные..."), QKeySequence(QStringLiteral("Ctrl+Shift+E")), Right::Any,
                              hasData, [this] { saveNumbers(focusedChart()); }}),
        m_commands.add(this, {QStringLiteral("Обновить"), QKeySequence(Qt::Key_F5), Right::Open, {}, [this] { requery(); }}),
    };
    // Each view carries the same actions, which its ActionsContextMenu policy shows on a right
    // click.
    for (const Panel &p : m_panels)
        p.view->addActions(actions);

    // Each filter change restarts the timer, so a burst of edits leads to a single requery
    // RefreshDelayMs after the last one.
    m_filterTimer.setSingleShot(true);
    m_filterTimer.setInterval(RefreshDelayMs);
    connect(&m_filterTimer, &QTimer::timeout, this, &TfrmOverview::requery);
    const auto later = [this] { m_filterTimer.start(); };
    connect(_dateFrom, &QDateEdit::dateChanged, this, later);
    connect(_dateTo, &QDateEdit::dateChanged, this, later);
    connect(_Manager, &QComboBox::currentIndexChanged, this, later);
    connect(_Group, &QComboBox::currentIndexChanged, this, later);
    connect(_Months, &QComboBox::currentIndexChanged, this, later);
    // What the monthly chart shows of what was read: drawn again, not read again.
    connect(_Kind, &QComboBox::currentIndexChanged, this, [this] { draw(OverviewChart::Months); });
    connect(_Style, &QComboBox::currentIndexChanged, this, [this] { draw(OverviewChart::Months); });
    // The commands act on the chart with the focus.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this] { m_commands.update(); });
    resize(1240, 760);
}

TfrmOverview::~TfrmOverview()
{
    // The children go after the members: a focus moving while they do must not reach the commands.
    disconnect(m_focusWatch);
}

void TfrmOverview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show reads. Later shows keep the charts already drawn. When connectedOrClose
    // fails, nothing is filled or read.
    if (std::exchange(m_shown, true))
        return;
    if (!connectedOrClose(m_universal, this))
        return;
    firstShow();
}

void TfrmOverview::firstShow()
{
    // The combo is filled with its signals blocked, so filling it does not start the filter timer;
    // requery is called directly at the end.
    const bool restricted = seesOwnOnly();
    {
        const QSignalBlocker block(_Manager);
        _Manager->clear();
        if (restricted) {
            // His own projects only, as the project list shows them.
            m_restrictedFio = userFio(m_universal, session().username);
            // A single item without data, disabled. filter() ignores _Manager for a restricted
            // user and filters by login and name instead.
            _Manager->addItem(m_restrictedFio.isEmpty() ? session().username : m_restrictedFio);
            _Manager->setEnabled(false);
        } else {
            // This first item has no data, so currentData gives an empty string, which
            // OverviewFilter takes as all managers.
            _Manager->addItem(QStringLiteral("Все менеджеры"));
            // When the names cannot be read, only the all-managers item remains.
            for (const QString &name : managerNames(m_universal).valueOr({}))
                _Manager->addItem(name, name);
        }
    }
    fillGroups();
    requery();
    _dateFrom->setFocus();
}

void TfrmOverview::fillGroups()
{
    const QSignalBlocker block(_Group);
    _Group->clear();
    // Data 0 means no group; filter() adds groups only for a value above 0.
    _Group->addItem(QStringLiteral("Все группы"), 0);
    const StoreResult<QList<CustomerGroup>> groups = readCustomerGroups(m_universal);
    // m_groupTree is left as it was when the read fails.
    if (!groups)
        return; // all groups: the filter offers none rather than a wrong one
    m_groupTree.clear();
    QHash<int, QList<CustomerGroup>> children;
    for (const CustomerGroup &g : *groups) {
        m_groupTree.append({g.rec_no, g.parent});
        children[g.parent] << g;
    }
    // In the tree's order, each level indented; a cycle in the data is not followed.
    QSet<int> seen;
    // Groups are added depth-first from the roots, whose parent is 0, with four spaces of indent
    // per level. A group whose parent is neither 0 nor in the list is never reached.
    std::function<void(int, int)> add = [&](int parent, int depth) {
        for (const CustomerGroup &g : children.value(parent)) {
            // A group already added is skipped, so a parent cycle in the data cannot recurse
            // forever or list a group twice.
            if (seen.contains(g.rec_no))
                continue;
            seen.insert(g.rec_no);
            _Group->addItem(QString(depth * 4, QLatin1Char(' ')) + g.name, g.rec_no);
            add(g.rec_no, depth + 1);
        }
    };
    add(0, 0);
}

OverviewFilter TfrmOverview::filter() const
{
    OverviewFilter f;
    f.from = _dateFrom->date();
    f.to = _dateTo->date();
    // today is taken afresh on each call, so the monthly span moves on when the date changes.
    f.today = QDate::currentDate();
    f.months = _Months->currentData().toInt();
    f.restricted = seesOwnOnly();
    if (f.restricted) {
        f.restrictedLogin = session().username;
        f.restrictedFio = m_restrictedFio;
    } else {
        f.manager = _Manager->currentData().toString();
    }
    if (const int group = _Group->currentData().toInt(); group > 0)
        f.groups = subgroupList(m_groupTree, group);
    return f;
}

void TfrmOverview::requery()
{
    // Stopping the timer lets a direct call, such as F5, cancel a requery that a filter change
    // left pending.
    m_filterTimer.stop();
    if (!allowed(Right::Open))
        return;
    const OverviewFilter f = filter();
    // A reversed period reads nothing and leaves the charts as they were, with only the status
    // line explaining why.
    if (f.from > f.to) {
        lblStatus->setText(QStringLiteral("Начало периода позже его конца: поменяйте даты местами."));
        return;
    }
    // chartDone counts this down, one completion per chart, and reports when it reaches zero.
    m_reading = OverviewChartCount;
    lblStatus->setText(QStringLiteral("Сводка читается..."));
    // Link by link, so that the first links taken, the spare ones, read the slower charts.
    std::array<OverviewChart, OverviewChartCount> order;
    std::copy(std::begin(AllCharts), std::end(AllCharts), order.begin());
    // stable_sort keeps the AllCharts order within a runner. The submissions therefore go in this
    // order: Items on runner 0, then Documents and Stale on runner 1, then Stages, Months and
    // Customers on runner 2.
    std::stable_sort(order.begin(), order.end(), [](OverviewChart a, OverviewChart b) { return RunnerOf[int(a)] < RunnerOf[int(b)]; });
    for (OverviewChart c : order) {
        const int runner = RunnerOf[int(c)];
        // The shared pointer lets the background work write the result and the completion read it,
        // whichever lambda is destroyed last.
        auto out = std::make_shared<OverviewData>();
        // The latest read of a chart replaces the one still waiting or running, on the server too.
        m_runners[runner]->submit(
            QStringLiteral("chart%1").arg(int(c)), [f, c, out](RunnerContext &context) { return readOverview(context, c, f, out.get()); },
            [this, c, out](bool ok, const QString &error) {
                Panel &p = m_panels[int(c)];
                p.error = ok ? QString() : error;
                // A failed read leaves an empty OverviewData of the right chart, so draw shows the
                // error message and no stale bars.
                p.data = ok ? *out : OverviewData{c, {}};
                draw(c);
                chartDone(c);
            });
    }
}

void TfrmOverview::chartDone(OverviewChart)
{
    // Only the last completion of a read updates the status, the commands and chartsReady.
    if (--m_reading > 0)
        return;
    QStringList failed;
    for (OverviewChart c : AllCharts)
        if (!m_panels[int(c)].error.isEmpty())
            failed << overviewTitle(c);
    // Success shows the time of the read; otherwise the titles of every chart whose panel holds an
    // error are listed.
    lblStatus->setText(failed.isEmpty() ? QStringLiteral("Сводка прочитана %1").arg(QTime::currentTime().toString(QStringLiteral("HH:mm")))
                                        : QStringLiteral("Не прочитано: ") + failed.join(QStringLiteral(", ")));
    m_commands.update();
    Q_EMIT chartsReady();
}

void TfrmOverview::draw(OverviewChart chart)
{
    Panel &p = m_panels[int(chart)];
    // The maps from bars to rows are rebuilt from scratch, so hover, click and keys never see the
    // previous layout.
    p.rowAt.clear();
    p.labels.clear();
    if (chart == OverviewChart::Months) {
        drawMonths(p);
    } else {
        QChart *c = newChart(chart);
        // Stages, Customers and Items plot sums; Documents and Stale plot counts. Every chart
        // drawn here except Documents lies horizontally.
        const bool money = chart != OverviewChart::Documents && chart != OverviewChart::Stale;
        const bool horizontal = chart != OverviewChart::Documents;
        QList<int> rows;
        QStringList categories;
        QList<double> values;
        double largest = 0;
        if (chart == OverviewChart::Documents) {
            // Every month of the span, one without documents at nought.
            const QStringList months = monthKeys(filter());
            for (const QString &m : months) {
                int at = -1;
                for (int i = 0; i < p.data.rows.size(); ++i)
                    if (p.data.rows.at(i).category == m)
                        at = i;
                rows << at;
                categories << shortMonth(m);
                values << (at >= 0 ? double(p.data.rows.at(at).count) : 0.0);
            }
        } else {
            for (int i = 0; i < p.data.rows.size(); ++i) {
                const OverviewRow &r = p.data.rows.at(i);
                // An item without an article is labelled by its name.
                const QString label = chart == OverviewChart::Items && r.category.isEmpty() ? r.series
                                                                                             : overviewCategoryText(chart, r.category);
                rows << i;
                categories << label;
                values << (money ? r.sum.toDouble() : double(r.count));
                largest = std::max(largest, values.last());
            }
        }
        const MoneyUnit unit = money ? moneyUnit(largest) : MoneyUnit{1, QStringLiteral("шт.")};
        auto *set = new QBarSet(money ? QStringLiteral("Сумма") : QStringLiteral("Количество"));
        // Horizontal bars are laid out from the bottom: the first row goes on top.
        if (horizontal) {
            std::reverse(rows.begin(), rows.end());
            std::reverse(categories.begin(), categories.end());
            std::reverse(values.begin(), values.end());
            // The whole texts; the axis gets them fitted to its room (fitLabels).
            p.labels = categories;
            categories.clear();
            for (int i = 0; i < p.labels.size(); ++i)
                categories << QStringLiteral("%1").arg(i);
        }
        for (double v : values)
            *set << v / unit.divisor;
        QAbstractBarSeries *series = horizontal ? static_cast<QAbstractBarSeries *>(new QHorizontalBarSeries)
                                                : static_cast<QAbstractBarSeries *>(new QBarSeries);
        series->append(set);
        c->addSeries(series);
        auto *axisCategories = new QBarCategoryAxis;
        // An empty chart still gets one blank category so the axis has something to lay out.
        axisCategories->append(categories.isEmpty() ? QStringList{QString()} : categories);
        if (!horizontal)
            axisCategories->setLabelsAngle(-90);
        auto *axisValues = new QValueAxis;
        axisValues->setTitleText(unit.title);
        axisValues->setLabelFormat(QStringLiteral("%.0f"));
        c->addAxis(axisCategories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
        c->addAxis(axisValues, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
        series->attachAxis(axisCategories);
        series->attachAxis(axisValues);
        // top is in the axis unit because the values are divided by unit.divisor.
        const double top = values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end()) / unit.divisor;
        if (money) {
            // Five percent of headroom above the tallest bar, then rounded by applyNiceNumbers.
            // With no data or only zeros, the range is 0 to 1.
            axisValues->setRange(0, top > 0 ? top * 1.05 : 1);
            axisValues->applyNiceNumbers();
        } else {
            // Counts are whole: a tick at each whole step.
            const double max = std::max(1.0, std::ceil(top * 1.15));
            axisValues->setRange(0, max);
            axisValues->setTickType(QValueAxis::TicksDynamic);
            axisValues->setTickAnchor(0);
            axisValues->setTickInterval(std::max(1.0, std::ceil(max / 5)));
        }
        // A single list, because these charts have one bar set: its bar index i maps to
        // rowAt[0][i].
        p.rowAt << rows;
        // The exact figure under the pointer.
        connect(set, &QBarSet::hovered, this, [this, chart](bool on, int index) {
            const Panel &panel = m_panels[int(chart)];
            // An index without a row, or leaving a bar, hides the tip.
            const int row = on && !panel.rowAt.isEmpty() ? panel.rowAt.first().value(index, -1) : -1;
            if (row < 0) {
                QToolTip::hideText();
                return;
            }
            QToolTip::showText(QCursor::pos(), barText(panel.data, row));
        });
        connect(set, &QBarSet::clicked, this, [this, chart](int index) {
            const QList<QList<int>> &at = m_panels[int(chart)].rowAt;
            if (!at.isEmpty() && index >= 0 && index < at.first().size() && at.first().at(index) >= 0)
                openRow(chart, at.first().at(index));
        });
        // setChart releases the old chart without deleting it, so it is deleted here after the new
        // one is in place. fitLabels runs next because it reads the view's current chart.
        QChart *old = p.view->chart();
        p.view->setChart(c);
        delete old;
        fitLabels(chart);
    }
    // The keyboard selection is dropped because the bars it named no longer exist.
    p.currentSet = p.currentIndex = -1;
    // An error takes precedence over the no-data text; a chart with rows and no error shows no
    // message.
    QString message = p.error.isEmpty() ? QString() : QStringLiteral("Не удалось прочитать: ") + p.error;
    if (message.isEmpty() && p.data.rows.isEmpty())
        message = QStringLiteral("Нет данных при выбранных условиях.");
    p.message->setText(message);
    p.message->setVisible(!message.isEmpty());
}

void TfrmOverview::fitLabels(OverviewChart chart)
{
    const Panel &p = m_panels[int(chart)];
    // Only a horizontal chart has its category axis on the vertical side. The Documents chart has
    // a value axis there, and the Months chart has no labels, so both return here.
    auto *axis = qobject_cast<QBarCategoryAxis *>(p.view->chart()->axes(Qt::Vertical).value(0));
    if (p.labels.isEmpty() || p.rowAt.isEmpty() || !axis)
        return;
    const QFontMetrics fm(axis->labelsFont());
    // A third of the width, which the axis is given whole: it cuts no further (cut, in a low
    // window, to a bare ellipsis). Two lines a bar when the plot, the view less its title, value
    // axis and margins, is tall enough for them.
    axis->setTruncateLabels(false);
    // The labels get a third of the view's width, and never less than eight average characters.
    const int width = std::max(fm.averageCharWidth() * 8, p.view->width() / 3);
    // The plot height is estimated as the view height less five text lines and 24 pixels. For
    // example, with a 15-pixel font and ten bars, two lines a bar need 10 × 36 = 360 pixels, so
    // the view must be at least 459 pixels high.
    const int plot = p.view->height() - 5 * fm.height() - 24;
    const bool twoLines = plot >= int(p.labels.size()) * (2 * fm.height() + 6);
    // Every horizontal chart except Stale appends the row's count, such as " (12)", kept whole
    // after the cut text.
    const bool money = chart != OverviewChart::Stale;
    QStringList fitted;
    for (int i = 0; i < p.labels.size(); ++i) {
        const int row = p.rowAt.first().value(i, -1);
        const QString suffix = money && row >= 0 ? QStringLiteral(" (%1)").arg(p.data.rows.at(row).count) : QString();
        QString label = fittedLabel(fm, p.labels.at(i), suffix, width, twoLines);
        // The axis drops a repeated category: two texts cut alike stay apart.
        while (fitted.contains(label))
            label += QStringLiteral("&#8203;");
        fitted << label;
    }
    // Categories are set only when they change, so a resize that keeps the same texts does not
    // relabel the axis.
    if (fitted != axis->categories())
        axis->setCategories(fitted);
}

int TfrmOverview::currentRow(OverviewChart chart) const
{
    const Panel &p = m_panels[int(chart)];
    // currentSet and currentIndex are -1 until the keyboard selects a bar, and after every draw.
    if (p.currentSet < 0 || p.currentSet >= p.rowAt.size())
        return -1;
    return p.rowAt.at(p.currentSet).value(p.currentIndex, -1);
}

void TfrmOverview::moveCurrent(OverviewChart chart, int step)
{
    Panel &p = m_panels[int(chart)];
    // The bars in reading order: top down for the lying ones, left to right (month by month,
    // then by manager) for the standing ones.
    QList<std::pair<int, int>> bars;
    // Horizontal charts are those with labels. Their category 0 is at the bottom, so categories
    // are walked from the last index back to read top down. Cells without a row are skipped.
    const int categories = p.rowAt.isEmpty() ? 0 : int(p.rowAt.first().size());
    const bool lying = !p.labels.isEmpty();
    for (int k = 0; k < categories; ++k) {
        const int i = lying ? categories - 1 - k : k;
        for (int s = 0; s < p.rowAt.size(); ++s)
            if (p.rowAt.at(s).value(i, -1) >= 0)
                bars.append({s, i});
    }
    if (bars.isEmpty())
        return;
    qsizetype at = bars.indexOf(std::pair{p.currentSet, p.currentIndex});
    // The first bar is reached by the first step forward and the last by the first step back. The
    // clamp stops at either end, so Home and End can pass a step as large as the row count.
    if (at < 0) // none yet: from before the first bar, or after the last
        at = step > 0 ? -1 : bars.size();
    const qsizetype next = std::clamp<qsizetype>(at + step, 0, bars.size() - 1);
    p.currentSet = bars.at(next).first;
    p.currentIndex = bars.at(next).second;
    showCurrent(chart);
}

void TfrmOverview::showCurrent(OverviewChart chart)
{
    const Panel &p = m_panels[int(chart)];
    const int row = currentRow(chart);
    if (row < 0)
        return;
    // Every bar set is cleared and only the bar at currentIndex in set currentSet is selected. For
    // the monthly line chart no bar series exists, so only the status line and tip change.
    for (QAbstractSeries *series : p.view->chart()->series()) {
        if (auto *bars = qobject_cast<QAbstractBarSeries *>(series)) {
            const QList<QBarSet *> sets = bars->barSets();
            for (int s = 0; s < sets.size(); ++s) {
                sets.at(s)->deselectAllBars();
                sets.at(s)->setSelectedColor(palette().color(QPalette::Highlight));
                if (s == p.currentSet)
                    sets.at(s)->selectBar(p.currentIndex);
            }
        }
    }
    const QString text = barText(p.data, row);
    // The tip's line break becomes a dash so the text fits the one-line status.
    lblStatus->setText(QString(text).replace(QLatin1Char('\n'), QStringLiteral(" — ")) +
                       QStringLiteral(". Enter — открыть проекты"));
    p.view->setToolTip(text);
    p.view->setAccessibleDescription(text);
}

bool TfrmOverview::eventFilter(QObject *watched, QEvent *event)
{
    for (OverviewChart c : AllCharts) {
        if (watched != m_panels[int(c)].view)
            continue;
        // A resize refits the labels of that chart only. Every event still goes on to the base
        // filter.
        if (event->type() == QEvent::Resize) {
            fitLabels(c);
        } else if (event->type() == QEvent::KeyPress) {
            // A focused chart: the arrows walk its bars, Enter opens the projects of the bar.
            switch (static_cast<QKeyEvent *>(event)->key()) {
            case Qt::Key_Up:
            case Qt::Key_Left:
                moveCurrent(c, -1);
                return true;
            case Qt::Key_Down:
            case Qt::Key_Right:
                moveCurrent(c, 1);
                return true;
            case Qt::Key_Home:
                // A step as large as the row count, clamped in moveCurrent, reaches the first or
                // last bar.
                moveCurrent(c, -int(data(c).rows.size()));
                return true;
            case Qt::Key_End:
                moveCurrent(c, int(data(c).rows.size()));
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Enter is consumed even with no bar selected.
                if (currentRow(c) >= 0)
                    openRow(c, currentRow(c));
                return true;
            default:
                break;
            }
        }
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmOverview::drawMonths(Panel &p)
{
    const OverviewChart chart = OverviewChart::Months;
    // Only rows of the shown kind count, both for the managers listed and for the totals.
    const bool won = _Kind->currentIndex() == 1;
    const bool lines = _Style->currentIndex() == 1;
    const QStringList months = monthKeys(filter());
    QStringList managers;
    for (const OverviewRow &r : std::as_const(p.data.rows))
        if (r.won == won && !managers.contains(r.series))
            managers << r.series;
    // Managers are sorted by locale-aware compare, so series and legend follow the names' order.
    // The empty manager sorts before any name.
    std::sort(managers.begin(), managers.end(), [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; });
    double largest = 0;
    // The unit and the axis range come from the largest month total across managers, because the
    // stacked bars of a month reach that total. Rows whose month is not among the keys are
    // ignored.
    QList<double> totals(months.size(), 0.0);
    for (const OverviewRow &r : std::as_const(p.data.rows))
        if (r.won == won && months.contains(r.category))
            totals[months.indexOf(r.category)] += r.sum.toDouble();
    for (double t : totals)
        largest = std::max(largest, t);
    const MoneyUnit unit = moneyUnit(largest);

    QChart *c = newChart(chart);
    c->setTitle(overviewTitle(chart) + (won ? QStringLiteral(": заказы") : QStringLiteral(": предложения")));
    c->legend()->setVisible(!managers.isEmpty());
    c->legend()->setAlignment(Qt::AlignBottom);
    c->legend()->setShowToolTips(true); // a manager's name cut for room is whole in its tip
    auto *axisCategories = new QBarCategoryAxis;
    QStringList labels;
    for (const QString &m : months)
        labels << shortMonth(m);
    axisCategories->append(labels);
    // Twelve or twenty-four months fit only upright.
    axisCategories->setLabelsAngle(-90);
    auto *axisValues = new QValueAxis;
    axisValues->setTitleText(unit.title);
    axisValues->setLabelFormat(QStringLiteral("%.0f"));
    c->addAxis(axisCategories, Qt::AlignBottom);
    c->addAxis(axisValues, Qt::AlignLeft);
    QStackedBarSeries *stacked = lines ? nullptr : new QStackedBarSeries;
    if (stacked) {
        c->addSeries(stacked);
        stacked->attachAxis(axisCategories);
        stacked->attachAxis(axisValues);
    }
    for (int s = 0; s < managers.size(); ++s) {
        const QString name = managers.at(s).isEmpty() ? QStringLiteral("(без менеджера)") : managers.at(s);
        // Indexed by month; -1 where this manager has no row that month, which then plots 0.
        QList<int> rows(months.size(), -1);
        for (int i = 0; i < p.data.rows.size(); ++i) {
            const OverviewRow &r = p.data.rows.at(i);
            if (r.won == won && r.series == managers.at(s) && months.contains(r.category))
                rows[months.indexOf(r.category)] = i;
        }
        // One list per manager, appended in the order the sets and lines are created, so
        // currentSet and a click's s both index p.rowAt.
        p.rowAt << rows;
        const auto value = [&](int m) { return rows.at(m) >= 0 ? p.data.rows.at(rows.at(m)).sum.toDouble() / unit.divisor : 0.0; };
        // s is captured by value and rowAt is read at click time, so a click after a redraw sees
        // the new rows or is ignored.
        const auto open = [this, s](int index) {
            const QList<QList<int>> &at = m_panels[int(OverviewChart::Months)].rowAt;
            if (s < at.size() && index >= 0 && index < at.at(s).size() && at.at(s).at(index) >= 0)
                openRow(OverviewChart::Months, at.at(s).at(index));
        };
        if (stacked) {
            auto *set = new QBarSet(elided(name, 24));
            for (int m = 0; m < months.size(); ++m)
                *set << value(m);
            stacked->append(set);
            connect(set, &QBarSet::clicked, this, open);
        } else {
            auto *line = new QLineSeries;
            line->setName(elided(name, 24));
            line->setPointsVisible(true);
            for (int m = 0; m < months.size(); ++m)
                line->append(m, value(m));
            c->addSeries(line);
            line->attachAxis(axisCategories);
            line->attachAxis(axisValues);
            // Points lie at x = month index, so the clicked point is rounded to the nearest month.
            connect(line, &QLineSeries::clicked, this, [open](const QPointF &point) { open(int(std::lround(point.x()))); });
        }
    }
    // Stacked bars reach the month's total.
    axisValues->setRange(0, largest > 0 ? largest / unit.divisor : 1);
    axisValues->applyNiceNumbers();
    QChart *old = p.view->chart();
    p.view->setChart(c);
    delete old;
}

void TfrmOverview::openRow(OverviewChart chart, int row)
{
    const Panel &p = m_panels[int(chart)];
    // The bound check covers indexes from an older draw.
    if (row < 0 || row >= p.data.rows.size())
        return;
    // The project list opens with the conditions that the row counts.
    TfrmOrderSelect::showSelection(m_universal, p.data.rows.at(row).selection);
}

OverviewChart TfrmOverview::focusedChart() const
{
    const QWidget *focus = QApplication::focusWidget();
    for (OverviewChart c : AllCharts) {
        const QChartView *view = m_panels[int(c)].view;
        // A view or any widget inside it counts. When nothing in the charts has focus, the
        // commands use Stages.
        if (focus && (focus == view || view->isAncestorOf(focus)))
            return c;
    }
    return OverviewChart::Stages;
}

void TfrmOverview::copyChart(OverviewChart chart)
{
    // A picture for documents and the numbers for a spreadsheet, whichever the paste takes.
    auto *mime = new QMimeData;
    // The clipboard takes ownership of the QMimeData. The picture is the view as currently shown.
    mime->setImageData(m_panels[int(chart)].view->grab().toImage());
    mime->setText(tableText(overviewTable(data(chart))));
    QApplication::clipboard()->setMimeData(mime);
}

void TfrmOverview::savePicture(OverviewChart chart)
{
    QString fn = FileDialogs::saveFileName(QStringLiteral("Сохранить рисунок"), overviewTitle(chart) + QStringLiteral(".png"),
                                           QStringLiteral("Рисунок PNG (*.png)"));
    if (fn.isEmpty())
        return;
    // A name without a suffix gets ".png", so that the save call below can recognise the file
    // type.
    if (QFileInfo(fn).suffix().isEmpty())
        fn += QStringLiteral(".png");
    if (!m_panels[int(chart)].view->grab().save(fn, "PNG"))
        Messages::error(QStringLiteral("Не удалось сохранить рисунок в файл ") + fn);
}

void TfrmOverview::saveNumbers(OverviewChart chart)
{
    QString fn = FileDialogs::saveFileName(QStringLiteral("Сохранить данные"), overviewTitle(chart) + QStringLiteral(".xlsx"),
                                           QStringLiteral("Книга Excel (*.xlsx);;Текст CSV (*.csv)"));
    if (fn.isEmpty())
        return;
    if (QFileInfo(fn).suffix().isEmpty())
        fn += QStringLiteral(".xlsx");
    const OverviewTable table = overviewTable(data(chart));
    QString error;
    std::optional<QByteArray> bytes;
    // The format follows the suffix: "csv" in any case gives CSV, and every other suffix gives an
    // .xlsx workbook.
    if (QFileInfo(fn).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        bytes = tableCsv(table);
    else
        bytes = tableXlsx(table, overviewTitle(chart), &error);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile out(fn);
    // The message shows the workbook error when no bytes were built; otherwise it shows the file
    // error.
    if (!bytes || !out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size() || !out.commit())
        Messages::error(QStringLiteral("Не удалось сохранить данные в файл ") + fn + QStringLiteral(":\n") +
                        (bytes ? out.errorString() : error));
}

void openOverview(TfrmUniversal &db)
{
    // Without a host, nothing opens. The caption comes from childCaption, given the window's
    // title.
    if (ChildHost *host = ChildHost::instance())
        host->openChildWithCaption(host->childCaption(TfrmOverview::title()), [&db] { return new TfrmOverview(db); });
}
