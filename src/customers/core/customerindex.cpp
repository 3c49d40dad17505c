/*
 * Keeps the searched text columns of customers, contacts and projects in memory, folded through a
 * shared CollationFold, and answers searches from there. FoldedRows holds one table: one byte
 * buffer per group of columns, an offset per record, and parallel key, link and dead vectors
 * indexed by the same record number. A build appends rows in ascending key order and then calls
 * finish(). Later, apply() retires each changed key's record and appends its new one at the end,
 * tracked in m_moved, and compact() rebuilds key order once waste grows. CustomerIndex owns three
 * FoldedRows and maps each SearchKind to the groups it scans, returning sorted, unique customer
 * and project keys.
 */
#include "customerindex.h"

#include <algorithm>

namespace {

// Which groups of each table a search mode looks at (the columns of customerWhere()).
namespace Group {
// orv_customers
constexpr int NameComment = 0, NameUri = 1, CustomerFio = 2, CustomerReach = 3;
// orv_customerdetail
constexpr int ContactNameComment = 0, ContactFio = 1, ContactReach = 2;
// orv_projects
constexpr int Project = 0;
} // namespace Group

// The same reach columns are a group of both orv_customers and orv_customerdetail.
QStringList reach()
{
    return {QStringLiteral("email"), QStringLiteral("phone_1"), QStringLiteral("phone_2"), QStringLiteral("address_line_1"),
            QStringLiteral("address_line_2")};
}

} // namespace

// --- FoldedRows ----------------------------------------------------------------------------------

FoldedRows::FoldedRows(std::shared_ptr<const CollationFold> fold, std::vector<int> columnsPerGroup)
    : m_fold(std::move(fold))
{
    // Each buffer starts with one '\0', so record 0 begins at offset 1 and every column has a '\0'
    // on both sides.
    for (int columns : columnsPerGroup) {
        Group g;
        g.columns = columns;
        g.bytes.assign(1, '\0');
        g.start.push_back(1);
        m_groups.push_back(std::move(g));
    }
}

uint32_t FoldedRows::appendRecord(const FoldedRow &row)
{
    // row.columns is flat across all groups in order. A column that is nullopt or beyond the
    // vector is written as the single byte 0xFF. Example: groups {2,1} with columns {"Ab", null,
    // "x"} append fold("Ab") '\0' 0xFF '\0' to group 0 and fold("x") '\0' to group 1.
    size_t column = 0;
    for (Group &g : m_groups) {
        for (int i = 0; i < g.columns; ++i, ++column) {
            if (column < row.columns.size() && row.columns[column])
                m_fold->fold(*row.columns[column], g.bytes);
            else
                g.bytes += '\xFF';
            g.bytes += '\0';
        }
        // Each record's end offset is also the next record's start, so start always has one entry
        // more than there are records.
        g.start.push_back(uint32_t(g.bytes.size()));
    }
    m_key.push_back(row.key);
    m_link.push_back(row.link);
    m_dead.push_back(false);
    // The returned index addresses every group and the key, link and dead vectors alike.
    return uint32_t(m_key.size() - 1);
}

// Counts the record as laid out. Calls must therefore come in ascending key order and before any
// apply, since currentRecord binary-searches the first m_laidOut keys.
void FoldedRows::append(const FoldedRow &row)
{
    appendRecord(row);
    ++m_laidOut;
    ++m_live;
}

void FoldedRows::finish()
{
    for (Group &g : m_groups) {
        g.bytes.shrink_to_fit();
        g.start.shrink_to_fit();
    }
    m_key.shrink_to_fit();
    m_link.shrink_to_fit();
    m_dead.shrink_to_fit();
}

// An appended record in m_moved takes precedence. Otherwise the key is binary-searched among the
// laid-out records, and a retired record counts as absent.
std::optional<uint32_t> FoldedRows::currentRecord(int key) const
{
    if (const auto it = m_moved.find(key); it != m_moved.end())
        return it->second;
    const auto end = m_key.begin() + m_laidOut;
    const auto at = std::lower_bound(m_key.begin(), end, key);
    if (at == end || *at != key || m_dead[size_t(at - m_key.begin())])
        return std::nullopt;
    return uint32_t(at - m_key.begin());
}

// The record's bytes stay in the buffers until compact(); they are only counted as waste here.
void FoldedRows::retire(uint32_t record)
{
    m_dead[record] = true;
    for (const Group &g : m_groups)
        m_deadBytes += g.start[record + 1] - g.start[record];
    m_moved.erase(m_key[record]);
    --m_live;
}

