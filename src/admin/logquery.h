#pragma once

#include "listspec.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class TfrmUniversal;

// Filters of the audit log viewer; both bounds are exclusive (an invalid end: none, the log up to
// now), a record number of 0 means any.
struct LogFilter
{
    QDateTime start;
    QDateTime end;
    QString user;
    QString action;
    QString table;
    int recNo = 0;
};

struct LogEntry
{
    QDateTime dt;
    QString table;
    int table_rec_no = 0;
    QString action;
    QString user;
    QString hostname;
};

// The log as a long list: every entry of the period, the oldest first, read by screen.
ListSpec logListSpec();
// The statement of the log (SELECT * …, or the keys only), its values bound.
QString logQueryText(const LogFilter &filter, QVariantMap &binds);
SqlStatement logKeysQuery(const LogFilter &filter);
// Every entry of the filter, the oldest first; nothing when the query fails.
std::optional<QList<LogEntry>> queryLog(TfrmUniversal &db, const LogFilter &filter);
// Non-empty users and tables found in the log, for the suggestions.
QStringList logUsers(TfrmUniversal &db);
QStringList logTables(TfrmUniversal &db);
