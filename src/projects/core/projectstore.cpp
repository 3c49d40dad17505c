/*
 * Builds and runs the SQL behind the project list and a project's own record. Filters become WHERE
 * text with bound values in an SqlStatement, and the list spec names the columns shown and read.
 * Rows come back as ProjectRow through a ListRecord that shares one field index. Suggestion
 * statements can run one by one or be handed out and their results passed back, in the same order,
 * to projectSuggestionsFrom. New numbers are claimed before the creating transaction, and
 * creation, the header's marks and deletion each run as one Transaction retried by
 * repeatOnConflict.
 */
#include "projectstore.h"

#include "auditlog.h"
#include "failuretext.h"
#include "formats.h"
#include "frmuniversal.h"
#include "numbering.h"
#include "roweditor.h"
#include "sqltext.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <tuple>

namespace {

// Suggestions: a list that could not be read offers nothing.
QStringList nonEmpty(TfrmUniversal &db, const QString &sql)
{
    // With SkipTexts::Empty, readTexts drops empty texts, and valueOr({}) turns a failed read into
    // an empty list, so the caller cannot tell a failure from no data.
    return readTexts(db, sql, {}, SkipTexts::Empty).valueOr({});
}

QDate dateOf(const QVariant &v)
{
    // A NULL column becomes an invalid QDate, and the isValid checks in lastDocumentOf treat that
    // as no date.
    return v.isNull() ? QDate() : v.toDate();
}

} // namespace

// Values are quoted into the text with db.q instead of bound, for statements kept as plain text;
// an unrestricted filter gives no condition. With login u1 and full name "Name N." the result is
// (`owner_manager`='u1' OR `owner_manager`='Name N.'); with an empty full name only the login is
// matched.
QString managerCondition(TfrmUniversal &db, const ProjectListFilter &f)
{
    if (!f.restricted)
        return {};
    if (f.restrictedFio.isEmpty() || f.restrictedFio == f.restrictedLogin)
        return QStringLiteral("`owner_manager`=") + db.q(f.restrictedLogin);
    return QStringLiteral("(`owner_manager`=") + db.q(f.restrictedLogin) + QStringLiteral(" OR `owner_manager`=") +
           db.q(f.restrictedFio) + QLatin1Char(')');
}

// The won stage is the last entry of fixedStages(), and selectionConditions compares state against
// it for the won filter.
QString wonStage()
{
    return fixedStages().constLast();
}

// Follows the same rule as managerCondition, but the column carries its table name and the values
// are bound into w, so the text still holds in statements that join other tables.
QString ownProjectsCondition(const QString &login, const QString &fio, SqlStatement &w)
{
    if (fio.isEmpty() || fio == login)
        return QStringLiteral("`orv_projects`.`owner_manager`=") + w.bind(login);
    return QStringLiteral("(`orv_projects`.`owner_manager`=") + w.bind(login) +
           QStringLiteral(" OR `orv_projects`.`owner_manager`=") + w.bind(fio) + QLatin1Char(')');
}

// A correlated subquery giving the day of the latest update among the project's files that have a
// number. It is NULL when there is no such file, and the changed-after-document condition relies
// on that.
QString lastDocumentDateSql()
{
    return QStringLiteral("(SELECT DATE(MAX(`d`.`update`)) FROM `orv_files` `d` WHERE `d`.`project_no`=`orv_projects`.`rec_no` "
                          "AND `d`.`num` IS NOT NULL)");
}

