/*
 * Reads, attaches, renames and deletes a project's rows in orv_files, copies stored files into a
 * per-user temporary folder for opening, and hands out outgoing document numbers. A number is
 * proposed as the highest registered numint plus one, but nothing reserves it.
 * registerGeneratedDocument takes a server lock named for this database, checks that a proposed
 * number is still above the highest, and stores every file of the document in one transaction
 * inside repeatOnConflict. The offer version is written with the first file and copied to the
 * others. The lock is a local object, so it is released only after that transaction has committed
 * or failed.
 */
#include "projectdocuments.h"

#include "failuretext.h"
#include "frmuniversal.h"
#include "offerversions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>
#include <QSqlRecord>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Numbering is one critical section for every workstation on this database: the check that a
// proposed number is still free and its registration happen under a lock of the server.
class NumberingLock
{
public:
    // The lock name carries an MD5 of the current database's name, so workstations working on
    // another database of the same server use a different lock. GET_LOCK waits up to WaitSeconds
    // and answers 1 when the lock is taken and 0 on timeout.
    explicit NumberingLock(TfrmUniversal &db) : m_db(db)
    {
        const QVariant got = m_db.scalar(QStringLiteral("SELECT GET_LOCK(CONCAT('solvera_numbering_', MD5(DATABASE())), :wait);"),
                                         {{QStringLiteral("wait"), WaitSeconds}});
        m_held = got.toInt() == 1;
        // No answer at all is the server's failure, not another user's lock.
        if (!got.isValid())
            m_error = failureText(m_db);
        else if (!m_held)
            m_error = QStringLiteral("Нумерация документов занята другим пользователем. Повторите попытку.");
    }
    // The lock is released only when this object took it; a failed attempt releases nothing.
    ~NumberingLock()
    {
        if (m_held)
            m_db.scalar(QStringLiteral("SELECT RELEASE_LOCK(CONCAT('solvera_numbering_', MD5(DATABASE())));"));
    }
    NumberingLock(const NumberingLock &) = delete;
    NumberingLock &operator=(const NumberingLock &) = delete;

    bool held() const { return m_held; }
    QString error() const { return m_error; }

    // How long a second workstation waits before it reports that numbering is busy.
    static constexpr int WaitSeconds = 10;

private:
    TfrmUniversal &m_db;
    bool m_held = false;
    QString m_error;
};

// The highest integer number registered; 0 when there is none, nullopt when the query failed.
std::optional<int> highestNumber(TfrmUniversal &db)
{
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT max(`numint`) as `mi` FROM `orv_files` WHERE `numint` IS NOT NULL;")) || !q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

} // namespace

StoreResult<QList<ProjectFile>> readProjectFiles(TfrmUniversal &db, int projectNo)
{
    QSqlQuery q;
    // The LEFT JOIN sets has_version to 1 only when a snapshot row exists for the file. Sorting by
    // rec_no after update puts the later row first among files stored in the same second.
    if (!db.exec(q, QStringLiteral("SELECT f.*,s.`file_rec_no` IS NOT NULL AS `has_version` FROM `orv_files` f "
                                   "LEFT JOIN `orv_file_snapshots` s ON s.`file_rec_no`=f.`rec_no` "
                                   "WHERE f.`project_no`=:n ORDER BY f.`update` DESC,f.`rec_no` DESC;"),
                 {{QStringLiteral("n"), projectNo}}))
        return StoreError::fromDb(db);
    const QSqlRecord r = q.record();
    // Column positions are looked up once by name, so the row loop does not depend on the order of
    // the columns in orv_files.
    const int recNo = r.indexOf(QStringLiteral("rec_no")), num = r.indexOf(QStringLiteral("num")),
              update = r.indexOf(QStringLiteral("update")), fileinfo = r.indexOf(QStringLiteral("fileinfo")),
              filename = r.indexOf(QStringLiteral("filename")), hasVersion = r.indexOf(QStringLiteral("has_version"));
    QList<ProjectFile> files;
    while (q.next())
        files.append({q.value(recNo).toInt(), q.value(num).toString(), q.value(update).toDateTime(),
                      q.value(fileinfo).toString(), q.value(filename).toString(), q.value(hasVersion).toInt() != 0});
    return files;
}

