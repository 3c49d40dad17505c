/*
 * Builds the same `orv_companies` statements as the list and dialog use, with the generic storerow
 * helpers doing the SQL: searchCondition for the search, tableReadable for the probe, readRow for
 * the row and storeRow and deleteRow for the writes. companyRow turns the read map into a
 * CompanyRow and keeps its `stored` snapshot, which saveCompany passes back so that an edit is
 * written only over the row as read. Results are StoreResult, so a failed statement and a vanished
 * row come back as different errors.
 */
#include "companystore.h"

#include "frmuniversal.h"
#include "storerow.h"


namespace {

// A QVariantMap: its keys come out sorted by column name, and valuesOf({}).keys() is the column
// list for the search and the snapshot.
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

SqlStatement companiesKeysQuery(const QString &search, const QString &order)
{
    SqlStatement s;
    s.sql = QStringLiteral("SELECT `rec_no` FROM `orv_companies` ");
    // searchCondition returns an empty string for an empty search, so then only `order` follows
    // the FROM.
    s.sql += searchCondition(s, valuesOf({}).keys(), search);
    s.sql += order;
    return s;
}

bool companiesTableReadable(TfrmUniversal &db)
{
    return tableReadable(db, QStringLiteral("orv_companies"));
}

StoreResult<CompanyRow> companyRow(TfrmUniversal &db, int recNo)
{
    // readRow gives Conflict for a row deleted since the list was read, and the database's error
    // when the statement fails; both are passed up unchanged.
    const StoreResult<QVariantMap> row = readRow(db, QStringLiteral("orv_companies"), recNo);
    if (!row)
        return row.error();
    // A column absent from the row reads as an invalid QVariant and so as an empty string.
    const auto text = [&row](const char *c) { return row->value(QLatin1String(c)).toString(); };
    CompanyRow c;
    c.rec_no = recNo;
    CompanyFields &f = c.fields;
    f.name = text("name");
    f.kind = text("kind");
    f.address_line_2 = text("address_line_2");
    f.address_line_1 = text("address_line_1");
    f.phone_1 = text("phone_1");
    f.web = text("web");
    f.email = text("email");
    f.inn = text("inn");
    f.kpp = text("kpp");
    f.bank = text("bank");
    f.comment = text("comment");
    c.owner = text("owner");
    // The snapshot of the eleven field columns and owner is exactly the set of keys saveCompany
    // writes, for storeRow's unchanged check.
    for (const QString &column : valuesOf({}).keys())
        c.stored.insert(column, row->value(column));
    c.stored.insert(QStringLiteral("owner"), row->value(QStringLiteral("owner")));
    return c;
}

StoreResult<> saveCompany(TfrmUniversal &db, const std::optional<CompanyRow> &before, const CompanyFields &fields,
                          const QString &owner, int *recNo)
{
    QVariantMap values = valuesOf(fields);
    values.insert(QStringLiteral("owner"), owner);
    // An empty before means key 0: an insert, with the new key going to *recNo. Otherwise
    // before->rec_no is updated against before->stored.
    return storeRow(db, QStringLiteral("orv_companies"), before ? before->rec_no : 0, before ? before->stored : QVariantMap(),
                    values, recNo);
}

StoreResult<> deleteCompany(TfrmUniversal &db, int recNo)
{
    return deleteRow(db, QStringLiteral("orv_companies"), recNo);
}
