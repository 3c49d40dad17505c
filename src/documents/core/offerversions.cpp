#include "offerversions.h"

#include "auditlog.h"
#include "frmuniversal.h"
#include "session.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>

#include <system_error>

namespace {

// The stored columns of a line, in the order of VersionLine and of the statements below.
const QString LineColumns = QStringLiteral("`system_no`,`orderby`,`article`,`name`,`developer`,`comment`,`kinddesc`,"
                                           "`modules`,`count`,`price`,`valuta`,`buydiscount`,`salediscount`");
const QString HeaderColumns = QStringLiteral("`project_no`,`made_at`,`made_by`,`valuta`,`curs_usd`,`curs_eur`,`koef`,"
                                             "`round_price`,`total_sale`,`total_purchase`,`payment_how`,`delivery_period`,"
                                             "`delivery_how`,`customer`,`customer_jur`,`line_data`");
// A multi-row statement is cut at about this many characters, well under the server's packet.
constexpr qsizetype StatementChars = 512 * 1024;
// A packed line: `pos`, the stored columns (LineColumns), then the printed figures.
constexpr qsizetype PackedFields = 17;

QString text(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

std::optional<Decimal> decimalOf(const QString &exact)
{
    return exact.isEmpty() ? std::nullopt : Decimal::fromText(exact);
}

Decimal decimalOr(const QVariant &v)
{
    return v.isNull() ? Decimal::invalid() : Decimal::fromText(v.toString()).value_or(Decimal::invalid());
}

// Values written into the statement's text: numbers only as numbers, texts quoted for the link.
QString numberSql(const QString &exact, int decimals)
{
    const std::optional<Decimal> d = decimalOf(exact);
    return d && d->isValid() ? d->toString(decimals) : QStringLiteral("NULL");
}
QString decimalSql(const Decimal &d, int decimals)
{
    return d.isValid() ? d.toString(decimals) : QStringLiteral("NULL");
}
QString intSql(const QVariant &v)
{
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    return !v.isNull() && ok ? QString::number(n) : QStringLiteral("NULL");
}

// The line's columns as stored, in LineColumns' order, for a VALUES list.
QString lineValuesSql(TfrmUniversal &db, const VersionLine &l)
{
    return intSql(l.systemNo) + QLatin1Char(',') + intSql(l.orderby) + QLatin1Char(',') + db.q(l.article) + QLatin1Char(',') +
           db.q(l.name) + QLatin1Char(',') + db.q(l.developer) + QLatin1Char(',') + db.q(l.comment) + QLatin1Char(',') +
           db.q(l.kinddesc) + QLatin1Char(',') + numberSql(l.modules, 1) + QLatin1Char(',') + intSql(l.count) + QLatin1Char(',') +
           numberSql(l.price, 2) + QLatin1Char(',') + db.q(l.valuta) + QLatin1Char(',') + numberSql(l.buydiscount, 2) +
           QLatin1Char(',') + numberSql(l.salediscount, 2);
}

// Sends head + rows joined by commas + tail in as few statements as the size allows.
bool executeBatched(TfrmUniversal &db, const QString &head, const QStringList &rows, const QString &tail = {})
{
    QString sql;
    const auto flush = [&] {
        if (sql.isEmpty())
            return true;
        const bool ok = db.execute(head + sql + tail) >= 0;
        sql.clear();
        return ok;
    };
    for (const QString &row : rows) {
        if (!sql.isEmpty())
            sql += QLatin1Char(',');
        sql += row;
        if (sql.size() >= StatementChars && !flush())
            return false;
    }
    return flush();
}

// JSON written straight into UTF-8: a thousand lines through QJsonArray cost more than the
// server's work this packing saves.
void appendJsonText(QByteArray &out, QStringView text)
{
    const auto plain = [](QChar c) { return c.unicode() >= 0x20 && c != u'"' && c != u'\\'; };
    QString escaped;
    if (!std::all_of(text.begin(), text.end(), plain)) {
        static const char hex[] = "0123456789abcdef";
        for (const QChar c : text) {
            if (c.unicode() < 0x20) {
                escaped += QLatin1String("\\u00");
                escaped += QLatin1Char(hex[c.unicode() >> 4]);
                escaped += QLatin1Char(hex[c.unicode() & 0xf]);
                continue;
            }
            if (!plain(c))
                escaped += QLatin1Char('\\');
            escaped += c;
        }
        text = escaped;
    }
    QStringEncoder utf8(QStringEncoder::Utf8);
    const qsizetype at = out.size();
    out.resize(at + utf8.requiredSpace(text.size()) + 2);
    char *end = out.data() + at;
    *end++ = '"';
    end = utf8.appendToBuffer(end, text);
    *end++ = '"';
    out.truncate(end - out.constData());
}
void appendJsonInt(QByteArray &out, const QVariant &v)
{
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    out += !v.isNull() && ok ? QByteArray::number(n) : QByteArrayLiteral("null");
}
// Exact numbers as texts, so that no double rounds them on the way back; NULL is empty.
void appendJsonExact(QByteArray &out, const QString &exact)
{
    if (exact.isEmpty())
        out += "null";
    else
        appendJsonText(out, exact);
}
void appendJsonDecimal(QByteArray &out, const Decimal &d)
{
    if (d.isValid())
        appendJsonText(out, d.toString(2));
    else
        out += "null";
}
// A packed value as the server's row would hold it: NULL, a number, or a text.
QVariant cellOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (!v.isDouble())
        return {};
    const double d = v.toDouble();
    return d == double(qint64(d)) ? QVariant(qint64(d)) : QVariant(d);
}
// Texts and exact numbers: NULL is empty, as read from the server.
QString textOf(const QJsonValue &v) { return text(cellOf(v)); }

// The server's COMPRESS() keeps the length low byte first, qCompress() high byte first.
void swapLength(QByteArray &packed) { std::reverse(packed.begin(), packed.begin() + 4); }

// The lines as the version's row keeps them in `line_data`.
QByteArray packLines(const QList<VersionLine> &lines)
{
    QByteArray json;
    json.reserve(256 * lines.size() + 2);
    json += '[';
    // Each value after the line's position, in the order of the schema's description.
    const auto integer = [&json](const QVariant &v) { json += ','; appendJsonInt(json, v); };
    const auto words = [&json](const QString &t) { json += ','; appendJsonText(json, t); };
    const auto exact = [&json](const QString &t) { json += ','; appendJsonExact(json, t); };
    const auto figure = [&json](const Decimal &d) { json += ','; appendJsonDecimal(json, d); };
    for (const VersionLine &l : lines) {
        json += json.size() > 1 ? ",[" : "[";
        json += QByteArray::number(l.pos);
        integer(l.systemNo);
        integer(l.orderby);
        words(l.article);
        words(l.name);
        words(l.developer);
        words(l.comment);
        words(l.kinddesc);
        exact(l.modules);
        exact(l.count);
        exact(l.price);
        words(l.valuta);
        exact(l.buydiscount);
        exact(l.salediscount);
        figure(l.price2);
        figure(l.finalprice);
        figure(l.total);
        json += ']';
    }
    json += ']';
    // The fastest level: the text compresses well at any level.
    QByteArray packed = qCompress(json, 1);
    swapLength(packed);
    return packed;
}

// The stored columns of a line: rec_no (when index[0] is a column) and those of LineColumns.
void readStored(const QVariant *cells, const VersionLineColumns &c, VersionLine &l)
{
    const auto at = [&](int k) { return c.index[k] < 0 ? QVariant() : cells[c.index[k]]; };
    if (c.index[0] >= 0)
        l.lineRecNo = cells[c.index[0]].toInt();
    l.systemNo = at(1);
    l.orderby = at(2);
    l.article = text(at(3));
    l.name = text(at(4));
    l.developer = text(at(5));
    l.comment = text(at(6));
    l.kinddesc = text(at(7));
    l.modules = text(at(8));
    l.count = text(at(9));
    l.price = text(at(10));
    l.valuta = text(at(11));
    l.buydiscount = text(at(12));
    l.salediscount = text(at(13));
}

// LineColumns from column `first` on, no rec_no.
VersionLineColumns storedFrom(int first)
{
    VersionLineColumns c;
    c.index[0] = -1;
    for (int k = 1; k < int(c.index.size()); ++k)
        c.index[k] = first + k - 1;
    return c;
}

// Nothing when the value is damaged; no lines when there is none.
std::optional<QList<VersionLine>> unpackLines(const QByteArray &stored)
{
    if (stored.isEmpty())
        return QList<VersionLine>{};
    if (stored.size() < 5)
        return std::nullopt;
    QByteArray packed = stored;
    swapLength(packed);
    const QJsonDocument doc = QJsonDocument::fromJson(qUncompress(packed));
    if (!doc.isArray())
        return std::nullopt;
    const QJsonArray all = doc.array();
    // The stored columns follow `pos`, in LineColumns' order: read as a row of them is.
    const VersionLineColumns packedColumns = storedFrom(0);
    std::array<QVariant, std::tuple_size_v<decltype(packedColumns.index)> - 1> cells;
    QList<VersionLine> lines;
    lines.reserve(all.size());
    for (const QJsonValue &value : all) {
        const QJsonArray a = value.toArray();
        if (a.size() < PackedFields)
            return std::nullopt;
        VersionLine l;
        l.pos = a[0].toInt();
        for (qsizetype i = 0; i < qsizetype(cells.size()); ++i)
            cells[i] = cellOf(a[i + 1]);
        readStored(cells.data(), packedColumns, l);
        l.price2 = decimalOf(textOf(a[14])).value_or(Decimal::invalid());
        l.finalprice = decimalOf(textOf(a[15])).value_or(Decimal::invalid());
        l.total = decimalOf(textOf(a[16])).value_or(Decimal::invalid());
        lines.append(std::move(l));
    }
    return lines;
}

// The project's lines in the document's order (as its dataset reads them), stored values only.
StoreResult<QList<VersionLine>> readProjectLines(TfrmUniversal &db, int projectNo, bool forUpdate)
{
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT `rec_no`,") + LineColumns +
                        QStringLiteral(" FROM `orv_projecthardware` WHERE `project_no`=:p ORDER BY `orderby`,`rec_no`") +
                        (forUpdate ? QStringLiteral(" FOR UPDATE") : QString()),
                 {{QStringLiteral("p"), projectNo}}))
        return StoreError::fromDb(db);
    VersionLineColumns c = storedFrom(1);
    c.index[0] = 0;
    QList<VersionLine> lines;
    std::array<QVariant, std::tuple_size_v<decltype(c.index)>> cells;
    while (q.next()) {
        for (qsizetype i = 0; i < qsizetype(cells.size()); ++i)
            cells[i] = q.value(int(i));
        lines.append(versionLineFrom(cells.data(), c, int(lines.size()) + 1));
    }
    return lines;
}

