/*
 * Provides the base dialog that the set import and export dialogs share: a grid of equipment sets
 * above a grid with the lines of the current set. The constructor builds both models keyed by
 * rec_no, restores each grid's column layout under its own settings key, and registers the delete
 * and OK commands, whose enabled state depends on predicates that updateActions re-checks. A
 * derived class calls finishLayout from its constructor and bind before the dialog is shown.
 * showEvent then reads the sets, and each change of the current set reads that set's lines again.
 * The derived class also supplies ok and may override okAllowed and setsRead.
 */
#include "frmsystems.h"

#include "dialogbuttons.h"
#include "formats.h"
#include "frmuniversal.h"
#include "listwindow.h"
#include "services.h"
#include "storefailure.h"
#include "widgetutil.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The "#" column: white, with the attachment mark when the line has a file.
class FileColumnDelegate final : public QStyledItemDelegate
{
public:
    // Keeps only a pointer to the line model and looks the row up at paint time, so the mark
    // always follows the rows currently set.
    FileColumnDelegate(const GridModel<SystemLine> *lines, QObject *parent)
        : QStyledItemDelegate(parent), m_lines(lines)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base paint is never called, so this column shows no text, selection colour or focus
        // frame, only white and possibly the mark.
        painter->fillRect(option.rect, Qt::white);
        // The model row is indexed straight from index.row(); lines with an empty file name get a
        // plain white cell.
        if (m_lines->at(index.row()).file.isEmpty())
            return;
        const QPixmap &icon = TfrmSystems::IconAttachment();
        // The icon width is divided by the device pixel ratio to get logical pixels. The right
        // edge is left + width, one past QRect::right(). For example, a cell at 100 that is 30
        // wide with a 24 px icon gives iconLeft(100, 130, 24) = 206 / 2 = 103.
        const int left = TfrmSystems::iconLeft(option.rect.left(), option.rect.left() + option.rect.width(),
                                               icon.width() / int(icon.devicePixelRatio()));
        // Drawn from the cell's top, not centred vertically; grid() makes rows at least 26 px
        // high, so the 24 px mark fits.
        painter->drawPixmap(left, option.rect.top(), icon);
    }

private:
    const GridModel<SystemLine> *m_lines;
};

// Row height is the larger of 26 px and the font height plus 6: a 16 px font gives 26, a 24 px
// font gives 30. The custom context menu policy is what makes the constructor's
// customContextMenuRequested handlers fire.
ShortGrid *grid(ShortGridModel *model, QWidget *parent)
{
    auto *g = new ShortGrid(model, parent);
    g->verticalHeader()->setDefaultSectionSize(std::max(26, g->fontMetrics().height() + 6));
    g->horizontalHeader()->setSectionsMovable(true);
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    return g;
}

// The name shows; the set's technical parameters are carried for a user who shows their columns.
QList<GridColumn<SystemRow>> setColumns()
{
    // Builds a column that starts hidden from a UTF-8 title and the member it shows.
    const auto carried = [](const char *title, QString SystemRow::*member) {
        return GridColumn<SystemRow>{.title = QString::fromUtf8(title), .display = cellOf(member), .hidden = true};
    };
    // The order must match SetColumn: SetName is 0 through SetStrength at 8, nine columns in all.
    return {
        {.title = QStringLiteral("Наименование системы"), .display = cellOf(&SystemRow::name)},
        carried("Исполнение", &SystemRow::construction),
        carried("Тип", &SystemRow::kind),
        carried("Напряжение, В", &SystemRow::voltage),
        carried("Номинальный ток, А", &SystemRow::current),
        carried("Степень защиты IP", &SystemRow::protection),
        carried("Количество вводов", &SystemRow::entries),
        carried("Вторичное напряжение, В", &SystemRow::voltage_secondary),
        carried("Ток КЗ, кА", &SystemRow::strength),
    };
}

QList<GridColumn<SystemLine>> lineColumns()
{
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // The order must match LineColumn, because the constructor places the file delegate at
    // LineFile (6) and readLines uses LineArticle (0). "Итого" and "#" have no display function
    // here.
    return {
        {.title = QStringLiteral("Артикул"), .width = 100, .display = cellOf(&SystemLine::article)},
        {.title = QStringLiteral("Наименование"), .width = 220, .display = cellOf(&SystemLine::name)},
        {.title = QStringLiteral("Производитель"), .width = 110, .display = cellOf(&SystemLine::developer)},
        {.title = QStringLiteral("Стоимость"), .width = 90, .alignment = right,
         .display = [](const SystemLine &l) {
             // A null price shows an empty cell rather than a formatted zero.
             return QVariant(l.price.isNull() ? QString() : formatMoney(l.price.toDouble()));
         }},
        {.title = QStringLiteral("Количество"), .width = 90, .alignment = right,
         .display = [](const SystemLine &l) { return QVariant(l.count.toString()); }},
        {.title = QStringLiteral("Итого"), .width = 80, .alignment = right},
        {.title = QStringLiteral("#"), .width = 30}, // the attachment mark, see FileColumnDelegate
    };
}

} // namespace

