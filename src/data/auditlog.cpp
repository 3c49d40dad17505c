/*
 * Builds and runs INSERT statements into orv_logs that record the table, the record number, the
 * action, the session's user and a fixed host text. AddLog quotes the action as a text and reports
 * a negative execute result as a StoreError with failureText.
 */
#include "auditlog.h"

#include "failuretext.h"
#include "frmuniversal.h"
#include "session.h"

// A constant text, not read from the machine.
QString auditHostName() { return QStringLiteral("127.0.0.1 (LocalComputerName)"); }

QString addLogStatement(TfrmUniversal &db, const QString &table, int table_rec_no, const QString &actionSql)
{
    return QStringLiteral("INSERT INTO `orv_logs` (`table`,`table_rec_no`,`action`,`user`,`hostname`) VALUES (") +
           db.q(table) + QLatin1Char(',') + QString::number(table_rec_no) + QLatin1Char(',') + actionSql +
           QLatin1Char(',') + db.q(session().username) + QLatin1Char(',') + db.q(auditHostName()) + QStringLiteral(");");
}

StoreResult<> AddLog(TfrmUniversal &db, const QString &table, int table_rec_no, const QString &action)
{
    const QString sql = addLogStatement(db, table, table_rec_no, db.q(action));
    if (db.execute(sql) < 0)
        return StoreError::failed(QStringLiteral("Ошибка записи в логи: ") + failureText(db));
    return {};
}
