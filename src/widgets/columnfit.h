#pragma once

#include <QList>

class QFontMetrics;
class QTableView;

// Grid sizes from the font instead of fixed pixels: the widths a window names are meant for a
// line height of about 16 pixels and grow with a larger font (a desktop at 200 % by font
// resolution); on first show a column widens to its title and the rows it shows, so that
// "285 000,00 RUB" is not cut; long texts grow only as far as the grid has room.
int fontWidth(const QFontMetrics &metrics, int designWidth);
int rowHeight(const QFontMetrics &metrics);

// Sets the widths a window names, grown with the font, and never narrower than the titles.
void setColumnWidths(QTableView *grid, const QList<int> &designWidths);
// Widens the columns whose title does not fit them (the grid's model set).
void widenToTitles(QTableView *grid);
// Widens every visible column to its title and the rows now in view, long texts only as far as
// the grid is wide; never narrows one below the width it has.
void fitColumnsToContent(QTableView *grid);
