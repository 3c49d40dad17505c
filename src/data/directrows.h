#pragma once

#include <QList>
#include <QVariant>

#include <optional>

class QSqlQuery;

// Reads the rows of a plain (not prepared) statement's result straight from the MariaDB client
// library, giving each value as the Qt driver would: the same types, a typed null for NULL,
// numbers with a fraction as their exact text when the query asks for high precision. The driver
// converts every number it returns to a double first, even when the text is kept, and looks up
// the row's lengths per value: a thousand project lines read here take a fraction of the time.
// nullopt when the result is not one this reader takes (a prepared statement, another driver,
// another precision, a date, time or bit column): the caller reads with QSqlQuery::next() then.
// Consumes the result: the query is not read further.
std::optional<QList<QVariantList>> readRowsDirect(QSqlQuery &query);
