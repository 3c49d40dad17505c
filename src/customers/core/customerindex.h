#pragma once

#include "collationfold.h"
#include "customerstore.h"

#include <QString>
#include <QStringList>

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// The rows of one table as the customer search reads them: the key, the key it links to (a legal
// entity's customer, a contact's customer; NoLink for NULL) and the searched columns of its groups
// in order, a NULL column as nothing.
struct FoldedRow
{
    static constexpr int NoLink = INT_MIN;
    int key = 0;
    int link = NoLink;
    std::vector<std::optional<QString>> columns;
};

// The searched text columns of one table in memory, folded, each group of columns in a buffer of
// its own so that a search scans only the columns it asks about. Record r of every buffer belongs
// to the same row; the rows laid out by the build (or the last compaction) are in key order, a
// changed row gets a record appended after them. Not thread-safe: the owner locks.
class FoldedRows
{
public:
    FoldedRows(std::shared_ptr<const CollationFold> fold, std::vector<int> columnsPerGroup);

    // Building: rows in ascending key; then finish() gives back the spare capacity.
    void append(const FoldedRow &row);
    void finish();
    // The current state of changed rows: rows as read now; keys among `changed` without a row
    // were deleted.
    void apply(const std::vector<int> &changed, const std::vector<FoldedRow> &rows);

    // hit(key, link) for every row with a column of the group that matches; cancelled is asked
    // now and then, and a scan it stops is incomplete.
    void scan(int group, const LikeNeedle &needle, const std::function<void(int key, int link)> &hit,
              const std::function<bool()> &cancelled) const;

    int rowCount() const { return m_live; }
    size_t memoryBytes() const;

private:
    struct Group
    {
        int columns = 0;
        std::string bytes;          // "\0" col "\0" col "\0" …; a NULL column is one 0xFF byte
        std::vector<uint32_t> start; // of each record, and one more: the end
    };
    uint32_t appendRecord(const FoldedRow &row);
    std::optional<uint32_t> currentRecord(int key) const;
    void retire(uint32_t record);
    void compact();

    std::shared_ptr<const CollationFold> m_fold;
    std::vector<Group> m_groups;
    std::vector<int> m_key, m_link;   // of each record
    std::vector<bool> m_dead;          // of each record
    uint32_t m_laidOut = 0;            // records in key order
    std::unordered_map<int, uint32_t> m_moved; // key -> its appended record
    size_t m_deadBytes = 0;
    int m_live = 0;
};

// The three tables the customer search looks into; the numbers are the change log's `tbl`.
enum class IndexedTable { Customers = 1, Contacts = 2, Projects = 3 };

// How a table is read into the index: its name, the column of FoldedRow::link (empty: none) and
// its groups of searched columns.
struct IndexedColumns
{
    QString table;
    QString link;
    QList<QStringList> groups;
    // SELECT `rec_no`, link, the columns… FROM the table (a WHERE or ORDER follows).
    QString select() const;
    std::vector<int> columnsPerGroup() const;
};
const IndexedColumns &indexedColumns(IndexedTable table);

// What a search found: customers whose own columns, legal entities or contacts match, and the
// projects whose columns match (the server links them to customers by name).
struct CustomerHits
{
    std::vector<int> customers; // ascending, each once
    std::vector<int> projects;  // ascending
};

// The searched columns of customers, contacts and projects, folded with the server's classes for
// the tables' collation: a search gives exactly the keys that the LIKE conditions of
// customerWhere() give, before the list's other conditions.
class CustomerIndex
{
public:
    explicit CustomerIndex(std::shared_ptr<const CollationFold> fold);

    const CollationFold &fold() const { return *m_fold; }
    FoldedRows &rows(IndexedTable table);
    void finish();

    CustomerHits search(SearchKind kind, const QString &text, const std::function<bool()> &cancelled = {}) const;

    int customerCount() const { return m_customers.rowCount(); }
    size_t memoryBytes() const;

private:
    std::shared_ptr<const CollationFold> m_fold;
    FoldedRows m_customers, m_contacts, m_projects;
};
