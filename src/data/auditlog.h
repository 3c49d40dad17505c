#pragma once

#include <QString>

class TfrmUniversal;

// Writes one audit-log row for the session's user. Returns an empty text when the row was
// written, otherwise the message for the user ("Ошибка записи в логи: " and why, see
// failuretext.h); the caller shows it and goes on.
[[nodiscard]] QString AddLog(TfrmUniversal &db, const QString &table, int table_rec_no, const QString &action);

// The workstation text stored with every entry.
[[nodiscard]] QString auditHostName();
