#pragma once

#include "testfiles.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// A stand-in xdg-email first on PATH for its lifetime: it records its arguments (NUL-separated,
// so that line ends in a text stay) and ends with the code given.
class XdgEmailStandIn
{
public:
    XdgEmailStandIn() : m_pathBefore(qgetenv("PATH")) { qputenv("PATH", m_bin.path().toUtf8() + ':' + m_pathBefore); }
    ~XdgEmailStandIn() { qputenv("PATH", m_pathBefore); }
    XdgEmailStandIn(const XdgEmailStandIn &) = delete;
    XdgEmailStandIn &operator=(const XdgEmailStandIn &) = delete;

    void exitWith(int code, const QByteArray &stderrText = {})
    {
        const QString script = m_bin.filePath(QStringLiteral("xdg-email"));
        writeFile(script, "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + argsFile().toUtf8() + "'\n" +
                              (stderrText.isEmpty() ? QByteArray() : "echo '" + stderrText + "' >&2\n") + "exit " +
                              QByteArray::number(code) + "\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        QFile::remove(argsFile());
    }
    QStringList args() const
    {
        QStringList all = QString::fromUtf8(readFile(argsFile())).split(QChar(0));
        all.removeLast(); // after the last NUL
        return all;
    }

private:
    QString argsFile() const { return m_bin.filePath(QStringLiteral("args")); }

    QTemporaryDir m_bin;
    QByteArray m_pathBefore;
};
