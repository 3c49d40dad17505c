#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The page "Печать активных" writes: the lines grid as a table under the title, every cell as
// text (a name with "<" or "&" shows as typed, it never becomes markup).
QString linesHtmlPage(const QString &title, const QStringList &headers, const QList<QStringList> &rows);

// Writes the page as UTF-8 with a byte-order mark (the page names no encoding of its own, and a
// browser would otherwise guess one); replaces the file only once all of it is written. Empty when
// done, otherwise why not.
[[nodiscard]] QString saveLinesHtml(const QString &path, const QString &page);
