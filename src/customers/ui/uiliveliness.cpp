/*
 * Colours the liveliness column of a KeyedListModel list by the age of each row's updateproject
 * value. coloursAt reads the row, livelinessOf ranks that value against the current time, colours
 * maps the rank to a background and text colour, and initStyleOption lays these over the usual
 * style.
 */
#include "uiliveliness.h"

#include "keyedlistmodel.h"

LivelinessDelegate::LivelinessDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

LivelinessDelegate::Colours LivelinessDelegate::colours(Liveliness liveliness)
{
    switch (liveliness) {
    case Liveliness::Fresh:
        return {Qt::white, Qt::black};
    case Liveliness::Yellow:
        return {Qt::yellow, Qt::black};
    case Liveliness::Red:
        return {Qt::red, Qt::white};
    case Liveliness::Empty:
    // Empty and Old get black text on black.
    case Liveliness::Old:
        break;
    }
    return {Qt::black, Qt::black};
}

// Other models, other columns and rows whose record is empty give none and are drawn as usual; a
// null updateproject is passed on as an invalid QDateTime.
std::optional<LivelinessDelegate::Colours> LivelinessDelegate::coloursAt(const QModelIndex &index) const
{
    const auto *model = qobject_cast<const KeyedListModel *>(index.model());
    if (!model || index.column() != LivelinessColumn)
        return std::nullopt;
    const ListRecord r = model->record(index.row());
    if (r.isEmpty())
        return std::nullopt;
    const QVariant d = r.value(QStringLiteral("updateproject"));
    return colours(livelinessOf(d.isNull() ? QDateTime() : d.toDateTime(), QDateTime::currentDateTime()));
}

void LivelinessDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const std::optional<Colours> c = coloursAt(index);
    if (!c)
        return;
    option->backgroundBrush = c->background;
    // Selected or not, the cell keeps its colour: it is what the column tells.
    option->state &= ~QStyle::State_Selected;
    // HighlightedText is set as well, so the text colour stays the same whatever the state.
    option->palette.setColor(QPalette::Text, c->text);
    option->palette.setColor(QPalette::HighlightedText, c->text);
}
