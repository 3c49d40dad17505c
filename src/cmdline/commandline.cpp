/*
 * Declares the connection options on a QCommandLineParser and turns the parsed values into a
 * CommandLine. The stored TLS settings come first, then each option given overrides its own part
 * of ConnectionParams. Problems are written to the result's error instead of stopping the reading,
 * so a later problem replaces an earlier message. parseCommandLine adds --check and parses before
 * reading; tools with their own parser call addConnectionOptions, parse, then call
 * readConnectionOptions.
 */
#include "commandline.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

namespace {

// With a value name the option takes an argument; without one it is a plain flag.
QCommandLineOption option(const char *name, const char *description, const char *value = nullptr)
{
    return value ? QCommandLineOption(QLatin1String(name), QString::fromUtf8(description), QLatin1String(value))
                 : QCommandLineOption(QLatin1String(name), QString::fromUtf8(description));
}

} // namespace

void addConnectionOptions(QCommandLineParser &p)
{
    p.addOptions({option("server", "Сервер базы данных; несколько (узлы кластера) через запятую", "host[:port],..."),
                  option("port", "Порт", "port"),
                  option("database", "База данных", "name"), option("user", "Пользователь", "name"),
                  option("password-file", "Файл с паролем", "path"),
                  option("tls", "Шифрование: off, required, verify (по умолчанию из настроек)", "mode"),
                  option("tls-ca", "Сертификат центра сертификации для verify", "path")});
}

CommandLine readConnectionOptions(const QCommandLineParser &p)
{
    CommandLine out;
    // Stored TLS settings are read first, so --tls and --tls-ca replace only what they name.
    readStoredTls(out.params);
    if (p.isSet(QStringLiteral("tls"))) {
        const QString mode = p.value(QStringLiteral("tls"));
        // An unknown mode leaves Tls at its stored value and sets the error.
        if (mode == QLatin1String("off"))
            out.params.Tls = TlsMode::Off;
        else if (mode == QLatin1String("required"))
            out.params.Tls = TlsMode::Required;
        else if (mode == QLatin1String("verify"))
            out.params.Tls = TlsMode::VerifyServer;
        else
            out.error = QStringLiteral("Неизвестный режим шифрования: ") + mode;
    }
    if (p.isSet(QStringLiteral("tls-ca")))
        out.params.TlsCaFile = p.value(QStringLiteral("tls-ca"));
    if (p.isSet(QStringLiteral("server"))) {
        // One server or several (the nodes of a cluster), the first used first.
        const QString s = p.value(QStringLiteral("server"));
        std::optional<QList<ServerAddress>> servers = parseServerList(s);
        if (!servers || servers->isEmpty()) {
            out.error = QStringLiteral("Неверный сервер: ") + s;
        } else {
            // --port is the port of the servers that name none.
            if (p.isSet(QStringLiteral("port"))) {
                for (ServerAddress &a : *servers)
                    a.port = a.port > 0 ? a.port : p.value(QStringLiteral("port")).toInt();
            }
            setServers(out.params, *servers);
        }
    } else if (p.isSet(QStringLiteral("port"))) {
        // Without --server, the port goes to params.Port alone; a non-numeric port reads as 0.
        out.params.Port = p.value(QStringLiteral("port")).toInt();
    }
    if (p.isSet(QStringLiteral("database")))
        out.params.Database = p.value(QStringLiteral("database"));
    if (p.isSet(QStringLiteral("user"))) {
        out.params.User_Name = p.value(QStringLiteral("user"));
        // Only --user asks for a connection at start.
        out.connect = true;
    }
    if (p.isSet(QStringLiteral("password-file"))) {
        const QString path = p.value(QStringLiteral("password-file"));
        QFile f(path);
        const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
        // Permissions are checked before the file is read: a file readable by group or others is
        // refused even though it could be opened.
        if (QFileInfo(path).permissions() & others) {
            out.error = QStringLiteral("Файл с паролем доступен другим пользователям: ") + path;
        } else if (!f.open(QIODevice::ReadOnly)) {
            out.error = QStringLiteral("Не удалось прочитать файл с паролем: ") + path;
        } else {
            // Trimmed, so a newline left at the end of the file is not part of the password.
            out.params.Password = QString::fromUtf8(f.readAll()).trimmed();
        }
    }
    return out;
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser p;
    addConnectionOptions(p);
    const QCommandLineOption check(QStringLiteral("check"), QStringLiteral("Проверить подключение и выйти"));
    p.addOption(check);
    // A parse failure returns the defaults with only the error set, so connect and check stay
    // false.
    if (!p.parse(arguments)) {
        CommandLine out;
        out.error = p.errorText();
        return out;
    }
    CommandLine out = readConnectionOptions(p);
    out.check = p.isSet(check);
    return out;
}
