/*
 * Runs the windowed program. It sets up the application object, style, locale and Qt's Russian
 * translation, then parses the command line. A check run connects, prints the two table counts and
 * exits. Otherwise SingleInstance either hands the arguments to a copy that is already running or
 * starts listening, and the main window is built, given any logon from the command line, and shown
 * before the event loop starts. FirstPaint is an event filter on the main window that posts the
 * caller's hook once, on the first paint.
 */
#include "application.h"
#include "program.h"
#include "commandline.h"
#include "frmmain.h"
#include "frmuniversal.h"
#include "guiservices.h"
#include "keyboard.h"
#include "singleinstance.h"
#include "styles.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

namespace {

// Calls a hook once, on the first paint of the watched window.
class FirstPaint final : public QObject
{
public:
    FirstPaint(QObject *parent, std::function<void()> hook) : QObject(parent), m_hook(std::move(hook)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // std::exchange empties m_hook as it hands the hook over, so later paints find it empty
        // and the hook runs only once.
        if (event->type() == QEvent::Paint && m_hook) {
            // After this paint has finished.
            QTimer::singleShot(0, watched, std::exchange(m_hook, {}));
        }
        // Returning false lets every paint go on to the window unchanged.
        return false;
    }

private:
    std::function<void()> m_hook;
};

} // namespace

int runSolvera(int argc, char *argv[], const StartHooks &hooks)
{
    SolveraApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("brindlex"));
    QApplication::setApplicationName(QStringLiteral("solvera"));
    QApplication::setApplicationDisplayName(TfrmMain::applicationTitle());
    useProgramStyle();
    // Numbers and dates follow the workstation's format; a machine with none set gets the Russian one.
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The interface is Russian whatever the desktop's language: Qt's own buttons and dialogs too.
    QTranslator qtRussian;
    // The translator is a local that lives until app.exec() returns, so it stays installed for the
    // whole run.
    if (qtRussian.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtRussian);

    QTextStream err(stderr);
    const CommandLine cl = parseCommandLine(QApplication::arguments());
    if (!cl.error.isEmpty()) {
        err << cl.error << Qt::endl;
        return 2;
    }

    TfrmUniversal universal;
    // A check run returns before the single-instance guard is created, so it never hands over to
    // or activates a running copy.
    if (cl.check) {
        universal.setParams(cl.params);
        if (!universal.DBConnected()) {
            err << QStringLiteral("Сервер не подключен: ") << universal.lastError() << Qt::endl;
            return 1;
        }
        QTextStream(stdout) << QStringLiteral("Подключено: проектов %1, позиций каталога %2")
                                   .arg(universal.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projects`")).toInt())
                                   .arg(universal.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_hardware`")).toInt())
                            << Qt::endl;
        return 0;
    }

    SingleInstance guard;
    // true means another copy took the arguments, so this one exits with 0.
    if (guard.handOver(QApplication::arguments())) {
        QTextStream(stdout) << QStringLiteral("Программа уже запущена: её окно выведено на передний план.") << Qt::endl;
        return 0;
    }
    guard.listen();

    // Installed once before the main window exists and again with it once it has been built.
    installGuiServices();
    KeyboardHelper keyboard;
    TfrmMain main(universal);
    installGuiServices(&main);
    // A second start brings this window back: shown, no longer minimised, raised and active.
    QObject::connect(&guard, &SingleInstance::activated, &main, [&main] {
        main.show();
        main.setWindowState((main.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        main.raise();
        main.activateWindow();
    });
    if (cl.connect)
        main.setStartLogon(cl.params, cl.params.User_Name);
    if (hooks.firstPaint)
        main.installEventFilter(new FirstPaint(&main, hooks.firstPaint));
    main.show();
    return app.exec();
}
