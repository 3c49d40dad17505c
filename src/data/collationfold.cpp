/*
 * Copies a server collation's LIKE equality to the client. readCollationFold asks the server which
 * BMP characters compare equal and how characters above U+FFFF compare, and CollationFold::make
 * turns the answers into one class number per code point. fold writes each character's class as a
 * UTF-8-style code, so folded texts can be searched as bytes. LikeNeedle folds a LIKE pattern the
 * same way into pieces split at "%", with "_" as a wildcard, and takes its longest run without a
 * wildcard as the anchor. scanFoldedRecords finds that anchor in a buffer of folded records, maps
 * each hit to its record, checks the whole pattern on the column and reports matching records
 * through hit.
 */
#include "collationfold.h"

#include "frmuniversal.h"
#include "statementcount.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t npos = std::string::npos;

// Reads one code point at i and advances i by 1, or by 2 for a surrogate pair; a lone surrogate
// becomes U+FFFD. Example: D83D DE00 gives 0x1F600 and i += 2.
char32_t codePointAt(QStringView text, qsizetype &i)
{
    const char16_t c = text.at(i).unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
        const char32_t cp = QChar::surrogateToUcs4(c, text.at(i + 1).unicode());
        i += 2;
        return cp;
    }
    ++i;
    return QChar::isSurrogate(c) ? char32_t(0xFFFD) : char32_t(c);
}

// The server's classes of the BMP characters under a collation: characters of equal weight that
// the server's LIKE also finds equal share the smallest code point of their group; a character
// the weights group wrongly (LIKE compares some by code point) keeps its own.
std::optional<std::vector<char16_t>> readClasses(QSqlDatabase &db, const QString &collation, QString *error)
{
    QString digits = QStringLiteral("SELECT 0 AS d");
    for (int i = 1; i < 16; ++i)
        digits += QStringLiteral(" UNION ALL SELECT %1").arg(i);
    // Four cross-joined copies of the digits 0..15 give every code point 0..65535. Example:
    // 1,0,0,0 gives 4096.
    const QString codes = QStringLiteral("SELECT a.d*4096+b.d*256+c.d*16+e.d AS cp FROM (%1) a,(%1) b,(%1) c,(%1) e").arg(digits);
    // Makes the character of a code point by reading it as UTF-32 and converting it to utf8mb4.
    const QString ch = QStringLiteral("CONVERT(CHAR(%1 USING utf32) USING utf8mb4)");
    // A trailing letter keeps the space's weight (trailing spaces are not weighed).
    const QString sql =
        QStringLiteral("SELECT cp, rep FROM (SELECT cp, rep, %1 COLLATE %3 LIKE IF(rep IN (37,92,95), "
                       "CONCAT(CHAR(92 USING utf8mb4), %2), %2) AS same FROM (SELECT cp, MIN(cp) OVER (PARTITION BY w) AS rep "
                       "FROM (SELECT cp, WEIGHT_STRING(CONCAT(%1, 'a') COLLATE %3) AS w FROM (%4) s "
                       "WHERE cp < 55296 OR cp > 57343) t) u) v WHERE same AND cp <> rep")
            .arg(ch.arg(QStringLiteral("cp")), ch.arg(QStringLiteral("rep")), collation, codes);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The query skips the surrogates 55296..57343, groups code points by weight, and keeps only
    // those that LIKE also finds equal to their group's smallest member. A representative of 37,
    // 92 or 95 ("%", backslash, "_") is escaped so that LIKE takes it literally.
    if (!execCounted(q, sql)) {
        *error = sqlErrorText(q.lastError());
        return std::nullopt;
    }
    // Starts from identity; only rows the server returned get a different representative, so
    // surrogates keep their own value.
    std::vector<char16_t> rep(0x10000);
    for (uint32_t cp = 0; cp < 0x10000; ++cp)
        rep[cp] = char16_t(cp);
    while (q.next())
        rep[q.value(0).toUInt()] = char16_t(q.value(1).toUInt());
    return rep;
}

