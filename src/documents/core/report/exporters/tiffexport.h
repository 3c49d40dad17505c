#pragma once

#include "preparedpages.h"

#include <QByteArray>
#include <QString>

// Writes prepared pages as one multi-page TIFF: each page an image at the given resolution (LZW,
// readable by every viewer; in colour, or in greys when the page has no colour), with its
// resolution recorded so that it prints at paper size. Pages are compressed on threads besides
// the caller's (-1: one a core, eight at most; 0: none) and come out the same whatever their
// number.
QByteArray exportTiff(const PreparedReport &report, int dpi = 150, QString *error = nullptr, int threads = -1);
