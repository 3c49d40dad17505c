#pragma once

#include "childhost.h"

#include <QByteArray>
#include <QWidget>

class QBuffer;
class QPdfDocument;
class QPdfView;

// A stored PDF shown inside the program, for users who prefer it to the system's viewer.
class TfrmPdfView final : public QWidget, public ChildWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmPdfView)

public:
    explicit TfrmPdfView(QWidget *parent = nullptr);
    ~TfrmPdfView() override;

    // False when the bytes are not a readable PDF.
    bool setContent(const QByteArray &pdf);
    int pageCount() const;

    // Opens the document in a child window of the main window under this caption, or brings an
    // open one forward. False when the bytes are not a readable PDF.
    static bool open(const QByteArray &pdf, const QString &title);

    QPdfView *view = nullptr;

private:
    QPdfDocument *m_document = nullptr;
    QBuffer *m_buffer = nullptr;
    QByteArray m_bytes;
};
