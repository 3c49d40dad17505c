/*
 * Renders grid rows as an HTML table under a title and saves the page as UTF-8 with a byte-order
 * mark. linesHtmlPage fills a fixed head template and escapes every title, header and cell;
 * saveLinesHtml writes through QSaveFile, so an existing file is replaced only when the whole page
 * has been written.
 */
#include "lineshtml.h"

#include <QSaveFile>

namespace {

const char *const StyleSheet =
    "body { font-family: Arial, sans-serif; font-size: 10pt; }\n"
    "h3 { font-size: 12pt; }\n"
    "table { border-collapse: collapse; }\n"
    "th, td { border: 1px solid #808080; padding: 2px 4px; vertical-align: top; }\n"
    "th { background: #e0e0e0; }";

} // namespace

QString linesHtmlPage(const QString &title, const QStringList &headers, const QList<QStringList> &rows)
{
    // The header lines with their two placeholders, filled as the page's exporter fills them.
    QString page = QStringLiteral("<html><head><title><#TITLE></title>\n"
                                  "<style type=text/css>\n"
                                  "#STYLE\n"
                                  "</style>\n"
                                  "</head><body>\n");
    // The style first: a title may itself hold "#STYLE".
    page.replace(QStringLiteral("#STYLE"), QString::fromLatin1(StyleSheet));
    // The title is escaped before it goes in, so it cannot add markup to the head.
    page.replace(QStringLiteral("<#TITLE>"), title.toHtmlEscaped());
    page += QStringLiteral("<h3>") + title.toHtmlEscaped() + QStringLiteral("</h3>\n<table>\n<tr>");
    for (const QString &h : headers)
        page += QStringLiteral("<th>") + h.toHtmlEscaped() + QStringLiteral("</th>");
    page += QStringLiteral("</tr>\n");
    for (const QStringList &row : rows) {
        page += QStringLiteral("<tr>");
        for (const QString &cell : row)
            page += QStringLiteral("<td>") + cell.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                    QStringLiteral("</td>");
        page += QStringLiteral("</tr>\n");
    }
    page += QStringLiteral("</table>\n</body></html>\n");
    return page;
}

QString saveLinesHtml(const QString &path, const QString &page)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // These three bytes are the UTF-8 byte-order mark.
    file.write("\xEF\xBB\xBF");
    file.write(page.toUtf8());
    // On a failed commit QSaveFile discards the temporary file, and any earlier file stays as it
    // was.
    if (!file.commit())
        return file.errorString();
    return {};
}
