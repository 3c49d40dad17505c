/*
 * Uses the shared set dialog unchanged except for OK, which copies the current set's lines into
 * project_no through importSystem. The count is kept in added, and importInto returns it once exec
 * ends.
 */
#include "frmsystemsimport.h"

#include "childhost.h"
#include "services.h"
#include "storefailure.h"

#include <QAction>
#include <QVBoxLayout>

TfrmSystemsImport::TfrmSystemsImport(QWidget *parent) : TfrmSystems(QStringLiteral("SystemsImport"), parent)
{
    setWindowTitle(QStringLiteral("Наборы оборудования - Импорт"));
    finishLayout(new QVBoxLayout(this));
    actOk->setEnabled(true);
}

TfrmSystemsImport *TfrmSystemsImport::shared(TfrmUniversal &db)
{
    auto *d = sharedDialog<TfrmSystemsImport>();
    d->bind(db);
    return d;
}

int TfrmSystemsImport::importInto(int projectNo)
{
    project_no = projectNo;
    exec();
    return added;
}

void TfrmSystemsImport::showEvent(QShowEvent *event)
{
    // Reset on each show, so a cancelled dialog returns 0.
    added = 0;
    TfrmSystems::showEvent(event);
}

void TfrmSystemsImport::ok()
{
    // With no set or no project, OK just closes and added stays 0.
    if (const int system = currentSystem(); system > 0 && project_no > 0) {
        const StoreResult<int> lines = importSystem(*m_db, system, project_no);
        if (showIfFailed(lines))
            return;
        added = *lines;
    }
    accept();
}