// Returns one condition per field of the selection that is set, and the caller ANDs them together.
// Every value is bound into w except the group keys, which are ints written as digits.
QStringList selectionConditions(const ProjectSelection &s, SqlStatement &w)
{
    // Columns named with their table: the overview joins the lines, which have columns of the same names.
    const auto column = [](const char *name) { return QStringLiteral("`orv_projects`.`%1`").arg(QLatin1String(name)); };
    // An empty value stands for none: NULL or "".
    const auto equals = [&w](const QString &col, const QString &value) {
        // %1 is used twice, so the column appears in both places: an empty state gives
        // (`orv_projects`.`state` IS NULL OR `orv_projects`.`state`='').
        return value.isEmpty() ? QStringLiteral("(%1 IS NULL OR %1='')").arg(col) : col + QLatin1Char('=') + w.bind(value);
    };
    QStringList all;
    // Both date bounds are inclusive, and an invalid date leaves that side open.
    if (s.from.isValid())
        all << column("datestart") + QStringLiteral(">=") + w.bind(s.from);
    if (s.to.isValid())
        all << column("datestart") + QStringLiteral("<=") + w.bind(s.to);
    // An unset optional means any manager; an empty text selects projects that have no manager.
    if (s.manager)
        all << equals(column("owner_manager"), *s.manager);
    // The customer is matched by name against every customer whose parent is one of the given
    // keys.
    if (!s.groups.isEmpty()) {
        QStringList keys;
        for (int g : s.groups)
            keys << QString::number(g);
        all << column("owner_customer") + QStringLiteral(" IN (SELECT `c`.`name` FROM `orv_customers` `c` WHERE `c`.`parent` IN (") +
                   keys.join(QLatin1Char(',')) + QStringLiteral("))");
    }
    if (s.state)
        all << equals(column("state"), *s.state);
    // IFNULL makes a NULL state count as not won: state=won is then NULL, IFNULL turns it into 0,
    // so won=false selects the project and won=true does not.
    if (s.won)
        all << QStringLiteral("IFNULL(%1=%2,0)=%3").arg(column("state"), w.bind(wonStage()), *s.won ? QStringLiteral("1") : QStringLiteral("0"));
    if (s.customer)
        all << equals(column("owner_customer"), *s.customer);
    // EXISTS keeps one result per project, however many of its lines carry the article.
    if (s.article)
        all << QStringLiteral("EXISTS (SELECT 1 FROM `orv_projecthardware` `h` WHERE `h`.`project_no`=`orv_projects`.`rec_no` "
                              "AND `h`.`article`=") +
                   w.bind(*s.article) + QLatin1Char(')');
    // Only the year and month are used, and the range is half open: any day in March gives update
    // >= 1 March and < 1 April, so a document from the first of April falls outside it.
    if (s.documentMonth.isValid()) {
        const QDate first(s.documentMonth.year(), s.documentMonth.month(), 1);
        all << QStringLiteral("EXISTS (SELECT 1 FROM `orv_files` `d` WHERE `d`.`project_no`=`orv_projects`.`rec_no` AND `d`.`num` IS NOT NULL "
                              "AND `d`.`update`>=") +
                   w.bind(first) + QStringLiteral(" AND `d`.`update`<") + w.bind(first.addMonths(1)) + QLatin1Char(')');
    }
    // The IS NOT NULL test drops projects that have no numbered document whichever value is
    // chosen. IFNULL makes a NULL dateupdate count as not changed, and the comparison is against
    // the day of the last document.
    if (s.changedAfterDocument)
        all << lastDocumentDateSql() + QStringLiteral(" IS NOT NULL AND IFNULL(") + column("dateupdate") + QLatin1Char('>') +
                   lastDocumentDateSql() + (*s.changedAfterDocument ? QStringLiteral(",0)=1") : QStringLiteral(",0)=0"));
    return all;
}

// Name, customer and state match anywhere in the text through likeContainsPattern. The date filter
// is inclusive on both ends. Every value is bound into the returned statement.
SqlStatement projectListWhere(const ProjectListFilter &f)
{
    SqlStatement w;
    QStringList all;
    if (f.dateFilter)
        all << QStringLiteral("`dateupdate`>=") + w.bind(f.start) + QStringLiteral(" AND `dateupdate`<=") + w.bind(f.end);
    if (!f.name.isEmpty())
        all << QStringLiteral("`name` LIKE ") + w.bind(likeContainsPattern(f.name));
    if (!f.customers.isEmpty())
        all << QStringLiteral("`owner_customer` LIKE ") + w.bind(likeContainsPattern(f.customers));
    if (!f.state.isEmpty())
        all << QStringLiteral("`state` LIKE ") + w.bind(likeContainsPattern(f.state));
    // Restriction takes precedence: for a restricted user the chosen manager is ignored and only
    // their own projects match.
    if (f.restricted)
        all << ownProjectsCondition(f.restrictedLogin, f.restrictedFio, w);
    else if (!f.manager.isEmpty())
        all << QStringLiteral("`owner_manager`=") + w.bind(f.manager);
    // Appending a QStringList adds each condition as its own AND term.
    if (f.selection)
        all << selectionConditions(*f.selection, w);
    // No condition at all rather than one that is always true: `rec_no`>-1 made the server scan
    // the key's range and sort instead of reading the order's index.
    if (!all.isEmpty())
        w.sql = QStringLiteral("WHERE ") + all.join(QStringLiteral(" AND "));
    return w;
}

namespace {

// The order text is appended right after the WHERE text, so a given order must begin with its own
// space and ORDER BY. An empty order means the most recently changed projects come first.
SqlStatement listStatement(const QString &head, const SqlStatement &where, const QString &order)
{
    return {head + where.sql + (order.isEmpty() ? QStringLiteral(" ORDER BY `dateupdate` DESC") : order) + QLatin1Char(';'),
            where.binds};
}

} // namespace

