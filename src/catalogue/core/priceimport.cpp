/*
 * Reads a spreadsheet into preview rows for a price import, with each target field set either to a
 * sheet column or to one fixed value. It also parses cell contents into prices in kopecks,
 * discounts, whole VAT numbers and dates. fieldInfos gives each ImportField its caption, key and
 * maximum text length, and is indexed by the enum's value. loadPreview checks the settings, opens
 * the workbook and picks the sheet, then reads each row of the chosen range. Rows without an
 * article are skipped, and the first unreadable discount, VAT or date empties the result and
 * stops. The hooks report progress and can cancel.
 */
#include "priceimport.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// The entries must stay in ImportField order, because importFieldInfo indexes this array by the
// enum's int. The last number is the cut length used by cutText, where 0 means no cut.
const ImportFieldInfo fieldInfos[ImportFieldCount] = {
    {ImportField::Developer, "Производитель", "_developer", "developer", "Developer", 100},
    {ImportField::Article, "Артикул", "_article", "article", "Article", 200},
    {ImportField::Name, "Наименование", "_name", "name", "Name", 500},
    {ImportField::Details, "Описание", "_details", "details", "details", 4000},
    {ImportField::Comment, "Примечание", "_comment", "comment", "Comment", 500},
    {ImportField::Price, "Стоимость", "_price", "price", "Price", 0},
    {ImportField::Valuta, "Валюта", "_valuta", "valuta", "valuta", 3},
    {ImportField::Discount, "Скидка", "_discount", "discount", "discount", 0},
    {ImportField::LastUpdate, "Дата обновления", "_lastupdate", "lastupdate", "lastupdate", 0},
    {ImportField::Nds, "НДС", "_nds", "nds", "nds", 0},
};

// Only '0'..'9', unlike QChar::isDigit, which also accepts digits of other scripts.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// A number typed by a person: spaces and a trailing "%" left out, "," or "." as the separator.
std::optional<double> numberFromText(QString s)
{
    // For example, "12,5 %" becomes "12.5", giving 12.5, and "1 000" gives 1000. Empty text gives
    // 0. "1,000.5" turns into "1.000.5" and fails, as do infinities.
    s = s.trimmed();
    if (s.endsWith(QLatin1Char('%')))
        s.chop(1);
    s.remove(QLatin1Char(' '));
    s.remove(QChar(0x00A0));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    if (s.isEmpty())
        return 0.0;
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

// There is no range check, so field must be one of the enum's members.
const ImportFieldInfo &importFieldInfo(ImportField field) { return fieldInfos[int(field)]; }

// A case-insensitive match on the table's key text; an unknown key gives nullopt.
std::optional<ImportField> importFieldByKey(const QString &key)
{
    for (const ImportFieldInfo &i : fieldInfos)
        if (key.compare(QLatin1String(i.key), Qt::CaseInsensitive) == 0)
            return i.field;
    return std::nullopt;
}

// Empty text gives None. An integer is a 1-based column: "3" gives column 2, while "0" or a
// negative gives column -1. A single Latin letter is a column: "C" or "c" gives 2. Anything else,
// such as "AB" or "USD", is a static value.
ColumnSetting ColumnSetting::parse(const QString &text)
{
    ColumnSetting s;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return s;
    bool isNumber = false;
    const int n = t.toInt(&isNumber);
    if (isNumber) {
        s.kind = Kind::Column;
        s.column = n >= 1 ? n - 1 : -1;
        return s;
    }
    if (t.size() == 1) {
        const char16_t c = t.at(0).unicode();
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
            s.kind = Kind::Column;
            s.column = (c >= u'a' ? c - u'a' : c - u'A');
            return s;
        }
    }
    s.kind = Kind::Static;
    s.value = t;
    return s;
}

// A fixed value is offered for every field except the price, which is reported as having no
// source, matching mapped.
QString columnSettingStatus(ImportField field, const QString &text)
{
    const ColumnSetting s = ColumnSetting::parse(text);
    if (s.kind == ColumnSetting::Kind::Column)
        return QStringLiteral("Определена колонка");
    if (s.kind == ColumnSetting::Kind::Static && field != ImportField::Price)
        return QStringLiteral("Статичное значение для всех записей");
    return QStringLiteral("Нет источника данных");
}

