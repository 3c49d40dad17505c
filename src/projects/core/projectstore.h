#pragma once

#include "listspec.h"
#include "roweditor.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class TfrmUniversal;

// The statements of the project list, the new-project dialog and the project window's header.

struct ProjectRow
{
    int rec_no = 0;
    QString name;
    QDate datestart, dateend, dateprotect, dateupdate;
    QString owner_customer, owner_manager, desc, state, info;
    QString cost; // exact DECIMAL text; empty when NULL
};

// A set of projects the list is opened on from elsewhere (a bar of the sales overview): exact
// conditions, each empty when not asked. The overview counts with the same conditions, so the
// list shows what the bar counted.
struct ProjectSelection
{
    QString caption;  // what the list says it shows
    QDate from, to;   // `datestart` within, both ends included
    std::optional<QString> manager; // exactly this `owner_manager`; "" is none
    QList<int> groups; // the customer is in one of these groups (a group with those below it)
    std::optional<QString> state;   // exactly this stage; "" is none
    std::optional<bool> won;        // at the won stage (an order) or not (an offer)
    std::optional<QString> customer;
    // A line of this catalogue item (by article).
    std::optional<QString> article;
    QDate documentMonth; // a document was made in this month
    // It has a document, and changed after the last one (or did not).
    std::optional<bool> changedAfterDocument;

    bool operator==(const ProjectSelection &) const = default;
};

// The stage at which an offer became an order.
QString wonStage();
// The conditions of a selection over `orv_projects`, values bound into w ("" for none).
QStringList selectionConditions(const ProjectSelection &s, SqlStatement &w);
// The condition that a user restricted to his own projects sees (login or full name), bound into w.
QString ownProjectsCondition(const QString &login, const QString &fio, SqlStatement &w);
// The date of the project's last document (an `orv_files` row with a number), NULL when none.
QString lastDocumentDateSql();

struct ProjectListFilter
{
    bool dateFilter = true;
    QDate start, end;
    QString name, customers, state, manager;
    // A user of the group "Менеджер" sees his own projects only: those naming him by login name
    // or, as projects made for him by others do, by his full name.
    bool restricted = false;
    QString restrictedLogin, restrictedFio;
    std::optional<ProjectSelection> selection;
};

// A project's last numbered document as the list shows it, and whether the project changed on a
// later day (the same test as the overview's "changed after the document").
struct LastDocument
{
    QDate date; // invalid when the project has none
    QString number;
    bool changedSince = false;
};
// The date and number of the project's last numbered document ("YYYY-MM-DD number"), NULL when none.
QString lastDocumentSql();
LastDocument lastDocumentOf(const ListRecord &record); // of a row read with `last_document`
QString lastDocumentText(const LastDocument &document); // "14.12.2026 № 1/1226 — изменен после"

// The project list: its columns, condition (values bound) and statements. order is a column's
// ORDER BY (ListSpec::orderBy), or empty for the list's own order, the latest change first.
ListSpec projectListSpec();
SqlStatement projectListWhere(const ProjectListFilter &filter);
// The list's keys in its order: the first screen shows at once, rows are read by screen
// (ListSpec::rows).
SqlStatement projectKeysQuery(const SqlStatement &where, const QString &order = {});
[[nodiscard]] StoreResult<QList<ProjectRow>> queryProjects(TfrmUniversal &db, const SqlStatement &sql);
ProjectRow projectRowFrom(const ListRecord &record);
// One project by its key; a conflict when it is gone.
[[nodiscard]] StoreResult<ProjectRow> readProject(TfrmUniversal &db, int recNo);

// The manager condition of the suggestion queries for a restricted user ("" when not restricted).
[[nodiscard]] QString managerCondition(TfrmUniversal &db, const ProjectListFilter &filter);
QStringList projectNameSuggestions(TfrmUniversal &db, const ProjectListFilter &filter);
QStringList projectCustomerNames(TfrmUniversal &db, const ProjectListFilter &filter);
QStringList fixedStages();
QStringList projectStateSuggestions(TfrmUniversal &db);
// Managers and administrators by full name; nothing when the query fails.
[[nodiscard]] StoreResult<QStringList> managerNames(TfrmUniversal &db);

