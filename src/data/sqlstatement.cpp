/*
 * Builds statements with named bound values and renders them back as readable SQL. bind names each
 * value after the count of those already kept, and inlined replaces each known placeholder with
 * sqlLiteral's text for its value.
 */
#include "sqlstatement.h"

#include "frmuniversal.h"
#include "sqltext.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

QString SqlStatement::bind(const QVariant &value)
{
    // The first value gets p0, the next p1.
    const QString name = QStringLiteral("p%1").arg(binds.size());
    binds.insert(name, value);
    return QLatin1Char(':') + name;
}

QString SqlStatement::inlined(const TfrmUniversal &db) const
{
    if (binds.isEmpty())
        return sql;
    // The pattern takes the whole name, so ":p10" is never read as ":p1" followed by 0.
    static const QRegularExpression placeholder(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    QString out;
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(sql); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const auto value = binds.constFind(m.captured(1));
        // A name with no kept value stays in the text as it stands.
        if (value == binds.constEnd())
            continue;
        out += QStringView(sql).mid(from, m.capturedStart() - from);
        out += sqlLiteral(db, *value);
        from = m.capturedEnd();
    }
    out += QStringView(sql).mid(from);
    return out;
}

QString sqlLiteral(const TfrmUniversal &db, const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        // Bools become 1 or 0.
        return QString::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToMySQL(value.toDouble());
    case QMetaType::QDate:
        return db.q(DateTimeForSQL(value.toDate()));
    case QMetaType::QDateTime:
        return db.q(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    default:
        return db.q(value.toString());
    }
}
