#pragma once

#include "roweditor.h"

#include <QList>
#include <QString>

#include <optional>

class TfrmUniversal;

// The statements of the knowledge base: the article tree, an article's text, and the tree
// commands.

struct WikiNode
{
    int rec_no = 0;
    int parent = 0; // 0 at the top
    QString name;
    bool operator==(const WikiNode &) const = default;
};

// The tree's rows in the table's order, titles only: texts are read when an article is shown.
[[nodiscard]] StoreResult<QList<WikiNode>> readWikiTree(TfrmUniversal &db);
// An article's text as stored (RTF); Conflict when the article is gone.
[[nodiscard]] StoreResult<QString> wikiText(TfrmUniversal &db, int recNo);
// Conflict when another workstation deleted the article meanwhile.
[[nodiscard]] StoreResult<> storeWikiText(TfrmUniversal &db, int recNo, const QString &rtf);

// A new article under parent (0: at the top; a negative parent counts as 0); its rec_no.
[[nodiscard]] StoreResult<int> addWikiArticle(TfrmUniversal &db, const QString &name, int parent);
[[nodiscard]] StoreResult<> renameWikiArticle(TfrmUniversal &db, int recNo, const QString &name);
// Deletes the article and every article below it in one transaction; the number deleted.
[[nodiscard]] StoreResult<int> deleteWikiSubtree(TfrmUniversal &db, int recNo);

// The article and all below it, parents first; a cycle in the data ends the walk.
QList<int> wikiSubtree(const QList<WikiNode> &nodes, int recNo);
// The article selected after recNo is deleted: the next at the same level, else the previous
// one, else the parent; 0 when none is left. Siblings are in the order of the rows.
int wikiSelectionAfterDelete(const QList<WikiNode> &nodes, int recNo);
