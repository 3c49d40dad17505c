/*
 * Checks FileStore, which keeps file contents in the `files` table under a name built from the
 * uppercase MD5 hex of the content and the original last extension, with its case kept. init()
 * gives each slot a new TestDatabase and a FileStore bound to its connection, and cleanup() drops
 * both. Source files are written into one temporary directory. Results are StoreResult values,
 * flattened by named() and content() into comparable text. The slots cover naming and
 * deduplication, repair of a damaged row, the size limit, empty files, the message for each
 * failing step, and rows in orv_files for attachments and numbered outgoing documents.
 */
#include "filestore.h"
#include "servicerecorder.h"
#include "testdb.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

class TestFileStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    // Holds a reference to t's connection, so cleanup() must reset it before t.
    std::unique_ptr<FileStore> fs;
    // One directory for the whole run, shared by every slot; names written twice are overwritten.
    QTemporaryDir dir;

    TfrmUniversal &db() { return t->db(); }
    int files() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM `files`")).toInt(); }

    // Returns the written path, or an empty string if the file could not be opened or written in
    // full.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return {};
        return path;
    }

    // The stored name, or the message of the failure.
    static QString named(const StoreResult<QString> &saved) { return saved ? *saved : saved.error().message(); }
    // "(failed)" marks a failure so it cannot be mistaken for empty content.
    static QByteArray content(const StoreResult<QByteArray> &read) { return read.valueOr(QByteArray("(failed)")); }

