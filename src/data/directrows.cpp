/*
 * Takes the client library's result handle out of the Qt query and checks two things: that the
 * handle holds every row the query has, and that every column's Qt type can be converted here. It
 * then walks the rows with mysql_fetch_row. Each column's kind is decided once, before the loop,
 * so each value costs only a switch and a parse or copy. Every check that fails returns nullopt
 * before any row is fetched, so the caller can still read the query itself.
 */
#include "directrows.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <mysql.h>

#include <charconv>

namespace {

// Null when the query has no result, or when the handle variant does not name a result pointer.
// The variant holds the pointer itself, so its data is read as a MYSQL_RES pointer.
MYSQL_RES *resultOf(const QSqlQuery &query)
{
    const QSqlResult *r = query.result();
    if (!r)
        return nullptr;
    const QVariant v = r->handle();
    // The driver names the type by its typedef or by the struct behind it.
    if (!v.isValid() || (qstrcmp(v.typeName(), "MYSQL_RES*") != 0 && qstrcmp(v.typeName(), "st_mysql_res*") != 0))
        return nullptr;
    return *static_cast<MYSQL_RES *const *>(v.constData());
}

enum class Kind { Signed, Unsigned, Signed64, Unsigned64, Text, Bytes };

// Traced: "42" with length 2 gives 42. "4x" stops at the x, so at != end and the result is 0. "-5"
// as uint is not a number for from_chars and gives 0.
template <typename T>
T parsed(const char *text, unsigned long length)
{
    // As QString::toInt() and its kin: 0 when the text is not a whole number of the type.
    T out{};
    const char *end = text + length;
    const auto [at, error] = std::from_chars(text, end, out);
    return error == std::errc() && at == end ? out : T{};
}

} // namespace

std::optional<QList<QVariantList>> readRowsDirect(QSqlQuery &query)
{
    // Double columns are read as their text, which matches what the driver gives only under high
    // precision.
    if (query.numericalPrecisionPolicy() != QSql::HighPrecision || !query.isSelect())
        return std::nullopt;
    MYSQL_RES *res = resultOf(query);
    // A prepared statement's handle is its metadata, which holds no rows: the rows there must be
    // the rows the query has.
    if (!res || query.size() < 0 || my_ulonglong(query.size()) != mysql_num_rows(res))
        return std::nullopt;
    const QSqlRecord record = query.record();
    const unsigned int columns = mysql_num_fields(res);
    // kinds and types are indexed by the library's column number, so both counts must agree.
    if (int(columns) != record.count())
        return std::nullopt;
    const MYSQL_FIELD *fields = mysql_fetch_fields(res);
    QList<Kind> kinds;
    QList<QMetaType> types;
    for (unsigned int c = 0; c < columns; ++c) {
        const QMetaType type = record.field(int(c)).metaType();
        // A BIT value arrives as raw bytes rather than digits, so it is left to the driver.
        if (fields[c].type == MYSQL_TYPE_BIT)
            return std::nullopt;
        Kind kind;
        switch (type.id()) {
        case QMetaType::Char:
        case QMetaType::Short:
        case QMetaType::Int:
            kind = Kind::Signed;
            break;
        case QMetaType::UChar:
        case QMetaType::UShort:
        case QMetaType::UInt:
            kind = Kind::Unsigned;
            break;
        case QMetaType::LongLong:
            kind = Kind::Signed64;
            break;
        case QMetaType::ULongLong:
            kind = Kind::Unsigned64;
            break;
        case QMetaType::Double: // kept as text under high precision
        case QMetaType::QString:
            kind = Kind::Text;
            break;
        case QMetaType::QByteArray:
            kind = Kind::Bytes;
            break;
        default:
            return std::nullopt; // dates and times: the driver's own parsing
        }
        kinds << kind;
        types << type;
    }

    QList<QVariantList> rows;
    // mysql_num_rows is exact here: it was checked against query.size() above.
    rows.reserve(qsizetype(mysql_num_rows(res)));
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        // The lengths are taken once per row, and each value is bounded by its own length for both
        // parsing and copying.
        const unsigned long *lengths = mysql_fetch_lengths(res);
        QVariantList values;
        values.reserve(columns);
        for (unsigned int c = 0; c < columns; ++c) {
            const char *text = row[c];
            // A SQL NULL arrives as a null pointer. QVariant(type) is a null of the column's own
            // metatype.
            if (!text) {
                values << QVariant(types.at(c));
                continue;
            }
            const unsigned long n = lengths[c];
            switch (kinds.at(c)) {
            case Kind::Signed:
                values << QVariant(parsed<int>(text, n));
                break;
            case Kind::Unsigned:
                values << QVariant(parsed<uint>(text, n));
                break;
            case Kind::Signed64:
                values << QVariant(parsed<qlonglong>(text, n));
                break;
            case Kind::Unsigned64:
                values << QVariant(parsed<qulonglong>(text, n));
                break;
            case Kind::Text:
                values << QVariant(QString::fromUtf8(text, qsizetype(n)));
                break;
            case Kind::Bytes:
                values << QVariant(QByteArray(text, qsizetype(n)));
                break;
            }
        }
        rows << values;
    }
    return rows;
}
