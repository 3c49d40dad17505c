#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>

class TfrmUniversal;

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

    // Parts of a window that a folder building on the window's own makes (the project window's
    // customer area comes from the customer windows): registered here at start-up under a name
    // the window declares, so that the dependency runs one way. makePart() is nullptr when none
    // is registered; the window then does without.
    using PartMaker = std::function<QWidget *(QWidget *window)>;
    void registerPart(const QString &name, PartMaker make) { m_parts.insert(name, std::move(make)); }
    QWidget *makePart(const QString &name, QWidget *window) const
    {
        const PartMaker make = m_parts.value(name);
        return make ? make(window) : nullptr;
    }
    // The same for a way of opening a window of such a folder (the customer window asking for a
    // new project's customer); an empty function when none is registered.
    void registerOpener(const QString &name, std::function<void()> open) { m_openers.insert(name, std::move(open)); }
    std::function<void()> opener(const QString &name) const { return m_openers.value(name); }

    static ChildHost *instance();
    static void setInstance(ChildHost *host);

private:
    QHash<QString, PartMaker> m_parts;
    QHash<QString, std::function<void()>> m_openers;
};

// One dialog of a kind for the whole program, made by make(owner) on first use and owned by the
// main window (ChildHost::dialogParent()), so that it keeps what was typed between uses.
template <class D, class Make> D *sharedDialog(Make make)
{
    QWidget *owner = ChildHost::instance() ? ChildHost::instance()->dialogParent() : nullptr;
    if (owner) {
        if (D *d = owner->findChild<D *>(QString(), Qt::FindDirectChildrenOnly))
            return d;
    }
    return make(owner);
}
template <class D> D *sharedDialog()
{
    return sharedDialog<D>([](QWidget *owner) { return new D(owner); });
}

// What the main window calls on its child windows: on every activation, and when the interface
// goes idle so that the window's commands follow its current row and the user's rights.
class ChildWindow
{
public:
    virtual ~ChildWindow() = default;
    virtual void childActivated() {}
    virtual void updateCommands() {}
};

// Closes the window's frame when it sits in one, else the window.
void closeChildWindow(QWidget *window);

// DBConnected() for a command or a dialog that needs the server: when the connection cannot be
// made the user is told why ("Нет соединения с сервером" and the server's words) and it is false.
bool connectedOrSay(TfrmUniversal &db);
// The same for a window being shown: without a connection it tells why, names the window and
// closes it once its show is over.
bool connectedOrClose(TfrmUniversal &db, QWidget *window);
