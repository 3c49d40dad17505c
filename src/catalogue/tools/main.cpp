/*
 * Entry point of the import tool. It sets the organisation and application name, runs
 * runImportTool on the process arguments with stdout and stderr streams, flushes both, and returns
 * the tool's status.
 */
#include "importtool.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("brindlex"));
    QCoreApplication::setApplicationName(QStringLiteral("solvera-import"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = runImportTool(QCoreApplication::arguments(), out, err);
    out.flush();
    err.flush();
    return status;
}
