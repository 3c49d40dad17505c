/*
 * A dialog over two linked tables: the equipment sets, and the lines of whichever set is current.
 * readSets fills the set model from the store and restores the requested current set. It then
 * calls readLines, which fills that set's lines; moving to another set also re-reads its lines.
 * Deleting asks first, writes to the store, then re-reads. Column layouts are restored under
 * m_layoutGroup on construction and saved on destruction. The caller must set m_db before showing
 * and must call finishLayout with its own layout.
 */
#include "frmsystems.h"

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
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The "#" column: white, with the attachment mark when the line has a file.
class FileColumnDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The cell is always painted white. The mark appears only when the file path stored at
    // Qt::UserRole is non-empty. It is centred horizontally and sits at the cell's top. The pixmap
    // width is divided by its device pixel ratio to get the logical width; int() truncates a ratio
    // such as 1.5 to 1.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->fillRect(option.rect, Qt::white);
        if (index.data(Qt::UserRole).toString().isEmpty())
            return;
        const QPixmap &icon = TfrmSystems::IconAttachment();
        // The right edge is left plus width, one past rect.right(), so the centring spans the full
        // cell width.
        const int left = TfrmSystems::iconLeft(option.rect.left(), option.rect.left() + option.rect.width(),
                                               icon.width() / int(icon.devicePixelRatio()));
        painter->drawPixmap(left, option.rect.top(), icon);
    }
};

// A read-only grid with one selectable row. The custom context menu policy lets the constructor's
// handlers show their own menus.
QTableView *grid(QWidget *parent)
{
    auto *g = new QTableView(parent);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    // Rows are at least 26 pixels tall, or the font height plus 6 when that is more. A font height
    // of 16 gives 26, and 24 gives 30.
    g->verticalHeader()->setDefaultSectionSize(std::max(26, g->fontMetrics().height() + 6));
    g->horizontalHeader()->setSectionsMovable(true);
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    return g;
}

// Text defaults to left and vertically centred; the number columns pass right alignment.
QStandardItem *cell(const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *i = new QStandardItem(text);
    i->setTextAlignment(align);
    return i;
}

} // namespace

TfrmSystems::TfrmSystems(const QString &layoutGroup, QWidget *parent) : QDialog(parent), m_layoutGroup(layoutGroup)
{
    systems = new QStandardItemModel(0, SetColumnCount, this);
    systems->setHorizontalHeaderLabels({QStringLiteral("Наименование системы"), QStringLiteral("Исполнение"),
                                        QStringLiteral("Тип"), QStringLiteral("Напряжение, В"),
                                        QStringLiteral("Номинальный ток, А"), QStringLiteral("Степень защиты IP"),
                                        QStringLiteral("Количество вводов"), QStringLiteral("Вторичное напряжение, В"),
                                        QStringLiteral("Ток КЗ, кА")});
    systemLines = new QStandardItemModel(0, LineColumnCount, this);
    systemLines->setHorizontalHeaderLabels({QStringLiteral("Артикул"), QStringLiteral("Наименование"),
                                            QStringLiteral("Производитель"), QStringLiteral("Стоимость"),
                                            QStringLiteral("Количество"), QStringLiteral("Итого"), QStringLiteral("#")});
    gridSystems = grid(this);
    gridSystems->setModel(systems);
    gridSystems->horizontalHeader()->setStretchLastSection(true);
    // Hides every column from SetConstruction to the end, leaving only the columns before it, such
    // as the name.
    for (int c = SetConstruction; c < SetColumnCount; ++c)
        gridSystems->setColumnHidden(c, true);
    gridSystemsDetail = grid(this);
    gridSystemsDetail->setModel(systemLines);
    gridSystemsDetail->setItemDelegateForColumn(LineFile, new FileColumnDelegate(gridSystemsDetail));
    // These widths follow the line column order; the last, 30, is for the narrow "#" attachment
    // column.
    const int widths[LineColumnCount] = {100, 220, 110, 90, 90, 80, 30};
    for (int c = 0; c < LineColumnCount; ++c)
        gridSystemsDetail->setColumnWidth(c, widths[c]);
    // Restored after the default widths, so a saved layout overrides them.
    restoreGridLayout(gridSystems, m_layoutGroup + QStringLiteral("/sets"));
    restoreGridLayout(gridSystemsDetail, m_layoutGroup + QStringLiteral("/lines"));

    actSystemDelete = new QAction(QStringLiteral("Удалить систему"), this);
    actHardwareRemove = new QAction(QStringLiteral("Удалить запись"), this);
    actOk = new QAction(QStringLiteral("OK"), this);
    connect(actSystemDelete, &QAction::triggered, this, &TfrmSystems::deleteSystem);
    connect(actHardwareRemove, &QAction::triggered, this, &TfrmSystems::removeLine);
    // Enabling is checked again because the OK button triggers this action too. ok() runs only
    // while actOk is enabled.
    connect(actOk, &QAction::triggered, this, [this] {
        updateActions();
        if (actOk->isEnabled())
            ok();
    });
    connect(gridSystems, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Refreshed before the menu opens, so the delete entry reflects the current row count.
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
    // A new current set re-reads its lines. readSets blocks this signal while rebuilding, then
    // calls readLines once itself.
    connect(gridSystems->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        readLines();
        updateActions();
    });

    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setDefault(true);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The button goes through the action, so both paths share the same enabled check.
    connect(btnOk, &QPushButton::clicked, actOk, &QAction::trigger);
    resize(760, 560);
}

