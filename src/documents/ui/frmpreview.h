#pragma once

#include "pagecommands.h"
#include "preparedpages.h"

#include <QWidget>

class QPrinter;
class QScrollArea;

// Shows prepared pages of a document as they will print: page through, zoom, print through the
// system's dialog, save as PDF. It draws with the same routine as the PDF exporter.
class TfrmPreview final : public QWidget, public PageCommands
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmPreview)

public:
    explicit TfrmPreview(QWidget *parent = nullptr);

    void setReport(PreparedReport report, const QString &title);
    const PreparedReport &report() const { return m_report; }

    int pageCount() const { return int(m_report.pages.size()); }
    int currentPage() const { return m_page; } // from 0
    void setCurrentPage(int page);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void fitWidth();
    void fitPage();

    // The file without asking; false with a message shown on failure.
    bool saveAsPdf(const QString &path);
    // All pages on a printer that is already set up.
    void printTo(QPrinter &printer) const;

private:
    class PageView;
    void updateState();
    void print();
    void savePdf();

    PreparedReport m_report;
    QString m_title;
    int m_page = 0;
    double m_zoom = 1.0;
    PageView *m_view;
    QScrollArea *m_scroll;
};