bool sameStored(const VersionLine &a, const VersionLine &b)
{
    return a.lineRecNo == b.lineRecNo && text(a.systemNo) == text(b.systemNo) && text(a.orderby) == text(b.orderby) &&
           a.article == b.article && a.name == b.name && a.developer == b.developer && a.comment == b.comment &&
           a.kinddesc == b.kinddesc && a.modules == b.modules && a.count == b.count && a.price == b.price &&
           a.valuta == b.valuta && a.buydiscount == b.buydiscount && a.salediscount == b.salediscount;
}

// Exact numbers compare as numbers ("5.00" is "5"), anything else as text.
bool sameExact(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    const std::optional<Decimal> x = decimalOf(a), y = decimalOf(b);
    return x && y && *x == *y;
}
bool sameDecimal(const Decimal &a, const Decimal &b)
{
    return (!a.isValid() && !b.isValid()) || a == b;
}

bool sameField(const VersionLine &a, const VersionLine &b, LineField f)
{
    switch (f) {
    case LineField::Name: return a.name == b.name;
    case LineField::Comment: return a.comment == b.comment;
    case LineField::Count: return sameExact(a.count, b.count);
    case LineField::Price: return sameExact(a.price, b.price);
    case LineField::Valuta: return a.valuta.compare(b.valuta, Qt::CaseInsensitive) == 0;
    case LineField::SaleDiscount: return sameExact(a.salediscount, b.salediscount);
    case LineField::BuyDiscount: return sameExact(a.buydiscount, b.buydiscount);
    case LineField::Price2: return sameDecimal(a.price2, b.price2);
    case LineField::FinalPrice: return sameDecimal(a.finalprice, b.finalprice);
    case LineField::Total: return sameDecimal(a.total, b.total);
    }
    return true;
}

