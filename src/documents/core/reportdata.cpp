/*
 * Supplies a report engine with a project's data and the host side of its templates. The
 * constructor registers the template functions and gives the engine callbacks for function calls,
 * parameter values and pictures, all bound to this object. render() loads a definition, then
 * attachDatasets() runs one query per dataset through runQuery(). runQuery() turns rows into
 * template fields and prices each equipment line; while render() has set m_version, it also fills
 * the offer version from the same rows. Parameters live in the parallel lists VarNames and
 * VarValues, filled by proposeParameters() and setParameter() and read back by value().
 */
#include "reportdata.h"

#include "failuretext.h"
#include "filestore.h"
#include "numbering.h"
#include "offerversions.h"
#include "formatting.h"
#include "frmuniversal.h"
#include "pricing.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImage>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The category every host function is registered under in templateFunctions().
const QString Category = QStringLiteral("=ОСОБЫЕ=");

// The computed fields of a document line. The one place that calls the shared pricing, so a
// change of its value types touches only this function.
LineValues priceLine(const LineInput &in, int position, const TData &d)
{
    return documentLine(in, position, d.pricingOptions());
}

// Exact DECIMAL text comes back as a string; templates compute and format numbers.
QVariant fieldValue(const QVariant &v, bool decimal)
{
    // A null value stays an invalid QVariant rather than becoming 0. Otherwise a column reported
    // as Double whose value arrives as text is parsed: "1234.50" becomes 1234.5, and text that
    // does not parse becomes 0.
    if (v.isNull())
        return {};
    if (decimal && v.typeId() != QMetaType::Double)
        return reportformat::toNumber(v).value_or(0);
    return v;
}

} // namespace

// The callbacks capture this, and the engine that holds them is owned by m_engine, so they cannot
// outlive the object they call.
TData::TData(TfrmUniversal &db) : m_db(db), m_engine(std::make_unique<ReportEngine>())
{
    for (const HostFunction &f : templateFunctions())
        m_engine->addFunction(f);
    m_engine->setFunctionCallback([this](const QString &name, const QVariantList &args) -> std::optional<QVariant> {
        return callFunction(name, args);
    });
    m_engine->setValueCallback([this](const QString &name) { return value(name); });
    // The picture is read here, on the connection's thread; the engine decodes it elsewhere.
    m_engine->setPictureProvider([this](const QString &name, const QSize &maxSize) -> std::function<QImage()> {
        FileStore store(m_db);
        const StoreResult<QByteArray> read = store.FileGetByName(name);
        if (!read)
            message(read.errorText());
        // Mutable because QBuffer needs a non-const QByteArray to point at.
        return [bytes = read.valueOr({}), maxSize]() mutable {
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer);
            // A catalogue picture is larger than its cell needs: JPEG decodes straight to the size.
            const QSize size = reader.size();
            // Scales only when the picture exceeds 1.5 times the cell in either direction. With a
            // 200x100 cell, a 400x120 picture (400 > 300) decodes at 200x60, while a 280x140
            // picture stays full size.
            if (size.isValid() && !maxSize.isEmpty()
                && (size.width() > maxSize.width() * 3 / 2 || size.height() > maxSize.height() * 3 / 2))
                reader.setScaledSize(size.scaled(maxSize, Qt::KeepAspectRatio));
            return reader.read();
        };
    });
}

TData::~TData() = default;

// Each double is converted to a Decimal once here, so the pricing code works on exact values.
PricingOptions documentPricing(const QString &currency, double cursUSD, double cursEUR, double koef, bool roundPrice)
{
    PricingOptions o;
    o.finalCurrency = currency;
    o.cursUSD = Decimal::fromDouble(cursUSD);
    o.cursEUR = Decimal::fromDouble(cursEUR);
    o.koef = Decimal::fromDouble(koef);
    o.roundPrice = roundPrice;
    return o;
}

PricingOptions TData::pricingOptions() const
{
    return documentPricing(valutafinal, cursUSD, cursEUR, koef, RoundPrice);
}

