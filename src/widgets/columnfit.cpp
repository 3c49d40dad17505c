#include "columnfit.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace {

// The line height the windows' widths were chosen for.
constexpr qreal DesignLineHeight = 16.0;

} // namespace

int fontWidth(const QFontMetrics &metrics, int designWidth)
{
    return qRound(designWidth * std::max(1.0, metrics.height() / DesignLineHeight));
}

int rowHeight(const QFontMetrics &metrics)
{
    return metrics.height() + std::max(6, metrics.height() / 3);
}

void setColumnWidths(QTableView *grid, const QList<int> &designWidths)
{
    const QFontMetrics metrics = grid->fontMetrics();
    for (int c = 0; c < designWidths.size(); ++c)
        grid->setColumnWidth(c, fontWidth(metrics, designWidths.at(c)));
    widenToTitles(grid);
}

void widenToTitles(QTableView *grid)
{
    QHeaderView *header = grid->horizontalHeader();
    if (!grid->model())
        return;
    const QStyle *style = header->style();
    const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // Room for the arrow of a sorted column too: any column may be sorted by a click.
    const int arrow = header->isSortIndicatorShown() || grid->isSortingEnabled()
        ? style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin
        : 0;
    const QFontMetrics metrics(header->font());
    for (int c = 0; c < header->count(); ++c) {
        int title = 0;
        for (const QString &line : grid->model()->headerData(c, Qt::Horizontal).toString().split(QLatin1Char('\n')))
            title = std::max(title, metrics.horizontalAdvance(line));
        const int needed = title + 2 * margin + arrow;
        if (!header->isSectionHidden(c) && header->sectionSize(c) < needed)
            header->resizeSection(c, needed);
    }
}

void fitColumnsToContent(QTableView *grid)
{
    QHeaderView *header = grid->horizontalHeader();
    const int count = header->count();
    QList<int> before;
    for (int c = 0; c < count; ++c)
        before << header->sectionSize(c);
    // The view measures its title and the rows in view; that may narrow a column, which is undone.
    header->resizeSections(QHeaderView::ResizeToContents);
    const int charWidth = grid->fontMetrics().averageCharWidth();
    QList<int> wanted;
    for (int c = 0; c < count; ++c)
        wanted << (header->isSectionHidden(c) ? 0 : std::max(before.at(c), std::min(charWidth * 50, header->sectionSize(c))));
    // Short values (prices, codes, dates) are shown whole. Long texts give back what they grew by,
    // in proportion, where the grid would otherwise push the short ones out of sight.
    const auto isLong = [&](int c) { return wanted.at(c) > charWidth * 24; };
    int total = 0, longGrowth = 0;
    for (int c = 0; c < count; ++c) {
        total += wanted.at(c);
        if (isLong(c))
            longGrowth += wanted.at(c) - before.at(c);
    }
    const int excess = total - grid->viewport()->width();
    const qreal keep = excess > 0 && longGrowth > 0 ? std::max(0.0, 1.0 - qreal(excess) / longGrowth) : 1.0;
    for (int c = 0; c < count; ++c) {
        if (header->isSectionHidden(c))
            continue;
        const int width = isLong(c) ? before.at(c) + qRound((wanted.at(c) - before.at(c)) * keep) : wanted.at(c);
        header->resizeSection(c, width);
    }
}