// Each column entry gives the field, its header and its width. Some also give an alignment,
// whether the column sorts, a function for the cell's text and, for last_document, a second
// function for an explanatory text.
ListSpec projectListSpec()
{
    ListSpec spec;
    spec.table = QStringLiteral("orv_projects");
    spec.layoutGroup = QStringLiteral("Projects");
    // Returns a formatter bound to one field name. The name is captured by value, so the formatter
    // outlives this call.
    const auto date = [](const char *field) {
        return [name = QString::fromLatin1(field)](const ListRecord &r) { return formatDate(dateOf(r.value(name))); };
    };
    spec.columns = {
        {QStringLiteral("name"), QStringLiteral("Номер"), 90},
        {QStringLiteral("datestart"), QStringLiteral("Дата"), 80, Qt::AlignLeft | Qt::AlignVCenter, true, date("datestart")},
        {QStringLiteral("owner_customer"), QStringLiteral("Покупатель"), 220},
        {QStringLiteral("owner_manager"), QStringLiteral("Менеджер"), 150},
        {QStringLiteral("desc"), QStringLiteral("Описание"), 200},
        {QStringLiteral("cost"), QStringLiteral("Сумма, руб"), 110, Qt::AlignRight | Qt::AlignVCenter, true,
         [](const ListRecord &r) {
             // A NULL cost shows as a blank cell, not as 0.
             const QVariant cost = r.value(QStringLiteral("cost"));
             return cost.isNull() ? QString() : formatMoney(cost.toDouble());
         }},
        {QStringLiteral("state"), QStringLiteral("Стадия"), 140},
        {QStringLiteral("info"), QStringLiteral("Примечание"), 200, Qt::AlignLeft | Qt::AlignVCenter, true,
         [](const ListRecord &r) {
             // The note is cut to 200 characters and made one line: each newline becomes a space
             // and carriage returns are removed, so a \r\n pair becomes a single space.
             return r.text(QStringLiteral("info")).left(200).replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
         }},
        {QStringLiteral("dateprotect"), QStringLiteral("Защита"), 80, Qt::AlignLeft | Qt::AlignVCenter, true, date("dateprotect")},
        {QStringLiteral("dateupdate"), QStringLiteral("Обновление"), 90, Qt::AlignLeft | Qt::AlignVCenter, true, date("dateupdate")},
        // Not sortable: the order would have to look up every project's files.
        {QStringLiteral("last_document"), QStringLiteral("Последний документ"), 230, Qt::AlignLeft | Qt::AlignVCenter, false,
         [](const ListRecord &r) { return lastDocumentText(lastDocumentOf(r)); },
         [](const ListRecord &r) {
             // The text is empty unless changedSince is set, so only projects changed after their
             // last document get it, with both dates.
             const LastDocument d = lastDocumentOf(r);
             return d.changedSince ? QStringLiteral("Проект изменен после документа: обновлен %1, документ от %2")
                                         .arg(formatDate(dateOf(r.value(QStringLiteral("dateupdate")))), formatDate(d.date))
                                   : QString();
         }},
    };
    // The last document by the index on the project's files: one look-up per row read.
    spec.read = QStringLiteral("*,") + lastDocumentSql() + QStringLiteral(" AS `last_document`");
    return spec;
}

// Gives the text "date number" of the project's latest file that has a number, breaking ties on
// the same update by the higher num. It is NULL when there is no such file. lastDocumentOf splits
// it at the first space, so a number that contains spaces stays whole.
QString lastDocumentSql()
{
    return QStringLiteral("(SELECT CONCAT(DATE(`d`.`update`),' ',`d`.`num`) FROM `orv_files` `d` "
                          "WHERE `d`.`project_no`=`orv_projects`.`rec_no` AND `d`.`num` IS NOT NULL "
                          "ORDER BY `d`.`update` DESC,`d`.`num` DESC LIMIT 1)");
}

// Text without a space, as from NULL or an empty column, gives a default LastDocument whose date
// is invalid, and lastDocumentText shows that as nothing.
LastDocument lastDocumentOf(const ListRecord &r)
{
    LastDocument d;
    const QString text = r.text(QStringLiteral("last_document"));
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    if (space < 0)
        return d;
    d.date = QDate::fromString(text.left(space), Qt::ISODate);
    d.number = text.mid(space + 1);
    // The project keeps the day of its last change only: a change on a later day than the
    // document's is one made after it; the same day cannot tell, and counts as not.
    const QDate updated = dateOf(r.value(QStringLiteral("dateupdate")));
    d.changedSince = d.date.isValid() && updated.isValid() && updated > d.date;
    return d;
}

// The date as formatDate writes it, then " № " and the number, then the changed mark when
// changedSince is set; an invalid date gives empty text.
QString lastDocumentText(const LastDocument &d)
{
    if (!d.date.isValid())
        return {};
    return formatDate(d.date) + QStringLiteral(" № ") + d.number +
           (d.changedSince ? QStringLiteral(" — изменен после") : QString());
}

// Selects only rec_no, under the same WHERE text, binds and order as the list.
SqlStatement projectKeysQuery(const SqlStatement &where, const QString &order)
{
    return listStatement(QStringLiteral("SELECT `rec_no` FROM `orv_projects` "), where, order);
}

// Missing or NULL dates become invalid QDates. Cost is kept as the variant's text, not converted
// to double, and is empty for NULL.
ProjectRow projectRowFrom(const ListRecord &r)
{
    ProjectRow p;
    p.rec_no = r.value(QStringLiteral("rec_no")).toInt();
    p.name = r.text(QStringLiteral("name"));
    p.datestart = dateOf(r.value(QStringLiteral("datestart")));
    p.dateend = dateOf(r.value(QStringLiteral("dateend")));
    p.dateprotect = dateOf(r.value(QStringLiteral("dateprotect")));
    p.dateupdate = dateOf(r.value(QStringLiteral("dateupdate")));
    p.owner_customer = r.text(QStringLiteral("owner_customer"));
    p.owner_manager = r.text(QStringLiteral("owner_manager"));
    p.desc = r.text(QStringLiteral("desc"));
    p.state = r.text(QStringLiteral("state"));
    p.info = r.text(QStringLiteral("info"));
    const QVariant cost = r.value(QStringLiteral("cost"));
    p.cost = cost.isNull() ? QString() : cost.toString();
    return p;
}

