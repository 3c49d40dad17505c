/*
 * Reads and changes the knowledge-base article tree stored in `orv_wiki`, where each row has a
 * `rec_no` key, a `parent` key and a `name`, with the RTF text in a separate column. Each store
 * function runs one statement through `TfrmUniversal`. A database failure comes back as
 * `StoreError::fromDb`, and an update that touches no row comes back as a conflict.
 * `deleteWikiSubtree` locks every row in a transaction, works out the branch with `wikiSubtree` on
 * the rows it read, and deletes them by key. `wikiSubtree` and `wikiSelectionAfterDelete` work
 * only on in-memory rows, such as those from `readWikiTree`.
 */
#include "wikistore.h"

#include "frmuniversal.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>

namespace {

// Reads rec_no, parent and name from a query positioned before its first row.
QList<WikiNode> nodesOf(QSqlQuery &q)
{
    QList<WikiNode> nodes;
    // Column order must match the SELECTs below: 0 is `rec_no`, 1 is `parent`, 2 is `name`.
    while (q.next())
        nodes.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()});
    return nodes;
}

// The parent under which the tree shows a node: rows whose parent is missing stand at the top.
int shownParent(const QHash<int, const WikiNode *> &byKey, const WikiNode &n)
{
    // A node that is its own parent, or whose parent key is not among the rows, counts as top
    // level. For example, {rec_no 5, parent 5} gives 0, and {rec_no 7, parent 99} gives 0 when
    // there is no row 99.
    return n.parent != n.rec_no && byKey.contains(n.parent) ? n.parent : 0;
}

} // namespace

StoreResult<QList<WikiNode>> readWikiTree(TfrmUniversal &db)
{
    QSqlQuery q;
    // Rows come back sorted by key, and that order is the sibling order `wikiSelectionAfterDelete`
    // uses.
    if (!db.exec(q, QStringLiteral("SELECT `rec_no`,`parent`,`name` FROM `orv_wiki` ORDER BY `rec_no`;")))
        return StoreError::fromDb(db);
    return nodesOf(q);
}

StoreResult<QString> wikiText(TfrmUniversal &db, int recNo)
{
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT `rtf` FROM `orv_wiki` WHERE `rec_no`=:n"), {{QStringLiteral("n"), recNo}}))
        return StoreError::fromDb(db);
    // The query succeeded but found no row, so the article is gone.
    if (!q.next())
        return StoreError::conflict();
    return q.value(0).toString();
}

StoreResult<> storeWikiText(TfrmUniversal &db, int recNo, const QString &rtf)
{
    const int n = db.execute(QStringLiteral("UPDATE `orv_wiki` SET `rtf`=:rtf WHERE `rec_no`=:n"),
                             {{QStringLiteral("rtf"), rtf}, {QStringLiteral("n"), recNo}});
    // A negative count is a failed statement; zero rows updated means the key no longer exists.
    if (n < 0)
        return StoreError::fromDb(db);
    if (n == 0)
        return StoreError::conflict();
    return {};
}

StoreResult<int> addWikiArticle(TfrmUniversal &db, const QString &name, int parent)
{
    // A negative parent is stored as 0, and every new article starts with an empty `rtf`.
    if (db.execute(QStringLiteral("INSERT INTO `orv_wiki` (`parent`,`name`,`rtf`) VALUES (:p,:name,'');"),
                   {{QStringLiteral("p"), std::max(parent, 0)}, {QStringLiteral("name"), name}}) < 0)
        return StoreError::fromDb(db);
    // `LAST_INSERT_ID()` is per connection in MySQL, so it gives the key of the row inserted just
    // above.
    return db.scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
}

StoreResult<> renameWikiArticle(TfrmUniversal &db, int recNo, const QString &name)
{
    const int n = db.execute(QStringLiteral("UPDATE `orv_wiki` SET `name`=:name WHERE `rec_no`=:n"),
                             {{QStringLiteral("name"), name}, {QStringLiteral("n"), recNo}});
    if (n < 0)
        return StoreError::fromDb(db);
    if (n == 0)
        return StoreError::conflict();
    return {};
}

StoreResult<int> deleteWikiSubtree(TfrmUniversal &db, int recNo)
{
    // Each run of this lambda opens its own `Transaction`, so a repeated run starts from a fresh
    // locked read.
    return db.repeatOnConflict([&]() -> StoreResult<int> {
        Transaction t(db);
        QSqlQuery q;
        // Locked while the branch is deleted: an article added under it meanwhile would be orphaned.
        if (!db.exec(q, QStringLiteral("SELECT `rec_no`,`parent`,`name` FROM `orv_wiki` ORDER BY `rec_no` FOR UPDATE;")))
            return StoreError::fromTransaction(db, t);
        // The branch is computed from rows read under the lock, so it matches what the DELETE
        // removes. An unknown `recNo` gives an empty branch.
        const QList<int> branch = wikiSubtree(nodesOf(q), recNo);
        int n = 0;
        if (!branch.isEmpty()) {
            QStringList keys;
            for (int k : branch)
                keys << QString::number(k);
            // The keys are ints formatted by `QString::number`, so the IN list is built as text
            // instead of being bound. A branch of 1, 2 and 4 gives `IN (1,2,4)`.
            n = db.execute(QStringLiteral("DELETE FROM `orv_wiki` WHERE `rec_no` IN (%1);").arg(keys.join(QLatin1Char(','))));
        }
        // The commit also runs when nothing was deleted. With an empty branch the result is 0.
        if (n < 0 || !t.commit())
            return StoreError::fromTransaction(db, t);
        return n;
    });
}

QList<int> wikiSubtree(const QList<WikiNode> &nodes, int recNo)
{
    // Maps each parent key to its children's keys in row order. Every row is listed under its
    // stored `parent`, including self-parented rows.
    QHash<int, QList<int>> children;
    bool found = false;
    for (const WikiNode &n : nodes) {
        children[n.parent] << n.rec_no;
        found = found || n.rec_no == recNo;
    }
    if (!found)
        return {};
    // `out` is both the result and a breadth-first queue: the loop index chases the growing list,
    // and `seen` stops cycles. Rows {1,0}, {2,1}, {3,2}, {4,1} with `recNo` 1 give 1, 2, 4, 3.
    QList<int> out{recNo};
    QSet<int> seen{recNo};
    for (qsizetype i = 0; i < out.size(); ++i)
        for (int child : children.value(out.at(i)))
            if (!seen.contains(child)) {
                seen.insert(child);
                out << child;
            }
    return out;
}

int wikiSelectionAfterDelete(const QList<WikiNode> &nodes, int recNo)
{
    // These pointers point into `nodes` and are used only inside this call.
    QHash<int, const WikiNode *> byKey;
    for (const WikiNode &n : nodes)
        byKey.insert(n.rec_no, &n);
    const WikiNode *deleted = byKey.value(recNo);
    if (!deleted)
        return 0;
    // The deleted node always lands in its own sibling list, so `at` is never -1.
    const int parent = shownParent(byKey, *deleted);
    QList<int> siblings;
    for (const WikiNode &n : nodes)
        if (shownParent(byKey, n) == parent)
            siblings << n.rec_no;
    // With siblings [3, 5, 8], deleting 5 selects 8, deleting 8 selects 5, and a lone 5 selects
    // its shown parent (0 at top level).
    const qsizetype at = siblings.indexOf(recNo);
    if (at + 1 < siblings.size())
        return siblings.at(at + 1);
    if (at > 0)
        return siblings.at(at - 1);
    return parent;
}