// Lines are paired by article and manufacturer (by name and manufacturer when there is no
// article): what a manager means by "the same item" whatever its place. A key that repeats is
// paired in the order of the lines, the first old one with the first new one.
QString pairingKey(const VersionLine &l)
{
    return (l.article.isEmpty() ? QStringLiteral("n") + l.name : QStringLiteral("a") + l.article) + QChar(0) + l.developer;
}

QString yesNo(bool on) { return on ? QStringLiteral("да") : QStringLiteral("нет"); }

} // namespace

QString versionNumberText(const QString &exact, int decimals)
{
    const std::optional<Decimal> d = decimalOf(exact);
    if (!d || !d->isValid())
        return exact;
    if (decimals < 0) {
        const qsizetype dot = exact.indexOf(QLatin1Char('.'));
        decimals = dot < 0 ? 0 : int(exact.size() - dot - 1);
    }
    // The text is exact to these decimals; the double only places the group separators.
    return QLocale().toString(d->toDouble(), 'f', decimals);
}

QString versionMoneyText(const Decimal &value)
{
    return value.isValid() ? QLocale().toString(value.rounded(2).toDouble(), 'f', 2) : QStringLiteral("—");
}

VersionLineColumns VersionLineColumns::of(const QSqlRecord &record)
{
    VersionLineColumns c;
    c.index[0] = record.indexOf(QStringLiteral("rec_no"));
    const QStringList names = QString(LineColumns).remove(QLatin1Char('`')).split(QLatin1Char(','));
    for (qsizetype k = 0; k < names.size(); ++k)
        c.index[k + 1] = record.indexOf(names[k]);
    return c;
}

