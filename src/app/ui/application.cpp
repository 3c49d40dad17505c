/*
 * Wraps QApplication::notify in try/catch, so an exception thrown while an event is delivered is
 * shown as an error message and the event is reported as not handled.
 */
#include "application.h"

#include "services.h"

#include <exception>

SolveraApplication::SolveraApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool SolveraApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        Messages::error(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Messages::error(QStringLiteral("Неизвестная ошибка"));
    }
    // Reached only after a catch; false reports the event as not handled.
    return false;
}
