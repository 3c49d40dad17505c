/*
 * Shows a PDF held in memory using Qt PDF, with a tool bar for moving between pages, zooming,
 * printing and saving the bytes to a file. setContent copies the bytes into a member that a
 * QBuffer wraps, and the QPdfDocument reads from that buffer for as long as the document is shown.
 * After every page, zoom or zoom-mode change, updateState brings the spin box, page label, zoom
 * list and action states in line with the view. It blocks their signals while doing so, so these
 * updates don't trigger navigation again. Printing renders each page to an image and draws it at
 * the page's own size, while saving writes the stored bytes unchanged. The static open builds a
 * viewer and hands it to the ChildHost when one exists, or else shows it as a free window.
 */
#include "frmpdfview.h"

#include "services.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Zoom percentages in ascending order. The zoom actions step through them, and the first
// ZoomSteps.size() items of the zoom list map to them by index, followed by the two fit modes.
const QList<int> ZoomSteps = {25, 50, 75, 100, 125, 150, 200, 300, 400};

} // namespace

TfrmPdfView::TfrmPdfView(QWidget *parent) : QWidget(parent)
{
    m_document = new QPdfDocument(this);
    view = new QPdfView(this);
    view->setDocument(m_document);
    // The view starts with all pages in one scrolled column, fitted to the width of the window.
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);

    // The commands and captions of the preview of a document being made.
    const auto make = [this](const QString &text, const QKeySequence &key, auto slot) {
        auto *a = new QAction(text, this);
        a->setShortcut(key);
        // The shortcut works only while focus is inside this viewer, so several open viewers don't
        // compete for the same keys.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    // Pages are counted from 0. setCurrentPage clamps its argument, so Prev on the first page or
    // Next on the last page changes nothing.
    actFirst = make(QStringLiteral("Первая страница"), QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { setCurrentPage(0); });
    actPrev = make(QStringLiteral("Предыдущая страница"), QKeySequence(Qt::Key_PageUp),
                   [this] { setCurrentPage(currentPage() - 1); });
    actNext = make(QStringLiteral("Следующая страница"), QKeySequence(Qt::Key_PageDown),
                   [this] { setCurrentPage(currentPage() + 1); });
    actLast = make(QStringLiteral("Последняя страница"), QKeySequence(Qt::CTRL | Qt::Key_End),
                   [this] { setCurrentPage(pageCount() - 1); });
    actZoomIn = make(QStringLiteral("Крупнее"), QKeySequence::ZoomIn, [this] {
        // Takes the first step strictly above the current zoom rounded to a percent. A fit mode
        // can leave any factor: at 110 % this goes to 125, and at 400 % or more nothing matches
        // and the zoom stays.
        for (int z : ZoomSteps)
            if (z > qRound(view->zoomFactor() * 100)) {
                setZoom(z / 100.0);
                return;
            }
    });
    actZoomOut = make(QStringLiteral("Мельче"), QKeySequence::ZoomOut, [this] {
        // Scans down from the largest step for the first one below the current zoom. At 110 % this
        // gives 100, and at 25 % or less nothing happens.
        for (qsizetype i = ZoomSteps.size() - 1; i >= 0; --i)
            if (ZoomSteps[i] < qRound(view->zoomFactor() * 100)) {
                setZoom(ZoomSteps[i] / 100.0);
                return;
            }
    });
    actFitWidth = make(QStringLiteral("По ширине"), QKeySequence(Qt::CTRL | Qt::Key_2),
                       [this] { view->setZoomMode(QPdfView::ZoomMode::FitToWidth); });
    actFitPage = make(QStringLiteral("Страница целиком"), QKeySequence(Qt::CTRL | Qt::Key_1),
                      [this] { view->setZoomMode(QPdfView::ZoomMode::FitInView); });
    actPrint = make(QStringLiteral("Печать..."), QKeySequence::Print, [this] { print(); });
    actSavePdf = make(QStringLiteral("Сохранить как PDF..."), QKeySequence::Save, [this] { savePdf(); });
    // While the tool bar shows text only, it displays these short icon texts in place of the full
    // action text.
    const QList<std::pair<QAction *, const char *>> captions = {
        {actFirst, "«"}, {actPrev, "◀"}, {actNext, "▶"}, {actLast, "»"}, {actZoomOut, "−"}, {actZoomIn, "+"},
        {actSavePdf, "PDF"}};
    for (const auto &[action, caption] : captions)
        action->setIconText(QString::fromUtf8(caption));

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(actPrint);
    bar->addAction(actSavePdf);
    bar->addSeparator();
    bar->addAction(actFirst);
    bar->addAction(actPrev);
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setAccessibleName(QStringLiteral("Страница"));
    bar->addWidget(m_pageBox);
    m_pageCount = new QLabel(bar);
    bar->addWidget(m_pageCount);
    bar->addAction(actNext);
    bar->addAction(actLast);
    bar->addSeparator();
    bar->addAction(actZoomOut);
    m_zoomBox = new QComboBox(bar);
    for (int z : ZoomSteps)
        m_zoomBox->addItem(QStringLiteral("%1 %").arg(z), z / 100.0);
    // The two fit entries follow the steps, at indices size() and size() + 1. The activated
    // handler and updateState both rely on this position.
    m_zoomBox->addItem(actFitWidth->text());
    m_zoomBox->addItem(actFitPage->text());
    bar->addWidget(m_zoomBox);
    bar->addAction(actZoomIn);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(view, 1);
    resize(820, 1000);

    // The spin box counts pages from 1, while the viewer counts from 0.
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) { setCurrentPage(v - 1); });
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) {
        if (i < ZoomSteps.size())
            setZoom(m_zoomBox->itemData(i).toDouble());
        else if (i == ZoomSteps.size())
            actFitWidth->trigger();
        else
            actFitPage->trigger();
    });
    // The controls also follow page changes caused by scrolling in the multi-page view, not only
    // those made through the actions.
    connect(view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, &TfrmPdfView::updateState);
    connect(view, &QPdfView::zoomFactorChanged, this, &TfrmPdfView::updateState);
    connect(view, &QPdfView::zoomModeChanged, this, &TfrmPdfView::updateState);
    updateState();
}