StoreResult<QString> attachProjectFile(TfrmUniversal &db, int projectNo, const QString &path)
{
    // Storing the content and registering it share one transaction, so a failure in either leaves
    // nothing behind; the whole attempt is made again on conflict.
    return db.repeatOnConflict([&]() -> StoreResult<QString> {
        Transaction tx(db);
        FileStore store(db);
        const StoreResult<QString> name = store.FileSaveToFB(path);
        if (!name)
            return name;
        // The description is the file's name on disk, without its folder.
        if (!store.registerAttachment(projectNo, *name, QFileInfo(path).fileName()) || !tx.commit())
            return StoreError::fromTransaction(db, tx);
        return name;
    });
}

StoreResult<> renameProjectFile(TfrmUniversal &db, int recNo, const QString &before, const QString &after)
{
    // The row is written only while fileinfo still equals before. When the text is unchanged, no
    // column is passed to set.
    return updateIfUnchanged(db, QStringLiteral("orv_files"), QStringLiteral("rec_no"), recNo,
                             {{QStringLiteral("fileinfo"), before}},
                             after == before ? QVariantMap() : QVariantMap{{QStringLiteral("fileinfo"), after}});
}

StoreResult<> deleteProjectFile(TfrmUniversal &db, int recNo)
{
    return storeOk(db.execute(QStringLiteral("DELETE FROM `orv_files` WHERE `rec_no`=:k;"), {{QStringLiteral("k"), recNo}}) >= 0,
                   db);
}

QString documentTempFolder()
{
#ifdef Q_OS_UNIX
    // One folder per account, for example "/solvera-1000" under the temporary path for uid 1000;
    // on other systems the temporary path is used as it is.
    return QDir::tempPath() + QStringLiteral("/solvera-") + QString::number(::getuid());
#else
    return QDir::tempPath();
#endif
}

StoreResult<QString> copyToTempFolder(TfrmUniversal &db, const QString &filename)
{
    const auto failed = [](const QString &why) { return StoreError::failed(why); };
    // Only the last path component is used. An empty name, "." or ".." returns an empty path with
    // no error, the same as nothing to write.
    const QString base = QFileInfo(filename).fileName();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QString();
    const QString folder = documentTempFolder();
    QDir().mkpath(folder);
    // The folder is restricted to its owner even when it already existed before mkpath.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QFileInfo info(folder);
#ifdef Q_OS_UNIX
    // The folder's name can be predicted from the uid, so one that is a symlink, not a folder, or
    // owned by another account is refused.
    if (info.isSymLink() || !info.isDir() || info.ownerId() != ::getuid())
        return failed(QStringLiteral("Временная папка недоступна: ") + folder);
#else
    if (!info.isDir())
        return failed(QStringLiteral("Временная папка недоступна: ") + folder);
#endif
    const QString target = folder + QLatin1Char('/') + base;
    // An older copy is removed first, and a copy that cannot be removed stops the call.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return failed(QStringLiteral("Не удалось заменить файл ") + target);
    FileStore store(db);
    const StoreResult<QByteArray> read = store.FileGetByName(filename);
    if (!read)
        return read.error();
    const QByteArray &content = *read;
    // Empty content writes nothing and returns an empty path; by this point any older copy has
    // already been removed.
    if (content.isEmpty())
        return QString();
    // QSaveFile writes to a temporary file and renames it only on commit, so a failed write leaves
    // no partial file under target.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit())
        return failed(QStringLiteral("Не удалось записать файл ") + target + QStringLiteral(": ") + out.errorString());
    return target;
}

QString managerUserName(TfrmUniversal &db, const QString &manager)
{
    // Matches either the login name or the full name. An exact login match sorts first, then the
    // lowest rec_no wins. When nothing is found, or the login is empty, the given text is returned
    // unchanged.
    const QVariant name = db.scalar(QStringLiteral("SELECT `username` FROM `orv_users` WHERE `username`=:m OR `user_fio`=:m "
                                                   "ORDER BY `username`=:m DESC,`rec_no` LIMIT 1;"),
                                    {{QStringLiteral("m"), manager}});
    return name.isValid() && !name.toString().isEmpty() ? name.toString() : manager;
}

QString outgoingNumberText(int numint, const QDate &today)
{
    // numint 42 gives "42/" followed by the two-digit month and the two-digit year of today.
    return QString::number(numint) + QLatin1Char('/') + today.toString(QStringLiteral("MMyy"));
}

