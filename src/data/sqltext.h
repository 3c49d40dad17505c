#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Turning values into SQL literals for statements built as text.

// A text as a quoted SQL literal. Single quotes are doubled; unless the session runs with
// NO_BACKSLASH_ESCAPES, backslashes and NUL are escaped too, since the server would otherwise read
// a backslash as an escape and a text ending in one could close the literal early.
QString sqlQuote(const QString &text, bool backslashEscapes = true);

// The pattern of `column` LIKE '%text%' (to bind): a backslash in the text matches itself, while
// "%" and "_" keep working as wildcards. The server takes a backslash in a pattern as LIKE's
// escape character (MariaDB in either quoting mode), so it is doubled.
QString likeContainsPattern(const QString &text);
// The same pattern as a quoted literal for this session.
QString sqlLikeContains(const QString &text, bool backslashEscapes = true);

// "yyyy-MM-dd"; the time of day is dropped.
QString DateTimeForSQL(const QDateTime &dateTime);
QString DateTimeForSQL(const QDate &date);

// Up to 15 significant digits, "." as separator whatever the locale, no trailing zeros,
// scientific form ("1E20", "1E-6") for exponents of 15 and more or magnitudes below 0.00001.
// Not-a-number and infinities become NULL: a bare NAN would break the statement.
QString FloatToMySQL(double value);

// Latin database account name for a login name typed in Cyrillic.
QString Translit(const QString &text);
