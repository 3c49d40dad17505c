#include "application.h"
#include "program.h"
#include "celltips.h"
#include "commandline.h"
#include "frmmain.h"
#include "frmuniversal.h"
#include "guiservices.h"
#include "keyboard.h"
#include "login.h"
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
        if (event->type() == QEvent::Paint && m_hook) {
            // After this paint has finished.
            QTimer::singleShot(0, watched, std::exchange(m_hook, {}));
        }
        return false;
    }

private:
    std::function<void()> m_hook;
};

// Texts of Qt that its Russian translation lacks: the file dialog's kinds of entries (Qt 6 moved
// them to a context the translation does not know, so "Folder" showed in English).
class QtTextsAdded final : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const std::pair<const char *, const char *> texts[] = {
            {"Folder", "Папка"}, {"Drive", "Диск"}, {"Unknown", "Неизвестно"}};
        for (const auto &[english, russian] : texts)
            if (qstrcmp(sourceText, english) == 0)
                return QString::fromUtf8(russian);
        return {};
    }
};

} // namespace

void prepareApplication()
{
    QApplication::setOrganizationName(QStringLiteral("brindlex"));
    QApplication::setApplicationName(QStringLiteral("solvera"));
    // No display name: desktops append it to every window's title, which cut the dialogs' titles
    // and named the program twice in the main window's.
    useProgramStyle();
    // Numbers and dates follow the workstation's format; a machine with none set gets the Russian one.
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The interface is Russian whatever the desktop's language: Qt's own buttons and dialogs too.
    auto *qtRussian = new QTranslator(qApp);
    if (qtRussian->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtRussian);
    QApplication::installTranslator(new QtTextsAdded(qApp));
}

int runSolvera(int argc, char *argv[], const StartHooks &hooks)
{
    SolveraApplication app(argc, argv);
    prepareApplication();

    QTextStream err(stderr);
    const CommandLine cl = parseCommandLine(QApplication::arguments());
    if (!cl.error.isEmpty()) {
        err << cl.error << Qt::endl;
        return 2;
    }

    TfrmUniversal universal;
    if (cl.check) {
        universal.setParams(cl.params);
        const StoreResult<ConnectionCheck> found = checkConnection(universal);
        if (!found) {
            err << found.errorText() << Qt::endl;
            return 1;
        }
        QTextStream(stdout) << QStringLiteral("Подключено: проектов %1, позиций каталога %2").arg(found->projects).arg(found->items)
                            << Qt::endl;
        return 0;
    }

    SingleInstance guard;
    if (guard.handOver(QApplication::arguments())) {
        QTextStream(stdout) << QStringLiteral("Программа уже запущена: её окно выведено на передний план.") << Qt::endl;
        return 0;
    }
    guard.listen();

    installGuiServices();
    KeyboardHelper keyboard;
    CellTips cellTips;
    TfrmMain main(universal);
    installGuiServices(&main);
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
