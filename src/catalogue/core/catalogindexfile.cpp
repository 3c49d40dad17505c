// The catalogue index written to a file and read back (see CatalogSearch: an index kept between
// runs is brought up to date from the change log instead of reading the whole catalogue again).
#include "catalogindex.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace {

constexpr quint32 FoldTag = 0x464F4C44;  // "FOLD"
constexpr quint32 IndexTag = 0x43494458; // "CIDX"

// A running sum over the arrays as they are written and read: cheap enough for a hundred
// megabytes, and a truncated or damaged file does not add up.
class Checksum
{
public:
    // Mixes whole 8-byte words, read in the machine's byte order like the raw arrays, then the 0-7
    // remaining bytes packed behind their count. For example, three tail bytes a, b and c give
    // (3<<24)|(a<<16)|(b<<8)|c, so inputs that differ only in tail length still differ.
    void add(const void *data, size_t size)
    {
        const auto *p = static_cast<const unsigned char *>(data);
        for (; size >= 8; p += 8, size -= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            mix(w);
        }
        uint64_t tail = size;
        for (size_t i = 0; i < size; ++i)
            tail = (tail << 8) | p[i];
        mix(tail);
    }
    quint64 value() const { return m_h; }

private:
    void mix(uint64_t w)
    {
        // The shift-xor after the multiply feeds the high bits back into the low ones.
        m_h = (m_h ^ w) * 0x100000001B3ull;
        m_h ^= m_h >> 29;
    }
    uint64_t m_h = 0xCBF29CE484222325ull;
};

// Writes the element count as a stream value, then the elements as raw bytes in memory layout. The
// checksum covers both, so the element size and byte order must match when the array is read back.
template<typename Vector>
void writeArray(QDataStream &out, Checksum &sum, const Vector &v)
{
    using T = std::remove_cv_t<std::remove_reference_t<decltype(*v.data())>>;
    const quint64 count = v.size();
    out << count;
    const size_t bytes = size_t(count) * sizeof(T);
    sum.add(&count, sizeof count);
    sum.add(v.data(), bytes);
    out.writeRawData(reinterpret_cast<const char *>(v.data()), qint64(bytes));
}

// Reads what writeArray wrote; false when the file is shorter than the count says.
template<typename Vector>
bool readArray(QDataStream &in, Checksum &sum, Vector &v)
{
    using T = std::remove_cv_t<std::remove_reference_t<decltype(*v.data())>>;
    quint64 count = 0;
    in >> count;
    // The count is checked against the bytes left before resizing, so a damaged count cannot
    // demand a huge allocation. Dividing instead of multiplying keeps the check free of overflow;
    // for example, 40 bytes left allow at most 10 uint32_t.
    if (in.status() != QDataStream::Ok || !in.device() || count > quint64(in.device()->bytesAvailable()) / sizeof(T))
        return false;
    v.resize(size_t(count));
    const qint64 bytes = qint64(count * sizeof(T));
    if (in.readRawData(reinterpret_cast<char *>(v.data()), bytes) != bytes)
        return false;
    // The sum takes the count and the bytes in the same order as writeArray, so the two sides
    // agree only when every array is read back in write order.
    sum.add(&count, sizeof count);
    sum.add(v.data(), size_t(bytes));
    return true;
}

// Every text of a buffer well formed as CollationFold writes classes: "\0"-separated, a NULL
// column one 0xFF byte alone, each lead byte followed by its continuation bytes. The search
// decodes classes without bounds, so this is what keeps it inside the buffer.
bool foldedTextsWellFormed(const std::string &buffer)
{
    const auto *p = reinterpret_cast<const unsigned char *>(buffer.data());
    const size_t size = buffer.size();
    // Both ends must be zero bytes, so every text is bounded on both sides.
    if (size == 0 || p[0] != 0 || p[size - 1] != 0)
        return false;
    size_t segmentStart = 1;
    for (size_t i = 1; i < size;) {
        const unsigned char b = p[i];
        if (b == 0) {
            segmentStart = ++i;
            continue;
        }
        if (b == 0xFF) {
            // 0xFF must fill a whole text: it has to follow a terminator directly and be followed
            // by one. Because the last byte is zero, p[i + 1] stays inside the buffer.
            if (i != segmentStart || p[i + 1] != 0)
                return false;
            ++i;
            continue;
        }
        size_t more = 0;
        // Lead bytes 0xC0-0xDF, 0xE0-0xEF and 0xF0-0xF7 take 1, 2 and 3 continuation bytes of the
        // form 10xxxxxx, so 0xE3, for example, needs two more. A stray continuation byte, or any
        // byte from 0xF8 up, fails.
        if (b >= 0x80) {
            if (b < 0xC0 || b >= 0xF8)
                return false;
            more = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        }
        ++i;
        for (size_t k = 0; k < more; ++k, ++i)
            if (i >= size || (p[i] & 0xC0) != 0x80)
                return false;
    }
    return true;
}

