#pragma once

#include "preparedpages.h"

#include <QByteArray>
#include <QString>

// Writes prepared pages as one multi-page TIFF: each page a colour image at the given resolution
// (LZW, readable by every viewer), with its resolution recorded so that it prints at paper size.
QByteArray exportTiff(const PreparedReport &report, int dpi = 150, QString *error = nullptr);
