#pragma once

#include "testdb.h"

#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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

// A server of the test's own in a temporary folder, with one database, so that the test can stop
// and start it while the other tests keep theirs.
struct OwnServer
{
    QTemporaryDir dir;
    QString port;
    ConnectionParams params;

    static bool script(const QStringList &arguments, QString *out = nullptr) { return serverScript(arguments, out); }
    // Starts the server, makes the database and fills params for its administrator.
    bool setUp(const QString &database)
    {
        if (!dir.isValid() || !script({QStringLiteral("start"), dir.path()}, &port) ||
            !script({QStringLiteral("create"), dir.path(), database}))
            return false;
        QFile pw(passwordFile());
        if (!pw.open(QIODevice::ReadOnly))
            return false;
        params.Server = QStringLiteral("127.0.0.1");
        params.Port = port.toInt();
        params.User_Name = QStringLiteral("admin");
        params.Password = QString::fromUtf8(pw.readAll()).trimmed();
        params.Database = database;
        return true;
    }
    QString passwordFile() const { return dir.filePath(QStringLiteral("admin.password")); }
    bool stop() { return script({QStringLiteral("stop"), dir.path()}); }
    // Again on the same port; nothing when it runs.
    bool start() { return script({QStringLiteral("start"), dir.path(), port}); }
};
