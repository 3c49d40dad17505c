#pragma once

#include "mailsettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

class QSslSocket;
class QTimer;

// A letter with one attachment, as the company's mail server receives it.
struct OutgoingMail
{
    QString from;
    QString to;
    QString subject;
    QString body;
    QString fileName;
    QByteArray content;
};

// RFC 2047 encoded words (UTF-8, base64) for a header's text; plain ASCII stays as it is.
QByteArray encodedHeaderText(const QString &text);
// The MIME message: a UTF-8 text part and the attachment in base64 under its name in RFC 2231
// form (and RFC 2047 for older programs); CRLF line ends throughout.
QByteArray mimeMessage(const OutgoingMail &mail, const QDateTime &date, const QByteArray &boundary);
// A line that starts with "." gets another one, so that it does not end DATA.
QByteArray dotStuffed(const QByteArray &message);

// Sends one letter over SMTP: EHLO, STARTTLS or TLS from the start, AUTH PLAIN or LOGIN, MAIL
// FROM, RCPT TO, DATA. The server's certificate is checked against the system's authorities and
// the CA files given. finished() comes once: ok when the server accepted the letter.
class SmtpClient final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SmtpClient)

public:
    explicit SmtpClient(QObject *parent = nullptr);
    ~SmtpClient() override;

    // extraCa: authorities trusted besides the system's (the login's CA file, a test's own).
    void send(const MailServerSettings &server, const QString &password, const OutgoingMail &mail,
              const QList<QSslCertificate> &extraCa = {});
    void cancel();

    // The certificates of a PEM file; empty when it cannot be read.
    static QList<QSslCertificate> caFile(const QString &path);

    // Seconds a step may wait for the server.
    int timeoutMs = 60000;

Q_SIGNALS:
    void progress(const QString &step, int percent);
    void finished(bool ok, const QString &error);

private:
    enum class Step { Greeting, Ehlo, StartTls, EhloTls, AuthPlain, AuthLogin, AuthUser, AuthPassword, MailFrom, RcptTo, Data, Message, Quit, Done };

    void onReadyRead();
    void onReply(int code, const QStringList &lines);
    void command(Step next, const QByteArray &line, const QString &what, int percent);
    void authenticate();
    void fail(const QString &error);
    void succeed();
    QString serverSaid(const QStringList &lines) const;

    QSslSocket *m_socket = nullptr;
    QTimer *m_timer = nullptr;
    MailServerSettings m_server;
    QString m_password;
    OutgoingMail m_mail;
    QByteArray m_message;
    QByteArray m_buffer;
    QStringList m_lines;
    QStringList m_capabilities;
    Step m_step = Step::Done;
    qint64 m_toWrite = 0;
    bool m_done = true;
};
