/*
 * Builds the page viewer's commands and tool bar and mirrors the viewer's state back into them.
 * makePageCommands stores the viewer's callbacks, makes each action with an enable condition that
 * reads them, and lays out the bar; the page spin box and the zoom box send the user's changes to
 * the viewer. The window has to call showPageState after each change of page, page count or zoom,
 * because only there are the boxes and the actions' enabled state updated.
 */
#include "pagecommands.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolBar>

namespace {

// Preset zoom levels in percent, ascending; zooming in and out steps through them, and the zoom
// box lists them followed by the two fit entries.
const QList<int> ZoomSteps = {25, 50, 75, 100, 125, 150, 200, 300, 400};

} // namespace

QToolBar *PageCommands::makePageCommands(QWidget *window, Viewer viewer)
{
    m_viewer = std::move(viewer);
    // Every command belongs to the window and carries Right::Any; a command given no enable
    // condition passes an empty function.
    const auto command = [this, window](const QString &caption, const QKeySequence &key, std::function<void()> run,
                                        std::function<bool()> enabled = {}) {
        return m_pageCommands.add(window, {caption, key, Right::Any, std::move(enabled), std::move(run)});
    };
    // The conditions read the viewer afresh each time the command set updates.
    const auto notFirst = [this] { return m_viewer.page() > 0; };
    const auto notLast = [this] { return m_viewer.page() + 1 < m_viewer.pageCount(); };
    const auto pages = [this] { return m_viewer.pageCount() > 0; };
    actFirst = command(QStringLiteral("Первая страница"), QKeySequence(Qt::CTRL | Qt::Key_Home),
                       [this] { m_viewer.setPage(0); }, notFirst);
    actPrev = command(QStringLiteral("Предыдущая страница"), QKeySequence(Qt::Key_PageUp),
                      [this] { m_viewer.setPage(m_viewer.page() - 1); }, notFirst);
    actNext = command(QStringLiteral("Следующая страница"), QKeySequence(Qt::Key_PageDown),
                      [this] { m_viewer.setPage(m_viewer.page() + 1); }, notLast);
    actLast = command(QStringLiteral("Последняя страница"), QKeySequence(Qt::CTRL | Qt::Key_End),
                      [this] { m_viewer.setPage(m_viewer.pageCount() - 1); }, notLast);
    actZoomIn = command(QStringLiteral("Крупнее"), QKeySequence::ZoomIn, [this] {
        // Moves to the first preset above the current zoom rounded to whole percent, and does
        // nothing at 400 % or more. Example: zoom 1.1 rounds to 110, so zooming in gives 125 %.
        for (int z : ZoomSteps)
            if (z > qRound(m_viewer.zoom() * 100)) {
                m_viewer.setZoom(z / 100.0);
                return;
            }
    });
    actZoomOut = command(QStringLiteral("Мельче"), QKeySequence::ZoomOut, [this] {
        // Moves to the largest preset below the current zoom, and does nothing at 25 % or less.
        // Example: 110 gives 100 %.
        for (qsizetype i = ZoomSteps.size() - 1; i >= 0; --i)
            if (ZoomSteps[i] < qRound(m_viewer.zoom() * 100)) {
                m_viewer.setZoom(ZoomSteps[i] / 100.0);
                return;
            }
    });
    // The fit, print and save callbacks are copied from the viewer as they are; the two fit
    // commands are never disabled.
    actFitWidth = command(QStringLiteral("По ширине"), QKeySequence(Qt::CTRL | Qt::Key_2), m_viewer.fitWidth);
    actFitPage = command(QStringLiteral("Страница целиком"), QKeySequence(Qt::CTRL | Qt::Key_1), m_viewer.fitPage);
    actPrint = command(QStringLiteral("Печать..."), QKeySequence::Print, m_viewer.print, pages);
    actSavePdf = command(QStringLiteral("Сохранить как PDF..."), QKeySequence::Save, m_viewer.savePdf, pages);

    // Short captions on the tool bar; the full ones show as tips.
    const QList<std::pair<QAction *, const char *>> captions = {
        {actFirst, "«"}, {actPrev, "◀"}, {actNext, "▶"}, {actLast, "»"}, {actZoomOut, "−"}, {actZoomIn, "+"},
        {actSavePdf, "PDF"}};
    for (const auto &[action, caption] : captions)
        action->setIconText(QString::fromUtf8(caption));

    auto *bar = new QToolBar(window);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    placeCommands(bar, {actPrint, actSavePdf, nullptr, actFirst, actPrev});
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setAccessibleName(QStringLiteral("Страница"));
    bar->addWidget(m_pageBox);
    m_pageCount = new QLabel(bar);
    bar->addWidget(m_pageCount);
    placeCommands(bar, {actNext, actLast, nullptr, actZoomOut});
    m_zoomBox = new QComboBox(bar);
    for (int z : ZoomSteps)
        m_zoomBox->addItem(QStringLiteral("%1 %").arg(z), z / 100.0);
    m_zoomBox->addItem(actFitWidth->text());
    m_zoomBox->addItem(actFitPage->text());
    bar->addWidget(m_zoomBox);
    bar->addAction(actZoomIn);

    // The spin box counts pages from 1, the viewer from 0.
    QObject::connect(m_pageBox, &QSpinBox::valueChanged, window, [this](int v) { m_viewer.setPage(v - 1); });
    // activated fires only on the user's choice, not on setCurrentIndex. Entries past the presets
    // are the fits: with nine presets, index 9 fits the width and index 10 the whole page.
    QObject::connect(m_zoomBox, &QComboBox::activated, window, [this](int i) {
        if (i < ZoomSteps.size())
            m_viewer.setZoom(m_zoomBox->itemData(i).toDouble());
        else if (i == ZoomSteps.size())
            actFitWidth->trigger();
        else
            actFitPage->trigger();
    });
    return bar;
}

void PageCommands::showPageState(Fit fit)
{
    const int n = m_viewer.pageCount();
    {
        const QSignalBlocker block(m_pageBox);
        // With no pages the box holds 0 in the range 0 to 0; otherwise the range is 1 to n,
        // showing the current page counted from 1. Signals are blocked so that setting the value
        // does not call setPage back.
        m_pageBox->setRange(n ? 1 : 0, n);
        m_pageBox->setValue(n ? m_viewer.page() + 1 : 0);
    }
    m_pageCount->setText(QStringLiteral(" из %1 ").arg(n));
    m_pageCommands.update();
    // This blocker holds for the rest of the function.
    const QSignalBlocker block(m_zoomBox);
    const int percent = qRound(m_viewer.zoom() * 100);
    // Only an exact preset is found; 110 % gives -1.
    const int index = int(ZoomSteps.indexOf(percent));
    if (fit == Fit::Width) {
        m_zoomBox->setCurrentIndex(int(ZoomSteps.size()));
    } else if (fit == Fit::Page) {
        m_zoomBox->setCurrentIndex(int(ZoomSteps.size()) + 1);
    } else if (index >= 0) {
        m_zoomBox->setCurrentIndex(index);
    } else {
        // A zoom that matches no preset is written as edit text, for example "110 %", by making
        // the box editable just long enough to set it; the current index is left as it was.
        m_zoomBox->setEditable(true);
        m_zoomBox->setEditText(QStringLiteral("%1 %").arg(percent));
        m_zoomBox->setEditable(false);
    }
}

int PageCommands::shownPage() const
{
    // Example: a box showing 3 gives page 2, and a box showing 0 with no pages gives -1.
    return m_pageBox->value() - 1;
}
