/*
 * Shows a PreparedReport one page at a time. PageView paints the current page with
 * paintPreparedPage inside a scroll area, scaled by the zoom and the screen's logical DPI, while
 * the shared page toolbar calls back into the page, zoom, fit, print and save methods. Page sizes
 * are in units of 1/96 inch. Every change of m_page or m_zoom ends in updateState, which refreshes
 * the toolbar, then resizes and repaints the view. Saving goes through exportPdf, and printing
 * draws each page again at the printer's resolution.
 */
#include "frmpreview.h"

#include "pagepainter.h"
#include "pdfexport.h"
#include "services.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const int Border = 12;

} // namespace

// One page at the current zoom on a grey desk.
class TfrmPreview::PageView final : public QWidget
{
public:
    explicit PageView(TfrmPreview *owner) : QWidget(owner), m_owner(owner)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(128, 128, 128));
        setPalette(p);
    }

    // Zoom 1 on a 144 dpi screen gives a scale of 1.5, so a page keeps its physical size at 100%.
    double scale() const { return m_owner->m_zoom * logicalDpiX() / 96.0; }

    QSize pageSize() const
    {
        if (m_owner->m_report.pages.isEmpty())
            return {};
        // m_page must index a page here; setReport resets it to 0 and setCurrentPage clamps it.
        return (m_owner->m_report.pages.at(m_owner->m_page).size * scale()).toSize();
    }

    // The hint adds the desk border on every side, so adjustSize and the scroll area see the whole
    // desk.
    QSize sizeHint() const override { return pageSize() + QSize(2 * Border, 2 * Border); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_owner->m_report.pages.isEmpty())
            return;
        QPainter p(this);
        const QSize size = pageSize();
        // The page is centred horizontally but never closer than Border to the left edge. Its
        // shadow is drawn first, offset by 3 pixels.
        const QPoint at(qMax(Border, (width() - size.width()) / 2), Border);
        p.fillRect(QRect(at + QPoint(3, 3), size), QColor(60, 60, 60));
        p.fillRect(QRect(at, size), Qt::white);
        p.translate(at);
        // After scaling, paintPreparedPage draws in the page's own 1/96-inch units.
        p.scale(scale(), scale());
        paintPreparedPage(p, m_owner->m_report.pages.at(m_owner->m_page));
    }

private:
    TfrmPreview *m_owner;
};

TfrmPreview::TfrmPreview(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Предварительный просмотр"));
    QToolBar *bar = makePageCommands(this, {.page = [this] { return m_page; },
                                            .pageCount = [this] { return pageCount(); },
                                            .setPage = [this](int page) { setCurrentPage(page); },
                                            .zoom = [this] { return m_zoom; },
                                            .setZoom = [this](double zoom) { setZoom(zoom); },
                                            .fitWidth = [this] { fitWidth(); },
                                            .fitPage = [this] { fitPage(); },
                                            .print = [this] { print(); },
                                            .savePdf = [this] { savePdf(); }});

    m_view = new PageView(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_view);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_scroll, 1);

    resize(900, 1000);
    updateState();
}

void TfrmPreview::setReport(PreparedReport report, const QString &title)
{
    m_report = std::move(report);
    m_title = title;
    setWindowTitle(QStringLiteral("Предварительный просмотр: ") + title);
    // A new report always starts at its first page.
    m_page = 0;
    updateState();
}

void TfrmPreview::setCurrentPage(int page)
{
    page = qBound(0, page, qMax(0, pageCount() - 1));
    // Nothing is redone when the page is already both current and shown.
    if (page == m_page && shownPage() == page)
        return;
    m_page = page;
    updateState();
    // After a page change the view returns to the top of the new page.
    m_scroll->verticalScrollBar()->setValue(0);
}

void TfrmPreview::setZoom(double zoom)
{
    m_zoom = qBound(0.1, zoom, 8.0);
    updateState();
}

void TfrmPreview::fitWidth()
{
    if (m_report.pages.isEmpty())
        return;
    // The page width is measured without the desk border. With a viewport 800 wide and a page 794
    // units wide at 96 dpi, the zoom is 776 / 794 ≈ 0.98.
    const double available = m_scroll->viewport()->width() - 2 * Border;
    setZoom(available / (m_report.pages.at(m_page).size.width() * logicalDpiX() / 96.0));
}

void TfrmPreview::fitPage()
{
    if (m_report.pages.isEmpty())
        return;
    const QSizeF page = m_report.pages.at(m_page).size * (logicalDpiX() / 96.0);
    const QSizeF available = QSizeF(m_scroll->viewport()->size()) - QSizeF(2 * Border, 2 * Border);
    // The smaller of the two ratios is used so the whole page fits both ways.
    setZoom(qMin(available.width() / page.width(), available.height() / page.height()));
}

void TfrmPreview::updateState()
{
    showPageState();
    m_view->updateGeometry();
    // updateGeometry then adjustSize apply the new sizeHint, so the scroll area's ranges follow
    // the zoom.
    m_view->adjustSize();
    m_view->update();
}

bool TfrmPreview::saveAsPdf(const QString &path)
{
    QSaveFile f(path);
    QString error;
    if (!f.open(QIODevice::WriteOnly) || !exportPdf(m_report, f, m_title, &error) || !f.commit()) {
        Messages::error(QStringLiteral("Не удалось сохранить файл ") + path
                        + (error.isEmpty() ? QStringLiteral(": ") + f.errorString() : QStringLiteral(": ") + error));
        return false;
    }
    return true;
}

void TfrmPreview::savePdf()
{
    QString name = m_title.isEmpty() ? QStringLiteral("документ") : m_title;
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString path = FileDialogs::saveFileName(QStringLiteral("Сохранить как PDF"), name + QStringLiteral(".pdf"),
                                                   QStringLiteral("PDF (*.pdf)"));
    if (!path.isEmpty())
        saveAsPdf(path);
}

void TfrmPreview::printTo(QPrinter &printer) const
{
    if (m_report.pages.isEmpty())
        return;
    printer.setFullPage(true);
    QPainter p;
    for (int i = 0; i < pageCount(); ++i) {
        const PreparedPage &pg = m_report.pages.at(i);
        // Units are converted at 96 / 25.4 per millimetre, so a page 794 units wide prints 210.1
        // mm wide.
        const QPageLayout layout(QPageSize(pg.size / (96 / 25.4), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                                 QPageLayout::Portrait, QMarginsF());
        printer.setPageLayout(layout);
        if (i == 0) {
            if (!p.begin(&printer))
                return;
        } else {
            printer.newPage();
        }
        // The painter is scaled from 1/96 inch to printer dots (6.25 at 600 dpi). save and restore
        // keep the scale from compounding across pages.
        const double s = printer.resolution() / 96.0;
        p.save();
        p.scale(s, s);
        paintPreparedPage(p, pg);
        p.restore();
    }
    p.end();
}

void TfrmPreview::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_title);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    if (dialog.exec() == QDialog::Accepted)
        printTo(printer);
}
