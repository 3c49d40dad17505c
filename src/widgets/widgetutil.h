#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QGridLayout;
class QWidget;

// An editable drop-down whose typed text is not added to its list.
QComboBox *editableCombo(QWidget *parent, const QStringList &items = {}, int minimumWidth = 150);
// A caption with its control in a filter grid: pair `col` of row `row`, the caption as buddy.
void addLabeled(QGridLayout *grid, int row, int col, const QString &caption, QWidget *control);
