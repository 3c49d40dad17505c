/*
 * Records each e-mail send of a project file as an audit-log entry on its orv_files row and reads
 * those entries back. The way of sending lives only in the entry's action text: one of two fixed
 * prefixes followed by the address. Writing and reading must therefore use the same prefixes.
 * lastFileSends() finds the entries by LIKE on the prefixes and splits each prefix from its
 * address.
 */
#include "documentsends.h"

#include "auditlog.h"
#include "frmuniversal.h"

#include <QSqlQuery>

namespace {

const QString FilesTable = QStringLiteral("orv_files");
// The entry's action; the address follows. The log's action holds 100 characters.
const QString ServerPrefix = QStringLiteral("Отправлен → ");
const QString ProgramPrefix = QStringLiteral("Передан почтовой программе → ");
constexpr int ActionWidth = 100;

} // namespace

StoreResult<> recordFileSend(TfrmUniversal &db, int fileRecNo, const QString &address, SendWay way)
{
    const QString prefix = way == SendWay::MailServer ? ServerPrefix : ProgramPrefix;
    QString action = prefix + address;
    // Example: the 12-character server prefix with a 95-character address makes 107. That is cut
    // to 99 and "…" is added, giving exactly 100, so a cut address reads back ending in "…".
    if (action.size() > ActionWidth)
        action = action.left(ActionWidth - 1) + QStringLiteral("…");
    return AddLog(db, FilesTable, fileRecNo, action);
}

StoreResult<QHash<int, FileSend>> lastFileSends(TfrmUniversal &db, int projectNo)
{
    QSqlQuery q;
    if (!db.exec(q,
                 QStringLiteral("SELECT l.`table_rec_no`,l.`dt`,l.`user`,l.`action` FROM `orv_files` f "
                                "JOIN `orv_logs` l ON l.`table`=:t AND l.`table_rec_no`=f.`rec_no` "
                                "WHERE f.`project_no`=:p AND (l.`action` LIKE :server OR l.`action` LIKE :program) "
                                "ORDER BY l.`dt` DESC,l.`rec_no` DESC;"),
                 {{QStringLiteral("t"), FilesTable},
                  {QStringLiteral("p"), projectNo},
                  {QStringLiteral("server"), ServerPrefix + QLatin1Char('%')},
                  {QStringLiteral("program"), ProgramPrefix + QLatin1Char('%')}}))
        return StoreError::fromDb(db);
    QHash<int, FileSend> sends;
    while (q.next()) {
        const int file = q.value(0).toInt();
        // Rows come newest first, ties broken by the log key, so the first row seen for a file is
        // its latest send and the rest are skipped.
        if (sends.contains(file))
            continue;
        const QString action = q.value(3).toString();
        const bool server = action.startsWith(ServerPrefix);
        sends.insert(file, {file, q.value(1).toDateTime(), q.value(2).toString(),
                            action.mid((server ? ServerPrefix : ProgramPrefix).size()),
                            server ? SendWay::MailServer : SendWay::MailProgram});
    }
    return sends;
}

QString sendMark(const FileSend &send)
{
    const QString what = send.way == SendWay::MailServer ? QStringLiteral("отправлен") : QStringLiteral("передан почтовой программе");
    return QStringLiteral("%1 %2 %3 → %4").arg(what, send.sent.toString(QStringLiteral("dd.MM.yyyy")), send.user, send.address);
}
