#pragma once

#include "filestore.h"
#include "roweditor.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TfrmUniversal;
struct OfferVersion;

// A project's documents and attached files (orv_files) and the outgoing numbers of generated
// documents.

struct ProjectFile
{
    int rec_no = 0;
    QString num;
    QDateTime update;
    QString fileinfo;
    QString filename;
    bool hasVersion = false; // a version of the offer is kept with it (offerversions.h)
};

// Newest first; files added in the same second by the later row.
[[nodiscard]] StoreResult<QList<ProjectFile>> readProjectFiles(TfrmUniversal &db, int projectNo);

// Stores a file from disk and registers it with the project under the name it has on disk.
// A file without an extension is kept under its bare content name.
// The stored name.
[[nodiscard]] StoreResult<QString> attachProjectFile(TfrmUniversal &db, int projectNo, const QString &path);

// The description, written only while the row still holds the one the user saw.
[[nodiscard]] StoreResult<> renameProjectFile(TfrmUniversal &db, int recNo, const QString &before, const QString &after);
// Removes the row; the content stays in the file store (other rows may name it).
[[nodiscard]] StoreResult<> deleteProjectFile(TfrmUniversal &db, int recNo);

// The folder stored files are copied to for opening: a folder of this user's own in the system's
// temporary folder, so that no other user can put or replace a file there.
QString documentTempFolder();
// Writes the stored file to the temporary folder under its base name (a name from the database
// never reaches another folder), replacing an older copy. The path written, empty when there is
// nothing to write (an empty content or a name with no file part).
[[nodiscard]] StoreResult<QString> copyToTempFolder(TfrmUniversal &db, const QString &filename);

// The login name of a project's manager, who may be named by login name or by full name.
[[nodiscard]] QString managerUserName(TfrmUniversal &db, const QString &manager);

// Outgoing numbers "<n>/mmyy".
struct DocumentNumber
{
    enum class Source {
        None,     // the template asks for no number: the document is registered without one
        Proposed, // the next free number as proposed (or text the number could not be read from)
        Typed,    // a number the user typed on purpose: kept as typed
    };
    Source source = Source::None;
    int numint = 0;
    QString num;
};

QString outgoingNumberText(int numint, const QDate &today = QDate::currentDate());
// The next free number.
[[nodiscard]] StoreResult<DocumentNumber> nextOutgoingNumber(TfrmUniversal &db, const QDate &today = QDate::currentDate());
// What the user left in the number field: a number before the first "/" is taken with the whole
// trimmed text; the proposal's text unchanged stays the proposal; anything else keeps the proposal.
DocumentNumber acceptedNumber(const QString &typed, const DocumentNumber &proposed);

// Stores a generated document (one file per format it was made in) and registers every file
// with the project under the one number, all or nothing. A proposed number another workstation
// has used (or passed) since it was proposed is not registered: nothing is stored, and the result
// offers the next free number instead. Registering a number takes the integer number from every
// entry above it, so numbering continues from it. A version given is stored with every file of the
// document in the same transaction: when it cannot be, nothing is.
struct GeneratedFile
{
    QByteArray content;
    QString ext; // without the dot
};
struct DocumentRegistration
{
    enum class Status { Stored, NumberTaken };
    Status status = Status::Stored;
    QStringList filenames;     // Stored: the stored names, in the order of the files
    QString filename;          // Stored: the first of them
    DocumentNumber freeNumber; // NumberTaken: the next free number
};
[[nodiscard]] StoreResult<DocumentRegistration> registerGeneratedDocument(TfrmUniversal &db, int projectNo,
                                                                          const QList<GeneratedFile> &files,
                                                                          const QString &fileinfo, const DocumentNumber &number,
                                                                          const QDate &today = QDate::currentDate(),
                                                                          const OfferVersion *version = nullptr);
[[nodiscard]] StoreResult<DocumentRegistration> registerGeneratedDocument(TfrmUniversal &db, int projectNo,
                                                                          const QByteArray &content, const QString &ext,
                                                                          const QString &fileinfo, const DocumentNumber &number,
                                                                          const QDate &today = QDate::currentDate());