OfferVersion versionStart(int projectNo, const PricingOptions &options)
{
    OfferVersion v;
    v.projectNo = projectNo;
    v.madeAt = QDateTime::currentDateTime();
    v.madeBy = session().username;
    v.header.valuta = options.finalCurrency;
    v.header.cursUSD = options.cursUSD;
    v.header.cursEUR = options.cursEUR;
    v.header.koef = options.koef;
    v.header.roundPrice = options.roundPrice;
    return v;
}

void takeVersionTexts(VersionHeader &h, const QSqlQuery &q)
{
    const QSqlRecord r = q.record();
    const auto at = [&](const char *name) { return text(q.value(r.indexOf(QLatin1String(name)))); };
    h.paymentHow = at("payment_how");
    h.deliveryPeriod = at("delivery_period");
    h.deliveryHow = at("delivery_how");
    h.customer = at("owner_customer");
    h.customerJur = at("owner_customer_jur");
}

VersionLine versionLineFrom(const QVariant *cells, const VersionLineColumns &columns, int pos)
{
    VersionLine l;
    l.pos = pos;
    readStored(cells, columns, l);
    return l;
}

void finishVersion(OfferVersion &v, const QList<LineValues> &printed)
{
    for (qsizetype i = 0; i < v.lines.size() && i < printed.size(); ++i) {
        v.lines[i].price2 = printed[i].price2;
        v.lines[i].finalprice = printed[i].finalprice;
        v.lines[i].total = printed[i].total;
    }
    const ProjectTotals totals = totalsOfRubleLines(printed);
    v.header.totalSale = totals.sale;
    v.header.totalPurchase = totals.purchase;
}

void packLinesAhead(OfferVersion &v)
{
    try {
        v.packedLines = std::async(std::launch::async, [lines = v.lines] { return packLines(lines); }).share();
    } catch (const std::system_error &) {
        // No thread to spare: writeVersion packs them itself.
    }
}

