/*
 * Keeps the catalogue's searchable columns folded in flat byte buffers and answers filters with
 * byte scans plus one pass over the items. Each item's article and name form a record in
 * m_records, while comments and manufacturers go through sharedString into m_shared, stored once
 * per folded value behind an open-addressed slot table, and items hold their string ids. append
 * builds in key order and finish trims capacity. apply later retires the records of changed items,
 * appends their new records after the laid-out ones and links the two through m_movedRecord and
 * m_appendedOwner, and compact lays everything out again in item order. search marks hits per item
 * and per shared string, then walks the items applying the kind and manufacturer filters.
 */
#include "catalogindex.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Local alias compared against the result of findBytes in scanShared.
constexpr size_t npos = std::string::npos;

// Folds each byte into a 64-bit value by xor then multiply. Only the low bits, masked to the slot
// count, pick the first probe slot, so equal folded strings always start probing at the same slot.
uint64_t hashBytes(std::string_view bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

} // namespace

// --- CatalogIndex --------------------------------------------------------------------------------

CatalogIndex::CatalogIndex(std::shared_ptr<const CollationFold> fold) : m_fold(std::move(fold))
{
    // Each buffer opens with one zero byte, so every text is preceded and followed by a
    // terminator. The first record therefore starts at offset 1, and m_recordStart keeps one more
    // entry than there are records, the last being the end.
    m_records.assign(1, '\0');
    m_recordStart.push_back(1);
    // Shared strings use the same layout: id 0 starts at offset 1, and a string's length is
    // start[id+1] - start[id] - 1 once its terminator is dropped.
    m_shared.assign(1, '\0');
    m_sharedStart.push_back(1);
}

// Returns the id of the folded text in m_shared, adding it if new. Raw texts that fold alike share
// one id. A missing text gives NoString without touching the table.
uint32_t CatalogIndex::sharedString(const std::optional<QString> &text)
{
    if (!text)
        return NoString;
    const std::string folded = m_fold->fold(*text);
    const uint32_t count = uint32_t(m_sharedStart.size() - 1);
    // Keeps the table at most half full counting the string about to be added. For example, 32
    // strings and 64 slots give 66 > 64, so the table doubles to 128 before probing; the first
    // call grows it from 0 to 64 slots.
    if ((count + 1) * 2 > m_sharedSlots.size())
        rehashShared(std::max<size_t>(64, m_sharedSlots.size() * 2));
    // The slot count is a power of two, so masking picks a slot and also wraps the probe at the
    // table's end.
    const size_t mask = m_sharedSlots.size() - 1;
    size_t at = hashBytes(folded) & mask;
    // Linear probing: a slot holds id + 1, so 0 means free. A free slot ends the search and
    // receives the new string.
    while (const uint32_t slot = m_sharedSlots[at]) {
        const uint32_t id = slot - 1;
        const std::string_view s(m_shared.data() + m_sharedStart[id], m_sharedStart[id + 1] - m_sharedStart[id] - 1);
        if (s == folded)
            return id;
        at = (at + 1) & mask;
    }
    // The new id equals the old count. Its text and terminator go at the end, and the new end
    // offset is pushed so that there is still one more start than strings.
    m_sharedSlots[at] = count + 1;
    m_shared += folded;
    m_shared += '\0';
    m_sharedStart.push_back(uint32_t(m_shared.size()));
    return count;
}

// Rebuilds the slots from m_shared alone by rehashing every string in id order. Ids stay as they
// are; only their slots change. slotCount must be a power of two for the mask to work.
void CatalogIndex::rehashShared(size_t slotCount)
{
    std::vector<uint32_t> slots(slotCount, 0);
    const size_t mask = slots.size() - 1;
    const uint32_t count = uint32_t(m_sharedStart.size() - 1);
    for (uint32_t id = 0; id < count; ++id) {
        const std::string_view s(m_shared.data() + m_sharedStart[id], m_sharedStart[id + 1] - m_sharedStart[id] - 1);
        size_t at = hashBytes(s) & mask;
        while (slots[at])
            at = (at + 1) & mask;
        slots[at] = id + 1;
    }
    m_sharedSlots = std::move(slots);
}

