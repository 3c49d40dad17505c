/*
 * A command-line entry point that connects with the parameters parsed from the arguments and
 * prints the number of projects and catalogue items. It exits with 2 on a command-line error and
 * with 1 when no connection was asked for or the server cannot be reached. It exits with 0 after
 * printing.
 */
#include "commandline.h"
#include "frmuniversal.h"
#include "guiservices.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("brindlex"));
    QApplication::setApplicationName(QStringLiteral("solvera"));
    QApplication::setApplicationDisplayName(QStringLiteral("Solvera"));
    installGuiServices();

    QTextStream err(stderr);
    const CommandLine cl = parseCommandLine(QApplication::arguments());
    if (!cl.error.isEmpty()) {
        err << cl.error << Qt::endl;
        return 2;
    }

    TfrmUniversal universal;
    universal.setParams(cl.params);
    // DBConnected is called only when cl.connect is set, because || stops at its first true
    // operand.
    if (!cl.connect || !universal.DBConnected()) {
        err << QStringLiteral("Сервер не подключен: ") << universal.lastError() << Qt::endl;
        return 1;
    }
    // scalar() values are converted with toInt(), so a value that is not a number prints as 0.
    const int projects = universal.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projects`")).toInt();
    const int items = universal.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_hardware`")).toInt();
    // The two-argument arg() fills %3 and %4 in one pass, so a database name that contains "%4" is
    // not substituted a second time.
    QTextStream(stdout) << QStringLiteral("Подключено к %1:%2/%3 как %4; проектов: %5, позиций каталога: %6")
                               .arg(cl.params.Server)
                               .arg(cl.params.Port)
                               .arg(cl.params.Database, cl.params.User_Name)
                               .arg(projects)
                               .arg(items)
                        << Qt::endl;
    return 0;
}