StoreResult<DocumentNumber> nextOutgoingNumber(TfrmUniversal &db, const QDate &today)
{
    const std::optional<int> highest = highestNumber(db);
    if (!highest)
        return StoreError::fromDb(db);
    // Only a proposal: another workstation can register the same number before this one is
    // registered, which registerGeneratedDocument checks again.
    return DocumentNumber{DocumentNumber::Source::Proposed, *highest + 1, outgoingNumberText(*highest + 1, today)};
}

DocumentNumber acceptedNumber(const QString &typed, const DocumentNumber &proposed)
{
    // When the parsed text equals the proposal, the proposal itself is returned, so its free check
    // still runs at registration. Any other result is marked Typed and is registered without that
    // check.
    const FileStore::OutgoingNumber n = FileStore::acceptOutgoingNumber(typed, {proposed.numint, proposed.num});
    if (n.numint == proposed.numint && n.num == proposed.num)
        return proposed;
    return {DocumentNumber::Source::Typed, n.numint, n.num};
}

StoreResult<DocumentRegistration> registerGeneratedDocument(TfrmUniversal &db, int projectNo,
                                                            const QList<GeneratedFile> &files, const QString &fileinfo,
                                                            const DocumentNumber &number, const QDate &today,
                                                            const OfferVersion *version)
{
    // The lock is held from the check through the storing transaction, so checking and registering
    // form one critical section for every workstation.
    const NumberingLock lock(db);
    if (!lock.held())
        return StoreError::failed(lock.error());
    // Only proposed numbers are checked. Typed ones are kept as typed, and None registers no
    // number.
    if (number.source == DocumentNumber::Source::Proposed) {
        const std::optional<int> highest = highestNumber(db);
        if (!highest)
            return StoreError::fromDb(db);
        // Example: 42 was proposed and meanwhile another workstation registered 42, so highest is
        // 42 ≥ 42. The result is NumberTaken offering 43, and nothing is stored.
        if (*highest >= number.numint) {
            DocumentRegistration taken;
            taken.status = DocumentRegistration::Status::NumberTaken;
            taken.freeNumber = {DocumentNumber::Source::Proposed, *highest + 1, outgoingNumberText(*highest + 1, today)};
            return taken;
        }
    }
    return db.repeatOnConflict([&]() -> StoreResult<DocumentRegistration> {
        Transaction tx(db);
        FileStore store(db);
        // names and firstRecNo are local to the lambda, so each repeated attempt starts without
        // the previous attempt's files.
        QStringList names;
        int firstRecNo = 0;
        for (const GeneratedFile &file : files) {
            const StoreResult<QString> saved = store.FileStreamSaveToFB(file.content, file.ext);
            if (!saved)
                return saved.error();
            const QString &name = *saved;
            // Every format of the document carries its one number.
            const StoreResult<> registered =
                number.source == DocumentNumber::Source::None
                    ? store.registerAttachment(projectNo, name, fileinfo)
                    : store.registerDocument(projectNo, name, fileinfo, {number.numint, number.num});
            if (!registered)
                return StoreError::fromTransaction(db, tx);
            if (version) {
                // Read right after registering, before writeVersion or copyVersion can insert
                // anything else on this connection.
                const QVariant recNo = db.scalar(QStringLiteral("SELECT LAST_INSERT_ID()"));
                if (!recNo.isValid())
                    return StoreError::fromTransaction(db, tx);
                // The first file gets the version, the other formats a copy the server makes.
                const StoreResult<> kept = firstRecNo == 0 ? writeVersion(db, recNo.toInt(), *version)
                                                           : copyVersion(db, firstRecNo, recNo.toInt());
                if (!kept)
                    return kept.error();
                // Set only after the first version was written, so every later file copies the
                // version from that first row.
                if (firstRecNo == 0)
                    firstRecNo = recNo.toInt();
            }
            names.append(name);
        }
        if (!tx.commit())
            return StoreError::fromTransaction(db, tx);
        DocumentRegistration stored;
        stored.filenames = names;
        // With an empty file list nothing is stored, the transaction still commits, and filename
        // is empty.
        stored.filename = names.value(0);
        return stored;
    });
}

StoreResult<DocumentRegistration> registerGeneratedDocument(TfrmUniversal &db, int projectNo, const QByteArray &content,
                                                            const QString &ext, const QString &fileinfo,
                                                            const DocumentNumber &number, const QDate &today)
{
    // One file, registered with no offer version.
    return registerGeneratedDocument(db, projectNo, QList<GeneratedFile>{{content, ext}}, fileinfo, number, today);
}
