#pragma once

#include "preparedpages.h"

#include <QByteArray>
#include <QString>

// Writes prepared pages as Office Open XML text (.docx): paper and margins of the report, each
// page one table on the grid of its objects with fonts, frames and fills, pictures as PNG placed
// where the report has them.
QByteArray exportDocx(const PreparedReport &report, const QString &title = {}, QString *error = nullptr);