// Maps a manufacturer's exact stored text, not its folded form, to its entry in m_developers.
// Texts that fold alike stay distinct entries while sharing one folded string id. A NULL
// manufacturer gets one entry of its own, created on first need, with no folded string.
uint32_t CatalogIndex::developerOf(const std::optional<QString> &text)
{
    if (!text) {
        if (m_nullDeveloper == NoString) {
            m_nullDeveloper = uint32_t(m_developers.size());
            m_developers.push_back({QString(), true, NoString});
        }
        return m_nullDeveloper;
    }
    const auto it = m_developerByText.constFind(*text);
    if (it != m_developerByText.constEnd())
        return *it;
    const uint32_t id = uint32_t(m_developers.size());
    m_developers.push_back({*text, false, sharedString(text)});
    m_developerByText.insert(*text, id);
    return id;
}

// Writes the folded article and then the folded name, each followed by a terminator, after the
// last record, and returns the new record's index. For example, on the fresh buffer "\0", a NULL
// article and a name folding to two bytes give 7 bytes in all, starts {1, 7}, and record 0.
uint32_t CatalogIndex::appendRecord(const CatalogItem &row)
{
    const auto column = [this](const std::optional<QString> &text) {
        if (text)
            m_fold->fold(*text, m_records);
        else
            m_records += '\xFF';
        m_records += '\0';
    };
    column(row.article);
    column(row.name);
    // The pushed entry is the new end offset, so the new record's index is size - 2.
    m_recordStart.push_back(uint32_t(m_records.size()));
    return uint32_t(m_recordStart.size() - 2);
}

// An item that apply has replaced points at its appended record. Any other item's record has the
// item's own index, which holds for items laid out by the build or the last compaction.
uint32_t CatalogIndex::recordOf(uint32_t item) const
{
    const auto it = m_movedRecord.find(item);
    return it != m_movedRecord.end() ? it->second : item;
}

// Inverse of recordOf, used by the scan. A laid-out record belongs to the item at the same index
// unless it was retired, and an appended record belongs to the item noted when it was appended.
// NoString means the record is dead.
uint32_t CatalogIndex::ownerOf(uint32_t record) const
{
    if (record < m_laidOut)
        return m_laidOutDead[record] ? NoString : record;
    return m_appendedOwner[record - m_laidOut];
}

// Marks the item's current record dead and adds its bytes, terminators included, to the count that
// apply compares with a quarter of m_records. The item then has no live record until a new one is
// appended.
void CatalogIndex::retireRecord(uint32_t item)
{
    const uint32_t r = recordOf(item);
    m_deadRecordBytes += m_recordStart[r + 1] - m_recordStart[r];
    if (r < m_laidOut)
        m_laidOutDead[r] = true;
    else
        m_appendedOwner[r - m_laidOut] = NoString;
    m_movedRecord.erase(item);
}

void CatalogIndex::setColumns(uint32_t item, const CatalogItem &row)
{
    // A missing kind is stored as KindNull, which a kinds filter never admits.
    m_kind[item] = row.kind ? *row.kind : KindNull;
    m_comment[item] = sharedString(row.comment);
    m_developer[item] = developerOf(row.developer);
}

// Building only. Items must come in ascending rec_no, because apply and search binary-search
// m_recNo. Each record is taken as laid out at its item's own index, since both arrays grow
// together.
void CatalogIndex::append(const CatalogItem &item)
{
    const uint32_t at = uint32_t(m_recNo.size());
    m_recNo.push_back(item.rec_no);
    m_kind.push_back(KindNull);
    m_comment.push_back(NoString);
    m_developer.push_back(NoString);
    setColumns(at, item);
    appendRecord(item);
    m_laidOutDead.push_back(false);
    ++m_laidOut;
    ++m_liveItems;
}

