#pragma once

#include "testdb.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs scripts/db.sh with the arguments; its standard output, or nothing with *error set.
inline std::optional<QString> dbScript(const QStringList &arguments, QString *error,
                                       const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral("bash"), QStringList{TestDatabase::sourcePath(QStringLiteral("scripts/db.sh"))} + arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("db.sh %1: %2%3")
                     .arg(arguments.join(QLatin1Char(' ')), QString::fromUtf8(p.readAllStandardError()), p.errorString());
        return std::nullopt;
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
