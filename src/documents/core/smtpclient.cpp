/*
 * Builds an SMTP letter with one attachment and sends it through a state machine over a
 * QSslSocket. send() checks the addresses, builds and dot-stuffs the MIME text once, then
 * connects. onReadyRead() cuts incoming bytes into lines, groups multi-line replies and passes
 * each one to onReply(). onReply() checks the code for the current m_step and sends the next
 * command through command(), which restarts the single-shot timer, so the timeout limits each step
 * rather than the whole exchange. fail() and succeed() both set m_done and clear the password, so
 * finished() is emitted once per send().
 */
#include "smtpclient.h"

#include "mailmessage.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>

namespace {

const QByteArray Crlf = "\r\n";

// Only printable ASCII from space to tilde passes, so a tab or any control character also sends
// the text through encoded words.
bool isAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Base64 in lines of 76 characters.
QByteArray base64Lines(const QByteArray &bytes)
{
    const QByteArray all = bytes.toBase64();
    QByteArray out;
    // Room for a CRLF after each full 76-character line plus one for the last part: 100 base64
    // characters give 100 + 2 + 2 = 104, that is 76+2 and 24+2.
    out.reserve(all.size() + all.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < all.size(); i += 76)
        out += all.mid(i, 76) + Crlf;
    return out;
}

// RFC 2231: the parameter in UTF-8 with every byte outside the attribute characters as %XX,
// continued over numbered pieces so that no line grows long.
QByteArray rfc2231(const QByteArray &parameter, const QString &text)
{
    // The prefix declares UTF-8 with an empty language; the two lists keep some characters literal
    // and force others into %XX, so only attribute characters and percent triples follow it.
    const QByteArray encoded = "UTF-8''" + text.toUtf8().toPercentEncoding("!#$&+^`{}~", "'*%()<>@,;:\\\"/[]?=");
    QByteArray out;
    int piece = 0;
    for (qsizetype from = 0; from < encoded.size(); ++piece) {
        qsizetype length = std::min<qsizetype>(60, encoded.size() - from);
        // Never between a "%" and its two digits.
        if (const qsizetype percent = encoded.lastIndexOf('%', from + length - 1); percent >= from && percent + 3 > from + length)
            length = percent - from;
        // Pieces come out as filename*0*=, filename*1*= and so on, each with a trailing star
        // because it is percent-encoded, joined by a semicolon and a folded line.
        out += (piece ? ";\r\n " : "") + parameter + '*' + QByteArray::number(piece) + "*=" + encoded.mid(from, length);
        from += length;
    }
    return out;
}

// Disables TLS's verification nowhere: a certificate that does not check ends the link.
QString sslErrorsText(const QList<QSslError> &errors)
{
    QStringList texts;
    for (const QSslError &e : errors)
        texts << e.errorString();
    return texts.join(QStringLiteral("; "));
}

QByteArray rfc2822Date(const QDateTime &date)
{
    // The offset becomes ±hhmm: +10800 s is 180 minutes, giving +0300; -12600 s gives -0330.
    // QLocale::c() keeps weekday and month names in English whatever the user's locale.
    const int offset = date.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return (QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + (offset < 0 ? u'-' : u'+') +
            QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0')))
        .toLatin1();
}

// The name EHLO gives: the machine's, when it is one a server accepts.
QByteArray ehloName()
{
    const QString host = QSysInfo::machineHostName();
    static const QRegularExpression domain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.-]*$"));
    // A host name with any other character, or starting with a dot or hyphen, is replaced by
    // localhost.
    return domain.match(host).hasMatch() ? host.toLatin1() : QByteArray("localhost");
}

} // namespace

QByteArray encodedHeaderText(const QString &text)
{
    if (isAscii(text))
        return text.toLatin1();
    // Encoded words of at most 75 characters, cut between whole characters.
    QByteArray out;
    QString chunk;
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one character, so its UTF-8 bytes never end up in two
        // different encoded words.
        QString next = text.mid(i, text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1);
        // 39 UTF-8 bytes make 52 base64 characters; with the 12 of =?UTF-8?B? and ?= a word is at
        // most 64 characters, within the 75 limit. Words after the first go on folded lines.
        if ((chunk + next).toUtf8().size() > 39)
            flush();
        chunk += next;
        i += next.size() - 1;
    }
    flush();
    return out;
}