// Runs the statement and makes a ProjectRow from each row. The field-name index is built once and
// shared by every row's ListRecord through the shared_ptr. A failed statement returns the
// connection's error; no rows gives an empty list.
StoreResult<QList<ProjectRow>> queryProjects(TfrmUniversal &db, const SqlStatement &sql)
{
    QSqlQuery q;
    if (!db.exec(q, sql.sql, sql.binds))
        return StoreError::fromDb(db);
    const QSqlRecord rec = q.record();
    auto index = std::make_shared<QHash<QString, int>>();
    for (int i = 0; i < rec.count(); ++i)
        index->insert(rec.fieldName(i), i);
    QList<ProjectRow> rows;
    // QSqlQuery::size() is -1 when the driver cannot report it, so memory is reserved only for a
    // positive count.
    if (q.size() > 0)
        rows.reserve(q.size());
    while (q.next()) {
        QVariantList values;
        for (int i = 0; i < rec.count(); ++i)
            values << q.value(i);
        rows.append(projectRowFrom(ListRecord(index, std::move(values))));
    }
    return rows;
}

// A key that matches no row is reported as StoreError::conflict(), not as a failed statement.
StoreResult<ProjectRow> readProject(TfrmUniversal &db, int recNo)
{
    const auto rows =
        queryProjects(db, {QStringLiteral("SELECT * FROM `orv_projects` WHERE `rec_no`=:k"), {{QStringLiteral("k"), recNo}}});
    if (!rows)
        return rows.error();
    if (rows->isEmpty())
        return StoreError::conflict();
    return rows->first();
}

namespace {

// Distinct project names, and a restricted user sees only their own. The trailing space keeps the
// condition apart from GROUP BY.
QString nameSuggestionsQuery(TfrmUniversal &db, const ProjectListFilter &f)
{
    const QString where = f.restricted ? QStringLiteral("WHERE ") + managerCondition(db, f) + QLatin1Char(' ') : QString();
    return QStringLiteral("SELECT `name` FROM `orv_projects` ") + where + QStringLiteral("GROUP BY `name` ORDER BY `dateupdate`,`name`;");
}

QString customerNamesQuery(TfrmUniversal &db, const ProjectListFilter &f)
{
    const QString where = f.restricted ? QStringLiteral(" WHERE ") + managerCondition(db, f) : QString();
    return QStringLiteral("SELECT `owner_customer` FROM `orv_projects`") + where +
           QStringLiteral(" GROUP BY `owner_customer` ORDER BY `owner_customer`;");
}

// The states of every project, with no restriction by user.
QString statesQuery() { return QStringLiteral("SELECT `state` FROM `orv_projects` GROUP BY `state` ORDER BY `state`;"); }

// Full names of users in either of the two groups, each name once.
QString managerNamesQuery(TfrmUniversal &db)
{
    return QStringLiteral("SELECT `user_fio` FROM `orv_users` WHERE `usergroup`=") + db.q(QStringLiteral("Менеджер")) +
           QStringLiteral(" OR `usergroup`=") + db.q(QStringLiteral("Администратор")) +
           QStringLiteral(" GROUP BY `user_fio` ORDER BY `user_fio`;");
}

// The stored stages after the fixed ones, each once whatever its case.
QStringList withFixedStages(const QStringList &stored)
{
    QStringList out = fixedStages();
    for (const QString &s : stored) {
        // The case-insensitive check keeps a stored stage that differs from a fixed one only in
        // case from being listed twice. The fixed stages stay on top in their order, and the first
        // stored spelling seen wins.
        if (!out.contains(s, Qt::CaseInsensitive))
            out << s;
    }
    return out;
}

} // namespace

// Runs the first of the statements that projectSuggestionStatements lists; a failed read gives no
// suggestions.
QStringList projectNameSuggestions(TfrmUniversal &db, const ProjectListFilter &f)
{
    return nonEmpty(db, nameSuggestionsQuery(db, f));
}

QStringList projectCustomerNames(TfrmUniversal &db, const ProjectListFilter &f)
{
    return nonEmpty(db, customerNamesQuery(db, f));
}

// Order matters: the last entry is the won stage, and the first is the same text insertProject
// gives every new project.
QStringList fixedStages()
{
    // The third starts with a Latin C, as the stages stored over the years do.
    return {QStringLiteral("В работе"), QStringLiteral("Отправлено"), QStringLiteral("Cогласование с клиентом"),
            QStringLiteral("Сработало")};
}

// A failed read still yields the fixed stages.
QStringList projectStateSuggestions(TfrmUniversal &db) { return withFixedStages(nonEmpty(db, statesQuery())); }

