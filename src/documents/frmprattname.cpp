/*
 * A small dialog with one line edit, limited to the column's width, for entering a file's
 * description. OK is the default button. shared() returns a single instance kept by sharedDialog,
 * and each time the dialog is shown the field gets focus with its text selected.
 */
#include "frmprattname.h"

#include "childhost.h"
#include "widgetutil.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The line edit's maximum length, equal to the width of the column named here.
constexpr int FileinfoSize = 255; // orv_files.fileinfo
}

TfrmPrAttName::TfrmPrAttName(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Наименование"));
    Desc = new QLineEdit(this);
    Desc->setMaxLength(FileinfoSize);
    auto *label = new QLabel(QStringLiteral("Наименование"), this);
    label->setBuddy(Desc);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    auto *ok = new QPushButton(QStringLiteral("ОК"), this);
    ok->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(Desc);
    layout->addWidget(buttonBox(this, {{ok, QDialogButtonBox::AcceptRole}, {cancel, QDialogButtonBox::RejectRole}}));
    setMinimumWidth(420);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmPrAttName *TfrmPrAttName::shared()
{
    return sharedDialog<TfrmPrAttName>();
}

void TfrmPrAttName::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // "ОК" is the default; the text is ready to be typed over.
    QTimer::singleShot(0, Desc, [this] {
        Desc->setFocus();
        Desc->selectAll();
    });
}
