/*
 * Lets the user pick the category that items are moved to, from a tree of categories. shared()
 * hands out the dialog from sharedDialog and points it at the given database. choose() clears the
 * previous result, refills the tree from that database on every call, runs the dialog modally and
 * returns the picked record number. accept(), reached by OK or by a double click, is where the
 * selection is read.
 */
#include "frmhardwaremove.h"

#include "childhost.h"
#include "dialogbuttons.h"
#include "frmuniversal.h"
#include "templatestore.h"
#include "uicategorytree.h"
#include "widgetutil.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TfrmHardwareMove::TfrmHardwareMove(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Выберите категорию"));
    tree = new CategoryTreeView(this);
    tree->setObjectName(QStringLiteral("tree"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tree, 1);
    btnOk = addOkCancelButtons(this, layout).ok;
    resize(360, 480);
    connect(tree, &QAbstractItemView::doubleClicked, this, &TfrmHardwareMove::accept);
}

TfrmHardwareMove *TfrmHardwareMove::shared(TfrmUniversal &db)
{
    auto *d = sharedDialog<TfrmHardwareMove>();
    d->m_db = &db;
    return d;
}

std::optional<int> TfrmHardwareMove::choose()
{
    dir = -1;
    tree->setCategories(m_db ? readCategories(*m_db, false).valueOr({}) : QList<Category>());
    // The tree to choose in; OK stays the default button.
    QTimer::singleShot(0, tree, [this] { tree->setFocus(); });
    // A current record number of zero or below is stored as -1 by accept(), so choose() returns
    // nothing even after OK.
    if (exec() != QDialog::Accepted || dir <= 0)
        return std::nullopt;
    return dir;
}

void TfrmHardwareMove::accept()
{
    dir = tree->currentRecNo() > 0 ? tree->currentRecNo() : -1;
    QDialog::accept();
}
