/*
 * Reads and writes the customer tables and the group tree for the customer window, and builds the
 * SQL that the customer list and its tabs run. customerWhere assembles the list's conditions: the
 * listed rows, kind and owner, then either the search text in one of three modes or the chosen
 * groups. customerKeysQuery and customerKeysAmong wrap those conditions with an order whose ties
 * are broken by `rec_no`, so the server path and the index path give keys in the same order.
 * Writes run inside db.repeatOnConflict with a Transaction, and the edits pass what the user saw
 * as the expected values to updateIfUnchanged. withAudit adds the AddLog entry inside the same
 * transaction. The group helpers read `orv_customertree` and expand a group into itself and all
 * its descendants as a comma list.
 */
#include "customerstore.h"

#include "auditlog.h"
#include "formats.h"
#include "frmuniversal.h"
#include "rights.h"
#include "session.h"
#include "sqltext.h"

#include <QHash>
#include <QSet>

#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>

namespace {

// How AddLog's message for the user begins.
QString auditFailurePrefix()
{
    // messageOf shows the text of a Failed error only when it begins with this prefix, so this
    // text must stay equal to how AddLog's message begins, or audit failures stop reaching the
    // user.
    return QStringLiteral("Ошибка записи в логи: ");
}

// Gives a comma list of keys for an IN (…) clause, e.g. {3,7} gives "3,7". An empty list gives an
// empty text, which would leave "IN ()", so callers must pass at least one key.
QString numbers(const QList<int> &list)
{
    QStringList parts;
    parts.reserve(list.size());
    for (int n : list)
        parts << QString::number(n);
    return parts.join(QLatin1Char(','));
}

// Both a null value and one that does not convert to a valid date-time give an empty text, not the
// text of an invalid date.
QString dateTimeText(const QVariant &v, const QString &format)
{
    const QDateTime d = v.toDateTime();
    return v.isNull() || !d.isValid() ? QString() : d.toString(format);
}

// The first row of a statement, every column by name.
// The first row, or a conflict when there is none: the row the user saw is gone.
StoreResult<QVariantMap> firstRow(TfrmUniversal &db, const QString &sql, const QVariantMap &binds)
{
    QSqlQuery q;
    if (!db.exec(q, sql, binds))
        return StoreError::fromDb(db);
    if (!q.next())
        return StoreError::conflict();
    // Columns are keyed by field name, so if two columns share a name, the later one's value
    // replaces the earlier one's.
    QVariantMap row;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        row.insert(r.fieldName(i), q.value(i));
    return row;
}

// Returns a reference into spec.columns so the caller can set display or toolTip. The reference
// holds only until the next append, which is why each caller finishes with one column before
// adding another.
ListColumn &addColumn(ListSpec &spec, const char *field, const char *title, int width)
{
    spec.columns.append({QString::fromLatin1(field), QString::fromUtf8(title), width});
    return spec.columns.last();
}

// The statement of a tab: its own head, then the sort the user chose or the tab's default.
SqlStatement tabStatement(SqlStatement head, const QString &order, const QString &defaultOrder)
{
    // The order texts begin with a space, so they join the head directly. Example: head "SELECT *
    // FROM … WHERE `parent`=5" with an empty order gives "… WHERE `parent`=5 ORDER BY `name`
    // DESC;".
    head.sql += (order.isEmpty() ? defaultOrder : order) + QLatin1Char(';');
    return head;
}

// Writes `sql` and the audit entry of the row together; the entry's failure undoes the write.
StoreResult<> withAudit(TfrmUniversal &db, const std::function<StoreResult<>()> &write, const QString &table, int recNo,
                        const QString &action)
{
    // Each attempt opens its own Transaction and calls write again, so write must be safe to
    // repeat. A failed write or audit entry returns before commit.
    return db.repeatOnConflict([&]() -> StoreResult<> {
        Transaction tx(db);
        const StoreResult<> w = write();
        if (!w.ok())
            return w;
        if (const StoreResult<> logged = AddLog(db, table, recNo, action); !logged)
            return logged;
        if (!tx.commit())
            return StoreError::fromTransaction(db, tx);
        return {};
    });
}

} // namespace

