#pragma once

#include "preparedpages.h"

#include <QByteArray>
#include <QString>

class QIODevice;

// Writes prepared pages as PDF 1.6 with the fonts embedded, no printer margins (the page is the
// paper, so template coordinates hold) and pictures at up to 300 dpi of their printed size.
bool exportPdf(const PreparedReport &report, QIODevice &out, const QString &title = {}, QString *error = nullptr);
QByteArray exportPdf(const PreparedReport &report, const QString &title = {});
