#include "customerpath.h"

QString joinPath(const QStringList &names)
{
    return names.join(QLatin1Char(';'));
}

QStringList splitPath(const QString &path)
{
    return path.isEmpty() ? QStringList() : path.split(QLatin1Char(';'));
}

int choosePathNode(const QList<PathNode> &nodes, const QString &name, int previous)
{
    if (nodes.isEmpty())
        return 0;
    int below = 0, anywhere = 0;
    for (const PathNode &n : nodes) {
        if (n.text != name)
            continue;
        anywhere = n.id;
        if (n.parent == previous)
            below = n.id;
    }
    // A name shared by groups of other branches must not take the user into the wrong branch.
    if (below)
        return below;
    return anywhere ? anywhere : nodes.first().id;
}
