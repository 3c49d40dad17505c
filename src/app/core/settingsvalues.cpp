/*
 * Prepares and writes the settings dialog's values. CheckValues normalises the server, database
 * and site boxes. WriteToFile merges every value into an ini file, each value turned into
 * Windows-1251 bytes and enciphered with the project password. An existing file is parsed into
 * IniBytes first, the values are set over it, and the whole text is written back, so sections and
 * keys the program does not write are kept.
 */
#include "settingsvalues.h"

#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

bool CheckValues(SettingsCheckInput &input)
{
    const QString http = QStringLiteral("http://");
    // Each server of a list (the nodes of a cluster, separated by "," or ";") alike.
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    QStringList servers = input.server.split(separators);
    for (QString &server : servers) {
        const qsizetype h = server.indexOf(http);
        if (h >= 0)
            server = server.mid(h + http.size());
        const qsizetype slash = server.indexOf(QLatin1Char('/'));
        if (slash >= 0)
            server = server.left(slash);
        if (servers.size() > 1)
            server = server.trimmed();
    }
    // Empty entries, such as one after a trailing comma, are dropped; an all-empty box gives an
    // empty server.
    servers.removeAll(QString());
    input.server = servers.size() > 1 ? servers.join(QStringLiteral(", ")) : servers.value(0);
    const bool correct = !input.database.isEmpty();
    if (!input.siteUrl.contains(http))
        input.siteUrl.prepend(http);
    while (input.siteUrl.endsWith(QLatin1Char('/')))
        input.siteUrl.chop(1);
    return correct;
}

// Surrounding spaces are ignored: " 8080 " gives 8080, while "abc" or an empty box gives the
// fallback.
int portFromText(const QString &text, int fallback)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok ? port : fallback;
}

QByteArray toCp1251(const QString &text)
{
    QStringEncoder enc("windows-1251");
    return enc.encode(text);
}

QString fromCp1251(const QByteArray &bytes)
{
    QStringDecoder dec("windows-1251");
    return dec.decode(bytes);
}

// Adds the key bytes cyclically modulo 256. With key bytes 0x01 0x02, the value 0x41 0x42 0xFF
// becomes 0x42 0x44 0x00. An empty key returns the value unchanged.
QByteArray encipher(const QByteArray &value, const QByteArray &key)
{
    if (key.isEmpty())
        return value;
    QByteArray out(value.size(), '\0');
    for (qsizetype i = 0; i < value.size(); ++i)
        out[i] = char((quint8(value[i]) + quint8(key[i % key.size()])) & 0xFF);
    return out;
}

// Exact inverse of encipher with the same key: subtracts the key bytes modulo 256.
QByteArray decipher(const QByteArray &value, const QByteArray &key)
{
    if (key.isEmpty())
        return value;
    QByteArray out(value.size(), '\0');
    for (qsizetype i = 0; i < value.size(); ++i)
        out[i] = char((quint8(value[i]) - quint8(key[i % key.size()])) & 0xFF);
    return out;
}

namespace {

// An ini file kept as Windows-1251 bytes: sections in their first-written order, keys replaced
// in place when written again.
class IniBytes
{
public:
    // Keeps what the file held: other sections and keys survive a write.
    void parse(const QByteArray &text)
    {
        // Lines are split on '\n' and trimmed, which also drops a '\r'. Key lines before the first
        // section, and lines whose '=' is first or missing, are discarded. The value is everything
        // after the first '='.
        QByteArray section;
        for (QByteArray line : text.split('\n')) {
            line = line.trimmed();
            if (line.startsWith('[') && line.endsWith(']')) {
                // A header is registered even when it has no keys, so empty sections survive a
                // rewrite.
                section = line.mid(1, line.size() - 2);
                set(section, {}, {}, false);
            } else if (const qsizetype eq = line.indexOf('='); eq > 0 && !section.isEmpty()) {
                set(section, line.left(eq), line.mid(eq + 1));
            }
        }
    }

