#pragma once

#include "storeresult.h"

#include <QString>

class TfrmUniversal;

// Writes one audit-log row for the session's user. A failure's text says "Ошибка записи в логи: "
// and why (failuretext.h).
[[nodiscard]] StoreResult<> AddLog(TfrmUniversal &db, const QString &table, int table_rec_no, const QString &action);
// The same row's INSERT, for a text of several statements; the action as an SQL expression (a
// quoted text, or one the server computes from what the text did before).
[[nodiscard]] QString addLogStatement(TfrmUniversal &db, const QString &table, int table_rec_no, const QString &actionSql);

// The workstation text stored with every entry.
[[nodiscard]] QString auditHostName();
