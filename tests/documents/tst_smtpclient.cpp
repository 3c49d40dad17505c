/*
 * Runs SmtpClient against TestSmtpServer, a local server using certificates from TestCertificates.
 * It checks both the commands the server records and the letter it receives. Each conversation
 * goes through send(), which starts the client and waits on its finished and progress signals; the
 * server then holds the commands and the raw DATA. parsePart and decodedWords take that raw letter
 * apart so the MIME structure, RFC 2231 file name and base64 bodies can be compared with what was
 * sent. Failure cases check the error text and how far the conversation got, and the last slot
 * checks dotStuffed and encodedHeaderText directly.
 */
#include "mailmessage.h"
#include "smtpclient.h"
#include "smtptestserver.h"
#include "testfiles.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Headers and parts of a received letter.
struct Part
{
    QMap<QByteArray, QByteArray> headers; // names in lower case, folded lines joined
    QByteArray body;
};
// Headers end at the first CRLF CRLF. A line starting with a space continues the last header and
// is joined with one space. Lines without a colon after at least one character are skipped, and a
// repeated header name replaces the earlier value.
Part parsePart(const QByteArray &text)
{
    Part p;
    const qsizetype split = text.indexOf("\r\n\r\n");
    QByteArray last;
    for (const QByteArray &line : text.left(split).split('\n')) {
        // Lines were split on LF, so a trailing CR is removed here.
        const QByteArray l = line.chopped(line.endsWith('\r') ? 1 : 0);
        if (l.startsWith(' ') && !last.isEmpty())
            p.headers[last] += ' ' + l.trimmed();
        else if (const qsizetype colon = l.indexOf(':'); colon > 0)
            p.headers[last = l.left(colon).toLower()] = l.mid(colon + 1).trimmed();
    }
    // The +4 steps over the CRLF CRLF that ends the headers.
    p.body = text.mid(split + 4);
    return p;
}
// Only words shaped as =?UTF-8?B?…?= are kept; plain words are dropped. mid(10) skips the
// ten-character prefix and chopped(2) the closing ?=. Decoded pieces are joined with no space, as
// adjacent encoded words are under RFC 2047.
QString decodedWords(const QByteArray &header)
{
    QString out;
    for (const QByteArray &w : header.split(' '))
        if (w.startsWith("=?UTF-8?B?") && w.endsWith("?="))
            out += QString::fromUtf8(QByteArray::fromBase64(w.mid(10).chopped(2)));
    return out;
}

} // namespace

// The SMTP conversation with a local server over TLS, and the letter as it arrives.
class TestSmtpClient : public QObject
{
    Q_OBJECT

    TestCertificates certs;
    // Filled in initTestCase from the test CA's file and passed as the ca list so the client
    // accepts the server's certificate.
    QList<QSslCertificate> trusted;

    MailServerSettings settings(const TestSmtpServer &server, SmtpSecurity security) const
    {
        // The port is the one the server is listening on; security varies per test.
        return {.enabled = true, .host = QStringLiteral("127.0.0.1"), .port = server.serverPort(), .security = security,
                .user = QStringLiteral("d.sokolov"), .sender = QStringLiteral("d.sokolov@medtech-spb.ru")};
    }
    static OutgoingMail letter()
    {
        // The content starts with a line beginning with a dot. It then has 40 rounds of every byte
        // 0–255, 10240 bytes in all, so the attachment carries NUL, CR, LF and high bytes.
        QByteArray pdf = "%PDF-1.7\r\n.hidden line\n";
        for (int i = 0; i < 256 * 40; ++i)
            pdf += char(i % 256);
        return {QStringLiteral("d.sokolov@medtech-spb.ru"), QStringLiteral("zakupki@gkb1.ru"),
                QStringLiteral("Коммерческое предложение № 12/1226 «Аппарат ИВЛ»"),
                QStringLiteral("Здравствуйте!\n.\nНаправляем предложение."),
                QStringLiteral("Коммерческое предложение № 12_1226.pdf"), pdf};
    }
    // Sends and waits: ok and the error.
    std::pair<bool, QString> send(TestSmtpServer &server, SmtpSecurity security, const QString &password,
                                  const QList<QSslCertificate> &ca, const OutgoingMail &mail = letter())
    {
        SmtpClient client;
        client.timeoutMs = 10000;
        // The spies are attached before send, so signals emitted during the call are also caught.
        QSignalSpy done(&client, &SmtpClient::finished);
        QSignalSpy steps(&client, &SmtpClient::progress);
        client.send(settings(server, security), password, mail, ca);
        // The wait is twice the client's own 10 s timeout.
        if (!done.wait(20000))
            return {false, QStringLiteral("no answer")};
        // On success, the second argument of the last progress signal must be 100.
        if (done.first().at(0).toBool() && steps.last().at(1).toInt() != 100)
            return {false, QStringLiteral("progress did not end at 100")};
        return {done.first().at(0).toBool(), done.first().at(1).toString()};
    }
    // QVERIFY returns only from this helper. A failure is still recorded, but the calling slot
    // goes on.
    void listen(TestSmtpServer &server) { QVERIFY(certs.listen(server)); }

private Q_SLOTS:
    void initTestCase()
    {
        // QSKIP in initTestCase skips every slot of the class.
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS backend");
        QVERIFY2(certs.made, "openssl could not make the test certificates");
        trusted = SmtpClient::caFile(certs.path("ca.pem"));
        // ca.pem must yield exactly one certificate.
        QCOMPARE(trusted.size(), 1);
    }

