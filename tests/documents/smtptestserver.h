#pragma once

// A mail server for the tests of sending, and the certificates it shows.

#include "testfiles.h"

#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

// A small SMTP server: one letter per connection, every command line kept, implicit TLS or
// STARTTLS with the certificate given, one account.
class TestSmtpServer final : public QTcpServer
{
public:
    QSslCertificate certificate;
    QSslKey key;
    // When true, TLS starts as soon as the socket is accepted and the greeting waits for the
    // handshake; STARTTLS is then never offered.
    bool implicitTls = false;
    bool offerStartTls = true;
    // Sent verbatim after "250 AUTH " in the EHLO reply; only PLAIN and LOGIN are handled below,
    // whatever is listed here.
    QByteArray mechanisms = "PLAIN LOGIN";
    QString user = QStringLiteral("d.sokolov"), password = QStringLiteral("Пароль: \"1\"");
    // For AUTH PLAIN only a good/bad verdict is stored; for AUTH LOGIN the decoded user name, then
    // a good/bad verdict for the password, so the password itself never lands here. EHLO is stored
    // without its host argument.
    QStringList commands; // as received; an AUTH's secret decoded
    // Lines keep their CRLF restored and are not dot-unstuffed; it is never cleared, so several
    // DATA commands accumulate into it.
    QByteArray data;      // between DATA and the final dot, as sent
    // Overwritten at every AUTH line with whether that connection was encrypted at that moment, so
    // after a run it reflects the last AUTH seen.
    bool encryptedBeforeAuth = false;

protected:
    // One QSslSocket per accepted descriptor, parented to the server so it is deleted with it.
    void incomingConnection(qintptr handle) override
    {
        auto *s = new QSslSocket(this);
        s->setSocketDescriptor(handle);
        s->setLocalCertificate(certificate);
        s->setPrivateKey(key);
        // The handler lambda copies its captures and is not mutable, so the parse state lives
        // behind shared_ptrs: every invocation for this connection sees the same buffer, DATA flag
        // and LOGIN step, while each connection gets fresh ones.
        auto buffer = std::make_shared<QByteArray>();
        auto inData = std::make_shared<bool>(false);
        auto loginStep = std::make_shared<int>(0);
        const auto reply = [s](const QByteArray &line) { s->write(line + "\r\n"); };
        connect(s, &QSslSocket::readyRead, s, [=, this] {
            *buffer += s->readAll();
            // Only complete CRLF-terminated lines are handled; a partial line stays in the buffer
            // until a later readyRead completes it, and several lines arriving together are all
            // handled in one pass.
            for (qsizetype end = buffer->indexOf("\r\n"); end >= 0; end = buffer->indexOf("\r\n")) {
                const QByteArray line = buffer->left(end);
                buffer->remove(0, end + 2);
                // In DATA mode every line except a lone dot is body text, and no command is
                // interpreted until that dot ends it.
                if (*inData) {
                    if (line == ".") {
                        *inData = false;
                        reply("250 2.0.0 Ok: queued as 4F2A");
                    } else {
                        data += line + "\r\n";
                    }
                    continue;
                }
                // AUTH LOGIN takes two further lines: step 1 is the base64 user name, step 2 the
                // base64 password; while a step is pending the line is not parsed as a command.
                if (*loginStep == 1) {
                    commands << QStringLiteral("LOGIN user ") + QString::fromUtf8(QByteArray::fromBase64(line));
                    *loginStep = 2;
                    reply("334 UGFzc3dvcmQ6");
                    continue;
                }
                if (*loginStep == 2) {
                    *loginStep = 0;
                    const bool good = QString::fromUtf8(QByteArray::fromBase64(line)) == password;
                    commands << QStringLiteral("LOGIN password %1").arg(good ? "good" : "bad");
                    reply(good ? "235 Ok" : "535 5.7.8 Error: authentication failed");
                    continue;
                }
                const QString text = QString::fromUtf8(line);
                const QString verb = text.section(QLatin1Char(' '), 0, 0).toUpper();
                // Checked before the dispatch below and for any AUTH variant, so a test can tell
                // whether credentials went over TLS.
                if (verb == QLatin1String("AUTH"))
                    encryptedBeforeAuth = s->isEncrypted();
                // The verb is upper-cased, so EHLO, DATA and QUIT match in any case, but the "AUTH
                // PLAIN " and "AUTH LOGIN" comparisons below match exact upper-case text.
                if (verb == QLatin1String("EHLO")) {
                    commands << QStringLiteral("EHLO");
                    s->write("250-test.local\r\n");
                    // STARTTLS is listed only on a plaintext connection outside implicit-TLS mode,
                    // so an EHLO sent after the upgrade leaves it out.
                    if (offerStartTls && !implicitTls && !s->isEncrypted())
                        s->write("250-STARTTLS\r\n");
                    reply("250 AUTH " + mechanisms);
                } else if (verb == QLatin1String("STARTTLS")) {
                    commands << text;
                    reply("220 Ready to start TLS");
                    // The 220 reply is written before the handshake starts, so the client receives
                    // it in plain text.
                    s->startServerEncryption();
                } else if (text.startsWith(QLatin1String("AUTH PLAIN "))) {
                    // mid(11) drops "AUTH PLAIN " (11 characters). The SASL PLAIN response is
                    // authorization id, user and password separated by NUL bytes, so exactly three
                    // parts are required and the first one is ignored.
                    const QList<QByteArray> parts = QByteArray::fromBase64(line.mid(11)).split('\0');
                    const bool good = parts.size() == 3 && QString::fromUtf8(parts[1]) == user &&
                                      QString::fromUtf8(parts[2]) == password;
                    commands << QStringLiteral("AUTH PLAIN %1").arg(good ? "good" : "bad");
                    reply(good ? "235 2.7.0 Authentication successful" : "535 5.7.8 Error: authentication failed");
                } else if (text == QLatin1String("AUTH LOGIN")) {
                    commands << text;
                    *loginStep = 1;
                    reply("334 VXNlcm5hbWU6");
                } else if (verb == QLatin1String("DATA")) {
                    commands << text;
                    *inData = true;
                    reply("354 End data with <CR><LF>.<CR><LF>");
                } else if (verb == QLatin1String("QUIT")) {
                    commands << text;
                    reply("221 Bye");
                    s->disconnectFromHost();
                } else {
                    commands << text;
                    reply("250 Ok");
                }
            }
        });
        // With implicit TLS the greeting is deferred to the encrypted signal, since the client
        // starts with a handshake; otherwise it goes out at once.
        if (implicitTls)
            s->startServerEncryption();
        else
            reply("220 test.local ESMTP");
        if (implicitTls)
            connect(s, &QSslSocket::encrypted, s, [reply] { reply("220 test.local ESMTP"); });
    }
};

