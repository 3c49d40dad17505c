/*
 * An application-wide event filter turns a ToolTip event on an item view's viewport into a tip
 * with the cell's whole display text, when that text is wider than the cell's room or spans lines.
 * The constructor installs the filter on qApp and the destructor removes it, so one instance
 * covers every view while it lives.
 */
#include "celltips.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

CellTips::CellTips(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

CellTips::~CellTips()
{
    qApp->removeEventFilter(this);
}

bool CellTips::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    auto *viewport = qobject_cast<QWidget *>(watched);
    auto *view = viewport ? qobject_cast<QAbstractItemView *>(viewport->parentWidget()) : nullptr;
    // Only the view's own viewport counts; events on the header or other children pass on.
    if (!view || view->viewport() != viewport)
        return false;
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = view->indexAt(help->pos());
    if (!index.isValid() || !index.data(Qt::ToolTipRole).toString().isEmpty())
        return false; // the model's own tip
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return false;
    const QRect cell = view->visualRect(index);
    // The text's room: the cell less the margins the style draws it with, and its icon.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    int room = cell.width() - 2 * margin;
    if (!index.data(Qt::DecorationRole).isNull())
        room -= view->iconSize().width() + 4;
    QFont font = view->font();
    if (const QVariant f = index.data(Qt::FontRole); f.isValid())
        font = f.value<QFont>();
    int width = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        width = std::max(width, QFontMetrics(font).horizontalAdvance(line));
    // A multi-line text gets the tip even when each of its lines fits.
    if (width <= room && !text.contains(QLatin1Char('\n')))
        return false;
    // Returning true consumes the event, so Qt shows no tip of its own.
    QToolTip::showText(help->globalPos(), text, viewport, cell);
    return true;
}