    void lettersArriveWhole_data()
    {
        QTest::addColumn<bool>("implicitTls");
        QTest::addColumn<QByteArray>("mechanisms");
        // With PLAIN offered first the client is expected to use AUTH PLAIN; with LOGIN alone it
        // goes through LOGIN's three exchanges.
        QTest::newRow("STARTTLS, AUTH PLAIN") << false << QByteArray("PLAIN LOGIN");
        QTest::newRow("TLS, AUTH LOGIN") << true << QByteArray("LOGIN");
    }
    void lettersArriveWhole()
    {
        QFETCH(bool, implicitTls);
        QFETCH(QByteArray, mechanisms);
        TestSmtpServer server;
        server.implicitTls = implicitTls;
        server.mechanisms = mechanisms;
        listen(server);
        // server.password is the one the server accepts, which it records as "good".
        const auto [ok, error] = send(server, implicitTls ? SmtpSecurity::Tls : SmtpSecurity::StartTls, server.password, trusted);
        QVERIFY2(ok, qPrintable(error));
        // In both modes the server must have seen TLS before any AUTH.
        QVERIFY(server.encryptedBeforeAuth);
        QStringList expected{QStringLiteral("EHLO")};
        if (!implicitTls)
            expected << QStringLiteral("STARTTLS") << QStringLiteral("EHLO");
        if (mechanisms.startsWith("PLAIN"))
            expected << QStringLiteral("AUTH PLAIN good");
        else
            expected << QStringLiteral("AUTH LOGIN") << QStringLiteral("LOGIN user d.sokolov") << QStringLiteral("LOGIN password good");
        expected << QStringLiteral("MAIL FROM:<d.sokolov@medtech-spb.ru>") << QStringLiteral("RCPT TO:<zakupki@gkb1.ru>")
                 << QStringLiteral("DATA");
        // QUIT may reach the server after finished is emitted, so the check waits for it, then
        // drops it before comparing.
        QTRY_VERIFY(server.commands.endsWith(QStringLiteral("QUIT")));
        server.commands.removeLast();
        QCOMPARE(server.commands, expected);

        // The letter as received: dots stuffed by the client are the server's to remove.
        QByteArray received;
        // Undoes dot stuffing: a line starting with ".." loses one dot, as a receiving server
        // does. chop(1) then removes the LF the loop adds after the last piece.
        for (const QByteArray &line : server.data.split('\n'))
            received += (line.startsWith("..") ? line.mid(1) : line) + '\n';
        received.chop(1);
        const Part whole = parsePart(received);
        const OutgoingMail sent = letter();
        QCOMPARE(decodedWords(whole.headers.value("subject")), sent.subject);
        QCOMPARE(whole.headers.value("to"), QByteArray("<zakupki@gkb1.ru>"));
        const QByteArray contentType = whole.headers.value("content-type");
        QVERIFY(contentType.startsWith("multipart/mixed"));
        // The +10 skips boundary=" and chopped(1) drops the closing quote, so the boundary must be
        // the header's last parameter.
        const QByteArray boundary = contentType.mid(contentType.indexOf("boundary=\"") + 10).chopped(1);
        QList<QByteArray> parts;
        const QByteArray separator = "--" + boundary;
        // The body is cut at each "--boundary". Each piece keeps the CRLF after its separator,
        // which mid(2) removes below.
        for (qsizetype from = 0;;) {
            const qsizetype at = whole.body.indexOf(separator, from);
            parts << whole.body.mid(from, at < 0 ? -1 : at - from);
            if (at < 0)
                break;
            from = at + separator.size();
        }
        QCOMPARE(parts.size(), 4); // before the first, text, attachment, "--" after the last
        const Part text = parsePart(parts[1].mid(2));
        QCOMPARE(text.headers.value("content-type"), QByteArray("text/plain; charset=UTF-8"));
        // The text part is base64, with the body's LF line ends turned into CRLF.
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(text.body)),
                 QStringLiteral("Здравствуйте!\r\n.\r\nНаправляем предложение."));
        const Part file = parsePart(parts[2].mid(2));
        QCOMPARE(QByteArray::fromBase64(file.body), sent.content);
        // The name's RFC 2231 pieces in order, and the encoded words of the older form.
        QByteArray name;
        // The filename* pieces are joined in header order. The value starts with the charset and
        // an empty language, UTF-8'', 7 characters skipped before percent-decoding.
        for (const QByteArray &parameter : file.headers.value("content-disposition").split(';'))
            if (parameter.trimmed().startsWith("filename*"))
                name += parameter.mid(parameter.indexOf('=') + 1);
        QVERIFY(name.startsWith("UTF-8''"));
        QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(name.mid(7))), sent.fileName);
        const QByteArray type = file.headers.value("content-type");
        // The name="…" parameter carries the same name as encoded words.
        QCOMPARE(decodedWords(type.mid(type.indexOf("name=\"") + 6).chopped(1)), sent.fileName);
        // No line may exceed 78 characters, the RFC 5322 recommended limit.
        for (const QByteArray &line : received.split('\n'))
            QVERIFY2(line.size() <= 78, line.constData());
        // After unstuffing, no line may hold a lone dot. The raw data must not contain the
        // end-of-data sequence CRLF . CRLF, which would cut the letter short.
        QVERIFY(!received.contains("\n.\r") && !server.data.contains("\r\n.\r\n"));
    }

    void failuresAreToldWithTheServersReply()
    {
        {
            TestSmtpServer server;
            listen(server);
            // The error pairs a Russian message with the server's 535 reply, and DATA is never
            // sent.
            const auto [ok, error] = send(server, SmtpSecurity::StartTls, QStringLiteral("wrong"), trusted);
            QVERIFY(!ok);
            QVERIFY2(error.contains(QStringLiteral("пароль")) && error.contains(QStringLiteral("535 5.7.8")), qPrintable(error));
            QVERIFY(!server.commands.contains(QStringLiteral("DATA")));
        }
        {
            // A certificate of an authority not trusted: nothing is sent, the password least of all.
            TestSmtpServer server;
            server.implicitTls = true;
            listen(server);
            // With an empty CA list the handshake fails; with implicit TLS that comes before any
            // command, so not even EHLO is recorded.
            const auto [ok, error] = send(server, SmtpSecurity::Tls, server.password, {});
            QVERIFY(!ok);
            QVERIFY2(error.contains(QStringLiteral("Сертификат")), qPrintable(error));
            QVERIFY(server.commands.isEmpty());
        }
        {
            // STARTTLS asked for and not offered: no password in the clear.
            TestSmtpServer server;
            // The server does not advertise STARTTLS. The client must stop after the first EHLO
            // instead of authenticating unencrypted.
            server.offerStartTls = false;
            listen(server);
            const auto [ok, error] = send(server, SmtpSecurity::StartTls, server.password, trusted);
            QVERIFY(!ok);
            QVERIFY2(error.contains(QStringLiteral("STARTTLS")), qPrintable(error));
            QCOMPARE(server.commands, QStringList{QStringLiteral("EHLO")});
        }
        {
            // An address that would add a command or a header is refused before any connection.
            TestSmtpServer server;
            listen(server);
            OutgoingMail mail = letter();
            // The CRLF inside the address would start a new SMTP command. It is refused before
            // connecting, so the server sees no connection and no commands.
            mail.to = QStringLiteral("a@b.ru>\r\nRCPT TO:<c@d.ru");
            const auto [ok, error] = send(server, SmtpSecurity::StartTls, server.password, trusted, mail);
            QVERIFY(!ok);
            QVERIFY2(error.contains(QStringLiteral("Недопустимый адрес")), qPrintable(error));
            QVERIFY(!server.hasPendingConnections() && server.commands.isEmpty());
        }
    }

    void cancelStopsTheConversation()
    {
        TestSmtpServer server;
        listen(server);
        SmtpClient client;
        QSignalSpy done(&client, &SmtpClient::finished);
        client.send(settings(server, SmtpSecurity::StartTls), server.password, letter(), trusted);
        // cancel() runs before the event loop has turned, and finished must already have been
        // emitted once, with ok false.
        client.cancel();
        QCOMPARE(done.size(), 1);
        QVERIFY(!done.first().at(0).toBool());
        // 200 ms of event loop shows that no second finished arrives from socket events still
        // pending.
        QTest::qWait(200);
        QCOMPARE(done.size(), 1);
        QVERIFY(!server.commands.contains(QStringLiteral("DATA")));
    }

    void dotStuffingAndHeaderWords()
    {
        // Every line starting with a dot gets one more, the last line without CRLF included; other
        // lines are untouched.
        QCOMPARE(dotStuffed(".a\r\nb\r\n..c\r\n."), QByteArray("..a\r\nb\r\n...c\r\n.."));
        // Pure ASCII text is left unencoded.
        QCOMPARE(encodedHeaderText(QStringLiteral("Offer 12")), QByteArray("Offer 12"));
        // Long Russian texts: folded words of at most 75 characters that decode to the text.
        const QString subject = QString(60, QChar(u'Ж')) + QStringLiteral("😀");
        const QByteArray words = encodedHeaderText(subject);
        for (const QByteArray &w : words.split('\n'))
            QVERIFY(w.trimmed().size() <= 75);
        // decodedWords decodes each word separately, so equality also shows that no word splits a
        // UTF-8 sequence, the emoji's included.
        QCOMPARE(decodedWords(QByteArray(words).replace("\r\n", "")), subject);
    }
};

QTEST_GUILESS_MAIN(TestSmtpClient)
#include "tst_smtpclient.moc"
