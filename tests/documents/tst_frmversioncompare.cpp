// The road of an offer through its versions: the offer made, a discount changed and a line
// dropped, the offer made again, the two compared, and the first one's lines put back.
#include "childof.h"
#include "frmproject.h"
#include "frmreportkind.h"
#include "frmversioncompare.h"
#include "modal.h"
#include "projectdocuments.h"
#include "reportdata.h"
#include "servicerecorder.h"
#include "session.h"
#include "shortgrid.h"
#include "testdb.h"
#include "testhost.h"
#include "uiprojectreports.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Saves a picture of the widget only when SOLVERA_SCREENSHOT_DIR is set; otherwise it does
// nothing.
void screenshot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("SOLVERA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + QLatin1Char('/') + name);
}

// Runs fn on the next modal dialog of type T, inside its loop; fn must close it.
template <class T>
void onNextModal(std::function<void(T *)> fn)
{
    // Parented to qApp so it survives the test function; it polls every 10 ms because fn must run
    // inside the dialog's own event loop, after exec() has started.
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, fn] {
        // Casting the active modal widget filters by type, so a handler waiting for
        // TfrmVersionCompare ignores the plain picker dialog still open in front of it.
        auto *d = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        // Stopped and scheduled for deletion before fn runs, so fn fires once even if it opens
        // further dialogs or spins the event loop.
        timer->stop();
        timer->deleteLater();
        fn(d);
    });
    timer->start();
}

QColor background(ShortGrid *grid, int row, int column)
{
    // An invalid QColor means the cell has no background set; the tests use this to tell marked
    // cells from unmarked ones.
    return grid->model()->index(row, column).data(Qt::BackgroundRole).value<QColor>();
}

} // namespace

class TestFrmVersionCompare : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<ServiceRecorder> rec;
    std::unique_ptr<QTemporaryDir> tmp;
    TfrmUniversal &db() { return t->db(); }

    TfrmProject *openProject()
    {
        // Opens project 5 with the name, customer and manager that init() inserts.
        return ::openProject(db(), {5, QStringLiteral("5-PP"), QStringLiteral("Больница"), QStringLiteral("Петров Пётр")});
    }
    void makeOffer(ProjectReportsTab *tab)
    {
        // Row 0 is assumed to be the offer report; the report-kind dialog is armed to accept
        // before the save button shows it.
        childOf<QListWidget>(tab, "ListReports")->setCurrentRow(0);
        TfrmReportKind *d = TfrmReportKind::shared(db());
        onModal(d, [d] { childOf<QPushButton>(d, "btnOk")->click(); });
        childOf<QPushButton>(tab, "btnReportSave")->click();
    }

