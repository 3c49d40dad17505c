/*
 * Stores file contents in `files` under a name derived from the MD5 of the bytes and the
 * extension, so equal content is stored once. It also records project documents in `orv_files`.
 * The three saving entry points only read and size-check the bytes, then hand them to save(),
 * which decides whether to reuse, rewrite or insert the row. Outgoing numbers take three steps:
 * suggestOutgoingNumber proposes one and remembers its integer, acceptOutgoingNumber takes the
 * user's edit, and registerDocument writes it in one transaction.
 */
#include "filestore.h"

#include "frmuniversal.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace {
// Treats an INSERT that raced another insert of the same name as success.
constexpr int ER_DUP_ENTRY = 1062;
// Content is written in 1 MiB pieces, so a short write is caught piece by piece.
constexpr qint64 WriteBlock = 1024 * 1024;
} // namespace

FileStore::FileStore(TfrmUniversal &db) : m_db(db) {}

StoreError FileStore::serverFailure(const QString &message) const
{
    // Pairs our message with the connection's last error as the detail, so it must follow the
    // failed m_db call directly.
    return StoreError::failed(message, m_db.lastError());
}

QString FileStore::fileBaseName(const QByteArray &content, const QString &extWithDot)
{
    // The 16-byte digest gives 32 hex characters. With ".pdf" the name is those 32 characters
    // followed by ".pdf".
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper()) +
           extWithDot;
}

StoreResult<QString> FileStore::FileSaveToFB(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return StoreError::failed(errNoAccess());
    // The size is checked before reading, so an oversized file is never loaded. Exactly MaxSize
    // bytes passes.
    if (file.size() > MaxSize)
        return StoreError::failed(errTooBig());
    const QByteArray content = file.readAll();
    // readAll() returns whatever it got even when it fails, and a partial content would be stored
    // under its own hash.
    if (file.error() != QFileDevice::NoError)
        return StoreError::failed(errNoAccess());
    const QString suffix = QFileInfo(FileName).suffix();
    // The extension as written in the path; a name like "README." keeps its lone dot.
    const QString base = QFileInfo(FileName).fileName();
    // "report.PDF" gives ".PDF", "archive.tar.gz" gives ".gz", and "Makefile" gives no extension.
    const QString ext = base.contains(QLatin1Char('.')) ? QLatin1Char('.') + suffix : QString();
    return save(content, fileBaseName(content, ext));
}

StoreResult<QString> FileStore::FileStreamSaveToFB(QIODevice &sourceStream, const QString &ext)
{
    if (!sourceStream.isOpen() && !sourceStream.open(QIODevice::ReadOnly))
        return StoreError::failed(errNoAccess());
    // A random-access device is rewound, so the whole content is read wherever an earlier reader
    // left it. A sequential device is read from where it stands.
    if (!sourceStream.isSequential())
        sourceStream.seek(0);
    // Reading one byte past MaxSize tells an oversized stream from one of exactly MaxSize without
    // knowing its size first.
    const QByteArray content = sourceStream.read(MaxSize + 1);
    if (content.size() > MaxSize)
        return StoreError::failed(errTooBig());
    // The dot is always added, so an empty ext gives a name ending in ".".
    return save(content, fileBaseName(content, QLatin1Char('.') + ext));
}

StoreResult<QString> FileStore::FileStreamSaveToFB(const QByteArray &content, const QString &ext)
{
    if (content.size() > MaxSize)
        return StoreError::failed(errTooBig());
    return save(content, fileBaseName(content, QLatin1Char('.') + ext));
}

StoreResult<QString> FileStore::save(const QByteArray &content, const QString &name)
{
    // Equal name means equal content: the stored row is kept. A row whose length differs is
    // damaged and gets the content again.
    QSqlQuery query;
    // Only the length is fetched, so a file that is already stored is not transferred back. The
    // name is quoted by m_db.q, which follows the server's backslash mode.
    if (!m_db.exec(query, QStringLiteral("SELECT LENGTH(`file`) FROM `files` WHERE `name`=") + m_db.q(name) +
                              QLatin1Char(';')))
        return serverFailure(errDelete());
    if (query.next()) {
        if (query.value(0).toLongLong() == content.size())
            return name;
        if (m_db.execute(QStringLiteral("UPDATE `files` SET `file`=:file WHERE `name`=:name;"),
                         {{QStringLiteral("name"), name}, {QStringLiteral("file"), content}}) < 0)
            return serverFailure(errUpload());
        return name;
    }
    // The name is derived from the content, so a duplicate key means a row holding the same bytes
    // now exists.
    if (m_db.execute(QStringLiteral("INSERT INTO `files` (`name`,`file`) VALUES(:name,:file);"),
                     {{QStringLiteral("name"), name}, {QStringLiteral("file"), content}}) < 0) {
        // Another workstation stored the same content a moment ago.
        if (m_db.lastNativeError() == ER_DUP_ENTRY)
            return name;
        return serverFailure(errUpload());
    }
    return name;
}