// Offsets of texts in a buffer: the first after the leading "\0", each text at least its own
// terminating "\0", the last the buffer's end.
bool startsValid(const std::vector<uint32_t> &starts, size_t bufferSize, bool strictlyAscending)
{
    // A false strictlyAscending would allow empty texts. Both calls in read ask for strict order,
    // since every text holds at least its terminator.
    if (starts.empty() || starts.front() != 1 || starts.back() != bufferSize)
        return false;
    for (size_t i = 1; i < starts.size(); ++i)
        if (strictlyAscending ? starts[i] <= starts[i - 1] : starts[i] < starts[i - 1])
            return false;
    return true;
}

} // namespace

void CollationFold::write(QDataStream &out) const
{
    // The flag byte records how characters outside m_bmp are folded; the class table follows with
    // its own checksum.
    out << FoldTag << quint8(m_supplementary == Supplementary::AsReplacement);
    Checksum sum;
    writeArray(out, sum, m_bmp);
    out << sum.value();
}

std::shared_ptr<const CollationFold> CollationFold::read(QDataStream &in)
{
    quint32 tag = 0;
    quint8 asReplacement = 0;
    in >> tag >> asReplacement;
    auto fold = std::make_shared<CollationFold>();
    Checksum sum;
    quint64 stored = 0;
    // A fold is returned only when the tag, the flag, the checksum and a size of 0x10000 entries
    // all agree and no class is 0; otherwise the partly read fold is dropped.
    if (tag != FoldTag || asReplacement > 1 || !readArray(in, sum, fold->m_bmp))
        return nullptr;
    in >> stored;
    if (in.status() != QDataStream::Ok || stored != sum.value() || fold->m_bmp.size() != 0x10000)
        return nullptr;
    for (uint16_t cls : fold->m_bmp)
        if (cls == 0)
            return nullptr;
    fold->m_supplementary = asReplacement ? Supplementary::AsReplacement : Supplementary::ByCodePoint;
    return fold;
}

// Walks back past deleted items that still hold their places, so the result is the highest live
// key.
int CatalogIndex::lastKey() const
{
    for (size_t i = m_recNo.size(); i-- > 0;)
        if (m_kind[i] != Deleted)
            return m_recNo[i];
    return 0;
}

void CatalogIndex::write(QDataStream &out)
{
    // Compacts unless the index is already laid out with nothing moved, dead or deleted. This way
    // the file always holds records in item order, which read relies on when it takes record i as
    // item i.
    if (m_laidOut != m_recNo.size() || !m_movedRecord.empty() || m_deadRecordBytes > 0 ||
        std::find(m_kind.begin(), m_kind.end(), Deleted) != m_kind.end())
        compact({});
    Checksum sum;
    out << IndexTag;
    writeArray(out, sum, m_records);
    writeArray(out, sum, m_recordStart);
    writeArray(out, sum, m_shared);
    writeArray(out, sum, m_sharedStart);
    writeArray(out, sum, m_recNo);
    writeArray(out, sum, m_kind);
    writeArray(out, sum, m_comment);
    writeArray(out, sum, m_developer);
    // Manufacturer texts go out as stream values outside the sum; their folded ids and NULL flags
    // follow as summed arrays.
    std::vector<uint32_t> developerFolded;
    std::vector<uint8_t> developerNull;
    out << quint64(m_developers.size());
    for (const Developer &d : m_developers) {
        out << d.stored;
        developerFolded.push_back(d.folded);
        developerNull.push_back(d.isNull);
    }
    writeArray(out, sum, developerFolded);
    writeArray(out, sum, developerNull);
    out << sum.value();
}