private Q_SLOTS:
    // Redirects standard locations to test folders for the whole run, so settings written by the
    // tabs stay out of the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        tmp = std::make_unique<QTemporaryDir>();
        // Temporary files written by the code under test land in this per-test folder; cleanup()
        // unsets it before the folder is removed.
        qputenv("TMPDIR", tmp->path().toUtf8());
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        host = std::make_unique<TestHost>();
        ProjectReportsTab::install(*host);
        session() = Session();
        session().username = QStringLiteral("admin");
        session().useractive = 10;
        // Switched off so a made document is not opened for viewing during the test.
        ProjectReportsTab::setPdfInProgramSetting(false);
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_users` (`username`,`user_fio`) VALUES ('petrov','Петров Пётр')")) == 1);
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_customers` (`rec_no`,`name`,`name_uri`) VALUES (3,'Больница','ГБУЗ Больница')")) == 1);
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_projects` (`rec_no`,`name`,`owner_customer`,`owner_manager`,"
                                            "`cursUSD`,`cursEUR`,`payment_how`) VALUES (5,'5-PP','Больница','Петров Пётр',90,100,'100% предоплата')")) == 1);
        // Three lines: MON-8 starts with discount 5 and count 2, and ECG-12 is the line later
        // deleted and put back.
        QVERIFY(db().execute(QStringLiteral(
                    "INSERT INTO `orv_projecthardware` (`project_no`,`orderby`,`article`,`developer`,`name`,`price`,`valuta`,`count`,`salediscount`) VALUES "
                    "(5,1,'DF-2','Mindray','Дефибриллятор BeneHeart D3',1000,'USD',1,0),"
                    "(5,2,'MON-8','Mindray','Монитор пациента uMEC 10',2000,'USD',2,5),"
                    "(5,3,'ECG-12','Schiller','Электрокардиограф Cardiovit AT-102',150000,'RUB',1,0)")) == 3);
        // A single 'КП' template for project 0 holds the seed definition that makeOffer renders.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_docparts` (`project_no`,`kind`,`name`,`defaultext`,`store`) VALUES "
                                            "(0,'КП','КП','PDF',:s)"),
                             {{QStringLiteral("s"), TData::seedTemplate()}}) == 1);
    }
    void cleanup()
    {
        host.reset();
        t.reset();
        rec.reset();
        qunsetenv("TMPDIR");
        tmp.reset();
    }

    void offerRoad()
    {
        TfrmProject *w = openProject();
        auto *tab = qobject_cast<ProjectReportsTab *>(w->reportsTab());
        childOf<QTabWidget>(w, "tabs")->setCurrentWidget(tab->parentWidget());
        // A file attached by hand has no version: the commands say why they are off.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_files` (`project_no`,`filename`,`fileinfo`,`update`) "
                                            "VALUES (5,'scan.pdf','Скан письма','2020-01-01')")) == 1);
        // Reload so the tab lists the file inserted directly into the database.
        w->Loading();
        QCOMPARE(tab->files().size(), 1);
        tab->setCurrentFileRow(0);
        QVERIFY(!tab->actCompareCurrent->isEnabled());
        QVERIFY(!tab->actPutBack->isEnabled());
        QCOMPARE(tab->actCompareCurrent->toolTip(), QStringLiteral("Документ создан до сохранения версий"));

        makeOffer(tab);
        QCOMPARE(tab->files().size(), 2);
        // The first row is the new offer, ahead of the scan.
        QVERIFY(tab->files().first().hasVersion);
        // The customer asks for another discount, a line is dropped; the offer is made again.
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_projecthardware` SET `salediscount`=10 WHERE `article`='MON-8'")) == 1);
        QVERIFY(db().execute(QStringLiteral("DELETE FROM `orv_projecthardware` WHERE `article`='ECG-12'")) == 1);
        w->Loading();
        makeOffer(tab);
        // One file more after the second offer; row 0 is the newer offer, whose other versioned
        // document is the first offer.
        QCOMPARE(tab->files().size(), 3);
        tab->setCurrentFileRow(0);
        QVERIFY(tab->actCompareOther->isEnabled());
        QVERIFY(rec->messages.isEmpty());

        // "Сравнить с …": the other document with a version is offered, and the older goes left.
        onNextModal<QDialog>([](QDialog *pick) {
            auto *list = childOf<QListWidget>(pick, "listVersions");
            // The scan has no version and the current document is not offered, so only the first
            // offer is listed.
            QCOMPARE(list->count(), 1);
            onNextModal<TfrmVersionCompare>([](TfrmVersionCompare *c) {
                QCOMPARE(c->comparison().changed, 1);
                QCOMPARE(c->comparison().removed, 1);
                QCOMPARE(c->comparison().added, 0);
                auto *grid = childOf<ShortGrid>(c, "gridCompare");
                // Rows are DF-2 (unchanged), MON-8 (discount 5 → 10) and ECG-12 (removed), giving
                // one changed and one removed.
                QCOMPARE(grid->rowCount(), 3);
                // The changed discount is marked on both sides, the dropped line on the old one.
                int discountBefore = -1, discountAfter = -1;
                // Columns are found by header text because the grid's column layout is not fixed
                // by this test.
                for (int col = 0; col < grid->model()->columnCount(); ++col) {
                    const QString title = grid->model()->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
                    if (title == QStringLiteral("Скидка, %\n(было)"))
                        discountBefore = col;
                    if (title == QStringLiteral("Скидка, %\n(стало)"))
                        discountAfter = col;
                }
                QVERIFY(discountBefore > 0 && discountAfter > 0);
                QCOMPARE(grid->model()->index(1, discountBefore).data().toString(), QLocale().toString(5.0, 'f', 2));
                QCOMPARE(grid->model()->index(1, discountAfter).data().toString(), QLocale().toString(10.0, 'f', 2));
                QVERIFY(background(grid, 1, discountAfter).isValid());
                QVERIFY(!background(grid, 0, discountAfter).isValid());
                QVERIFY(background(grid, 2, discountBefore).isValid());
                // The removed ECG-12 row is marked only on the old side, since it has no new
                // values.
                QVERIFY(!background(grid, 2, discountAfter).isValid());
                QVERIFY(childOf<QLabel>(c, "lblSummary")->text().contains(QStringLiteral("удалено")));
                // Comparing two documents offers no put-back; that button only appears when
                // comparing with the current project.
                QVERIFY(c->findChild<QPushButton *>(QStringLiteral("btnPutBack")) == nullptr);
                // Printed through the report engine: one page, every change on it.
                const PreparedReport pages = c->report();
                QCOMPARE(pages.pages.size(), 1);
                QString all;
                for (const PreparedObject &o : pages.pages.first().objects)
                    all += o.text + QLatin1Char('\n');
                QVERIFY(all.contains(QStringLiteral("Удалена")));
                QVERIFY(all.contains(QStringLiteral("Скидка, %: ") + QLocale().toString(5.0, 'f', 2)));
                screenshot(c, QStringLiteral("version-compare.png"));
                c->reject();
            });
            childOf<QPushButton>(pick, "btnOk")->click();
        });
        tab->actCompareOther->trigger();
        QVERIFY(rec->messages.isEmpty());

        // "Сравнить с текущим" on the first offer, and its lines put back after the question.
        tab->setCurrentFileRow(1);
        const QString pdfPath = tmp->filePath(QStringLiteral("сравнение.pdf"));
        rec->fileAnswers << pdfPath;
        rec->answers << Messages::Answer::Yes;
        onNextModal<TfrmVersionCompare>([](TfrmVersionCompare *c) {
            // Against the current lines, the first offer has MON-8 changed and ECG-12 removed, so
            // the two counts add up to 2.
            QCOMPARE(c->comparison().changed + c->comparison().removed, 2);
            childOf<QPushButton>(c, "btnSavePdf")->click();
            childOf<QPushButton>(c, "btnPutBack")->click();
        });
        tab->actCompareCurrent->trigger();
        QVERIFY2(rec->questions.size() == 1, qPrintable(rec->texts().join(QLatin1Char('\n'))));
        // Counted from the project's side, putting back adds ECG-12 back (1 added) and resets
        // MON-8's discount (1 changed).
        QVERIFY(rec->questions.first().text.contains(QStringLiteral("добавлено строк: 1, удалено: 0, изменено: 1"),
                                                      Qt::CaseInsensitive));
        QFile pdf(pdfPath);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");
        // After putting back, the lines match the first offer again: MON-8 back at 5.00 and ECG-12
        // restored in its place.
        QCOMPARE(db().scalar(QStringLiteral("SELECT GROUP_CONCAT(`article`,':',`salediscount` ORDER BY `orderby`) "
                                            "FROM `orv_projecthardware` WHERE `project_no`=5")).toString(),
                 QStringLiteral("DF-2:0.00,MON-8:5.00,ECG-12:0.00"));
        // Exactly one log row records the put-back against project 5.
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_logs` WHERE `table`='orv_projects' AND `table_rec_no`=5 "
                                            "AND `action` LIKE 'Строки возвращены из документа исх. № %'")).toInt(),
                 1);
    }
};

QTEST_MAIN(TestFrmVersionCompare)
#include "tst_frmversioncompare.moc"
