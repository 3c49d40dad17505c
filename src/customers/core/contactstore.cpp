/*
 * Reads and writes a customer's contact persons in orv_customerdetail and its legal entities in
 * orv_customers, and holds the e-mail check of the contact dialog. Edits and deletes compare
 * against the row as the caller read it: the statement matches only while the chosen columns still
 * hold those values, and no match comes back as a conflict. Contact writes open a Transaction
 * inside db.repeatOnConflict and commit only after withContactLog has added their audit entry.
 * Legal-entity writes use no transaction and add no audit entry. Every insert and update sets
 * owner to the session's user.
 */
#include "contactstore.h"

#include "auditlog.h"
#include "customerstore.h"
#include "frmuniversal.h"
#include "session.h"

#include <QSqlQuery>

namespace {

// Deletes the row provided every column of `expected` still holds the value read.
StoreResult<> deleteIfUnchanged(TfrmUniversal &db, const QString &table, int recNo, const QVariantMap &expected)
{
    // The row key is bound as :key, and each expected column gets a numbered placeholder o0, o1, …
    // so a column name never becomes a placeholder name.
    QVariantMap binds{{QStringLiteral("key"), recNo}};
    QStringList terms{QStringLiteral("`rec_no`=:key")};
    int n = 0;
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it, ++n) {
        // <=> is MySQL's NULL-safe equality, so a column read as NULL matches only while it is
        // still NULL. Example: expected {email, name} (QVariantMap iterates in key order) gives
        // "`rec_no`=:key AND `email` <=> :o0 AND `name` <=> :o1".
        terms << QLatin1Char('`') + it.key() + QStringLiteral("` <=> :o%1").arg(n);
        binds.insert(QStringLiteral("o%1").arg(n), it.value());
    }
    // The result of execute is read as the count of matched rows: below zero is a database error,
    // and zero means the row no longer holds the values read or is gone.
    const int matched = db.execute(
        QStringLiteral("DELETE FROM `%1` WHERE %2;").arg(table, terms.join(QStringLiteral(" AND "))), binds);
    if (matched < 0)
        return StoreError::fromDb(db);
    if (matched == 0)
        return StoreError::conflict();
    return {};
}

// Copies only the listed columns. A column absent from row is still inserted, holding a default
// QVariant.
QVariantMap picked(const QVariantMap &row, const QStringList &columns)
{
    QVariantMap out;
    for (const QString &c : columns)
        out.insert(c, row.value(c));
    return out;
}

// owner is read from the session at call time, so an update also hands the contact to the current
// user.
QVariantMap contactValues(const ContactFields &f)
{
    return {{QStringLiteral("name"), f.name},       {QStringLiteral("user_job"), f.user_job},
            {QStringLiteral("email"), f.email},     {QStringLiteral("phone_1"), f.phone_1},
            {QStringLiteral("phone_2"), f.phone_2}, {QStringLiteral("comment"), f.comment},
            {QStringLiteral("web"), f.web},         {QStringLiteral("owner"), session().username}};
}

// parentcustomer is not part of these values; saveJur adds it on insert only, so an update never
// moves a legal entity to another customer.
QVariantMap jurValues(const JurFields &f)
{
    return {{QStringLiteral("name_uri"), f.name_uri},
            {QStringLiteral("user_fio"), f.user_fio},
            {QStringLiteral("user_job"), f.user_job},
            {QStringLiteral("phone_1"), f.phone_1},
            {QStringLiteral("phone_2"), f.phone_2},
            {QStringLiteral("email"), f.email},
            {QStringLiteral("web"), f.web},
            {QStringLiteral("address_line_1"), f.address_line_1},
            {QStringLiteral("address_line_2"), f.address_line_2},
            {QStringLiteral("inn"), f.inn},
            {QStringLiteral("kpp"), f.kpp},
            {QStringLiteral("bank"), f.bank},
            {QStringLiteral("comment"), f.comment},
            {QStringLiteral("owner"), session().username}};
}

// INSERT of the values; the new row's rec_no, 0 on failure.
int insertRow(TfrmUniversal &db, const QString &table, const QVariantMap &values)
{
    // Column names and placeholder names both come from the map keys, and both lists follow the
    // map's key order, so column i always pairs with placeholder i.
    QStringList columns, placeholders;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        columns << QLatin1Char('`') + it.key() + QLatin1Char('`');
        placeholders << QLatin1Char(':') + it.key();
    }
    if (db.execute(QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3);")
                       .arg(table, columns.join(QLatin1Char(',')), placeholders.join(QLatin1Char(','))),
                   values) < 0)
        return 0;
    // LAST_INSERT_ID is per connection and gives this insert's key. A failed or empty scalar
    // converts to 0, which callers treat as failure.
    return db.scalar(QStringLiteral("SELECT LAST_INSERT_ID();")).toInt();
}