// Unlike the suggestion lists, a failure comes back as a StoreResult error instead of an empty
// list.
StoreResult<QStringList> managerNames(TfrmUniversal &db)
{
    return readTexts(db, managerNamesQuery(db), {}, SkipTexts::Empty);
}

// The statements are in the order projectSuggestionsFrom reads their results: names, customers,
// states, then managers only when asked.
QStringList projectSuggestionStatements(TfrmUniversal &db, const ProjectListFilter &f, bool managers)
{
    QStringList out{nameSuggestionsQuery(db, f), customerNamesQuery(db, f), statesQuery()};
    if (managers)
        out << managerNamesQuery(db);
    return out;
}

// texts.value(i) gives an empty list for an index past the end, so without the managers' statement
// the fourth list is empty. Empty texts are dropped from each list, and the states get the fixed
// stages first.
ProjectListSuggestions projectSuggestionsFrom(const QList<QStringList> &texts)
{
    const auto filled = [&texts](int i) {
        QStringList out = texts.value(i);
        out.removeAll(QString());
        return out;
    };
    return {filled(0), filled(1), withFixedStages(filled(2)), filled(3)};
}

// LIMIT 1 means that if several rows share the username, only one full name is returned.
QString userFio(TfrmUniversal &db, const QString &username)
{
    return db.scalar(QStringLiteral("SELECT `user_fio` FROM `orv_users` WHERE `username`=:u LIMIT 1"),
                     {{QStringLiteral("u"), username}})
        .toString();
}

// Succeeds only when the row with that key still has that name as the server compares it. A
// missing row or another name is a conflict; a failed statement is an error.
StoreResult<> projectStillNamed(TfrmUniversal &db, int recNo, const QString &name)
{
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT `rec_no` FROM `orv_projects` WHERE `rec_no`=") + QString::number(recNo) +
                        QStringLiteral(" AND `name`=") + db.q(name) + QLatin1Char(';')))
        return StoreError::fromDb(db);
    if (!q.next())
        return StoreError::conflict();
    return {};
}

// The proposal is the manager's highest pnum plus one, named "pnum-code" with the manager's
// country_code, or NN when no user row is found. It then steps up while any project, whoever its
// manager, has that pnum or that name. For example, with highest 41 and code XX it tries 42-XX,
// and if some project already has pnum 42 it moves to 43-XX.
NumberProposal proposeProjectNumber(TfrmUniversal &db, const QString &manager)
{
    NumberProposal p;
    QString code = QStringLiteral("NN");
    {
        QSqlQuery q;
        if (!db.exec(q, QStringLiteral("SELECT * FROM `orv_users` WHERE `user_fio`=") + db.q(manager) + QStringLiteral(" LIMIT 1;")))
            p.codeLookupFailed = true;
        else if (q.next())
            code = q.value(q.record().indexOf(QStringLiteral("country_code"))).toString();
    }
    // A manager without projects gets NULL here, which toInt reads as 0, so numbering starts at 1.
    const QVariant mx = db.scalar(QStringLiteral("SELECT MAX(`pnum`) as `mx` FROM `orv_projects` WHERE `owner_manager`=") +
                                  db.q(manager) + QLatin1Char(';'));
    p.pnum = mx.toInt() + 1;
    p.name = QString::number(p.pnum) + QLatin1Char('-') + code;
    // The loop stops at the first pnum and name that no row uses, or when the check itself fails,
    // which leaves the last proposal unchecked.
    for (;;) {
        QSqlQuery q;
        if (!db.exec(q, QStringLiteral("SELECT * FROM `orv_projects` WHERE `pnum`=") + QString::number(p.pnum) +
                            QStringLiteral(" OR `name`=") + db.q(p.name) + QLatin1Char(';')) ||
            !q.next())
            break;
        ++p.pnum;
        p.name = QString::number(p.pnum) + QLatin1Char('-') + code;
    }
    return p;
}

// except above 0 leaves that key out, so a project's own row does not count; 0 or less checks
// every row.
StoreResult<bool> projectNameUsed(TfrmUniversal &db, const QString &name, int except)
{
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT * FROM `orv_projects` WHERE `name`=") + db.q(name) +
                        (except > 0 ? QStringLiteral(" AND `rec_no`<>") + QString::number(except) : QString()) +
                        QLatin1Char(';')))
        return StoreError::fromDb(db);
    return q.next();
}

// Codes of the rates that are not set, USD before EUR; the list is empty when both are known.
QStringList ProjectRates::missing() const
{
    QStringList m;
    if (!usd)
        m << QStringLiteral("USD");
    if (!eur)
        m << QStringLiteral("EUR");
    return m;
}

