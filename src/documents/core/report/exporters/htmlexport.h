#pragma once

#include "preparedpages.h"

#include <QByteArray>
#include <QString>

// Writes prepared pages as one HTML page: the style sheet and the pictures (PNG) embedded, each
// report page a box of paper size with its objects where the report has them, texts escaped.
QByteArray exportHtml(const PreparedReport &report, const QString &title = {}, QString *error = nullptr);
