/*
 * Builds the audit log viewer's statements over `orv_logs` and turns stored values into the
 * Russian words the viewer shows, and back. logCondition is the one WHERE and ORDER BY shared by
 * logQueryText, logKeysQuery and queryLog, so the full rows and the long list's keys cover the
 * same entries in the same order. The title tables map table names and actions both ways:
 * logListSpec uses them only for display, and the From functions turn a word back into the stored
 * value. logUsers and logTables read the distinct values offered as suggestions.
 */
#include "logquery.h"

#include "auditlog.h"
#include "frmuniversal.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The condition and order of the log as the viewer gives them.
QString logCondition(const LogFilter &f, QVariantMap &binds)
{
    // The start is always bound, while every other condition is added only when set. Each value is
    // bound by name into the caller's map, so the statement text carries no values.
    QString sql = QStringLiteral("WHERE (dt>:dt1) ");
    binds.insert(QStringLiteral("dt1"), f.start);
    if (f.end.isValid()) {
        sql += QStringLiteral("AND (dt<:dt2) ");
        binds.insert(QStringLiteral("dt2"), f.end);
    }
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
    if (f.recNo > 0) {
        sql += QStringLiteral("AND (`table_rec_no`=:rn) ");
        // The record number is bound as text, e.g. 42 as "42".
        binds.insert(QStringLiteral("rn"), QString::number(f.recNo));
    }
    // Entries of one second keep the order they were written in.
    return sql + QStringLiteral(" ORDER BY `dt`, `rec_no`;");
}

using Titles = QList<std::pair<QString, QString>>;

// Pairs of stored value and shown word, searched in order. The function-local static is built
// once, on first use.
const Titles &tableTitles()
{
    static const Titles titles = {{QStringLiteral("customers"), QStringLiteral("Заказчики")},
                                  {QStringLiteral("contacts"), QStringLiteral("Контактные лица")},
                                  {QStringLiteral("projects"), QStringLiteral("Проекты")},
                                  {QStringLiteral("hardware"), QStringLiteral("Оборудование")}};
    return titles;
}

const Titles &actionTitles()
{
    static const Titles titles = {{QStringLiteral("INSERT"), QStringLiteral("Добавление")},
                                  {QStringLiteral("EDIT"), QStringLiteral("Изменение")},
                                  {QStringLiteral("DELETE"), QStringLiteral("Удаление")}};
    return titles;
}

// A linear search; an unknown stored value is returned unchanged, e.g. "orv_wiki" shows as
// "orv_wiki".
QString titleOf(const Titles &titles, const QString &stored)
{
    for (const auto &[value, title] : titles)
        if (value == stored)
            return title;
    return stored;
}

// Matches the trimmed text against the words case-insensitively, e.g. " изменение " gives "EDIT".
// A text that matches no word, a stored value such as "EDIT" included, is returned as given and
// untrimmed.
QString storedOf(const Titles &titles, const QString &text)
{
    for (const auto &[value, title] : titles)
        if (title.compare(text.trimmed(), Qt::CaseInsensitive) == 0)
            return value;
    return text;
}

} // namespace

QString logTableTitle(const QString &table) { return titleOf(tableTitles(), table); }
QString logActionTitle(const QString &action) { return titleOf(actionTitles(), action); }
QString logTableFromTitle(const QString &text) { return storedOf(tableTitles(), text); }
QString logActionFromTitle(const QString &text) { return storedOf(actionTitles(), text); }

// The stored values in the table's order: INSERT, EDIT, DELETE.
QStringList logActions()
{
    QStringList out;
    for (const auto &[value, title] : actionTitles())
        out << value;
    return out;
}

QString logHostTitle(const QString &host)
{
    // The text every entry carries: the program never knew the workstation's name.
    static const QString placeholder = auditHostName();
    // placeholder is fetched once, on the first call. Only a host equal to it is replaced; every
    // other text shows as stored.
    if (host == placeholder)
        return QStringLiteral("127.0.0.1 (имя не записано)");
    return host;
}

ListSpec logListSpec()
{
    ListSpec spec;
    spec.table = QStringLiteral("orv_logs");
    const auto column = [](const char *field, const char *title, int width) {
        return ListColumn{QString::fromLatin1(field), QString::fromUtf8(title), width, Qt::AlignLeft | Qt::AlignVCenter, false};
    };
    spec.columns = {column("dt", "Дата / Время", 150),   column("table", "Таблица", 130),
                    column("table_rec_no", "Номер записи", 100), column("action", "Действие", 100),
                    column("user", "Пользователь", 140), column("hostname", "IP / Host", 140)};
    // The display functions are attached by index into the list above (0 date, 1 table, 3 action,
    // 5 host), so reordering the columns means changing these indexes. The date is shown as
    // day.month.year hours:minutes:seconds.
    spec.columns[0].display = [](const ListRecord &r) {
        return r.value(QStringLiteral("dt")).toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    };
    spec.columns[1].display = [](const ListRecord &r) { return logTableTitle(r.value(QStringLiteral("table")).toString()); };
    spec.columns[3].display = [](const ListRecord &r) {
        return logActionTitle(r.value(QStringLiteral("action")).toString());
    };
    spec.columns[5].display = [](const ListRecord &r) {
        return logHostTitle(r.value(QStringLiteral("hostname")).toString());
    };
    // Overrides the 140 given in the list, widening the host column to 260 for the replaced
    // placeholder text.
    spec.columns[5].width = 260;
    return spec;
}

QString logQueryText(const LogFilter &f, QVariantMap &binds)
{
    return QStringLiteral("SELECT * FROM `orv_logs` ") + logCondition(f, binds);
}

SqlStatement logKeysQuery(const LogFilter &f)
{
    SqlStatement s;
    // The binds go straight into the statement's own map, so the keys query needs no separate bind
    // step.
    s.sql = QStringLiteral("SELECT `rec_no` FROM `orv_logs` ") + logCondition(f, s.binds);
    return s;
}

StoreResult<QList<LogEntry>> queryLog(TfrmUniversal &db, const LogFilter &filter)
{
    QVariantMap binds;
    const QString sql = logQueryText(filter, binds);
    QSqlQuery q;
    // A failed statement becomes the connection's error, and no partial list is returned.
    if (!db.exec(q, sql, binds))
        return StoreError::fromDb(db);
    QList<LogEntry> out;
    const QSqlRecord rec = q.record();
    // Column positions are looked up once from the result. A missing column gives -1 and reads as
    // empty or 0 in every entry.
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
// The filter's suggestions: a list that could not be read offers nothing.
QStringList nonEmptyColumn(TfrmUniversal &db, const QString &sql)
{
    // Empty texts are skipped, and a read that fails gives an empty list instead of an error.
    return readTexts(db, sql, {}, SkipTexts::Empty).valueOr({});
}
} // namespace

QStringList logUsers(TfrmUniversal &db)
{
    // GROUP BY yields each user once, sorted by name.
    return nonEmptyColumn(db, QStringLiteral("SELECT `user` FROM `orv_logs` GROUP BY `user` ORDER BY `user`;"));
}

QStringList logTables(TfrmUniversal &db)
{
    return nonEmptyColumn(db, QStringLiteral("SELECT `table` FROM `orv_logs` GROUP BY `table` ORDER BY `table`;"));
}
