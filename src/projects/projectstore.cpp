/*
 * Builds and runs the SQL behind the project list and the project records, all through one
 * TfrmUniversal connection. Filter helpers turn a ProjectListFilter into a WHERE clause, and the
 * list and key queries wrap that clause with an ORDER BY. Query functions map result rows into
 * ProjectKey, ProjectRow or ProjectHeader values, and return an empty optional when the statement
 * fails. Creating a project inserts a row holding only its name, reads the new key back with
 * LAST_INSERT_ID, sets every other column with its own UPDATE, and can then copy another project's
 * equipment lines. Deleting removes a project's lines before the project row, then writes to the
 * audit log.
 */
#include "projectstore.h"

#include "auditlog.h"
#include "frmuniversal.h"
#include "roweditor.h"
#include "sqltext.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Runs sql and returns the first column of every row as text, skipping empty values. A failed
// statement and one with no usable rows both return an empty list, so a caller that must tell them
// apart passes ok to receive whether the statement ran.
QStringList nonEmpty(TfrmUniversal &db, const QString &sql, bool *ok = nullptr)
{
    QStringList out;
    QSqlQuery q;
    const bool done = db.exec(q, sql);
    if (ok)
        *ok = done;
    if (done) {
        while (q.next()) {
            const QString v = q.value(0).toString();
            if (!v.isEmpty())
                out << v;
        }
    }
    return out;
}

// A NULL column becomes an invalid QDate, so callers can use isValid() to test for "no date".
QDate dateOf(const QVariant &v)
{
    return v.isNull() ? QDate() : v.toDate();
}

} // namespace

// Returns an empty string for unrestricted filters, so callers must check restricted before
// appending "AND". A restricted user matches owner_manager by login, and also by full name when
// that is set and differs. For example, login L and name N give "(`owner_manager`='L' OR
// `owner_manager`='N')".
QString managerCondition(TfrmUniversal &db, const ProjectListFilter &f)
{
    if (!f.restricted)
        return {};
    // An empty full name, or one equal to the login, would only repeat the login test, so the
    // single comparison is enough.
    if (f.restrictedFio.isEmpty() || f.restrictedFio == f.restrictedLogin)
        return QStringLiteral("`owner_manager`=") + db.q(f.restrictedLogin);
    return QStringLiteral("(`owner_manager`=") + db.q(f.restrictedLogin) + QStringLiteral(" OR `owner_manager`=") +
           db.q(f.restrictedFio) + QLatin1Char(')');
}

QString projectListWhere(TfrmUniversal &db, const ProjectListFilter &f)
{
    // The fixed first condition lets every optional part below be appended with a leading AND,
    // whichever parts are present. The date range bounds dateupdate at both ends, inclusive.
    QString w = QStringLiteral("WHERE `rec_no`>-1 ");
    if (f.dateFilter)
        w += QStringLiteral(" AND `dateupdate`>=") + db.q(DateTimeForSQL(f.start)) + QStringLiteral(" AND `dateupdate`<=") +
             db.q(DateTimeForSQL(f.end));
    if (!f.name.isEmpty())
        w += QStringLiteral(" AND `name` LIKE ") + db.qLike(f.name);
    if (!f.customers.isEmpty())
        w += QStringLiteral(" AND `owner_customer` LIKE ") + db.qLike(f.customers);
    if (!f.state.isEmpty())
        w += QStringLiteral(" AND `state` LIKE ") + db.qLike(f.state);
    // A restricted filter ignores f.manager completely, so choosing a manager cannot widen a
    // restricted user's list beyond their own projects.
    if (f.restricted)
        w += QStringLiteral(" AND ") + managerCondition(db, f);
    else if (!f.manager.isEmpty())
        w += QStringLiteral(" AND `owner_manager`=") + db.q(f.manager);
    return w;
}

namespace {

// Descending and Ascending sort by the given column. None falls through the switch to the default
// order, most recently updated first.
QString listOrder(const QString &sortColumn, SortMarker marker)
{
    switch (marker) {
    case SortMarker::Descending:
        return QStringLiteral(" ORDER BY `") + sortColumn + QStringLiteral("` DESC");
    case SortMarker::Ascending:
        return QStringLiteral(" ORDER BY `") + sortColumn + QStringLiteral("`");
    case SortMarker::None:
        break;
    }
    return QStringLiteral(" ORDER BY `dateupdate` desc");
}

} // namespace

