#include "widgetutil.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

QComboBox *editableCombo(QWidget *parent, const QStringList &items, int minimumWidth)
{
    auto *c = new QComboBox(parent);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setMinimumWidth(minimumWidth);
    return c;
}

void addLabeled(QGridLayout *grid, int row, int col, const QString &caption, QWidget *control)
{
    auto *l = new QLabel(caption, control->parentWidget());
    l->setBuddy(control);
    grid->addWidget(l, row, col * 2);
    grid->addWidget(control, row, col * 2 + 1);
}
