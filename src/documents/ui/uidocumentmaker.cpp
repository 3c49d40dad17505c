/*
 * Turns a stored template into a registered project document. DoReport looks up the template by
 * data()'s report name, parses it and lets the TfrmReportKind dialog choose formats and
 * parameters; the dialog's preview callback renders with the values entered so far. After the
 * choice, it renders once, exports every chosen format and registers all the files under one
 * number. If registration finds that number taken and the user accepts the free one, the number is
 * swapped into the parameters and the dialog, and the loop renders again. Messages gathered
 * through onMessage are shown after each render, each distinct text once.
 */
#include "uidocumentmaker.h"

#include "childhost.h"
#include "documenttemplates.h"
#include "frmpreview.h"
#include "frmreportkind.h"
#include "frmuniversal.h"
#include "offerversions.h"
#include "projectdocuments.h"
#include "reportexport.h"
#include "services.h"
#include "storefailure.h"
#include "widgetutil.h"

#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>

DocumentMaker::DocumentMaker(TfrmUniversal &db, QObject *parent) : QObject(parent), m_db(db), m_data(db)
{
    // Rendering reports its messages here instead of showing them at once. A repeated text is
    // dropped, so a template that warns the same way on every row produces one message.
    m_data.onMessage = [this](const QString &text) {
        if (!m_messages.contains(text))
            m_messages.append(text);
    };
}

DocumentMaker::~DocumentMaker() = default;

DocumentMaker *DocumentMaker::shared(TfrmUniversal &db)
{
    // sharedDialog is given a factory that takes the owner widget, so the maker is built on first
    // use with this db and that owner.
    return sharedDialog<DocumentMaker>([&db](QWidget *owner) { return new DocumentMaker(db, owner); });
}

TfrmReportKind *DocumentMaker::dialog() const
{
    return TfrmReportKind::shared(m_db);
}

void DocumentMaker::showMessages()
{
    // Each message of the template functions once per document.
    const QStringList messages = std::exchange(m_messages, {});
    // The list was emptied before this loop, so the next render starts with no messages left over
    // from this one.
    for (const QString &m : messages)
        Messages::error(m);
}

std::optional<PreparedReport> DocumentMaker::render(const QByteArray &definition, OfferVersion *version)
{
    QString error;
    // The collected messages are shown whether or not rendering succeeded; on failure the error
    // text comes after them.
    std::optional<PreparedReport> pages = m_data.render(definition, &error, version);
    showMessages();
    if (!pages)
        Messages::error(QStringLiteral("err097376\n") + error);
    return pages;
}

void DocumentMaker::showPreview(const PreparedReport &report, const QString &title)
{
    // The preview is parented to an open modal dialog when there is one, such as the report-kind
    // dialog during its preview, so it stays above that dialog; otherwise it is parented to the
    // active window.
    QWidget *over = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    QDialog box(over);
    box.setWindowTitle(QStringLiteral("Просмотр: ") + title);
    // The preview and the layout belong to the box and are destroyed with it when this method
    // returns.
    auto *preview = new TfrmPreview(&box);
    preview->setReport(report, title);
    auto *layout = new QVBoxLayout(&box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(preview);
    // A page as tall as the screen allows: a taller window hid its own buttons and frame.
    fitToScreen(&box, QSize(900, 1000));
    box.exec();
}

QStringList DocumentMaker::DoReport()
{
    const StoreResult<DocumentTemplate> t = findTemplate(m_db, m_data.reportname);
    if (!t) {
        // A failed query says why; a missing template is the message alone.
        Messages::error(QStringLiteral("Ошибка. Отчет не найден в базе данных") +
                        (t.status() == StoreStatus::Failed ? QStringLiteral("\n") + t.errorText() : QString()));
        return {};
    }
    QString error;
    const std::optional<Report> report = Report::fromXml(t->store, &error);
    if (!report) {
        Messages::error(QStringLiteral("err097376\n") + error);
        return {};
    }

    // The callback writes the parameters entered so far into m_data, so a preview uses them; right
    // after ask returns they are overwritten with the confirmed choice.
    TfrmReportKind *d = dialog();
    const std::optional<TfrmReportKind::Choice> chosen =
        d->ask(*report, defaultFormatRow(t->defaultext),
               [this, &t](const QStringList &names, const QStringList &values) {
                   m_data.VarNames = names;
                   m_data.VarValues = values;
                   if (const auto pages = render(t->store))
                       showPreview(*pages, t->name);
               });
    // nullopt here means the user cancelled the dialog.
    if (!chosen)
        return {};
    const QList<ReportFormat> formats = chosen->formats;
    m_data.VarNames = chosen->names;
    m_data.VarValues = chosen->values;
    DocumentNumber number = chosen->number;

    // The loop repeats only when the proposed number was already taken and the user accepted the
    // free one; every other path returns.
    for (;;) {
        // One rendering, so every format shows the same pages and the same number; what it was
        // made from is kept as the offer's version.
        OfferVersion version;
        const std::optional<PreparedReport> pages = render(t->store, &version);
        if (!pages)
            return {};
        QList<GeneratedFile> files;
        for (const ReportFormat format : formats) {
            const QByteArray bytes = exportReport(*pages, format, t->name, &error);
            // An empty export counts as a failure, and then no file of any format is registered.
            if (bytes.isEmpty()) {
                Messages::error(QStringLiteral("Не удалось сформировать документ в формате %1: %2")
                                    .arg(reportFormatName(format), error));
                return {};
            }
            files.append({bytes, reportFormatExtension(format)});
        }
        // All formats are registered in one call with today's date and the version that the render
        // filled in.
        const StoreResult<DocumentRegistration> registered =
            registerGeneratedDocument(m_db, m_data.Project_no, files, m_data.reportname, number,
                                      QDate::currentDate(), &version);
        if (showIfFailed(registered, QStringLiteral("Документ не сохранен: ")))
            return {};
        const DocumentRegistration &r = *registered;
        if (r.status == DocumentRegistration::Status::Stored)
            return r.filenames;
        // Another workstation registered the proposed number meanwhile: nothing is stored yet.
        if (!Messages::confirm({.text = QStringLiteral("Номер %1 уже присвоен документу на другом рабочем месте.\n"
                                                       "Присвоить документу следующий свободный номер %2?")
                                            .arg(number.num, r.freeNumber.num),
                                .caption = QStringLiteral("Номер документа"),
                                .yesText = QStringLiteral("Присвоить"),
                                .noText = QStringLiteral("Отмена"),
                                .yesIsDefault = true}))
            return {};
        // Any parameter whose value is exactly the old number takes the new one, so the next
        // render prints it. For example, values {"15", "x"} with 15 taken and 16 free become
        // {"16", "x"}.
        for (QString &v : m_data.VarValues)
            if (v == number.num)
                v = r.freeNumber.num;
        number = r.freeNumber;
        // Keeps the dialog's number in step with the one now in use.
        d->takeNumber(number);
    }
}
