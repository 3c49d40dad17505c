#pragma once

#include "preparedpages.h"

#include <QByteArray>
#include <QString>

// Writes prepared pages as RTF: each page one table on the grid of its objects (page headers and
// footers are text like the rest), fonts, frames and fills kept, no pictures.
QByteArray exportRtf(const PreparedReport &report, QString *error = nullptr);
