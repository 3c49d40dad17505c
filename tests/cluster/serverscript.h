#pragma once

#include "testdb.h"

#include <QDebug>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs scripts/db.sh with the arguments; its standard output, or nothing with *error set.
inline std::optional<QString> dbScript(const QStringList &arguments, QString *error)
{
    QProcess p;
    p.start(QStringLiteral("bash"), QStringList{TestDatabase::sourcePath(QStringLiteral("scripts/db.sh"))} + arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("db.sh %1: %2%3")
                     .arg(arguments.join(QLatin1Char(' ')), QString::fromUtf8(p.readAllStandardError()), p.errorString());
        return std::nullopt;
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The same for a test's own server: the error goes to the test's log; false on failure.
inline bool serverScript(const QStringList &arguments, QString *out = nullptr)
{
    QString error;
    const auto result = dbScript(arguments, &error);
    if (!result)
        qWarning().noquote() << error;
    else if (out)
        *out = *result;
    return bool(result);
}
