#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include "storeresult.h"

class QIODevice;
class TfrmUniversal;

// Files kept in the database once per content, under the MD5 of the bytes plus the extension,
// and the register of a project's documents with their outgoing numbers.
class FileStore
{
public:
    explicit FileStore(TfrmUniversal &db);

    static constexpr qint64 MaxSize = 10485760; // 10 MiB: stored; one byte more is refused

    // The messages of a failed save; errDelete() and errUpload() carry the server's text.
    static QString errNoAccess() { return QStringLiteral("Не удалось получить доступ к файлу"); }
    static QString errTooBig() { return QStringLiteral("Большой размер файла"); }
    static QString errDelete() { return QStringLiteral("Не удалось удалить файл из базы"); }
    static QString errUpload() { return QStringLiteral("Не удалось загрузить файл в базу"); }
    static QString errRead() { return QStringLiteral("error TfrmUniversal.FileGetByName"); }
    static QString errWrite() { return QStringLiteral("error TfrmUniversal.FileGetByNameToFile"); }

    // 32 upper-case hex digits of the MD5 followed by extWithDot (as given, case kept).
    static QString fileBaseName(const QByteArray &content, const QString &extWithDot);

    // The file-base name the content is stored under.
    [[nodiscard]] StoreResult<QString> FileSaveToFB(const QString &FileName);
    [[nodiscard]] StoreResult<QString> FileStreamSaveToFB(QIODevice &sourceStream, const QString &ext);
    [[nodiscard]] StoreResult<QString> FileStreamSaveToFB(const QByteArray &content, const QString &ext);

    // The content; empty when not found (or the name is too short to be one).
    [[nodiscard]] StoreResult<QByteArray> FileGetByName(const QString &FileName);
    // Writes the content to extFilename when there is any.
    [[nodiscard]] StoreResult<> FileGetByNameToFile(const QString &intFileName, const QString &extFilename);

    // Registers a file attached to a project.
    [[nodiscard]] StoreResult<> registerAttachment(int projectNo, const QString &fileBaseName, const QString &fileinfo);

    struct OutgoingNumber
    {
        int numint = 0;
        QString num;
    };
    // Next free number: "<n>/mmyy". On a failed query the previous integer stays.
    OutgoingNumber suggestOutgoingNumber(const QDate &today = QDate::currentDate());
    // The number as the user edited it: the part before the first "/" must be an integer,
    // otherwise the suggestion stays.
    static OutgoingNumber acceptOutgoingNumber(const QString &edited, const OutgoingNumber &suggested);
    // Registers a generated document and takes the integer number from every entry above it,
    // so that numbering continues from the one just used; both or neither.
    [[nodiscard]] StoreResult<> registerDocument(int projectNo, const QString &fileBaseName, const QString &fileinfo,
                          const OutgoingNumber &number);

private:
    [[nodiscard]] StoreResult<QString> save(const QByteArray &content, const QString &name);
    StoreError serverFailure(const QString &message) const;

    TfrmUniversal &m_db;
    int m_lastSuggested = 0;
};
