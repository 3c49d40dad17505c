#pragma once

#include <QString>

class TfrmUniversal;

// Writes one audit-log row for the session's user. On failure the user is told and the caller
// goes on. Returns whether the row was written.
bool AddLog(TfrmUniversal &db, const QString &table, int table_rec_no, const QString &action);

// The workstation text stored with every entry.
QString auditHostName();
