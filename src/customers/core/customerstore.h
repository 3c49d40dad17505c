#pragma once

#include "listspec.h"
#include "roweditor.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class TfrmUniversal;

// The statements of the customer window: the customer list in its three search modes, the group
// tree with the trash group, the three tabs of the current customer, and the writes of the
// customer commands with their audit entries.

// Sizes of the customer row's text columns in characters; `comment` is TEXT, counted in bytes.
namespace CustomerColumns {
constexpr int name = 100, name_uri = 200, web = 100, email = 100, phone = 20, town = 100, oblast = 100;
constexpr int address = 100, kind = 100, owner = 100, user_fio = 200, user_job = 200, inn = 100, kpp = 100;
constexpr int text = 65535;
constexpr int groupName = 100;
} // namespace CustomerColumns

// "Где искать:".
enum class SearchKind { Names = 0, Contacts = 1, Addresses = 2 };

struct CustomerFilter
{
    QString search;
    SearchKind searchKind = SearchKind::Names;
    QString kind;
    QString owner;
    // The selected group and every group below it ("5,7,9"); used only without a search text.
    QString templateList;
};

// The customer list: its columns and the statements of RefreshCustomers. order is a column's
// ORDER BY (ListSpec::orderBy) or empty for the list's own order, by name descending.
ListSpec customerListSpec();
SqlStatement customerWhere(const CustomerFilter &filter);
SqlStatement customerKeysQuery(const CustomerFilter &filter, const QString &order = {});
// The same answered from the customer search index: the customers named as the projects' customer
// (`owner_customer`), and the list of a search whose text matched these customers' keys.
QString customersNamedByProjects(const QList<int> &projects);
SqlStatement customerKeysAmong(const CustomerFilter &filter, const QList<int> &keys, const QString &order = {});
// The column of "Живизна" in the list.
constexpr int LivelinessColumn = 7;

// How lively a customer is by the last change of its projects ("Живизна").
enum class Liveliness { Empty, Fresh, Yellow, Red, Old };
Liveliness livelinessOf(const QDateTime &updateproject, const QDateTime &now);

// The customer groups (orv_customertree), ordered for the tree: icon_no, then name.
struct CustomerGroup
{
    int rec_no = 0;
    int parent = 0;
    QString name;
    int icon_no = 0;
};
[[nodiscard]] StoreResult<QList<CustomerGroup>> readCustomerGroups(TfrmUniversal &db, bool byRecNo = false);

QString trashGroupName();
// rec_no of the trash group, made at root level after the ordinary groups when missing; -1 when
// it can be neither found nor made.
[[nodiscard]] int ensureTrashGroup(TfrmUniversal &db);

// template_list of a group: the group, then every group below it at any depth, each group's
// children together before their own children. A cycle in the data ends the walk.
QList<int> subgroupList(const QList<std::pair<int, int>> &recNoParent, int group);
// The same read from the database as the numbers' text ("5,7,9"); nothing when the query failed.
[[nodiscard]] StoreResult<QString> collectSubgroups(TfrmUniversal &db, int group);
// The same from groups just read.
QString collectSubgroups(const QList<CustomerGroup> &groups, int group);

// count_customers / count_tree: rows with this parent; -1 when the query failed.
[[nodiscard]] int countCustomers(TfrmUniversal &db, int group);
[[nodiscard]] int countSubgroups(TfrmUniversal &db, int group);
// A new group; its rec_no, nothing on failure. A negative parent becomes 0.
[[nodiscard]] StoreResult<int> addCustomerGroup(TfrmUniversal &db, const QString &name, int parent);
// Renames the group unless another workstation renamed or deleted it meanwhile.
[[nodiscard]] StoreResult<> renameCustomerGroup(TfrmUniversal &db, int recNo, const QString &before,
                                                const QString &name);
[[nodiscard]] StoreResult<> deleteCustomerGroup(TfrmUniversal &db, int recNo);
// "Удалить все": deletes every customer of the trash; rows deleted.
[[nodiscard]] StoreResult<int> emptyTrash(TfrmUniversal &db, int trash);