// Reads the parts in write order, then checks sizes, offsets, key order and string ids before
// filling in the derived state: the manufacturer hash, the NULL manufacturer, the slot table and
// the laid-out flags. Any failure returns nullptr and drops the partial index.
std::unique_ptr<CatalogIndex> CatalogIndex::read(QDataStream &in, std::shared_ptr<const CollationFold> fold)
{
    auto index = std::make_unique<CatalogIndex>(std::move(fold));
    CatalogIndex &x = *index;
    Checksum sum;
    quint32 tag = 0;
    in >> tag;
    if (tag != IndexTag || !readArray(in, sum, x.m_records) || !readArray(in, sum, x.m_recordStart) ||
        !readArray(in, sum, x.m_shared) || !readArray(in, sum, x.m_sharedStart) || !readArray(in, sum, x.m_recNo) ||
        !readArray(in, sum, x.m_kind) || !readArray(in, sum, x.m_comment) || !readArray(in, sum, x.m_developer))
        return nullptr;
    quint64 developers = 0;
    in >> developers;
    // Each stored text takes at least the 4 bytes of its length prefix, so the count is capped by
    // the bytes left before resizing.
    if (in.status() != QDataStream::Ok || developers > quint64(in.device()->bytesAvailable()) / 4)
        return nullptr;
    x.m_developers.resize(size_t(developers));
    for (Developer &d : x.m_developers)
        in >> d.stored;
    std::vector<uint32_t> developerFolded;
    std::vector<uint8_t> developerNull;
    quint64 stored = 0;
    if (!readArray(in, sum, developerFolded) || !readArray(in, sum, developerNull))
        return nullptr;
    in >> stored;
    if (in.status() != QDataStream::Ok || stored != sum.value())
        return nullptr;

    const size_t items = x.m_recNo.size();
    const size_t strings = x.m_sharedStart.empty() ? 0 : x.m_sharedStart.size() - 1;
    // Every item needs a record: m_recordStart has one entry more than the items, and all offsets
    // rise strictly within their buffers.
    if (x.m_recordStart.size() != items + 1 || x.m_kind.size() != items || x.m_comment.size() != items ||
        x.m_developer.size() != items || developerFolded.size() != developers || developerNull.size() != developers ||
        !startsValid(x.m_recordStart, x.m_records.size(), true) || !startsValid(x.m_sharedStart, x.m_shared.size(), true) ||
        !foldedTextsWellFormed(x.m_records) || !foldedTextsWellFormed(x.m_shared))
        return nullptr;
    for (size_t i = 0; i < items; ++i) {
        // Keys must rise strictly and none may be Deleted, since write compacted first. A comment
        // may be NoString, but a manufacturer index must always name an entry, because a NULL
        // manufacturer has one too.
        if ((i > 0 && x.m_recNo[i] <= x.m_recNo[i - 1]) || x.m_kind[i] == Deleted ||
            (x.m_comment[i] != NoString && x.m_comment[i] >= strings) || x.m_developer[i] >= developers)
            return nullptr;
    }
    for (size_t d = 0; d < developers; ++d) {
        Developer &dev = x.m_developers[d];
        dev.folded = developerFolded[d];
        dev.isNull = developerNull[d] != 0;
        if (dev.folded != NoString && dev.folded >= strings)
            return nullptr;
        // At most one NULL entry and no two entries with the same text are allowed, so that
        // developerOf keeps finding a single id per text.
        if (dev.isNull) {
            if (x.m_nullDeveloper != NoString)
                return nullptr;
            x.m_nullDeveloper = uint32_t(d);
        } else if (x.m_developerByText.contains(dev.stored)) {
            return nullptr;
        } else {
            x.m_developerByText.insert(dev.stored, uint32_t(d));
        }
    }
    // The slots that find a comment again when a change brings the same text.
    x.rehashShared(std::max<size_t>(64, std::bit_ceil((strings + 1) * 2)));
    // Everything read is laid out: record i is item i, none is dead, and every item counts as
    // live.
    x.m_laidOut = uint32_t(items);
    x.m_laidOutDead.assign(items, false);
    x.m_liveItems = int(items);
    x.finish();
    return index;
}
