#pragma once

#include "childhost.h"
#include "pagecommands.h"

#include <QByteArray>
#include <QWidget>

class QBuffer;
class QPdfDocument;
class QPdfView;
class QPrinter;

// A stored PDF shown inside the program, for users who prefer it to the system's viewer, with
// the preview's commands: page through, zoom, print, save the file.
class TfrmPdfView final : public QWidget, public ChildWindow, public PageCommands
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmPdfView)

public:
    explicit TfrmPdfView(QWidget *parent = nullptr);
    ~TfrmPdfView() override;

    // False when the bytes are not a readable PDF. name: the document's, for saving and printing.
    bool setContent(const QByteArray &pdf, const QString &name = {});
    int pageCount() const;
    int currentPage() const; // from 0
    void setCurrentPage(int page);

    // Opens the document in a child window of the main window under its name, or brings an open
    // one forward. False when the bytes are not a readable PDF.
    static bool open(const QByteArray &pdf, const QString &name);

    // The file as stored; false with a message shown on failure.
    bool saveTo(const QString &path);
    // All pages on a printer that is already set up.
    void printTo(QPrinter &printer) const;

private:
    void updateState();
    void setZoom(qreal zoom);
    void print();
    void savePdf();

    QPdfView *view = nullptr;
    QPdfDocument *m_document = nullptr;
    QBuffer *m_buffer = nullptr;
    QByteArray m_bytes;
    QString m_name;
};