// How the server's LIKE takes characters above U+FFFF under the collation.
std::optional<CollationFold::Supplementary> readSupplementary(QSqlDatabase &db, const QString &collation, bool *queried)
{
    // Two different emoji, an emoji and U+FFFD, and MATHEMATICAL BOLD CAPITAL A and "A".
    QSqlQuery q(db);
    // The query must succeed and return a row before queried is set; otherwise the caller reports
    // that the collation could not be examined.
    if (!execCounted(q, QStringLiteral("SELECT _utf8mb4 X'F09F9880' LIKE _utf8mb4 X'F09F9881' COLLATE %1, "
                               "_utf8mb4 X'F09F9880' LIKE _utf8mb4 X'EFBFBD' COLLATE %1, "
                               "_utf8mb4 X'F09D9080' LIKE _utf8mb4 'A' COLLATE %1")
                    .arg(collation)) ||
        !q.next())
        return std::nullopt;
    *queried = true;
    const bool emojiEqual = q.value(0).toBool(), asReplacement = q.value(1).toBool(), mathAsLetter = q.value(2).toBool();
    // If a supplementary letter equals a plain letter, the server folds such characters in a way
    // that no single rule per code point can follow.
    if (mathAsLetter)
        return std::nullopt;
    // Emoji that differ from each other and from U+FFFD: characters above U+FFFF compare by code
    // point.
    if (!emojiEqual && !asReplacement)
        return CollationFold::Supplementary::ByCodePoint;
    // Everything above U+FFFF equals U+FFFD; mixed answers have no matching mode and give nullopt.
    if (emojiEqual && asReplacement)
        return CollationFold::Supplementary::AsReplacement;
    return std::nullopt;
}

} // namespace

// --- CollationFold -------------------------------------------------------------------------------

std::shared_ptr<const CollationFold> CollationFold::make(const std::vector<char16_t> &representative,
                                                         Supplementary supplementary)
{
    auto fold = std::make_shared<CollationFold>();
    fold->m_supplementary = supplementary;
    // 0 marks a code point that has no class yet; class numbers start at 1, so no character folds
    // to a zero byte and a zero byte can end a column.
    fold->m_bmp.assign(0x10000, 0);
    // Surrogates take U+FFFD's representative, and code points past the table keep themselves.
    const auto rep = [&representative](char32_t cp) {
        if (QChar::isSurrogate(char16_t(cp)))
            cp = 0xFFFD;
        return cp < representative.size() ? char32_t(representative[cp]) : cp;
    };
    // Class numbers in the order of how often catalogue texts use them: the first 127 are written
    // in one byte.
    std::vector<char32_t> order;
    order.push_back(U' ');
    for (char32_t c = U'0'; c <= U'9'; ++c)
        order.push_back(c);
    for (char32_t c = U'a'; c <= U'z'; ++c)
        order.push_back(c);
    for (char32_t c = 0x430; c <= 0x44F; ++c)
        order.push_back(c);
    order.push_back(0x451);
    for (char32_t c = 0x21; c < 0x7F; ++c)
        order.push_back(c);
    for (char32_t c = 0x400; c < 0x500; ++c)
        order.push_back(c);
    for (char32_t c = 0xA0; c < 0x100; ++c)
        order.push_back(c);
    for (char32_t c = 0; c < 0x10000; ++c)
        order.push_back(c);
    std::vector<uint16_t> classOfRep(0x10000, 0);
    uint32_t next = 1;
    for (char32_t cp : order) {
        if (fold->m_bmp[cp])
            continue;
        // Classes are keyed by representative, so every member of a group gets the number given to
        // the first member reached. Example: if 'a' and 'A' share the representative 0x41, then
        // 'a' gets 12 after the space (1) and the digits (2..11), and 'A' later reuses 12.
        uint16_t &cls = classOfRep[rep(cp)];
        if (!cls)
            cls = uint16_t(next++);
        fold->m_bmp[cp] = cls;
    }
    return fold;
}

uint32_t CollationFold::classOf(char32_t cp) const
{
    if (cp < 0x10000)
        return m_bmp[cp];
    // A code point above U+FFFF used as its own class never collides with a BMP class, which is
    // always below 0x10000.
    return m_supplementary == Supplementary::ByCodePoint ? uint32_t(cp) : m_bmp[0xFFFD];
}

