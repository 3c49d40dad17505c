/*
 * Works out what kind of spreadsheet a file is and gives the readers their shared pieces.
 * openWorkbook looks at the first bytes of the file and hands the path to the matching reader.
 * Cells turn their kind and number into text or a date. Format helpers sort number-format codes
 * into dates and percentages and turn Excel serials and ISO strings into days. SheetData keeps
 * each row's cells sorted by column. SheetWorkbook reads a sheet through readSheet only the first
 * time it is selected and then keeps it. ZipArchive unpacks one member at a time, capped at
 * MaxEntrySize.
 */
#include "workbook.h"

#include "workbookreaders.h"

#include <QFile>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <algorithm>
#include <cmath>

namespace {

// Function-local static, built on first use; every day count in this file runs from this date.
const QDate &epoch()
{
    static const QDate d(1899, 12, 30);
    return d;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Cells

QDateTime WorkbookCell::dateTime() const
{
    // A non-finite number, or one whose magnitude is beyond 3e6, gives an invalid QDateTime, which
    // text() then shows as a plain number.
    if (kind != Kind::Date || !std::isfinite(number) || std::fabs(number) > 3e6)
        return {};
    double whole = std::floor(number);
    qint64 seconds = std::llround((number - whole) * 86400.0);
    // Rounding can land on a full day, e.g. a fraction of 0.9999999 gives 86400 seconds: the carry
    // moves the date on one day and the time to 00:00:00.
    if (seconds >= 86400) {
        whole += 1;
        seconds -= 86400;
    }
    // A sheet's dates have no time zone; local time would also cost a look at the system's zone
    // for every cell.
    return QDateTime(epoch().addDays(qint64(whole)), QTime(0, 0).addSecs(int(seconds)), Qt::UTC);
}

QString WorkbookCell::text() const
{
    switch (kind) {
    case Kind::Empty:
        return {};
    case Kind::Text:
    case Kind::Error:
        return string;
    case Kind::Number:
        return workbookformat::plainNumber(number);
    case Kind::Boolean:
        return number != 0 ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
    case Kind::Date: {
        const QDateTime dt = dateTime();
        // Reached when dateTime() refused the number (non-finite or out of range).
        if (!dt.isValid())
            return workbookformat::plainNumber(number);
        const bool hasTime = dt.time() != QTime(0, 0);
        // A value in [0, 1) is a time with no date, e.g. 0.5 shows "12:00:00" instead of the
        // epoch's date.
        if (number < 1 && number >= 0)
            return dt.time().toString(QStringLiteral("hh:mm:ss"));
        return dt.toString(hasTime ? QStringLiteral("dd.MM.yyyy hh:mm:ss") : QStringLiteral("dd.MM.yyyy"));
    }
    }
    // Only a Kind value outside the enum gets here.
    return {};
}

// ---------------------------------------------------------------------------------------------
// Format helpers

namespace workbookformat {

bool isBuiltInDateFormat(int id)
{
    // The built-in format ids that are taken as showing a date or a time.
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

namespace {

// Walks the first section of a number format code (the one for positive numbers) and asks
// found(c, inBracket, previous) of each character that formats, skipping quoted text and the
// character after an escape, a padding or a fill; true as soon as found() is.
template <class Found> bool anyInFirstSection(const QString &code, Found found)
{
    // bracket is the nesting depth of [...]; inside brackets found() gets the previous character,
    // so it can tell "[h]" apart from "[Red]".
    bool inQuotes = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (inQuotes) {
            // Quoted text ends at the next double quote; nothing quoted is passed to found().
            inQuotes = c != QLatin1Char('"');
            continue;
        }
        if (bracket > 0) {
            if (c == QLatin1Char(']'))
                --bracket;
            else if (found(c, bracket, i > 0 ? code.at(i - 1) : QChar()))
                return true;
            continue;
        }
        switch (c.unicode()) {
        case '"':
            inQuotes = true;
            break;
        case '[':
            ++bracket;
            break;
        case '\\':
        case '_':
        case '*':
            ++i; // the next character is a literal ("\\%" scales nothing), a padding or a fill
            break;
        // Only the first section counts: "0;0%" is not a percentage format.
        case ';':
            return false;
        default:
            if (found(c, 0, QChar()))
                return true;
        }
    }
    return false;
}

bool isTimeLetter(QChar c)
{
    const QChar l = c.toLower();
    return l == QLatin1Char('h') || l == QLatin1Char('m') || l == QLatin1Char('s');
}

} // namespace

bool isDateFormatCode(const QString &code)
{
    return anyInFirstSection(code, [](QChar c, int bracket, QChar previous) {
        if (bracket > 0) // elapsed time: [h], [mm], [ss]
            return bracket == 1 && previous == QLatin1Char('[') && isTimeLetter(c);
        const QChar l = c.toLower();
        return l == QLatin1Char('y') || l == QLatin1Char('d') || isTimeLetter(c);
    });
}

bool isPercentFormatCode(const QString &code)
{
    return anyInFirstSection(code, [](QChar c, int bracket, QChar) { return bracket == 0 && c == QLatin1Char('%'); });
}

bool isBuiltInPercentFormat(int id)
{
    return id == 9 || id == 10;
}

double percentShown(double value)
{
    const double shown = value * 100;
    // Rounding through plainNumber drops binary noise: 0.07 gives 7.000000000000001, which prints
    // as "7" and reads back as 7.
    return std::isfinite(shown) ? plainNumber(shown).toDouble() : shown;
}

double daysFromSerial(double serial, bool date1904)
{
    if (date1904)
        return serial + 1462;
    // Serial 59 becomes 60 (28 February 1900 counted from the epoch); serial 61 stays 61, which is
    // 1 March 1900.
    return serial < 60 ? serial + 1 : serial;
}

std::optional<double> daysFromIso(const QString &text)
{
    // The first ten characters are the date. The time is read only when more than 11 characters
    // follow, as 8 characters from index 11, so "2024-01-31T12:00:00" adds 0.5. Fractions of a
    // second and zones are ignored.
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    double days = double(epoch().daysTo(date));
    if (text.size() > 11) {
        const QTime time = QTime::fromString(text.mid(11, 8), Qt::ISODate);
        if (!time.isValid())
            return std::nullopt;
        days += time.msecsSinceStartOfDay() / 86400000.0;
    }
    return days;
}

QString plainNumber(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        return QStringLiteral("0");
    // Fifteen significant digits, as the sheet shows them: "d.dddddddddddddde±XX".
    const QString e = QString::number(value, 'e', 14);
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    const int exponent = e.mid(ePos + 1).toInt();
    // Exponents outside ±30 fall back to the shortest form with 15 digits, which may itself use an
    // exponent.
    if (exponent > 30 || exponent < -30)
        return QString::number(value, 'g', 15);
    QString digits = e.left(ePos);
    const bool negative = digits.startsWith(QLatin1Char('-'));
    digits.remove(QLatin1Char('-'));
    digits.remove(QLatin1Char('.'));
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    QString out;
    // 0.05 has exponent -2, giving "0." plus one zero plus "5", which is "0.05". 100234 has digits
    // "100234" and exponent 5, so the digits are used whole with no zeros added.
    if (exponent < 0)
        out = QLatin1String("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    else if (digits.size() <= exponent + 1)
        out = digits + QString(exponent + 1 - digits.size(), QLatin1Char('0'));
    else
        out = digits.left(exponent + 1) + QLatin1Char('.') + digits.mid(exponent + 1);
    return negative ? QLatin1Char('-') + out : out;
}

} // namespace workbookformat

// ---------------------------------------------------------------------------------------------
// Sheets in memory

void SheetData::touch(int row)
{
    if (row < 0)
        return;
    // Rows grow to cover the highest row touched; a negative row is ignored by both touch and set.
    if (size_t(row) >= rows.size())
        rows.resize(size_t(row) + 1);
    lastRow = std::max(lastRow, row);
}

void SheetData::set(int row, int column, WorkbookCell::Kind kind, quint32 string, double number)
{
    if (row < 0 || column < 0)
        return;
    touch(row);
    std::vector<Cell> &r = rows[size_t(row)];
    const Cell c{quint32(column), kind, string, number};
    // Cells that arrive in ascending column order are appended. Any other order goes through a
    // binary search that keeps the row sorted, and a cell for a column already present replaces
    // it.
    if (r.empty() || r.back().column < quint32(column)) {
        r.push_back(c);
        return;
    }
    auto it = std::lower_bound(r.begin(), r.end(), quint32(column),
                               [](const Cell &a, quint32 col) { return a.column < col; });
    if (it != r.end() && it->column == quint32(column))
        *it = c;
    else
        r.insert(it, c);
}

const SheetData::Cell *SheetData::find(int row, int column) const
{
    // The binary search relies on set() keeping each row sorted by column.
    if (row < 0 || column < 0 || size_t(row) >= rows.size())
        return nullptr;
    const std::vector<Cell> &r = rows[size_t(row)];
    auto it = std::lower_bound(r.begin(), r.end(), quint32(column),
                               [](const Cell &a, quint32 col) { return a.column < col; });
    return it != r.end() && it->column == quint32(column) ? &*it : nullptr;
}

bool SheetWorkbook::selectSheet(int index, const WorkbookProgress &progress)
{
    if (index < 0 || index >= sheetCount()) {
        // The message numbers sheets from 1, while index counts from 0.
        m_error = QStringLiteral("Нет листа с номером %1").arg(index + 1);
        return false;
    }
    if (m_sheets.size() < size_t(sheetCount()))
        m_sheets.resize(size_t(sheetCount()));
    // A sheet is read only once; selecting it again reuses the stored data. When reading fails,
    // the slot stays empty and the previous selection stands.
    if (!m_sheets[size_t(index)]) {
        SheetData data;
        if (!readSheet(index, data, progress))
            return false;
        m_sheets[size_t(index)] = std::move(data);
    }
    m_selected = index;
    return true;
}

int SheetWorkbook::lastUsedRow() const
{
    // m_selected is set only after its slot was filled, so the dereference finds data.
    return m_selected >= 0 ? m_sheets[size_t(m_selected)]->lastRow : 0;
}

WorkbookCell SheetWorkbook::cell(int row, int column) const
{
    WorkbookCell out;
    if (m_selected < 0)
        return out;
    const SheetData::Cell *c = m_sheets[size_t(m_selected)]->find(row, column);
    if (!c)
        return out;
    out.kind = c->kind;
    if (c->kind == WorkbookCell::Kind::Text || c->kind == WorkbookCell::Kind::Error)
        out.string = c->string < quint32(m_strings.size()) ? m_strings.at(c->string) : QString();
    else
        out.number = c->number;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Zip files

struct ZipArchive::Private
{
    QuaZip zip;
    QString error;
    explicit Private(const QString &path) : zip(path) {}
};

ZipArchive::ZipArchive(const QString &path) : d(std::make_unique<Private>(path))
{
    // Failure to open is not reported here; callers check isOpen().
    d->zip.open(QuaZip::mdUnzip);
}

ZipArchive::~ZipArchive()
{
    if (d->zip.isOpen())
        d->zip.close();
}

bool ZipArchive::isOpen() const { return d->zip.isOpen(); }

bool ZipArchive::contains(const QString &entry) const
{
    // Besides answering, this makes the entry the current file; names match case-insensitively.
    return isOpen() && d->zip.setCurrentFile(entry, QuaZip::csInsensitive);
}

std::optional<QByteArray> ZipArchive::read(const QString &entry)
{
    // Cleared first, so a nullopt with an empty error() means the entry is simply absent.
    // openWorkbook depends on this for "mimetype".
    d->error.clear();
    if (!isOpen() || !d->zip.setCurrentFile(entry, QuaZip::csInsensitive))
        return std::nullopt;
    const auto tooBig = [&] {
        d->error = QStringLiteral("Часть %1 файла занимает без сжатия более %2 МБ").arg(entry).arg(MaxEntrySize >> 20);
        return std::nullopt;
    };
    // A zip member says how long it unpacks to: a few megabytes of a zip can say a gigabyte, and
    // say so honestly. What the header hides is caught while reading.
    QuaZipFileInfo64 info;
    if (!d->zip.getCurrentFileInfo(&info)) {
        d->error = QStringLiteral("Часть %1 файла повреждена").arg(entry);
        return std::nullopt;
    }
    if (info.uncompressedSize > quint64(MaxEntrySize))
        return tooBig();
    QuaZipFile file(&d->zip);
    if (!file.open(QIODevice::ReadOnly)) {
        d->error = QStringLiteral("Часть %1 файла повреждена").arg(entry);
        return std::nullopt;
    }
    QByteArray bytes;
    // The reservation uses the header size, which was already checked against MaxEntrySize.
    bytes.reserve(qsizetype(info.uncompressedSize));
    char chunk[1 << 16];
    bool ok = true;
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        // Catches a member whose header understated its size: reading stops as soon as the total
        // would pass the cap.
        if (bytes.size() + n > MaxEntrySize) {
            file.close();
            return tooBig();
        }
        bytes.append(chunk, qsizetype(n));
    }
    // The zip error is checked before and after closing; a failure at either point reports the
    // member as damaged.
    ok = ok && file.getZipError() == UNZ_OK;
    file.close();
    if (!ok || file.getZipError() != UNZ_OK) {
        d->error = QStringLiteral("Часть %1 файла повреждена").arg(entry);
        return std::nullopt;
    }
    return bytes;
}

QString ZipArchive::error() const { return d->error; }

// ---------------------------------------------------------------------------------------------
// Opening by content

std::unique_ptr<Workbook> openWorkbook(const QString &path, QString *error, const WorkbookProgress &progress)
{
    QString dummy;
    // err is always writable, so the code below needs no null checks on error.
    QString &err = error ? *error : dummy;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        err = QStringLiteral("Не удалось открыть файл: ") + f.errorString();
        return nullptr;
    }
    // Only the first eight bytes decide the format, whatever the file's extension says.
    const QByteArray head = f.read(8);
    f.close();
    static const QByteArray compoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (head == compoundFile)
        return openXlsWorkbook(path, &err, progress);
    // A zip: its "mimetype" member marks an OpenDocument spreadsheet. Without that member,
    // "[Content_Types].xml" must be present to pass the file to the .xlsx reader.
    if (head.startsWith("PK")) {
        bool ods = false;
        {
            ZipArchive zip(path);
            if (!zip.isOpen()) {
                err = QStringLiteral("Архив файла повреждён");
                return nullptr;
            }
            const auto mime = zip.read(QStringLiteral("mimetype"));
            // A missing "mimetype" is fine, but one that exists and fails to unpack (too big or
            // damaged) stops the open with the zip's message.
            if (!mime && !zip.error().isEmpty()) {
                err = zip.error();
                return nullptr;
            }
            ods = mime && mime->trimmed().startsWith("application/vnd.oasis.opendocument.spreadsheet");
            if (!ods && !zip.contains(QStringLiteral("[Content_Types].xml"))) {
                err = QStringLiteral("Файл не является книгой Excel или OpenDocument");
                return nullptr;
            }
        }
        return ods ? openOdsWorkbook(path, &err, progress) : openXlsxWorkbook(path, &err, progress);
    }
    err = QStringLiteral("Файл не является книгой Excel или OpenDocument");
    return nullptr;
}