TfrmSystems::~TfrmSystems()
{
    saveGridLayout(gridSystems, m_layoutGroup + QStringLiteral("/sets"));
    saveGridLayout(gridSystemsDetail, m_layoutGroup + QStringLiteral("/lines"));
}

void TfrmSystems::finishLayout(QVBoxLayout *layout)
{
    layout->addWidget(new QLabel(QStringLiteral("Перечень наборов оборудования"), this));
    layout->addWidget(gridSystems, 2);
    layout->addWidget(new QLabel(QStringLiteral("Перечень оборудования"), this));
    layout->addWidget(gridSystemsDetail, 3);
    layout->addWidget(buttonBox(this, {{btnOk, QDialogButtonBox::AcceptRole}, {btnCancel, QDialogButtonBox::RejectRole}}));
}

void TfrmSystems::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Without a store the dialog rejects itself once this show event has been handled.
    if (!m_db) {
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    // Stops here when the connection check fails, and nothing is read.
    if (!connectedOrClose(*m_db, this))
        return;
    readSets();
}

// The set's rec_no kept at Qt::UserRole of its name cell, or 0 when no row is current. Callers
// treat 0 or less as no set.
int TfrmSystems::currentSystem() const
{
    const QModelIndex i = gridSystems->currentIndex();
    return i.isValid() ? systems->item(i.row(), SetName)->data(Qt::UserRole).toInt() : 0;
}

int TfrmSystems::currentLine() const
{
    const QModelIndex i = gridSystemsDetail->currentIndex();
    return i.isValid() ? systemLines->item(i.row(), LineArticle)->data(Qt::UserRole).toInt() : 0;
}

// On a failed read the error is shown and false returned, and both models are left unchanged. The
// set whose rec_no equals current becomes current; otherwise the first row does.
bool TfrmSystems::readSets(int current)
{
    const StoreResult<QList<SystemRow>> rows = readSystems(*m_db);
    if (showIfFailed(rows, QStringLiteral("Ошибка запроса: ")))
        return false;
    {
        // Blocked so that clearing and refilling does not re-read the lines once per change.
        const QSignalBlocker block(gridSystems->selectionModel());
        systems->removeRows(0, systems->rowCount());
        int select = 0;
        for (const SystemRow &s : *rows) {
            // The row count before appending is this row's index. A match on the third row gives
            // 2.
            if (s.rec_no == current)
                select = systems->rowCount();
            auto *name = cell(s.name);
            name->setData(s.rec_no, Qt::UserRole);
            systems->appendRow({name, cell(s.construction), cell(s.kind), cell(s.voltage), cell(s.current),
                                cell(s.protection), cell(s.entries), cell(s.voltage_secondary), cell(s.strength)});
        }
        if (systems->rowCount() > 0)
            gridSystems->setCurrentIndex(systems->index(select, SetName));
    }
    // Lines, the setsRead hook and action states follow the new current set.
    readLines();
    setsRead();
    updateActions();
    return true;
}