// Both sale rates are read in one statement as scalar subqueries. A failed statement or no row
// leaves the rates unset and fills in the error text.
StoredRates currentRates(TfrmUniversal &db)
{
    // The rows the bank's refresh updates: the code exactly, the first by key.
    const auto sale = [](const char *code) {
        return QStringLiteral("(SELECT `valuta_sale` FROM `orv_valuta` WHERE `valuta_code` = BINARY '%1' "
                              "ORDER BY `rec_no` LIMIT 1)")
            .arg(QLatin1String(code));
    };
    StoredRates out;
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT ") + sale("USD") + QStringLiteral(", ") + sale("EUR")) || !q.next()) {
        out.error = failureText(db);
        return out;
    }
    const auto rate = [&q](int column) -> std::optional<double> {
        bool ok = false;
        const double r = q.value(column).toDouble(&ok);
        // A project keeps four decimals: less would be stored as a rate of zero.
        if (q.value(column).isNull() || !ok || !(r >= 0.0001))
            return std::nullopt;
        return r;
    };
    out.rates = {rate(0), rate(1)};
    return out;
}

namespace {

// The proposed number, or the next free one when another workstation has taken it since the
// proposal; the name follows when it begins with the number. Empty with a message on failure.
std::optional<std::pair<int, QString>> claimProjectNumber(TfrmUniversal &db, const NewProject &p, QStringList &messages)
{
    // A number of 0 or less is not claimed, and the given name is kept.
    if (p.pnum <= 0)
        return std::make_pair(p.pnum, p.name);
    const QString prefix = QString::number(p.pnum) + QLatin1Char('-');
    const QVariant highest = db.scalar(QStringLiteral("SELECT MAX(`pnum`) FROM `orv_projects` WHERE `owner_manager`=") +
                                       db.q(p.manager));
    // Claims start at the proposal or just past the manager's highest stored pnum, whichever is
    // greater: a proposal of 42 with a highest of 44 starts at 45.
    int least = std::max(p.pnum, highest.toInt() + 1);
    // Each try claims under the key "project:" plus the manager, starting at least. When the
    // renamed project would clash with an existing name, the next try starts above that number.
    // After 1000 tries it gives up with a message.
    for (int tries = 0; tries < 1000; ++tries) {
        const StoreResult<int> claimed = claimNumber(db, QStringLiteral("project:") + p.manager, least);
        if (!claimed) {
            // A database made before numbers were claimed: the proposal stands, as it did then.
            if (db.lastNativeError() == 1146)
                return std::make_pair(p.pnum, p.name);
            messages << QStringLiteral("Не удалось получить номер проекта: ") + db.lastError();
            return std::nullopt;
        }
        QString name = p.name;
        // Only a name that begins with "pnum-" is renumbered: 42-XX claimed as 45 becomes 45-XX,
        // and any other name keeps its text.
        if (*claimed != p.pnum && name.startsWith(prefix))
            name = QString::number(*claimed) + QLatin1Char('-') + name.mid(prefix.size());
        // An unchanged name is not checked again; a renamed one must not already belong to a
        // project.
        const StoreResult<bool> used = name == p.name ? StoreResult<bool>(false) : projectNameUsed(db, name);
        if (!used) {
            messages << QStringLiteral("Не удалось получить номер проекта: ") + used.errorText();
            return std::nullopt;
        }
        if (!*used)
            return std::make_pair(*claimed, name);
        least = *claimed + 1;
    }
    messages << QStringLiteral("Не удалось получить номер проекта");
    return std::nullopt;
}

QString rateValue(const std::optional<double> &rate)
{
    // An unknown rate is written as SQL NULL and a known one as the text FloatToMySQL makes.
    return rate ? FloatToMySQL(*rate) : QStringLiteral("NULL");
}

// The row, its header, its log entry and the copied lines, made together or not at all.
CreatedProject insertProject(TfrmUniversal &db, const NewProject &p, CreatedProject out)
{
    // Every early return below leaves before tx.commit(). out is taken by value, so each repeat by
    // repeatOnConflict starts from the caller's copy.
    Transaction tx(db);
    // Appends the messages and sets Project_no to -1, which marks a project that was not made.
    const auto failed = [&out](const QStringList &messages) {
        out.messages << messages;
        out.Project_no = -1;
        return out;
    };
    // The row is inserted with its name only, and the other columns are set by the statements
    // below.
    if (db.execute(QStringLiteral("INSERT INTO `orv_projects` (`name`) VALUES(") + db.q(p.name) + QStringLiteral(");")) < 0)
        return failed({QStringLiteral("Ошибка frmOrderNew.ProjectAppend 2")});
    // The key of the row just inserted on this connection: a number can repeat, the key cannot.
    const QVariant id = db.scalar(QStringLiteral("SELECT LAST_INSERT_ID();"));
    if (!id.isValid() || id.toInt() <= 0)
        return failed({QStringLiteral("Ошибка запроса frmOrderNew.ProjectAppend 3")});
    out.Project_no = id.toInt();
    // A failed log entry is added to the messages but does not stop the creation.
    if (const StoreResult<> logged = AddLog(db, QStringLiteral("projects"), out.Project_no, QStringLiteral("INSERT")); !logged)
        out.messages << logged.errorText();

    const QString where = QStringLiteral(" WHERE `rec_no`=") + QString::number(out.Project_no) + QLatin1Char(';');
    // One UPDATE per column: every new project starts in the stage "В работе". Dates go through
    // DateTimeForSQL and are quoted, and rates are NULL or numbers.
    const QStringList statements = {
        QStringLiteral("UPDATE `orv_projects` SET `desc`=") + db.q(p.desc) + where,
        QStringLiteral("UPDATE `orv_projects` SET `state`=") + db.q(QStringLiteral("В работе")) + where,
        QStringLiteral("UPDATE `orv_projects` SET `owner_manager`=") + db.q(p.manager) + where,
        QStringLiteral("UPDATE `orv_projects` SET `cursUSD`=") + rateValue(p.rates.usd) + where,
        QStringLiteral("UPDATE `orv_projects` SET `cursEUR`=") + rateValue(p.rates.eur) + where,
        QStringLiteral("UPDATE `orv_projects` SET `owner_customer`=") + db.q(p.customer) + where,
        QStringLiteral("UPDATE `orv_projects` SET `pnum`=") + QString::number(p.pnum) + where,
        QStringLiteral("UPDATE `orv_projects` SET `datestart`=") + db.q(DateTimeForSQL(p.datestart)) + where,
        QStringLiteral("UPDATE `orv_projects` SET `dateend`=") + db.q(DateTimeForSQL(p.dateend)) + where,
        QStringLiteral("UPDATE `orv_projects` SET `dateprotect`=") + db.q(DateTimeForSQL(p.dateprotect)) + where,
    };
    for (const QString &s : statements) {
        // Why, not the statement: the user cannot act on its text.
        if (db.execute(s) < 0)
            return failed({QStringLiteral("Ошибка запроса: ") + failureText(db)});
    }
    // A negative copyFrom means no lines are copied. Any message from the copy fails the whole
    // creation.
    if (p.copyFrom >= 0) {
        const QStringList copied = copyProjectLines(db, p.copyFrom, out.Project_no);
        if (!copied.isEmpty())
            return failed(copied);
    }
    if (!tx.commit())
        return failed({QStringLiteral("Не удалось создать проект: ") + tx.error()});
    return out;
}

} // namespace

