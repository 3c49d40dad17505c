#pragma once

#include "listspec.h"
#include "storeresult.h"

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
// Every entry of the filter, the oldest first.
StoreResult<QList<LogEntry>> queryLog(TfrmUniversal &db, const LogFilter &filter);
// What the viewer shows for the stored table names, actions and workstation text ("customers",
// "EDIT", "127.0.0.1 (LocalComputerName)"): Russian words; a value it does not know shows as
// stored. The stored values stay as they are.
QString logTableTitle(const QString &table);
QString logActionTitle(const QString &action);
QString logHostTitle(const QString &host);
// The stored values the Russian words stand for (a stored value, or an unknown text, as is).
QString logTableFromTitle(const QString &text);
QString logActionFromTitle(const QString &text);
// The actions the viewer offers, as stored.
QStringList logActions();

// Non-empty users and tables found in the log, for the suggestions.
QStringList logUsers(TfrmUniversal &db);
QStringList logTables(TfrmUniversal &db);