private Q_SLOTS:
    void init()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        // Built only after REQUIRE_DB, on the connection of this slot's database.
        fs = std::make_unique<FileStore>(db());
    }
    void cleanup()
    {
        fs.reset();
        t.reset();
    }

    void nameIsUpperHexDigestPlusExtension()
    {
        const QString md5 = QString::fromLatin1(QCryptographicHash::hash("abc", QCryptographicHash::Md5).toHex().toUpper());
        // Pins the digest of "abc" so a wrong hash or the wrong case shows here, not only in the
        // names below.
        QCOMPARE(md5, QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
        QCOMPARE(named(fs->FileSaveToFB(writeFile(QStringLiteral("Договор.PDF"), "abc"))), md5 + QStringLiteral(".PDF"));
        // Only the last extension is kept: "archive.tar.gz" gives the digest plus ".gz".
        QCOMPARE(named(fs->FileSaveToFB(writeFile(QStringLiteral("archive.tar.gz"), "abc"))), md5 + QStringLiteral(".gz"));
        QCOMPARE(named(fs->FileStreamSaveToFB(QByteArray("abc"), QStringLiteral("pdf"))), md5 + QStringLiteral(".pdf"));
        // ".PDF" and ".pdf" are different names, kept apart by the key.
        QCOMPARE(files(), 3);
        // No extension: still a stored file, not an error.
        const QString bare = named(fs->FileSaveToFB(writeFile(QStringLiteral("Makefile"), "abc")));
        QCOMPARE(bare, md5);
        QCOMPARE(QString::fromLatin1(content(fs->FileGetByName(bare))), QStringLiteral("abc"));
    }

    void sameContentTwiceIsOneRow()
    {
        const QString path = writeFile(QStringLiteral("a.docx"), "content");
        const QString first = named(fs->FileSaveToFB(path));
        // Saving the same path again, or another file with the same content and extension, returns
        // the first name and adds no row.
        QCOMPARE(named(fs->FileSaveToFB(path)), first);
        QCOMPARE(named(fs->FileSaveToFB(writeFile(QStringLiteral("copy.docx"), "content"))), first);
        QCOMPARE(files(), 1);

        const QString odt = named(fs->FileSaveToFB(writeFile(QStringLiteral("a.odt"), "content")));
        // Same content with another extension: the same 32-character digest, but a new name and a
        // second row.
        QCOMPARE(odt.left(32), first.left(32));
        QCOMPARE(files(), 2);
    }

    void damagedRowIsRepaired()
    {
        const QString name = named(fs->FileStreamSaveToFB(QByteArray("full content"), QStringLiteral("txt")));
        // Overwrites the stored bytes so the row no longer matches its name.
        QCOMPARE(db().execute(QStringLiteral("UPDATE `files` SET `file`='cut'")), 1);
        // Saving the same content again returns the same name and puts the full content back into
        // the row.
        QCOMPARE(named(fs->FileStreamSaveToFB(QByteArray("full content"), QStringLiteral("txt"))), name);
        QCOMPARE(content(fs->FileGetByName(name)), QByteArray("full content"));
    }

    void sizeLimit()
    {
        // Exactly MaxSize bytes, the largest size accepted.
        QByteArray big(FileStore::MaxSize, '\0');
        for (qsizetype i = 0; i < big.size(); i += 4096)
            big[i] = char(i / 4096);
        const QString name = named(fs->FileSaveToFB(writeFile(QStringLiteral("exact.bin"), big)));
        // 36 characters: 32 hex digits plus ".bin".
        QVERIFY2(name.size() == 36, qPrintable(name));
        const QString out = dir.filePath(QStringLiteral("back.bin"));
        QVERIFY(fs->FileGetByNameToFile(name, out).ok());
        QFile back(out);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QVERIFY(back.readAll() == big);

        // One byte over the limit is refused both from a file and from a stream, and files() stays
        // 1.
        big.append('x');
        QCOMPARE(named(fs->FileSaveToFB(writeFile(QStringLiteral("over.bin"), big))), QStringLiteral("Большой размер файла"));
        QBuffer stream(&big);
        QCOMPARE(named(fs->FileStreamSaveToFB(stream, QStringLiteral("bin"))), QStringLiteral("Большой размер файла"));
        QCOMPARE(files(), 1);
    }

    void emptyFile()
    {
        // An empty file is still stored, and the name it gets is fixed.
        const QString name = named(fs->FileSaveToFB(writeFile(QStringLiteral("empty.txt"), QByteArray())));
        QCOMPARE(name, QStringLiteral("D41D8CD98F00B204E9800998ECF8427E.txt"));
        QCOMPARE(files(), 1);
        QVERIFY(content(fs->FileGetByName(name)).isEmpty());
        const QString out = dir.filePath(QStringLiteral("empty-back.txt"));
        QVERIFY(fs->FileGetByNameToFile(name, out).ok());
        // Fetching empty content to a file succeeds but creates no file at the target.
        QVERIFY(!QFile::exists(out));
    }

    void errors()
    {
        ServiceRecorder recorder;
        QCOMPARE(named(fs->FileSaveToFB(dir.filePath(QStringLiteral("missing.pdf")))), QStringLiteral("Не удалось получить доступ к файлу"));

        // Short names never reach the database: with the link closed and unreachable they still
        // give an empty content, not a failure.
        ConnectionParams gone = t->params();
        // Port 1 makes the connection unreachable for the checks below.
        gone.Port = 1;
        db().setParams(gone);
        QVERIFY(content(fs->FileGetByName(QString())).isEmpty());
        // A ten-character name comes back empty and without an error.
        QVERIFY(content(fs->FileGetByName(QStringLiteral("0123456789"))).isEmpty());
        QVERIFY(fs->FileGetByNameToFile(QStringLiteral("0123456789"), dir.filePath(QStringLiteral("x"))).ok());

        // Eleven characters is long enough to be looked up, so with the link down it fails with
        // errRead and keeps the server's text.
        const StoreResult<QByteArray> unread = fs->FileGetByName(QStringLiteral("0123456789A.pdf"));
        QCOMPARE(unread.error().message(), FileStore::errRead());
        QVERIFY(!unread.error().serverText().isEmpty());
        // With the link down a save reports the delete message, not the load one.
        QCOMPARE(named(fs->FileStreamSaveToFB(QByteArray("x"), QStringLiteral("pdf"))), QStringLiteral("Не удалось удалить файл из базы"));
        db().setParams(t->params());

        QVERIFY(db().execute(QStringLiteral("CREATE TRIGGER `no_files` BEFORE INSERT ON `files` FOR EACH ROW "
                                            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='refused'")) >= 0);
        // The trigger refuses the insert, which gives the load message.
        QCOMPARE(named(fs->FileStreamSaveToFB(QByteArray("y"), QStringLiteral("pdf"))), QStringLiteral("Не удалось загрузить файл в базу"));

        // fileBaseName needs no database, so it gives the expected name for "stored" with ".txt"
        // before the save.
        const QString name = FileStore::fileBaseName("stored", QStringLiteral(".txt"));
        QVERIFY(db().execute(QStringLiteral("DROP TRIGGER `no_files`")) >= 0);
        QCOMPARE(named(fs->FileStreamSaveToFB(QByteArray("stored"), QStringLiteral("txt"))), name);
        // Writing into a folder that does not exist fails with errWrite.
        QCOMPARE(fs->FileGetByNameToFile(name, dir.filePath(QStringLiteral("no/such/folder/x.txt"))).error().message(),
                 FileStore::errWrite());
        // The store tells nothing itself: the window shows the result.
        QVERIFY(recorder.messages.isEmpty());
    }

    void attachmentRegistered()
    {
        const QString name = named(fs->FileStreamSaveToFB(QByteArray("scan"), QStringLiteral("jpg")));
        // Registering an attachment adds an orv_files row for project 5 with the stored name, the
        // name shown to the user, a timestamp, and no outgoing number.
        QVERIFY(fs->registerAttachment(5, name, QStringLiteral("Скан паспорта.jpg")).ok());
        QSqlQuery q;
        QVERIFY(db().exec(q, QStringLiteral("SELECT `project_no`,`filename`,`fileinfo`,`update`,`num`,`numint` FROM `orv_files`")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 5);
        QCOMPARE(q.value(1).toString(), name);
        QCOMPARE(q.value(2).toString(), QStringLiteral("Скан паспорта.jpg"));
        QVERIFY(q.value(3).toDateTime().isValid());
        QVERIFY(q.value(4).isNull() && q.value(5).isNull());
    }

    void outgoingNumbers()
    {
        // An outgoing number has the form n/MMYY; the first of March 2021 is 1/0321.
        const QDate march21(2021, 3, 15);
        auto first = fs->suggestOutgoingNumber(march21);
        QCOMPARE(first.numint, 1);
        QCOMPARE(first.num, QStringLiteral("1/0321"));

        for (int n = 1; n <= 12; ++n)
            QVERIFY(fs->registerDocument(1, QStringLiteral("X.pdf"), QStringLiteral("Договор"),
                                         {n, QStringLiteral("%1/0321").arg(n)})
                        .ok());
        const auto suggested = fs->suggestOutgoingNumber(march21);
        QCOMPARE(suggested.num, QStringLiteral("13/0321"));

        // The typed text is trimmed; its leading digits give numint 7, and the suffix stays in
        // num.
        const auto seven = FileStore::acceptOutgoingNumber(QStringLiteral("  7/0321-ДС "), suggested);
        QCOMPARE(seven.numint, 7);
        QCOMPARE(seven.num, QStringLiteral("7/0321-ДС"));
        QVERIFY(fs->registerDocument(2, QStringLiteral("Y.pdf"), QStringLiteral("Счёт"), seven).ok());

        // After 7 is registered again, the rows that held 8 to 12 have numint 0, while their num
        // text stays (the twelfth row still reads 12/0321).
        QCOMPARE(db().scalar(QStringLiteral("SELECT GROUP_CONCAT(`numint` ORDER BY `rec_no`) FROM `orv_files`")).toString(),
                 QStringLiteral("1,2,3,4,5,6,7,0,0,0,0,0,7"));
        QCOMPARE(db().scalar(QStringLiteral("SELECT `num` FROM `orv_files` ORDER BY `rec_no` LIMIT 11,1")).toString(),
                 QStringLiteral("12/0321"));
        // So the next suggestion is 8, one above the highest numint left.
        QCOMPARE(fs->suggestOutgoingNumber(march21).numint, 8);

        // Text without digits, like "б/н", keeps the suggested number.
        QCOMPARE(FileStore::acceptOutgoingNumber(QStringLiteral("б/н"), suggested).num, suggested.num);
        QCOMPARE(FileStore::acceptOutgoingNumber(QStringLiteral("42"), suggested).numint, 42);

        // A failed query keeps the previous suggestion.
        QVERIFY(db().execute(QStringLiteral("RENAME TABLE `orv_files` TO `orv_files_old`")) >= 0);
        // When the lookup fails because the table is gone, the previous suggestion, 8, is
        // returned.
        QCOMPARE(fs->suggestOutgoingNumber(march21).numint, 8);
    }
};

QTEST_GUILESS_MAIN(TestFileStore)
#include "tst_filestore.moc"
