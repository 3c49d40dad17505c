/*
 * Splits an SQL script into statements and runs a script file through them. The split walks the
 * text character by character, tracking the open quote, drops comments and cuts at each semicolon
 * found outside quotes.
 */
#include "sqlscript.h"

#include "frmuniversal.h"

#include <QFile>

QStringList splitSqlScript(const QString &script)
{
    QStringList out;
    QString current;
    QChar quote;
    const qsizetype n = script.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script.at(i);
        const QChar next = i + 1 < n ? script.at(i + 1) : QChar();
        if (!quote.isNull()) {
            current += c;
            // Inside single or double quotes a backslash keeps the next character, so an escaped
            // quote does not end the text; backticks have no such escape.
            if (c == QLatin1Char('\\') && quote != QLatin1Char('`') && i + 1 < n) {
                current += next;
                ++i;
            } else if (c == quote) {
                quote = QChar();
            }
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
            current += c;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            // The comment is skipped up to its newline, which the loop's step then passes over, so
            // a newline is added in its place.
            while (i < n && script.at(i) != QLatin1Char('\n'))
                ++i;
            current += QLatin1Char('\n');
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = script.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment drops the rest of the script.
            i = end < 0 ? n : end + 1;
            current += QLatin1Char(' ');
        } else if (c == QLatin1Char(';')) {
            // Blank pieces, as from ";;", are not kept.
            if (!current.trimmed().isEmpty())
                out << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

bool runSqlScriptFile(TfrmUniversal &db, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The file is read as UTF-8 and its statements run in order, stopping at the first failure.
    const QStringList statements = splitSqlScript(QString::fromUtf8(f.readAll()));
    for (const QString &s : statements) {
        if (db.execute(s) < 0)
            return false;
    }
    return true;
}