// where is pasted in as given, so it must be empty or begin with WHERE, as projectListWhere's
// result does.
QString projectListQuery(const QString &where, const QString &sortColumn, SortMarker marker)
{
    return QStringLiteral("SELECT * FROM `orv_projects` ") + where + listOrder(sortColumn, marker) + QLatin1Char(';');
}

// Uses the same filter and order as projectListQuery but returns only key and name. It pairs with
// queryProjectsByKeys, which fetches the full rows for a chosen list of keys.
QString projectKeysQuery(const QString &where, const QString &sortColumn, SortMarker marker)
{
    return QStringLiteral("SELECT `rec_no`,`name` FROM `orv_projects` ") + where + listOrder(sortColumn, marker) +
           QLatin1Char(';');
}

std::optional<QList<ProjectKey>> queryProjectKeys(TfrmUniversal &db, const QString &sql)
{
    QSqlQuery q;
    if (!db.exec(q, sql))
        return std::nullopt;
    QList<ProjectKey> keys;
    // size() is -1 when the driver cannot report a row count, so memory is reserved only for a
    // positive count.
    if (q.size() > 0)
        keys.reserve(q.size());
    while (q.next())
        keys.append({q.value(0).toInt(), q.value(1).toString()});
    return keys;
}

// An empty key list returns an empty list without querying, because "IN ()" is not valid SQL. The
// keys are integers formatted by QString::number, so they need no quoting. No ORDER BY is given,
// so the rows need not follow the order of keys.
std::optional<QList<ProjectRow>> queryProjectsByKeys(TfrmUniversal &db, const QList<int> &keys)
{
    if (keys.isEmpty())
        return QList<ProjectRow>();
    QStringList list;
    for (int k : keys)
        list << QString::number(k);
    return queryProjects(db, QStringLiteral("SELECT * FROM `orv_projects` WHERE `rec_no` IN (") +
                                 list.join(QLatin1Char(',')) + QStringLiteral(");"));
}

std::optional<QList<ProjectRow>> queryProjects(TfrmUniversal &db, const QString &sql)
{
    QSqlQuery q;
    if (!db.exec(q, sql))
        return std::nullopt;
    // Column positions are looked up once from the record, so SELECT * works whatever the table's
    // column order. A column that is absent gets index -1, and q.value then returns an invalid
    // QVariant, which leaves that field empty.
    const QSqlRecord r = q.record();
    const int cRec = r.indexOf(QStringLiteral("rec_no")), cName = r.indexOf(QStringLiteral("name")),
              cStart = r.indexOf(QStringLiteral("datestart")), cEnd = r.indexOf(QStringLiteral("dateend")),
              cProtect = r.indexOf(QStringLiteral("dateprotect")), cUpdate = r.indexOf(QStringLiteral("dateupdate")),
              cCustomer = r.indexOf(QStringLiteral("owner_customer")), cManager = r.indexOf(QStringLiteral("owner_manager")),
              cDesc = r.indexOf(QStringLiteral("desc")), cState = r.indexOf(QStringLiteral("state")),
              cInfo = r.indexOf(QStringLiteral("info")), cCost = r.indexOf(QStringLiteral("cost"));
    QList<ProjectRow> rows;
    if (q.size() > 0)
        rows.reserve(q.size());
    while (q.next()) {
        ProjectRow p;
        p.rec_no = q.value(cRec).toInt();
        p.name = q.value(cName).toString();
        p.datestart = dateOf(q.value(cStart));
        p.dateend = dateOf(q.value(cEnd));
        p.dateprotect = dateOf(q.value(cProtect));
        p.dateupdate = dateOf(q.value(cUpdate));
        p.owner_customer = q.value(cCustomer).toString();
        p.owner_manager = q.value(cManager).toString();
        p.desc = q.value(cDesc).toString();
        p.state = q.value(cState).toString();
        p.info = q.value(cInfo).toString();
        p.cost = q.value(cCost).isNull() ? QString() : q.value(cCost).toString();
        rows.append(std::move(p));
    }
    return rows;
}

