// One start of the program, or of an empty main window, that ends after its first paint; the
// start-up benchmark runs these as whole processes.
#include "program.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <cstring>

namespace {

class ExitOnPaint final : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--empty") == 0) {
        QApplication app(argc, argv);
        QMainWindow w;
        w.resize(1200, 800);
        w.installEventFilter(new ExitOnPaint(&w));
        w.show();
        return app.exec();
    }
    return runSolvera(argc, argv, {[] { QCoreApplication::exit(0); }});
}