StoreResult<OfferVersion> readCurrentVersion(TfrmUniversal &db, int projectNo, const PricingOptions &options)
{
    OfferVersion v = versionStart(projectNo, options);
    {
        QSqlQuery q;
        if (!db.exec(q, QStringLiteral("SELECT `payment_how`,`delivery_period`,`delivery_how`,`owner_customer`,"
                                       "`owner_customer_jur` FROM `orv_projects` WHERE `rec_no`=:p"),
                     {{QStringLiteral("p"), projectNo}}))
            return StoreError::fromDb(db);
        if (!q.next())
            return StoreError::conflict();
        takeVersionTexts(v.header, q);
    }
    StoreResult<QList<VersionLine>> lines = readProjectLines(db, projectNo, false);
    if (!lines)
        return lines.error();
    v.lines = std::move(lines).value();
    QList<LineValues> values;
    values.reserve(v.lines.size());
    for (const VersionLine &l : std::as_const(v.lines))
        values.append(documentLine({decimalOf(l.price), decimalOf(l.salediscount), decimalOf(l.buydiscount),
                                    decimalOf(l.count), l.valuta},
                                   l.pos, options));
    finishVersion(v, values);
    return v;
}

StoreResult<> writeVersion(TfrmUniversal &db, int fileRecNo, const OfferVersion &version)
{
    const VersionHeader &h = version.header;
    if (db.execute(QStringLiteral("INSERT INTO `orv_file_snapshots` (`file_rec_no`,") + HeaderColumns +
                       QStringLiteral(") VALUES (:f,:p,now(),:by,:valuta,") + decimalSql(h.cursUSD, 4) + QLatin1Char(',') +
                       decimalSql(h.cursEUR, 4) + QLatin1Char(',') + decimalSql(h.koef, 6) + QLatin1Char(',') +
                       QString::number(h.roundPrice ? 1 : 0) + QLatin1Char(',') + decimalSql(h.totalSale, 2) +
                       QLatin1Char(',') + decimalSql(h.totalPurchase, 2) +
                       QStringLiteral(",:payment,:period,:delivery,:customer,:jur,:lines)"),
                   {{QStringLiteral("f"), fileRecNo},
                    {QStringLiteral("p"), version.projectNo},
                    {QStringLiteral("by"), version.madeBy},
                    {QStringLiteral("valuta"), h.valuta},
                    {QStringLiteral("payment"), h.paymentHow},
                    {QStringLiteral("period"), h.deliveryPeriod},
                    {QStringLiteral("delivery"), h.deliveryHow},
                    {QStringLiteral("customer"), h.customer},
                    {QStringLiteral("jur"), h.customerJur},
                    {QStringLiteral("lines"), version.packedLines.valid() ? version.packedLines.get() : packLines(version.lines)}}) < 0)
        return StoreError::fromDb(db);
    return {};
}

StoreResult<> copyVersion(TfrmUniversal &db, int fromFileRecNo, int toFileRecNo)
{
    if (db.execute(QStringLiteral("INSERT INTO `orv_file_snapshots` (`file_rec_no`,") + HeaderColumns + QStringLiteral(") SELECT :to,") +
                       HeaderColumns + QStringLiteral(" FROM `orv_file_snapshots` WHERE `file_rec_no`=:from"),
                   {{QStringLiteral("from"), fromFileRecNo}, {QStringLiteral("to"), toFileRecNo}}) < 0)
        return StoreError::fromDb(db);
    return {};
}

StoreResult<OfferVersion> readVersion(TfrmUniversal &db, int fileRecNo)
{
    OfferVersion v;
    v.fileRecNo = fileRecNo;
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT ") + HeaderColumns + QStringLiteral(" FROM `orv_file_snapshots` WHERE `file_rec_no`=:f"),
                 {{QStringLiteral("f"), fileRecNo}}))
        return StoreError::fromDb(db);
    if (!q.next())
        return StoreError::conflict();
    VersionHeader &h = v.header;
    v.projectNo = q.value(0).toInt();
    v.madeAt = q.value(1).toDateTime();
    v.madeBy = text(q.value(2));
    h.valuta = text(q.value(3));
    h.cursUSD = decimalOr(q.value(4));
    h.cursEUR = decimalOr(q.value(5));
    h.koef = decimalOr(q.value(6));
    h.roundPrice = q.value(7).toInt() != 0;
    h.totalSale = decimalOr(q.value(8));
    h.totalPurchase = decimalOr(q.value(9));
    h.paymentHow = text(q.value(10));
    h.deliveryPeriod = text(q.value(11));
    h.deliveryHow = text(q.value(12));
    h.customer = text(q.value(13));
    h.customerJur = text(q.value(14));
    std::optional<QList<VersionLine>> lines = unpackLines(q.value(15).toByteArray());
    if (!lines)
        return StoreError::failed(QStringLiteral("Строки версии документа повреждены и не могут быть прочитаны."));
    v.lines = std::move(*lines);
    return v;
}