// Each declaration's function name must match one that callFunction() dispatches on after
// lower-casing. The descriptions are what a designer shows next to them.
QList<HostFunction> TData::templateFunctions()
{
    const QList<std::pair<const char *, const char *>> functions = {
        {"function propis(S: variant): string", "Преобразует цифры в пропись"},
        {"function valuta(S: variant): string", "Добаляет валюту"},
        {"function fio(S: variant): string", "Склоняет ФИО"},
        {"function padegot(S: variant): string", "Склоняет ФИО"},
        {"function padeg(S: variant): string", "Склоняет ФИО"},
        {"function longdate(S: variant): string", "Дата"}};
    QList<HostFunction> out;
    for (const auto &[declaration, description] : functions)
        out.append({QString::fromUtf8(declaration), Category, QString::fromUtf8(description)});
    return out;
}

// Only the visible names (the second of each pair) are offered, in each map's order.
QList<std::pair<QString, QStringList>> TData::datasetFields()
{
    const auto names = [](const FieldMap &map) {
        QStringList out;
        for (const auto &f : map)
            out.append(f.second);
        return out;
    };
    return {{QStringLiteral("Оборудование"), names(equipmentFields())},
            {QStringLiteral("Проект"), names(projectFields())},
            {QStringLiteral("Менеджер"), names(managerFields())},
            {QStringLiteral("Клиент"), names(customerFields())}};
}

