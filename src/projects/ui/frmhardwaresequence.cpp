/*
 * The dialog that puts a project's lines into a new order. reorder sets the project number and
 * runs the dialog modally, and each showing reads the lines again into the left list, with each
 * item carrying its rec_no. The four arrow commands move items between the lists, and every move
 * re-evaluates the commands. OK is wired to store, which hands the right list's rec_no order to
 * storeOrder and accepts only when that succeeds. shared(db) sets the database on the shared
 * instance, so it comes before reorder.
 */
#include "frmhardwaresequence.h"

#include "childhost.h"
#include "dialogbuttons.h"
#include "frmuniversal.h"
#include "services.h"
#include "storefailure.h"
#include "widgetutil.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TfrmHardwareSequence::TfrmHardwareSequence(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Порядок следования"));
    source = new QListWidget(this);
    destination = new QListWidget(this);
    source->setObjectName(QStringLiteral("source"));
    destination->setObjectName(QStringLiteral("destination"));
    for (QListWidget *list : {source, destination})
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);

    // A list can give items away only while it holds any; these rules enable the arrows for each
    // direction.
    const auto left = [this] { return source->count() > 0; };
    const auto right = [this] { return destination->count() > 0; };
    const auto command = [this](const QString &caption, std::function<bool()> enabled, std::function<void()> run) {
        return m_commands.add(this, {caption, {}, Right::Any, std::move(enabled), std::move(run)});
    };
    actAdd = command(QStringLiteral(">"), left, [this] { move(source, destination); });
    // ">>" selects the whole left list first, so move takes every row and not only the rows
    // already selected.
    actAddAll = command(QStringLiteral(">>"), left, [this] {
        source->selectAll();
        move(source, destination);
    });
    actRemove = command(QStringLiteral("<"), right, [this] { move(destination, source); });
    actRemoveAll = command(QStringLiteral("<<"), right, [this] {
        destination->selectAll();
        move(destination, source);
    });
    // OK needs every line placed on the right, so the stored order leaves none out; m_read also
    // keeps it off after a failed read.
    actOk = command(QStringLiteral("OK"), [this] { return source->count() == 0 && destination->count() > 0 && m_read; },
                    [this] { store(); });
    // The double click has already selected the clicked item, so move takes that item.
    connect(source, &QListWidget::itemDoubleClicked, actAdd, &QAction::trigger);
    connect(destination, &QListWidget::itemDoubleClicked, actRemove, &QAction::trigger);

    auto *middle = new QVBoxLayout;
    middle->addStretch();
    for (QAction *a : {actAdd, actAddAll, actRemove, actRemoveAll}) {
        auto *b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setMinimumWidth(36);
        middle->addWidget(b);
    }
    middle->addStretch();
    auto *lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("Оборудование проекта"), this), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Новый порядок оборудования"), this), 0, 2);
    lists->addWidget(source, 1, 0);
    lists->addLayout(middle, 1, 1);
    lists->addWidget(destination, 1, 2);

    btnReset = new QPushButton(QStringLiteral("Сброс"), this);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    connect(btnReset, &QPushButton::clicked, this, &TfrmHardwareSequence::reset);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    // The OK button is connected to actOk below, and store calls accept only after the order is
    // stored.
    const DialogButtons buttons =
        addOkCancelButtons(this, layout, {.okAccepts = false, .more = {{btnReset, QDialogButtonBox::ResetRole}}});
    btnOk = buttons.ok;
    btnCancel = buttons.cancel;
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, actOk, &QAction::trigger);

    resize(640, 420);
}

TfrmHardwareSequence *TfrmHardwareSequence::shared(TfrmUniversal &db)
{
    // The shared instance keeps a pointer to the caller's database, and each call replaces it.
    auto *d = sharedDialog<TfrmHardwareSequence>();
    d->m_db = &db;
    return d;
}

bool TfrmHardwareSequence::reorder(int projectNo)
{
    // reset reads Project_no when exec shows the dialog, so it must be set before exec.
    Project_no = projectNo;
    return exec() == QDialog::Accepted;
}

void TfrmHardwareSequence::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each showing starts again from the stored lines, so no order is left over from an earlier
    // use of the shared dialog.
    reset();
}

void TfrmHardwareSequence::reset()
{
    source->clear();
    destination->clear();
    // Without a database the read counts as failed with an empty message, which leaves both lists
    // empty and OK off.
    const StoreResult<QList<LineRef>> lines =
        m_db ? readLineRefs(*m_db, Project_no) : StoreResult<QList<LineRef>>(StoreError::failed(QString()));
    m_read = lines.ok();
    m_lines = lines.valueOr({});
    for (const LineRef &line : std::as_const(m_lines)) {
        auto *item = new QListWidgetItem(line.name, source);
        // The rec_no kept under UserRole is what store reads back to build the order.
        item->setData(Qt::UserRole, line.rec_no);
    }
    // A current row lets ">" work with nothing selected, because move falls back to the current
    // row.
    if (source->count() > 0)
        source->setCurrentRow(0);
    updateActions();
}

void TfrmHardwareSequence::move(QListWidget *from, QListWidget *to)
{
    QList<int> rows;
    for (const QModelIndex &i : from->selectionModel()->selectedRows())
        rows << i.row();
    // With no selection, only the current row moves; with neither, nothing moves.
    if (rows.isEmpty() && from->currentRow() >= 0)
        rows << from->currentRow();
    // Rows are taken from the highest down, so one take does not shift the rows still to come, and
    // prepend restores their top-down order. For example, rows 1 and 3 of A, B, C, D: D is taken,
    // then B, and B then D are appended to the end of the target list.
    std::sort(rows.begin(), rows.end());
    QList<QListWidgetItem *> taken;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        taken.prepend(from->takeItem(*it));
    for (QListWidgetItem *item : taken)
        to->addItem(item);
    // Both lists lose their selection, so the next move without a new selection takes the current
    // row.
    from->clearSelection();
    to->clearSelection();
    updateActions();
}

void TfrmHardwareSequence::updateActions()
{
    m_commands.update();
    // btnOk is not bound to actOk, so its enabled state is copied from the action here.
    btnOk->setEnabled(actOk->isEnabled());
}

void TfrmHardwareSequence::store()
{
    // The rule is checked again here, because the button may still reflect an older state.
    updateActions();
    if (!actOk->isEnabled() || !m_db)
        return;
    QList<int> order;
    for (int i = 0; i < destination->count(); ++i)
        order << destination->item(i)->data(Qt::UserRole).toInt();
    const StoreResult<> w = storeOrder(*m_db, sequenceOrder(m_lines, order), false);
    // On failure the message is shown and the dialog stays open, so the user can try again or
    // cancel.
    if (showIfFailed(w, QStringLiteral("Не удалось сохранить порядок: ")))
        return;
    accept();
}