// Lists the customer list's columns in display order with their titles and widths. Only the
// comment and updateproject columns format their value instead of showing it as read.
ListSpec customerListSpec()
{
    ListSpec spec;
    spec.table = QStringLiteral("orv_customers");
    spec.layoutGroup = QStringLiteral("Customers");
    addColumn(spec, "name", "Наименование", 250);
    addColumn(spec, "address_town", "Город", 130);
    addColumn(spec, "address_line_2", "Адрес", 220);
    addColumn(spec, "phone_1", "Телефон", 140);
    addColumn(spec, "kind", "Тип", 110);
    addColumn(spec, "owner", "Ответственный", 110);
    ListColumn &comment = addColumn(spec, "comment", "Примечания", 180);
    // simplified() folds line breaks and runs of spaces, so a multi-line comment fits one row; the
    // tooltip keeps the full text.
    comment.display = [](const ListRecord &r) { return r.text(QStringLiteral("comment")).simplified(); };
    comment.toolTip = [](const ListRecord &r) { return r.text(QStringLiteral("comment")); };
    addColumn(spec, "updateproject", "Живизна", 125).display = [](const ListRecord &r) {
        return dateTimeText(r.value(QStringLiteral("updateproject")), QStringLiteral("dd.MM.yyyy HH:mm"));
    };
    return spec;
}

namespace {

// The list's conditions besides the search text and the groups.
SqlStatement listedWhere(const CustomerFilter &f)
{
    SqlStatement w;
    // Legal-entity rows are never listed.
    w.sql = QStringLiteral("WHERE  (`parentcustomer`<1 OR `parentcustomer` is null) ");
    // An empty kind or owner adds no condition; the values are bound, not spliced into the text.
    if (!f.kind.isEmpty())
        w.sql += QStringLiteral(" AND `kind`=") + w.bind(f.kind);
    if (!f.owner.isEmpty())
        w.sql += QStringLiteral(" AND `owner`=") + w.bind(f.owner);
    return w;
}

// Ties broken by the key, as the list breaks them: the keys the index found and the server's own
// statement then come in the same order.
QString orderOrDefault(const QString &order)
{
    // Example: an empty order becomes " ORDER BY `name` DESC", which ends in DESC, so ", `rec_no`
    // DESC" is appended. " ORDER BY `address_town`" gets ", `rec_no` ASC". Only the last word is
    // checked, so " ORDER BY `name` DESC, `kind`" also gets ASC. An order that already names
    // `rec_no` is kept as it is.
    const QString o = order.isEmpty() ? QStringLiteral(" ORDER BY `name` DESC") : order;
    if (o.contains(QStringLiteral("`rec_no`")))
        return o;
    return o + (o.trimmed().endsWith(QStringLiteral(" DESC"), Qt::CaseInsensitive) ? QStringLiteral(", `rec_no` DESC")
                                                                                     : QStringLiteral(", `rec_no` ASC"));
}

} // namespace

