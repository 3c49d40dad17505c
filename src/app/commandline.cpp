/*
 * Turns the program's arguments into a CommandLine: connection values, whether to only check the
 * link, and an error text when the options cannot be used. The two-argument form declares the
 * options on a parser the caller may already have filled, parses, and then moves each option into
 * the connection parameters. The one-argument form does the same on a fresh parser. The password
 * comes only from a file, read after its permissions are checked.
 */
#include "commandline.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser p;
    return parseCommandLine(arguments, p);
}

// On a parse failure only error is set and the other fields keep their defaults, so connect stays
// false.
CommandLine parseCommandLine(const QStringList &arguments, QCommandLineParser &p)
{
    CommandLine out;
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Сервер базы данных"), QStringLiteral("host[:port]"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Порт"), QStringLiteral("port"));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("База данных"), QStringLiteral("name"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Пользователь"), QStringLiteral("name"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"), QStringLiteral("Файл с паролем"), QStringLiteral("path"));
    const QCommandLineOption check(QStringLiteral("check"), QStringLiteral("Проверить подключение и выйти"));
    p.addOptions({server, port, database, user, passwordFile, check});
    if (!p.parse(arguments)) {
        out.error = p.errorText();
        return out;
    }
    out.check = p.isSet(check);
    if (p.isSet(server)) {
        const QString s = p.value(server);
        // Splits at the last colon: "db1:3307" gives server "db1" and port 3307. A leading colon
        // (position 0) leaves the whole text as the server. A port that is not a number becomes 0
        // through toInt.
        const qsizetype colon = s.lastIndexOf(QLatin1Char(':'));
        if (colon > 0) {
            out.params.Server = s.left(colon);
            out.params.Port = s.mid(colon + 1).toInt();
        } else {
            out.params.Server = s;
        }
    }
    // Read after --server, so an explicit --port overrides a port given as host:port.
    if (p.isSet(port))
        out.params.Port = p.value(port).toInt();
    if (p.isSet(database))
        out.params.Database = p.value(database);
    if (p.isSet(user)) {
        out.params.User_Name = p.value(user);
        // Only a user name asks for an automatic connection; the other options merely preset
        // values.
        out.connect = true;
    }
    if (p.isSet(passwordFile)) {
        const QString path = p.value(passwordFile);
        QFile f(path);
        const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
        // A file that group or others may read is refused without being opened, and no password is
        // set.
        if (QFileInfo(path).permissions() & others) {
            out.error = QStringLiteral("Файл с паролем доступен другим пользователям: ") + path;
        } else if (!f.open(QIODevice::ReadOnly)) {
            out.error = QStringLiteral("Не удалось прочитать файл с паролем: ") + path;
        } else {
            // Trimmed so a trailing newline in the file is not taken as part of the password.
            out.params.Password = QString::fromUtf8(f.readAll()).trimmed();
        }
    }
    return out;
}
