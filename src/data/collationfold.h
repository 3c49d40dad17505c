#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDataStream;
class QSqlDatabase;

// How the server compares characters in LIKE under one collation: LIKE matches a text character
// by character, and a pattern character matches a text character exactly when both belong to the
// same class (case and "ё"/"е" folded as the collation folds them). The classes are read from the
// server (readCollationFold) so that they are the server's own.
//
// A folded text is the sequence of its characters' class numbers, written like UTF-8 with the
// frequent classes (digits, Latin and Cyrillic letters, punctuation) in one byte. Being
// self-synchronising, a byte match of a folded pattern in a folded text always starts on a
// character, so the text can be searched as bytes.
class CollationFold
{
public:
    // Characters above U+FFFF: each only matches itself, or all match U+FFFD and each other.
    enum class Supplementary { ByCodePoint, AsReplacement };

    // representative[cp]: a BMP code point of cp's class (cp itself when its class has no other).
    static std::shared_ptr<const CollationFold> make(const std::vector<char16_t> &representative,
                                                     Supplementary supplementary);

    uint32_t classOf(char32_t cp) const;
    // Appends the folded text; an unpaired surrogate counts as U+FFFD, as the driver sends it.
    void fold(QStringView text, std::string &out) const;
    std::string fold(QStringView text) const;

    static void putClass(std::string &out, uint32_t cls);
    // The class at p, moving p past it.
    static uint32_t takeClass(const unsigned char *&p);

    // The class table kept in a file and read back; nothing when what is read is no table make()
    // gives (a class 0 would be read as a separator). Defined with the catalogue's kept index
    // (catalogindexfile.cpp), its only user.
    void write(QDataStream &out) const;
    static std::shared_ptr<const CollationFold> read(QDataStream &in);

private:
    std::vector<uint16_t> m_bmp;
    Supplementary m_supplementary = Supplementary::ByCodePoint;
};

// A search text as `column` LIKE '%text%' reads it with its backslashes doubled: "%" stands for
// any run of characters, "_" for one character, every other character for itself.
class LikeNeedle
{
public:
    LikeNeedle(const CollationFold &fold, QStringView text);

    // Only "%" (or nothing): every text that is not NULL matches.
    bool matchesAnyText() const { return m_pieces.empty(); }
    // One run of characters without wildcards: a byte match of anchor() is a match.
    bool isPlain() const { return m_pieces.size() == 1 && m_anchorLength == m_pieces.front().size(); }
    // The longest run of characters without wildcards, folded; empty when there is none.
    const std::string &anchor() const { return m_anchor; }
    // Whether a folded text [begin, end) matches.
    bool matches(const unsigned char *begin, const unsigned char *end) const;

private:
    static constexpr uint32_t AnyOne = 0; // "_"; no character has class 0
    std::vector<std::vector<uint32_t>> m_pieces;
    std::string m_anchor;
    size_t m_anchorLength = 0;
};

// The first position at or after `from` where needle starts in [data, data + size), or npos.
size_t findBytes(const unsigned char *data, size_t size, size_t from, const std::string &needle);

// Folded records side by side in one buffer: "\0" column "\0" column "\0" …, record r from
// starts[r] to starts[r + 1] (one more start than records), a NULL column as one 0xFF byte (no
// folded text holds it). Calls hit(r) once for every record with a column the needle matches, in
// record order; skip(r) says that a record needs no look (replaced, or found already). cancelled is
// asked now and then; a scan it stops is incomplete.
void scanFoldedRecords(const std::string &bytes, const std::vector<uint32_t> &starts, const LikeNeedle &needle,
                       const std::function<bool(size_t record)> &skip, const std::function<void(size_t record)> &hit,
                       const std::function<bool()> &cancelled);

// The server's character classes of LIKE under a collation of utf8mb4; nothing (and why) when
// they cannot be read, or (*unsupported) when the collation compares characters above U+FFFF
// in a way the fold does not follow.
std::shared_ptr<const CollationFold> readCollationFold(QSqlDatabase &db, const QString &collation, QString *error,
                                                       bool *unsupported = nullptr);
// Whether the fold can follow LIKE under this collation of these columns (one utf8mb4 collation
// of the plain kind; the UCA 5.2/9.0/14 ones weigh characters differently).
bool foldableCollation(const QString &charset, const QString &collation);