void CatalogIndex::finish()
{
    m_records.shrink_to_fit();
    m_recordStart.shrink_to_fit();
    m_shared.shrink_to_fit();
    m_sharedStart.shrink_to_fit();
    m_recNo.shrink_to_fit();
    m_kind.shrink_to_fit();
    m_comment.shrink_to_fit();
    m_developer.shrink_to_fit();
    m_laidOutDead.shrink_to_fit();
}

// Brings the changed keys up to date: a key with a row is replaced or added, and a key without one
// is deleted. Keys are deduplicated and handled in ascending order; only keys listed in changed
// are looked at, so rows for other keys are ignored.
void CatalogIndex::apply(const std::vector<int> &changed, const std::vector<CatalogItem> &rows)
{
    std::unordered_map<int, const CatalogItem *> byKey;
    // When rows holds the same key twice, the later row wins.
    for (const CatalogItem &r : rows)
        byKey[r.rec_no] = &r;
    std::vector<int> keys = changed;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<CatalogItem> inserted;
    for (int key : keys) {
        // This works because m_recNo stays ascending; pos is also where a new key would have to
        // go.
        const auto pos = std::lower_bound(m_recNo.begin(), m_recNo.end(), key);
        const bool known = pos != m_recNo.end() && *pos == key;
        const uint32_t item = uint32_t(pos - m_recNo.begin());
        const auto row = byKey.find(key);
        if (row != byKey.end()) {
            if (known) {
                // A deleted item coming back reuses its slot and counts as live again; its record
                // was already retired when it was deleted. A live item retires its record here.
                if (m_kind[item] == Deleted)
                    ++m_liveItems;
                else
                    retireRecord(item);
            } else if (pos == m_recNo.end()) {
                m_recNo.push_back(key);
                m_kind.push_back(KindNull);
                m_comment.push_back(NoString);
                m_developer.push_back(NoString);
                ++m_liveItems;
            } else {
                inserted.push_back(*row->second); // between others: laid out by compact()
                continue;
            }
            // The replaced or new item gets a record after all others. m_appendedOwner and
            // m_movedRecord link record and item both ways, for ownerOf and recordOf.
            const uint32_t record = appendRecord(*row->second);
            m_appendedOwner.push_back(item);
            m_movedRecord[item] = record;
            setColumns(item, *row->second);
        } else if (known && m_kind[item] != Deleted) {
            retireRecord(item);
            m_kind[item] = Deleted;
            --m_liveItems;
        }
    }
    // Pending insertions force a compaction. Otherwise one happens when more than a quarter of
    // m_records is dead bytes, or when moved items exceed an eighth of all items plus 1024; for
    // example, 80,000 items allow 11,024 moved items before compacting.
    if (!inserted.empty() || m_deadRecordBytes > m_records.size() / 4 || m_movedRecord.size() > m_recNo.size() / 8 + 1024)
        compact(std::move(inserted));
}