SqlStatement customerWhere(const CustomerFilter &f)
{
    SqlStatement w = listedWhere(f);
    if (!f.search.isEmpty()) {
        // The pattern is bound once, and every LIKE term reuses the same placeholder s.
        const QString s = w.bind(likeContainsPattern(f.search));
        // Example: {name, name_uri} gives "`name` LIKE s OR `name_uri` LIKE s".
        const auto anyOf = [&s](const QStringList &columns) {
            QStringList terms;
            for (const QString &c : columns)
                terms << QLatin1Char('`') + c + QStringLiteral("` LIKE ") + s;
            return terms.join(QStringLiteral(" OR "));
        };
        // CustomerSearch describes its index as holding exactly the rows of this statement, so the
        // columns each mode searches here and the columns the index folds must change together.
        switch (f.searchKind) {
        case SearchKind::Names:
            // The customer's own legal name counts as its first legal entity's.
            w.sql +=
                QStringLiteral(" AND  (") + anyOf({QStringLiteral("name"), QStringLiteral("name_uri")}) +
                QStringLiteral(" OR  `rec_no` IN (SELECT `parentcustomer` FROM `orv_customers` WHERE (") +
                anyOf({QStringLiteral("name_uri")}) + QStringLiteral(" )) OR ") +
                anyOf({QStringLiteral("comment")}) + QStringLiteral(") ");
            break;
        // A customer matches on its own user_fio, or when its name equals the owner_customer of a
        // project that matches on name or on an owner field, or when one of its contact rows
        // (`parent`) matches on name, comment or user_fio.
        case SearchKind::Contacts:
            w.sql +=
                QStringLiteral(" AND  (") + anyOf({QStringLiteral("user_fio")}) +
                // CONCAT keeps the server from looking the projects up customer by customer
                // through their customer index: one pass over the projects is several times
                // faster on a large base, with the same result.
                QStringLiteral(
                    " OR  `name` IN (SELECT CONCAT(`owner_customer`) FROM `orv_projects` WHERE (") +
                anyOf({QStringLiteral("name"), QStringLiteral("owner_customer"),
                       QStringLiteral("owner_engineer"), QStringLiteral("owner_manager")}) +
                QStringLiteral(" )) OR  `rec_no` IN (SELECT `parent` FROM `orv_customerdetail` WHERE (") +
                anyOf({QStringLiteral("name"), QStringLiteral("comment"), QStringLiteral("user_fio")}) +
                QStringLiteral(" ))) ");
            break;
        // A customer matches when the email, either phone or either address line matches on the
        // customer itself or on any of its contacts; the contacts are also searched by user_fio.
        case SearchKind::Addresses: {
            const QStringList reached{QStringLiteral("email"), QStringLiteral("phone_1"),
                                      QStringLiteral("phone_2"), QStringLiteral("address_line_1"),
                                      QStringLiteral("address_line_2")};
            w.sql += QStringLiteral(" AND  (") + anyOf(reached) +
                     QStringLiteral(" OR  `rec_no` IN (SELECT `parent` FROM `orv_customerdetail` WHERE (") +
                     anyOf(reached + QStringList{QStringLiteral("user_fio")}) + QStringLiteral(" ))) ");
            break;
        }
        }
    } else {
        // The whole base is searched; without a search, the groups chosen in the tree.
        w.sql += QStringLiteral(" AND `parent` IN (") +
                 (f.templateList.isEmpty() ? QStringLiteral("-1") : f.templateList) + QStringLiteral(") ");
    }
    return w;
}

SqlStatement customerKeysQuery(const CustomerFilter &f, const QString &order)
{
    // This is the statement the server runs when the index cannot answer. customerKeysAmong shares
    // listedWhere and orderOrDefault with it, so both give keys in the same order.
    SqlStatement s = customerListSpec().keys(customerWhere(f), orderOrDefault(order));
    s.sql += QLatin1Char(';');
    return s;
}

// Uses the same CONCAT(`owner_customer`) IN link as the Contacts mode of customerWhere, so names
// are compared by the server's collation, not by the program. The project keys are spliced in by
// numbers(), so the list must not be empty.
QString customersNamedByProjects(const QList<int> &projects)
{
    // The server's own equality of names, as customerWhere's link of projects.
    return QStringLiteral("SELECT `rec_no` FROM `orv_customers` WHERE `name` IN (SELECT CONCAT(`owner_customer`) "
                          "FROM `orv_projects` WHERE `rec_no` IN (") +
           numbers(projects) + QStringLiteral("));");
}

// The search text and the group condition are replaced by the keys found, while kind, owner and
// the listed-rows rule still apply. Example: keys {3,7} add " AND `rec_no` IN (3,7) ".
SqlStatement customerKeysAmong(const CustomerFilter &f, const QList<int> &keys, const QString &order)
{
    SqlStatement w = listedWhere(f);
    w.sql += QStringLiteral(" AND `rec_no` IN (") + numbers(keys) + QStringLiteral(") ");
    SqlStatement s = customerListSpec().keys(w, orderOrDefault(order));
    s.sql += QLatin1Char(';');
    return s;
}

// The comparisons are strict. Example: a date 100 days old is not later than now−90 but is later
// than now−180, so it gives Yellow. A date exactly 90 days old is not Fresh. An invalid date gives
// Empty.
Liveliness livelinessOf(const QDateTime &d, const QDateTime &now)
{
    if (!d.isValid())
        return Liveliness::Empty;
    if (d > now.addDays(-90))
        return Liveliness::Fresh;
    if (d > now.addDays(-180))
        return Liveliness::Yellow;
    if (d > now.addDays(-270))
        return Liveliness::Red;
    return Liveliness::Old;
}

