// Excel 97-2003 workbooks: the compound file that holds the "Workbook" stream, and the BIFF8
// records of that stream. Read directly because a general reader spends seconds on date cells.

#include "workbookreaders.h"

#include <QFile>
#include <QHash>
#include <QtEndian>

#include <cstring>

namespace {

// Reads two bytes as a little-endian number from any address, so record fields need no alignment.
quint16 u16(const char *p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const char *p) { return qFromLittleEndian<quint32>(p); }
// Little-endian UTF-16 at any alignment.
QString utf16(const char *p, qsizetype count)
{
    // The string is sized first and filled unit by unit; a surrogate pair stays as its two UTF-16
    // units.
    QString s(count, Qt::Uninitialized);
    QChar *out = s.data();
    for (qsizetype i = 0; i < count; ++i)
        out[i] = QChar(u16(p + 2 * i));
    return s;
}
double f64(const char *p)
{
    // The eight bytes are copied into the double's storage rather than read through a cast
    // pointer, so any alignment works and the bit pattern is kept.
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// ---------------------------------------------------------------------------------------------
// Compound file

class CompoundFile
{
public:
    explicit CompoundFile(QByteArray bytes) : m_data(std::move(bytes)) {}

    // Reads the header, the allocation tables and the directory.
    bool parse(QString &error);
    // The named stream of the root storage; nothing when missing.
    std::optional<QByteArray> stream(const QString &name, QString &error) const;

private:
    // Chain ids above MaxRegular are markers rather than sector numbers; EndOfChain closes a
    // chain.
    static constexpr quint32 EndOfChain = 0xFFFFFFFE;
    static constexpr quint32 MaxRegular = 0xFFFFFFFA;

    struct Entry
    {
        QString name;
        quint8 type = 0; // 1 storage, 2 stream, 5 root
        quint32 start = 0;
        quint64 size = 0;
    };

    // A sector's bytes, or nullptr when the id is a marker or the sector runs past the file. The
    // header fills the first sector's slot, hence id + 1: with 512-byte sectors, sector 0 starts
    // at 512 and sector 3 at 2048.
    const char *sector(quint32 id) const
    {
        const qint64 offset = (qint64(id) + 1) << m_sectorShift;
        if (id > MaxRegular || offset + m_sectorSize > m_data.size())
            return nullptr;
        return m_data.constData() + offset;
    }
    // Follows a chain of regular sectors; false when it leaves the file or loops.
    bool chain(quint32 start, QList<quint32> &out) const;
    bool readChain(quint32 start, quint64 size, QByteArray &out) const;

    QByteArray m_data;
    int m_sectorShift = 9;
    int m_sectorSize = 512;
    int m_miniShift = 6;
    // Streams of at least this many bytes use regular sectors; smaller ones live in the mini
    // stream.
    quint32 m_miniCutoff = 4096;
    QList<quint32> m_fat;
    QList<quint32> m_miniFat;
    QByteArray m_miniStream;
    QList<Entry> m_entries;
};

bool CompoundFile::chain(quint32 start, QList<quint32> &out) const
{
    out.clear();
    quint32 id = start;
    // Each step looks up the next id in m_fat. A chain cannot hold more distinct sectors than the
    // table has entries, so once out outgrows m_fat the chain must loop and is refused.
    while (id != EndOfChain) {
        if (id > MaxRegular || id >= quint32(m_fat.size()) || out.size() > m_fat.size())
            return false;
        out.append(id);
        id = m_fat.at(id);
    }
    return true;
}

bool CompoundFile::readChain(quint32 start, quint64 size, QByteArray &out) const
{
    QList<quint32> ids;
    // The chain must have enough sectors for size. With 512-byte sectors and size 1000, two
    // sectors are needed: 512 bytes are taken from the first and 488 from the second, and any
    // further sectors are ignored.
    if (!chain(start, ids) || quint64(ids.size()) * quint64(m_sectorSize) < size)
        return false;
    out.clear();
    out.reserve(qsizetype(size));
    for (quint32 id : ids) {
        const char *p = sector(id);
        if (!p)
            return false;
        const qsizetype n = qsizetype(std::min<quint64>(quint64(m_sectorSize), size - quint64(out.size())));
        out.append(p, n);
        if (quint64(out.size()) >= size)
            break;
    }
    return true;
}

bool CompoundFile::parse(QString &error)
{
    // The error is set before any check, so every early false return carries it; it is cleared
    // only on success.
    error = QStringLiteral("Повреждена структура файла Excel");
    if (m_data.size() < 512)
        return false;
    const char *h = m_data.constData();
    if (u16(h + 0x1C) != 0xFFFE)
        return false;
    m_sectorShift = u16(h + 0x1E);
    m_miniShift = u16(h + 0x20);
    // Only 512- or 4096-byte sectors and 64-byte mini sectors are accepted, so the shifts used
    // later stay small.
    if ((m_sectorShift != 9 && m_sectorShift != 12) || m_miniShift != 6)
        return false;
    m_sectorSize = 1 << m_sectorShift;
    const quint32 fatSectors = u32(h + 0x2C);
    const quint32 firstDir = u32(h + 0x30);
    m_miniCutoff = u32(h + 0x38);
    const quint32 firstMiniFat = u32(h + 0x3C);
    quint32 difat = u32(h + 0x44);
    const quint32 difatSectors = u32(h + 0x48);

    // The sectors of the allocation table: 109 in the header, the rest in DIFAT sectors.
    const qint64 maxSectors = m_data.size() / m_sectorSize;
    // A table cannot have more sectors than the file holds, so a damaged count is refused before
    // any list grows to match it.
    if (fatSectors > quint32(maxSectors))
        return false;
    QList<quint32> fatIds;
    // The first 109 table sector ids sit in the header; any more come from the DIFAT chain below.
    for (int i = 0; i < 109 && quint32(fatIds.size()) < fatSectors; ++i)
        fatIds.append(u32(h + 0x4C + 4 * i));
    // In a DIFAT sector every word but the last is a table sector id, and the last word links to
    // the next DIFAT sector: 127 ids per 512-byte sector.
    const int perDifat = m_sectorSize / 4 - 1;
    for (quint32 n = 0; n < difatSectors && quint32(fatIds.size()) < fatSectors; ++n) {
        const char *p = sector(difat);
        if (!p)
            return false;
        for (int i = 0; i < perDifat && quint32(fatIds.size()) < fatSectors; ++i)
            fatIds.append(u32(p + 4 * i));
        difat = u32(p + 4 * perDifat);
    }
    if (quint32(fatIds.size()) != fatSectors)
        return false;
    // Each table sector holds sectorSize / 4 entries, e.g. 128 for 512-byte sectors, and m_fat is
    // indexed by sector id across all of them.
    m_fat.reserve(qsizetype(fatSectors) * (m_sectorSize / 4));
    for (quint32 id : fatIds) {
        const char *p = sector(id);
        if (!p)
            return false;
        for (int i = 0; i < m_sectorSize / 4; ++i)
            m_fat.append(u32(p + 4 * i));
    }

    // Directory: 128-byte entries.
    QList<quint32> dirIds;
    if (!chain(firstDir, dirIds))
        return false;
    for (quint32 id : dirIds) {
        const char *p = sector(id);
        if (!p)
            return false;
        // Entries are 128 bytes, so a 512-byte sector holds four and a 4096-byte one holds 32.
        for (int off = 0; off + 128 <= m_sectorSize; off += 128) {
            const char *e = p + off;
            Entry entry;
            // The stored length counts bytes including a two-byte terminator: "Workbook" is stored
            // as 18 bytes, which gives 8 characters. The cap of 64 bytes keeps the name within its
            // field.
            const int nameBytes = std::min<int>(u16(e + 0x40), 64);
            entry.name = utf16(e, std::max(0, nameBytes / 2 - 1));
            entry.type = quint8(e[0x42]);
            entry.start = u32(e + 0x74);
            // With 512-byte sectors only the low 32 bits of the size are read.
            entry.size = m_sectorShift == 9 ? u32(e + 0x78) : qFromLittleEndian<quint64>(e + 0x78);
            m_entries.append(entry);
        }
    }
    // The first directory entry must be the root storage; otherwise the file is refused.
    if (m_entries.isEmpty() || m_entries.first().type != 5)
        return false;

    // The mini stream (in the root entry's chain) and its allocation table.
    const Entry &root = m_entries.first();
    // The root entry's chain holds the mini stream, which is read whole once so that small streams
    // can be cut from it.
    if (root.size > 0 && !readChain(root.start, root.size, m_miniStream))
        return false;
    QList<quint32> miniFatIds;
    // Without a mini table the list stays empty, and only an empty small stream can then be read.
    if (firstMiniFat != EndOfChain && !chain(firstMiniFat, miniFatIds))
        return false;
    for (quint32 id : miniFatIds) {
        const char *p = sector(id);
        if (!p)
            return false;
        for (int i = 0; i < m_sectorSize / 4; ++i)
            m_miniFat.append(u32(p + 4 * i));
    }
    error.clear();
    return true;
}

std::optional<QByteArray> CompoundFile::stream(const QString &name, QString &error) const
{
    // Names are compared without case, and only stream entries (type 2) count; when nothing
    // matches, the result is empty and error is left unchanged.
    for (const Entry &e : m_entries) {
        if (e.type != 2 || e.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QByteArray out;
        // From the cut-off upwards the stream follows regular sectors.
        if (e.size >= m_miniCutoff) {
            if (!readChain(e.start, e.size, out)) {
                error = QStringLiteral("Повреждена структура файла Excel");
                return std::nullopt;
            }
            return out;
        }
        // Small streams live in 64-byte pieces of the mini stream.
        const int miniSize = 1 << m_miniShift;
        quint32 id = e.start;
        // The cut-off between the two kinds of stream is the header's word: a size below it can
        // still be far more than the mini stream holds.
        if (e.size > quint64(m_miniStream.size())) {
            error = QStringLiteral("Повреждена структура файла Excel");
            return std::nullopt;
        }
        out.reserve(qsizetype(e.size));
        // A looping mini chain would never fill out; steps caps the walk at one visit per mini
        // table entry.
        int steps = 0;
        while (quint64(out.size()) < e.size) {
            // Mini sector ids are offsets in 64-byte units: id 5 starts at byte 320 of the mini
            // stream.
            const qint64 offset = qint64(id) << m_miniShift;
            if (id >= quint32(m_miniFat.size()) || offset + miniSize > m_miniStream.size() ||
                ++steps > m_miniFat.size()) {
                error = QStringLiteral("Повреждена структура файла Excel");
                return std::nullopt;
            }
            out.append(m_miniStream.constData() + offset,
                       qsizetype(std::min<quint64>(quint64(miniSize), e.size - quint64(out.size()))));
            id = m_miniFat.at(id);
        }
        return out;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// BIFF8 records

enum : quint16 {
    // The BIFF8 record types read below; the switches skip any other type.
    rFORMULA = 0x0006,
    rEOF = 0x000A,
    rFILEPASS = 0x002F,
    rDATEMODE = 0x0022,
    rCONTINUE = 0x003C,
    rBOUNDSHEET = 0x0085,
    rMULRK = 0x00BD,
    rMULBLANK = 0x00BE,
    rRSTRING = 0x00D6,
    rXF = 0x00E0,
    rSST = 0x00FC,
    rLABELSST = 0x00FD,
    rBLANK = 0x0201,
    rNUMBER = 0x0203,
    rLABEL = 0x0204,
    rBOOLERR = 0x0205,
    rSTRING = 0x0207,
    rRK = 0x027E,
    rFORMAT = 0x041E,
    rBOF = 0x0809,
};

struct Record
{
    quint16 type = 0;
    const char *data = nullptr;
    int size = 0;
    // Set only for a whole record; loops step through the stream by next.
    qsizetype next = 0; // stream offset of the following record
};

// The record at offset, or type 0 past the end.
Record recordAt(const QByteArray &s, qsizetype offset)
{
    // A record is a two-byte type, a two-byte size and then size bytes. One whose size runs past
    // the stream comes back as type 0, so loops stop there just as they do at the end.
    Record r;
    if (offset + 4 > s.size())
        return r;
    const char *p = s.constData() + offset;
    const int size = u16(p + 2);
    if (offset + 4 + size > s.size())
        return r;
    r.type = u16(p);
    r.data = p + 4;
    r.size = size;
    r.next = offset + 4 + size;
    return r;
}

// When bit 1 is set, the upper 30 bits are a signed integer: 0x192 gives 100. Otherwise they form
// the top of a double whose low 32 bits are zero. When bit 0 is set, the value is divided by 100,
// so 0x193 gives 1.
double rkValue(quint32 rk)
{
    double d;
    if (rk & 2) {
        d = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&d, &bits, sizeof d);
    }
    return (rk & 1) ? d / 100 : d;
}

// Reads characters that may run on into CONTINUE records: each continuation starts with a new
// option byte saying whether its characters are one byte or two.
class PieceReader
{
public:
    explicit PieceReader(QList<QByteArrayView> pieces) : m_pieces(std::move(pieces)) {}

    bool atEnd() const { return m_piece >= m_pieces.size(); }
    // Plain bytes (counts, run lists, extension blocks) carry no option byte at a piece boundary,
    // so they simply run on into the next piece; pass no out to skip them.
    bool bytes(int n, QByteArray *out = nullptr)
    {
        while (n > 0) {
            if (!normalise())
                return false;
            const QByteArrayView p = m_pieces.at(m_piece);
            const int take = std::min<int>(n, int(p.size() - m_pos));
            if (out)
                out->append(p.data() + m_pos, take);
            m_pos += take;
            n -= take;
        }
        return true;
    }
    bool u8(quint8 &v)
    {
        QByteArray b;
        if (!bytes(1, &b))
            return false;
        v = quint8(b.at(0));
        return true;
    }
    bool u16v(quint16 &v)
    {
        QByteArray b;
        if (!bytes(2, &b))
            return false;
        v = u16(b.constData());
        return true;
    }
    bool u32v(quint32 &v)
    {
        QByteArray b;
        if (!bytes(4, &b))
            return false;
        v = u32(b.constData());
        return true;
    }
    // cch characters; highByte from the string's own option byte.
    bool chars(int cch, bool highByte, QString &out)
    {
        out.clear();
        out.reserve(cch);
        while (cch > 0) {
            // A string's characters that end one piece go on in the next, whose first byte gives
            // the new width; only chars reads that byte.
            if (m_piece < m_pieces.size() && m_pos >= m_pieces.at(m_piece).size()) {
                // The characters continue in the next record, which restates the width.
                ++m_piece;
                m_pos = 0;
                quint8 flags;
                if (!u8(flags))
                    return false;
                highByte = flags & 1;
            }
            if (atEnd())
                return false;
            const QByteArrayView p = m_pieces.at(m_piece);
            const int width = highByte ? 2 : 1;
            // With two-byte characters and one byte left in the piece, fit is 0 and the string is
            // refused rather than split inside a character.
            const int fit = std::min<int>(cch, int((p.size() - m_pos) / width));
            if (fit == 0)
                return false;
            const char *d = p.data() + m_pos;
            if (highByte)
                out.append(utf16(d, fit));
            else
                out.append(QString::fromLatin1(d, fit));
            m_pos += fit * width;
            cch -= fit;
        }
        return true;
    }

private:
    // Steps past used-up or empty pieces; false when none is left.
    bool normalise()
    {
        while (m_piece < m_pieces.size() && m_pos >= m_pieces.at(m_piece).size()) {
            ++m_piece;
            m_pos = 0;
        }
        return m_piece < m_pieces.size();
    }

    QList<QByteArrayView> m_pieces;
    qsizetype m_piece = 0;
    qsizetype m_pos = 0;
};

// An XLUnicodeString (16-bit count) inside one record; nothing when it does not fit.
std::optional<QString> unicodeString(const char *p, int size, int countBytes = 2)
{
    if (size < countBytes + 1)
        return std::nullopt;
    // BOUNDSHEET names use a one-byte count; other records use two bytes. The rich-text and
    // phonetic counts only move the start of the characters. For example, cch 5 with two-byte
    // characters needs 3 + 10 = 13 bytes.
    const int cch = countBytes == 2 ? u16(p) : quint8(p[0]);
    const quint8 flags = quint8(p[countBytes]);
    const bool high = flags & 1;
    int pos = countBytes + 1;
    if (flags & 8)
        pos += 2; // rich-text runs count
    if (flags & 4)
        pos += 4; // phonetic block size
    const int need = pos + cch * (high ? 2 : 1);
    if (need > size)
        return std::nullopt;
    if (high)
        return utf16(p + pos, cch);
    return QString::fromLatin1(p + pos, cch);
}

// Any code not listed here gives "#N/A".
QString errorText(quint8 code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    default:
        return QStringLiteral("#N/A");
    }
}

class XlsWorkbook final : public SheetWorkbook
{
public:
    bool open(const QString &path, const WorkbookProgress &progress);

protected:
    bool readSheet(int index, SheetData &out, const WorkbookProgress &progress) override;

private:
    bool readGlobals();
    bool readSst(qsizetype offset);
    // An XF index outside the table is treated as neither date nor percent, so the value stays a
    // plain number.
    bool isDateXf(int xf) const { return xf >= 0 && xf < m_dateXf.size() && m_dateXf.at(xf); }
    bool isPercentXf(int xf) const { return xf >= 0 && xf < m_percentXf.size() && m_percentXf.at(xf); }
    void putNumber(SheetData &out, int row, int col, int xf, double value)
    {
        // Date wins over percent when a format is both; dates become day counts under the
        // workbook's 1900 or 1904 base.
        const bool date = isDateXf(xf);
        // A percentage is read as the sheet shows it: a discount of 0.05 shown "5%" is 5.
        out.setNumber(row, col,
                      date                ? workbookformat::daysFromSerial(value, m_date1904)
                      : isPercentXf(xf)   ? workbookformat::percentShown(value)
                                          : value,
                      date);
    }

    QByteArray m_stream;
    // Stream offsets of the worksheets' BOF records, kept parallel to m_sheetNames so that a sheet
    // index picks both.
    QList<qsizetype> m_sheetOffsets;
    QList<bool> m_dateXf;
    QList<bool> m_percentXf;
    bool m_date1904 = false;
    // How many of m_strings came from the shared string table; LABELSST indexes must be below it,
    // and strings added by sheets follow it.
    int m_sstCount = 0;
};

bool XlsWorkbook::open(const QString &path, const WorkbookProgress &progress)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("Не удалось открыть файл: ") + f.errorString();
        return false;
    }
    // The whole file is read into memory; the compound file is then parsed from those bytes.
    CompoundFile cf(f.readAll());
    f.close();
    // Progress is asked once before parsing, so a caller can stop before the slowest step.
    if (progress && !progress(0)) {
        m_error = QStringLiteral("Чтение прервано");
        return false;
    }
    if (!cf.parse(m_error))
        return false;
    auto stream = cf.stream(QStringLiteral("Workbook"), m_error);
    // An empty error means that no "Workbook" stream was found, not that one was damaged. A "Book"
    // stream then marks an older format, told apart from a file with no workbook at all.
    if (!stream) {
        if (m_error.isEmpty())
            m_error = cf.stream(QStringLiteral("Book"), m_error)
                          ? QStringLiteral("Книга Excel 5.0/95 не поддерживается")
                          : QStringLiteral("В файле нет книги Excel");
        return false;
    }
    m_stream = std::move(*stream);
    return readGlobals();
}

bool XlsWorkbook::readGlobals()
{
    Record r = recordAt(m_stream, 0);
    // The first record must be a BOF with these two version and type words; anything else is
    // refused as a pre-97 book.
    if (r.type != rBOF || r.size < 4 || u16(r.data) != 0x0600 || u16(r.data + 2) != 0x0005) {
        m_error = QStringLiteral("Формат книги Excel до 97 года не поддерживается");
        return false;
    }
    // FORMAT and XF records may come in any order, so the per-XF date and percent flags are worked
    // out only at EOF. A custom format code overrides the built-in check for the same number.
    QHash<int, bool> customDate, customPercent;
    QList<int> xfFormats;
    for (qsizetype offset = r.next; (r = recordAt(m_stream, offset)).type != 0; offset = r.next) {
        switch (r.type) {
        case rEOF:
            m_dateXf.reserve(xfFormats.size());
            // XF records are numbered by their order, so position i in m_dateXf and m_percentXf
            // answers for XF index i in cells.
            for (int fmt : xfFormats) {
                m_dateXf.append(customDate.contains(fmt) ? customDate.value(fmt)
                                                         : workbookformat::isBuiltInDateFormat(fmt));
                m_percentXf.append(customPercent.contains(fmt) ? customPercent.value(fmt)
                                                               : workbookformat::isBuiltInPercentFormat(fmt));
            }
            return true;
        case rFILEPASS:
            m_error = QStringLiteral("Книга защищена паролем");
            return false;
        case rDATEMODE:
            if (r.size >= 2)
                m_date1904 = u16(r.data) == 1;
            break;
        case rFORMAT:
            if (r.size >= 5) {
                if (auto code = unicodeString(r.data + 2, r.size - 2)) {
                    customDate.insert(u16(r.data), workbookformat::isDateFormatCode(*code));
                    customPercent.insert(u16(r.data), workbookformat::isPercentFormatCode(*code));
                }
            }
            break;
        case rXF:
            if (r.size >= 4)
                xfFormats.append(u16(r.data + 2));
            break;
        case rBOUNDSHEET:
            if (r.size >= 8) {
                const quint8 kind = quint8(r.data[5]);
                // The sheet's offset comes first and its name follows at byte 6, with a one-byte
                // count; an unreadable name becomes an empty string.
                if (kind == 0) { // worksheets only: charts and macros hold no cells
                    m_sheetOffsets.append(qsizetype(u32(r.data)));
                    m_sheetNames.append(unicodeString(r.data + 6, r.size - 6, 1).value_or(QString()));
                }
            }
            break;
        case rSST:
            // The shared strings must be in m_strings before any sheet is read, because addString
            // appends after them.
            if (!readSst(offset))
                return false;
            break;
        default:
            break;
        }
    }
    // The globals ran out before their EOF record.
    m_error = QStringLiteral("Книга Excel не завершена");
    return false;
}

bool XlsWorkbook::readSst(qsizetype offset)
{
    Record r = recordAt(m_stream, offset);
    // The table spreads over the SST record and every CONTINUE record right after it; these become
    // the pieces the reader walks through.
    QList<QByteArrayView> pieces{QByteArrayView(r.data, r.size)};
    for (Record c = recordAt(m_stream, r.next); c.type == rCONTINUE; c = recordAt(m_stream, c.next))
        pieces.append(QByteArrayView(c.data, c.size));
    PieceReader in(pieces);
    quint32 total, unique;
    if (!in.u32v(total) || !in.u32v(unique)) {
        m_error = QStringLiteral("Повреждена таблица строк книги");
        return false;
    }
    // The reserve is capped so that a huge stated count does not claim memory before any string is
    // read.
    m_strings.reserve(qsizetype(std::min<quint32>(unique, 1u << 20)));
    for (quint32 i = 0; i < unique; ++i) {
        quint16 cch;
        quint8 flags;
        if (!in.u16v(cch) || !in.u8(flags))
            break; // some writers overstate the count
        quint16 runs = 0;
        quint32 ext = 0;
        if ((flags & 8) && !in.u16v(runs))
            break;
        if ((flags & 4) && !in.u32v(ext))
            break;
        QString s;
        // Rich-text runs (4 bytes each) and the phonetic block are read past and dropped; a string
        // cut off inside them fails the whole table.
        if (!in.chars(cch, flags & 1, s) || !in.bytes(4 * runs) || !in.bytes(int(ext))) {
            m_error = QStringLiteral("Повреждена таблица строк книги");
            return false;
        }
        m_strings.append(s);
    }
    m_sstCount = int(m_strings.size());
    return true;
}

bool XlsWorkbook::readSheet(int index, SheetData &out, const WorkbookProgress &progress)
{
    // The index comes from m_sheetOffsets, so it must be within the sheet count that selectSheet
    // checks.
    const qsizetype start = m_sheetOffsets.at(index);
    Record r = recordAt(m_stream, start);
    if (r.type != rBOF) {
        m_error = QStringLiteral("Повреждён лист %1 книги").arg(index + 1);
        return false;
    }
    // Progress is the share of bytes from this sheet's start to the end of the stream; a span of
    // at least 1 avoids dividing by zero.
    const qsizetype span = std::max<qsizetype>(1, m_stream.size() - start);
    int records = 0;
    bool stringPending = false; // a FORMULA with a text result: the STRING record follows
    int pendingRow = 0, pendingCol = 0;
    for (qsizetype offset = r.next; (r = recordAt(m_stream, offset)).type != 0; offset = r.next) {
        // Progress is asked every 20 000 records, which keeps the callback cheap on large sheets.
        if (++records % 20000 == 0 && progress && !progress(int(100 * (offset - start) / span))) {
            m_error = QStringLiteral("Чтение прервано");
            return false;
        }
        const char *d = r.data;
        switch (r.type) {
        case rEOF:
            return true;
        case rLABELSST:
            // Row at byte 0, column at 2, XF at 4 and the shared string index at 6; an index past
            // the table drops the cell.
            if (r.size >= 10) {
                const quint32 sst = u32(d + 6);
                if (sst < quint32(m_sstCount))
                    out.set(u16(d), u16(d + 2), WorkbookCell::Kind::Text, sst, 0);
            }
            break;
        case rLABEL:
        case rRSTRING:
            // RSTRING shares LABEL's layout up to the string, and its formatting runs after the
            // string are ignored.
            if (r.size >= 9) {
                if (auto s = unicodeString(d + 6, r.size - 6))
                    out.set(u16(d), u16(d + 2), WorkbookCell::Kind::Text, addString(*s), 0);
            }
            break;
        case rNUMBER:
            if (r.size >= 14)
                putNumber(out, u16(d), u16(d + 2), u16(d + 4), f64(d + 6));
            break;
        case rRK:
            if (r.size >= 10)
                putNumber(out, u16(d), u16(d + 2), u16(d + 4), rkValue(u32(d + 6)));
            break;
        case rMULRK:
            if (r.size >= 6) {
                const int row = u16(d);
                const int first = u16(d + 2);
                // Each entry is an XF word plus an RK value (6 bytes), after the row and first
                // column and before a final column word. A record of 24 bytes gives (24 - 6) / 6 =
                // 3 cells.
                const int count = (r.size - 6) / 6;
                for (int i = 0; i < count; ++i)
                    putNumber(out, row, first + i, u16(d + 4 + 6 * i), rkValue(u32(d + 6 + 6 * i)));
            }
            break;
        case rBOOLERR:
            if (r.size >= 8) {
                // Byte 6 holds the value and byte 7 says whether it is an error code or a boolean.
                if (d[7])
                    out.set(u16(d), u16(d + 2), WorkbookCell::Kind::Error, addString(errorText(quint8(d[6]))), 0);
                else
                    out.set(u16(d), u16(d + 2), WorkbookCell::Kind::Boolean, 0, d[6] ? 1 : 0);
            }
            break;
        case rFORMULA:
            if (r.size >= 14) {
                const int row = u16(d), col = u16(d + 2);
                // Bytes 6 to 13 hold the cached result; when the last two bytes are 0xFFFF, byte 6
                // gives the result's kind instead of a number.
                if (u16(d + 12) != 0xFFFF) {
                    putNumber(out, row, col, u16(d + 4), f64(d + 6));
                } else {
                    switch (quint8(d[6])) {
                    case 0:
                        stringPending = true;
                        pendingRow = row;
                        pendingCol = col;
                        break;
                    case 1:
                        out.set(row, col, WorkbookCell::Kind::Boolean, 0, d[8] ? 1 : 0);
                        break;
                    case 2:
                        out.set(row, col, WorkbookCell::Kind::Error, addString(errorText(quint8(d[8]))), 0);
                        break;
                    default:
                        // Other result kinds hold no value, so they only mark the row as used.
                        out.touch(row);
                        break;
                    }
                }
            }
            break;
        case rSTRING:
            // A STRING record counts only right after a text formula; otherwise it is ignored.
            if (stringPending) {
                stringPending = false;
                // The formula's text may also run on into CONTINUE records.
                QList<QByteArrayView> pieces{QByteArrayView(d, r.size)};
                for (Record c = recordAt(m_stream, r.next); c.type == rCONTINUE; c = recordAt(m_stream, c.next))
                    pieces.append(QByteArrayView(c.data, c.size));
                PieceReader in(pieces);
                quint16 cch;
                quint8 flags;
                QString s;
                if (in.u16v(cch) && in.u8(flags) && in.chars(cch, flags & 1, s))
                    out.set(pendingRow, pendingCol, WorkbookCell::Kind::Text, addString(s), 0);
            }
            break;
        case rBLANK:
            // A blank cell holds no value, but its row still counts towards the last used row.
            if (r.size >= 6)
                out.touch(u16(d));
            break;
        case rMULBLANK:
            if (r.size >= 6)
                out.touch(u16(d));
            break;
        case rBOF: {
            // An embedded substream (a chart on the sheet): skip to its end.
            int depth = 1;
            // Nested BOF and EOF pairs are counted, so the outer loop goes on from the record
            // after the matching EOF; reaching the end of the stream first marks the sheet as
            // damaged.
            while (depth > 0) {
                r = recordAt(m_stream, r.next);
                if (r.type == 0)
                    break;
                if (r.type == rBOF)
                    ++depth;
                else if (r.type == rEOF)
                    --depth;
            }
            if (r.type == 0) {
                m_error = QStringLiteral("Повреждён лист %1 книги").arg(index + 1);
                return false;
            }
            break;
        }
        default:
            break;
        }
    }
    // A sheet without its end record: keep what was read, as the writers that cut it short meant.
    return true;
}

} // namespace

// On failure the workbook is dropped and its error is handed on through openedOrNull.
std::unique_ptr<Workbook> openXlsWorkbook(const QString &path, QString *error, const WorkbookProgress &progress)
{
    auto wb = std::make_unique<XlsWorkbook>();
    const bool ok = wb->open(path, progress);
    return openedOrNull(std::move(wb), ok, error);
}
