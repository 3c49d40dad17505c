/*
 * Tests the project document functions against a fresh database per test: accepting or replacing a
 * proposed outgoing number, registering generated documents while another connection numbers at
 * the same time, attaching, deleting and renaming project files, temporary copies, looking up a
 * manager, and template storage. init builds a TestDatabase before every test except the two
 * table-driven ones, and cleanup destroys it, so no rows carry over between tests. Where a second
 * workstation is needed, a test opens a second connection to the same database, or runs threads
 * that each open their own TfrmUniversal.
 */
#include "documenttemplates.h"
#include "projectdocuments.h"
#include "testdb.h"
#include "testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

using Source = DocumentNumber::Source;

// Runs a one-value query and returns it as an int; the tests use it for COUNT and max results.
int count(TfrmUniversal &db, const QString &sql)
{
    return db.scalar(sql).toInt();
}

} // namespace

// Owns the database of the current test in t; db() dereferences t, so it may only be used in tests
// for which init created one.
class TestProjectDocuments : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    // t is null in acceptedNumbers and defaultFormats, so those tests must never call this.
    TfrmUniversal &db() { return t->db(); }

    // What a registration came to: its status, or -1 when it failed.
    static int statusOf(const StoreResult<DocumentRegistration> &r) { return r ? int(r->status) : -1; }