// Columns are found by name, so their order in `orv_customertree` does not matter. The values fill
// CustomerGroup as rec_no, parent, name and icon_no. byRecNo chooses between ordering by `rec_no`
// and by `icon_no`, with `name` second in both.
StoreResult<QList<CustomerGroup>> readCustomerGroups(TfrmUniversal &db, bool byRecNo)
{
    QSqlQuery q;
    if (!db.exec(q, byRecNo ? QStringLiteral("SELECT * FROM `orv_customertree` ORDER BY `rec_no`,`name`;")
                            : QStringLiteral("SELECT * FROM `orv_customertree` ORDER BY `icon_no`,`name`;")))
        return StoreError::fromDb(db);
    const QSqlRecord r = q.record();
    const int recNo = r.indexOf(QStringLiteral("rec_no")), parent = r.indexOf(QStringLiteral("parent")),
              name = r.indexOf(QStringLiteral("name")), icon = r.indexOf(QStringLiteral("icon_no"));
    QList<CustomerGroup> out;
    while (q.next())
        out.append({q.value(recNo).toInt(), q.value(parent).toInt(), q.value(name).toString(),
                    q.value(icon).toInt()});
    return out;
}

QString trashGroupName()
{
    return QStringLiteral("Корзина");
}

// Looks the group up by name, taking the lowest `rec_no` if there are several. If none exists, it
// inserts one at the top level (`parent` 0) and reads it back. Returns -1 when the insert fails or
// the row still cannot be read.
int ensureTrashGroup(TfrmUniversal &db)
{
    const QString select =
        QStringLiteral("SELECT `rec_no` FROM `orv_customertree` WHERE `name`=:n ORDER BY `rec_no` LIMIT 1;");
    const QVariantMap binds{{QStringLiteral("n"), trashGroupName()}};
    QVariant found = db.scalar(select, binds);
    if (!found.isValid()) {
        if (db.execute(QStringLiteral(
                           "INSERT INTO `orv_customertree` (`parent`,`name`,`icon_no`) VALUES(0,:n,1000);"),
                       binds) < 0)
            return -1;
        found = db.scalar(select, binds);
    }
    return found.isValid() ? found.toInt() : -1;
}

// Example: rows (2,1),(3,1),(4,2) and group 1 give out [1,2,3] after the first step and pending
// [3,2]. Taking 2 adds 4, and the result is [1,2,3,4]. A group without children gives just
// [group].
QList<int> subgroupList(const QList<std::pair<int, int>> &recNoParent, int group)
{
    QHash<int, QList<int>> children;
    for (const auto &[recNo, parent] : recNoParent)
        children[parent] << recNo;
    QList<int> out{group};
    QSet<int> seen{group};
    // Each group's children are appended together, then each child is expanded in turn.
    QList<int> pending{group};
    while (!pending.isEmpty()) {
        QList<int> kept;
        for (int kid : children.value(pending.takeLast())) {
            if (seen.contains(kid))
                continue; // a cycle in the data would never end
            seen.insert(kid);
            out << kid;
            kept << kid;
        }
        // Children are pushed in reverse, so takeLast expands the first child before its siblings.
        for (auto it = kept.crbegin(); it != kept.crend(); ++it)
            pending << *it;
    }
    return out;
}

// Returns the group and its descendants as a comma list such as "1,2,3,4", in the form
// customerWhere expects for templateList.
StoreResult<QString> collectSubgroups(TfrmUniversal &db, int group)
{
    // One read of the whole tree gives the same list as a query per group.
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT `rec_no`,`parent` FROM `orv_customertree`;")))
        return StoreError::fromDb(db);
    QList<std::pair<int, int>> rows;
    while (q.next())
        rows.append({q.value(0).toInt(), q.value(1).toInt()});
    return numbers(subgroupList(rows, group));
}

// Gives the same list from groups already read, without a query.
QString collectSubgroups(const QList<CustomerGroup> &groups, int group)
{
    QList<std::pair<int, int>> rows;
    rows.reserve(groups.size());
    for (const CustomerGroup &g : groups)
        rows.append({g.rec_no, g.parent});
    return numbers(subgroupList(rows, group));
}

