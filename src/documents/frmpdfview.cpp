#include "frmpdfview.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

TfrmPdfView::TfrmPdfView(QWidget *parent) : QWidget(parent)
{
    m_document = new QPdfDocument(this);
    view = new QPdfView(this);
    view->setDocument(m_document);
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    resize(820, 1000);
}

TfrmPdfView::~TfrmPdfView()
{
    m_document->close();
}

bool TfrmPdfView::setContent(const QByteArray &pdf)
{
    m_document->close();
    delete m_buffer;
    // The document reads from the buffer for as long as it is shown.
    m_bytes = pdf;
    m_buffer = new QBuffer(&m_bytes, this);
    m_buffer->open(QIODevice::ReadOnly);
    m_document->load(m_buffer);
    return m_document->status() == QPdfDocument::Status::Ready && m_document->pageCount() > 0;
}

int TfrmPdfView::pageCount() const
{
    return m_document->pageCount();
}

bool TfrmPdfView::open(const QByteArray &pdf, const QString &title)
{
    ChildHost *host = ChildHost::instance();
    auto *viewer = new TfrmPdfView;
    if (!viewer->setContent(pdf)) {
        delete viewer;
        return false;
    }
    viewer->setWindowTitle(title);
    if (!host) {
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->show();
        return true;
    }
    // An open window of this document is brought forward instead.
    QWidget *opened = host->openChildWithCaption(host->childCaption(title), [viewer] { return viewer; });
    if (!opened)
        delete viewer;
    return true;
}