// Builds new arrays in key order. Deleted items and dead records are dropped, and inserted rows
// are merged in ahead of the first existing key above them. Shared strings are not laid out again,
// so the ids in m_comment and m_developer stay valid.
void CatalogIndex::compact(std::vector<CatalogItem> inserted)
{
    std::sort(inserted.begin(), inserted.end(), [](const CatalogItem &a, const CatalogItem &b) { return a.rec_no < b.rec_no; });
    std::string records(1, '\0');
    // The reserve assumes 64 bytes per inserted record; the buffer grows past it if needed.
    records.reserve(m_records.size() - m_deadRecordBytes + inserted.size() * 64);
    std::vector<uint32_t> starts{1};
    std::vector<int32_t> recNo, kind;
    std::vector<uint32_t> comment, developer;
    const size_t count = m_recNo.size() + inserted.size();
    starts.reserve(count + 1);
    recNo.reserve(count);
    kind.reserve(count);
    comment.reserve(count);
    developer.reserve(count);
    m_records.swap(records); // appendRecord writes into m_records
    std::swap(m_recordStart, starts);
    size_t next = 0;
    // Emits, in order, every pending inserted row whose key is below upTo. It is called before
    // each existing item, and once more with INT64_MAX for rows above all keys.
    const auto takeInserted = [&](int64_t upTo) {
        for (; next < inserted.size() && inserted[next].rec_no < upTo; ++next) {
            const CatalogItem &row = inserted[next];
            recNo.push_back(row.rec_no);
            kind.push_back(row.kind ? *row.kind : KindNull);
            comment.push_back(sharedString(row.comment));
            developer.push_back(developerOf(row.developer));
            appendRecord(row);
            ++m_liveItems;
        }
    };
    for (size_t item = 0; item < m_recNo.size(); ++item) {
        takeInserted(m_recNo[item]);
        if (m_kind[item] == Deleted)
            continue;
        // recordOf still reads the old m_movedRecord, and starts indexes the swapped-out buffer,
        // so a moved item's appended record is copied into the item's own place.
        const uint32_t r = recordOf(uint32_t(item));
        m_records.append(records, starts[r], starts[r + 1] - starts[r]);
        m_recordStart.push_back(uint32_t(m_records.size()));
        recNo.push_back(m_recNo[item]);
        kind.push_back(m_kind[item]);
        comment.push_back(m_comment[item]);
        developer.push_back(m_developer[item]);
    }
    takeInserted(INT64_MAX);
    m_recNo = std::move(recNo);
    m_kind = std::move(kind);
    m_comment = std::move(comment);
    m_developer = std::move(developer);
    // Every record now sits at its item's index, so all of them are laid out and none is appended
    // or moved.
    m_laidOut = uint32_t(m_recNo.size());
    m_laidOutDead.assign(m_laidOut, false);
    m_appendedOwner.clear();
    m_appendedOwner.shrink_to_fit();
    m_movedRecord.clear();
    m_deadRecordBytes = 0;
    finish();
}

// The first callback is true for a dead record, or for one whose item already has a hit, for
// example through its article; the second marks the owning item.
void CatalogIndex::scanRecords(const LikeNeedle &needle, std::vector<uint8_t> &itemHit,
                               const std::function<bool()> &cancelled) const
{
    scanFoldedRecords(
        m_records, m_recordStart, needle,
        [&](size_t r) {
            const uint32_t owner = ownerOf(uint32_t(r));
            return owner == NoString || itemHit[owner];
        },
        [&](size_t r) { itemHit[ownerOf(uint32_t(r))] = 1; }, cancelled);
}

// Without an anchor, every shared string is tested whole. With one, each occurrence of the anchor
// is mapped to its string, tested unless the needle is plain, and the search resumes at the next
// string, so each string is tested at most once.
void CatalogIndex::scanShared(const LikeNeedle &needle, std::vector<uint8_t> &stringHit) const
{
    const auto *data = reinterpret_cast<const unsigned char *>(m_shared.data());
    const size_t strings = m_sharedStart.size() - 1;
    if (needle.anchor().empty()) {
        for (size_t s = 0; s < strings; ++s)
            stringHit[s] = needle.matches(data + m_sharedStart[s], data + m_sharedStart[s + 1] - 1);
        return;
    }
    size_t pos = 0;
    while ((pos = findBytes(data, m_shared.size(), pos, needle.anchor())) != npos) {
        // upper_bound finds the first start beyond pos, so the entry before it is the string
        // holding pos. For example, starts {1, 5, 9} and pos 6 give s = 1.
        const size_t s = size_t(std::upper_bound(m_sharedStart.begin(), m_sharedStart.end(), uint32_t(pos)) -
                                m_sharedStart.begin()) - 1;
        if (needle.isPlain() || needle.matches(data + m_sharedStart[s], data + m_sharedStart[s + 1] - 1))
            stringHit[s] = 1;
        pos = m_sharedStart[s + 1];
    }
}

