/*
 * Tests the dialog that sends a project's file by e-mail from its files tab: the defaults taken
 * from the project's contact and the mail template, the hand-over to the xdg-email program with
 * its arguments, a failed hand-over that offers the folder instead, and sending through a local
 * TLS mail server. init stores two PDF contents and registers them as files 41 and 42 of project
 * 5, with empty mail settings so only the mail program is offered. Because actPrAttSend blocks in
 * the dialog's modal loop, each test queues its checks with onSendDialog before triggering it, and
 * reads the mark a sent file gets from the last column of the files grid.
 */
#include "childof.h"
#include "documentsends.h"
#include "filestore.h"
#include "frmproject.h"
#include "frmsendmail.h"
#include "mailmessage.h"
#include "mailsettings.h"
#include "servicerecorder.h"
#include "session.h"
#include "shortgrid.h"
#include "smtptestserver.h"
#include "testdb.h"
#include "testfiles.h"
#include "xdgemailstandin.h"
#include "testhost.h"
#include "uiprojectreports.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QSettings>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QMenu>
#include <QtTest>

namespace {

// Runs fn on the send dialog once it is up; fn must close it.
void onSendDialog(std::function<void(TfrmSendMail *)> fn)
{
    // The timer is started before the action is triggered and polls every 10 ms, since the trigger
    // does not return until the dialog closes.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        auto *d = qobject_cast<TfrmSendMail *>(QApplication::activeModalWidget());
        // Other modal widgets, or the dialog before it shows, are skipped and polled again.
        if (!d || !d->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        // A check that failed inside fn, or a hand-over that never ended, would leave the modal
        // dialog up and the test waiting for ever: it is closed, and the test fails in words.
        QPointer<TfrmSendMail> dialog(d);
        QTimer::singleShot(30000, d, [dialog] {
            if (dialog && dialog->isVisible()) {
                qWarning("The send dialog was still open after 30 s: closed by the test.");
                dialog->reject();
            }
        });
        fn(d);
        // A failing QVERIFY returns from fn early with the dialog still open; rejecting it lets
        // the modal loop end and the test report the failure.
        if (QTest::currentTestFailed() && dialog && dialog->isVisible())
            dialog->reject();
    });
    timer->start();
}

} // namespace

