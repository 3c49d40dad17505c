/*
 * Previews a PreparedReport one page at a time: pages are painted by paintPreparedPage inside a
 * scroll area, with navigation, zoom steps, fit to width or page, printing and PDF export. Page
 * sizes are in units of 1/96 inch. PageView multiplies them by the zoom and by the screen's
 * logical dpi divided by 96, so 100 % gives the page its nominal size on any screen. setReport,
 * setCurrentPage and setZoom all end in updateState, which brings the controls in line and resizes
 * the page widget. Printing paints the vector page scaled to the printer's resolution, and saving
 * runs exportPdf into a QSaveFile.
 */
#include "frmpreview.h"

#include "pagepainter.h"
#include "pdfexport.h"
#include "services.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The margin in pixels around the page, used by sizeHint, by the paint position and by the fit
// calculations.
const int Border = 12;
// Zoom percentages in ascending order. The zoom list maps its first items to them by index, and
// the fit entries follow at size() and size() + 1.
const QList<int> ZoomSteps = {25, 50, 75, 100, 125, 150, 200, 300, 400};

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

    // Screen pixels per page unit. At zoom 1.5 on a screen with 144 logical dpi this is 1.5 × 1.5
    // = 2.25.
    double scale() const { return m_owner->m_zoom * logicalDpiX() / 96.0; }

    QSize pageSize() const
    {
        if (m_owner->m_report.pages.isEmpty())
            return {};
        // Relies on m_page being in range: setReport resets it to 0 and setCurrentPage clamps it.
        return (m_owner->m_report.pages.at(m_owner->m_page).size * scale()).toSize();
    }

    // Because the scroll area is widget-resizable, this hint is the least size the view takes.
    // Scroll bars appear once the page plus its borders exceeds the viewport.
    QSize sizeHint() const override { return pageSize() + QSize(2 * Border, 2 * Border); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_owner->m_report.pages.isEmpty())
            return;
        QPainter p(this);
        const QSize size = pageSize();
        // The page is centred when the view is wider than page plus borders, and otherwise sits at
        // the left border. The top is always at Border.
        const QPoint at(qMax(Border, (width() - size.width()) / 2), Border);
        // A 3-pixel offset shadow is drawn first, so the white sheet covers all of it except the
        // lower-right edge.
        p.fillRect(QRect(at + QPoint(3, 3), size), QColor(60, 60, 60));
        p.fillRect(QRect(at, size), Qt::white);
        p.translate(at);
        // After the translate and scale, paintPreparedPage draws in page units.
        p.scale(scale(), scale());
        paintPreparedPage(p, m_owner->m_report.pages.at(m_owner->m_page));
    }

private:
    TfrmPreview *m_owner;
};

TfrmPreview::TfrmPreview(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Предварительный просмотр"));
    auto make = [this](const QString &text, const QKeySequence &key, auto slot) {
        auto *a = new QAction(text, this);
        a->setShortcut(key);
        // The shortcuts act only while focus is inside this preview, so other open windows keep
        // their own keys.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    actFirst = make(QStringLiteral("Первая страница"), QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { setCurrentPage(0); });
    actPrev = make(QStringLiteral("Предыдущая страница"), QKeySequence(Qt::Key_PageUp), [this] { setCurrentPage(m_page - 1); });
    actNext = make(QStringLiteral("Следующая страница"), QKeySequence(Qt::Key_PageDown), [this] { setCurrentPage(m_page + 1); });
    actLast = make(QStringLiteral("Последняя страница"), QKeySequence(Qt::CTRL | Qt::Key_End), [this] { setCurrentPage(pageCount() - 1); });
    // Steps to the first percentage above the current zoom. After fitWidth has set 108 %, this
    // goes to 125.
    actZoomIn = make(QStringLiteral("Крупнее"), QKeySequence::ZoomIn, [this] {
        for (int z : ZoomSteps)
            if (z > qRound(m_zoom * 100)) {
                setZoom(z / 100.0);
                return;
            }
    });
    // Steps to the last percentage below the current zoom, so 108 % goes to 100. At 25 % or less
    // nothing changes.
    actZoomOut = make(QStringLiteral("Мельче"), QKeySequence::ZoomOut, [this] {
        for (qsizetype i = ZoomSteps.size() - 1; i >= 0; --i)
            if (ZoomSteps[i] < qRound(m_zoom * 100)) {
                setZoom(ZoomSteps[i] / 100.0);
                return;
            }
    });
    actFitWidth = make(QStringLiteral("По ширине"), QKeySequence(Qt::CTRL | Qt::Key_2), [this] { fitWidth(); });
    actFitPage = make(QStringLiteral("Страница целиком"), QKeySequence(Qt::CTRL | Qt::Key_1), [this] { fitPage(); });
    actPrint = make(QStringLiteral("Печать..."), QKeySequence::Print, [this] { print(); });
    actSavePdf = make(QStringLiteral("Сохранить как PDF..."), QKeySequence::Save, [this] { savePdf(); });

    // Short captions on the tool bar; the full ones show as tips.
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
    m_zoomBox->addItem(actFitWidth->text());
    m_zoomBox->addItem(actFitPage->text());
    bar->addWidget(m_zoomBox);
    bar->addAction(actZoomIn);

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

    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) { setCurrentPage(v - 1); });
    // Unlike the PDF viewer, the fit entries here compute a custom factor once. Later resizing of
    // the window does not refit.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) {
        if (i < ZoomSteps.size())
            setZoom(m_zoomBox->itemData(i).toDouble());
        else if (i == ZoomSteps.size())
            fitWidth();
        else
            fitPage();
    });
    resize(900, 1000);
    // With the report still empty, the spin box shows 0 of 0 and the page, print and save actions
    // are disabled.
    updateState();
}