std::vector<int> CatalogIndex::search(const CatalogFilter &filter, const std::function<bool()> &cancelled) const
{
    // An empty text means no text condition, so the hit arrays stay empty and are never read.
    const bool byText = !filter.text.isEmpty();
    std::vector<uint8_t> itemHit, sharedHit;
    if (byText) {
        const LikeNeedle needle(*m_fold, filter.text);
        itemHit.assign(m_recNo.size(), 0);
        sharedHit.assign(m_sharedStart.size() - 1, 0);
        scanRecords(needle, itemHit, cancelled);
        scanShared(needle, sharedHit);
    }
    std::vector<bool> kindAllowed;
    std::vector<int> kinds;
    bool kindsAsBits = false;
    if (filter.kinds) {
        kinds = *filter.kinds;
        std::sort(kinds.begin(), kinds.end());
        // Kinds become a bit table only when all of them lie in 0..2^24-1; otherwise each item's
        // kind is binary-searched in the sorted list. For example, kinds {3, 7} give an 8-entry
        // table.
        kindsAsBits = !kinds.empty() && kinds.front() >= 0 && kinds.back() < (1 << 24);
        if (kindsAsBits) {
            kindAllowed.assign(size_t(kinds.back()) + 1, false);
            for (int k : kinds)
                kindAllowed[size_t(k)] = true;
        }
    }
    std::vector<bool> developerAllowed;
    if (filter.developers) {
        // Ids beyond the table are dropped, and an empty list allows no manufacturer at all.
        developerAllowed.assign(m_developers.size(), false);
        for (uint32_t d : *filter.developers)
            if (d < developerAllowed.size())
                developerAllowed[d] = true;
    }
    // NoString, meaning a NULL comment or manufacturer, never matches the text.
    const auto sharedMatches = [&sharedHit](uint32_t s) { return s != NoString && sharedHit[s]; };
    std::vector<int> out;
    for (size_t i = 0; i < m_recNo.size(); ++i) {
        const int32_t kind = m_kind[i];
        if (kind == Deleted)
            continue;
        if (filter.kinds) {
            if (kind == KindNull)
                continue;
            if (kindsAsBits ? (kind < 0 || size_t(kind) >= kindAllowed.size() || !kindAllowed[size_t(kind)])
                            : !std::binary_search(kinds.begin(), kinds.end(), kind))
                continue;
        }
        if (filter.developers && !developerAllowed[m_developer[i]])
            continue;
        // An item passes the text condition through its record, its comment, or, when
        // withDeveloper is set, its manufacturer's folded string.
        if (byText && !itemHit[i] && !sharedMatches(m_comment[i]) &&
            !(filter.withDeveloper && sharedMatches(m_developers[m_developer[i]].folded)))
            continue;
        out.push_back(m_recNo[i]);
    }
    return out;
}

// Exact-text lookup. Texts the index has never seen are skipped, so the result can be shorter than
// the input.
std::vector<uint32_t> CatalogIndex::developerIds(const QStringList &stored) const
{
    std::vector<uint32_t> out;
    for (const QString &s : stored) {
        const auto it = m_developerByText.constFind(s);
        if (it != m_developerByText.constEnd())
            out.push_back(*it);
    }
    return out;
}

// An estimate: buffers count by capacity, the hash structures by assumed sizes per node and per
// bucket, and each manufacturer text at two bytes per character plus 48 for its hash node.
size_t CatalogIndex::memoryBytes() const
{
    size_t bytes = sizeof(*this) + m_records.capacity() + m_recordStart.capacity() * 4 + m_laidOutDead.capacity() / 8 +
                   m_appendedOwner.capacity() * 4 + m_movedRecord.size() * 32 + m_movedRecord.bucket_count() * 8 +
                   m_shared.capacity() + m_sharedStart.capacity() * 4 + m_sharedSlots.capacity() * 4 +
                   (m_recNo.capacity() + m_kind.capacity()) * 4 + (m_comment.capacity() + m_developer.capacity()) * 4;
    for (const Developer &d : m_developers)
        bytes += sizeof(Developer) + size_t(d.stored.capacity()) * 2 + 48; // and its hash node
    return bytes + 0x10000 * 2; // the fold
}
