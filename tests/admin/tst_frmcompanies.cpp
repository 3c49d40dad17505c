/*
 * Drives the company list window and its shared add/edit dialog against a test database. A
 * recorder collects the messages and questions the windows raise and supplies prepared answers.
 * Each test starts with a fresh database and recorder, two inserted companies and the session user
 * set in init. The list loads asynchronously, so tests wait for listReady after opening and after
 * actions that reload it. Dialog steps are handed to onModal before the action that opens the
 * dialog is triggered.
 */
#include "childof.h"
#include "frmcompanies.h"
#include "frmcompaniesadd.h"
#include "frmuniversal.h"
#include "modal.h"
#include "servicerecorder.h"
#include "session.h"
#include "testdb.h"
#include "testhost.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

// The own companies: the list with its search, the dialog's writes as two users, and what
// happens to an edit of a company another workstation deleted.
class TestFrmCompanies : public QObject
{
    Q_OBJECT

    TestHost host;
    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<ServiceRecorder> rec;
    TfrmUniversal &db() { return t->db(); }
    QString text(const QString &sql) { return db().scalar(sql).toString(); }

    std::unique_ptr<TfrmCompanies> open()
    {
        auto w = std::make_unique<TfrmCompanies>(db());
        // The spy is created before show() so that a listReady emitted while showing is not
        // missed; a timeout only warns here, while waitList fails the test.
        QSignalSpy ready(w.get(), &TfrmCompanies::listReady);
        w->show();
        if (!ready.wait(5000))
            qWarning("the list did not load");
        return w;
    }
    static void waitList(TfrmCompanies *w)
    {
        QSignalSpy ready(w, &TfrmCompanies::listReady);
        // QVERIFY in a helper returns only from the helper: a timeout fails the test, but the
        // caller keeps running.
        QVERIFY(ready.wait(5000));
    }

private Q_SLOTS:
    void init()
    {
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        // Session values outlive each test, and the tests change them, so init sets them every
        // time.
        session().username = QStringLiteral("Петрова");
        session().useractive = 1;
        // execute returns the number of rows inserted; rec_no 1 and 2 are the keys later tests
        // select and delete.
        QVERIFY(db().execute(QStringLiteral(
                    "INSERT INTO `orv_companies` (`rec_no`,`name`,`kind`,`inn`,`address_line_2`,`owner`) VALUES "
                    "(1,'ООО \"СЗМК\"','СЗМК','7889419094','Санкт-Петербург, ул. Профессора Попова, 23','admin'),"
                    "(2,'АО \"СЗМК-Госзаказ\"','СЗМГ','7845295194','Санкт-Петербург, наб. Карповки, 5','admin')")) == 2);
    }
    void cleanup()
    {
        t.reset();
        rec.reset();
    }