QStringList projectNameSuggestions(TfrmUniversal &db, const ProjectListFilter &f)
{
    // The trailing space is needed because the text appended next begins with GROUP without one.
    const QString where = f.restricted ? QStringLiteral("WHERE ") + managerCondition(db, f) + QLatin1Char(' ') : QString();
    return nonEmpty(db, QStringLiteral("SELECT `name` FROM `orv_projects` ") + where +
                            QStringLiteral("GROUP BY `name` ORDER BY `dateupdate`,`name`;"));
}

QStringList projectCustomerNames(TfrmUniversal &db, const ProjectListFilter &f)
{
    // The leading space is needed here because the FROM text before it has no trailing space.
    const QString where = f.restricted ? QStringLiteral(" WHERE ") + managerCondition(db, f) : QString();
    return nonEmpty(db, QStringLiteral("SELECT `owner_customer` FROM `orv_projects`") + where +
                            QStringLiteral(" GROUP BY `owner_customer` ORDER BY `owner_customer`;"));
}

QStringList fixedStages()
{
    // The third starts with a Latin C, as the stages stored over the years do.
    return {QStringLiteral("В работе"), QStringLiteral("Отправлено"), QStringLiteral("Cогласование с клиентом"),
            QStringLiteral("Сработало")};
}

// The fixed stages come first, in their own order, followed by stored states not already in the
// list. The contains test ignores letter case, so a stored state that differs from a fixed stage
// only in case is left out.
QStringList projectStateSuggestions(TfrmUniversal &db)
{
    QStringList out = fixedStages();
    for (const QString &s : nonEmpty(db, QStringLiteral("SELECT `state` FROM `orv_projects` GROUP BY `state` ORDER BY `state`;"))) {
        if (!out.contains(s, Qt::CaseInsensitive))
            out << s;
    }
    return out;
}

// Returns the distinct full names of users in either of the two groups. A failed statement gives
// nullopt rather than an empty list, which nonEmpty alone would not distinguish.
std::optional<QStringList> managerNames(TfrmUniversal &db)
{
    bool ok = false;
    const QStringList names =
        nonEmpty(db,
                 QStringLiteral("SELECT `user_fio` FROM `orv_users` WHERE `usergroup`=") + db.q(QStringLiteral("Менеджер")) +
                     QStringLiteral(" OR `usergroup`=") + db.q(QStringLiteral("Администратор")) +
                     QStringLiteral(" GROUP BY `user_fio` ORDER BY `user_fio`;"),
                 &ok);
    if (!ok)
        return std::nullopt;
    return names;
}

// The username is passed as a bound parameter. The first matching full name comes back through
// toString.
QString userFio(TfrmUniversal &db, const QString &username)
{
    return db.scalar(QStringLiteral("SELECT `user_fio` FROM `orv_users` WHERE `username`=:u LIMIT 1"),
                     {{QStringLiteral("u"), username}})
        .toString();
}

// True only when the statement ran and found a row with both this key and this name. A row renamed
// or deleted since it was read therefore gives false.
bool projectStillNamed(TfrmUniversal &db, int recNo, const QString &name)
{
    QSqlQuery q;
    return db.exec(q, QStringLiteral("SELECT * FROM `orv_projects` WHERE `rec_no`=") + QString::number(recNo) +
                          QStringLiteral(" AND `name`=") + db.q(name) + QLatin1Char(';')) &&
           q.next();
}

// Builds the name as "<pnum>-<code>". The code is the manager's country_code, or "NN" when no user
// row matches. pnum starts one above the largest pnum among this manager's projects. For example,
// a maximum of 41 with code C gives 42-C; if any project already has pnum 42 or the name 42-C, the
// next try is 43-C.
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
    const QVariant mx = db.scalar(QStringLiteral("SELECT MAX(`pnum`) as `mx` FROM `orv_projects` WHERE `owner_manager`=") +
                                  db.q(manager) + QLatin1Char(';'));
    // When the manager has no projects, MAX returns NULL and toInt gives 0, so the first number
    // proposed is 1.
    p.pnum = mx.toInt() + 1;
    p.name = QString::number(p.pnum) + QLatin1Char('-') + code;
    // The starting maximum covers only this manager, but the clash test checks pnum and name
    // across all projects, hence the loop. A failed statement also ends the loop, and the current
    // candidate is returned unchecked.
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