// The write and the contact's audit entry together; a failed entry undoes the write.
StoreResult<> withContactLog(TfrmUniversal &db, Transaction &tx, const StoreResult<> &write, int recNo,
                             const QString &action)
{
    // A failed write is returned as it is, with no audit entry and no commit.
    if (!write.ok())
        return write;
    // The audit entry is added before the commit, so the write and its log entry are committed
    // together or not at all.
    if (const StoreResult<> logged = AddLog(db, QStringLiteral("contacts"), recNo, action); !logged)
        return logged;
    if (!tx.commit())
        return StoreError::fromTransaction(db, tx);
    return {};
}

// The customer is bound to :c, the only placeholder the callers' SQL uses.
StoreResult<QStringList> column(TfrmUniversal &db, const QString &sql, int customer)
{
    return readTexts(db, sql, {{QStringLiteral("c"), customer}});
}

} // namespace

bool IsValidEmail(const QString &s)
{
    const qsizetype n = s.size();
    const qsizetype a = s.indexOf(QLatin1Char('@')) + 1; // positions from 1, 0 when absent
    const qsizetype d = s.indexOf(QLatin1Char('.')) + 1;
    const qsizetype length = n - d + 1;
    const QString t = length > 0 ? s.mid(a, length) : QString();
    if (t.contains(QLatin1Char('@')) || n < 5)
        return false;
    if (a == 0 || a == 1 || a == n || a == n - 1 || a == n - 2 || a == n - 3)
        return false;
    return !(d == 0 || d == 1 || d == n || d == n - 1);
}

// The order matches ContactFields and contactFieldsFrom. The same list picks the columns compared
// on update and delete.
QStringList contactColumns()
{
    return {QStringLiteral("name"),    QStringLiteral("user_job"), QStringLiteral("email"),
            QStringLiteral("phone_1"), QStringLiteral("phone_2"),  QStringLiteral("comment"),
            QStringLiteral("web")};
}

// A column missing from row converts to an empty string.
ContactFields contactFieldsFrom(const QVariantMap &row)
{
    const auto t = [&row](const char *c) { return row.value(QLatin1String(c)).toString(); };
    return {t("name"), t("user_job"), t("email"), t("phone_1"), t("phone_2"), t("comment"), t("web")};
}

// parent links the new contact to the customer. A rec_no of 0 or less is reported as a database
// error before any audit entry is written.
StoreResult<int> insertContact(TfrmUniversal &db, int customer, const ContactFields &f)
{
    return db.repeatOnConflict([&]() -> StoreResult<int> {
        Transaction tx(db);
        QVariantMap values = contactValues(f);
        values.insert(QStringLiteral("parent"), customer);
        const int recNo = insertRow(db, QStringLiteral("orv_customerdetail"), values);
        if (recNo <= 0)
            return StoreError::fromDb(db);
        // An empty, successful write result is passed, so withContactLog only adds the "INSERT"
        // entry and commits.
        if (const StoreResult<> w = withContactLog(db, tx, {}, recNo, QStringLiteral("INSERT")); !w)
            return w.error();
        return recNo;
    });
}

// The seven contact columns plus owner, as read in before, form the expected state;
// contactValues(f) gives the new values, including the new owner.
StoreResult<> updateContact(TfrmUniversal &db, int recNo, const QVariantMap &before, const ContactFields &f)
{
    return db.repeatOnConflict([&]() -> StoreResult<> {
        Transaction tx(db);
        const StoreResult<> w =
            updateIfUnchanged(db, QStringLiteral("orv_customerdetail"), QStringLiteral("rec_no"), recNo,
                              picked(before, contactColumns() << QStringLiteral("owner")), contactValues(f));
        return withContactLog(db, tx, w, recNo, QStringLiteral("EDIT"));
    });
}

// The delete compares the same eight columns as updateContact.
StoreResult<> deleteContact(TfrmUniversal &db, int recNo, const QVariantMap &before)
{
    return db.repeatOnConflict([&]() -> StoreResult<> {
        Transaction tx(db);
        const StoreResult<> w = deleteIfUnchanged(db, QStringLiteral("orv_customerdetail"), recNo,
                                                  picked(before, contactColumns() << QStringLiteral("owner")));
        return withContactLog(db, tx, w, recNo, QStringLiteral("DELETE"));
    });
}

StoreResult<QStringList> contactNames(TfrmUniversal &db, int customer)
{
    return column(
        db, QStringLiteral("SELECT `name` FROM `orv_customerdetail` WHERE `parent`=:c ORDER BY `name`;"),
        customer);
}

// The customer number is put into the SQL text itself, so the bind map is empty.
SqlStatement customerContactsQuery(int customer)
{
    return {QStringLiteral("SELECT * FROM `orv_customerdetail` WHERE `parent`=") + QString::number(customer) +
                QLatin1Char(';'),
            {}};
}