void TfrmPreview::setReport(PreparedReport report, const QString &title)
{
    // The report is taken by value and moved in, so a caller passing a temporary causes no copy.
    m_report = std::move(report);
    m_title = title;
    setWindowTitle(QStringLiteral("Предварительный просмотр: ") + title);
    // Always returns to the first page, because the new report may have fewer pages than the old
    // one.
    m_page = 0;
    updateState();
}

void TfrmPreview::setCurrentPage(int page)
{
    page = qBound(0, page, qMax(0, pageCount() - 1));
    // Returns early only when the page is unchanged and the spin box already shows it. Otherwise
    // the spin box is resynced.
    if (page == m_page && m_pageBox->value() == page + 1)
        return;
    m_page = page;
    updateState();
    // A new page starts scrolled to its top.
    m_scroll->verticalScrollBar()->setValue(0);
}

void TfrmPreview::setZoom(double zoom)
{
    // Limited to 10 %–800 %. updateState then resizes and repaints the page.
    m_zoom = qBound(0.1, zoom, 8.0);
    updateState();
}

void TfrmPreview::fitWidth()
{
    if (m_report.pages.isEmpty())
        return;
    // The viewport width minus both borders, divided by the page width in screen pixels at zoom 1.
    // A viewport of 880 and a page of 794 units at 96 dpi give 856 / 794 ≈ 1.078, shown as 108 %.
    const double available = m_scroll->viewport()->width() - 2 * Border;
    // Only the current page's width is used. Pages of other sizes keep the same factor.
    setZoom(available / (m_report.pages.at(m_page).size.width() * logicalDpiX() / 96.0));
}

void TfrmPreview::fitPage()
{
    if (m_report.pages.isEmpty())
        return;
    const QSizeF page = m_report.pages.at(m_page).size * (logicalDpiX() / 96.0);
    const QSizeF available = QSizeF(m_scroll->viewport()->size()) - QSizeF(2 * Border, 2 * Border);
    // The smaller of the two ratios, so both the width and the height of the page fit.
    setZoom(qMin(available.width() / page.width(), available.height() / page.height()));
}

void TfrmPreview::updateState()
{
    const int n = pageCount();
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setRange(n ? 1 : 0, n);
    m_pageBox->setValue(n ? m_page + 1 : 0);
    m_pageCount->setText(QStringLiteral(" из %1 ").arg(n));
    actFirst->setEnabled(m_page > 0);
    actPrev->setEnabled(m_page > 0);
    actNext->setEnabled(m_page + 1 < n);
    actLast->setEnabled(m_page + 1 < n);
    actPrint->setEnabled(n > 0);
    actSavePdf->setEnabled(n > 0);
    const QSignalBlocker blockZoom(m_zoomBox);
    const int percent = qRound(m_zoom * 100);
    // Matches the factor rounded to a whole percent against the steps. For example, 1.0 finds
    // index 3.
    const int index = int(ZoomSteps.indexOf(percent));
    if (index >= 0) {
        m_zoomBox->setCurrentIndex(index);
    } else {
        // A factor that is not a step is shown by making the list editable just long enough to set
        // its edit text, then read-only again.
        m_zoomBox->setEditable(true);
        m_zoomBox->setEditText(QStringLiteral("%1 %").arg(percent));
        m_zoomBox->setEditable(false);
    }
    // updateGeometry makes the scroll area read the new sizeHint, adjustSize applies it at once,
    // and update repaints.
    m_view->updateGeometry();
    m_view->adjustSize();
    m_view->update();
}

bool TfrmPreview::saveAsPdf(const QString &path)
{
    QSaveFile f(path);
    QString error;
    // The file is committed only after exportPdf succeeds. The message uses exportPdf's own error
    // text when it gives one, and otherwise the file's error string.
    if (!f.open(QIODevice::WriteOnly) || !exportPdf(m_report, f, m_title, &error) || !f.commit()) {
        Messages::error(QStringLiteral("Не удалось сохранить файл ") + path
                        + (error.isEmpty() ? QStringLiteral(": ") + f.errorString() : QStringLiteral(": ") + error));
        return false;
    }
    return true;
}

void TfrmPreview::savePdf()
{
    // Builds the suggested file name from the title, with a default for an empty one and with
    // characters not allowed in Windows file names replaced by underscores.
    QString name = m_title.isEmpty() ? QStringLiteral("документ") : m_title;
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString path = FileDialogs::saveFileName(QStringLiteral("Сохранить как PDF"), name + QStringLiteral(".pdf"),
                                                   QStringLiteral("PDF (*.pdf)"));
    // An empty path writes nothing.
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
        // Page units are 1/96 inch, so dividing by 96 / 25.4 gives millimetres. A width of 794
        // becomes about 210.08 mm.
        const QPageLayout layout(QPageSize(pg.size / (96 / 25.4), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                                 QPageLayout::Portrait, QMarginsF());
        printer.setPageLayout(layout);
        // The painter can begin only after the first page's layout is set, and later pages start
        // with newPage. If begin fails, nothing is printed.
        if (i == 0) {
            if (!p.begin(&printer))
                return;
        } else {
            printer.newPage();
        }
        // Converts page units to printer dots. On a 600 dpi printer this is 6.25.
        const double s = printer.resolution() / 96.0;
        // save and restore keep the scale from building up from page to page.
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
