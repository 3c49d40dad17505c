#pragma once

#include "listspec.h"
#include "roweditor.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class TfrmUniversal;

// The statements of the own companies: the list, a company's row and its writes.

ListSpec companiesListSpec();
// The list's keys in the table's order: every company, or those with the text in one of their
// columns.
SqlStatement companiesKeysQuery(const QString &search, const QString &order = {});
[[nodiscard]] bool companiesTableReadable(TfrmUniversal &db);

// The eleven fields of the company dialog.
struct CompanyFields
{
    QString name, kind, address_line_2, address_line_1, phone_1, web, email, inn, kpp, bank, comment;
};

struct CompanyRow
{
    int rec_no = 0;
    CompanyFields fields;
    QString owner;
    QVariantMap stored; // the columns as read, to tell a change made elsewhere
};
[[nodiscard]] StoreResult<CompanyRow> companyRow(TfrmUniversal &db, int recNo);

// Stores a new company (before empty) or the changes of one, with `owner` := the user storing it.
// An edit is written only into the row it was read from and only while that row still holds what
// was read: a company deleted or changed on another workstation is Conflict, nothing written.
[[nodiscard]] StoreResult<> saveCompany(TfrmUniversal &db, const std::optional<CompanyRow> &before,
                                        const CompanyFields &fields, const QString &owner, int *recNo = nullptr);
[[nodiscard]] StoreResult<> deleteCompany(TfrmUniversal &db, int recNo);
