#pragma once

#include "storeresult.h"

#include <QDateTime>
#include <QHash>
#include <QString>

class TfrmUniversal;

// A project's documents sent by e-mail. Each send is an entry of the audit log on its orv_files row
// (read per file through the log's index on table and row), which the files list shows as a mark.

enum class SendWay {
    MailProgram = 1, // handed to the workstation's mail program, which the user sends from
    MailServer = 2,  // accepted by the company's mail server
};

struct FileSend
{
    int fileRecNo = 0;
    QDateTime sent;
    QString user;
    QString address;
    SendWay way = SendWay::MailServer;
};

// The send's audit entry, by the session's user. An address too long for the entry is cut there.
[[nodiscard]] StoreResult<> recordFileSend(TfrmUniversal &db, int fileRecNo, const QString &address, SendWay way);
// The latest send of each of the project's files that was sent.
[[nodiscard]] StoreResult<QHash<int, FileSend>> lastFileSends(TfrmUniversal &db, int projectNo);
// "отправлен 12.12.2026 d.sokolov → a@b.ru", "передан почтовой программе 12.12.2026 …".
QString sendMark(const FileSend &send);