ListSpec projectContactSpec()
{
    ListSpec spec;
    spec.table = QStringLiteral("orv_customerdetail");
    // The grid has four columns; each is marked not sortable right after it is appended.
    for (const auto &[field, title, width] :
         {std::tuple{"name", "Фамилия Имя Отчество", 200}, std::tuple{"email", "EMail", 150},
          std::tuple{"phone_1", "Телефон рабочий", 120}, std::tuple{"phone_2", "Телефон мобильный", 120}}) {
        spec.columns.append({QString::fromLatin1(field), QString::fromUtf8(title), width});
        spec.columns.last().sortable = false;
    }
    return spec;
}

QStringList jurColumns()
{
    return {QStringLiteral("name_uri"),
            QStringLiteral("user_fio"),
            QStringLiteral("user_job"),
            QStringLiteral("phone_1"),
            QStringLiteral("phone_2"),
            QStringLiteral("email"),
            QStringLiteral("web"),
            QStringLiteral("address_line_1"),
            QStringLiteral("address_line_2"),
            QStringLiteral("inn"),
            QStringLiteral("kpp"),
            QStringLiteral("bank"),
            QStringLiteral("comment")};
}

JurFields jurFieldsFrom(const QVariantMap &row)
{
    const auto t = [&row](const char *c) { return row.value(QLatin1String(c)).toString(); };
    return {t("name_uri"), t("user_fio"), t("user_job"),       t("phone_1"),        t("phone_2"),
            t("email"),    t("web"),      t("address_line_1"), t("address_line_2"), t("inn"),
            t("kpp"),      t("bank"),     t("comment")};
}

// With jurRecNo of 0 or less a new row is inserted with parentcustomer set to the customer, and
// its rec_no is returned.
StoreResult<int> saveJur(TfrmUniversal &db, int customer, int jurRecNo, const QVariantMap &loaded,
                         const JurFields &f)
{
    if (jurRecNo <= 0) {
        QVariantMap values = jurValues(f);
        values.insert(QStringLiteral("parentcustomer"), customer);
        const int recNo = insertRow(db, QStringLiteral("orv_customers"), values);
        if (recNo <= 0)
            return StoreError::fromDb(db);
        return recNo;
    }
    // A row that was not there when the dialog opened cannot be written over.
    if (loaded.isEmpty())
        return StoreError::conflict();
    // parentcustomer is neither compared nor written here. On success the unchanged jurRecNo is
    // returned.
    const StoreResult<> w =
        updateIfUnchanged(db, QStringLiteral("orv_customers"), QStringLiteral("rec_no"), jurRecNo,
                          picked(loaded, jurColumns() << QStringLiteral("owner")), jurValues(f));
    if (!w)
        return w.error();
    return jurRecNo;
}

StoreResult<> deleteJur(TfrmUniversal &db, int recNo, const QVariantMap &before)
{
    // A row whose parentcustomer is 0, NULL or missing is the customer's own row. It is refused
    // with an empty-message failure before any statement runs.
    if (before.value(QStringLiteral("parentcustomer")).toInt() <= 0)
        return StoreError::failed(QString());
    // parentcustomer is also part of the expected values, so a row moved to another customer since
    // it was read is not deleted.
    return deleteIfUnchanged(
        db, QStringLiteral("orv_customers"), recNo,
        picked(before, jurColumns() << QStringLiteral("owner") << QStringLiteral("parentcustomer")));
}

StoreResult<QStringList> jurNames(TfrmUniversal &db, int customer)
{
    // :c appears twice and is bound once, covering the customer's own row and its legal entities.
    return column(
        db,
        QStringLiteral("SELECT `name_uri` FROM `orv_customers` WHERE `rec_no`=:c OR `parentcustomer`=:c "
                       "ORDER BY `name_uri`;"),
        customer);
}

int projectJurRow(TfrmUniversal &db, int customer, const QString &jurName)
{
    // The ORDER BY puts an exact legal-name match first (<=> yields 1), ahead of a match on the
    // customer's own name. Ties go to the lowest rec_no.
    QSqlQuery q;
    // The customer's own rows only: a name that another customer happens to carry is not this one.
    if (!db.exec(q,
                 QStringLiteral(
                     "SELECT `rec_no` FROM `orv_customers` WHERE (`rec_no`=:c OR `parentcustomer`=:c) AND "
                     "(`name_uri`=:n OR (`rec_no`=:c AND `name`=:n)) ORDER BY `name_uri`<=>:n DESC, `rec_no` "
                     "LIMIT 1;"),
                 {{QStringLiteral("c"), customer}, {QStringLiteral("n"), jurName}}))
        return -1;
    // Returns 0 when no row matches; exec failing already returned -1.
    return q.next() ? q.value(0).toInt() : 0;
}