TfrmPdfView::~TfrmPdfView()
{
    // The document is closed while the buffer it reads from still exists. The buffer is a child
    // object and is only deleted after this destructor body has run.
    m_document->close();
}

bool TfrmPdfView::setContent(const QByteArray &pdf, const QString &name)
{
    // The previous document is closed before its buffer is deleted. On the first call m_buffer is
    // null, and deleting null does nothing.
    m_document->close();
    delete m_buffer;
    // The document reads from the buffer for as long as it is shown.
    m_bytes = pdf;
    m_name = name;
    // The buffer points at the member copy m_bytes, so the data outlives the caller's array.
    // saveTo later writes out the same bytes.
    m_buffer = new QBuffer(&m_bytes, this);
    m_buffer->open(QIODevice::ReadOnly);
    m_document->load(m_buffer);
    updateState();
    // True only for a loaded document with at least one page. On false the widget still holds the
    // bytes and its controls show 0 pages.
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
    // Clamps to [0, pageCount - 1]. With no pages, qMax keeps the upper bound at 0, so any request
    // becomes page 0.
    page = qBound(0, page, qMax(0, pageCount() - 1));
    if (page != currentPage())
        view->pageNavigator()->jump(page, {}, view->pageNavigator()->currentZoom());
    updateState();
}

void TfrmPdfView::setZoom(qreal zoom)
{
    // The mode is switched to custom first, so the factor set next is not recomputed by a fit
    // mode. The bound allows 10 % to 800 %.
    view->setZoomMode(QPdfView::ZoomMode::Custom);
    view->setZoomFactor(qBound(0.1, zoom, 8.0));
}