TfrmSystems::TfrmSystems(const QString &layoutGroup, QWidget *parent) : QDialog(parent), m_layoutGroup(layoutGroup)
{
    systems = new GridModel<SystemRow>(setColumns(), this);
    // The key function lets currentKey and setCurrentKeyOrFirst work with rec_no instead of row
    // positions.
    systems->setKey([](const SystemRow &s) { return s.rec_no; });
    systemLines = new GridModel<SystemLine>(lineColumns(), this);
    systemLines->setKey([](const SystemLine &l) { return l.rec_no; });
    gridSystems = grid(systems, this);
    gridSystems->horizontalHeader()->setStretchLastSection(true);
    gridSystemsDetail = grid(systemLines, this);
    gridSystems->setObjectName(QStringLiteral("gridSystems"));
    gridSystemsDetail->setObjectName(QStringLiteral("gridSystemsDetail"));
    // The delegate is parented to the detail grid, so it is deleted with that grid.
    gridSystemsDetail->setItemDelegateForColumn(LineFile, new FileColumnDelegate(systemLines, gridSystemsDetail));
    // The key is layoutGroup plus "/sets" or "/lines", so the import and export dialogs keep
    // separate layouts. The destructor saves under the same keys. Restoring runs after the columns
    // exist.
    restoreGridLayout(gridSystems, m_layoutGroup + QStringLiteral("/sets"));
    restoreGridLayout(gridSystemsDetail, m_layoutGroup + QStringLiteral("/lines"));

    // Each delete command is enabled only while its grid has rows; the predicates are evaluated
    // when updateActions runs, not here.
    actSystemDelete = m_commands.add(this, {QStringLiteral("Удалить систему"), {}, Right::Any,
                                            [this] { return systems->rowCount() > 0; }, [this] { deleteSystem(); }});
    actHardwareRemove = m_commands.add(this, {QStringLiteral("Удалить запись"), {}, Right::Any,
                                              [this] { return systemLines->rowCount() > 0; }, [this] { removeLine(); }});
    // okAllowed is virtual and is called from the lambda at update time, so the derived class's
    // override applies even though it is registered in the base constructor.
    actOk = m_commands.add(this, {QStringLiteral("OK"), {}, Right::Any, [this] { return okAllowed(); }, [this] { ok(); }});
    connect(gridSystems, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Refreshing first makes the menu entry's enabled state match the current rows.
        updateActions();
        QMenu menu;
        menu.addAction(actSystemDelete);
        menu.exec(gridSystems->viewport()->mapToGlobal(pos));
    });
    connect(gridSystemsDetail, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        updateActions();
        QMenu menu;
        menu.addAction(actHardwareRemove);
        menu.exec(gridSystemsDetail->viewport()->mapToGlobal(pos));
    });
    // readSets blocks this signal while it replaces the rows and then calls readLines itself, so
    // the lines are read once per refresh.
    connect(gridSystems->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        readLines();
        updateActions();
    });
    resize(760, 560);
}

TfrmSystems::~TfrmSystems()
{
    // Saves the layouts when the dialog is destroyed; for a dialog reused through shared() that
    // happens once, at teardown.
    saveGridLayout(gridSystems, m_layoutGroup + QStringLiteral("/sets"));
    saveGridLayout(gridSystemsDetail, m_layoutGroup + QStringLiteral("/lines"));
}

void TfrmSystems::finishLayout(QVBoxLayout *layout)
{
    layout->addWidget(new QLabel(QStringLiteral("Перечень наборов оборудования"), this));
    layout->addWidget(gridSystems, 2);
    layout->addWidget(new QLabel(QStringLiteral("Перечень оборудования"), this));
    layout->addWidget(gridSystemsDetail, 3);
    // With okAccepts false the OK button does not close the dialog itself: a click triggers actOk,
    // and ok() decides whether to accept.
    const DialogButtons buttons = addOkCancelButtons(this, layout, {.okAccepts = false});
    btnOk = buttons.ok;
    btnCancel = buttons.cancel;
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, actOk, &QAction::trigger);
}

void TfrmSystems::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_db) {
        // Without a bound database the dialog is rejected on the next pass of the event loop, not
        // in the middle of being shown.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    if (!connectedOrClose(*m_db, this))
        return;
    // Passing no key makes the first set current.
    readSets();
}

int TfrmSystems::currentSystem() const
{
    return gridSystems->currentKey();
}