// Returns -1 when the count cannot be read; 0 is a real count.
int countCustomers(TfrmUniversal &db, int group)
{
    const QVariant n = db.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_customers` WHERE `parent`=:g;"),
                                 {{QStringLiteral("g"), group}});
    return n.isValid() ? n.toInt() : -1;
}

int countSubgroups(TfrmUniversal &db, int group)
{
    const QVariant n = db.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_customertree` WHERE `parent`=:g;"),
                                 {{QStringLiteral("g"), group}});
    return n.isValid() ? n.toInt() : -1;
}

// A negative parent is stored as 0, the top level.
StoreResult<int> addCustomerGroup(TfrmUniversal &db, const QString &name, int parent)
{
    if (db.execute(QStringLiteral("INSERT INTO `orv_customertree` (`name`,`parent`) VALUES (:name,:parent);"),
                   {{QStringLiteral("name"), name}, {QStringLiteral("parent"), std::max(parent, 0)}}) < 0)
        return StoreError::fromDb(db);
    // LAST_INSERT_ID() belongs to this connection: a reconnect in between would answer 0.
    const QVariant id = db.scalar(QStringLiteral("SELECT LAST_INSERT_ID();"));
    // An unreadable or non-positive id is reported as a failure rather than returned.
    if (!id.isValid() || id.toInt() <= 0)
        return StoreError::failed(QStringLiteral("Номер новой группы не прочитан."), db.lastError());
    return id.toInt();
}

// The name the user saw is passed as the expected value and the new name as the change.
StoreResult<> renameCustomerGroup(TfrmUniversal &db, int recNo, const QString &before, const QString &name)
{
    return updateIfUnchanged(db, QStringLiteral("orv_customertree"), QStringLiteral("rec_no"), recNo,
                             {{QStringLiteral("name"), before}}, {{QStringLiteral("name"), name}});
}

// Deletes only the tree row; customers and subgroups whose `parent` is this group are not touched
// here.
StoreResult<> deleteCustomerGroup(TfrmUniversal &db, int recNo)
{
    return storeOk(db.execute(QStringLiteral("DELETE FROM `orv_customertree` WHERE `rec_no`=:g;"), {{QStringLiteral("g"), recNo}}) >= 0,
                   db);
}

// Returns the number of customers deleted. The trash number is spliced as a number.
StoreResult<int> emptyTrash(TfrmUniversal &db, int trash)
{
    const int deleted =
        db.execute(QStringLiteral("DELETE FROM `orv_customers` WHERE `parent`=") + QString::number(trash) + QLatin1Char(';'));
    if (deleted < 0)
        return StoreError::fromDb(db);
    return deleted;
}

// The query text is exposed on its own; customerKindNames runs it through readTexts, which skips
// empty names.
QString customerKindNamesQuery() { return QStringLiteral("SELECT `name` FROM `orv_customerkinds` ORDER BY `name`;"); }

// GROUP BY gives each username once, in name order.
QString userNamesQuery() { return QStringLiteral("SELECT `username` FROM `orv_users` GROUP BY `username` ORDER BY `username`;"); }

StoreResult<QStringList> customerKindNames(TfrmUniversal &db)
{
    return readTexts(db, customerKindNamesQuery(), {}, SkipTexts::Empty);
}

StoreResult<QStringList> userNames(TfrmUniversal &db) { return readTexts(db, userNamesQuery(), {}, SkipTexts::Empty); }

StoreResult<QVariantMap> customerRow(TfrmUniversal &db, int recNo)
{
    return firstRow(db, QStringLiteral("SELECT * FROM `orv_customers` WHERE `rec_no`=:n;"),
                    {{QStringLiteral("n"), recNo}});
}

// Copies the named columns of a list record into a map keyed by column name.
QVariantMap rowFrom(const ListRecord &record, const QStringList &columns)
{
    QVariantMap row;
    for (const QString &c : columns)
        row.insert(c, record.value(c));
    return row;
}

// Values go into CustomerFields in its member order: name, kind, email, phone_1, address_line_2,
// comment, web, address_town, address_oblast. A missing key becomes an empty text.
CustomerFields customerFieldsFrom(const QVariantMap &row)
{
    const auto t = [&row](const char *c) { return row.value(QLatin1String(c)).toString(); };
    return {t("name"),    t("kind"), t("email"),        t("phone_1"),       t("address_line_2"),
            t("comment"), t("web"),  t("address_town"), t("address_oblast")};
}

