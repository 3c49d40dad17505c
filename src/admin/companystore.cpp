/*
 * Stores the own companies of the `orv_companies` table: the list's columns, the search over its
 * keys, reading one row and writing or deleting it. valuesOf maps the eleven dialog fields onto
 * their columns and supplies both the column list for the search and the row snapshot and the
 * values written. companyRow fills a CompanyRow whose `stored` map saveCompany hands back to
 * storeRow, so a save is checked against the row as it was read. Every query runs on the
 * TfrmUniversal connection passed in.
 */
#include "companystore.h"

#include "frmuniversal.h"
#include "sqltext.h"
#include "storerow.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The column of each field. Being a QVariantMap, its keys come out sorted by name (address_line_1
// first, web last), whatever the order written here; valuesOf({}) is used only for that key list.
QVariantMap valuesOf(const CompanyFields &f)
{
    return {{QStringLiteral("name"), f.name},
            {QStringLiteral("kind"), f.kind},
            {QStringLiteral("address_line_2"), f.address_line_2},
            {QStringLiteral("address_line_1"), f.address_line_1},
            {QStringLiteral("phone_1"), f.phone_1},
            {QStringLiteral("web"), f.web},
            {QStringLiteral("email"), f.email},
            {QStringLiteral("inn"), f.inn},
            {QStringLiteral("kpp"), f.kpp},
            {QStringLiteral("bank"), f.bank},
            {QStringLiteral("comment"), f.comment}};
}

} // namespace

// owner is a list column though not a dialog field; saveCompany adds it to the written values.
ListSpec companiesListSpec()
{
    ListSpec spec;
    spec.table = QStringLiteral("orv_companies");
    spec.layoutGroup = QStringLiteral("Companies");
    const auto column = [](const char *field, const char *title, int width) {
        return ListColumn{QString::fromLatin1(field), QString::fromUtf8(title), width};
    };
    spec.columns = {column("name", "Наименование", 300), column("address_line_2", "Адрес", 350),
                    column("kind", "Код", 80), column("owner", "Создатель", 100)};
    return spec;
}

// One LIKE pattern is bound once and compared against all eleven field columns with OR, so a text
// found in any of them matches; owner is not searched. An empty search adds no WHERE, and `order`
// is appended as given, after the condition.
SqlStatement companiesKeysQuery(const QString &search, const QString &order)
{
    SqlStatement s;
    s.sql = QStringLiteral("SELECT `rec_no` FROM `orv_companies` ");
    if (!search.isEmpty()) {
        const QString like = s.bind(likeContainsPattern(search));
        QStringList terms;
        for (const QString &c : valuesOf({}).keys())
            terms << ListSpec::quoted(c) + QStringLiteral(" LIKE ") + like;
        s.sql += QStringLiteral("WHERE (") + terms.join(QStringLiteral(" OR ")) + QStringLiteral(") ");
    }
    s.sql += order;
    return s;
}

// LIMIT 0 reads no rows: the result tells only whether the statement runs at all on this table.
bool companiesTableReadable(TfrmUniversal &db)
{
    QSqlQuery q;
    return db.exec(q, QStringLiteral("SELECT `rec_no` FROM `orv_companies` LIMIT 0"));
}

// A failed statement and a missing row both give nullopt. A column absent from the result has
// index -1, and q.value(-1) gives an invalid QVariant, read as an empty string.
std::optional<CompanyRow> companyRow(TfrmUniversal &db, int recNo)
{
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT * FROM `orv_companies` WHERE `rec_no`=:n"), {{QStringLiteral("n"), recNo}}) ||
        !q.next())
        return std::nullopt;
    const QSqlRecord r = q.record();
    CompanyRow c;
    c.rec_no = recNo;
    const auto value = [&](const QString &column) { return q.value(r.indexOf(column)); };
    CompanyFields &f = c.fields;
    f.name = value(QStringLiteral("name")).toString();
    f.kind = value(QStringLiteral("kind")).toString();
    f.address_line_2 = value(QStringLiteral("address_line_2")).toString();
    f.address_line_1 = value(QStringLiteral("address_line_1")).toString();
    f.phone_1 = value(QStringLiteral("phone_1")).toString();
    f.web = value(QStringLiteral("web")).toString();
    f.email = value(QStringLiteral("email")).toString();
    f.inn = value(QStringLiteral("inn")).toString();
    f.kpp = value(QStringLiteral("kpp")).toString();
    f.bank = value(QStringLiteral("bank")).toString();
    f.comment = value(QStringLiteral("comment")).toString();
    c.owner = value(QStringLiteral("owner")).toString();
    // The snapshot holds the keys saveCompany writes, the eleven field columns plus owner, so
    // storeRow can compare every written column with its read value.
    for (const QString &column : valuesOf({}).keys())
        c.stored.insert(column, value(column));
    c.stored.insert(QStringLiteral("owner"), value(QStringLiteral("owner")));
    return c;
}

// Without before the key is 0 and storeRow inserts; with it the row of before->rec_no is updated.
// owner is written in both cases, replacing the stored one.
RowWrite saveCompany(TfrmUniversal &db, const std::optional<CompanyRow> &before, const CompanyFields &fields,
                     const QString &owner, int *recNo)
{
    QVariantMap values = valuesOf(fields);
    values.insert(QStringLiteral("owner"), owner);
    return storeRow(db, QStringLiteral("orv_companies"), before ? before->rec_no : 0, before ? before->stored : QVariantMap(),
                    values, recNo);
}

RowWrite deleteCompany(TfrmUniversal &db, int recNo)
{
    return deleteRow(db, QStringLiteral("orv_companies"), recNo);
}