void TfrmPdfView::updateState()
{
    const int n = pageCount();
    const int page = currentPage();
    {
        // Without the blocker, setting the range and value would emit valueChanged and call
        // setCurrentPage again.
        const QSignalBlocker block(m_pageBox);
        // With no pages the range is 0..0 and shows 0. Otherwise it is 1..n.
        m_pageBox->setRange(n ? 1 : 0, n);
        m_pageBox->setValue(n ? page + 1 : 0);
    }
    m_pageCount->setText(QStringLiteral(" из %1 ").arg(n));
    // For example, with n = 3 and page = 2 (the third page), First and Prev are enabled while Next
    // and Last are disabled.
    actFirst->setEnabled(page > 0);
    actPrev->setEnabled(page > 0);
    actNext->setEnabled(page + 1 < n);
    actLast->setEnabled(page + 1 < n);
    actPrint->setEnabled(n > 0);
    actSavePdf->setEnabled(n > 0);
    const QSignalBlocker block(m_zoomBox);
    // A custom factor that is not one of the steps, such as 110 %, finds no index. The list then
    // keeps its previous selection.
    if (view->zoomMode() == QPdfView::ZoomMode::FitToWidth) {
        m_zoomBox->setCurrentIndex(int(ZoomSteps.size()));
    } else if (view->zoomMode() == QPdfView::ZoomMode::FitInView) {
        m_zoomBox->setCurrentIndex(int(ZoomSteps.size()) + 1);
    } else {
        const int index = int(ZoomSteps.indexOf(qRound(view->zoomFactor() * 100)));
        if (index >= 0)
            m_zoomBox->setCurrentIndex(index);
    }
}

bool TfrmPdfView::saveTo(const QString &path)
{
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so an existing
    // file is left as it was if any step fails. A short write counts as failure.
    if (!f.open(QIODevice::WriteOnly) || f.write(m_bytes) != m_bytes.size() || !f.commit()) {
        Messages::error(QStringLiteral("Не удалось сохранить файл ") + path + QStringLiteral(": ") + f.errorString());
        return false;
    }
    return true;
}

void TfrmPdfView::savePdf()
{
    // Characters not allowed in Windows file names become underscores, so "A/B: C" turns into
    // "A_B_ C".
    QString name = m_name.isEmpty() ? QStringLiteral("документ") : m_name;
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString path = FileDialogs::saveFileName(QStringLiteral("Сохранить как PDF"), name + QStringLiteral(".pdf"),
                                                   QStringLiteral("PDF (*.pdf)"));
    // An empty path writes nothing.
    if (!path.isEmpty())
        saveTo(path);
}

void TfrmPdfView::printTo(QPrinter &printer) const
{
    // With no pages the painter is never begun, so nothing is sent to the printer.
    if (pageCount() == 0)
        return;
    // Full-page mode places the painter origin at the paper edge. The page's own margins of zero
    // then hold.
    printer.setFullPage(true);
    QPainter p;
    for (int i = 0; i < pageCount(); ++i) {
        // Each page at its own size, drawn at the printer's resolution.
        const QSizeF points = m_document->pagePointSize(i);
        // Each page's layout is set to its exact point size before begin or newPage, so pages of
        // different sizes print on matching paper. Portrait is used because the size already
        // carries the orientation.
        printer.setPageLayout(QPageLayout(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                          QPageLayout::Portrait, QMarginsF()));
        // The painter can begin only after the first page's layout is set, and later pages start
        // with newPage. If begin fails, nothing is printed.
        if (i == 0) {
            if (!p.begin(&printer))
                return;
        } else {
            printer.newPage();
        }
        // The raster is capped at 300 dpi but drawn into a rectangle at the full printer
        // resolution. A 595×842 pt page becomes a 2479×3508 image, stretched to 9917×14033 dots on
        // a 1200 dpi printer.
        const qreal dpi = std::min(printer.resolution(), 300);
        const QImage page = m_document->render(i, (points * dpi / 72.0).toSize());
        p.drawImage(QRectF(QPointF(0, 0), points * printer.resolution() / 72.0), page);
    }
    p.end();
}

void TfrmPdfView::print()
{
    // Uses high resolution, so printer.resolution() reports the device's real dpi, which printTo
    // scales by.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_name);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    if (dialog.exec() == QDialog::Accepted)
        printTo(printer);
}

bool TfrmPdfView::open(const QByteArray &pdf, const QString &name)
{
    ChildHost *host = ChildHost::instance();
    // The viewer is created without a parent. If its content is rejected it is deleted here and
    // false is returned.
    auto *viewer = new TfrmPdfView;
    if (!viewer->setContent(pdf, name)) {
        delete viewer;
        return false;
    }
    viewer->setWindowTitle(name);
    // When there is no ChildHost instance, the viewer becomes a top-level window that deletes
    // itself when closed.
    if (!host) {
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->show();
        return true;
    }
    // An open window of this document is brought forward instead.
    QWidget *opened = host->openChildWithCaption(host->childCaption(name), [viewer] { return viewer; });
    if (!opened)
        delete viewer;
    return true;
}
