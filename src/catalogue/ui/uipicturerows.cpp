/*
 * Colours each catalogue row by whether its record has a non-blank imagepath, using the personal
 * colours for the normal and the selected state, with each text colour chosen by textColorOn
 * against its background.
 */
#include "uipicturerows.h"

#include "keyedlistmodel.h"
#include "personalcolors.h"

PictureRowDelegate::PictureRowDelegate(const KeyedListModel *model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

void PictureRowDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // A row not read yet counts as one without a picture until it is.
    const bool withImage = !m_model->record(index.row()).text(QStringLiteral("imagepath")).trimmed().isEmpty();
    const PersonalColors &colors = personalColors();
    const QColor normal = colors.rowColor(withImage, false);
    const QColor selected = colors.rowColor(withImage, true);
    option->backgroundBrush = normal;
    // Both the active and the inactive group get these colours, so a selected row keeps them when
    // the window loses focus.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        option->palette.setColor(g, QPalette::Text, textColorOn(normal));
        option->palette.setColor(g, QPalette::Highlight, selected);
        option->palette.setColor(g, QPalette::HighlightedText, textColorOn(selected));
    }
}