// The names of orv_customerkinds by name; nothing when the query failed.
[[nodiscard]] StoreResult<QStringList> customerKindNames(TfrmUniversal &db);
// The non-empty user names of orv_users, sorted.
[[nodiscard]] StoreResult<QStringList> userNames(TfrmUniversal &db);
// The statements of both, for reading them elsewhere (empty texts are to be left out).
QString customerKindNamesQuery();
QString userNamesQuery();

// One row of orv_customers, every column by name; a conflict when it is gone.
[[nodiscard]] StoreResult<QVariantMap> customerRow(TfrmUniversal &db, int recNo);
QVariantMap rowFrom(const ListRecord &record, const QStringList &columns);

// The fields of the new-customer dialog and of the customer card.
struct CustomerFields
{
    QString name, kind, email, phone_1, address_line_2, comment, web, address_town, address_oblast;
};
CustomerFields customerFieldsFrom(const QVariantMap &row);
// The card's columns in the order it writes them.
QStringList cardColumns();

// Town and region of the first customer of the group with a town of more than three characters;
// both empty when there is none.
struct TownRegion
{
    QString town, oblast;
};
[[nodiscard]] TownRegion groupTownRegion(TfrmUniversal &db, int group);

// Stores a new customer in the group (legal name = name, owner = the session's user) with its
// "INSERT" audit entry, both or neither; its rec_no. The error is the whole message for the user.
[[nodiscard]] StoreResult<int> insertCustomer(TfrmUniversal &db, const CustomerFields &fields, int group);

// Writes the card: its nine text columns and `updateproject` as the day of `updateproject`
// (30.12.1899 for an empty date), provided those columns still hold `before`.
[[nodiscard]] StoreResult<> saveCustomerCard(TfrmUniversal &db, int recNo, const QVariantMap &before,
                                             const CustomerFields &fields, const QDate &updateproject);
// The day a card stores for an empty "Живизна".
QDate emptyCardDate();
// Projects linked to the customer by this name.
[[nodiscard]] int projectCount(TfrmUniversal &db, const QString &customerName);

// One column of a customer row changed with its "EDIT" audit entry (move to another group, to the
// trash, change of the responsible user), both or neither, provided the column still holds
// `before`. A failed audit entry rolls the change back and gives its message as the error.
[[nodiscard]] StoreResult<> editCustomerColumn(TfrmUniversal &db, int recNo, const QString &column,
                                               const QVariant &before, const QVariant &after);

// What the customer window tells of a failed customer write: the conflict with another
// workstation, a refusal, or the audit entry that could not be written; empty for other
// failures, which leave the row as it was and are not shown.
QString messageOf(const StoreError &error);

enum class DeleteOutcome { MovedToTrash, Deleted };
// "Удалить": a customer outside the trash goes into it (for every user); one in the trash, without
// a group, or with no trash found is deleted with its "DELETE" audit entry, for the extended right
// only (Refused otherwise, refusedTrashDeletion()). Contacts and legal entities stay.
[[nodiscard]] StoreResult<DeleteOutcome> deleteCustomer(TfrmUniversal &db, int recNo, int parent, int trash);
QString refusedTrashDeletion();

// The three tabs of the current customer.
ListSpec contactTabSpec();
ListSpec jurTabSpec();
ListSpec projectTabSpec();
SqlStatement contactsQuery(int customer, const QString &order = {});
SqlStatement jursQuery(int customer, const QString &order = {});
SqlStatement projectsQuery(const QString &customerName, const QString &order = {});
// The rows of a statement as list records; nothing when the query failed.
[[nodiscard]] StoreResult<QList<ListRecord>> readRecords(TfrmUniversal &db, const SqlStatement &statement);

// "Открыть проект": the project row while it still has this number; a conflict otherwise.
[[nodiscard]] StoreResult<QVariantMap> projectStillThere(TfrmUniversal &db, int recNo, const QString &name);
