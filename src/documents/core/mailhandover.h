#pragma once

#include "storeresult.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;
class TfrmUniversal;

// Handing a letter with its attachment to the workstation's mail program through the desktop's
// xdg-email, so that the user's own program, account and signature are used.

struct MailDraft
{
    QString to;
    QString subject;
    QString body;
    QString attachment; // a local file
};

// xdg-email's arguments, one text each (no shell). The address goes after --to, which takes the
// next argument as its value, whatever it starts with; xdg-email has no "--".
QStringList handOverArguments(const MailDraft &draft);

// The stored file written for the mail program under the name it is sent with, in a folder of its
// own inside this user's temporary folder (owner only). The copy stays: the mail program reads it
// when it sends, after the hand-over.
[[nodiscard]] StoreResult<QString> writeMailAttachment(TfrmUniversal &db, const QString &storedName,
                                                       const QString &sendName);

// Runs xdg-email (or the program given) and tells how it ended. A mail program that keeps the
// command running is taken as handed over after a while; the process is left to end by itself.
class MailHandOver final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailHandOver)

public:
    explicit MailHandOver(QObject *parent = nullptr);
    ~MailHandOver() override;

    void start(const MailDraft &draft, const QString &program = QStringLiteral("xdg-email"));

    static constexpr int PatienceMs = 15000;

Q_SIGNALS:
    // ok false: error tells why in words; the user is then offered the attachment's folder.
    void finished(bool ok, const QString &error);

private:
    void finish(bool ok, const QString &error);

    QProcess *m_process = nullptr;
    bool m_done = false;
};
