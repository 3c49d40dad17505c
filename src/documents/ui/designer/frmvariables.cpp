/*
 * A modal table editor for a report's variables, run through ask: it loads the list with
 * setVariables, runs the dialog and, only on OK, returns the list that variables() reads back from
 * the table. Each row's name item records in CategoryRole whether it is a category, and the table
 * shows category names without their leading blank, which variables() puts back. The buttons add,
 * delete and move rows; accept() checks the names before the dialog may close.
 */
#include "frmvariables.h"

#include "dialogbuttons.h"
#include "services.h"
#include "widgetutil.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Set on a row's name item: true for a category row. Read back by variables(), so a row's kind
// does not depend on how its text is edited.
enum { CategoryRole = Qt::UserRole + 1 };

} // namespace

TfrmVariables::TfrmVariables(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Переменные отчета"));
    resize(560, 420);
    grid = new QTableWidget(0, 2, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setHorizontalHeaderLabels({QStringLiteral("Имя"), QStringLiteral("Значение")});
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setColumnWidth(0, 200);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *hint = new QLabel(QStringLiteral("Значение — выражение: текст в апострофах ('ООО Ромашка'), число; "
                                           "number — следующий номер документа, date — дата, их спрашивает окно "
                                           "параметров документа."),
                            this);
    hint->setWordWrap(true);
    btnAddCategory = new QPushButton(QStringLiteral("Категория"), this);
    btnAddVariable = new QPushButton(QStringLiteral("Переменная"), this);
    btnAddVariable->setObjectName(QStringLiteral("btnAddVariable"));
    btnDelete = new QPushButton(QStringLiteral("Удалить"), this);
    btnUp = new QPushButton(QStringLiteral("Выше"), this);
    btnDown = new QPushButton(QStringLiteral("Ниже"), this);
    auto *side = new QVBoxLayout;
    for (QPushButton *b : {btnAddCategory, btnAddVariable, btnDelete, btnUp, btnDown})
        side->addWidget(b);
    side->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(grid, 1);
    top->addLayout(side);
    auto *v = new QVBoxLayout(this);
    v->addLayout(top, 1);
    v->addWidget(hint);
    const DialogButtons buttons = addOkCancelButtons(this, v);
    btnOk = buttons.ok;
    btnCancel = buttons.cancel;
    btnOk->setObjectName(QStringLiteral("btnOk"));

    connect(btnAddCategory, &QPushButton::clicked, this, [this] { addRow(true); });
    connect(btnAddVariable, &QPushButton::clicked, this, [this] { addRow(false); });
    connect(btnDelete, &QPushButton::clicked, this, [this] {
        if (grid->currentRow() >= 0)
            grid->removeRow(grid->currentRow());
    });
    connect(btnUp, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { moveCurrent(1); });
}

std::optional<QList<ReportVariable>> TfrmVariables::ask(const QList<ReportVariable> &variables,
                                                        QWidget *parent)
{
    TfrmVariables dialog(parent);
    dialog.setVariables(variables);
    if (dialog.exec() != Accepted)
        return std::nullopt;
    return dialog.variables();
}

void TfrmVariables::setRow(int row, const ReportVariable &v)
{
    // The leading blank is cut off for display; a category's value cell is only enabled, so it can
    // be neither edited nor selected.
    auto *name = new QTableWidgetItem(v.isCategory() ? v.name.mid(1) : v.name);
    name->setData(CategoryRole, v.isCategory());
    auto *value = new QTableWidgetItem(v.value);
    if (v.isCategory()) {
        QFont f = name->font();
        f.setBold(true);
        name->setFont(f);
        value->setFlags(Qt::ItemIsEnabled);
    }
    grid->setItem(row, 0, name);
    grid->setItem(row, 1, value);
}

void TfrmVariables::setVariables(const QList<ReportVariable> &variables)
{
    // Emptying the table first drops every old item before it is resized to the new list.
    grid->setRowCount(0);
    grid->setRowCount(int(variables.size()));
    for (int i = 0; i < variables.size(); ++i)
        setRow(i, variables[i]);
    // A current cell lets addRow insert after the first row rather than at the end.
    if (!variables.isEmpty())
        grid->setCurrentCell(0, 0);
}

QList<ReportVariable> TfrmVariables::variables() const
{
    QList<ReportVariable> out;
    for (int r = 0; r < grid->rowCount(); ++r) {
        const QTableWidgetItem *name = grid->item(r, 0);
        const QTableWidgetItem *value = grid->item(r, 1);
        // Names are trimmed, and a category gets its blank back; a category, or a row without a
        // value item, yields an empty value.
        const bool category = name && name->data(CategoryRole).toBool();
        const QString n = name ? name->text().trimmed() : QString();
        out.append({category ? QLatin1Char(' ') + n : n, category || !value ? QString() : value->text()});
    }
    return out;
}

void TfrmVariables::addRow(bool category)
{
    // With no current row the new one goes last; otherwise it goes just below, e.g. current row 2
    // gives a new row 3.
    const int row = grid->currentRow() < 0 ? grid->rowCount() : grid->currentRow() + 1;
    grid->insertRow(row);
    // A category starts as a lone blank, which setRow shows as an empty name cell.
    setRow(row, {category ? QStringLiteral(" ") : QString(), QString()});
    grid->setCurrentCell(row, 0);
    grid->editItem(grid->item(row, 0));
}

void TfrmVariables::moveCurrent(int by)
{
    const int row = grid->currentRow(), to = row + by;
    if (row < 0 || to < 0 || to >= grid->rowCount())
        return;
    // The snapshot is taken before either row is overwritten, so the two rows swap their old
    // contents.
    const QList<ReportVariable> all = variables();
    setRow(row, all[to]);
    setRow(to, all[row]);
    grid->setCurrentCell(to, grid->currentColumn());
}

void TfrmVariables::accept()
{
    QSet<QString> names;
    for (const ReportVariable &v : variables()) {
        // For a category the stored name is the blank plus the typed name, so trimming leaves only
        // the typed part.
        const QString name = v.name.trimmed();
        if (name.isEmpty()) {
            Messages::warning(v.isCategory() ? QStringLiteral("У категории должно быть имя")
                                             : QStringLiteral("У переменной должно быть имя"));
            return;
        }
        // Duplicates are compared case-insensitively and only among variables; categories may
        // repeat. Any problem keeps the dialog open.
        if (!v.isCategory() && names.contains(name.toLower())) {
            Messages::warning(QStringLiteral("Переменная «%1» уже есть").arg(name));
            return;
        }
        if (!v.isCategory())
            names.insert(name.toLower());
    }
    QDialog::accept();
}