// The nine CustomerFields columns plus updateproject; saveCustomerCard takes its expected values
// from `before` under these names.
QStringList cardColumns()
{
    return {
        QStringLiteral("name"),         QStringLiteral("kind"),           QStringLiteral("email"),
        QStringLiteral("phone_1"),      QStringLiteral("address_line_2"), QStringLiteral("comment"),
        QStringLiteral("web"),          QStringLiteral("address_town"),   QStringLiteral("address_oblast"),
        QStringLiteral("updateproject")};
}

// Takes the first customer of the group by `rec_no` whose town is longer than three characters.
// Returns an empty TownRegion when there is none or the read fails.
TownRegion groupTownRegion(TfrmUniversal &db, int group)
{
    QSqlQuery q;
    // Characters, not bytes: a Cyrillic town of three letters is three characters long.
    if (!db.exec(
            q,
            QStringLiteral("SELECT `address_town`,`address_oblast` FROM `orv_customers` WHERE `parent`=:g "
                           "AND CHAR_LENGTH(`address_town`)>3 ORDER BY `rec_no` LIMIT 1;"),
            {{QStringLiteral("g"), group}}) ||
        !q.next())
        return {};
    return {q.value(0).toString(), q.value(1).toString()};
}

// The name is written to both `name` and `name_uri`, and the owner is the session's user. Each
// retry inserts again in a new transaction, and LAST_INSERT_ID is read on the same connection
// before the audit entry and the commit.
StoreResult<int> insertCustomer(TfrmUniversal &db, const CustomerFields &f, int group)
{
    const QString failed = QStringLiteral("Не удалось сохранить заказчика: ");
    return db.repeatOnConflict([&]() -> StoreResult<int> {
        Transaction tx(db);
        if (db.execute(
                QStringLiteral(
                    "INSERT INTO `orv_customers` (`name`,`name_uri`,`parent`,`owner`,`kind`,`email`,`phone_1`,"
                    "`address_line_2`,`comment`,`address_town`,`address_oblast`,`web`) VALUES (:name,:name,"
                    ":parent,:owner,:kind,:email,:phone,:address,:comment,:town,:oblast,:web);"),
                {{QStringLiteral("name"), f.name},
                 {QStringLiteral("parent"), group},
                 {QStringLiteral("owner"), session().username},
                 {QStringLiteral("kind"), f.kind},
                 {QStringLiteral("email"), f.email},
                 {QStringLiteral("phone"), f.phone_1},
                 {QStringLiteral("address"), f.address_line_2},
                 {QStringLiteral("comment"), f.comment},
                 {QStringLiteral("town"), f.address_town},
                 {QStringLiteral("oblast"), f.address_oblast},
                 {QStringLiteral("web"), f.web}}) < 0)
            return StoreError::failed(failed + db.lastError());
        const int recNo = db.scalar(QStringLiteral("SELECT LAST_INSERT_ID();")).toInt();
        if (recNo <= 0)
            return StoreError::failed(failed + db.lastError());
        if (const StoreResult<> logged = AddLog(db, QStringLiteral("customers"), recNo, QStringLiteral("INSERT")); !logged)
            return logged.error();
        if (!tx.commit())
            return StoreError::failed(failed + tx.error());
        return recNo;
    });
}

// The value saveCustomerCard stores in updateproject when the card has no valid date.
QDate emptyCardDate()
{
    return QDate(1899, 12, 30);
}

StoreResult<> saveCustomerCard(TfrmUniversal &db, int recNo, const QVariantMap &before, const CustomerFields &f,
                               const QDate &updateproject)
{
    // A column missing from `before` gives a null expected value.
    QVariantMap expected;
    for (const QString &c : cardColumns())
        expected.insert(c, before.value(c));
    // An invalid date is stored as emptyCardDate at midnight; a valid one is also stored at
    // midnight.
    const QDate day = updateproject.isValid() ? updateproject : emptyCardDate();
    const QVariantMap changes{{QStringLiteral("name"), f.name},
                              {QStringLiteral("kind"), f.kind},
                              {QStringLiteral("email"), f.email},
                              {QStringLiteral("phone_1"), f.phone_1},
                              {QStringLiteral("address_line_2"), f.address_line_2},
                              {QStringLiteral("comment"), f.comment},
                              {QStringLiteral("web"), f.web},
                              {QStringLiteral("address_town"), f.address_town},
                              {QStringLiteral("address_oblast"), f.address_oblast},
                              {QStringLiteral("updateproject"), QDateTime(day, QTime(0, 0))}};
    return updateIfUnchanged(db, QStringLiteral("orv_customers"), QStringLiteral("rec_no"), recNo, expected,
                             changes);
}