// The price counts as mapped only when it reads from a column; any other field needs any non-None
// setting.
bool ImportSettings::mapped(ImportField f) const
{
    const ColumnSetting s = ColumnSetting::parse((*this)[f]);
    return f == ImportField::Price ? s.kind == ColumnSetting::Kind::Column : s.kind != ColumnSetting::Kind::None;
}

void ImportSettings::trim()
{
    for (QString &f : fields)
        f = f.trimmed();
}

// Non-text fields return one shared empty string, so the returned reference always stays valid.
const QString &PreviewRow::text(ImportField f) const
{
    static const QString none;
    switch (f) {
    case ImportField::Developer:
        return Developer;
    case ImportField::Article:
        return Article;
    case ImportField::Name:
        return Name;
    case ImportField::Details:
        return details;
    case ImportField::Comment:
        return Comment;
    case ImportField::Valuta:
        return valuta;
    default:
        return none;
    }
}

// For example, "1 234,567 руб." gives the digits "1234567" with the separator after four of them:
// whole "1234", fraction "567", 123456 kopecks, and then the rest "7" rounds up to 123457. Text
// with two separators, such as "1.234,56", gives 0.
qint64 priceFromText(const QString &text)
{
    QString digits;
    qsizetype separator = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isAsciiDigit(c)) {
            digits += c;
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && i + 1 < text.size() &&
                   isAsciiDigit(text.at(i + 1))) {
            // A separator not followed by a digit (the dot of "руб.") is no separator.
            if (separator >= 0)
                return 0;
            // The separator is kept as the count of digits before it.
            separator = digits.size();
        }
    }
    if (digits.isEmpty())
        return 0;
    QString whole = separator >= 0 ? digits.left(separator) : digits;
    const QString fraction = separator >= 0 ? digits.mid(separator) : QString();
    // Leading zeros are stripped before the length test. Up to 15 whole digits times 100 stays far
    // inside qint64.
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.size() > 15)
        return 0; // no price of the catalogue is that large
    // Only the first two fraction digits become kopecks. For example, "0.125" has the rest "5" on
    // an even 12 and stays 12, while "0.135" on an odd 13 becomes 14.
    qint64 kopecks = whole.toLongLong() * 100 + (fraction.size() > 0 ? fraction.at(0).digitValue() * 10 : 0) +
                     (fraction.size() > 1 ? fraction.at(1).digitValue() : 0);
    // Round on the exact decimal digits, halves to the even neighbour.
    const QString rest = fraction.mid(2);
    if (!rest.isEmpty()) {
        const int first = rest.at(0).digitValue();
        const bool moreAfterHalf =
            std::any_of(rest.begin() + 1, rest.end(), [](QChar c) { return c != QLatin1Char('0'); });
        if (first > 5 || (first == 5 && (moreAfterHalf || kopecks % 2 == 1)))
            ++kopecks;
    }
    return kopecks;
}

// Parses the cell's text form, so number and text cells go through the same digit scan.
qint64 priceFromCell(const WorkbookCell &cell) { return priceFromText(cell.text().trimmed()); }

