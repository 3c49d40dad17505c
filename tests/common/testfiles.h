#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Files the tests write and read back, and the text of a PDF as a reader we did not write sees it.

inline QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// All pages through poppler's pdftotext, blanks (no-break ones included) made single.
inline QString pdfText(const QByteArray &pdf)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("d.pdf")), pdf);
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).replace(QChar(0xA0), QLatin1Char(' ')).simplified();
}
