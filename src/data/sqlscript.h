#pragma once

#include <QString>
#include <QStringList>

class TfrmUniversal;

// Splits an SQL script into statements at ";" outside quotes and comments.
QStringList splitSqlScript(const QString &script);

// Runs every statement of a script file; returns false and leaves the error in db.lastError()
// at the first failure.
bool runSqlScriptFile(TfrmUniversal &db, const QString &path);
