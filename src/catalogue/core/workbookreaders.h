#pragma once

#include "workbook.h"

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <vector>

// What the three readers share: sheets kept compactly in memory and the openers.

// How much a sheet may hold. Sheets stop at the spreadsheet programs' rows and columns; beyond
// this many cells a sheet is refused instead of filling the memory (a price list of 100 000 rows
// by 20 columns holds 2 000 000).
namespace sheetlimits {
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;
constexpr qint64 MaxCells = 10000000;
inline QString tooManyCells()
{
    return QStringLiteral("Таблица слишком велика: более 10 000 000 ячеек");
}
} // namespace sheetlimits

// A sheet's cells, row by row, each row's cells in column order. Texts are indexes into the
// workbook's string table, so a shared string is kept once.
struct SheetData
{
    struct Cell
    {
        quint32 column;
        WorkbookCell::Kind kind;
        quint32 string; // Text and Error
        double number;  // Number, Date, Boolean
    };
    std::vector<std::vector<Cell>> rows;
    int lastRow = 0;

    // Marks a row as used although it holds no value (a formatted blank).
    void touch(int row);
    // Adds or replaces a cell; cells usually come in order, so appending is the fast path.
    void set(int row, int column, WorkbookCell::Kind kind, quint32 string, double number);
    void setNumber(int row, int column, double number, bool date)
    {
        set(row, column, date ? WorkbookCell::Kind::Date : WorkbookCell::Kind::Number, 0, number);
    }
    const Cell *find(int row, int column) const;
};

// A workbook whose sheets are read into SheetData when selected.
class SheetWorkbook : public Workbook
{
public:
    int sheetCount() const override { return int(m_sheetNames.size()); }
    bool selectSheet(int index, const WorkbookProgress &progress = {}) override;
    int lastUsedRow() const override;
    WorkbookCell cell(int row, int column) const override;

    QStringList sheetNames() const { return m_sheetNames; }

protected:
    // Reads sheet index into out; false with m_error set on failure or when progress says stop.
    virtual bool readSheet(int index, SheetData &out, const WorkbookProgress &progress) = 0;
    quint32 addString(const QString &s)
    {
        m_strings.append(s);
        return quint32(m_strings.size() - 1);
    }

    QStringList m_sheetNames;
    QStringList m_strings;
    std::vector<std::optional<SheetData>> m_sheets;
    int m_selected = -1;
};

// The workbook when ok, otherwise nullptr with its error handed on.
inline std::unique_ptr<Workbook> openedOrNull(std::unique_ptr<SheetWorkbook> wb, bool ok, QString *error)
{
    if (ok)
        return wb;
    if (error)
        *error = wb->error();
    return nullptr;
}

// Each opener returns nullptr (and sets error) when the file is not of its kind or is damaged.
std::unique_ptr<Workbook> openXlsWorkbook(const QString &path, QString *error, const WorkbookProgress &progress);
std::unique_ptr<Workbook> openXlsxWorkbook(const QString &path, QString *error, const WorkbookProgress &progress);
std::unique_ptr<Workbook> openOdsWorkbook(const QString &path, QString *error, const WorkbookProgress &progress);

// A zip file open for reading whole entries.
class ZipArchive
{
public:
    explicit ZipArchive(const QString &path);
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    // Members unpack to at most this many bytes: a few megabytes of zip can unpack to gigabytes.
    // A price list of 100 000 rows by 7 columns, its texts written in each cell as character
    // references, has a sheet of 74 MB.
    static constexpr qint64 MaxEntrySize = qint64(256) << 20;

    bool isOpen() const;
    bool contains(const QString &entry) const;
    // The entry's bytes; nothing when it is missing, damaged or too big.
    std::optional<QByteArray> read(const QString &entry);
    // Why the last read gave nothing although the entry is there (damaged, too big); empty when
    // the entry is missing.
    QString error() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
