#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

class TfrmUniversal;

// A statement whose values travel as bound parameters, so no input can change what it does.
// inlined() gives the same statement with the values spliced in as literals, as a person reads it
// (the windows show and log that text).
struct SqlStatement
{
    QString sql;
    QVariantMap binds;

    // Keeps a value and returns its placeholder (":p0", ":p1", …) to splice into sql.
    QString bind(const QVariant &value);
    QString inlined(const TfrmUniversal &db) const;
};

// A value as an SQL literal for this session: texts quoted, dates as 'yyyy-MM-dd', numbers with
// a decimal point, NULL for a null value.
QString sqlLiteral(const TfrmUniversal &db, const QVariant &value);