// The number is claimed once, and only insertProject is repeated on conflict, each time with the
// same number and name. When no number can be claimed, out is returned with the messages and
// nothing is inserted.
CreatedProject createProject(TfrmUniversal &db, const NewProject &request)
{
    CreatedProject out;
    NewProject p = request;
    // Outside the transaction: a claim holds even when the creation fails, and a cluster
    // certifies it on its own.
    const auto number = claimProjectNumber(db, request, out.messages);
    if (!number)
        return out;
    std::tie(p.pnum, p.name) = *number;
    out.pnum = p.pnum;
    out.name = p.name;
    return db.repeatOnConflict([&] { return insertProject(db, p, out); });
}

// Copies every line of project from into project to through two RowEditors. Each copy gets every
// column except rec_no, with project_no set to to. A failed load of either side returns one
// message; a line that fails to post is reverted and reported. An empty result means every line
// posted.
QStringList copyProjectLines(TfrmUniversal &db, int from, int to)
{
    RowEditor source(db, QStringLiteral("orv_projecthardware"));
    if (!source.load(QStringLiteral("SELECT * FROM `orv_projecthardware` WHERE `project_no`=") + QString::number(from) +
                     QLatin1Char(';')))
        return {QStringLiteral("Ошибка копирование оборудования из старого в новый проект [2]")};
    RowEditor target(db, QStringLiteral("orv_projecthardware"));
    if (!target.load(QStringLiteral("SELECT * FROM `orv_projecthardware` WHERE `project_no`=") + QString::number(to) +
                     QLatin1Char(';')))
        return {QStringLiteral("Ошибка копирование оборудования из старого в новый проект [2]")};
    QStringList messages;
    // rec_no is skipped, so a copy does not carry the source line's key.
    const int key = source.column(QStringLiteral("rec_no"));
    const int project = source.column(QStringLiteral("project_no"));
    for (int r = 0; r < source.rowCount(); ++r) {
        const int row = target.append();
        for (int c = 0; c < source.columnCount(); ++c) {
            if (c == key)
                continue;
            // Source column indexes are used on the target because both sides load SELECT * from
            // the same table.
            target.setValue(row, c, c == project ? QVariant(to) : source.value(r, c));
        }
        // A line that fails is reported once and copying goes on with the next.
        if (target.post(row) != StoreStatus::Ok) {
            messages << QStringLiteral("Ошибка копирование оборудования из старого в новый проект [1]");
            target.revert(row);
        }
    }
    return messages;
}

namespace {

// The alias of the extra column that loadProjectHeader reads, kept out of the header's stored
// values.
const QString CustomerRecNoColumn = QStringLiteral("customer_rec_no_");

// The customer's rec_no as customerRecNo() finds it, as a value of a statement.
QString customerRecNoValue(TfrmUniversal &db, const QString &name)
{
    // The lowest rec_no among customers with exactly that name and no parent (NULL or below 1). It
    // is NULL when there is none, and toInt reads that as 0.
    return QStringLiteral("(SELECT `rec_no` FROM `orv_customers` WHERE `name`=") + db.q(name) +
           QStringLiteral(" AND (`parentcustomer` IS NULL OR `parentcustomer`<1) ORDER BY `rec_no` LIMIT 1)");
}

} // namespace

