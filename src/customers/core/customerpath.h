#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The customer path of a group, kept per user so that the customer window opens where the user
// left it: group names from the root down, joined by ";".

// A node of the group tree as the window has made it so far (subgroups are made when their
// group is first expanded), in display order.
struct PathNode
{
    int id = 0;     // the node's own number in the tree, never 0
    int parent = 0; // the id of its parent node, 0 at the top
    QString text;
};

QString joinPath(const QStringList &names);
QStringList splitPath(const QString &path);

// The node a path's name stands for: among the nodes named so, one below the node taken for the
// previous name (the top level for the first name) when there is one, else any; of several, the
// last in display order. The first node when no node has that name; 0 when there are no nodes.
int choosePathNode(const QList<PathNode> &nodes, const QString &name, int previous);
