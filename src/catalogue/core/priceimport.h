#pragma once

#include "workbook.h"

#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// Reading a supplier's price list into preview rows: the column mapping, the conversions of cell
// texts and the row loop. No database and no widgets; the import window and the command-line
// tool share it.

// The target fields in screen order.
enum class ImportField { Developer, Article, Name, Details, Comment, Price, Valuta, Discount, LastUpdate, Nds };
inline constexpr int ImportFieldCount = 10;

struct ImportFieldInfo
{
    ImportField field;
    const char *caption; // "Производитель"
    const char *setting; // "_developer": the edit's name and the remembered value's suffix
    const char *key;     // "developer": the command line's and the preview's lower-case name
    const char *preview; // "Developer": the preview field
    int size;            // longest text kept; 0 for fields that are not texts
};
const ImportFieldInfo &importFieldInfo(ImportField field);
// By the command line's key; nothing for an unknown one.
std::optional<ImportField> importFieldByKey(const QString &key);

// A mapping setting: no source, a column of the sheet, or one value for every row. A number is
// always a column ("20" is column T), never a value.
struct ColumnSetting
{
    enum class Kind { None, Column, Static };
    Kind kind = Kind::None;
    int column = -1; // from 0
    QString value;   // Static

    static ColumnSetting parse(const QString &text);
};

// The status label of a field's setting. The price has no static form, so a price setting that is
// not a column reads as no source.
QString columnSettingStatus(ImportField field, const QString &text);

// The page "Категория" as the user filled it in.
struct ImportSettings
{
    std::array<QString, ImportFieldCount> fields; // by ImportField
    QString pageNo = QStringLiteral("1");
    QString first, last;
    enum class CategoryMode { None, Common, Column };
    CategoryMode categoryMode = CategoryMode::None;
    QString category; // "Категория в столбце": the column (or one value) naming the category

    QString &operator[](ImportField f) { return fields[size_t(f)]; }
    const QString &operator[](ImportField f) const { return fields[size_t(f)]; }
    // Whether the field is read: its setting is not empty (the price: it names a column).
    bool mapped(ImportField f) const;
    void trim();
};

// One row of the preview.
struct PreviewRow
{
    QString Developer, Article, Name, details, Comment;
    qint64 Price = 0; // kopecks
    QString valuta;
    double discount = 0;
    QDate lastupdate; // null when the row gives none
    int nds = 0;
    QString category; // "Категория в столбце": the row's category name or path
    int sheetRow = 0; // from 1, for messages

    // The catalogue's items with this article code, read before saving by article (-1: not read).
    int catalogueItems = -1;
    qint64 cataloguePriceMin = 0, cataloguePriceMax = 0; // kopecks

    const QString &text(ImportField f) const;
};

// Price text: digits are kept, a "." or "," followed by a digit is the decimal separator, all
// else is dropped; the value is rounded to kopecks, halves to the even neighbour. Whatever the
// workstation's number format. A text with no digits or with two separators gives 0.
qint64 priceFromText(const QString &text);
qint64 priceFromCell(const WorkbookCell &cell);
// Kopecks as a decimal with "." and two decimals ("1234.50").
QString priceText(qint64 kopecks);

// The typed fields; nothing when the cell cannot be read as one. An empty cell gives 0 (the
// discount and VAT) or a null date.
std::optional<double> discountFromCell(const WorkbookCell &cell);
std::optional<int> ndsFromCell(const WorkbookCell &cell);
std::optional<QDate> dateFromCell(const WorkbookCell &cell);

// Cuts a text to at most size characters without splitting a surrogate pair.
QString cutText(const QString &text, int size);

struct LoadHooks
{
    std::function<void()> started;               // the checks passed, reading begins
    std::function<void(const QString &)> status; // progress text for the panel
    std::function<bool()> keepGoing;            // lets pending events run; false stops reading
};

struct LoadResult
{
    enum class Status { Done, Stopped, Refused, Failed };
    Status status = Status::Done;
    QString message;  // Refused and Failed: the text for the user
    QString detail;   // why the workbook could not be read, for logs and the command line
    bool sheetReset = false; // "Страница Excel" named no sheet: the first one was read
    int lastRow = 0;         // last used row of the sheet, from 0
};

// Reads the sheet into rows (emptied first): steps from the settings' check to the end of the
// row loop. A cell that cannot be converted ends the load with a message and no rows; when
// reading is stopped the rows read so far stay.
LoadResult loadPreview(const QString &path, ImportSettings settings, QList<PreviewRow> &rows,
                       const LoadHooks &hooks = {});