int TfrmSystems::currentLine() const
{
    return gridSystemsDetail->currentKey();
}

// If the query fails, the rows already shown stay and false is returned, before setsRead or
// updateActions run.
bool TfrmSystems::readSets(int current)
{
    const StoreResult<QList<SystemRow>> rows = readSystems(*m_db);
    if (showIfFailed(rows, QStringLiteral("Ошибка запроса: ")))
        return false;
    {
        // The blocker keeps setRows and the change of current row from firing currentRowChanged,
        // so readLines is not called here mid-update.
        const QSignalBlocker block(gridSystems->selectionModel());
        systems->setRows(*rows);
        gridSystems->setCurrentKeyOrFirst(current, SetName);
    }
    readLines();
    // setsRead is a hook that runs after each successful read; the export dialog uses it to enable
    // or disable adding to an existing set.
    setsRead();
    updateActions();
    return true;
}

void TfrmSystems::readLines()
{
    // Clearing first leaves the grid empty when there is no current set or the query fails.
    // valueOr({}) also yields no rows on failure, after the error is shown.
    systemLines->setRows({});
    const int system = currentSystem();
    if (system > 0) {
        const StoreResult<QList<SystemLine>> lines = readSystemLines(*m_db, system);
        showIfFailed(lines, QStringLiteral("Ошибка запроса: "));
        systemLines->setRows(lines.valueOr({}));
    }
    // The detail grid is disabled when the set has no lines; otherwise its first line becomes
    // current.
    gridSystemsDetail->setEnabled(systemLines->rowCount() > 0);
    if (systemLines->rowCount() > 0)
        gridSystemsDetail->setCurrentIndex(systemLines->index(0, LineArticle));
}

void TfrmSystems::updateActions()
{
    m_commands.update();
    // The OK button is not bound to actOk, so its enabled state is copied here by hand.
    btnOk->setEnabled(actOk->isEnabled());
}

void TfrmSystems::deleteSystem()
{
    // Re-checked here because the command can also run from the menu, and the state may have
    // changed since the last update.
    updateActions();
    const int system = currentSystem();
    if (!actSystemDelete->isEnabled() || system <= 0)
        return;
    // Sets are every project's: asked first.
    const QString name = systems->at(gridSystems->currentRow()).name;
    if (!Messages::confirm({.text = QStringLiteral("Удалить набор «%1» со всем его оборудованием?").arg(name),
                            .caption = QStringLiteral("Удалить систему")}))
        return;
    showIfFailed(::deleteSystem(*m_db, system));
    // Runs whether or not the delete succeeded. With no key passed, the first remaining set
    // becomes current.
    readSets();
}

void TfrmSystems::removeLine()
{
    updateActions();
    const int line = currentLine();
    if (!actHardwareRemove->isEnabled() || line <= 0)
        return;
    const QString name = systemLines->at(gridSystemsDetail->currentRow()).name;
    if (!Messages::confirm({.text = QStringLiteral("Удалить «%1» из набора?").arg(name),
                            .caption = QStringLiteral("Удалить запись")}))
        return;
    showIfFailed(deleteSystemLine(*m_db, line));
    // readLines does not refresh the commands, so updateActions follows it.
    readLines();
    updateActions();
}

const QPixmap &TfrmSystems::IconAttachment()
{
    // Built on the first call as a function-local static and shared afterwards; that first call
    // has to come after the application object exists, as QPixmap requires.
    static const QPixmap icon = [] {
        QPixmap p(24, 24);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(70, 70, 90), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A paper clip: three nested loops drawn as one wire, leaning to the right.
        painter.translate(12, 12);
        // The origin is moved to the pixmap's centre, so the path below is drawn around (0, 0) and
        // then tilted.
        painter.rotate(35);
        QPainterPath wire;
        wire.moveTo(-2, 7);
        wire.lineTo(-2, -5);
        // Each arcTo is a half circle with a sweep of -180°, which turns the wire back. arcTo
        // first draws a straight piece from the current point to the arc's start, which joins it
        // to the previous run.
        wire.arcTo(-2, -9, 4, 4, 180, -180);
        wire.lineTo(2, 6);
        wire.arcTo(-4, 3, 6 + 2, 6, 0, -180);
        wire.lineTo(-4, -7);
        wire.arcTo(-4, -11, 8, 8, 180, -180);
        wire.lineTo(4, 4);
        painter.drawPath(wire);
        return p;
    }();
    return icon;
}

int TfrmSystems::iconLeft(int cellLeft, int cellRight, int iconWidth)
{
    // Half a pixel goes to the even neighbour, as the program rounds everywhere.
    return int(std::nearbyint((cellLeft + cellRight - iconWidth) / 2.0));
}
