#pragma once

#include <QString>

#include <functional>

class QWidget;

// What a window needs from the main window to open further child windows: the child-window rule
// (a caption names a window; an open one is brought forward instead of opening a second).
class ChildHost
{
public:
    virtual ~ChildHost() = default;

    // Brings every open child window with this caption forward; false when there is none.
    virtual bool MDIExists(const QString &caption) = 0;
    // Opens the widget made by create() under exactly this caption unless one is open already;
    // returns the new widget or nullptr.
    virtual QWidget *openChildWithCaption(const QString &caption, const std::function<QWidget *()> &create) = 0;
    // Settings' project name + " / " + title.
    virtual QString childCaption(const QString &title) const = 0;
    // Parent for dialogs made once and kept.
    virtual QWidget *dialogParent() = 0;

    static ChildHost *instance();
    static void setInstance(ChildHost *host);
};

// What the main window calls on its child windows: on every activation, and when the interface
// goes idle so that the window's commands follow its current row and the user's rights.
class ChildWindow
{
public:
    virtual ~ChildWindow() = default;
    virtual void childActivated() {}
    virtual void updateCommands() {}
};
