#pragma once

#include "rights.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class QAction;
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
};

// The commands of one window.
class CommandSet
{
public:
    // The action is added to the owner's actions, its shortcut working within the owner.
    QAction *add(QWidget *owner, const Command &command);
    void update();

private:
    QList<std::pair<QAction *, Command>> m_commands;
};
