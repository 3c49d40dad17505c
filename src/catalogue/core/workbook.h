#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One cell of a sheet as the workbook stores it.
struct WorkbookCell
{
    enum class Kind : quint8 { Empty, Text, Number, Date, Boolean, Error };

    Kind kind = Kind::Empty;
    QString string; // Text; the error code for Error ("#N/A")
    // Number and Boolean (1 or 0); Date: days since 1899-12-30, the time of day as the fraction.
    double number = 0;

    // The text as a person reads it in the sheet: whole numbers without decimals ("100234"), other
    // numbers to 15 significant digits with "." ("686.75"), dates "dd.MM.yyyy" (with the time when
    // there is one), booleans "ИСТИНА"/"ЛОЖЬ".
    QString text() const;
    // Date cells; invalid for other kinds.
    QDateTime dateTime() const;
};

// Called now and then while a file or sheet is read, with the share done; returning false stops
// the reading.
using WorkbookProgress = std::function<bool(int percent)>;

// A workbook opened for reading: its worksheets in order, one of them selected at a time. Rows
// and columns count from 0.
class Workbook
{
public:
    virtual ~Workbook() = default;

    virtual int sheetCount() const = 0;
    // Reads a sheet and makes it the selected one; false (with error()) when it is damaged or
    // the reading was stopped.
    virtual bool selectSheet(int index, const WorkbookProgress &progress = {}) = 0;
    // The last row of the selected sheet holding a cell; 0 for an empty sheet.
    virtual int lastUsedRow() const = 0;
    virtual WorkbookCell cell(int row, int column) const = 0;

    QString error() const { return m_error; }

protected:
    QString m_error;
};

// Opens an Excel 97-2003 workbook (BIFF8), an Office Open XML workbook (.xlsx) or an OpenDocument
// spreadsheet (.ods), whatever the file's extension says: the content decides. nullptr when none
// of the readers can open it; error then says why.
std::unique_ptr<Workbook> openWorkbook(const QString &path, QString *error = nullptr,
                                       const WorkbookProgress &progress = {});

// Helpers the readers share.
namespace workbookformat {

// Whether a number format code shows a date or a time (its first section has y, m, d, h or s
// outside quotes, escapes and brackets).
bool isDateFormatCode(const QString &code);
// Whether a built-in number format (the ids BIFF8 and .xlsx share) shows a date or a time.
bool isBuiltInDateFormat(int id);
// Whether a number format code shows a percentage: a "%" in its first section outside quotes,
// escapes and brackets, which shows the value times 100 ("0%" shows 0.05 as "5%").
bool isPercentFormatCode(const QString &code);
// Whether a built-in number format shows a percentage ("0%" and "0.00%").
bool isBuiltInPercentFormat(int id);
// What a percentage cell shows: 0.05 -> 5, to 15 significant digits (0.07 x 100 is not 7 in binary).
double percentShown(double value);
// An Excel serial number in the 1900 system (or 1904 with date1904) as days since 1899-12-30.
// Serials below 60 lie before the fictitious 29 February 1900 and move by a day.
double daysFromSerial(double serial, bool date1904);
// An ISO date or date and time ("2024-01-31", "2024-01-31T10:30:00") as days since 1899-12-30.
std::optional<double> daysFromIso(const QString &text);
// A number in plain decimal form as a person reads it: 15 significant digits, no exponent.
QString plainNumber(double value);

} // namespace workbookformat
