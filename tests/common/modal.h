#pragma once

#include <QDialog>
#include <QTimer>

#include <functional>

// Runs fn once the dialog is up, inside its modal loop; fn must close it.
inline void onModal(QDialog *dialog, std::function<void()> fn)
{
    auto *timer = new QTimer(dialog);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, dialog, [timer, dialog, fn] {
        if (!dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        fn();
    });
    timer->start();
}