    // Sections and keys match without regard to case. An existing key keeps its place and takes
    // the new value. A new key goes at the end of its section, and a new section at the end of the
    // file. When withKey is false, only the section is ensured.
    void set(const QByteArray &section, const QByteArray &key, const QByteArray &value, bool withKey = true)
    {
        for (Section &s : m_sections) {
            if (s.name.compare(section, Qt::CaseInsensitive) != 0)
                continue;
            for (auto &kv : s.keys) {
                if (kv.first.compare(key, Qt::CaseInsensitive) == 0) {
                    kv.second = value;
                    return;
                }
            }
            if (withKey)
                s.keys.append({key, value});
            return;
        }
        m_sections.append({section, {}});
        if (withKey)
            m_sections.last().keys.append({key, value});
    }

    QByteArray text() const
    {
        QByteArray out;
        for (const Section &s : m_sections) {
            // Written with CRLF line ends and a blank line after each section.
            out += '[' + s.name + "]\r\n";
            for (const auto &kv : s.keys)
                out += kv.first + '=' + kv.second + "\r\n";
            out += "\r\n";
        }
        return out;
    }

private:
    struct Section
    {
        QByteArray name;
        QList<QPair<QByteArray, QByteArray>> keys;
    };
    QList<Section> m_sections;
};

} // namespace

bool WriteToFile(const SettingsValues &v, const QString &Filename)
{
    if (Filename.isEmpty())
        return false;
    // Each value, the project password itself included, is enciphered with the project password's
    // Windows-1251 bytes.
    const QByteArray key = toCp1251(v.ProjectPassword);
    IniBytes ini;
    // A missing or unreadable file just starts an empty ini.
    if (QFile existing(Filename); existing.open(QIODevice::ReadOnly))
        ini.parse(existing.readAll());
    const auto write = [&](const char *section, const char *name, const QString &value) {
        ini.set(section, name, encipher(toCp1251(value), key));
    };
    const auto writeInt = [&](const char *section, const char *name, int value) {
        write(section, name, QString::number(value));
    };
    write("Project", "projectpassword", v.ProjectPassword);
    write("Project", "projectname", v.Projectname);
    write("Project", "projecturl", v.ProjectUrl);
    write("FTP", "ftp_server", v.ftp_server);
    write("File", "file_server", v.file_server);
    write("FTP", "ftp_username", v.ftp_username);
    write("FTP", "ftp_password", v.ftp_password);
    write("SSH", "ssh_server", v.ssh_server);
    writeInt("SSH", "ssh_port", v.ssh_port);
    write("SSH", "ssh_username", v.ssh_username);
    write("SSH", "ssh_password", v.ssh_password);
    write("MySQL", "server", v.Server);
    writeInt("MySQL", "port", v.Port);
    writeInt("MySQL", "connectkind", v.ConnectKind);
    writeInt("MySQL", "foldersview", v.FoldersView);
    write("MySQL", "database", v.Database);
    write("MySQL", "username", v.Username);
    write("MySQL", "password", v.Password);
    write("HTTP", "tunnelmysql", v.TunnelMysql);
    write("HTTP", "tunnelupload", v.TunnelUpload);
    write("HTTP", "tunnelusername", v.TunnelUsername);
    write("HTTP", "tunnelpassword", v.TunnelPassword);
    write("HTTP", "base_image", v.Base_image);
    write("HTTP", "base_preview", v.Base_preview);
    write("HTTP", "base_files", v.Base_files);
    write("Regional", "language", v.Language);
    write("Regional", "codepage", v.Codepage);
    write("Regional", "charset", v.Charset);
    write("Regional", "valuta", v.Valuta);
    // Written as "-1" for true and "0" for false.
    write("Regional", "unicode", v.Unicode ? QStringLiteral("-1") : QStringLiteral("0"));

    QFile f(Filename);
    // Truncated only after the merged text is ready. A failed open returns false and leaves the
    // old file as it was.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(ini.text()) >= 0;
}
