#pragma once

#include "reportmodel.h"

#include <QComboBox>

// What the property panel's two files share.
namespace propertypanel {

enum { RowKind, RowName, RowLeft, RowTop, RowWidth, RowHeight }; // rows of the common group

inline const QString NoneText = QStringLiteral("(нет)");

// Shows value in a combo of attribute values, adding it when the list does not have it.
inline void showChoice(QComboBox *c, const QString &value)
{
    int i = c->findData(value);
    if (i < 0) {
        c->addItem(value, value);
        i = c->count() - 1;
    }
    c->setCurrentIndex(i);
}

inline bool isText(const ReportNode &n)
{
    return n.type == QLatin1String("TfrxMemoView") || n.type == QLatin1String("TfrxSysMemoView");
}

struct Paper
{
    const char *name;
    double width, height;
    int size;
};
inline const Paper Papers[] = {{"A4", 210, 297, 9}, {"A3", 297, 420, 8}, {"A5", 148, 210, 11}, {"Letter", 215.9, 279.4, 1}};

} // namespace propertypanel
