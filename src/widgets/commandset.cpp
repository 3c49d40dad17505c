/*
 * Builds a QAction for each Command and keeps the pair, so that update() can recompute every
 * action's enabled state later. placeCommands lays finished actions onto menus and bars.
 */
#include "commandset.h"

#include <QAction>
#include <QWidget>

QAction *CommandSet::add(QWidget *owner, const Command &command)
{
    QAction *a = add(static_cast<QObject *>(owner), command);
    owner->addAction(a);
    return a;
}

QAction *CommandSet::add(QObject *owner, const Command &command)
{
    auto *a = new QAction(command.icon, command.caption, owner);
    a->setShortcut(command.shortcut);
    a->setShortcutContext(command.context);
    a->setObjectName(command.name);
    a->setStatusTip(command.statusTip);
    a->setCheckable(command.checkable);
    if (command.toggled)
        QObject::connect(a, &QAction::toggled, owner, command.toggled);
    // update() runs first, so the enabled check below reflects the state at the moment the action
    // is triggered.
    QObject::connect(a, &QAction::triggered, owner, [this, a, run = command.run] {
        update();
        if (a->isEnabled() && run)
            run();
    });
    m_commands.append({a, command});
    return a;
}

void CommandSet::update()
{
    // An action is enabled only when two things hold. First, allowed() must grant the command's
    // right for the name its owner callback returns, or for an empty name when there is no owner
    // callback. Second, its enabled callback, if one is set, must return true.
    for (const auto &[action, command] : std::as_const(m_commands))
        action->setEnabled(allowed(command.right, command.owner ? command.owner() : QString()) &&
                           (!command.enabled || command.enabled()));
}

void placeCommands(QWidget *where, const QList<QAction *> &actions)
{
    for (QAction *a : actions) {
        if (!a) {
            a = new QAction(where);
            a->setSeparator(true);
        }
        where->addAction(a);
    }
}
