#pragma once

#include "salesoverview.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A chart's numbers as a file a spreadsheet opens: CSV as Russian spreadsheets read it (UTF-8
// with its mark, ";" between cells, a decimal comma), or an .xlsx workbook with numbers as numbers.
QByteArray tableCsv(const OverviewTable &table);
std::optional<QByteArray> tableXlsx(const OverviewTable &table, const QString &sheetTitle, QString *error = nullptr);
// Tab-separated text for the clipboard, numbers with a decimal comma.
QString tableText(const OverviewTable &table);