void TfrmSystems::readLines()
{
    // Cleared first, so an empty list or a failed read leaves no stale lines.
    systemLines->removeRows(0, systemLines->rowCount());
    const int system = currentSystem();
    if (system > 0) {
        const StoreResult<QList<SystemLine>> lines = readSystemLines(*m_db, system);
        // A failure is shown but not returned on; valueOr({}) then yields no lines.
        showIfFailed(lines, QStringLiteral("Ошибка запроса: "));
        for (const SystemLine &l : lines.valueOr({})) {
            auto *article = cell(l.article);
            article->setData(l.rec_no, Qt::UserRole);
            auto *file = cell(QString());
            // The "#" cell has no text; its file path at Qt::UserRole is what FileColumnDelegate
            // checks.
            file->setData(l.file, Qt::UserRole);
            const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
            systemLines->appendRow({article, cell(l.name), cell(l.developer),
                                    cell(l.price.isNull() ? QString() : formatMoney(l.price.toDouble()), right),
                                    cell(l.count.toString(), right), cell(QString(), right), file});
        }
    }
    gridSystemsDetail->setEnabled(systemLines->rowCount() > 0);
    if (systemLines->rowCount() > 0)
        gridSystemsDetail->setCurrentIndex(systemLines->index(0, LineArticle));
}

// Deletes are enabled only by whether rows exist; btnOk mirrors actOk's state, which is set
// elsewhere.
void TfrmSystems::updateActions()
{
    actSystemDelete->setEnabled(systems->rowCount() > 0);
    actHardwareRemove->setEnabled(systemLines->rowCount() > 0);
    btnOk->setEnabled(actOk->isEnabled());
}

void TfrmSystems::deleteSystem()
{
    updateActions();
    const int system = currentSystem();
    if (!actSystemDelete->isEnabled() || system <= 0)
        return;
    // Sets are every project's: asked first.
    const QString name = systems->item(gridSystems->currentIndex().row(), SetName)->text();
    if (!Messages::confirm({.text = QStringLiteral("Удалить набор «%1» со всем его оборудованием?").arg(name),
                            .caption = QStringLiteral("Удалить систему")}))
        return;
    // A failed delete is shown, and the sets are re-read either way.
    showIfFailed(::deleteSystem(*m_db, system));
    readSets();
}

void TfrmSystems::removeLine()
{
    updateActions();
    const int line = currentLine();
    if (!actHardwareRemove->isEnabled() || line <= 0)
        return;
    const QString name = systemLines->item(gridSystemsDetail->currentIndex().row(), LineName)->text();
    if (!Messages::confirm({.text = QStringLiteral("Удалить «%1» из набора?").arg(name),
                            .caption = QStringLiteral("Удалить запись")}))
        return;
    showIfFailed(deleteSystemLine(*m_db, line));
    // Only the lines are re-read; the current set stays.
    readLines();
    updateActions();
}

const QPixmap &TfrmSystems::IconAttachment()
{
    // Drawn once, on first use, into a 24 by 24 transparent pixmap that is kept for the program's
    // life.
    static const QPixmap icon = [] {
        QPixmap p(24, 24);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(70, 70, 90), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A paper clip: three nested loops drawn as one wire, leaning to the right.
        painter.translate(12, 12);
        painter.rotate(35);
        QPainterPath wire;
        wire.moveTo(-2, 7);
        wire.lineTo(-2, -5);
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

// Centres the icon in the cell. Cell 10 to 50 with a 12-wide icon gives (60 - 12) / 2 = 24. Cell
// 10 to 51 gives 24.5, which nearbyint under the default rounding mode turns into 24.
int TfrmSystems::iconLeft(int cellLeft, int cellRight, int iconWidth)
{
    // Half a pixel goes to the even neighbour, as the program rounds everywhere.
    return int(std::nearbyint((cellLeft + cellRight - iconWidth) / 2.0));
}