// For a key given twice in rows, the last row wins. Keys in changed are deduplicated, so each is
// retired and re-appended once. A changed key with no row is only retired, and a row whose key is
// not in changed is ignored.
void FoldedRows::apply(const std::vector<int> &changed, const std::vector<FoldedRow> &rows)
{
    std::unordered_map<int, const FoldedRow *> byKey;
    for (const FoldedRow &r : rows)
        byKey[r.key] = &r;
    std::vector<int> keys = changed;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (int key : keys) {
        if (const std::optional<uint32_t> old = currentRecord(key))
            retire(*old);
        if (const auto row = byKey.find(key); row != byKey.end()) {
            m_moved[key] = appendRecord(*row->second);
            ++m_live;
        }
    }
    size_t bytes = 0;
    for (const Group &g : m_groups)
        bytes += g.bytes.size();
    // Compacts when dead bytes exceed a quarter of all buffer bytes, or when moved records exceed
    // an eighth of the laid-out ones plus 1024. Example: with 80000 laid-out rows, more than 11024
    // moved keys trigger it.
    if (m_deadBytes > bytes / 4 || m_moved.size() > m_laidOut / 8 + 1024)
        compact();
}

void FoldedRows::compact()
{
    // Live records are sorted by key so the rebuilt layout is back in key order, as
    // currentRecord's binary search needs.
    std::vector<std::pair<int, uint32_t>> live; // key, record
    live.reserve(size_t(m_live));
    for (uint32_t r = 0; r < m_key.size(); ++r)
        if (!m_dead[r])
            live.emplace_back(m_key[r], r);
    std::sort(live.begin(), live.end());
    std::vector<Group> groups;
    for (const Group &old : m_groups) {
        Group g;
        g.columns = old.columns;
        g.bytes.reserve(old.bytes.size());
        g.bytes.assign(1, '\0');
        g.start.reserve(live.size() + 1);
        g.start.push_back(1);
        for (const auto &[key, r] : live) {
            // Each record's bytes are copied verbatim without folding again, each record keeping
            // its closing '\0'.
            g.bytes.append(old.bytes, old.start[r], old.start[r + 1] - old.start[r]);
            g.start.push_back(uint32_t(g.bytes.size()));
        }
        groups.push_back(std::move(g));
    }
    std::vector<int> keys, links;
    keys.reserve(live.size());
    links.reserve(live.size());
    for (const auto &[key, r] : live) {
        keys.push_back(key);
        links.push_back(m_link[r]);
    }
    m_groups = std::move(groups);
    m_key = std::move(keys);
    m_link = std::move(links);
    // After compaction every record is laid out, none is moved or dead, and no waste is counted.
    m_dead.assign(m_key.size(), false);
    m_laidOut = uint32_t(m_key.size());
    m_moved.clear();
    m_deadBytes = 0;
    finish();
}

// Dead records are skipped by the predicate passed in; every hit is reported as the record's key
// and link.
void FoldedRows::scan(int group, const LikeNeedle &needle, const std::function<void(int, int)> &hit,
                      const std::function<bool()> &cancelled) const
{
    const Group &g = m_groups[size_t(group)];
    scanFoldedRecords(
        g.bytes, g.start, needle, [this](size_t r) { return bool(m_dead[r]); },
        [&](size_t r) { hit(m_key[r], m_link[r]); }, cancelled);
}

// An estimate: 4 bytes per key, link and offset, one bit per dead flag, and rough per-entry and
// per-bucket costs for m_moved.
size_t FoldedRows::memoryBytes() const
{
    size_t bytes = sizeof(*this) + (m_key.capacity() + m_link.capacity()) * 4 + m_dead.capacity() / 8 +
                   m_moved.size() * 32 + m_moved.bucket_count() * 8;
    for (const Group &g : m_groups)
        bytes += g.bytes.capacity() + g.start.capacity() * 4;
    return bytes;
}

// --- the tables ----------------------------------------------------------------------------------

QString IndexedColumns::select() const
{
    // A NULL column stands in for a missing link, so every table's result reads rec_no, link, then
    // the group columns in order.
    QStringList columns{QStringLiteral("`rec_no`"), link.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('`') + link + QLatin1Char('`')};
    for (const QStringList &group : groups)
        for (const QString &c : group)
            columns << QLatin1Char('`') + c + QLatin1Char('`');
    return QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM `") + table +
           QStringLiteral("` ");
}

