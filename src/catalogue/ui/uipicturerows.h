#pragma once

#include <QStyledItemDelegate>

class KeyedListModel;

// Draws the catalogue's rows in the colours each user chooses (personal settings): items with
// and without a picture, normal and selected, the text in black or white as reads better.
class PictureRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PictureRowDelegate)

public:
    PictureRowDelegate(const KeyedListModel *model, QObject *parent);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    const KeyedListModel *m_model;
};
