#pragma once

#include "testdb.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

// Writes the small price-list workbooks of tests/catalogue/gen_pricelists.py into dir; the error
// text, empty on success. Debian's python3 carries the writer modules, so it is preferred.
inline QString makeImportFixtures(const QString &dir, const QStringList &extra = {})
{
    QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python))
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QProcess p;
    p.start(python, QStringList{TestDatabase::sourcePath(QStringLiteral("tests/catalogue/gen_pricelists.py")), dir} + extra);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("gen_pricelists.py failed: ") + QString::fromUtf8(p.readAllStandardError()) + p.errorString();
    return {};
}