// The sign is written apart from the magnitude, so -5 gives "-0.05" and 123457 gives "1234.57".
QString priceText(qint64 kopecks)
{
    const qint64 a = kopecks < 0 ? -kopecks : kopecks;
    return (kopecks < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
}

// An empty cell is no discount (0). A number is taken as is, and text is parsed by numberFromText.
// Any other kind fails.
std::optional<double> discountFromCell(const WorkbookCell &cell)
{
    switch (cell.kind) {
    case WorkbookCell::Kind::Empty:
        return 0.0;
    case WorkbookCell::Kind::Number:
        return cell.number;
    case WorkbookCell::Kind::Text:
        return numberFromText(cell.string);
    default:
        return std::nullopt;
    }
}

// The value must be whole and within ±1e9, so that the int conversion cannot overflow. "20%" gives
// 20; "18.5" and cells of other kinds fail.
std::optional<int> ndsFromCell(const WorkbookCell &cell)
{
    std::optional<double> v;
    if (cell.kind == WorkbookCell::Kind::Number)
        v = cell.number;
    else if (cell.kind == WorkbookCell::Kind::Text)
        v = numberFromText(cell.string);
    else if (cell.kind == WorkbookCell::Kind::Empty)
        v = 0.0;
    if (!v || *v != std::floor(*v) || std::fabs(*v) > 1e9)
        return std::nullopt;
    return int(*v);
}

// An empty cell, or text that is empty once trimmed, gives an invalid QDate, which is an accepted
// "no date"; only nullopt is an error.
std::optional<QDate> dateFromCell(const WorkbookCell &cell)
{
    switch (cell.kind) {
    case WorkbookCell::Kind::Empty:
        return QDate();
    case WorkbookCell::Kind::Date:
        if (cell.dateTime().isValid())
            return cell.dateTime().date();
        return std::nullopt;
    case WorkbookCell::Kind::Number: {
        // A date typed as its serial number.
        if (cell.number < 1 || cell.number > 2958465)
            return std::nullopt;
        WorkbookCell d;
        d.kind = WorkbookCell::Kind::Date;
        // A serial outside the accepted range fails first. A valid one is converted through a
        // temporary Date cell, so that its date comes from the same dateTime() path as real date
        // cells.
        d.number = workbookformat::daysFromSerial(std::floor(cell.number), false);
        return d.dateTime().date();
    }
    case WorkbookCell::Kind::Text: {
        QString s = cell.string.trimmed();
        // Keeps only the text before the first space, so "05.03.2024 10:00" is read as
        // "05.03.2024".
        s = s.left(s.indexOf(QLatin1Char(' ')) < 0 ? s.size() : s.indexOf(QLatin1Char(' '))); // no time of day
        if (s.isEmpty())
            return QDate();
        // The formats are tried in order, and the first valid one wins. For example, "05.03.24"
        // fails "d.M.yyyy", then "d.M.yy" reads it in the 1900s, and the added 100 years make it
        // 2024.
        for (const char *format : {"d.M.yyyy", "yyyy-M-d", "d/M/yyyy", "d.M.yy", "d/M/yy"}) {
            QDate d = QDate::fromString(s, QLatin1String(format));
            if (!d.isValid())
                continue;
            if (QByteArrayView(format).endsWith("yy") && !QByteArrayView(format).endsWith("yyyy"))
                d = d.addYears(100); // two-digit years are this century's
            return d;
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// A size of 0 or less means no limit. If the cut would end on a high surrogate, that unit is
// dropped too, so the result can be one shorter than size.
QString cutText(const QString &text, int size)
{
    if (size <= 0 || text.size() <= size)
        return text;
    qsizetype n = size;
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

LoadResult loadPreview(const QString &path, ImportSettings settings, QList<PreviewRow> &rows, const LoadHooks &hooks)
{
    LoadResult result;
    const auto status = [&hooks](const QString &text) {
        if (hooks.status)
            hooks.status(text);
    };
    const auto keepGoing = [&hooks] { return !hooks.keepGoing || hooks.keepGoing(); };

    settings.trim();
    bool pageOk = false;
    // pageNo is 1-based; text that is not a number, or is below 1, selects the first sheet.
    int sheet = settings.pageNo.trimmed().toInt(&pageOk) - 1;
    if (!pageOk || sheet < 0)
        sheet = 0;
    // The article is required before the file is touched, since it alone decides which rows are
    // kept.
    if (settings[ImportField::Article].isEmpty()) {
        result.status = LoadResult::Status::Refused;
        result.message = QStringLiteral("Ошибка. Неободимо указать поле артикула");
        return result;
    }
    if (!QFileInfo(path).isFile()) {
        result.status = LoadResult::Status::Refused;
        result.message = QStringLiteral("Файл не удалось загрузить. Попробуйте скопировать на локальный диск и повторить операцию");
        return result;
    }

    if (hooks.started)
        hooks.started();
    status(QStringLiteral("Загрузка ..."));
    // rows are cleared only after the checks pass, so a refused load leaves the caller's rows as
    // they were.
    rows.clear();
    const auto openFailed = [&result](const QString &detail) {
        result.status = LoadResult::Status::Failed;
        result.message = QStringLiteral("Не удалось открыть файл.\nСохраните в формате Office 2003 или ниже");
        result.detail = detail;
        return result;
    };
    const WorkbookProgress progress = [&keepGoing](int) { return keepGoing(); };
    QString error;
    const std::unique_ptr<Workbook> wb = openWorkbook(path, &error, progress);
    if (!wb)
        return openFailed(error);
    // A page beyond the workbook falls back to the first sheet and reports this through
    // sheetReset.
    if (sheet >= wb->sheetCount()) {
        sheet = 0;
        result.sheetReset = true;
    }
    if (wb->sheetCount() == 0 || !wb->selectSheet(sheet, progress))
        return openFailed(wb->sheetCount() == 0 ? QStringLiteral("В книге нет листов") : wb->error());
    const int m = wb->lastUsedRow();
    result.lastRow = m;

    std::array<ColumnSetting, ImportFieldCount> map;
    for (int f = 0; f < ImportFieldCount; ++f)
        map[size_t(f)] = ColumnSetting::parse(settings.fields[size_t(f)]);
    const ColumnSetting categorySource = settings.categoryMode == ImportSettings::CategoryMode::Column
                                             ? ColumnSetting::parse(settings.category)
                                             : ColumnSetting();
    // Range bounds are 1-based text. A number above the last used row, or text that is not a
    // number, gives the fallback: first "2" gives row 1, and an empty last gives m.
    const auto rangeValue = [m](const QString &text, int fallback) {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok) - 1;
        return ok && v <= m ? v : fallback;
    };
    const int first = std::max(rangeValue(settings.first, 0), 0);
    const int last = rangeValue(settings.last, m);

    // A None setting yields a default-constructed cell; a static setting yields a text cell that
    // holds its value on every row.
    const auto cellOf = [&wb](const ColumnSetting &s, int r) {
        WorkbookCell c;
        if (s.kind == ColumnSetting::Kind::Column) {
            c = wb->cell(r, s.column);
        } else if (s.kind == ColumnSetting::Kind::Static) {
            c.kind = WorkbookCell::Kind::Text;
            c.string = s.value;
        }
        return c;
    };
    const auto textOf = [&](ImportField f, int r) {
        return cutText(cellOf(map[size_t(f)], r).text().trimmed(), importFieldInfo(f).size);
    };

    rows.reserve(std::max(0, last - first + 1));
    for (int r = first; r <= last; ++r) {
        // Cancellation is checked every 1000 sheet rows and status is reported every 100, counted
        // by sheet row, not by kept rows.
        if (r % 1000 == 0 && !keepGoing()) {
            result.status = LoadResult::Status::Stopped;
            return result;
        }
        if (r % 100 == 0)
            status(QStringLiteral("Импорт из Excel [%1 строка из %2 строк]").arg(r).arg(m));
        PreviewRow row;
        row.Article = textOf(ImportField::Article, r);
        // A row without an article is never kept, so its other cells need not be readable.
        if (row.Article.isEmpty())
            continue;
        row.sheetRow = r + 1;
        row.Developer = textOf(ImportField::Developer, r);
        row.Name = textOf(ImportField::Name, r);
        row.details = textOf(ImportField::Details, r);
        row.Comment = textOf(ImportField::Comment, r);
        row.valuta = textOf(ImportField::Valuta, r);
        if (map[size_t(ImportField::Price)].kind == ColumnSetting::Kind::Column)
            row.Price = priceFromCell(cellOf(map[size_t(ImportField::Price)], r));

        // Clears rows, so a failed load leaves no partial preview. The message names the 1-based
        // sheet row, the cell's text and the field caption.
        const auto bad = [&](ImportField f, const QString &what) {
            rows.clear();
            result.status = LoadResult::Status::Failed;
            result.message = QStringLiteral("Строка %1: значение «%2» в поле «%3» %4. Загрузка остановлена.")
                                 .arg(r + 1)
                                 .arg(cellOf(map[size_t(f)], r).text().trimmed(),
                                      QString::fromUtf8(importFieldInfo(f).caption), what);
            return result;
        };
        if (const auto v = discountFromCell(cellOf(map[size_t(ImportField::Discount)], r)))
            row.discount = *v;
        else
            return bad(ImportField::Discount, QStringLiteral("не является числом"));
        if (const auto v = ndsFromCell(cellOf(map[size_t(ImportField::Nds)], r)))
            row.nds = *v;
        else
            return bad(ImportField::Nds, QStringLiteral("не является целым числом"));
        if (const auto v = dateFromCell(cellOf(map[size_t(ImportField::LastUpdate)], r)))
            row.lastupdate = *v;
        else
            return bad(ImportField::LastUpdate, QStringLiteral("не является датой"));
        // A category is read only when its mode is Column; in every other mode categorySource
        // stays None.
        if (categorySource.kind != ColumnSetting::Kind::None)
            row.category = cellOf(categorySource, r).text().trimmed();
        rows.append(std::move(row));
    }
    return result;
}
