/*
 * Maps each rec_no to its parent, then walks up from node; it is true on meeting root and stops at
 * 0, at an unknown rec_no or at a node already seen.
 */
#include "categories.h"

#include <QHash>
#include <QSet>

bool isInSubtree(const QList<Category> &categories, int node, int root)
{
    QHash<int, int> parentOf;
    for (const Category &c : categories)
        parentOf.insert(c.rec_no, c.parent);
    QSet<int> seen;
    for (int n = node; n > 0 && !seen.contains(n); n = parentOf.value(n, 0)) {
        if (n == root)
            return true;
        seen.insert(n);
    }
    return false;
}
