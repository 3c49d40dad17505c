/*
 * Builds and runs the audit-log query. `logQueryText` starts from the period bounds and adds a
 * bound condition for each filter field that is set, filling `binds` as it goes. `queryLog` runs
 * the statement and maps columns by name into `LogEntry` values. `logUsers` and `logTables` return
 * the distinct non-empty values used as combo-box suggestions.
 */
#include "logquery.h"

#include "frmuniversal.h"

#include <QSqlQuery>
#include <QSqlRecord>

QString logQueryText(const LogFilter &f, QVariantMap &binds)
{
    // Both bounds are strict: an entry stamped exactly at `start` or `end` is left out.
    QString sql = QStringLiteral("SELECT * FROM `orv_logs` WHERE (dt>:dt1) AND (dt<:dt2) ");
    binds.insert(QStringLiteral("dt1"), f.start);
    binds.insert(QStringLiteral("dt2"), f.end);
    // An empty text filter adds no condition, so it matches every value.
    if (!f.user.isEmpty()) {
        sql += QStringLiteral("AND (`user`=:un) ");
        binds.insert(QStringLiteral("un"), f.user);
    }
    if (!f.action.isEmpty()) {
        sql += QStringLiteral("AND (`action`=:act) ");
        binds.insert(QStringLiteral("act"), f.action);
    }
    if (!f.table.isEmpty()) {
        sql += QStringLiteral("AND (`table`=:tbl) ");
        binds.insert(QStringLiteral("tbl"), f.table);
    }
    // A record number of 0 or less adds no condition.
    if (f.recNo > 0) {
        sql += QStringLiteral("AND (`table_rec_no`=:rn) ");
        binds.insert(QStringLiteral("rn"), QString::number(f.recNo));
    }
    // Oldest first, and at most 10 000 rows come back.
    sql += QStringLiteral(" ORDER BY `dt` LIMIT 10000;");
    return sql;
}

std::optional<QList<LogEntry>> queryLog(TfrmUniversal &db, const LogFilter &filter)
{
    QVariantMap binds;
    const QString sql = logQueryText(filter, binds);
    QSqlQuery q;
    if (!db.exec(q, sql, binds))
        return std::nullopt;
    QList<LogEntry> out;
    const QSqlRecord rec = q.record();
    // Columns are found by name, so the order of columns in `SELECT *` doesn't matter.
    const int cDt = rec.indexOf(QStringLiteral("dt")), cTable = rec.indexOf(QStringLiteral("table")),
              cRecNo = rec.indexOf(QStringLiteral("table_rec_no")), cAction = rec.indexOf(QStringLiteral("action")),
              cUser = rec.indexOf(QStringLiteral("user")), cHost = rec.indexOf(QStringLiteral("hostname"));
    while (q.next()) {
        out.append({q.value(cDt).toDateTime(), q.value(cTable).toString(), q.value(cRecNo).toInt(),
                    q.value(cAction).toString(), q.value(cUser).toString(), q.value(cHost).toString()});
    }
    return out;
}

namespace {
// Returns an empty list when the query fails, and drops empty values from a successful one.
QStringList nonEmptyColumn(TfrmUniversal &db, const QString &sql)
{
    QStringList out;
    QSqlQuery q;
    if (db.exec(q, sql)) {
        while (q.next()) {
            const QString v = q.value(0).toString();
            if (!v.isEmpty())
                out << v;
        }
    }
    return out;
}
} // namespace

QStringList logUsers(TfrmUniversal &db)
{
    return nonEmptyColumn(db, QStringLiteral("SELECT `user` FROM `orv_logs` GROUP BY `user` ORDER BY `user`;"));
}

QStringList logTables(TfrmUniversal &db)
{
    return nonEmptyColumn(db, QStringLiteral("SELECT `table` FROM `orv_logs` GROUP BY `table` ORDER BY `table`;"));
}
