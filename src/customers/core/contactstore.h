#pragma once

#include "listspec.h"
#include "roweditor.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class TfrmUniversal;

// The statements of a customer's contact persons (orv_customerdetail) and legal entities (rows of
// orv_customers pointing to their customer through parentcustomer), with the audit entries of
// the contacts, and the e-mail check of the contact dialog.

// Whether an e-mail address looks usable: at least five characters, an "@" that is neither first
// nor among the last three characters and is not followed by another one, and a first "." that
// is neither first nor among the last two characters. It only colours a label; any text may be
// stored.
bool IsValidEmail(const QString &s);

// Sizes of the columns the two dialogs write; TEXT columns are counted in bytes.
namespace ContactColumns {
constexpr int name = 100, email = 100, user_job = 200, phone = 20, web = 200, text = 65535;
} // namespace ContactColumns
namespace JurColumns {
constexpr int name_uri = 200, user_fio = 200, user_job = 200, phone = 20, email = 100, web = 100,
              address = 100;
constexpr int inn = 100, kpp = 100, text = 65535;
} // namespace JurColumns

struct ContactFields
{
    QString name, user_job, email, phone_1, phone_2, comment, web;
};
QStringList contactColumns();
ContactFields contactFieldsFrom(const QVariantMap &row);

// A new contact of the customer, owned by the session's user, with its "INSERT" audit entry; its
// rec_no.
[[nodiscard]] StoreResult<int> insertContact(TfrmUniversal &db, int customer, const ContactFields &fields);
// The contact's seven fields and owner (the session's user) over the row as read (`before`, its
// columns by name), with its "EDIT" audit entry.
[[nodiscard]] StoreResult<> updateContact(TfrmUniversal &db, int recNo, const QVariantMap &before,
                                          const ContactFields &fields);
// Deletes the contact as read, with its "DELETE" audit entry.
[[nodiscard]] StoreResult<> deleteContact(TfrmUniversal &db, int recNo, const QVariantMap &before);
// The contact names of a customer, sorted.
[[nodiscard]] StoreResult<QStringList> contactNames(TfrmUniversal &db, int customer);
// "SELECT * FROM `orv_customerdetail` WHERE `parent`=c;": the contacts the project window shows.
SqlStatement customerContactsQuery(int customer);
// The project window's contact grid.
ListSpec projectContactSpec();

struct JurFields
{
    QString name_uri, user_fio, user_job, phone_1, phone_2, email, web, address_line_1, address_line_2, inn,
        kpp, bank, comment;
};
QStringList jurColumns();
JurFields jurFieldsFrom(const QVariantMap &row);
// Stores the legal-entity dialog: a new legal entity of the customer when jurRecNo is 0 or less,
// else the row as loaded (`loaded`, every column by name); owner := the session's user. The
// legal entity's rec_no.
[[nodiscard]] StoreResult<int> saveJur(TfrmUniversal &db, int customer, int jurRecNo, const QVariantMap &loaded,
                                   const JurFields &fields);
// Deletes a further legal entity as read; the customer's own row is never deleted here.
[[nodiscard]] StoreResult<> deleteJur(TfrmUniversal &db, int recNo, const QVariantMap &before);
// The legal names of a customer: its own and those of its legal entities, sorted.
[[nodiscard]] StoreResult<QStringList> jurNames(TfrmUniversal &db, int customer);
// The row the project's legal name stands for among the customer's own row and its legal
// entities: by legal name, else by the customer's name; 0 when none, -1 when the query failed.
[[nodiscard]] int projectJurRow(TfrmUniversal &db, int customer, const QString &jurName);
