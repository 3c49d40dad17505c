#pragma once

#include "customerstore.h"

#include <QColor>
#include <QStyledItemDelegate>

// Draws the "Живизна" cells of the customer list in the colour of the customer's liveliness;
// the other cells of the list are drawn as usual.
class LivelinessDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LivelinessDelegate)

public:
    explicit LivelinessDelegate(QObject *parent = nullptr);

    struct Colours
    {
        QColor background, text;
    };
    static Colours colours(Liveliness liveliness);
    // The colours of the cell at index now; none for a row not read yet.
    std::optional<Colours> coloursAt(const QModelIndex &index) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
