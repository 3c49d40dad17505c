/*
 * Qt Test suite for the reports tab of a project window. Each test opens project 5, which init()
 * seeds with a customer, a hardware row and two document templates. It then drives the tab's
 * buttons and actions and checks three things: the tab's file list, the database, and what the
 * ServiceRecorder captured in messages, file answers and opened URLs. init() rebuilds the
 * temporary folder, recorder, database and host for every test, and cleanup() tears them down
 * again. A modal dialog is answered in advance through onModal, before the click that shows it.
 */
#include "filestore.h"
#include "childof.h"
#include "frmpdfview.h"
#include "frmprattname.h"
#include "frmproject.h"
#include "frmreportkind.h"
#include "modal.h"
#include "projectdocuments.h"
#include "reportdata.h"
#include "servicerecorder.h"
#include "session.h"
#include "testdb.h"
#include "testfiles.h"
#include "testhost.h"
#include "uidocumentmaker.h"
#include "uiprojectreports.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

class TestFrmProjectFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<ServiceRecorder> rec;
    // Holds the per-test temporary folder that TMPDIR points at, so temporary document copies go
    // into a directory that is removed after the test.
    std::unique_ptr<QTemporaryDir> tmp;
    TfrmUniversal &db() { return t->db(); }

    TfrmProject *openProject()
    {
        // The project number, name, customer and manager match the orv_projects row that init()
        // inserts with rec_no 5.
        return ::openProject(db(), {5, QStringLiteral("5-PP"), QStringLiteral("Больница"), QStringLiteral("Петров Пётр")});
    }
    QString dateupdate()
    {
        // Both rows are seeded with 2020-01-01, so a result without "2020" shows that both the
        // project's dateupdate and the customer's updateproject were rewritten.
        return db().scalar(QStringLiteral("SELECT CONCAT(p.`dateupdate`,'|',c.`updateproject`) FROM `orv_projects` p, "
                                          "`orv_customers` c WHERE p.`rec_no`=5 AND c.`rec_no`=3"))
            .toString();
    }
    // Reads the template names in the row order the ListReports widget shows them.
    static QStringList reports(ProjectReportsTab *tab)
    {
        QStringList names;
        for (int i = 0; i < childOf<QListWidget>(tab, "ListReports")->count(); ++i)
            names << childOf<QListWidget>(tab, "ListReports")->item(i)->text();
        return names;
    }

