#pragma once

#include "rights.h"

#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QObject;
class QWidget;

// A command of a window: caption, shortcut, the right it needs and when else it can run. The
// action is enabled by CommandSet::update(), which the main window runs when the interface is
// idle, and its handler never runs while it is disabled.
struct Command
{
    QString caption;
    QKeySequence shortcut;
    Right right = Right::Open;
    std::function<bool()> enabled; // always, when not set
    std::function<void()> run;
    std::function<QString()> owner; // the owner the right is asked about (ChangeOwn and the like)
    QIcon icon;
    // A check box in a menu; run reads the action's state. toggled follows every change of
    // the state, also one made by the program.
    bool checkable = false;
    std::function<void(bool)> toggled;
    QString name; // the action's object name
    QString statusTip;
    // Where the shortcut works: within the owner by default.
    Qt::ShortcutContext context = Qt::WidgetWithChildrenShortcut;
};

// The commands of one window.
class CommandSet
{
public:
    // The action is added to the owner's actions, its shortcut working within the owner.
    QAction *add(QWidget *owner, const Command &command);
    // A command of an object that is no widget: its actions are placed by whoever shows them.
    QAction *add(QObject *owner, const Command &command);
    void update();

private:
    QList<std::pair<QAction *, Command>> m_commands;
};

// Places actions on a menu, a tool bar or a widget's context menu in this order; a null entry
// stands for a separator.
void placeCommands(QWidget *where, const QList<QAction *> &actions);
