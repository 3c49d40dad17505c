#include "frmuniversal.h"

#include "mysqllink.h"
#include "statementcount.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QTime>

#include <mysql.h>

#include <cmath>

// Statements with bound values: their values written into the text for the link, or prepared.

namespace {

// Binary values above this size travel in a prepared statement: as text they would be twice their
// size and could pass the server's packet limit that the bytes themselves stay under.
constexpr qsizetype InlineBytesMax = 1 << 20;

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// A null value as the driver's binding takes it: a null text, an invalid date and the like.
bool isNullValue(const QVariant &value)
{
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().isNull();
    case QMetaType::QByteArray:
        return value.toByteArray().isNull();
    case QMetaType::QDateTime:
        return !value.toDateTime().isValid();
    case QMetaType::QDate:
        return value.toDate().isNull();
    case QMetaType::QTime:
        return !value.toTime().isValid();
    default:
        return false;
    }
}

QString timeLiteral(const QTime &time)
{
    return time.toString(time.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

// A text quoted by the client library for this link: its character set, and its quoting mode as
// the server last reported it (NO_BACKSLASH_ESCAPES doubles quotes only).
QString quotedText(MYSQL *link, const QByteArray &utf8)
{
    QByteArray out(utf8.size() * 2 + 1, Qt::Uninitialized);
    const unsigned long length = mysql_real_escape_string(link, out.data(), utf8.constData(), static_cast<unsigned long>(utf8.size()));
    return QLatin1Char('\'') + QString::fromUtf8(out.constData(), qsizetype(length)) + QLatin1Char('\'');
}

std::optional<QString> valueLiteral(MYSQL *link, const QVariant &value, QString *error)
{
    if (isNullValue(value))
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d)) {
            *error = QStringLiteral("Значение не является числом");
            return std::nullopt;
        }
        // With an exponent the server reads a DOUBLE, as a bound double; the shortest form that
        // reads back as the same double.
        return QString::number(d, 'e', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDate:
        return QLatin1Char('\'') + value.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
    case QMetaType::QTime:
        return QLatin1Char('\'') + timeLiteral(value.toTime()) + QLatin1Char('\'');
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return QLatin1Char('\'') + dt.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
               timeLiteral(dt.time()) + QLatin1Char('\'');
    }
    case QMetaType::QByteArray:
        // Hex: any bytes, and the statement stays valid text.
        return QStringLiteral("X'") + QString::fromLatin1(value.toByteArray().toHex()) + QLatin1Char('\'');
    default:
        return quotedText(link, value.toString().toUtf8());
    }
}

bool carriesLargeBytes(const QVariantMap &binds)
{
    return std::any_of(binds.cbegin(), binds.cend(), [](const QVariant &v) {
        return v.typeId() == QMetaType::QByteArray && v.toByteArray().size() > InlineBytesMax;
    });
}

} // namespace

std::optional<QString> boundText(const QSqlDatabase &db, const QString &sql, const QVariantMap &binds, QString *error)
{
    MYSQL *link = handleOf(db);
    if (!link) {
        *error = QStringLiteral("Нет связи с сервером");
        return std::nullopt;
    }
    unsigned int status = 0;
    mariadb_get_infov(link, MARIADB_CONNECTION_SERVER_STATUS, &status);
    const bool backslashes = (status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) == 0;
    const qsizetype n = sql.size();
    QString out;
    out.reserve(n + 16 * binds.size());
    qsizetype from = 0;
    qsizetype i = 0;
    const auto skipTo = [&](qsizetype at) { i = std::min(at, n); };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // A quoted text or name: a doubled quote stays inside, and in texts so does a quote
            // after a backslash when the session reads backslashes as escapes.
            ++i;
            while (i < n) {
                const QChar d = sql.at(i++);
                if (d == QLatin1Char('\\') && backslashes && c != QLatin1Char('`')) {
                    ++i;
                } else if (d == c) {
                    if (i < n && sql.at(i) == c)
                        ++i;
                    else
                        break;
                }
            }
            skipTo(i);
        } else if (c == QLatin1Char('#') ||
                   (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-') &&
                    (i + 2 == n || sql.at(i + 2).isSpace() || sql.at(i + 2).unicode() < 32))) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            skipTo(end < 0 ? n : end + 1);
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            skipTo(end < 0 ? n : end + 2);
        } else if (c == QLatin1Char(':') && (i == 0 || sql.at(i - 1) != QLatin1Char(':')) && i + 1 < n &&
                   isNameChar(sql.at(i + 1))) {
            qsizetype end = i + 1;
            while (end < n && isNameChar(sql.at(end)))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1);
            const auto value = binds.constFind(name);
            if (value == binds.constEnd()) {
                *error = QStringLiteral("Нет значения для :") + name;
                return std::nullopt;
            }
            const std::optional<QString> literal = valueLiteral(link, *value, error);
            if (!literal)
                return std::nullopt;
            out += QStringView(sql).mid(from, i - from);
            out += *literal;
            from = i = end;
        } else {
            ++i;
        }
    }
    out += QStringView(sql).mid(from);
    return out;
}

bool runStatement(QSqlQuery &query, const QSqlDatabase &db, const QString &sql, const QVariantMap &binds, bool prepared)
{
    query = QSqlQuery(db);
    query.setForwardOnly(true);
    // DECIMAL money comes back as its exact text, not a rounded double.
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (binds.isEmpty() && !prepared)
        return execCounted(query, sql);
    if (!prepared && !carriesLargeBytes(binds) && handleOf(db)) {
        // The values written into the text by the client library's quoting: one round trip where
        // a prepared statement costs three (prepare, reset, execute).
        QString error;
        if (const std::optional<QString> text = boundText(db, sql, binds, &error))
            return execCounted(query, *text);
        // Refused before anything ran; the server tells it, so the failure reads like any other.
        MYSQL *link = handleOf(db);
        return execCounted(query, QStringLiteral("SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = ") +
                                      quotedText(link, error.toUtf8()));
    }
    statementcount::prepareSent();
    if (!query.prepare(sql))
        return false;
    for (auto it = binds.constBegin(); it != binds.constEnd(); ++it)
        query.bindValue(QLatin1Char(':') + it.key(), it.value());
    statementcount::statementSent();
    return query.exec();
}
