/*
 * Shows PDF bytes in a QPdfView under the shared page toolbar. makePageCommands receives callbacks
 * for paging, zoom, fitting, printing and saving, and updateState reports the fit mode back
 * through showPageState whenever the navigator's page, the zoom factor or the zoom mode changes.
 * setContent keeps its own copy of the bytes behind a QBuffer that the QPdfDocument reads from, so
 * each new load closes the document before the old buffer is deleted. Saving writes the stored
 * bytes unchanged, while printing renders every page to an image.
 */
#include "frmpdfview.h"

#include "services.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QToolBar>
#include <QVBoxLayout>

TfrmPdfView::TfrmPdfView(QWidget *parent) : QWidget(parent)
{
    m_document = new QPdfDocument(this);
    view = new QPdfView(this);
    view->setDocument(m_document);
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);

    QToolBar *bar = makePageCommands(
        this, {.page = [this] { return currentPage(); },
               .pageCount = [this] { return pageCount(); },
               .setPage = [this](int page) { setCurrentPage(page); },
               .zoom = [this] { return view->zoomFactor(); },
               .setZoom = [this](double zoom) { setZoom(zoom); },
               .fitWidth = [this] { view->setZoomMode(QPdfView::ZoomMode::FitToWidth); },
               .fitPage = [this] { view->setZoomMode(QPdfView::ZoomMode::FitInView); },
               .print = [this] { print(); },
               .savePdf = [this] { savePdf(); }});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(view, 1);
    resize(820, 1000);

    connect(view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, &TfrmPdfView::updateState);
    connect(view, &QPdfView::zoomFactorChanged, this, &TfrmPdfView::updateState);
    connect(view, &QPdfView::zoomModeChanged, this, &TfrmPdfView::updateState);
    updateState();
}

TfrmPdfView::~TfrmPdfView()
{
    // The document is closed so it stops reading from m_buffer, which as a child of this widget is
    // deleted after this body runs.
    m_document->close();
}

bool TfrmPdfView::setContent(const QByteArray &pdf, const QString &name)
{
    // The document is closed first because it may still read from the old buffer. On the first
    // load m_buffer is null and the delete does nothing.
    m_document->close();
    delete m_buffer;
    // The document reads from the buffer for as long as it is shown.
    m_bytes = pdf;
    m_name = name;
    m_buffer = new QBuffer(&m_bytes, this);
    m_buffer->open(QIODevice::ReadOnly);
    m_document->load(m_buffer);
    updateState();
    // Success needs a ready document with at least one page. On failure the viewer still holds the
    // new bytes and name.
    return m_document->status() == QPdfDocument::Status::Ready && m_document->pageCount() > 0;
}

int TfrmPdfView::pageCount() const
{
    return m_document->pageCount();
}

int TfrmPdfView::currentPage() const
{
    return view->pageNavigator()->currentPage();
}

void TfrmPdfView::setCurrentPage(int page)
{
    // The page is clamped to the valid range: with 12 pages, a request for 20 gives 11, and with
    // no pages it gives 0. The jump keeps the current zoom.
    page = qBound(0, page, qMax(0, pageCount() - 1));
    if (page != currentPage())
        view->pageNavigator()->jump(page, {}, view->pageNavigator()->currentZoom());
    updateState();
}

void TfrmPdfView::setZoom(qreal zoom)
{
    view->setZoomMode(QPdfView::ZoomMode::Custom);
    // Switching to Custom stops the fit modes from recomputing the factor. The factor is limited
    // to 0.1–8.
    view->setZoomFactor(qBound(0.1, zoom, 8.0));
}

void TfrmPdfView::updateState()
{
    // The toolbar shows the active fit mode, or none for a custom zoom.
    switch (view->zoomMode()) {
    case QPdfView::ZoomMode::FitToWidth:
        showPageState(Fit::Width);
        break;
    case QPdfView::ZoomMode::FitInView:
        showPageState(Fit::Page);
        break;
    default:
        showPageState();
    }
}

bool TfrmPdfView::saveTo(const QString &path)
{
    QSaveFile f(path);
    // QSaveFile only replaces the target on commit, so a failed or short write leaves any existing
    // file untouched.
    if (!f.open(QIODevice::WriteOnly) || f.write(m_bytes) != m_bytes.size() || !f.commit()) {
        Messages::error(QStringLiteral("Не удалось сохранить файл ") + path + QStringLiteral(": ") + f.errorString());
        return false;
    }
    return true;
}

void TfrmPdfView::savePdf()
{
    QString name = m_name.isEmpty() ? QStringLiteral("документ") : m_name;
    // Characters that are not allowed in Windows file names become "_", so "Акт 1/2" suggests "Акт
    // 1_2.pdf".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString path = FileDialogs::saveFileName(QStringLiteral("Сохранить как PDF"), name + QStringLiteral(".pdf"),
                                                   QStringLiteral("PDF (*.pdf)"));
    if (!path.isEmpty())
        saveTo(path);
}

void TfrmPdfView::printTo(QPrinter &printer) const
{
    // Returning before begin() means an empty document starts no print job.
    if (pageCount() == 0)
        return;
    // Full-page mode puts the origin at the paper corner, matching the zero margins set below.
    printer.setFullPage(true);
    QPainter p;
    for (int i = 0; i < pageCount(); ++i) {
        // Each page at its own size, drawn at the printer's resolution.
        const QSizeF points = m_document->pagePointSize(i);
        // Each page's exact size is set before begin() or newPage(), because the layout applies to
        // the page that starts next. Portrait with the page's own width and height keeps a wide
        // page wide.
        printer.setPageLayout(QPageLayout(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                          QPageLayout::Portrait, QMarginsF()));
        if (i == 0) {
            if (!p.begin(&printer))
                return;
        } else {
            printer.newPage();
        }
        // Rendering is capped at 300 dpi while drawing fills the page at the printer's full
        // resolution. A 595×842 pt page on a 600 dpi printer renders as 2479×3508 pixels and is
        // stretched over about 4958×7017 device dots.
        const qreal dpi = std::min(printer.resolution(), 300);
        const QImage page = m_document->render(i, (points * dpi / 72.0).toSize());
        p.drawImage(QRectF(QPointF(0, 0), points * printer.resolution() / 72.0), page);
    }
    p.end();
}

void TfrmPdfView::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_name);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    if (dialog.exec() == QDialog::Accepted)
        printTo(printer);
}

bool TfrmPdfView::open(const QByteArray &pdf, const QString &name)
{
    // Without a host, the viewer becomes its own top-level window that deletes itself when closed.
    ChildHost *host = ChildHost::instance();
    auto *viewer = new TfrmPdfView;
    if (!viewer->setContent(pdf, name)) {
        delete viewer;
        return false;
    }
    viewer->setWindowTitle(name);
    if (!host) {
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->show();
        return true;
    }
    // An open window of this document is brought forward instead.
    QWidget *opened = host->openChildWithCaption(host->childCaption(name), [viewer] { return viewer; });
    // When no window comes back, the host did not take the new viewer, so it is deleted. The
    // result stays true because the bytes were readable.
    if (!opened)
        delete viewer;
    return true;
}
