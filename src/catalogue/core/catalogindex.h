#pragma once

#include "collationfold.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QHash>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// One catalogue item as the search reads it; a column that is NULL is empty here.
struct CatalogItem
{
    int rec_no = 0;
    std::optional<int> kind;
    std::optional<QString> article, name, comment, developer;
};

// What one search asks of the index (the condition of the catalogue's list statements).
struct CatalogFilter
{
    QString text;               // `column` LIKE '%text%'; empty: no text condition
    bool withDeveloper = false; // the text is also looked for in `developer`
    std::optional<std::vector<int>> kinds; // `kind` IN (...)
    // `developer`=X as the server decides it: the exact stored values equal to X (see
    // CatalogIndex::developerIds); nothing matches when empty.
    std::optional<std::vector<uint32_t>> developers;
};

// The searchable columns of the whole catalogue in memory, folded: article and name of each item
// side by side in one buffer, comments and manufacturers once per distinct value in another. A
// search is a byte scan of the buffers (SSE2 where the processor has it) and one pass over the
// items; the keys come out in the order of `rec_no`. Not thread-safe: the owner locks.
class CatalogIndex
{
public:
    explicit CatalogIndex(std::shared_ptr<const CollationFold> fold);

    const CollationFold &fold() const { return *m_fold; }
    std::shared_ptr<const CollationFold> sharedFold() const { return m_fold; }

    // Building: items in ascending `rec_no`; then finish() gives back the spare capacity.
    void append(const CatalogItem &item);
    void finish();

    // The current state of changed items: rows as read now; keys among `changed` without a row
    // were deleted.
    void apply(const std::vector<int> &changed, const std::vector<CatalogItem> &rows);

    // The keys of the items that satisfy the filter, ascending. cancelled is asked now and then;
    // when it says yes the result is incomplete and must be thrown away.
    std::vector<int> search(const CatalogFilter &filter, const std::function<bool()> &cancelled = {}) const;

    // Indexes of the manufacturer values stored exactly as one of these texts.
    std::vector<uint32_t> developerIds(const QStringList &stored) const;

    int itemCount() const { return m_liveItems; }
    // Bytes held by the index (capacity of its buffers).
    size_t memoryBytes() const;
    // The greatest key of an item there, 0 when there is none.
    int lastKey() const;

    // The index kept in a file (laid out anew first) and read back. read() checks every offset,
    // key and folded byte, so that a damaged file gives nothing rather than a search that reads
    // outside its buffers; a checksum catches the rest.
    void write(QDataStream &out);
    static std::unique_ptr<CatalogIndex> read(QDataStream &in, std::shared_ptr<const CollationFold> fold);

private:
    static constexpr uint32_t NoString = 0xFFFFFFFFu;
    static constexpr int32_t KindNull = INT32_MIN;
    static constexpr int32_t Deleted = INT32_MIN + 1;

    uint32_t sharedString(const std::optional<QString> &text);
    // Open addressing over the strings with this many slots (a power of two).
    void rehashShared(size_t slotCount);
    uint32_t developerOf(const std::optional<QString> &text);
    uint32_t appendRecord(const CatalogItem &row);
    uint32_t recordOf(uint32_t item) const;
    uint32_t ownerOf(uint32_t record) const;
    void retireRecord(uint32_t item);
    void setColumns(uint32_t item, const CatalogItem &row);
    // Lays the records out again in item order, merging in items whose keys fall between others.
    void compact(std::vector<CatalogItem> inserted);
    void scanRecords(const LikeNeedle &needle, std::vector<uint8_t> &itemHit,
                     const std::function<bool()> &cancelled) const;
    void scanShared(const LikeNeedle &needle, std::vector<uint8_t> &stringHit) const;

    std::shared_ptr<const CollationFold> m_fold;

    // Article and name of each item: "\0" article "\0" name "\0" …, a NULL column as one 0xFF
    // byte (no folded text contains it). Record i belongs to item i for the items laid out by the
    // build or the last compaction; a changed or new item gets a record appended after them.
    std::string m_records;
    std::vector<uint32_t> m_recordStart; // ascending; one more entry than records (the end)
    uint32_t m_laidOut = 0;              // records in item order
    std::vector<bool> m_laidOutDead;     // of those, the ones replaced or deleted
    std::vector<uint32_t> m_appendedOwner; // item of each appended record, NoString when replaced
    std::unordered_map<uint32_t, uint32_t> m_movedRecord; // item -> its appended record
    size_t m_deadRecordBytes = 0;

    // Comments and manufacturers, each distinct folded value once.
    std::string m_shared;
    std::vector<uint32_t> m_sharedStart; // one more entry than strings (the end)
    std::vector<uint32_t> m_sharedSlots; // open addressing over the strings: id + 1, 0 free

    struct Developer
    {
        QString stored;
        bool isNull = false;
        uint32_t folded = NoString;
    };
    std::vector<Developer> m_developers;
    QHash<QString, uint32_t> m_developerByText;
    uint32_t m_nullDeveloper = NoString;

    // Items in ascending `rec_no`; a deleted item keeps its place until the next compaction.
    std::vector<int32_t> m_recNo, m_kind;
    std::vector<uint32_t> m_comment, m_developer;
    int m_liveItems = 0;
};
