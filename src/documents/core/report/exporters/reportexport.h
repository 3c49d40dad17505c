#pragma once

#include "preparedpages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The formats a document is made in, as "Формат отчета" offers them, and the one call that writes
// prepared pages in any of them into memory.
enum class ReportFormat { Pdf, Html, Rtf, Ods, Odt, Xlsx, Docx, Tiff };

// "PDF", "HTML", "RTF", "ODS", "ODT", "XLSX", "DOCX", "TIFF": the list's entries in its order.
QStringList reportFormatNames();
// The format of an entry or an extension, compared without regard to case ("pdf", "Docx");
// nullopt for anything else (for example "XLS").
std::optional<ReportFormat> reportFormatFromName(const QString &name);
QString reportFormatName(ReportFormat format);      // "DOCX"
QString reportFormatExtension(ReportFormat format); // "docx"

// The document's bytes; empty with a message when it could not be written. title goes into the
// document's properties where the format has them.
QByteArray exportReport(const PreparedReport &report, ReportFormat format, const QString &title = {},
                        QString *error = nullptr);
