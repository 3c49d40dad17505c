#pragma once

#include "roweditor.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class TfrmUniversal;

// The commands on a project's equipment lines beyond editing a cell: adding an item of the
// catalogue, merging lines of one article, moving a line, numbering the lines in a chosen order.
// What each command changes is worked out by plain functions; the store functions write it in one
// transaction and only over the values that were read, so that another workstation's change is
// reported and never overwritten.

// A line as the commands read it from the grid.
struct LineRef
{
    int rec_no = 0;
    QVariant orderby; // as stored; NULL when empty
    QString article;
    QVariant count;   // as stored; NULL when empty
    QString name;
};

// The project's lines in the grid's order; nothing when they cannot be read.
[[nodiscard]] StoreResult<QList<LineRef>> readLineRefs(TfrmUniversal &db, int projectNo);

// One line's new ordering value, with the value it had.
struct OrderChange
{
    int rec_no = 0;
    QVariant before;
    int after = 0;
    bool operator==(const OrderChange &) const = default;
};

// "Поднять позицию" (up) or "Опустить позицию" on the line at row: the neighbour takes the line's
// value and the line the neighbour's, moved one step on when both were equal (an empty value
// counts as 0). Nothing at the first or last line.
QList<OrderChange> moveLine(const QList<LineRef> &lines, int row, bool up);

// The reordering dialog's result: each line found in `order` (keys) gets its place there + 1.
QList<OrderChange> sequenceOrder(const QList<LineRef> &lines, const QList<int> &order);

// "Объединить по артикулу": every later line with the article of an earlier one (exact, letter
// case counts) is added to the first such line and deleted. Lines without an article stay as they
// are. An empty count counts as the 1 the grid prices it with.
struct JoinPlan
{
    struct Survivor
    {
        int rec_no = 0;
        QVariant before;
        int after = 0;
    };
    struct Removed
    {
        int rec_no = 0;
        QVariant count;
        QString article;
    };
    QList<Survivor> survivors;
    QList<Removed> removed;
    bool isEmpty() const { return removed.isEmpty(); }
};
JoinPlan joinByArticle(const QList<LineRef> &lines);

// The characteristic rows of a catalogue item as a line's `details`: "name: content" and CR LF
// for each row.
struct CharacteristicText
{
    QString name, content;
};
QString characteristicsText(const QList<CharacteristicText> &rows);

// Stores new ordering values, all or none; Conflict when a line's value changed meanwhile.
[[nodiscard]] StoreResult<> storeOrder(TfrmUniversal &db, const QList<OrderChange> &changes, bool compare = true);
// Stores a merge, all or none; Conflict when a line's count or article changed meanwhile.
[[nodiscard]] StoreResult<> storeJoin(TfrmUniversal &db, const JoinPlan &plan);

// Puts a deleted line back as it was read (every column, its key too), while its project exists.
[[nodiscard]] StoreResult<> restoreLine(TfrmUniversal &db, const QVariantMap &line);

// A line made from a catalogue item for project projectNo: the item's columns, its discount as
// the purchase discount, count 1, no sale discount, `details` from its characteristic rows, set 0.
// The new line's key; Conflict when the item is gone.
[[nodiscard]] StoreResult<int> addCatalogueLine(TfrmUniversal &db, int projectNo, int item);