StoreResult<QByteArray> FileStore::FileGetByName(const QString &FileName)
{
    // A name of 10 characters or fewer is answered as not found without a query. Names made by
    // fileBaseName are always longer.
    if (FileName.size() <= 10)
        return QByteArray();
    QSqlQuery query;
    if (!m_db.exec(query, QStringLiteral("SELECT `file` FROM `files` WHERE `name`=") + m_db.q(FileName) +
                              QLatin1Char(';')))
        return serverFailure(errRead());
    // No row and an empty stored content both give an empty array.
    return query.next() ? query.value(0).toByteArray() : QByteArray();
}

StoreResult<> FileStore::FileGetByNameToFile(const QString &intFileName, const QString &extFilename)
{
    const StoreResult<QByteArray> content = FileGetByName(intFileName);
    if (!content)
        return serverFailure(errWrite());
    // When nothing is found, no file is created or truncated, and the call succeeds.
    if (content->isEmpty())
        return {};
    QFile out(extFilename);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return StoreError::failed(errWrite(), out.errorString());
    // 2.5 MiB of content is written as 1 MiB, 1 MiB and 0.5 MiB.
    for (qint64 pos = 0; pos < content->size(); pos += WriteBlock) {
        const qint64 n = std::min(WriteBlock, content->size() - pos);
        if (out.write(content->constData() + pos, n) != n)
            return StoreError::failed(errWrite(), out.errorString());
    }
    return {};
}

StoreResult<> FileStore::registerAttachment(int projectNo, const QString &fileBaseName, const QString &fileinfo)
{
    // execute() gives -1 on failure, so any count from zero up is success.
    return storeOk(m_db.execute(QStringLiteral("INSERT INTO `orv_files` (`project_no`,`filename`,`update`,`fileinfo`) "
                                               "VALUES(:project_no,:filename,now(),:fileinfo);"),
                                {{QStringLiteral("project_no"), projectNo},
                                 {QStringLiteral("filename"), fileBaseName},
                                 {QStringLiteral("fileinfo"), fileinfo}}) >= 0,
                   m_db);
}

FileStore::OutgoingNumber FileStore::suggestOutgoingNumber(const QDate &today)
{
    QSqlQuery query;
    // With no non-null numint, max is NULL, toInt() gives 0 and the suggestion is 1.
    if (m_db.exec(query, QStringLiteral("SELECT max(`numint`) as `mi` FROM `orv_files` WHERE `numint` IS NOT NULL;")) &&
        query.next())
        m_lastSuggested = query.value(0).toInt() + 1;
    return {m_lastSuggested,
            QString::number(m_lastSuggested) + QLatin1Char('/') + today.toString(QStringLiteral("MMyy"))};
}

FileStore::OutgoingNumber FileStore::acceptOutgoingNumber(const QString &edited, const OutgoingNumber &suggested)
{
    const QString text = edited.trimmed();
    bool ok = false;
    // " 12/ab " is trimmed to "12/ab" and gives {12, "12/ab"}. "12" gives {12, "12"}. "x/1" keeps
    // the suggestion.
    const int n = text.section(QLatin1Char('/'), 0, 0).toInt(&ok);
    if (!ok)
        return suggested;
    return {n, text};
}

StoreResult<> FileStore::registerDocument(int projectNo, const QString &fileBaseName, const QString &fileinfo,
                                          const OutgoingNumber &number)
{
    // tx rolls back in its destructor when commit is not reached, so a failed step leaves nothing
    // stored.
    Transaction tx(m_db);
    // The steps are chained with ||, so the UPDATE runs only after a successful INSERT, and commit
    // runs only after both.
    if (m_db.execute(QStringLiteral("INSERT INTO `orv_files` (`project_no`,`filename`,`update`,`fileinfo`,`num`,`numint`) "
                                    "VALUES(:project_no,:filename,now(),:fileinfo,:num,:numint);"),
                     {{QStringLiteral("project_no"), projectNo},
                      {QStringLiteral("filename"), fileBaseName},
                      {QStringLiteral("fileinfo"), fileinfo},
                      {QStringLiteral("num"), number.num},
                      {QStringLiteral("numint"), number.numint}}) < 0 ||
        m_db.execute(QStringLiteral("UPDATE `orv_files` SET `numint`=0 WHERE `numint`>:numint;"),
                     {{QStringLiteral("numint"), number.numint}}) < 0 ||
        !tx.commit())
        return StoreError::fromTransaction(m_db, tx);
    return {};
}