// Class numbers of up to 21 bits, encoded like UTF-8 without validity checks. Example: 0x430
// becomes D0 B0. A lead byte is never 0xFF, so a one-byte 0xFF can mark NULL.
void CollationFold::putClass(std::string &out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The inverse of putClass; p must point at the lead byte of a class, and the lead byte's range
// gives the length.
uint32_t CollationFold::takeClass(const unsigned char *&p)
{
    const unsigned char b = *p++;
    if (b < 0x80)
        return b;
    if (b < 0xE0) {
        const uint32_t c = (uint32_t(b & 0x1F) << 6) | (p[0] & 0x3F);
        p += 1;
        return c;
    }
    if (b < 0xF0) {
        const uint32_t c = (uint32_t(b & 0x0F) << 12) | (uint32_t(p[0] & 0x3F) << 6) | (p[1] & 0x3F);
        p += 2;
        return c;
    }
    const uint32_t c = (uint32_t(b & 0x07) << 18) | (uint32_t(p[0] & 0x3F) << 12) | (uint32_t(p[1] & 0x3F) << 6) |
                       (p[2] & 0x3F);
    p += 3;
    return c;
}

void CollationFold::fold(QStringView text, std::string &out) const
{
    for (qsizetype i = 0; i < text.size();)
        putClass(out, classOf(codePointAt(text, i)));
}

std::string CollationFold::fold(QStringView text) const
{
    std::string out;
    // Reserves one byte per UTF-16 unit, since the frequent classes take one byte.
    out.reserve(size_t(text.size()));
    fold(text, out);
    return out;
}

// --- LikeNeedle ----------------------------------------------------------------------------------

LikeNeedle::LikeNeedle(const CollationFold &fold, QStringView text)
{
    // Each "%" ends a piece, and empty pieces are dropped, so "%%a%" gives a single piece. Each
    // "_" becomes AnyOne.
    std::vector<uint32_t> piece;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t cp = codePointAt(text, i);
        if (cp == U'%') {
            if (!piece.empty())
                m_pieces.push_back(std::move(piece));
            piece.clear();
        } else {
            piece.push_back(cp == U'_' ? AnyOne : fold.classOf(cp));
        }
    }
    if (!piece.empty())
        m_pieces.push_back(std::move(piece));
    // The scan looks for the longest run without "_"; the whole pattern then decides.
    for (const auto &p : m_pieces) {
        for (size_t i = 0; i < p.size();) {
            size_t j = i;
            while (j < p.size() && p[j] != AnyOne)
                ++j;
            if (j - i > m_anchorLength) {
                m_anchorLength = j - i;
                m_anchor.clear();
                for (size_t k = i; k < j; ++k)
                    CollationFold::putClass(m_anchor, p[k]);
            }
            // j + 1 steps over the AnyOne that ended the run.
            i = j + 1;
        }
    }
}

bool LikeNeedle::matches(const unsigned char *begin, const unsigned char *end) const
{
    thread_local std::vector<uint32_t> text;
    // The folded bytes are decoded back to classes in a buffer reused per thread.
    text.clear();
    for (const unsigned char *p = begin; p < end;)
        text.push_back(CollationFold::takeClass(p));
    // Pieces between "%" each at their leftmost place after the one before: with "%" at both
    // ends of the pattern that finds a match whenever there is one.
    size_t from = 0;
    // A pattern with no pieces, such as "%", matches any text.
    for (const auto &piece : m_pieces) {
        bool found = false;
        for (size_t at = from; at + piece.size() <= text.size(); ++at) {
            size_t k = 0;
            while (k < piece.size() && (piece[k] == AnyOne || piece[k] == text[at + k]))
                ++k;
            if (k == piece.size()) {
                from = at + piece.size();
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

// --- byte search ---------------------------------------------------------------------------------

size_t findBytes(const unsigned char *data, size_t size, size_t from, const std::string &needle)
{
    const size_t k = needle.size();
    const auto *nd = reinterpret_cast<const unsigned char *>(needle.data());
    // An empty needle is found at from, if from lies within the data.
    if (k == 0)
        return from <= size ? from : npos;
    if (size < k || from > size - k)
        return npos;
    const size_t lastStart = size - k;
    size_t i = from;
#if defined(__SSE2__)
    // Positions whose first and last byte both fit, sixteen at a time; the middle is compared
    // only there.
    const __m128i first = _mm_set1_epi8(char(nd[0]));
    const __m128i last = _mm_set1_epi8(char(nd[k - 1]));
    // Handles sixteen start positions i..i+15, all at most lastStart, so the second load ends at
    // size - 1 at most.
    while (i + 15 <= lastStart) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + k - 1));
        // Bit b is set where data[i+b] equals the needle's first byte and data[i+b+k-1] equals its
        // last.
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask) {
            const unsigned bit = unsigned(__builtin_ctz(mask));
            if (k <= 2 || std::memcmp(data + i + bit + 1, nd + 1, k - 2) == 0)
                return i + bit;
            // Clears the lowest set bit, so the next candidate is tried.
            mask &= mask - 1;
        }
        i += 16;
    }
#endif
    // Tries the remaining start positions, and all of them in builds without SSE2.
    for (; i <= lastStart; ++i) {
        if (data[i] == nd[0] && data[i + k - 1] == nd[k - 1] && (k <= 2 || std::memcmp(data + i + 1, nd + 1, k - 2) == 0))
            return i;
    }
    return npos;
}