QByteArray mimeMessage(const OutgoingMail &mail, const QDateTime &date, const QByteArray &boundary)
{
    // The file name appears twice: as an RFC 2047 name on Content-Type and as the RFC 2231
    // filename on Content-Disposition.
    const QByteArray name = encodedHeaderText(mail.fileName);
    QByteArray m;
    m += "From: <" + mail.from.toLatin1() + ">" + Crlf;
    m += "To: <" + mail.to.toLatin1() + ">" + Crlf;
    m += "Subject: " + encodedHeaderText(mail.subject) + Crlf;
    m += "Date: " + rfc2822Date(date) + Crlf;
    const QString domain = mail.from.section(QLatin1Char('@'), 1);
    m += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" + domain.toLatin1() + ">" + Crlf;
    m += "MIME-Version: 1.0" + Crlf;
    m += "Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"" + Crlf;
    m += Crlf;
    m += "--" + boundary + Crlf;
    m += "Content-Type: text/plain; charset=UTF-8" + Crlf;
    m += "Content-Transfer-Encoding: base64" + Crlf + Crlf;
    QString body = mail.body;
    // CRLF is first reduced to LF so that the second replace does not turn an existing CRLF into
    // CR CR LF.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    m += base64Lines(body.toUtf8());
    m += "--" + boundary + Crlf;
    m += "Content-Type: application/octet-stream;\r\n name=\"" + name + "\"" + Crlf;
    m += "Content-Transfer-Encoding: base64" + Crlf;
    m += "Content-Disposition: attachment;\r\n " + rfc2231("filename", mail.fileName) + Crlf + Crlf;
    m += base64Lines(mail.content);
    // The closing boundary ends in CRLF, which the dot written after DATA needs to form the
    // CRLF.CRLF terminator.
    m += "--" + boundary + "--" + Crlf;
    return m;
}

QByteArray dotStuffed(const QByteArray &message)
{
    QByteArray out;
    out.reserve(message.size() + 16);
    // Starts true so that a dot as the very first byte is doubled too; after that only a byte
    // following LF starts a line.
    bool lineStart = true;
    for (const char c : message) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

SmtpClient::SmtpClient(QObject *parent) : QObject(parent)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("Почтовый сервер %1 не отвечает.").arg(m_server.host)); });
}

SmtpClient::~SmtpClient() = default;

QList<QSslCertificate> SmtpClient::caFile(const QString &path)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    return QSslCertificate::fromData(f.readAll(), QSsl::Pem);
}

void SmtpClient::send(const MailServerSettings &server, const QString &password, const OutgoingMail &mail,
                      const QList<QSslCertificate> &extraCa)
{
    m_server = server;
    m_password = password;
    m_mail = mail;
    m_done = false;
    m_buffer.clear();
    m_lines.clear();
    m_capabilities.clear();
    // Addresses from the database go into commands and headers: one plain address each, no line ends.
    if (!isPlainMailAddress(mail.from) || !isPlainMailAddress(mail.to)) {
        // Deferred to the event loop so finished() never arrives before send() returns, as with
        // every other failure. The reported address is the sender's when that one is bad,
        // otherwise the recipient's.
        QTimer::singleShot(0, this, [this] {
            fail(QStringLiteral("Недопустимый адрес e-mail: %1")
                     .arg(isPlainMailAddress(m_mail.from) ? m_mail.to : m_mail.from));
        });
        return;
    }
    m_message = dotStuffed(mimeMessage(mail, QDateTime::currentDateTime(),
                                       "=_solvera_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1()));

    // The socket of an earlier send() is deleted here; fail() only aborts it.
    delete m_socket;
    m_socket = new QSslSocket(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (!extraCa.isEmpty())
        config.addCaCertificates(extraCa);
    // Verification is forced on and checked against the configured host name, so a certificate for
    // another name raises sslErrors, which ends the send.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(config);
    m_socket->setPeerVerifyName(server.host);
    connect(m_socket, &QSslSocket::readyRead, this, &SmtpClient::onReadyRead);
    connect(m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        fail(QStringLiteral("Сертификат почтового сервера %1 не принят: %2").arg(m_server.host, sslErrorsText(errors)));
    });
    // fail() disconnects the socket from this before aborting it, so an error raised by the abort
    // does not come back here.
    connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        fail(QStringLiteral("Нет связи с почтовым сервером %1:%2: %3")
                 .arg(m_server.host)
                 .arg(m_server.port)
                 .arg(m_socket->errorString()));
    });
    // With TLS from the start this signal comes at Step::Greeting and is ignored; the greeting
    // then arrives over the encrypted link.
    connect(m_socket, &QSslSocket::encrypted, this, [this] {
        // After STARTTLS the server is asked again: what it offers may differ once encrypted.
        if (m_step == Step::StartTls) {
            m_capabilities.clear();
            command(Step::EhloTls, "EHLO " + ehloName(), QStringLiteral("Приветствие"), 20);
        }
    });
    // Progress runs from 50 to 95 while the letter is written: with m_toWrite 1000 and 400 bytes
    // still queued it is 50 + 45*600/1000 = 77.
    connect(m_socket, &QSslSocket::bytesWritten, this, [this](qint64) {
        if (m_step != Step::Message || m_toWrite <= 0)
            return;
        const qint64 left = m_socket->bytesToWrite();
        Q_EMIT progress(QStringLiteral("Передача письма"), 50 + int(45 * (m_toWrite - left) / m_toWrite));
    });
    m_step = Step::Greeting;
    m_timer->start(timeoutMs);
    Q_EMIT progress(QStringLiteral("Соединение с %1").arg(server.host), 5);
    if (server.security == SmtpSecurity::Tls)
        m_socket->connectToHostEncrypted(server.host, quint16(server.port));
    else
        m_socket->connectToHost(server.host, quint16(server.port));
}

