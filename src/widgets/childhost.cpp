/*
 * Holds the one ChildHost the main window sets, and two connection checks: connectedOrSay reports
 * a failure at once, while connectedOrClose defers the message and the close to the event loop.
 */
#include "childhost.h"

#include "failuretext.h"
#include "frmuniversal.h"
#include "services.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

namespace {
ChildHost *g_host = nullptr;
}

ChildHost *ChildHost::instance() { return g_host; }
void ChildHost::setInstance(ChildHost *host) { g_host = host; }

void closeChildWindow(QWidget *window)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        sub->close();
    else
        window->close();
}

bool connectedOrSay(TfrmUniversal &db)
{
    if (db.DBConnected())
        return true;
    Messages::error(connectionFailureText(db));
    return false;
}

bool connectedOrClose(TfrmUniversal &db, QWidget *window)
{
    if (db.DBConnected())
        return true;
    const QString text = windowClosedText(window->windowTitle(), connectionFailureText(db));
    // Not from inside the show: the message runs an event loop of its own.
    QTimer::singleShot(0, window, [window = QPointer<QWidget>(window), text] {
        Messages::error(text);
        if (window)
            closeChildWindow(window);
    });
    return false;
}
