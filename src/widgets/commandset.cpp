#include "commandset.h"

#include <QAction>
#include <QWidget>

QAction *CommandSet::add(QWidget *owner, const Command &command)
{
    auto *a = new QAction(command.caption, owner);
    a->setShortcut(command.shortcut);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    owner->addAction(a);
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
    for (const auto &[action, command] : std::as_const(m_commands))
        action->setEnabled(allowed(command.right, command.owner ? command.owner() : QString()) &&
                           (!command.enabled || command.enabled()));
}
