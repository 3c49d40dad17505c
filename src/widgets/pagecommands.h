#pragma once

#include "commandset.h"

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QSpinBox;
class QToolBar;
class QWidget;

// The commands of a window that shows the pages of a document: first, previous, next and last
// page, zoom, fit, print and save as PDF, with the tool bar that shows them beside the page number
// and the zoom. The window says what it shows and does the work.
class PageCommands
{
public:
    QAction *actFirst = nullptr, *actPrev = nullptr, *actNext = nullptr, *actLast = nullptr;
    QAction *actZoomIn = nullptr, *actZoomOut = nullptr, *actFitWidth = nullptr, *actFitPage = nullptr;
    QAction *actPrint = nullptr, *actSavePdf = nullptr;

protected:
    struct Viewer
    {
        std::function<int()> page; // the current page, counted from 0
        std::function<int()> pageCount;
        std::function<void(int)> setPage;
        std::function<double()> zoom; // 1 is 100 %
        std::function<void(double)> setZoom;
        std::function<void()> fitWidth, fitPage, print, savePdf;
    };
    enum class Fit { None, Width, Page };

    // Makes the commands (the window's, their shortcuts working within it) and returns the bar
    // for the window to place.
    QToolBar *makePageCommands(QWidget *window, Viewer viewer);
    // Shows the page, the count and the zoom, and enables the commands that can run.
    void showPageState(Fit fit = Fit::None);
    // The page the page number shows, from 0.
    int shownPage() const;

private:
    Viewer m_viewer;
    CommandSet m_pageCommands;
    QSpinBox *m_pageBox = nullptr;
    QLabel *m_pageCount = nullptr;
    QComboBox *m_zoomBox = nullptr;
};