    void listAndSearch()
    {
        auto w = open();
        QCOMPARE(TfrmCompanies::title(), QStringLiteral("Наши компании"));
        QCOMPARE(w->rowCount(), 2);
        QCOMPARE(w->grid()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Адрес"));
        QCOMPARE(w->grid()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Код"));
        // Column 3 has a title but is hidden.
        QVERIFY(w->grid()->isColumnHidden(3));
        QCOMPARE(w->grid()->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Создатель"));
        // Setting the search text reloads the list; the search matches part of the inn here and
        // part of the address below, and only the second company matches either.
        childOf<QLineEdit>(w.get(), "editSearch")->setText(QStringLiteral("7845"));
        waitList(w.get());
        QCOMPARE(w->rowCount(), 1);
        QCOMPARE(w->grid()->model()->index(0, 2).data().toString(), QStringLiteral("СЗМГ"));
        childOf<QLineEdit>(w.get(), "editSearch")->setText(QStringLiteral("Карповки"));
        waitList(w.get());
        QCOMPARE(w->rowCount(), 1);
        // The commands need no level: an inactive user keeps them.
        session().useractive = 0;
        // useractive is set to 0 after loading and updateCommands is called by hand, so only the
        // rule for the commands is checked.
        w->updateCommands();
        QVERIFY(w->actCompaniesAdd->isEnabled() && w->actCompaniesEdit->isEnabled());
    }

    // A company stored by one user and edited by another names the second as its creator.
    void addThenEditByAnotherUser()
    {
        auto w = open();
        // One shared dialog instance, used for both adding and editing below.
        TfrmCompaniesAdd *d = TfrmCompaniesAdd::shared(db());
        onModal(d, [&] {
            QCOMPARE(d->windowTitle(), QStringLiteral("Наша компания"));
            childOf<QPushButton>(d, "btnOk")->click(); // no name: nothing happens
            QVERIFY(d->isVisible());
            childOf<QLineEdit>(d, "editName")->setText(QStringLiteral("ООО \"Медтехника\""));
            childOf<QLineEdit>(d, "editKind")->setText(QStringLiteral("МТ"));
            childOf<QLineEdit>(d, "editInn")->setText(QStringLiteral("7801234567"));
            // Two lines in the editor, to check how the line break is stored.
            childOf<QPlainTextEdit>(d, "memoBank")
                ->setPlainText(QStringLiteral("р/с 40702810000000000001\nБИК 044030790"));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        w->actCompaniesAdd->trigger();
        waitList(w.get());
        QCOMPARE(w->rowCount(), 3);
        // The added company is current after the reload, so its key is read from the list.
        const int key = w->list()->currentKey();
        QCOMPARE(text(QStringLiteral("SELECT CONCAT(`name`,'|',`kind`,'|',`inn`,'|',`owner`) FROM `orv_companies` WHERE `rec_no`=%1").arg(key)),
                 QStringLiteral("ООО \"Медтехника\"|МТ|7801234567|Петрова"));
        // The line break typed in the editor is stored as CR LF.
        QCOMPARE(text(QStringLiteral("SELECT `bank` FROM `orv_companies` WHERE `rec_no`=%1").arg(key)),
                 QStringLiteral("р/с 40702810000000000001\r\nБИК 044030790"));

        // The edit is made under a second user name; the dialog must first show the stored values.
        session().username = QStringLiteral("Соколов");
        onModal(d, [&] {
            QCOMPARE(childOf<QLineEdit>(d, "editName")->text(), QStringLiteral("ООО \"Медтехника\""));
            // Reading back turns CR LF into a plain line break.
            QCOMPARE(childOf<QPlainTextEdit>(d, "memoBank")->toPlainText(),
                     QStringLiteral("р/с 40702810000000000001\nБИК 044030790"));
            childOf<QLineEdit>(d, "editWeb")->setText(QStringLiteral("medtech.example"));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        w->actCompaniesEdit->trigger();
        // Editing also sets owner to the current user.
        QCOMPARE(text(QStringLiteral("SELECT CONCAT(`web`,'|',`owner`) FROM `orv_companies` WHERE `rec_no`=%1").arg(key)),
                 QStringLiteral("medtech.example|Соколов"));
        // Neither write raised any message.
        QVERIFY(rec->messages.isEmpty());
    }

    // Deleted elsewhere while its dialog is open, or before it opens: nothing is written anywhere.
    void editOfDeletedCompany()
    {
        auto w = open();
        // Company 2 is made current, then deleted from a second connection while its dialog is
        // open.
        w->list()->setCurrentKey(2);
        auto other = t->secondConnection();
        TfrmCompaniesAdd *d = TfrmCompaniesAdd::shared(db());
        onModal(d, [&] {
            QVERIFY(other->execute(QStringLiteral("DELETE FROM `orv_companies` WHERE `rec_no`=2")) == 1);
            childOf<QLineEdit>(d, "editName")->setText(QStringLiteral("Чужая правка"));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        w->actCompaniesEdit->trigger();
        // The save reports the conflict once and closes the dialog, and the table still holds only
        // the first company.
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Запись была изменена или удалена другим пользователем")});
        QVERIFY(!d->isVisible());
        QCOMPARE(text(QStringLiteral("SELECT GROUP_CONCAT(`name`) FROM `orv_companies`")), QStringLiteral("ООО \"СЗМК\""));

        // The list reloads after the conflict; waiting keeps setCurrentKey from acting on rows
        // about to be replaced.
        waitList(w.get());
        w->list()->setCurrentKey(1);
        QVERIFY(other->execute(QStringLiteral("DELETE FROM `orv_companies` WHERE `rec_no`=1")) == 1);
        // Cleared so that the check below sees only the message of the second attempt.
        rec->clear();
        w->actCompaniesEdit->trigger(); // the dialog does not open
        // A record gone before the dialog opens gives the same message as one deleted during
        // editing.
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Запись была изменена или удалена другим пользователем")});
    }

    void deleteLastCompany()
    {
        auto w = open();
        // Two prepared answers, one for each delete confirmation.
        rec->answers << Messages::Answer::Yes << Messages::Answer::Yes;
        w->actCompaniesDelete->trigger();
        waitList(w.get());
        // The last question asked is the delete confirmation, with yes as its default.
        const Messages::Question q = rec->questions.last();
        QCOMPARE(q.caption, QStringLiteral("Удаление"));
        QCOMPARE(q.text, QStringLiteral("Удалить запись?"));
        QVERIFY(q.yesIsDefault);
        w->actCompaniesDelete->trigger();
        waitList(w.get());
        QCOMPARE(w->rowCount(), 0);
        // With no rows only Add stays enabled: Edit and Delete need a current company.
        w->updateCommands();
        QVERIFY(w->actCompaniesAdd->isEnabled());
        QVERIFY(!w->actCompaniesEdit->isEnabled());
        QVERIFY(!w->actCompaniesDelete->isEnabled());
        QCOMPARE(text(QStringLiteral("SELECT COUNT(*) FROM `orv_companies`")).toInt(), 0);
    }
};

// Creates the application object the widgets need and runs each private slot in turn, with init
// and cleanup around each one.
QTEST_MAIN(TestFrmCompanies)
#include "tst_frmcompanies.moc"
