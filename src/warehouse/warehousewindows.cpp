#include "warehousewindows.h"

#include <QLabel>
#include <QVBoxLayout>

TfrmWarehouseBase::TfrmWarehouseBase(const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *label = new QLabel(title, this);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    resize(520, 340);
}