QList<LineField> comparedLineFields()
{
    return {LineField::Name,         LineField::Comment,     LineField::Count,  LineField::Price,      LineField::Valuta,
            LineField::SaleDiscount, LineField::BuyDiscount, LineField::Price2, LineField::FinalPrice, LineField::Total};
}

QString lineFieldTitle(LineField field)
{
    switch (field) {
    case LineField::Name: return QStringLiteral("Наименование");
    case LineField::Comment: return QStringLiteral("Комментарий");
    case LineField::Count: return QStringLiteral("Кол-во");
    case LineField::Price: return QStringLiteral("Цена по базе");
    case LineField::Valuta: return QStringLiteral("Валюта");
    case LineField::SaleDiscount: return QStringLiteral("Скидка, %");
    case LineField::BuyDiscount: return QStringLiteral("Скидка покупки, %");
    case LineField::Price2: return QStringLiteral("Цена");
    case LineField::FinalPrice: return QStringLiteral("Цена со скидкой");
    case LineField::Total: return QStringLiteral("Итого");
    }
    return {};
}

QString lineFieldText(const VersionLine &line, LineField field)
{
    switch (field) {
    case LineField::Name: return line.name;
    case LineField::Comment: return line.comment;
    case LineField::Count: return line.count.isEmpty() ? QStringLiteral("1") : versionNumberText(line.count, 0);
    case LineField::Price: return versionNumberText(line.price, 2);
    case LineField::Valuta: return line.valuta;
    case LineField::SaleDiscount: return versionNumberText(line.salediscount);
    case LineField::BuyDiscount: return versionNumberText(line.buydiscount);
    case LineField::Price2: return versionMoneyText(line.price2);
    case LineField::FinalPrice: return versionMoneyText(line.finalprice);
    case LineField::Total: return versionMoneyText(line.total);
    }
    return {};
}

VersionComparison compareVersions(const OfferVersion &before, const OfferVersion &after)
{
    VersionComparison c;
    QHash<QString, QList<int>> unpaired; // newer lines by key, in their order
    unpaired.reserve(after.lines.size());
    for (int i = 0; i < after.lines.size(); ++i)
        unpaired[pairingKey(after.lines[i])].append(i);
    QList<int> partner(after.lines.size(), -1); // the older line of each newer one
    QList<int> removed;                         // older lines without a partner, in their order
    for (int i = 0; i < before.lines.size(); ++i) {
        auto it = unpaired.find(pairingKey(before.lines[i]));
        if (it == unpaired.end() || it->isEmpty()) {
            removed.append(i);
            continue;
        }
        partner[it->takeFirst()] = i;
    }
    const QList<LineField> fields = comparedLineFields();
    qsizetype nextRemoved = 0;
    // A removed line shows before the first newer line paired with an older line after it.
    const auto emitRemovedBefore = [&](int olderIndex) {
        while (nextRemoved < removed.size() && removed[nextRemoved] < olderIndex) {
            c.rows.append({LineDiff::Removed, removed[nextRemoved], -1, {}});
            ++c.removed;
            ++nextRemoved;
        }
    };
    for (int j = 0; j < after.lines.size(); ++j) {
        const int i = partner[j];
        if (i < 0) {
            c.rows.append({LineDiff::Added, -1, j, {}});
            ++c.added;
            continue;
        }
        emitRemovedBefore(i);
        LineDiff d{LineDiff::Same, i, j, {}};
        for (LineField f : fields)
            if (!sameField(before.lines[i], after.lines[j], f))
                d.changed.append(f);
        if (!d.changed.isEmpty()) {
            d.kind = LineDiff::Changed;
            ++c.changed;
        }
        c.rows.append(d);
    }
    emitRemovedBefore(int(before.lines.size()));

    const VersionHeader &a = before.header, &b = after.header;
    const auto field = [&c](const QString &title, const QString &x, const QString &y) {
        if (x != y)
            c.header.append({title, x, y});
    };
    const auto rate = [](const Decimal &d) { return d.isValid() ? versionNumberText(d.toString(4), 4) : QStringLiteral("—"); };
    field(QStringLiteral("Валюта документа"), a.valuta, b.valuta);
    field(QStringLiteral("Курс USD"), rate(a.cursUSD), rate(b.cursUSD));
    field(QStringLiteral("Курс EUR"), rate(a.cursEUR), rate(b.cursEUR));
    field(QStringLiteral("Множитель курса"), rate(a.koef), rate(b.koef));
    field(QStringLiteral("Округление до целого"), yesNo(a.roundPrice), yesNo(b.roundPrice));
    field(QStringLiteral("Условия оплаты"), a.paymentHow, b.paymentHow);
    field(QStringLiteral("Срок поставки"), a.deliveryPeriod, b.deliveryPeriod);
    field(QStringLiteral("Условия поставки"), a.deliveryHow, b.deliveryHow);
    field(QStringLiteral("Заказчик"), a.customer, b.customer);
    field(QStringLiteral("Юридическое лицо"), a.customerJur, b.customerJur);
    c.totalBefore = a.totalSale;
    c.totalAfter = b.totalSale;
    c.valutaBefore = a.valuta;
    c.valutaAfter = b.valuta;
    return c;
}