void scanFoldedRecords(const std::string &bytes, const std::vector<uint32_t> &starts, const LikeNeedle &needle,
                       const std::function<bool(size_t)> &skip, const std::function<void(size_t)> &hit,
                       const std::function<bool()> &cancelled)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t size = bytes.size();
    // starts holds one offset per record plus the end offset, so it must not be empty.
    const size_t records = starts.size() - 1;
    // Does a column (a segment ending at "\0") of a record match? NULL is one 0xFF byte.
    const auto segmentMatches = [&](size_t begin, size_t end) {
        // A folded text never holds 0xFF, so a column of that single byte can only mean NULL.
        return !(end - begin == 1 && data[begin] == 0xFF) && needle.matches(data + begin, data + end);
    };
    // The anchor is empty only when the pattern has no fixed character; each column of each record
    // not skipped is then tried, and the first match reports the record once.
    if (needle.anchor().empty()) {
        // Only wildcards: every column decides by itself.
        for (size_t r = 0; r < records; ++r) {
            if (skip(r))
                continue;
            for (size_t begin = starts[r]; begin < starts[r + 1];) {
                const auto end = size_t(static_cast<const unsigned char *>(std::memchr(data + begin, 0, size - begin)) - data);
                if (segmentMatches(begin, end)) {
                    hit(r);
                    break;
                }
                begin = end + 1;
            }
        }
        return;
    }
    size_t r = 0;
    size_t pos = 0;
    unsigned rounds = 0;
    // The anchor has no zero byte, so a hit never spans the end of a column.
    while ((pos = findBytes(data, size, pos, needle.anchor())) != npos) {
        // The cancel callback is asked once every 1024 anchor hits.
        if ((++rounds & 0x3FF) == 0 && cancelled && cancelled())
            return;
        // The record holding pos: usually one of the next few.
        if (starts[r + 1] <= pos) {
            size_t step = 1;
            while (r + step < records && starts[r + step + 1] <= pos)
                step *= 2;
            const auto from = starts.begin() + long(r) + 1;
            const auto to = starts.begin() + long(std::min(r + step, records)) + 1;
            r = size_t(std::upper_bound(from, to, uint32_t(pos)) - starts.begin()) - 1;
        }
        // For a skipped record, or when isPlain holds, the anchor hit alone settles the record,
        // and the search jumps to the next record's start.
        if (const bool skipped = skip(r); skipped || needle.isPlain()) {
            if (!skipped)
                hit(r);
            pos = starts[r + 1];
            continue;
        }
        size_t begin = pos;
        // Walks back to the byte after the zero that ended the previous column.
        while (data[begin - 1] != 0)
            --begin;
        const auto end = size_t(static_cast<const unsigned char *>(std::memchr(data + pos, 0, size - pos)) - data);
        if (segmentMatches(begin, end)) {
            hit(r);
            pos = starts[r + 1];
        } else {
            // On a failed check the search goes on after this column, so the record's other
            // columns are still tried.
            pos = end + 1;
        }
    }
}

std::shared_ptr<const CollationFold> readCollationFold(QSqlDatabase &db, const QString &collation, QString *error,
                                                       bool *unsupported)
{
    bool queried = false;
    const std::optional<CollationFold::Supplementary> supplementary = readSupplementary(db, collation, &queried);
    // The error tells a query that failed apart from server behaviour the fold cannot follow.
    // unsupported is set only here, and only when it is not null.
    if (!supplementary) {
        *error = queried ? QStringLiteral("characters above U+FFFF compare under %1 in a way the index does not follow")
                               .arg(collation)
                         : QStringLiteral("the collation %1 could not be examined").arg(collation);
        if (unsupported)
            *unsupported = queried;
        return nullptr;
    }
    const std::optional<std::vector<char16_t>> classes = readClasses(db, collation, error);
    if (!classes)
        return nullptr;
    return CollationFold::make(*classes, *supplementary);
}

bool foldableCollation(const QString &charset, const QString &collation)
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_]+$"));
    // Accepts only utf8mb4 and names made of letters, digits and "_", because the name goes into
    // the SQL text unquoted. Names containing 520, 0900 or 1400 are refused.
    return charset == QLatin1String("utf8mb4") && plainName.match(collation).hasMatch() &&
           !collation.contains(QLatin1String("520")) && !collation.contains(QLatin1String("0900")) &&
           !collation.contains(QLatin1String("1400"));
}
