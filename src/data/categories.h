#pragma once

#include <QList>
#include <QString>

// A tree kept as rows with rec_no and parent (0 at the top): the equipment categories, and the
// pages of the knowledge base that the same tree view shows.
struct Category
{
    int rec_no = 0;
    QString name;
    int parent = 0;
    bool operator==(const Category &) const = default;
};

// Whether node is root or lies below root in the given rows (cycles in the data end the walk).
[[nodiscard]] bool isInSubtree(const QList<Category> &categories, int node, int root);
