#pragma once

#include <QObject>
#include <QString>

// A window's widget by its object name: tests look at what a window keeps to itself the way the
// user sees it, without the window handing out its members. A missing name stops the test run.
template <class T> T *childOf(const QObject *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("%s has no %s", window->metaObject()->className(), name);
    return found;
}