private Q_SLOTS:
    // Runs before each test function; the two table-driven tests are skipped here so they also run
    // where no database server is reachable.
    void init()
    {
        // The tables of cases need no database.
        const QByteArray test = QTest::currentTestFunction();
        // Matches on the test function's name, so renaming either of those tests means updating
        // this check.
        if (test == "acceptedNumbers" || test == "defaultFormats")
            return;
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
    }
    // Runs after each test, so its connections close and the next test starts from an empty
    // database.
    void cleanup() { t.reset(); }

    // Each row passes the typed text against the same proposal {Proposed, 5, "5/0124"}; text equal
    // to the proposal after trimming stays Proposed, a different number becomes Typed, and text
    // with no number keeps the proposal.
    void acceptedNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("numint");
        QTest::addColumn<QString>("num");
        QTest::newRow("proposal unchanged") << " 5/0124 " << int(Source::Proposed) << 5 << "5/0124";
        QTest::newRow("typed on purpose") << "7/0124" << int(Source::Typed) << 7 << "7/0124";
        QTest::newRow("number alone") << "42" << int(Source::Typed) << 42 << "42";
        QTest::newRow("no number keeps the proposal") << "б/н" << int(Source::Proposed) << 5 << "5/0124";
        QTest::newRow("empty keeps the proposal") << "" << int(Source::Proposed) << 5 << "5/0124";
    }
    void acceptedNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(int, source);
        QFETCH(int, numint);
        QFETCH(QString, num);
        // acceptedNumber returns either the proposal or a Typed number parsed from the text; the
        // three fields are compared separately.
        const DocumentNumber n = acceptedNumber(typed, {Source::Proposed, 5, QStringLiteral("5/0124")});
        QCOMPARE(int(n.source), source);
        QCOMPARE(n.numint, numint);
        QCOMPARE(n.num, num);
    }

    void proposedNumberTakenElsewhereIsOfferedTheNextFree()
    {
        const QDate jan24(2024, 1, 15);
        auto other = t->secondConnection();
        // The table is empty, so the first proposal carries numint 1.
        QCOMPARE(nextOutgoingNumber(db(), jan24)->num, QStringLiteral("1/0124"));

        // Both workstations were proposed 1; the other one stores first.
        const DocumentNumber mine = *nextOutgoingNumber(db(), jan24);
        const DocumentNumber theirs = *nextOutgoingNumber(*other, jan24);
        const StoreResult<DocumentRegistration> first =
            registerGeneratedDocument(*other, 10, "their pdf", QStringLiteral("pdf"), QStringLiteral("КП"), theirs, jan24);
        QCOMPARE(statusOf(first), int(DocumentRegistration::Status::Stored));

        // Registering my copy of number 1 finds it already stored, so it comes back NumberTaken
        // with the next free number instead of a stored row.
        const StoreResult<DocumentRegistration> taken =
            registerGeneratedDocument(db(), 11, "my pdf", QStringLiteral("pdf"), QStringLiteral("КП"), mine, jan24);
        QCOMPARE(statusOf(taken), int(DocumentRegistration::Status::NumberTaken));
        QCOMPARE(taken->freeNumber.num, QStringLiteral("2/0124"));
        // Nothing of mine was stored.
        QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(*) FROM `orv_files` WHERE `project_no`=11")), 0);
        // Only the other workstation's content reached `files`.
        QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(*) FROM `files`")), 1);

        // Retrying with the offered free number stores normally.
        const StoreResult<DocumentRegistration> stored = registerGeneratedDocument(db(), 11, "my pdf", QStringLiteral("pdf"),
                                                                      QStringLiteral("КП"), taken->freeNumber, jan24);
        QCOMPARE(statusOf(stored), int(DocumentRegistration::Status::Stored));
        // The stored name comes from the content and the extension, as FileStore::fileBaseName
        // builds it.
        QCOMPARE(stored->filename, FileStore::fileBaseName("my pdf", QStringLiteral(".pdf")));
        // One row carries num, numint, the document kind passed as fileinfo, and the stored name.
        QCOMPARE(db().scalar(QStringLiteral("SELECT CONCAT(`num`,'|',`numint`,'|',`fileinfo`,'|',`filename`) FROM `orv_files` "
                                            "WHERE `project_no`=11"))
                     .toString(),
                 QStringLiteral("2/0124|2|КП|") + stored->filename);

        // A number typed on purpose is kept even when it is in use, and numbering continues from it.
        const StoreResult<DocumentRegistration> typed = registerGeneratedDocument(
            *other, 10, "typed", QStringLiteral("odt"), QStringLiteral("Договор"), {Source::Typed, 1, QStringLiteral("1/0124-Д")}, jan24);
        // A Typed number is stored even though numint 1 is already used.
        QCOMPARE(statusOf(typed), int(DocumentRegistration::Status::Stored));
        QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(*) FROM `orv_files` WHERE `numint`=1")), 2);
        QCOMPARE(count(db(), QStringLiteral("SELECT `numint` FROM `orv_files` WHERE `num`='2/0124'")), 0);
        QCOMPARE(nextOutgoingNumber(db(), jan24)->numint, 2);
    }

    void documentWithoutNumberLeavesNumberingAlone()
    {
        // Two numbered documents, the highest being 9.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_files` (`project_no`,`filename`,`num`,`numint`) VALUES "
                                            "(1,'A.pdf','5/0124',5),(1,'B.pdf','9/0124',9)"))
                == 2);
        // The default DocumentNumber carries no number, and no date is passed.
        const StoreResult<DocumentRegistration> r = registerGeneratedDocument(db(), 2, "spec", QStringLiteral("pdf"),
                                                                 QStringLiteral("Спецификация"), {});
        QCOMPARE(statusOf(r), int(DocumentRegistration::Status::Stored));
        // The unnumbered document is stored with NULL in both `num` and `numint`.
        QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(*) FROM `orv_files` WHERE `project_no`=2 AND `num` IS NULL AND `numint` IS NULL")), 1);
        // Still 9: the unnumbered document took no number.
        QCOMPARE(count(db(), QStringLiteral("SELECT max(`numint`) FROM `orv_files`")), 9);
    }

    // Two workstations numbering at full speed at the same time: every proposal that another took
    // meanwhile is refused, so no number is registered twice.
    void twoConnectionsNumberingAtOnce()
    {
        // Documents each thread must store; the counts checked at the end are twice this.
        constexpr int PerWorkstation = 8;
        // Atomic because both threads increment it.
        std::atomic<int> refused = 0;
        // Copied before the threads start; each thread opens its own connection from these
        // parameters, because a Qt SQL connection may only be used in the thread that created it.
        const ConnectionParams params = t->params();
        const auto workstation = [&](const QString &name) {
            // name is captured by value; params, refused and PerWorkstation are captured by
            // reference and stay alive because the test waits for both threads.
            return QThread::create([&, name] {
                TfrmUniversal conn(name);
                conn.setParams(params);
                // A thread that cannot connect simply ends, and the row counts below then fail.
                if (!conn.DBConnected())
                    return;
                // i advances only after a document is stored, so a thread ends with exactly
                // PerWorkstation rows unless an error ends it early.
                for (int i = 0; i < PerWorkstation;) {
                    StoreResult<DocumentNumber> n = nextOutgoingNumber(conn);
                    if (!n)
                        return;
                    // Content differs per thread and per iteration, so no two registrations share
                    // one stored file.
                    const QByteArray content = (name + QString::number(i)).toUtf8();
                    for (;;) {
                        // Registers under project 1, with the document kind set to the thread's
                        // name.
                        const StoreResult<DocumentRegistration> r = registerGeneratedDocument(conn, 1, content, QStringLiteral("pdf"), name, *n);
                        if (!r)
                            return;
                        // Another thread stored this number meanwhile: retry with the number it
                        // offers, as many times as needed.
                        if (r->status == DocumentRegistration::Status::NumberTaken) {
                            ++refused;
                            n = r->freeNumber;
                            continue;
                        }
                        break;
                    }
                    ++i;
                }
            });
        };
        // The unique_ptrs own the threads and delete them when the test ends.
        std::unique_ptr<QThread> a(workstation(QStringLiteral("ws_a"))), b(workstation(QStringLiteral("ws_b")));
        a->start();
        b->start();
        // A wait that times out after 60 s fails the test.
        QVERIFY(a->wait(60000));
        QVERIFY(b->wait(60000));
        // With 8 per thread: 16 rows, 16 distinct numints and a maximum of 16, so the numbers form
        // a gapless 1 to 16.
        QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(*) FROM `orv_files`")), 2 * PerWorkstation);
        QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(DISTINCT `numint`) FROM `orv_files`")), 2 * PerWorkstation);
        QCOMPARE(count(db(), QStringLiteral("SELECT max(`numint`) FROM `orv_files`")), 2 * PerWorkstation);
        // Only logged, since how many proposals collide depends on thread timing.
        qInfo("proposals refused because the other workstation took them: %d", int(refused));
    }

    void attachingFiles()
    {
        QTemporaryDir dir;
        const QString offer = writeFile(dir.filePath(QStringLiteral("Предложение.docx")), "offer");
        const QString bare = writeFile(dir.filePath(QStringLiteral("README")), "no extension");
        // One byte over FileStore::MaxSize.
        const QString big = writeFile(dir.filePath(QStringLiteral("big.bin")), QByteArray(FileStore::MaxSize + 1, 'x'));

        // The same file twice: two entries, one stored file.
        const StoreResult<QString> first = attachProjectFile(db(), 3, offer);
        QVERIFY2(first.ok(), qPrintable(first.errorText()));
        // The second attach returns the same stored name: identical content is kept once.
        QCOMPARE(attachProjectFile(db(), 3, offer).valueOr({}), *first);
        QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(*) FROM `files`")), 1);
        const auto files = readProjectFiles(db(), 3);
        QCOMPARE(files->size(), 2);
        QCOMPARE(files->first().fileinfo, QStringLiteral("Предложение.docx"));
        // Ordered by rec_no, since both entries can carry the same timestamp.
        QVERIFY(files->first().rec_no > files->last().rec_no); // newest first, also within one second
        // An attached file carries no outgoing number.
        QVERIFY(files->first().num.isEmpty());

        // Without an extension: kept under the bare content name.
        QCOMPARE(attachProjectFile(db(), 3, bare).valueOr({}), FileStore::fileBaseName("no extension", QString()));

        // Too big, unreadable: the store's reason, nothing registered.
        QCOMPARE(attachProjectFile(db(), 3, big).errorText(), FileStore::errTooBig());
        QCOMPARE(attachProjectFile(db(), 3, dir.filePath(QStringLiteral("missing"))).errorText(), FileStore::errNoAccess());
        // The two entries for the offer plus the README.
        QCOMPARE(readProjectFiles(db(), 3)->size(), 3);

        // Deleting one project's entry leaves another project's entry of the same file and the content.
        QVERIFY(attachProjectFile(db(), 4, offer).ok());
        // Deletes the newest entry of project 3, found by its rec_no.
        QVERIFY(deleteProjectFile(db(), files->first().rec_no).ok());
        QCOMPARE(readProjectFiles(db(), 4)->size(), 1);
        // The stored content is still there under its name.
        QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(*) FROM `files` WHERE `name`='%1'").arg(*first)), 1);

        // The description is written over the one the user saw.
        const int row = readProjectFiles(db(), 4)->first().rec_no;
        // The rename succeeds only while the stored description still equals the old text passed
        // in.
        QVERIFY(renameProjectFile(db(), row, QStringLiteral("Предложение.docx"), QStringLiteral("КП для ГКБ")).ok());
        // The description is now the new text, so a rename based on the old one is refused as
        // Conflict.
        QCOMPARE(renameProjectFile(db(), row, QStringLiteral("Предложение.docx"), QStringLiteral("другое")).status(),
                 StoreStatus::Conflict);
        QCOMPARE(readProjectFiles(db(), 4)->first().fileinfo, QStringLiteral("КП для ГКБ"));
    }

    void temporaryCopies()
    {
        QTemporaryDir tmp;
        // QDir::tempPath honours TMPDIR on Unix, so documentTempFolder is placed inside this
        // temporary directory.
        qputenv("TMPDIR", tmp.path().toUtf8());
        FileStore store(db());
        // Stores the content and returns its stored name, or an empty name on failure.
        const QString name = store.FileStreamSaveToFB(QByteArray("%PDF document"), QStringLiteral("pdf")).valueOr({});

        const QString path = copyToTempFolder(db(), name).valueOr({});
        QCOMPARE(path, documentTempFolder() + QLatin1Char('/') + name);
        QVERIFY(path.startsWith(tmp.path()));
        // The folder grants no group read and no read or write to others.
        QCOMPARE(QFile(documentTempFolder()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
                 QFileDevice::Permissions());
        // Opening again replaces the copy, whatever became of it meanwhile.
        writeFile(path, "changed by a viewer");
        QCOMPARE(copyToTempFolder(db(), name).valueOr({}), path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("%PDF document"));

        // A name from the database never leads out of the folder.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `files` (`name`,`file`) VALUES ('../../escape.txt','x')")) == 1);
        // Only the last path component is used, so the copy lands directly in the folder.
        QCOMPARE(copyToTempFolder(db(), QStringLiteral("../../escape.txt")).valueOr({}),
                 documentTempFolder() + QStringLiteral("/escape.txt"));
        // A name that has no file component gives success with an empty path rather than an error.
        const StoreResult<QString> dots = copyToTempFolder(db(), QStringLiteral(".."));
        QVERIFY(dots.ok() && dots->isEmpty());
        // Restores the environment so later tests get the default temporary folder.
        qunsetenv("TMPDIR");
    }

    void managerByLoginOrFullName()
    {
        // The second user's full name equals the first user's login.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_users` (`username`,`user_fio`) VALUES "
                                            "('petrov','Петров Пётр'),('ivanov','petrov')"))
                == 2);
        // A full name resolves to that user's login.
        QCOMPARE(managerUserName(db(), QStringLiteral("Петров Пётр")), QStringLiteral("petrov"));
        // A login name wins over someone whose full name happens to be that text.
        QCOMPARE(managerUserName(db(), QStringLiteral("petrov")), QStringLiteral("petrov"));
        // Text that is neither a login nor a full name comes back unchanged.
        QCOMPARE(managerUserName(db(), QStringLiteral("Нет такого")), QStringLiteral("Нет такого"));
    }

    void templates()
    {
        // rec_no 0 until addTemplate assigns the key.
        DocumentTemplate kp{0, QStringLiteral("КП"), QStringLiteral("Коммерческое предложение"), QStringLiteral("PDF"), "<kp/>"};
        QString error;
        // On success the result holds the new template's key.
        const auto key = addTemplate(db(), kp);
        QVERIFY2(key, qPrintable(key.errorText()));
        // Later calls address the template by this key, and renameTemplate compares against these
        // stored values.
        kp.rec_no = *key;
        QVERIFY(addTemplate(db(), {0, QStringLiteral("Договор"), QStringLiteral("Договор"), QStringLiteral("XLS"), "<d/>"}).ok());
        // A project document part with a name like a template's.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_docparts` (`project_no`,`name`) VALUES (7,'Договор проекта')")) == 1);
        // Only the two templates are listed, in the order they were added; the document part is
        // not.
        QCOMPARE(*templateNames(db()), (QStringList{QStringLiteral("Коммерческое предложение"), QStringLiteral("Договор")}));
        QCOMPARE(findTemplate(db(), QStringLiteral("Коммерческое предложение"))->store, QByteArray("<kp/>"));
        // The name exists only as a document part, so the lookup is refused.
        QCOMPARE(findTemplate(db(), QStringLiteral("Договор проекта")).status(), StoreStatus::Refused);
        QCOMPARE(templateNameTaken(db(), QStringLiteral("Договор")).valueOr(false), true);
        // Excluding the template's own key, its current name does not count as taken.
        QCOMPARE(templateNameTaken(db(), QStringLiteral("Коммерческое предложение"), kp.rec_no).valueOr(true), false);

        // Renaming over what another workstation changed meanwhile is refused.
        DocumentTemplate renamed = kp;
        renamed.name = QStringLiteral("КП 2024");
        // Takes the old values from kp; since the name has now changed, repeating the same call is
        // a Conflict.
        QVERIFY(renameTemplate(db(), kp, renamed).ok());
        QCOMPARE(renameTemplate(db(), kp, renamed).status(), StoreStatus::Conflict);

        // Replaces the stored definition by key.
        QVERIFY(setTemplateStore(db(), kp.rec_no, "<new/>").ok());
        QCOMPARE(templateByKey(db(), kp.rec_no)->store, QByteArray("<new/>"));
        QVERIFY(deleteTemplate(db(), kp.rec_no).ok());
        // The key no longer exists, so writing to it is a Conflict rather than a silent no-op.
        QCOMPARE(setTemplateStore(db(), kp.rec_no, "<lost/>").status(), StoreStatus::Conflict);
    }

    void defaultFormats_data()
    {
        // Each row maps an extension to the expected row, or -1 when none matches; "docx" and
        // "Tiff" show that case is ignored.
        QTest::addColumn<QString>("ext");
        QTest::addColumn<int>("row");
        QTest::newRow("PDF") << "PDF" << 0;
        QTest::newRow("lower case") << "docx" << 6;
        QTest::newRow("TIFF") << "Tiff" << 7;
        QTest::newRow("XLS has no writer") << "XLS" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void defaultFormats()
    {
        QFETCH(QString, ext);
        QFETCH(int, row);
        QCOMPARE(defaultFormatRow(ext), row);
    }
};

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestProjectDocuments)
#include "tst_projectdocuments.moc"