// A key that matches no row is a conflict. The header gets its named fields, and the customer's
// key comes from the aliased column.
StoreResult<ProjectHeader> loadProjectHeader(TfrmUniversal &db, int recNo, const QString &customer)
{
    // The project window needs both on opening: one statement, one wait for the server.
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT *, ") + customerRecNoValue(db, customer) + QStringLiteral(" AS `") +
                        CustomerRecNoColumn + QStringLiteral("` FROM `orv_projects` WHERE `rec_no`=") + QString::number(recNo) + QLatin1Char(';')))
        return StoreError::fromDb(db);
    if (!q.next())
        return StoreError::conflict();
    const QSqlRecord r = q.record();
    const auto text = [&](const char *column) { return q.value(r.indexOf(QLatin1String(column))).toString(); };
    ProjectHeader h;
    h.name = text("name");
    h.dateupdate = dateOf(q.value(r.indexOf(QStringLiteral("dateupdate"))));
    h.state = text("state");
    h.desc = text("desc");
    h.info = text("info");
    h.placement = text("placement");
    h.delivery_how = text("delivery_how");
    h.delivery_period = text("delivery_period");
    h.owner_customer_jur = text("owner_customer_jur");
    h.owner_customer_manager = text("owner_customer_manager");
    h.owner_customer_director = text("owner_customer_director");
    h.dogovor_no = text("dogovor_no");
    h.payment_how = text("payment_how");
    h.cursUSD = q.value(r.indexOf(QStringLiteral("cursUSD"))).toDouble();
    h.cursEUR = q.value(r.indexOf(QStringLiteral("cursEUR"))).toDouble();
    h.datestart = dateOf(q.value(r.indexOf(QStringLiteral("datestart"))));
    h.dateend = dateOf(q.value(r.indexOf(QStringLiteral("dateend"))));
    h.dateprotect = dateOf(q.value(r.indexOf(QStringLiteral("dateprotect"))));
    // stored keeps every column of the row as read, except the added alias.
    for (int c = 0; c < r.count(); ++c)
        if (r.fieldName(c) != CustomerRecNoColumn)
            h.stored.insert(r.fieldName(c), q.value(c));
    h.customerRecNo = q.value(r.indexOf(CustomerRecNoColumn)).toInt();
    return h;
}

// The same lookup as in the header; the result is 0 when no customer without a parent has the
// name.
int customerRecNo(TfrmUniversal &db, const QString &name)
{
    return db.scalar(QStringLiteral("SELECT ") + customerRecNoValue(db, name)).toInt();
}

StoreResult<> updateProjectHeader(TfrmUniversal &db, int recNo, const QVariantMap &expected, const QVariantMap &changes)
{
    // expected and changes both map column names to values for the row with this rec_no in
    // orv_projects.
    return updateIfUnchanged(db, QStringLiteral("orv_projects"), QStringLiteral("rec_no"), recNo, expected, changes);
}

// Sets both marks to the server's now() in one transaction that is retried on conflict. A failed
// statement or commit returns the transaction's error.
StoreResult<> UpdateProject(TfrmUniversal &db, int recNo, int customerRecNo)
{
    // Both marks or neither: the customer's "last project change" follows the project's.
    return db.repeatOnConflict([&]() -> StoreResult<> {
        Transaction tx(db);
        if (db.execute(QStringLiteral("UPDATE `orv_projects` SET `dateupdate`=now() WHERE rec_no=") + QString::number(recNo)) < 0 ||
            db.execute(QStringLiteral("UPDATE `orv_customers` SET `updateproject`=now() WHERE rec_no=") +
                       QString::number(customerRecNo)) < 0 ||
            !tx.commit())
            return StoreError::fromTransaction(db, tx);
        return {};
    });
}

// Lines first, then the row, then the log entry, all in one transaction retried on conflict. A key
// that matches no row still returns success, since only a result below 0 counts as failure.
StoreResult<> deleteProject(TfrmUniversal &db, int recNo)
{
    const QString n = QString::number(recNo);
    const QString failed = QStringLiteral("Не удалось удалить проект: ");
    // Lines, row and log entry go together: a project never loses its lines but stays.
    return db.repeatOnConflict([&]() -> StoreResult<> {
        Transaction tx(db);
        if (db.execute(QStringLiteral("DELETE FROM `orv_projecthardware` WHERE `project_no`=") + n) < 0 ||
            db.execute(QStringLiteral("DELETE FROM `orv_projects` WHERE `rec_no`=") + n) < 0)
            return StoreError::failed(failed + db.lastError());
        if (const StoreResult<> logged = AddLog(db, QStringLiteral("projects"), recNo, QStringLiteral("DELETE")); !logged)
            return logged.error();
        if (!tx.commit())
            return StoreError::failed(failed + tx.error());
        return {};
    });
}