void SmtpClient::cancel()
{
    // Once finished() has been emitted, cancelling does nothing.
    if (m_done)
        return;
    fail(QStringLiteral("Отправка отменена."));
}

void SmtpClient::onReadyRead()
{
    // Bytes wait in m_buffer until a LF arrives, so a reply split across reads is parsed only when
    // whole; trimmed() below also drops the CR.
    m_buffer += m_socket->readAll();
    // The loop stops once fail() or succeed() sets m_done, so lines still buffered after the end
    // are never acted on.
    for (qsizetype end = m_buffer.indexOf('\n'); end >= 0 && !m_done; end = m_buffer.indexOf('\n')) {
        const QString line = QString::fromUtf8(m_buffer.left(end)).trimmed();
        m_buffer.remove(0, end + 1);
        m_lines << line;
        // "250-…" goes on, "250 …" ends the reply.
        if (line.size() >= 4 && line.at(3) == QLatin1Char('-'))
            continue;
        bool number = false;
        // A final line such as "250 OK" gives code 250; if its first three characters are not a
        // number, the send ends with up to 200 characters of the line.
        const int code = line.left(3).toInt(&number);
        const QStringList lines = std::exchange(m_lines, {});
        if (!number) {
            fail(QStringLiteral("Почтовый сервер ответил непонятно: ") + line.left(200));
            return;
        }
        onReply(code, lines);
    }
}

QString SmtpClient::serverSaid(const QStringList &lines) const
{
    return QStringLiteral("\nОтвет сервера: ") + lines.join(QLatin1Char(' ')).left(500);
}

void SmtpClient::command(Step next, const QByteArray &line, const QString &what, int percent)
{
    // The step is set before writing, so the reply is matched against the command just sent.
    m_step = next;
    m_timer->start(timeoutMs);
    Q_EMIT progress(what, percent);
    m_socket->write(line + Crlf);
}

void SmtpClient::onReply(int code, const QStringList &lines)
{
    const auto refused = [&](const QString &what) { fail(what + serverSaid(lines)); };
    // Expected codes in order: greeting 220, EHLO 250, STARTTLS 220 with a second EHLO, AUTH 334
    // or 235, MAIL FROM 250, RCPT TO 250 or 251, DATA 354, letter 250. Any other code fails with
    // the server's words appended.
    switch (m_step) {
    case Step::Greeting:
        if (code != 220)
            return refused(QStringLiteral("Почтовый сервер не принимает соединение."));
        return command(Step::Ehlo, "EHLO " + ehloName(), QStringLiteral("Приветствие"), 10);
    case Step::Ehlo:
    case Step::EhloTls:
        if (code != 250)
            return refused(QStringLiteral("Почтовый сервер не принял приветствие."));
        for (const QString &l : lines)
            m_capabilities << l.mid(4).toUpper();
        if (m_step == Step::Ehlo && m_server.security == SmtpSecurity::StartTls) {
            // Never on in the clear: a server that does not offer STARTTLS gets no password.
            if (!m_capabilities.contains(QStringLiteral("STARTTLS")))
                return refused(QStringLiteral("Почтовый сервер не поддерживает STARTTLS: письмо не отправлено без шифрования."));
            return command(Step::StartTls, "STARTTLS", QStringLiteral("Шифрование"), 15);
        }
        return authenticate();
    case Step::StartTls:
        if (code != 220)
            return refused(QStringLiteral("Почтовый сервер не включил шифрование."));
        m_timer->start(timeoutMs);
        // The timer guards the handshake; the encrypted handler then sends the second EHLO.
        m_socket->startClientEncryption();
        return;
    case Step::AuthPlain:
    case Step::AuthPassword:
        if (code != 235)
            return refused(QStringLiteral("Почтовый сервер не принял имя пользователя или пароль."));
        return command(Step::MailFrom, "MAIL FROM:<" + m_mail.from.toLatin1() + ">", QStringLiteral("Отправитель"), 35);
    case Step::AuthLogin:
    case Step::AuthUser:
        if (code != 334)
            return refused(QStringLiteral("Почтовый сервер не принял имя пользователя или пароль."));
        // AUTH LOGIN takes two 334 prompts, the first answered with the base64 user name and the
        // second with the base64 password; 235 then ends the login as for PLAIN.
        if (m_step == Step::AuthLogin)
            return command(Step::AuthUser, m_server.user.toUtf8().toBase64(), QStringLiteral("Вход"), 30);
        return command(Step::AuthPassword, m_password.toUtf8().toBase64(), QStringLiteral("Вход"), 30);
    case Step::MailFrom:
        if (code != 250)
            return refused(QStringLiteral("Почтовый сервер не принял адрес отправителя %1.").arg(m_mail.from));
        return command(Step::RcptTo, "RCPT TO:<" + m_mail.to.toLatin1() + ">", QStringLiteral("Получатель"), 40);
    case Step::RcptTo:
        if (code != 250 && code != 251)
            return refused(QStringLiteral("Почтовый сервер не принял адрес получателя %1.").arg(m_mail.to));
        return command(Step::Data, "DATA", QStringLiteral("Передача письма"), 45);
    case Step::Data:
        if (code != 354)
            return refused(QStringLiteral("Почтовый сервер не принимает письмо."));
        m_step = Step::Message;
        m_timer->start(timeoutMs);
        m_toWrite = m_message.size();
        // The message already ends in CRLF, so the dot and CRLF complete the terminator of DATA.
        m_socket->write(m_message + "." + Crlf);
        return;
    case Step::Message:
        if (code != 250)
            return refused(QStringLiteral("Почтовый сервер не принял письмо."));
        return succeed();
    case Step::Quit:
    case Step::Done:
        return;
    }
}

