#pragma once

#include "childhost.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

// The main window's part that child windows and shared dialogs use: an MDI area that opens
// windows by caption and owns the dialogs made once.
class TestHost : public ChildHost
{
public:
    QMdiArea area;
    TestHost()
    {
        ChildHost::setInstance(this);
        area.resize(1400, 900);
        area.show();
    }
    ~TestHost() override
    {
        area.closeAllSubWindows();
        ChildHost::setInstance(nullptr);
    }
    bool MDIExists(const QString &caption) override
    {
        bool found = false;
        for (QMdiSubWindow *w : area.subWindowList()) {
            if (w->windowTitle() == caption) {
                area.setActiveSubWindow(w);
                found = true;
            }
        }
        return found;
    }
    QWidget *openChildWithCaption(const QString &caption, const std::function<QWidget *()> &create) override
    {
        if (MDIExists(caption))
            return nullptr;
        QWidget *w = create();
        w->setAttribute(Qt::WA_DeleteOnClose);
        QMdiSubWindow *sub = area.addSubWindow(w);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowTitle(caption);
        QObject::connect(w, &QWidget::windowTitleChanged, sub, &QWidget::setWindowTitle);
        sub->show();
        return w;
    }
    // Makes the area the window keys go to. After a modal dialog the offscreen platform leaves
    // the closed dialog as the application's active window, so a window's shortcuts would not
    // fire; on a desktop the window manager activates the parent.
    void activate()
    {
        area.activateWindow();
        QApplication::setActiveWindow(&area);
    }
    // As the main window names them without a project name.
    QString childCaption(const QString &title) const override { return title; }
    QWidget *dialogParent() override { return &area; }

    // The open child windows of one kind.
    template <class W> QList<W *> windows() const
    {
        QList<W *> out;
        for (QMdiSubWindow *w : area.subWindowList())
            if (auto *found = qobject_cast<W *>(w->widget()))
                out << found;
        return out;
    }
};