// Three outcomes: nullopt when the query fails, true when a project has this exact name, false
// when the name is free.
std::optional<bool> projectNameUsed(TfrmUniversal &db, const QString &name)
{
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT * FROM `orv_projects` WHERE `name`=") + db.q(name) + QLatin1Char(';')))
        return std::nullopt;
    return q.next();
}

// Reads the sale rate for each currency code. A failed query or a missing code leaves that field
// as ProjectRates initialised it.
ProjectRates currentRates(TfrmUniversal &db)
{
    ProjectRates r;
    const auto sale = [&db](const QString &code, double &field) {
        QSqlQuery q;
        if (db.exec(q, QStringLiteral("SELECT * FROM `orv_valuta` WHERE `valuta_code`=") + db.q(code)) && q.next())
            field = q.value(q.record().indexOf(QStringLiteral("valuta_sale"))).toDouble();
    };
    sale(QStringLiteral("USD"), r.usd);
    sale(QStringLiteral("EUR"), r.eur);
    return r;
}

// The state is always set to the first fixed stage. The first UPDATE that fails is reported with
// its full text and the rest are skipped. Project_no keeps the new key even then, so the row
// exists but is partly filled. An empty messages list means every step succeeded.
CreatedProject createProject(TfrmUniversal &db, const NewProject &p)
{
    CreatedProject out;
    if (db.execute(QStringLiteral("INSERT INTO `orv_projects` (`name`) VALUES(") + db.q(p.name) + QStringLiteral(");")) < 0) {
        out.messages << QStringLiteral("Ошибка frmOrderNew.ProjectAppend 2");
        return out;
    }
    // The key of the row just inserted on this connection: a number can repeat, the key cannot.
    const QVariant id = db.scalar(QStringLiteral("SELECT LAST_INSERT_ID();"));
    // An invalid or non-positive result means the new key is unknown, so no UPDATE is attempted on
    // a row that cannot be addressed.
    if (!id.isValid() || id.toInt() <= 0) {
        out.messages << QStringLiteral("Ошибка запроса frmOrderNew.ProjectAppend 3");
        return out;
    }
    out.Project_no = id.toInt();
    // The insert is logged as soon as the key is known, before the column updates run.
    AddLog(db, QStringLiteral("projects"), out.Project_no, QStringLiteral("INSERT"));

    const QString where = QStringLiteral(" WHERE `rec_no`=") + QString::number(out.Project_no) + QLatin1Char(';');
    const QStringList statements = {
        QStringLiteral("UPDATE `orv_projects` SET `desc`=") + db.q(p.desc) + where,
        QStringLiteral("UPDATE `orv_projects` SET `state`=") + db.q(QStringLiteral("В работе")) + where,
        QStringLiteral("UPDATE `orv_projects` SET `owner_manager`=") + db.q(p.manager) + where,
        QStringLiteral("UPDATE `orv_projects` SET `cursUSD`=") + FloatToMySQL(p.rates.usd) + where,
        QStringLiteral("UPDATE `orv_projects` SET `cursEUR`=") + FloatToMySQL(p.rates.eur) + where,
        QStringLiteral("UPDATE `orv_projects` SET `owner_customer`=") + db.q(p.customer) + where,
        QStringLiteral("UPDATE `orv_projects` SET `pnum`=") + QString::number(p.pnum) + where,
        QStringLiteral("UPDATE `orv_projects` SET `datestart`=") + db.q(DateTimeForSQL(p.datestart)) + where,
        QStringLiteral("UPDATE `orv_projects` SET `dateend`=") + db.q(DateTimeForSQL(p.dateend)) + where,
        QStringLiteral("UPDATE `orv_projects` SET `dateprotect`=") + db.q(DateTimeForSQL(p.dateprotect)) + where,
    };
    for (const QString &s : statements) {
        if (db.execute(s) < 0) {
            out.messages << QStringLiteral("Ошибка запроса: ") + s;
            break;
        }
    }
    // A negative copyFrom means no source project. Otherwise the lines are copied even when an
    // UPDATE above failed, and the copy's messages are appended to the update messages.
    if (p.copyFrom >= 0)
        out.messages << copyProjectLines(db, p.copyFrom, out.Project_no);
    return out;
}

