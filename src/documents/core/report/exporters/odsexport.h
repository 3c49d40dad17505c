#pragma once

#include "preparedpages.h"

#include <QByteArray>
#include <QString>

// Writes prepared pages as an OpenDocument spreadsheet (.ods): one sheet with the objects on a
// cell grid derived from their positions, numbers as numbers in the format they were shown in,
// fonts, borders and fills, pictures as PNG, a page break where each page began.
QByteArray exportOds(const PreparedReport &report, const QString &title = {}, QString *error = nullptr);