StoreResult<> restoreVersionLines(TfrmUniversal &db, const OfferVersion &current, const OfferVersion &version,
                                  const QString &auditText)
{
    const VersionComparison plan = compareVersions(current, version);
    QStringList upserts, deleted;
    for (const LineDiff &d : plan.rows) {
        if (d.kind == LineDiff::Removed) {
            deleted.append(QString::number(current.lines[d.before].lineRecNo));
            continue;
        }
        // A paired line keeps its key and what the version does not hold; a new one gets a key.
        const QString key = d.before >= 0 ? QString::number(current.lines[d.before].lineRecNo) : QStringLiteral("NULL");
        upserts.append(QLatin1Char('(') + key + QLatin1Char(',') + QString::number(current.projectNo) + QLatin1Char(',') +
                       lineValuesSql(db, version.lines[d.after]) + QLatin1Char(')'));
    }
    QString update;
    for (const QString &column : LineColumns.split(QLatin1Char(',')))
        update += (update.isEmpty() ? QString() : QStringLiteral(",")) + column + QStringLiteral("=VALUES(") + column +
                  QLatin1Char(')');
    return db.repeatOnConflict([&]() -> StoreResult<> {
        Transaction tx(db);
        // The project's lines as locked now must be the ones the user compared with: another
        // workstation's change is reported, never overwritten.
        QSqlQuery project;
        if (!db.exec(project, QStringLiteral("SELECT `rec_no` FROM `orv_projects` WHERE `rec_no`=:p FOR UPDATE"),
                     {{QStringLiteral("p"), current.projectNo}}))
            return StoreError::fromTransaction(db, tx);
        if (!project.next())
            return StoreError::conflict();
        const StoreResult<QList<VersionLine>> now = readProjectLines(db, current.projectNo, true);
        if (!now)
            return now.error();
        if (now->size() != current.lines.size())
            return StoreError::conflict();
        for (qsizetype i = 0; i < now->size(); ++i)
            if (!sameStored((*now)[i], current.lines[i]))
                return StoreError::conflict();
        if (!executeBatched(db,
                            QStringLiteral("INSERT INTO `orv_projecthardware` (`rec_no`,`project_no`,") + LineColumns +
                                QStringLiteral(") VALUES "),
                            upserts, QStringLiteral(" ON DUPLICATE KEY UPDATE ") + update) ||
            !executeBatched(db,
                            QStringLiteral("DELETE FROM `orv_projecthardware` WHERE `project_no`=") +
                                QString::number(current.projectNo) + QStringLiteral(" AND `rec_no` IN ("),
                            deleted, QStringLiteral(")")))
            return StoreError::fromTransaction(db, tx);
        if (const StoreResult<> logged = AddLog(db, QStringLiteral("orv_projects"), current.projectNo, auditText); !logged)
            return logged;
        if (!tx.commit())
            return StoreError::fromTransaction(db, tx);
        return {};
    });
}