// What the project list's filters offer, read together on a link of the window's own, so that
// the list's first screen does not wait for them: the statements in the order of the fields
// (the managers' only when asked), then the suggestions from their texts (empty ones left out).
struct ProjectListSuggestions
{
    QStringList names, customers, states, managers;
};
QStringList projectSuggestionStatements(TfrmUniversal &db, const ProjectListFilter &filter, bool managers);
ProjectListSuggestions projectSuggestionsFrom(const QList<QStringList> &texts);
// The full name of a user by login name ("" when none).
[[nodiscard]] QString userFio(TfrmUniversal &db, const QString &username);
// Ok while the project still has this number; a conflict when another workstation renamed or
// deleted it.
[[nodiscard]] StoreResult<> projectStillNamed(TfrmUniversal &db, int recNo, const QString &name);

// Number proposals: "<pnum>-<manager's code>", skipping every counter and number in use.
struct NumberProposal
{
    int pnum = 0;
    QString name;
    bool codeLookupFailed = false;
};
NumberProposal proposeProjectNumber(TfrmUniversal &db, const QString &manager);

// Whether a project (other than project `except`) already has this number; nothing when the
// query fails.
[[nodiscard]] StoreResult<bool> projectNameUsed(TfrmUniversal &db, const QString &name, int except = 0);

// A new project's rubles per dollar and per euro; a rate nobody gave is stored as none (NULL),
// never made up.
struct ProjectRates
{
    std::optional<double> usd;
    std::optional<double> eur;

    // "USD", "EUR", both or none: the rates not given.
    QStringList missing() const;
};
struct StoredRates
{
    ProjectRates rates;
    QString error; // the currency table could not be read
};
// The selling rates new projects take: of the first row (lowest key) coded exactly "USD", and
// "EUR". A rate is missing when there is no such row or its rate is below the 0.0001 a project
// keeps.
[[nodiscard]] StoredRates currentRates(TfrmUniversal &db);

struct NewProject
{
    QString name;
    QString customer;
    QString manager;
    QString desc;
    int pnum = 0;
    QDateTime datestart, dateend, dateprotect;
    ProjectRates rates;
    int copyFrom = -1;
};

struct CreatedProject
{
    int Project_no = -1; // -1 when no row was made
    // The number and name stored: the proposed ones, unless another workstation took that
    // number in the meantime and the next free one was given.
    int pnum = 0;
    QString name;

    QStringList messages; // shown to the user in this order
};
// Inserts the project, logs it, fills its header and copies the source project's lines, in one
// transaction: when a step fails nothing is made (Project_no -1) and the messages say why.
[[nodiscard]] CreatedProject createProject(TfrmUniversal &db, const NewProject &p);
// Copies every line of project from into project to; returns the messages of failures.
QStringList copyProjectLines(TfrmUniversal &db, int from, int to);

// Sizes of the project's text columns in characters; `info` is TEXT, counted in UTF-8 bytes.
namespace ProjectColumns {
constexpr int name = 200, dogovor_no = 50, desc = 200, state = 200, placement = 200;
constexpr int payment_how = 255, delivery_how = 255, delivery_period = 255;
constexpr int info = 65535;
} // namespace ProjectColumns

struct ProjectHeader
{
    QString name;
    QDate dateupdate;
    QDate datestart, dateend, dateprotect;
    QString state, desc, info, placement, delivery_how, delivery_period;
    QString owner_customer_jur, owner_customer_manager, owner_customer_director;
    QString dogovor_no, payment_how;
    double cursUSD = 30, cursEUR = 40;
    // Every column as read, for writing a change only over what the user saw.
    QVariantMap stored;
    // customerRecNo() of the customer named to loadProjectHeader, read in the same statement.
    int customerRecNo = 0;
};
[[nodiscard]] StoreResult<ProjectHeader> loadProjectHeader(TfrmUniversal &db, int recNo, const QString &customer = {});
// rec_no of the customer (not a legal entity) of this name; 0 when none.
int customerRecNo(TfrmUniversal &db, const QString &name);

// Writes the changed header columns, provided the columns of `expected` still hold the values read
// (ProjectHeader::stored): another workstation's change is never overwritten.
[[nodiscard]] StoreResult<> updateProjectHeader(TfrmUniversal &db, int recNo, const QVariantMap &expected, const QVariantMap &changes);
// Marks the project and its customer as changed now, both or neither.
[[nodiscard]] StoreResult<> UpdateProject(TfrmUniversal &db, int recNo, int customerRecNo);
// Deletes the lines and the row and logs it, all or nothing; files stay. The error is the whole
// message for the user.
[[nodiscard]] StoreResult<> deleteProject(TfrmUniversal &db, int recNo);