std::vector<int> IndexedColumns::columnsPerGroup() const
{
    std::vector<int> out;
    for (const QStringList &group : groups)
        out.push_back(int(group.size()));
    return out;
}

// The tables are built once. Each table's group order must match the constants in namespace Group,
// which search() uses as indexes.
const IndexedColumns &indexedColumns(IndexedTable table)
{
    // In the order of the groups in namespace Group.
    static const IndexedColumns customers{
        QStringLiteral("orv_customers"),
        QStringLiteral("parentcustomer"),
        {{QStringLiteral("name"), QStringLiteral("comment")}, {QStringLiteral("name_uri")}, {QStringLiteral("user_fio")}, reach()}};
    static const IndexedColumns contacts{
        QStringLiteral("orv_customerdetail"),
        QStringLiteral("parent"),
        {{QStringLiteral("name"), QStringLiteral("comment")}, {QStringLiteral("user_fio")}, reach()}};
    static const IndexedColumns projects{
        QStringLiteral("orv_projects"),
        QString(),
        {{QStringLiteral("name"), QStringLiteral("owner_customer"), QStringLiteral("owner_engineer"),
          QStringLiteral("owner_manager")}}};
    // Any value not listed falls through to projects.
    switch (table) {
    case IndexedTable::Customers:
        return customers;
    case IndexedTable::Contacts:
        return contacts;
    case IndexedTable::Projects:
        break;
    }
    return projects;
}

// --- CustomerIndex -------------------------------------------------------------------------------

CustomerIndex::CustomerIndex(std::shared_ptr<const CollationFold> fold)
    : m_fold(std::move(fold)),
      m_customers(m_fold, indexedColumns(IndexedTable::Customers).columnsPerGroup()),
      m_contacts(m_fold, indexedColumns(IndexedTable::Contacts).columnsPerGroup()),
      m_projects(m_fold, indexedColumns(IndexedTable::Projects).columnsPerGroup())
{
}

FoldedRows &CustomerIndex::rows(IndexedTable table)
{
    switch (table) {
    case IndexedTable::Customers:
        return m_customers;
    case IndexedTable::Contacts:
        return m_contacts;
    case IndexedTable::Projects:
        break;
    }
    return m_projects;
}

void CustomerIndex::finish()
{
    m_customers.finish();
    m_contacts.finish();
    m_projects.finish();
}

CustomerHits CustomerIndex::search(SearchKind kind, const QString &text, const std::function<bool()> &cancelled) const
{
    CustomerHits out;
    // The needle is folded once with the same fold as the stored rows.
    const LikeNeedle needle(*m_fold, text);
    const auto own = [&out](int key, int) { out.customers.push_back(key); };
    // A row without a link adds no customer.
    const auto linked = [&out](int, int link) {
        if (link != FoldedRow::NoLink)
            out.customers.push_back(link);
    };
    // Names scans customer name and comment plus legal names; Contacts scans customer user_fio,
    // contact name, comment and fio, and projects; Addresses scans customer reach plus contact fio
    // and reach.
    switch (kind) {
    case SearchKind::Names:
        m_customers.scan(Group::NameComment, needle, own, cancelled);
        // A legal entity's name finds the entity itself and the customer it belongs to.
        m_customers.scan(Group::NameUri, needle, [&](int key, int link) {
            own(key, link);
            linked(key, link);
        }, cancelled);
        break;
    case SearchKind::Contacts:
        m_customers.scan(Group::CustomerFio, needle, own, cancelled);
        m_contacts.scan(Group::ContactNameComment, needle, linked, cancelled);
        m_contacts.scan(Group::ContactFio, needle, linked, cancelled);
        m_projects.scan(Group::Project, needle, [&out](int key, int) { out.projects.push_back(key); }, cancelled);
        break;
    case SearchKind::Addresses:
        m_customers.scan(Group::CustomerReach, needle, own, cancelled);
        m_contacts.scan(Group::ContactFio, needle, linked, cancelled);
        m_contacts.scan(Group::ContactReach, needle, linked, cancelled);
        break;
    }
    // Sorting and deduplicating gives ascending, unique keys even when one customer is hit through
    // several rows or groups. A cancelled scan leaves a partial result.
    for (std::vector<int> *keys : {&out.customers, &out.projects}) {
        std::sort(keys->begin(), keys->end());
        keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
    }
    return out;
}

size_t CustomerIndex::memoryBytes() const
{
    return m_customers.memoryBytes() + m_contacts.memoryBytes() + m_projects.memoryBytes() + 0x10000 * 2; // the fold
}