// "Отправить по e-mail" in a project's files: the dialog, the hand-over to a stand-in xdg-email
// and the mark the sent file gets.
class TestFrmSendMail : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<ServiceRecorder> rec;
    // Temporary directory that TMPDIR points at, removed with the test object.
    QTemporaryDir tmp;
    TfrmUniversal &db() { return t->db(); }

    XdgEmailStandIn xdgEmail;
    ProjectReportsTab *filesTab()
    {
        // Opens project 5 and makes the page holding the reports tab current.
        TfrmProject *w = ::openProject(db(), {5, QStringLiteral("5-PP"), QStringLiteral("ГКБ № 1"), QStringLiteral("Соколов Дмитрий")});
        auto *tab = qobject_cast<ProjectReportsTab *>(w->reportsTab());
        childOf<QTabWidget>(w, "tabs")->setCurrentWidget(tab->parentWidget());
        return tab;
    }
    QString markOf(ProjectReportsTab *tab, int row)
    {
        QAbstractItemModel *m = childOf<ShortGrid>(tab, "GridPrAtt")->model();
        // The mark is the text of the grid's last column.
        return m->index(row, m->columnCount() - 1).data().toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode keeps standard locations apart from the user's own.
        QStandardPaths::setTestModeEnabled(true);
        // Temporary files the code writes land in the test's temporary directory.
        qputenv("TMPDIR", tmp.path().toUtf8());
    }
    void init()
    {
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        host = std::make_unique<TestHost>();
        ProjectReportsTab::install(*host);
        // A fresh session so the user name and activity set here are the only ones in effect.
        session() = Session();
        session().username = QStringLiteral("d.sokolov");
        session().useractive = 10;
        // Empty server settings leave the server option disabled, as the first test checks.
        writeMailServerSettings({});
        setMailTemplateSetting({});
        FileStore store(db());
        const QString first = store.FileStreamSaveToFB(QByteArray("%PDF first offer"), QStringLiteral("pdf")).valueOr({});
        const QString second = store.FileStreamSaveToFB(QByteArray("%PDF second offer"), QStringLiteral("pdf")).valueOr({});
        // Several statements in one execute; the check only asks that it did not fail.
        QVERIFY(db().execute(
                    QStringLiteral(
                        "INSERT INTO `orv_customers` (`rec_no`,`name`) VALUES (3,'ГКБ № 1');"
                        "INSERT INTO `orv_customerdetail` (`parent`,`name`,`email`) VALUES (3,'Анна Петровна','anna@gkb1.ru'),"
                        "(3,'Борис Ильич','boris@gkb1.ru');"
                        "INSERT INTO `orv_projects` (`rec_no`,`name`,`owner_customer`,`owner_customer_manager`,`owner_manager`,"
                        "`cursUSD`,`cursEUR`) VALUES (5,'5-PP','ГКБ № 1','Анна Петровна','Соколов Дмитрий',90,100);"
                        "INSERT INTO `orv_files` (`rec_no`,`project_no`,`filename`,`update`,`fileinfo`,`num`,`numint`) VALUES "
                        "(41,5,:a,'2026-12-10 10:00','Коммерческое предложение','1/1226',1),"
                        "(42,5,:b,'2026-12-11 10:00','Коммерческое предложение','2/1226',2);"),
                    {{QStringLiteral("a"), first}, {QStringLiteral("b"), second}})
                >= 0);
    }
    void cleanup()
    {
        host.reset();
        t.reset();
        rec.reset();
    }

    void sendTheSecondOfferThroughTheMailProgram()
    {
        xdgEmail.exitWith(0);
        ProjectReportsTab *tab = filesTab();
        // The newest file is listed first, so row 0 is file 42 with number 2/1226, and the log
        // query below looks for record 42.
        QCOMPARE(tab->files().first().num, QStringLiteral("2/1226"));
        tab->setCurrentFileRow(0);
        QVERIFY(markOf(tab, 0).isEmpty());
        onSendDialog([](TfrmSendMail *d) {
            // The project's contact, the subject and the template's text greeting him.
            QCOMPARE(childOf<QLineEdit>(d, "edTo")->text(), QStringLiteral("anna@gkb1.ru"));
            QCOMPARE(childOf<QLineEdit>(d, "edSubject")->text(), QStringLiteral("Коммерческое предложение № 2/1226"));
            QVERIFY(childOf<QPlainTextEdit>(d, "edBody")->toPlainText().startsWith(QStringLiteral("Здравствуйте, Анна Петровна!")));
            QVERIFY(childOf<QPlainTextEdit>(d, "edBody")->toPlainText().endsWith(QStringLiteral("Соколов Дмитрий")));
            QVERIFY(childOf<QRadioButton>(d, "rbProgram")->isChecked());
            QVERIFY(!childOf<QRadioButton>(d, "rbServer")->isEnabled());
            // The chooser of the customer's contacts.
            QCOMPARE(childOf<QToolButton>(d, "btnContacts")->menu()->actions().size(), 2);
            childOf<QToolButton>(d, "btnContacts")->menu()->actions().at(1)->trigger();
            QCOMPARE(childOf<QLineEdit>(d, "edTo")->text(), QStringLiteral("boris@gkb1.ru"));
            QVERIFY(childOf<QPlainTextEdit>(d, "edBody")->toPlainText().startsWith(QStringLiteral("Здравствуйте, Борис Ильич!")));
            // Ctrl+Return sends, like the Send button.
            QTest::keyClick(d, Qt::Key_Return, Qt::ControlModifier);
        });
        tab->actPrAttSend->trigger();
        // Waits until the dialog is gone before reading what xdg-email received.
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY2(rec->messages.isEmpty(), qPrintable(rec->messages.isEmpty() ? QString() : rec->messages.first().text));

        const QStringList args = xdgEmail.args();
        qInfo().noquote() << "xdg-email" << args.join(QStringLiteral(" | "));
        QCOMPARE(args.size(), 9);
        QCOMPARE(args.mid(0, 3), (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"),
                                              QStringLiteral("Коммерческое предложение № 2/1226")}));
        QVERIFY(args.at(4).startsWith(QStringLiteral("Здравствуйте, Борис Ильич!")));
        QCOMPARE(args.at(5), QStringLiteral("--attach"));
        // The "/" of the number becomes "_" in the attached file's name.
        QCOMPARE(QFileInfo(args.at(6)).fileName(), QStringLiteral("Коммерческое предложение № 2_1226.pdf"));
        QCOMPARE(readFile(args.at(6)), QByteArray("%PDF second offer"));
        QCOMPARE(args.mid(7), (QStringList{QStringLiteral("--to"), QStringLiteral("boris@gkb1.ru")}));

        // The mark in the files and the audit entry.
        QCOMPARE(markOf(tab, 0), QStringLiteral("передан почтовой программе %1 d.sokolov → boris@gkb1.ru")
                                     .arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
        QVERIFY(markOf(tab, 1).isEmpty());
        QCOMPARE(db().scalar(QStringLiteral("SELECT `action` FROM `orv_logs` WHERE `table`='orv_files' AND `table_rec_no`=42")).toString(),
                 QStringLiteral("Передан почтовой программе → boris@gkb1.ru"));
    }

    void noMailProgramOffersTheFolder()
    {
        // Exit code 3 makes the hand-over fail.
        xdgEmail.exitWith(3);
        ProjectReportsTab *tab = filesTab();
        tab->setCurrentFileRow(1);
        rec->answers = {Messages::Answer::Yes};
        onSendDialog([this](TfrmSendMail *d) {
            // An address a mail program could take for an option is refused in words.
            childOf<QLineEdit>(d, "edTo")->setText(QStringLiteral("-oProxy@evil.ru"));
            childOf<QPushButton>(d, "btnSend")->click();
            QCOMPARE(rec->messages.size(), 1);
            QVERIFY(rec->messages.first().text.contains(QStringLiteral("не похож на адрес")));
            QVERIFY(d->isVisible());
            childOf<QLineEdit>(d, "edTo")->setText(QStringLiteral("anna@gkb1.ru"));
            childOf<QPushButton>(d, "btnSend")->click();
            // The hand-over failed: the dialog stays for another try.
            QTRY_COMPARE_WITH_TIMEOUT(rec->questions.size(), 1, 20000); // a process started on a busy machine
            QVERIFY(d->isVisible());
            d->reject();
        });
        tab->actPrAttSend->trigger();
        QVERIFY2(rec->questions.first().text.contains(QStringLiteral("не найдена почтовая программа")),
                 qPrintable(rec->questions.first().text));
        QCOMPARE(rec->questions.first().yesText, QStringLiteral("Открыть папку"));
        QCOMPARE(rec->openedUrls.size(), 1);
        // Row 1 is file 41, so the copy in the opened folder carries number 1_1226.
        QVERIFY(QFileInfo::exists(rec->openedUrls.first().toLocalFile() +
                                  QStringLiteral("/Коммерческое предложение № 1_1226.pdf")));
        // Nothing was sent: no mark.
        QVERIFY(markOf(tab, 1).isEmpty());
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_logs`")).toInt(), 0);
    }

    // The mail server: a progress while it talks, the mark once it accepted the letter, and its
    // refusal told in words with the dialog left open.
    void sendThroughTheMailServer()
    {
        TestCertificates certs;
        QVERIFY(certs.made);
        TestSmtpServer server;
        QVERIFY(certs.listen(server));
        // The login's CA file is the one the mail server is checked against too.
        QSettings().setValue(QStringLiteral("tlsca"), certs.path("ca.pem"));
        writeMailServerSettings({.enabled = true, .host = QStringLiteral("127.0.0.1"), .port = server.serverPort(),
                                 .security = SmtpSecurity::StartTls, .user = server.user,
                                 .sender = QStringLiteral("d.sokolov@medtech-spb.ru")});
        QString password = QStringLiteral("wrong");
        // The password is looked up by "smtp:" plus user and host; it is captured by reference so
        // the test can change it between the two sends.
        setMailPasswordSource([&password](const QString &key) -> std::optional<QString> {
            return key == QStringLiteral("smtp:d.sokolov@127.0.0.1") ? std::optional(password) : std::nullopt;
        });
        ProjectReportsTab *tab = filesTab();
        tab->setCurrentFileRow(0);
        bool progressShown = false;
        onSendDialog([&](TfrmSendMail *d) {
            QVERIFY(childOf<QRadioButton>(d, "rbServer")->isEnabled());
            childOf<QRadioButton>(d, "rbServer")->setChecked(true);
            childOf<QPushButton>(d, "btnSend")->click();
            QCOMPARE(rec->messages.size(), 1);
            // The wrong password draws the server's 535 refusal, shown as one message while the
            // dialog stays open.
            QVERIFY2(rec->messages.first().text.contains(QStringLiteral("535 5.7.8")), qPrintable(rec->messages.first().text));
            QVERIFY(d->isVisible());
            password = server.password;
            // Parented to the dialog so it stops with it, this timer records whether a progress
            // dialog ever appears during the second send.
            auto *watch = new QTimer(d);
            connect(watch, &QTimer::timeout, [&progressShown, d] { progressShown |= d->findChild<QProgressDialog *>() != nullptr; });
            watch->start(1);
            childOf<QPushButton>(d, "btnSend")->click();
        });
        tab->actPrAttSend->trigger();
        // The password source and the CA setting are reset so later tests see neither.
        setMailPasswordSource({});
        QSettings().remove(QStringLiteral("tlsca"));
        QVERIFY(progressShown);
        // Still one message: the second send raised none.
        QCOMPARE(rec->messages.size(), 1);
        QVERIFY(server.data.contains("To: <anna@gkb1.ru>"));
        QCOMPARE(markOf(tab, 0), QStringLiteral("отправлен %1 d.sokolov → anna@gkb1.ru")
                                     .arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
    }
};

QTEST_MAIN(TestFrmSendMail)
#include "tst_frmsendmail.moc"
