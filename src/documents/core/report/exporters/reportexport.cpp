/*
 * Maps report formats to display names and extensions, and sends an export to the matching writer.
 * The All array fixes the order of the name list and of name lookup. exportReport picks a writer
 * for each format and returns its bytes, which are empty on failure.
 */
#include "reportexport.h"

#include "docxexport.h"
#include "htmlexport.h"
#include "odsexport.h"
#include "odtexport.h"
#include "pdfexport.h"
#include "rtfexport.h"
#include "tiffexport.h"
#include "xlsxexport.h"

#include <QBuffer>

namespace {

// This order is the order that reportFormatNames returns.
constexpr ReportFormat All[] = {ReportFormat::Pdf, ReportFormat::Html, ReportFormat::Rtf,  ReportFormat::Ods,
                                ReportFormat::Odt, ReportFormat::Xlsx, ReportFormat::Docx, ReportFormat::Tiff};

} // namespace

QString reportFormatName(ReportFormat format)
{
    switch (format) {
    case ReportFormat::Pdf: return QStringLiteral("PDF");
    case ReportFormat::Html: return QStringLiteral("HTML");
    case ReportFormat::Rtf: return QStringLiteral("RTF");
    case ReportFormat::Ods: return QStringLiteral("ODS");
    case ReportFormat::Odt: return QStringLiteral("ODT");
    case ReportFormat::Xlsx: return QStringLiteral("XLSX");
    case ReportFormat::Docx: return QStringLiteral("DOCX");
    case ReportFormat::Tiff: return QStringLiteral("TIFF");
    }
    // Reached only for a value outside the enum, and gives an empty name.
    return {};
}

QString reportFormatExtension(ReportFormat format)
{
    return reportFormatName(format).toLower();
}

QStringList reportFormatNames()
{
    QStringList names;
    for (ReportFormat f : All)
        names.append(reportFormatName(f));
    return names;
}

std::optional<ReportFormat> reportFormatFromName(const QString &name)
{
    // Surrounding spaces are ignored, so " pdf " yields Pdf.
    const QString n = name.trimmed();
    for (ReportFormat f : All)
        if (n.compare(reportFormatName(f), Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

QByteArray exportReport(const PreparedReport &report, ReportFormat format, const QString &title, QString *error)
{
    switch (format) {
    case ReportFormat::Pdf: {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // On failure the partly written buffer is dropped in favour of an empty array.
        return exportPdf(report, buffer, title, error) ? bytes : QByteArray();
    }
    case ReportFormat::Html: return exportHtml(report, title, error);
    // RTF takes no title, and TIFF always renders at 150 dpi with the default thread count.
    case ReportFormat::Rtf: return exportRtf(report, error);
    case ReportFormat::Ods: return exportOds(report, title, error);
    case ReportFormat::Odt: return exportOdt(report, title, error);
    case ReportFormat::Xlsx: return exportXlsx(report, title, error);
    case ReportFormat::Docx: return exportDocx(report, title, error);
    case ReportFormat::Tiff: return exportTiff(report, 150, error);
    }
    // An unknown format returns empty without setting error.
    return {};
}