void SmtpClient::authenticate()
{
    if (m_server.user.isEmpty())
        return command(Step::MailFrom, "MAIL FROM:<" + m_mail.from.toLatin1() + ">", QStringLiteral("Отправитель"), 35);
    QStringList mechanisms;
    // Both "AUTH PLAIN LOGIN" and "AUTH=PLAIN LOGIN" yield PLAIN and LOGIN once the first five
    // characters are dropped.
    for (const QString &c : std::as_const(m_capabilities))
        if (c.startsWith(QStringLiteral("AUTH ")) || c.startsWith(QStringLiteral("AUTH=")))
            mechanisms << c.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // PLAIN is preferred: an empty authorization name, NUL, user, NUL and password in one base64
    // string, so user u with password p sends AHUAcA==.
    if (mechanisms.contains(QStringLiteral("PLAIN")))
        return command(Step::AuthPlain,
                       "AUTH PLAIN " + (QByteArray(1, '\0') + m_server.user.toUtf8() + '\0' + m_password.toUtf8()).toBase64(),
                       QStringLiteral("Вход"), 30);
    if (mechanisms.contains(QStringLiteral("LOGIN")))
        return command(Step::AuthLogin, "AUTH LOGIN", QStringLiteral("Вход"), 30);
    fail(QStringLiteral("Почтовый сервер не предлагает входа по паролю (AUTH PLAIN или LOGIN)."));
}

void SmtpClient::succeed()
{
    m_done = true;
    m_timer->stop();
    m_step = Step::Quit;
    m_password.clear();
    // The letter is accepted; QUIT is a courtesy whose answer nobody waits for. The link goes on
    // alone until it is said, however soon the client goes.
    QSslSocket *link = std::exchange(m_socket, nullptr);
    // Detached from this client: its signals no longer reach the handlers, and without a parent it
    // outlives the client.
    link->disconnect(this);
    link->setParent(nullptr);
    connect(link, &QAbstractSocket::disconnected, link, &QObject::deleteLater);
    // If the server never closes, the link is aborted and deleted after 10 s; the timer has link
    // as its context, so it is dropped when the link was already deleted on disconnect.
    QTimer::singleShot(10000, link, [link] { link->abort(); link->deleteLater(); });
    link->write("QUIT" + Crlf);
    link->disconnectFromHost();
    Q_EMIT progress(QStringLiteral("Письмо отправлено"), 100);
    Q_EMIT finished(true, {});
}

void SmtpClient::fail(const QString &error)
{
    if (std::exchange(m_done, true))
        return;
    m_timer->stop();
    m_step = Step::Done;
    m_password.clear();
    // The socket may be null when no connection was made or after succeed() handed it away; an
    // aborted socket stays allocated until the next send() or the client's destruction.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    Q_EMIT finished(false, error);
}