// Returns an empty array when the resource cannot be opened.
QByteArray TData::seedTemplate()
{
    QFile f(QStringLiteral(":/documents/kp.fr3"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first of each pair is a table column or the name of a computed line figure, the second the
// name templates see. The order is the column order of every row runQuery() builds. runQuery()
// recognises the lines by this reference's address, so callers must pass the returned reference
// itself and not a copy.
const TData::FieldMap &TData::equipmentFields()
{
    static const FieldMap map = {
        {QStringLiteral("num"), QStringLiteral("Номер строки")},
        {QStringLiteral("name"), QStringLiteral("Наименование")},
        {QStringLiteral("article"), QStringLiteral("Артикул")},
        {QStringLiteral("comment"), QStringLiteral("Комментарий")},
        {QStringLiteral("details"), QStringLiteral("Характеристики")},
        {QStringLiteral("developer"), QStringLiteral("Производитель")},
        {QStringLiteral("price"), QStringLiteral("Цена по базе")},
        {QStringLiteral("valuta"), QStringLiteral("Валюта по базе")},
        {QStringLiteral("price2"), QStringLiteral("Цена")},
        {QStringLiteral("count"), QStringLiteral("Количество")},
        {QStringLiteral("finalprice"), QStringLiteral("Цена со скидкой")},
        {QStringLiteral("total"), QStringLiteral("Итого")},
        {QStringLiteral("salediscount"), QStringLiteral("Скидка")},
        {QStringLiteral("file"), QStringLiteral("Файл")},
        {QStringLiteral("imagepath"), QStringLiteral("Картинка")},
        {QStringLiteral("kinddesc"), QStringLiteral("Тип")},
        {QStringLiteral("buydiscount"), QStringLiteral("Скидка покупки")},
        {QStringLiteral("profit"), QStringLiteral("Профит")}};
    return map;
}

const TData::FieldMap &TData::projectFields()
{
    static const FieldMap map = {
        {QStringLiteral("name"), QStringLiteral("Наименование заказа")},
        {QStringLiteral("pnum"), QStringLiteral("Номер заказа")},
        {QStringLiteral("dogovor_no"), QStringLiteral("Номер договора")},
        {QStringLiteral("datestart"), QStringLiteral("Начало проекта")},
        {QStringLiteral("dateend"), QStringLiteral("Конец проекта")},
        {QStringLiteral("dateprotect"), QStringLiteral("Дата защиты")},
        {QStringLiteral("dateupdate"), QStringLiteral("Дата изменения")},
        {QStringLiteral("owner_customer"), QStringLiteral("Заказчик")},
        {QStringLiteral("owner_customer_manager"), QStringLiteral("Представитель заказчика")},
        {QStringLiteral("owner_customer_director"), QStringLiteral("Директор заказчика")},
        {QStringLiteral("owner_manager"), QStringLiteral("Менеджер")},
        {QStringLiteral("info"), QStringLiteral("Информация")},
        {QStringLiteral("desc"), QStringLiteral("Описание")},
        {QStringLiteral("cost"), QStringLiteral("Итого")},
        {QStringLiteral("placement"), QStringLiteral("Место поставки")},
        {QStringLiteral("cursUSD"), QStringLiteral("Курс USD")},
        {QStringLiteral("cursEUR"), QStringLiteral("курс EUR")},
        {QStringLiteral("payment_how"), QStringLiteral("Срок оплаты")},
        {QStringLiteral("delivery_period"), QStringLiteral("Срок поставки")},
        {QStringLiteral("delivery_how"), QStringLiteral("Условия поставки")}};
    return map;
}

const TData::FieldMap &TData::managerFields()
{
    static const FieldMap map = {
        {QStringLiteral("username"), QStringLiteral("Имя")},       {QStringLiteral("email"), QStringLiteral("email")},
        {QStringLiteral("user_fio"), QStringLiteral("ФИО")},        {QStringLiteral("phone_1"), QStringLiteral("Телефон")},
        {QStringLiteral("phone_2"), QStringLiteral("Телефон 2")},   {QStringLiteral("address_line_1"), QStringLiteral("Адрес")}};
    return map;
}

// Customers show their columns under their own names, so each pair holds the same text twice.
const TData::FieldMap &TData::customerFields()
{
    static const FieldMap map = [] {
        FieldMap m;
        for (const char *c : {"parent", "parentcustomer", "name", "name_uri", "email", "user_fio", "user_job",
                              "country_code", "phone_1", "phone_2", "address_index", "address_line_1",
                              "address_line_2", "kind", "comment", "web", "inn", "kpp", "bank", "owner",
                              "address_town", "address_oblast"})
            m.append({QLatin1String(c), QLatin1String(c)});
        return m;
    }();
    return map;
}

// Builds a table whose fields follow the map's order and whose rows hold one value per map entry.
// A failed query yields an empty table, and an error only while a version is collected.
std::shared_ptr<ReportDataTable> TData::runQuery(const QString &sql, const QVariantMap &binds, const FieldMap &map)
{
    auto table = std::make_shared<ReportDataTable>();
    for (const auto &f : map)
        table->fields.append(f.second);
    // Identity, not contents: only the map object from equipmentFields() marks line rows.
    const bool lines = &map == &equipmentFields();
    const bool keepLines = m_version && lines, keepTexts = m_version && &map == &projectFields();
    QSqlQuery q;
    // When a version is being collected, a failed read stores an error that makes render() return
    // no pages; otherwise the dataset is just empty.
    if (!m_db.exec(q, sql, binds)) {
        if (keepLines || keepTexts)
            m_versionError = QStringLiteral("Документ не сохранен: ") + failureText(m_db);
        return table;
    }
    // Column positions and kinds once; rows are read by position, each value once: the driver
    // converts a value anew at every call, and the lines, their prices and the version share them.
    const QSqlRecord record = q.record();
    QList<int> columns;
    QList<bool> decimal;
    // Flags, by record position, which columns are read for each row; the others are never
    // fetched.
    QList<bool> needed(record.count(), false);
    const auto need = [&](int i) {
        if (i >= 0)
            needed[i] = true;
        return i;
    };
    // The lines' figures are the document's own, whatever their columns hold.
    static const QStringList computed{QStringLiteral("num"), QStringLiteral("price2"), QStringLiteral("finalprice"),
                                      QStringLiteral("total"), QStringLiteral("profit")};
    // For lines, the computed figures are not fetched even when the table has such columns, but
    // their position is still kept. The decimal flag records which columns need fieldValue()'s
    // text-to-number step.
    for (const auto &f : map) {
        const int i = record.indexOf(f.first);
        if (!lines || !computed.contains(f.first))
            need(i);
        columns.append(i);
        decimal.append(i >= 0 && record.field(i).metaType().id() == QMetaType::Double);
    }
    bool priceFailed = false;
    // The pricing inputs are marked for any table that has these columns; a missing column gives
    // -1, which cell() turns into a null value.
    const int price = need(record.indexOf(QStringLiteral("price"))), sale = need(record.indexOf(QStringLiteral("salediscount"))),
              buy = need(record.indexOf(QStringLiteral("buydiscount"))), count = need(record.indexOf(QStringLiteral("count"))),
              valuta = need(record.indexOf(QStringLiteral("valuta")));
    const VersionLineColumns versionColumns = keepLines ? VersionLineColumns::of(record) : VersionLineColumns{};
    if (keepLines)
        for (const int i : versionColumns.index)
            need(i);
    QList<int> read;
    for (int i = 0; i < record.count(); ++i)
        if (needed[i])
            read.append(i);
    // Holds the current row by record position; positions not in read keep whatever they held,
    // which only unneeded columns have.
    QList<QVariant> cells(record.count());
    const auto cell = [&cells](int i) { return i < 0 ? QVariant() : cells[i]; };
    QList<LineValues> printed;
    while (q.next()) {
        for (const int i : std::as_const(read))
            cells[i] = q.value(i);
        QVariantList row;
        row.reserve(map.size());
        LineValues v;
        if (lines) {
            LineInput in;
            in.price = storedNumber(cell(price));
            in.salediscount = storedNumber(cell(sale));
            in.buydiscount = storedNumber(cell(buy));
            in.count = storedNumber(cell(count));
            in.valuta = cell(valuta).toString();
            // The position is the 1-based row number, which also becomes the line's "num".
            v = priceLine(in, int(table->rows.size()) + 1, *this);
            // Only the first line whose figures cannot be computed is reported; later ones still
            // get empty figures through figure().
            if (!v.isFinite() && !priceFailed) {
                priceFailed = true;
                message(QStringLiteral("Ошибка frmProject 1050"));
            }
            if (keepLines) {
                // Version lines are numbered 1, 2, … in read order, and printed stays parallel to
                // them so finishVersion() can pair each line with the figures it printed.
                m_version->lines.append(versionLineFrom(cells.constData(), versionColumns, int(m_version->lines.size()) + 1));
                printed.append(v);
            }
        } else if (keepTexts && table->rows.isEmpty()) {
            takeVersionTexts(m_version->header, q);
        }
        // Exact figures become the nearest doubles for the templates; none when not computable.
        auto figure = [&](const Decimal &d) { return v.isFinite() ? QVariant(d.toDouble()) : QVariant(); };
        // Computed names are answered from v only for lines; any other map takes every entry from
        // its column.
        for (qsizetype k = 0; k < map.size(); ++k) {
            const QString &c = map[k].first;
            if (lines && c == QLatin1String("num"))
                row.append(v.num);
            else if (lines && c == QLatin1String("price2"))
                row.append(figure(v.price2));
            else if (lines && c == QLatin1String("finalprice"))
                row.append(figure(v.finalprice));
            else if (lines && c == QLatin1String("total"))
                row.append(figure(v.total));
            else if (lines && c == QLatin1String("profit"))
                row.append(figure(v.profit));
            else
                row.append(columns[k] < 0 ? QVariant() : fieldValue(cells[columns[k]], decimal[k]));
        }
        table->rows.append(row);
    }
    // A project query that ran but returned no row means the project is gone; the version would
    // then describe nothing, so render() is made to fail.
    if (keepLines)
        finishVersion(*m_version, printed);
    else if (keepTexts && table->rows.isEmpty())
        m_versionError = QStringLiteral("Документ не сохранен: проект удален на другом рабочем месте.");
    return table;
}

// Clears the previous datasets first, so a second render does not keep the last project's rows.
// The project number is an int and is concatenated directly; the text values are bound.
void TData::attachDatasets()
{
    const QString no = QString::number(Project_no);
    m_engine->clearDatasets();
    m_engine->attachDataset(QStringLiteral("Оборудование"),
                            runQuery(QStringLiteral("SELECT * FROM orv_projecthardware WHERE `project_no`=") + no
                                         + QStringLiteral("  ORDER BY `orderby`,`rec_no`;"),
                                     {}, equipmentFields()));
    m_engine->attachDataset(QStringLiteral("Проект"),
                            runQuery(QStringLiteral("SELECT * FROM `orv_projects` WHERE `rec_no`=") + no + QStringLiteral(" LIMIT 1;"),
                                     {}, projectFields()));
    m_engine->attachDataset(QStringLiteral("Менеджер"),
                            runQuery(QStringLiteral("SELECT * FROM `orv_users` WHERE `username`=:username;"),
                                     {{QStringLiteral("username"), Project_manager}}, managerFields()));
    m_engine->attachDataset(QStringLiteral("Клиент"),
                            runQuery(QStringLiteral("SELECT * FROM `orv_customers` WHERE `name_uri`=:name_uri;"),
                                     {{QStringLiteral("name_uri"), Project_customer_jur}}, customerFields()));
}

// error must point to a string, since it is written without a check. LIMIT 2 is enough to tell a
// unique name from a duplicate: a second row after the first means the name is ambiguous.
bool TData::setProject(const QString &name, QString *error)
{
    QSqlQuery q;
    if (!m_db.exec(q, QStringLiteral("SELECT `rec_no`,`owner_manager`,`owner_customer_jur`,`cursUSD`,`cursEUR` "
                                     "FROM `orv_projects` WHERE `name`=:name ORDER BY `rec_no` LIMIT 2"),
                   {{QStringLiteral("name"), name}})) {
        *error = QStringLiteral("Не удалось прочитать проект: ") + failureText(m_db);
        return false;
    }
    if (!q.next()) {
        *error = QStringLiteral("Проект не найден: ") + name;
        return false;
    }
    Project_no = q.value(0).toInt();
    const QString managerFio = q.value(1).toString();
    Project_customer_jur = q.value(2).toString();
    cursUSD = reportformat::toNumber(q.value(3)).value_or(0);
    cursEUR = reportformat::toNumber(q.value(4)).value_or(0);
    if (q.next()) {
        *error = QStringLiteral("Проектов с именем «%1» несколько").arg(name);
        return false;
    }
    // The project stores its manager's full name, so the user name is looked up by matching it
    // against user_fio.
    Project_manager = m_db.scalar(QStringLiteral("SELECT `username` FROM `orv_users` WHERE `user_fio`=:fio LIMIT 1"),
                                  {{QStringLiteral("fio"), managerFio}})
                          .toString();
    return true;
}

// Templates are the orv_docparts rows with project_no 0. The name is quoted with m_db.q. A failed
// query and a missing row both give nullopt.
std::optional<QByteArray> TData::templateDefinition(const QString &name)
{
    QSqlQuery q;
    if (!m_db.exec(q, QStringLiteral("SELECT * FROM `orv_docparts` WHERE `project_no`=0 AND `name`=") + m_db.q(name)
                          + QLatin1Char(';'))
        || !q.next())
        return std::nullopt;
    return q.value(QStringLiteral("store")).toByteArray();
}

// Rebuilds the parameter lists from scratch in the report's variable order, skipping categories.
void TData::proposeParameters(const Report &report, const QDate &today, const QStringList &given)
{
    VarNames.clear();
    VarValues.clear();
    std::optional<FileStore::OutgoingNumber> number;
    for (const ReportVariable &v : report.variables()) {
        if (v.isCategory())
            continue;
        QString value = v.value;
        // A given variable still gets an entry, holding the template's value as written, which the
        // caller's setParameter() then replaces.
        if (given.contains(v.name, Qt::CaseInsensitive)) {
            // The caller sets it.
        } else if (value == QLatin1String("number")) {
            // One number per call: every "number" variable of the report shows the same proposal,
            // and only one is claimed.
            if (!number) {
                number = FileStore(m_db).suggestOutgoingNumber(today);
                // Two workstations proposing at the same moment read the same MAX(): the number
                // is claimed, so the other one is offered the next. Without a claim (an older
                // database) the proposal stands; the user sees it and may change it anyway.
                const StoreResult<int> claimed = claimNumber(m_db, QStringLiteral("outgoing"), number->numint);
                // When another workstation took the proposed number, the claimed one is shown
                // instead, formatted as number/MMyy: 58 claimed in March 2024 gives "58/0324".
                if (claimed && *claimed != number->numint)
                    number = FileStore::OutgoingNumber{*claimed, QString::number(*claimed) + QLatin1Char('/') +
                                                                     today.toString(QStringLiteral("MMyy"))};
            }
            value = number->num;
        } else if (value == QLatin1String("date")) {
            value = today.toString(QStringLiteral("dd.MM.yyyy"));
        } else {
            value = literalText(value);
        }
        VarNames.append(v.name);
        VarValues.append(value);
    }
}

// A literal needs at least its two quotes. Inside them, only doubled quotes are allowed: "'ООО
// ''Ромашка'''" gives "ООО 'Ромашка'". "'a'b'" contains a lone quote, so it comes back as written,
// untrimmed.
QString TData::literalText(const QString &value)
{
    const QString t = value.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('\'')) && t.endsWith(QLatin1Char('\''))) {
        QString inner = t.mid(1, t.size() - 2);
        if (!inner.contains(QRegularExpression(QStringLiteral("(^|[^'])'([^']|$)"))))
            return inner.replace(QLatin1String("''"), QLatin1String("'"));
    }
    return value;
}

// The first name matching without regard to case is replaced; otherwise the parameter is appended.
void TData::setParameter(const QString &name, const QString &value)
{
    for (qsizetype i = 0; i < VarNames.size(); ++i)
        if (VarNames.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            VarValues[i] = value;
            return;
        }
    VarNames.append(name);
    VarValues.append(value);
}

// Order matters: the version starts with this project's pricing before any query runs. m_version
// is set only for attachDatasets(), so runQuery() fills a version only during this call. The error
// is cleared first so an earlier failure cannot stop this render. A definition that fails to load
// leaves the version untouched.
std::optional<PreparedReport> TData::render(const QByteArray &definition, QString *error, OfferVersion *version)
{
    if (!m_engine->loadFromXml(definition, error))
        return std::nullopt;
    if (version)
        *version = versionStart(Project_no, pricingOptions());
    m_version = version;
    m_versionError.clear();
    attachDatasets();
    m_version = nullptr;
    if (version && !m_versionError.isEmpty()) {
        if (error)
            *error = m_versionError;
        return std::nullopt;
    }
    if (version)
        packLinesAhead(*version);
    return m_engine->prepare();
}

// With no handler set, messages accumulate for messages() to return.
void TData::message(const QString &text)
{
    if (onMessage)
        onMessage(text);
    else
        m_messages.append(text);
}

// The function name is matched trimmed and lower-cased, and only the first argument is used, as
// trimmed text. An unknown name returns that text unchanged.
QVariant TData::callFunction(const QString &name, const QVariantList &args)
{
    const QString f = name.trimmed().toLower();
    const QString s = reportformat::toText(args.value(0)).trimmed();
    if (f == QLatin1String("propis")) {
        const auto r = propis(s);
        // propis() gives nullopt for a negative amount; the message is sent and the amount prints
        // as given.
        if (!r) {
            message(QStringLiteral("err551"));
            return s;
        }
        return r->trimmed();
    }
    if (f == QLatin1String("padegot"))
        return m_names.padegot(s).trimmed();
    if (f == QLatin1String("padeg"))
        return m_names.padeg(s).trimmed();
    if (f == QLatin1String("fio"))
        return RussianNames::fio(s).trimmed();
    if (f == QLatin1String("longdate")) {
        const auto r = longdate(s);
        if (!r) {
            message(QStringLiteral("err551"));
            return s;
        }
        return *r;
    }
    if (f == QLatin1String("valuta")) {
        // For roubles, an empty amount prints just " руб.", and "100" prints "100 рублей". A
        // currency other than the three leaves the amount unchanged.
        if (valutafinal == QLatin1String("RUB"))
            return s.isEmpty() ? QStringLiteral(" руб.") : s + QStringLiteral(" рублей");
        if (valutafinal == QLatin1String("USD"))
            return s + QStringLiteral(" usd");
        if (valutafinal == QLatin1String("EUR"))
            return s + QStringLiteral(" euro");
        return s;
    }
    return s;
}

// The first parameter whose name matches without regard to case wins; nullopt tells the engine the
// name is not a parameter.
std::optional<QVariant> TData::value(const QString &name) const
{
    for (qsizetype i = 0; i < VarNames.size(); ++i)
        if (VarNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return VarValues.value(i);
    return std::nullopt;
}