private Q_SLOTS:
    // With test mode on, QStandardPaths hands out test locations, so anything written to standard
    // writable locations stays out of the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        tmp = std::make_unique<QTemporaryDir>();
        // Set after the folder exists and unset in cleanup() before the folder is removed, so no
        // code ever sees a TMPDIR that points at a deleted directory.
        qputenv("TMPDIR", tmp->path().toUtf8());
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        host = std::make_unique<TestHost>();
        ProjectReportsTab::install(*host);
        // Resets the global session so a user set by an earlier test does not carry over.
        session() = Session();
        session().username = QStringLiteral("admin");
        session().useractive = 10;
        // Documents open through the system viewer by default, which the recorder captures as
        // opened URLs; only pdfInTheProgram switches this on.
        ProjectReportsTab::setPdfInProgramSetting(false);
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_users` (`username`,`user_fio`) VALUES ('petrov','Петров Пётр')")) == 1);
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_customers` (`rec_no`,`name`,`name_uri`,`updateproject`) "
                                            "VALUES (3,'Больница','ГБУЗ Больница','2020-01-01')"))
                == 1);
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_projects` (`rec_no`,`name`,`owner_customer`,`owner_manager`,"
                                            "`cursUSD`,`cursEUR`,`dateupdate`) VALUES (5,'5-PP','Больница','Петров Пётр',90,100,'2020-01-01')"))
                == 1);
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`name`,`price`,`valuta`,`count`) "
                                            "VALUES (5,'Дефибриллятор',1000,'USD',1)"))
                == 1);
        // Two templates with project_no 0, both holding the seed template's bytes; the tab lists
        // these names in this order.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_docparts` (`project_no`,`kind`,`name`,`defaultext`,`store`) VALUES "
                                            "(0,'КП','КП','PDF',:s),(0,'Договор','Договор','PDF',:s)"),
                             {{QStringLiteral("s"), TData::seedTemplate()}})
                == 2);
    }
    void cleanup()
    {
        // The host, and with it the project windows, goes first, while the database they use still
        // exists.
        host.reset();
        t.reset();
        rec.reset();
        qunsetenv("TMPDIR");
        tmp.reset();
    }

    void templateListAndGenerating()
    {
        TfrmProject *w = openProject();
        auto *tab = qobject_cast<ProjectReportsTab *>(w->reportsTab());
        // The list stays empty until its page is shown; making the page current fills it with both
        // template names.
        QCOMPARE(childOf<QListWidget>(tab, "ListReports")->count(), 0);
        childOf<QTabWidget>(w, "tabs")->setCurrentWidget(tab->parentWidget());
        QCOMPARE(reports(tab), (QStringList{QStringLiteral("КП"), QStringLiteral("Договор")}));
        // A template deleted elsewhere leaves the list at "Обновить".
        QVERIFY(db().execute(QStringLiteral("DELETE FROM `orv_docparts` WHERE `name`='Договор'")) == 1);
        tab->actReportsRefresh->trigger();
        QCOMPARE(reports(tab), QStringList{QStringLiteral("КП")});

        // Without a selected template only the project is marked as changed.
        childOf<QPushButton>(tab, "btnReportSave")->click();
        // Saving with no template selected still rewrites both seeded dates, but makes no file and
        // shows no message.
        QVERIFY(!dateupdate().contains(QStringLiteral("2020")));
        QVERIFY(tab->files().isEmpty());
        QVERIFY(rec->messages.isEmpty());

        // With one: the document is stored, listed first and opened from the temporary folder.
        childOf<QListWidget>(tab, "ListReports")->setCurrentRow(0);
        // The report-kind dialog is answered with OK before the save button opens it.
        TfrmReportKind *d = TfrmReportKind::shared(db());
        onModal(d, [d] { childOf<QPushButton>(d, "btnOk")->click(); });
        childOf<QPushButton>(tab, "btnReportSave")->click();
        // Checks the data the document maker filled from the seeded rows; the manager is found as
        // the username "petrov" from the full name stored on the project.
        const TData &data = DocumentMaker::shared(db())->data();
        QCOMPARE(data.Project_manager, QStringLiteral("petrov"));
        QCOMPARE(data.Project_customer_jur, QStringLiteral("Больница"));
        QCOMPARE(data.koef, 1.02);
        QVERIFY(data.RoundPrice);
        QCOMPARE(tab->files().size(), 1);
        QCOMPARE(tab->currentFileRow(), 0);
        const ProjectFile f = tab->files().first();
        // The first document of the project gets counter 1 and the month and two-digit year, e.g.
        // November 2026 gives "1/1126".
        QCOMPARE(f.num, QStringLiteral("1/") + QDate::currentDate().toString(QStringLiteral("MMyy")));
        QCOMPARE(f.fileinfo, QStringLiteral("КП"));
        QCOMPARE(rec->openedUrls.size(), 1);
        const QString copy = rec->openedUrls.first().toLocalFile();
        // The viewer is given a copy in the documents' temporary folder that carries the stored
        // file name.
        QCOMPARE(copy, documentTempFolder() + QLatin1Char('/') + f.filename);
        QVERIFY(readFile(copy).startsWith("%PDF"));
        QCOMPARE(childOf<ShortGrid>(tab, "GridPrAtt")->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Исх."));
        QCOMPARE(childOf<ShortGrid>(tab, "GridPrAtt")->model()->index(0, 3).data().toString(), f.filename);
        // Sending the new document is offered under the list.
        QVERIFY(childOf<QWidget>(tab, "sendOffer")->isVisible());
    }

    void fileCommands()
    {
        TfrmProject *w = openProject();
        auto *tab = qobject_cast<ProjectReportsTab *>(w->reportsTab());
        QTemporaryDir dir;
        const QString offer = writeFile(dir.filePath(QStringLiteral("Письмо.pdf")), "%PDF-1.4 not really");
        const QString bare = writeFile(dir.filePath(QStringLiteral("СПИСОК")), "no extension");
        // One byte over FileStore::MaxSize, so the store refuses it.
        const QString big = writeFile(dir.filePath(QStringLiteral("big.bin")), QByteArray(FileStore::MaxSize + 1, 'x'));

        // The same file twice: two entries of one stored file.
        rec->fileAnswers = {offer, offer, bare, big};
        for (int i = 0; i < 4; ++i)
            tab->actPrAttAdd->trigger();
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM `files`")).toInt(), 2);
        QCOMPARE(tab->files().size(), 3);
        // The newest entry is listed first. Its stored name comes from the content alone, because
        // the file has no extension, while the original name is kept as its description.
        QCOMPARE(tab->files().first().filename, FileStore::fileBaseName("no extension", QString()));
        QCOMPARE(tab->files().first().fileinfo, QStringLiteral("СПИСОК"));
        // Too big: said so, with the store's reason.
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Файл не добавлен: big.bin\n") + FileStore::errTooBig()});

        // Opening twice overwrites the temporary copy.
        tab->setCurrentFileRow(1);
        // Row 1 is an entry of the PDF. The second open writes the copy again, replacing the edit
        // made in between.
        tab->actPrAttOpen->trigger();
        const QString copy = rec->openedUrls.last().toLocalFile();
        writeFile(copy, "edited in a viewer");
        tab->actPrAttOpen->trigger();
        QCOMPARE(rec->openedUrls.size(), 2);
        QCOMPARE(readFile(copy), readFile(offer));

        // Saved under a chosen name: the stored extension is added.
        rec->fileAnswers = {dir.filePath(QStringLiteral("копия"))};
        tab->actPrAttSaveToFile->trigger();
        QCOMPARE(readFile(dir.filePath(QStringLiteral("копия.pdf"))), readFile(offer));

        // The description.
        TfrmPrAttName *d = TfrmPrAttName::shared();
        onModal(d, [d] {
            QCOMPARE(d->windowTitle(), QStringLiteral("Наименование"));
            QCOMPARE(d->nameEdit()->text(), QStringLiteral("Письмо.pdf"));
            d->nameEdit()->setText(QStringLiteral("Письмо заказчику"));
            d->accept();
        });
        tab->actPrAttName->trigger();
        QCOMPARE(tab->files().at(1).fileinfo, QStringLiteral("Письмо заказчику"));
        QCOMPARE(tab->currentFileRow(), 1);

        // Deleted once confirmed; the content stays for the other entry.
        rec->clear();
        QVERIFY(tab->actPrAttDelete->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Delete));
        // No answer is queued, so the question goes unconfirmed and all three entries stay.
        tab->actPrAttDelete->trigger();
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Удалить файл «Письмо заказчику» из проекта?")});
        QCOMPARE(tab->files().size(), 3);
        rec->answers = {Messages::Answer::Yes};
        tab->actPrAttDelete->trigger();
        QCOMPARE(tab->files().size(), 2);
        // The other entry of the same content still uses it, so both stored files remain.
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM `files`")).toInt(), 2);
    }

    void pdfInTheProgram()
    {
        TfrmProject *w = openProject();
        auto *tab = qobject_cast<ProjectReportsTab *>(w->reportsTab());
        childOf<QTabWidget>(w, "tabs")->setCurrentWidget(tab->parentWidget());
        childOf<QListWidget>(tab, "ListReports")->setCurrentRow(0);
        // Ticking the box writes the setting at once, as the next line checks.
        childOf<QCheckBox>(tab, "pdfInProgram")->setChecked(true);
        QVERIFY(ProjectReportsTab::pdfInProgramSetting());
        TfrmReportKind *d = TfrmReportKind::shared(db());
        onModal(d, [d] { childOf<QPushButton>(d, "btnOk")->click(); });
        childOf<QPushButton>(tab, "btnReportSave")->click();
        // The new document shows in a window of the program, not in the system's viewer.
        QVERIFY(rec->openedUrls.isEmpty());
        // Polled, because the preview window may appear after the click returns.
        QTRY_COMPARE(host->windows<TfrmPdfView>().size(), 1);
        TfrmPdfView *view = host->windows<TfrmPdfView>().first();
        QCOMPARE(view->pageCount(), 1);
        // Named as the user knows the document, not by the stored file's digest; printed and
        // saved as from the preview.
        const ProjectFile made = tab->files().first();
        QVERIFY(!made.num.isEmpty());
        // The title reads as description, ", исх. № " and number; the file name's digest part must
        // not appear in it.
        QCOMPARE(view->windowTitle(), made.fileinfo + QStringLiteral(", исх. № ") + made.num);
        QVERIFY(!view->windowTitle().contains(QFileInfo(made.filename).completeBaseName()));
        QVERIFY(view->actPrint->isEnabled() && view->actSavePdf->isEnabled());
        QTemporaryDir out;
        QVERIFY(view->saveTo(out.filePath(QStringLiteral("копия.pdf"))));
        QFile copy(out.filePath(QStringLiteral("копия.pdf")));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The saved copy is byte for byte the stored file.
        QCOMPARE(copy.readAll(), FileStore(db()).FileGetByName(made.filename).valueOr({}));
        // "Открыть" brings that window forward instead of a second one.
        tab->actPrAttOpen->trigger();
        QCOMPARE(host->windows<TfrmPdfView>().size(), 1);
        // Puts the setting back to its default for anything that runs after this test.
        ProjectReportsTab::setPdfInProgramSetting(false);
    }
};

QTEST_MAIN(TestFrmProjectFiles)
#include "tst_frmprojectfiles.moc"
