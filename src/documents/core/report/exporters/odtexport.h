#pragma once

#include "preparedpages.h"

#include <QByteArray>
#include <QString>

// Writes prepared pages as an OpenDocument text (.odt): paper and margins of the report, each page
// one table on the grid of its objects with fonts, frames and fills, pictures as PNG in frames
// placed on their page where the report has them.
QByteArray exportOdt(const PreparedReport &report, const QString &title = {}, QString *error = nullptr);
