/*
 * Lets the user save the project's lines either as a new set named in a line edit or by appending
 * them to the set picked in the grid. applyMode activates the name box or the grids according to
 * the radio buttons; it runs on each show and on each toggle. setsRead turns off the existing-set
 * option when there are no sets. ok() calls exportToNewSystem or exportToSystem with project_no,
 * which exportFrom sets before exec, then re-reads and accepts.
 */
#include "frmsystemsexport.h"

#include "childhost.h"
#include "services.h"
#include "storefailure.h"

#include <QAction>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Disabled parts of the dialog show in the button face colour, the others in the window colour.
void paintAs(QWidget *w, bool enabled)
{
    w->setEnabled(enabled);
    // Base is set in all three colour groups from the style's standard palette, so a disabled box
    // or grid shows the button colour behind its content.
    QPalette p = w->palette();
    const QColor back = enabled ? w->style()->standardPalette().color(QPalette::Base)
                                : w->style()->standardPalette().color(QPalette::Button);
    p.setColor(QPalette::Disabled, QPalette::Base, back);
    p.setColor(QPalette::Active, QPalette::Base, back);
    p.setColor(QPalette::Inactive, QPalette::Base, back);
    w->setPalette(p);
}

} // namespace

TfrmSystemsExport::TfrmSystemsExport(QWidget *parent) : TfrmSystems(QStringLiteral("SystemsExport"), parent)
{
    setWindowTitle(QStringLiteral("Наборы оборудования - Экспорт"));
    optAddToOld = new QRadioButton(QStringLiteral("Добавить к существующему набору"), this);
    optSaveWithName = new QRadioButton(QStringLiteral("Добавить с наименованием:"), this);
    optSaveWithName->setChecked(true);
    editNewName = new QLineEdit(this);
    editNewName->setMaxLength(200);
    optAddToOld->setObjectName(QStringLiteral("optAddToOld"));
    optSaveWithName->setObjectName(QStringLiteral("optSaveWithName"));
    editNewName->setObjectName(QStringLiteral("editNewName"));
    auto *top = new QGridLayout;
    top->addWidget(optAddToOld, 0, 0, 1, 2);
    top->addWidget(optSaveWithName, 1, 0);
    top->addWidget(editNewName, 1, 1);
    top->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    finishLayout(layout);
    // The two radio buttons share a parent and are auto-exclusive, so one toggled signal covers
    // both changes of mode.
    connect(optAddToOld, &QRadioButton::toggled, this, &TfrmSystemsExport::applyMode);
    // OK depends on the name not being empty, so each edit re-checks the commands.
    connect(editNewName, &QLineEdit::textChanged, this, &TfrmSystemsExport::updateActions);
}

TfrmSystemsExport *TfrmSystemsExport::shared(TfrmUniversal &db)
{
    auto *d = sharedDialog<TfrmSystemsExport>();
    d->bind(db);
    return d;
}

void TfrmSystemsExport::exportFrom(int projectNo)
{
    project_no = projectNo;
    exec();
}

void TfrmSystemsExport::showEvent(QShowEvent *event)
{
    TfrmSystems::showEvent(event);
    // The base show reads the sets first, and setsRead may switch the mode, so applyMode runs
    // after it. Focus is deferred until the window is actually shown.
    applyMode();
    if (editNewName->isEnabled())
        QTimer::singleShot(0, editNewName, [this] { editNewName->setFocus(); });
}

void TfrmSystemsExport::setsRead()
{
    optAddToOld->setEnabled(systems->rowCount() > 0);
    // Checking the name option toggles optAddToOld off, which runs applyMode.
    if (!optAddToOld->isEnabled() && optAddToOld->isChecked())
        optSaveWithName->setChecked(true);
}

void TfrmSystemsExport::applyMode()
{
    const bool byName = optSaveWithName->isChecked();
    paintAs(editNewName, byName);
    paintAs(gridSystems, !byName);
    // The lines show whenever the set has some, whichever way is chosen.
    paintAs(gridSystemsDetail, !byName);
    // This overrides the enabled state set by paintAs: the lines grid also stays disabled when the
    // set has no lines.
    gridSystemsDetail->setEnabled(!byName && systemLines->rowCount() > 0);
    updateActions();
}

bool TfrmSystemsExport::okAllowed() const
{
    // In name mode, any non-empty text passes, including spaces only.
    return optSaveWithName->isChecked() ? !editNewName->text().isEmpty() : optAddToOld->isChecked();
}

void TfrmSystemsExport::ok()
{
    if (optSaveWithName->isChecked()) {
        const StoreResult<int> made = exportToNewSystem(*m_db, project_no, editNewName->text());
        // A refusal, such as a name already taken, keeps the dialog open so another name can be
        // typed.
        if (made.status() == StoreStatus::Refused) {
            // A name taken is a hint, not a fault.
            Messages::information(made.errorText());
            return;
        }
        if (showIfFailed(made))
            return;
        // Makes the new set, by its returned key, the current one.
        readSets(*made);
    } else {
        const int system = currentSystem();
        // With no current set, OK does nothing and the dialog stays open.
        if (system <= 0)
            return;
        if (showIfFailed(exportToSystem(*m_db, project_no, system)))
            return;
        readLines();
    }
    accept();
}