// Projects are matched by the customer's name, not its key. An invalid result from a failed read
// converts to 0.
int projectCount(TfrmUniversal &db, const QString &customerName)
{
    return db
        .scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projects` WHERE `owner_customer`=:n;"),
                {{QStringLiteral("n"), customerName}})
        .toInt();
}

// Changes one column, with an "EDIT" audit entry in the same transaction; `before` is passed as
// the expected value of that column.
StoreResult<> editCustomerColumn(TfrmUniversal &db, int recNo, const QString &column, const QVariant &before,
                                 const QVariant &after)
{
    return withAudit(
        db,
        [&] {
            return updateIfUnchanged(db, QStringLiteral("orv_customers"), QStringLiteral("rec_no"), recNo,
                                     {{column, before}}, {{column, after}});
        },
        QStringLiteral("customers"), recNo, QStringLiteral("EDIT"));
}

// An error of any kind other than Failed shows its own text. A Failed error shows its text only
// when the audit prefix begins it; otherwise the result is empty.
QString messageOf(const StoreError &error)
{
    if (error.kind() != StoreStatus::Failed || error.text().startsWith(auditFailurePrefix()))
        return error.text();
    return {};
}

QString refusedTrashDeletion()
{
    return QStringLiteral("Отказ. Удаление из корзины возможно только администратором");
}

// Example: with parent 5 and trash 9, `parent` is edited from 5 to 9 and the result is
// MovedToTrash. A customer already in the trash (parent 9), one without a group (parent 0), or a
// call with a negative trash takes the real delete, which needs Right::Extended.
StoreResult<DeleteOutcome> deleteCustomer(TfrmUniversal &db, int recNo, int parent, int trash)
{
    if (parent > 0 && trash >= 0 && parent != trash) {
        const StoreResult<> moved = editCustomerColumn(db, recNo, QStringLiteral("parent"), parent, trash);
        if (!moved)
            return moved.error();
        return DeleteOutcome::MovedToTrash;
    }
    if (!allowed(Right::Extended))
        return StoreError::refused(refusedTrashDeletion());
    const StoreResult<> w = withAudit(
        db,
        [&]() -> StoreResult<> {
            // Only the row the user saw: still in the trash, or still without a group.
            const int matched =
                db.execute(QStringLiteral("DELETE FROM `orv_customers` WHERE `rec_no`=:n AND "
                                          "(`parent` <=> :p OR (:p=0 AND `parent` IS NULL));"),
                           {{QStringLiteral("n"), recNo}, {QStringLiteral("p"), parent}});
            // A negative count is a database error. Zero rows means the customer is gone or has
            // moved since the user saw it, which is reported as a conflict.
            if (matched < 0)
                return StoreError::fromDb(db);
            if (matched == 0)
                return StoreError::conflict();
            return {};
        },
        QStringLiteral("customers"), recNo, QStringLiteral("DELETE"));
    if (!w)
        return w.error();
    return DeleteOutcome::Deleted;
}

// Lists the contact tab's columns; the comment column is shown on one line with the full text in
// its tooltip, as in the customer list.
ListSpec contactTabSpec()
{
    ListSpec spec;
    spec.table = QStringLiteral("orv_customerdetail");
    addColumn(spec, "user_job", "Должность", 150);
    addColumn(spec, "name", "Фамилия Имя Отчество", 220);
    addColumn(spec, "phone_1", "Телефон рабочий", 130);
    addColumn(spec, "phone_2", "Телефон мобильный", 130);
    addColumn(spec, "email", "EMail", 160);
    ListColumn &comment = addColumn(spec, "comment", "Примечания", 220);
    comment.display = [](const ListRecord &r) { return r.text(QStringLiteral("comment")).simplified(); };
    comment.toolTip = [](const ListRecord &r) { return r.text(QStringLiteral("comment")); };
    return spec;
}

// Lists the legal-entity tab's columns, read from `orv_customers`.
ListSpec jurTabSpec()
{
    ListSpec spec;
    spec.table = QStringLiteral("orv_customers");
    addColumn(spec, "name_uri", "Юридическое наименование", 420);
    addColumn(spec, "owner", "Создатель", 140);
    return spec;
}

ListSpec projectTabSpec()
{
    ListSpec spec;
    spec.table = QStringLiteral("orv_projects");
    // day() builds a display function for one date column; a null value shows as empty.
    const auto day = [](const char *field) {
        return [column = QString::fromLatin1(field)](const ListRecord &r) {
            const QVariant v = r.value(column);
            return v.isNull() ? QString() : formatDate(v.toDate());
        };
    };
    addColumn(spec, "name", "Номер", 90);
    addColumn(spec, "datestart", "Дата", 85).display = day("datestart");
    addColumn(spec, "owner_customer", "Покупатель", 180);
    addColumn(spec, "owner_manager", "Менеджер", 140);
    addColumn(spec, "desc", "Описание", 180);
    ListColumn &cost = addColumn(spec, "cost", "Сумма, руб", 110);
    cost.alignment = Qt::AlignRight | Qt::AlignVCenter;
    // The amount is read as text, converted to a double and formatted as money; a null value shows
    // as empty.
    cost.display = [](const ListRecord &r) {
        const QVariant v = r.value(QStringLiteral("cost"));
        return v.isNull() ? QString() : formatMoney(v.toString().toDouble());
    };
    addColumn(spec, "state", "Стадия", 110);
    ListColumn &info = addColumn(spec, "info", "Примечание", 180);
    info.display = [](const ListRecord &r) { return r.text(QStringLiteral("info")).simplified(); };
    info.toolTip = [](const ListRecord &r) { return r.text(QStringLiteral("info")); };
    addColumn(spec, "dateupdate", "Обновление", 90).display = day("dateupdate");
    return spec;
}

// The customer key is spliced as a number; the default order is by name, descending.
SqlStatement contactsQuery(int customer, const QString &order)
{
    return tabStatement(
        {QStringLiteral("SELECT * FROM `orv_customerdetail` WHERE `parent`=") + QString::number(customer),
         {}},
        order, QStringLiteral(" ORDER BY `name` DESC"));
}

// Selects the customer's own row together with the rows whose `parentcustomer` names it, i.e. its
// legal entities.
SqlStatement jursQuery(int customer, const QString &order)
{
    const QString c = QString::number(customer);
    return tabStatement({QStringLiteral("SELECT * FROM `orv_customers` WHERE `rec_no`=") + c +
                             QStringLiteral(" OR `parentcustomer`=") + c,
                         {}},
                        order, QStringLiteral(" ORDER BY `name_uri` DESC"));
}

// Projects are found by the customer's name, which is bound rather than spliced.
SqlStatement projectsQuery(const QString &customerName, const QString &order)
{
    SqlStatement s;
    s.sql = QStringLiteral("SELECT * FROM `orv_projects` WHERE `owner_customer`=") + s.bind(customerName);
    return tabStatement(s, order, QStringLiteral(" ORDER BY `owner_manager`,`rec_no`"));
}

// One name-to-index hash is shared by every record of the result, so each ListRecord keeps only
// its values. An empty result gives an empty list.
StoreResult<QList<ListRecord>> readRecords(TfrmUniversal &db, const SqlStatement &statement)
{
    QSqlQuery q;
    if (!db.exec(q, statement.sql, statement.binds))
        return StoreError::fromDb(db);
    const QSqlRecord r = q.record();
    auto index = std::make_shared<QHash<QString, int>>();
    for (int i = 0; i < r.count(); ++i)
        index->insert(r.fieldName(i), i);
    QList<ListRecord> out;
    while (q.next()) {
        QVariantList values;
        values.reserve(r.count());
        for (int i = 0; i < r.count(); ++i)
            values << q.value(i);
        out.append(ListRecord(index, std::move(values)));
    }
    return out;
}

// A conflict when that `rec_no` no longer has this project name, or no longer exists.
StoreResult<QVariantMap> projectStillThere(TfrmUniversal &db, int recNo, const QString &name)
{
    return firstRow(db, QStringLiteral("SELECT * FROM `orv_projects` WHERE `rec_no`=:n AND `name`=:name;"),
                    {{QStringLiteral("n"), recNo}, {QStringLiteral("name"), name}});
}