// Works with two RowEditor buffers over the same table. target is loaded with the destination's
// existing lines, and each source line is appended to it as a new row. If either load fails, a
// single message is returned and nothing is copied. An empty result means every line was copied.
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
    // The column positions are taken from source and also used for target. Both load SELECT * from
    // the same table, so the positions match.
    const int key = source.column(QStringLiteral("rec_no"));
    const int project = source.column(QStringLiteral("project_no"));
    for (int r = 0; r < source.rowCount(); ++r) {
        const int row = target.append();
        for (int c = 0; c < source.columnCount(); ++c) {
            if (c == key)
                continue;
            // rec_no is skipped so the database assigns a fresh key. project_no is replaced by the
            // destination key. Every other column is copied as it is.
            target.setValue(row, c, c == project ? QVariant(to) : source.value(r, c));
        }
        // A line that fails is reported once and copying goes on with the next.
        if (target.post(row) != RowEditor::Status::Ok) {
            messages << QStringLiteral("Ошибка копирование оборудования из старого в новый проект [1]");
            target.revert(row);
        }
    }
    return messages;
}

// Returns nullopt both when the statement fails and when no project has this key.
std::optional<ProjectHeader> loadProjectHeader(TfrmUniversal &db, int recNo)
{
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT * FROM `orv_projects` WHERE `rec_no`=") + QString::number(recNo) + QLatin1Char(';')) ||
        !q.next())
        return std::nullopt;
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
    // A missing or NULL rate converts to 0.0.
    h.cursUSD = q.value(r.indexOf(QStringLiteral("cursUSD"))).toDouble();
    h.cursEUR = q.value(r.indexOf(QStringLiteral("cursEUR"))).toDouble();
    h.datestart = dateOf(q.value(r.indexOf(QStringLiteral("datestart"))));
    h.dateend = dateOf(q.value(r.indexOf(QStringLiteral("dateend"))));
    h.dateprotect = dateOf(q.value(r.indexOf(QStringLiteral("dateprotect"))));
    // stored keeps every column's value by field name, the same shape updateProjectHeader takes as
    // expected.
    for (int c = 0; c < r.count(); ++c)
        h.stored.insert(r.fieldName(c), q.value(c));
    return h;
}

// Matches only top-level customers, those with no parent or a parent below 1, whose name is
// exactly this one. The lowest key wins when several match. The result is converted with toInt, so
// a result that is not a number gives 0.
int customerRecNo(TfrmUniversal &db, const QString &name)
{
    return db.scalar(QStringLiteral("SELECT `rec_no` FROM `orv_customers` WHERE `name`=:n "
                                    "AND (`parentcustomer` IS NULL OR `parentcustomer`<1) ORDER BY `rec_no` LIMIT 1"),
                     {{QStringLiteral("n"), name}})
        .toInt();
}

RowWrite updateProjectHeader(TfrmUniversal &db, int recNo, const QVariantMap &expected, const QVariantMap &changes)
{
    // Passes the table and its key column. What counts as unchanged is decided by
    // updateIfUnchanged.
    return updateIfUnchanged(db, QStringLiteral("orv_projects"), QStringLiteral("rec_no"), recNo, expected, changes);
}

// Sets the project's dateupdate and the customer's updateproject to the server's now(). Both
// statements' results are ignored.
void UpdateProject(TfrmUniversal &db, int recNo, int customerRecNo)
{
    db.execute(QStringLiteral("UPDATE `orv_projects` SET `dateupdate`=now() WHERE rec_no=") + QString::number(recNo));
    db.execute(QStringLiteral("UPDATE `orv_customers` SET `updateproject`=now() WHERE rec_no=") +
               QString::number(customerRecNo));
}

// Steps run in order: lines, then the project row, then the log. The first failing delete returns
// false and stops the later steps; otherwise the result is AddLog's.
bool deleteProject(TfrmUniversal &db, int recNo)
{
    const QString n = QString::number(recNo);
    if (db.execute(QStringLiteral("DELETE FROM `orv_projecthardware` WHERE `project_no`=") + n) < 0)
        return false;
    if (db.execute(QStringLiteral("DELETE FROM `orv_projects` WHERE `rec_no`=") + n) < 0)
        return false;
    return AddLog(db, QStringLiteral("projects"), recNo, QStringLiteral("DELETE"));
}
