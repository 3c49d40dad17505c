#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

// Counts the paints a widget gets.
class PaintWatch final : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Until the widget's window is on screen and the watched widget has painted. Events are
// processed without pauses: QTest::qWaitForWindowExposed sleeps 10 ms when the window is not
// exposed at once, which would be timed with the window.
inline void waitPainted(QWidget *window, PaintWatch &watch)
{
    QElapsedTimer limit;
    limit.start();
    while ((!window->windowHandle() || !window->windowHandle()->isExposed() || watch.paints == 0) &&
           limit.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents);
}
