#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

class QIODevice;
class TfrmUniversal;

// Files kept in the database once per content, under the MD5 of the bytes plus the extension,
// and the register of a project's documents with their outgoing numbers.
class FileStore
{
public:
    explicit FileStore(TfrmUniversal &db);

    static constexpr qint64 MaxSize = 10485760; // 10 MiB: stored; one byte more is refused

    static QString errNoAccess() { return QStringLiteral("Не удалось получить доступ к файлу"); }
    static QString errTooBig() { return QStringLiteral("Большой размер файла"); }
    static QString errDelete() { return QStringLiteral("Не удалось удалить файл из базы"); }
    static QString errUpload() { return QStringLiteral("Не удалось загрузить файл в базу"); }

    // Whether a save result is a name rather than an error text. A file without an extension is
    // stored under the bare digest, which has no ".", so the dot alone cannot tell.
    static bool isFileBaseName(const QString &saveResult);

    // 32 upper-case hex digits of the MD5 followed by extWithDot (as given, case kept).
    static QString fileBaseName(const QByteArray &content, const QString &extWithDot);

    // The file-base name, or one of the error texts above.
    [[nodiscard]] QString FileSaveToFB(const QString &FileName);
    [[nodiscard]] QString FileStreamSaveToFB(QIODevice &sourceStream, const QString &ext);
    [[nodiscard]] QString FileStreamSaveToFB(const QByteArray &content, const QString &ext);

    // The content, in a buffer every read refills; empty when not found.
    const QByteArray &FileGetByName(const QString &FileName);
    // Writes the content to extFilename when there is any.
    void FileGetByNameToFile(const QString &intFileName, const QString &extFilename);

    // Registers a file attached to a project.
    [[nodiscard]] bool registerAttachment(int projectNo, const QString &fileBaseName, const QString &fileinfo);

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
    // so that numbering continues from the one just used.
    bool registerDocument(int projectNo, const QString &fileBaseName, const QString &fileinfo,
                          const OutgoingNumber &number);

private:
    [[nodiscard]] QString save(const QByteArray &content, const QString &name);

    TfrmUniversal &m_db;
    QByteArray MyFile;
    int m_lastSuggested = 0;
};
