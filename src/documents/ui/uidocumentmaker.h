#pragma once

#include "preparedpages.h"
#include "reportdata.h"

#include <QObject>

class QWidget;
class TfrmReportKind;
class TfrmUniversal;

// Makes a project's document from a stored template: asks for the format and the parameters,
// renders it with the project's data, stores the file and registers it with its outgoing number.
// The caller sets the inputs of data() first. Made once for the program, as its report data.
class DocumentMaker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DocumentMaker)

public:
    DocumentMaker(TfrmUniversal &db, QObject *parent);
    ~DocumentMaker() override;
    static DocumentMaker *shared(TfrmUniversal &db);

    TData &data() { return m_data; }
    TfrmReportKind *dialog() const;

    // The stored names of the new document, one per format it was made in, all under one
    // number; empty when nothing was stored (the user was told why, or cancelled).
    QStringList DoReport();

    // Prepared pages in the program's own preview, over the window that asks.
    static void showPreview(const PreparedReport &report, const QString &title);

private:
    // Renders the template with the parameters in data(); nullopt when it could not be read.
    std::optional<PreparedReport> render(const QByteArray &definition, OfferVersion *version = nullptr);
    void showMessages();

    TfrmUniversal &m_db;
    TData m_data;
    QStringList m_messages;
};