// Certificates made for the test: a CA and the server's, for 127.0.0.1.
struct TestCertificates
{
    // A server listening on 127.0.0.1 with these certificates.
    bool listen(TestSmtpServer &server) const
    {
        // The certificate and key are set before listen(), so even the first connection presents
        // them.
        server.certificate = this->server();
        server.key = key();
        return server.listen(QHostAddress::LocalHost);
    }
    QTemporaryDir dir;
    bool made = false;
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    TestCertificates()
    {
        // openssl runs in the temporary directory so the relative file names below land there; a
        // program that fails to start, runs past 30 seconds or exits non-zero counts as failure.
        const auto run = [this](const QStringList &args) {
            QProcess p;
            p.setWorkingDirectory(dir.path());
            p.start(QStringLiteral("openssl"), args);
            return p.waitForFinished(30000) && p.exitCode() == 0;
        };
        // Shared options for a fresh prime256v1 key written without a passphrase, which is what
        // lets key() load it without one.
        const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        // Extension file that gives the server certificate the IP and DNS names a client checks
        // against.
        writeFile(path("server.ext"), "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        // Three steps chained with &&, so the first failure skips the rest and leaves made false:
        // a self-signed CA valid for two days, a server key with its signing request, then the
        // CA's signature with the extension file applied.
        made = run(QStringList{"req", "-x509"} + ec + QStringList{"-days", "2", "-subj", "/CN=Test mail CA", "-keyout", "ca-key.pem", "-out", "ca.pem"}) &&
               run(QStringList{"req"} + ec + QStringList{"-subj", "/CN=localhost", "-keyout", "server-key.pem", "-out", "server.csr"}) &&
               run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca-key.pem", "-CAcreateserial",
                    "-days", "2", "-extfile", "server.ext", "-out", "server.pem"});
    }
    // First certificate in server.pem, or a null certificate when the file holds none.
    QSslCertificate server() const { return QSslCertificate::fromPath(path("server.pem")).value(0); }
    // Loaded as an EC key to match the prime256v1 key made above.
    QSslKey key() const { return QSslKey(readFile(path("server-key.pem")), QSsl::Ec); }
};

