// Contacts and legal entities offscreen against the real server: the project window's customer
// area (customer menu, legal entity, representative and head, contact grid), the customer
// window's contacts and legal-entities tabs with their rules by level, and the two dialogs.
#include "childhost.h"
#include "childof.h"
#include "frmcustomerchoosers.h"
#include "frmcustomercontactadd.h"
#include "frmcustomers.h"
#include "frmjuradd.h"
#include "frmproject.h"
#include "modal.h"
#include "recordgrid.h"
#include "servicerecorder.h"
#include "session.h"
#include "testdb.h"
#include "testhost.h"
#include "uiprojectcustomer.h"
#include "valuelabel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

// Drives the contact and legal-entity windows offscreen. Each case gets a fresh recorder, database
// and host from init, and cleanup tears them down. rec records the messages shown and questions
// asked, and replies to questions from its queued answers.
class TestFrmContacts : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;
    // Created first in init and released last in cleanup, so it records messages for the whole
    // case.
    std::unique_ptr<ServiceRecorder> rec;
    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<TestHost> host;
    TfrmUniversal &db() { return t->db(); }
    int exec(const QString &sql) { return db().execute(sql); }
    QString text(const QString &sql) { return db().scalar(sql).toString(); }

    static void logIn(int level, const QString &user)
    {
        session() = Session();
        session().username = user;
        session().useractive = level;
    }
    // Opens a project window by rec_no, project name and customer name through the program's own
    // openProject.
    TfrmProject *openProject(int recNo, const QString &name, const QString &customer)
    {
        return ::openProject(db(), {recNo, name, customer});
    }
    // Finds the customer area that init installed into the host. The result is null if the project
    // window has none, which the first case checks.
    static ProjectCustomerArea *area(TfrmProject *p) { return p->findChild<ProjectCustomerArea *>(); }
    // Reads column 0 of every row, in grid order.
    static QStringList gridNames(RecordGrid *g)
    {
        QStringList out;
        for (int r = 0; r < g->rowCount(); ++r)
            out << g->model()->index(r, 0).data().toString();
        return out;
    }
    // Makes the last row whose column 0 equals first current. With no match the selection is left
    // unchanged.
    static void selectRow(RecordGrid *g, const QString &first)
    {
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->model()->index(r, 0).data().toString() == first)
                g->setCurrentIndex(g->model()->index(r, 0));
    }
    // Separators appear as "-" so the menu layout can be compared as a list.
    static QStringList captions(QMenu *menu)
    {
        QStringList out;
        for (QAction *a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    // The window is created inside the host's factory, then the case waits up to five seconds for
    // listReady before using its list.
    TfrmCustomers *openCustomers()
    {
        TfrmCustomers *made = nullptr;
        host->openChildWithCaption(QStringLiteral(" / Заказчики"),
                                   [&] { return made = new TfrmCustomers(db()); });
        QSignalSpy ready(made, &TfrmCustomers::listReady);
        ready.wait(5000);
        return made;
    }
    // The final compare fails the case if no row had that name.
    static void selectCustomer(TfrmCustomers *w, const QString &name)
    {
        for (int r = 0; r < w->rowCount(); ++r)
            if (w->grid()->model()->index(r, 0).data().toString() == name)
                w->grid()->setCurrentIndex(w->grid()->model()->index(r, 0));
        QCOMPARE(w->grid()->currentIndex().data().toString(), name);
    }
    // A text with a quote, a backslash and a percent sign that fits a column of n characters.
    static QString tricky(const QString &base) { return base + QStringLiteral(" O'B\\%"); }

private Q_SLOTS:
    // The organisation and application names and the test mode are set before the settings paths,
    // so the forms' settings and standard paths stay apart from a user's own.
    void initTestCase()
    {
        QVERIFY(settingsDir.isValid());
        QCoreApplication::setOrganizationName(QStringLiteral("brindlex"));
        QCoreApplication::setApplicationName(QStringLiteral("solvera"));
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    }
    void init()
    {
        // The recorder is made before the host and database, so messages from opening windows are
        // caught.
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        host = std::make_unique<TestHost>();
        // The customer area must be installed before any project window opens, or area() finds
        // nothing.
        ProjectCustomerArea::install(*host, db());
        // Level 10 as petrova is the default here; customerWindowTabsByLevel switches to levels 1
        // and 2.
        logIn(10, QStringLiteral("petrova"));
        QVERIFY(exec(QStringLiteral("INSERT INTO `orv_customertree` (`rec_no`,`parent`,`name`,`icon_no`) "
                                    "VALUES (1,0,'Больницы',10)")) == 1);
        // Customer 10 belongs to orlov and 11 to ivanov; legal entity 14 of customer 10 belongs to
        // petrova. These owners decide the command states checked by level.
        QVERIFY(exec(QStringLiteral(
                    "INSERT INTO `orv_customers` (`rec_no`,`parent`,`parentcustomer`,`name`,`name_uri`,"
                    "`owner`) VALUES (10,1,0,'ГКБ №1','СПб ГБУЗ ГКБ №1','orlov'),"
                    "(11,1,0,'Детская больница','Детская больница','ivanov'),"
                    "(14,NULL,10,NULL,'ООО Медтехника','petrova')")) == 3);
        // Contacts 1 (orlov) and 2 (ivanov) belong to customer 10, and contact 3 (ivanov) to
        // customer 11.
        QVERIFY(exec(QStringLiteral(
                    "INSERT INTO `orv_customerdetail` (`rec_no`,`parent`,`name`,`email`,`phone_1`,`owner`) "
                    "VALUES (1,10,'Иванова Анна','ivanova@gkb1.ru','+7 812 111','orlov'),"
                    "(2,10,'Смирнов Олег',NULL,NULL,'ivanov'),(3,11,'Петров Пётр',NULL,NULL,'ivanov')")) ==
                3);
        // Project 7 names ГКБ №1, and project 8 names a customer no row has.
        QVERIFY(exec(QStringLiteral(
                    "INSERT INTO `orv_projects` (`rec_no`,`name`,`pnum`,`owner_customer`,`owner_manager`,"
                    "`dateupdate`,`cursUSD`,`cursEUR`) VALUES (7,'1-PA',1,'ГКБ №1','Петрова Анна',CURDATE(),"
                    "90,100),(8,'2-PA',2,'Нет такого','Петрова Анна',CURDATE(),90,100)")) == 2);
    }
    void cleanup()
    {
        // The host goes first so its windows close before the database they use is released.
        host.reset();
        t.reset();
        rec.reset();
    }

    void customerAreaShowsContactsAndMenus()
    {
        TfrmProject *p = openProject(7, QStringLiteral("1-PA"), QStringLiteral("ГКБ №1"));
        ProjectCustomerArea *a = area(p);
        QVERIFY(a);
        // Only customer 10's two contacts are listed; Петров Пётр belongs to customer 11.
        QCOMPARE(gridNames(childOf<RecordGrid>(a, "gridContacts")),
                 (QStringList{QStringLiteral("Иванова Анна"), QStringLiteral("Смирнов Олег")}));
        // An empty legal entity is the customer's name; an empty representative the placeholder.
        QCOMPARE(childOf<ValueLabel>(p, "lblJur")->text(), QStringLiteral("ГКБ №1"));
        QCOMPARE(childOf<ValueLabel>(p, "lblCustomer_manager")->text(), QStringLiteral("_____"));
        QCOMPARE(captions(childOf<QMenu>(a, "menuCustomer")),
                 (QStringList{QStringLiteral("Выбрать заказчика"), QStringLiteral("Выбрать юридическое лицо"),
                              QStringLiteral("Редактировать данные клиента")}));
        QCOMPARE(captions(childOf<QMenu>(a, "menuContacts")),
                 (QStringList{QStringLiteral("Добавить"), QStringLiteral("Редактировать"),
                              QStringLiteral("В проект"), QStringLiteral("-"), QStringLiteral("Удалить")}));
        // The edit command is the menu's default, the one a double click on a contact runs.
        QCOMPARE(childOf<QMenu>(a, "menuContacts")->defaultAction(), childOf<QAction>(a, "actContactEdit"));

        // A customer no customer row has: no contacts, and "Добавить" shows no dialog.
        TfrmProject *lost = openProject(8, QStringLiteral("2-PA"), QStringLiteral("Нет такого"));
        QCOMPARE(childOf<RecordGrid>(area(lost), "gridContacts")->rowCount(), 0);
        bool shown = false;
        // onModal runs the handler when the dialog is shown modally, so shown turns true only if
        // one of the two dialogs appears.
        onModal(TfrmCustomerContactAdd::shared(), [&shown] {
            shown = true;
            TfrmCustomerContactAdd::shared()->reject();
        });
        childOf<QAction>(area(lost), "actContactAdd")->trigger();
        // Nor is a legal entity stored for nobody: the user is told to choose the customer.
        onModal(TfrmJurAdd::shared(db()), [this, &shown] {
            shown = true;
            TfrmJurAdd::shared(db())->reject();
        });
        childOf<QAction>(area(lost), "actJurEdit")->trigger();
        // The wait lets any dialog show before shown is checked. The message about the missing
        // customer is the last one recorded, and no contact row was added.
        QTest::qWait(50);
        QVERIFY(!shown);
        QCOMPARE(rec->texts().last(),
                 QStringLiteral("Заказчик проекта не найден в базе. Выберите заказчика."));
        QCOMPARE(text(QStringLiteral("SELECT COUNT(*) FROM `orv_customerdetail`")), QStringLiteral("3"));
    }

    // The representative and the head are stored by name; the contact rows stay as they are.
    void representativeAndHead()
    {
        TfrmProject *p = openProject(7, QStringLiteral("1-PA"), QStringLiteral("ГКБ №1"));
        // One dialog serves both the representative and the head.
        TfrmContactSelect *d = TfrmContactSelect::shared(db());
        auto *contacts = childOf<QComboBox>(d, "ContactList");
        onModal(d, [d, contacts] {
            QCOMPARE(d->windowTitle(), QStringLiteral("Выберите контактное лицо"));
            QCOMPARE(contacts->count(), 2);
            // The project has no representative yet, so no item is preselected, though the list
            // holds customer 10's two contacts.
            QCOMPARE(contacts->currentText(), QString()); // nobody chosen yet
            contacts->setCurrentIndex(contacts->findText(QStringLiteral("Смирнов Олег")));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        Q_EMIT childOf<ValueLabel>(p, "lblCustomer_manager")->clicked();
        onModal(d, [d, contacts] {
            // A name typed in instead of chosen is stored as typed, quote and backslash included.
            contacts->setEditText(QStringLiteral("Главврач O'Brien \\ 1"));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        childOf<QAction>(area(p), "actContactToDirector")->trigger();
        QCOMPARE(childOf<ValueLabel>(p, "lblCustomer_manager")->text(), QStringLiteral("Смирнов Олег"));
        QCOMPARE(
            text(QStringLiteral("SELECT CONCAT(`owner_customer_manager`,'|',`owner_customer_director`) FROM "
                                "`orv_projects` WHERE `rec_no`=7")),
            QStringLiteral("Смирнов Олег|Главврач O'Brien \\ 1"));
        // The three contact rows keep their owners: choosing a representative or head does not
        // change them.
        QCOMPARE(text(QStringLiteral("SELECT COUNT(*) FROM `orv_customerdetail` WHERE `owner` IS NOT NULL")),
                 QStringLiteral("3"));
        // The preset is selected the next time.
        onModal(d, [d, contacts] {
            QCOMPARE(contacts->currentText(), QStringLiteral("Смирнов Олег"));
            d->reject();
        });
        Q_EMIT childOf<ValueLabel>(p, "lblCustomer_manager")->clicked();
    }

    void legalEntityChosenAndAdded()
    {
        TfrmProject *p = openProject(7, QStringLiteral("1-PA"), QStringLiteral("ГКБ №1"));
        ProjectCustomerArea *a = area(p);
        TfrmJurSelect *s = TfrmJurSelect::shared(db());
        auto *names = childOf<QComboBox>(s, "JurList");
        onModal(s, [s, names] {
            // Two legal names: ООО Медтехника and the customer's own legal name. The preset ГКБ №1
            // is the customer's name because the project has no legal entity yet.
            QCOMPARE(names->count(), 2);
            QCOMPARE(names->itemText(0), QStringLiteral("ООО Медтехника"));
            QCOMPARE(names->currentText(), QStringLiteral("ГКБ №1")); // the preset stays as typed
            // A typed name is stored in the project though no row has it yet.
            names->setEditText(QStringLiteral("ООО Новая"));
            childOf<QPushButton>(s, "btnOk")->click();
        });
        childOf<QAction>(a, "actJurSelect")->trigger();
        QCOMPARE(text(QStringLiteral("SELECT `owner_customer_jur` FROM `orv_projects` WHERE `rec_no`=7")),
                 QStringLiteral("ООО Новая"));

        // A legal name the customer has no row for: "Редактировать данные клиента" adds it, and the
        // project's legal entity follows the name stored.
        TfrmJurAdd *j = TfrmJurAdd::shared(db());
        onModal(j, [j] {
            QCOMPARE(childOf<QLineEdit>(j, "name_uri")->text(), QStringLiteral("ООО Новая"));
            QCOMPARE(childOf<QLineEdit>(j, "inn")->text(), QString());
            childOf<QLineEdit>(j, "name_uri")->setText(QStringLiteral("ООО \"Новая клиника\""));
            childOf<QLineEdit>(j, "inn")->setText(QStringLiteral("7801000001"));
            childOf<QPushButton>(j, "btnOk")->click();
        });
        childOf<QAction>(a, "actJurEdit")->trigger();
        QCOMPARE(
            text(QStringLiteral("SELECT CONCAT(`parentcustomer`,' ',`inn`,' ',`owner`) FROM `orv_customers` "
                                "WHERE `name_uri`='ООО \"Новая клиника\"'")),
            QStringLiteral("10 7801000001 petrova"));
        QCOMPARE(text(QStringLiteral("SELECT `owner_customer_jur` FROM `orv_projects` WHERE `rec_no`=7")),
                 QStringLiteral("ООО \"Новая клиника\""));
        QCOMPARE(childOf<ValueLabel>(p, "lblJur")->text(), QStringLiteral("ООО \"Новая клиника\""));

        // Now it is the customer's: the same command edits that row.
        onModal(j, [j] {
            QCOMPARE(childOf<QLineEdit>(j, "inn")->text(), QStringLiteral("7801000001"));
            childOf<QLineEdit>(j, "kpp")->setText(QStringLiteral("780101001"));
            childOf<QPushButton>(j, "btnOk")->click();
        });
        childOf<QAction>(a, "actJurEdit")->trigger();
        QCOMPARE(text(QStringLiteral("SELECT COUNT(*) FROM `orv_customers` WHERE `parentcustomer`=10")),
                 QStringLiteral("2"));
        QCOMPARE(text(QStringLiteral("SELECT `kpp` FROM `orv_customers` WHERE `inn`='7801000001'")),
                 QStringLiteral("780101001"));
    }

    // Add, edit and delete from the project window; every field keeps a quote and a backslash.
    void contactCommandsInProject()
    {
        TfrmProject *p = openProject(7, QStringLiteral("1-PA"), QStringLiteral("ГКБ №1"));
        ProjectCustomerArea *a = area(p);
        auto *contacts = childOf<RecordGrid>(a, "gridContacts");
        TfrmCustomerContactAdd *d = TfrmCustomerContactAdd::shared();
        // Each text ends with a quote, a backslash and a percent sign, and the memo holds CR LF
        // and a Windows path. The stored values must match exactly.
        const ContactFields f{tricky(QStringLiteral("Орлов")),
                              tricky(QStringLiteral("Инженер")),
                              tricky(QStringLiteral("x@y.ru")),
                              tricky(QStringLiteral("812")),
                              tricky(QStringLiteral("921")),
                              QStringLiteral("строка 1\r\nC:\\Temp\\ 'x'") /* memos store CR LF */,
                              tricky(QStringLiteral("www.x.ru"))};
        onModal(d, [d, f] {
            QCOMPARE(d->windowTitle(), QStringLiteral("Контактное лицо - Добавление"));
            QCOMPARE(childOf<QLineEdit>(d, "name")->text(), QString());
            d->setFields(f);
            childOf<QPushButton>(d, "btnOk")->click();
        });
        childOf<QAction>(a, "actContactAdd")->trigger();
        // The grid reloads with the new contact as its current row.
        QCOMPARE(contacts->rowCount(), 3);
        QCOMPARE(contacts->currentRecord().text(QStringLiteral("name")), f.name);
        // init used rec_no 1 to 3, so rec_no > 3 picks the new contact. Parent is customer 10 and
        // owner the logged-in user.
        QCOMPARE(text(QStringLiteral(
                     "SELECT CONCAT_WS('|',`name`,`user_job`,`email`,`phone_1`,`phone_2`,`comment`,"
                     "`web`,`owner`,`parent`) FROM `orv_customerdetail` WHERE `rec_no`>3")),
                 QStringList({f.name, f.user_job, f.email, f.phone_1, f.phone_2, f.comment, f.web,
                              QStringLiteral("petrova"), QStringLiteral("10")})
                     .join(QLatin1Char('|')));

        // The edit dialog reads back exactly what was stored.
        onModal(d, [d, f] {
            QCOMPARE(d->windowTitle(), QStringLiteral("Контактное лицо - Редактирование"));
            const ContactFields shown = d->fields();
            QCOMPARE(QStringList({shown.name, shown.user_job, shown.email, shown.phone_1, shown.phone_2,
                                  shown.comment, shown.web}),
                     QStringList({f.name, f.user_job, f.email, f.phone_1, f.phone_2, f.comment, f.web}));
            childOf<QLineEdit>(d, "user_job")->setText(QStringLiteral("Главный инженер"));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        // Activating the current row opens the same edit dialog as the edit command.
        Q_EMIT contacts->activated(contacts->currentIndex());
        QCOMPARE(text(QStringLiteral("SELECT `user_job` FROM `orv_customerdetail` WHERE `rec_no`>3")),
                 QStringLiteral("Главный инженер"));

        // Changed on another workstation meanwhile: told, and the other change kept.
        selectRow(contacts, QStringLiteral("Иванова Анна"));
        auto other = t->secondConnection();
        QVERIFY(other->execute(QStringLiteral(
                    "UPDATE `orv_customerdetail` SET `phone_2`='+7 900' WHERE `rec_no`=1")) == 1);
        onModal(d, [d] {
            childOf<QLineEdit>(d, "name")->setText(QStringLiteral("Иванова А. П."));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        childOf<QAction>(a, "actContactEdit")->trigger();
        QVERIFY(
            rec->texts().contains(QStringLiteral("Запись была изменена или удалена другим пользователем")));
        // The refused edit keeps the old name and the other connection's phone.
        QCOMPARE(text(QStringLiteral(
                     "SELECT CONCAT(`name`,' ',`phone_2`) FROM `orv_customerdetail` WHERE `rec_no`=1")),
                 QStringLiteral("Иванова Анна +7 900"));

        // The queued Yes answers the delete question.
        rec->answers = {Messages::Answer::Yes};
        childOf<QAction>(a, "actContactDelete")->trigger();
        QCOMPARE(rec->questions.last().text, QStringLiteral("Удалить запись?"));
        QCOMPARE(text(QStringLiteral("SELECT COUNT(*) FROM `orv_customerdetail` WHERE `rec_no`=1")),
                 QStringLiteral("0"));
        QCOMPARE(contacts->rowCount(), 2);
        // None of the contact commands marks the project as changed.
        QVERIFY(
            text(QStringLiteral("SELECT `updateproject` FROM `orv_customers` WHERE `rec_no`=10")).isEmpty());
    }

    void contactDialogChecks()
    {
        TfrmCustomerContactAdd *d = TfrmCustomerContactAdd::shared();
        // ClearData empties the fields first, so no value left from an earlier case affects the
        // marking.
        d->ClearData();
        childOf<QLineEdit>(d, "email")->setText(QStringLiteral("ab@c.d"));
        QVERIFY(d->emailMarked());
        QCOMPARE(childOf<QLabel>(d, "LabelEMail")->palette().color(QPalette::WindowText), QColor(Qt::red));
        childOf<QLineEdit>(d, "email")->setText(QStringLiteral("a@b.cd"));
        QVERIFY(!d->emailMarked());
        childOf<QLineEdit>(d, "email")->clear();
        QVERIFY(!d->emailMarked());
        // Without a name OK does nothing; an invalid address does not stop it.
        onModal(d, [d] {
            childOf<QLineEdit>(d, "email")->setText(QStringLiteral("плохой"));
            // The click without a name leaves the dialog visible; after a name is entered, the
            // same click accepts it despite the invalid address.
            childOf<QPushButton>(d, "btnOk")->click();
            QVERIFY(d->isVisible());
            childOf<QLineEdit>(d, "name")->setText(QStringLiteral("Кто-то"));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        QCOMPARE(d->exec(), int(QDialog::Accepted));
    }

    // The tabs of the customer window: a level-1 user and the contacts and legal entities.
    void customerWindowTabsByLevel()
    {
        // At level 1, orlov's commands depend on who owns the customer and the contact.
        logIn(1, QStringLiteral("orlov"));
        TfrmCustomers *w = openCustomers();
        auto *contacts = childOf<RecordGrid>(w, "DBGridContacts");
        auto *jurs = childOf<RecordGrid>(w, "DBGridJur");
        selectCustomer(w, QStringLiteral("ГКБ №1"));
        QTRY_COMPARE(contacts->rowCount(), 2);
        // Encodes the add, edit and delete states as three digits after updateCommands recomputes
        // them; for example, "101" means add and delete enabled.
        const auto state = [w] {
            w->updateCommands();
            return QStringLiteral("%1%2%3")
                .arg(int(childOf<QAction>(w, "actContactAdd")->isEnabled()))
                .arg(int(childOf<QAction>(w, "actContactEdit")->isEnabled()))
                .arg(int(childOf<QAction>(w, "actContactDelete")->isEnabled()));
        };
        // In this grid the name is in column 1, not 0, so selectRow cannot be used.
        const int contactColumn = 1; // "Фамилия Имя Отчество"
        const auto pick = [contacts, contactColumn](const QString &name) {
            for (int r = 0; r < contacts->rowCount(); ++r)
                if (contacts->model()->index(r, contactColumn).data().toString() == name)
                    contacts->setCurrentIndex(contacts->model()->index(r, contactColumn));
        };
        pick(QStringLiteral("Иванова Анна"));
        // Both customer 10 and contact 1 belong to orlov.
        QCOMPARE(state(), QStringLiteral("111")); // own contact of own customer
        pick(QStringLiteral("Смирнов Олег"));
        // Contact 2 belongs to ivanov.
        QCOMPARE(state(), QStringLiteral("101")); // another's contact: delete only
        selectCustomer(w, QStringLiteral("Детская больница"));
        // QTRY_COMPARE retries until the contacts of customer 11, owned by ivanov, have loaded.
        QTRY_COMPARE(contacts->rowCount(), 1);
        QCOMPARE(state(), QStringLiteral("100")); // another's customer: add only

        // A contact stored by a level-1 user becomes theirs.
        TfrmCustomerContactAdd *d = TfrmCustomerContactAdd::shared();
        onModal(d, [d] {
            childOf<QLineEdit>(d, "name")->setText(QStringLiteral("Новиков"));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        childOf<QAction>(w, "actContactAdd")->trigger();
        // The new contact is stored under customer 11 with orlov as owner, and it becomes the
        // current row.
        QCOMPARE(text(QStringLiteral("SELECT CONCAT(`parent`,' ',`owner`) FROM `orv_customerdetail` WHERE "
                                     "`name`='Новиков'")),
                 QStringLiteral("11 orlov"));
        QCOMPARE(contacts->rowCount(), 2);
        // Add and edit are enabled, but not delete, for orlov's own contact on ivanov's customer.
        QCOMPARE(state(), QStringLiteral("110"));

        // Editing the customer's own row in the legal-entities tab makes the editor responsible.
        logIn(2, QStringLiteral("petrova"));
        selectCustomer(w, QStringLiteral("ГКБ №1"));
        childOf<QTabWidget>(w, "Pages")->setCurrentIndex(1);
        QTRY_COMPARE(jurs->rowCount(), 2);
        selectRow(jurs, QStringLiteral("СПб ГБУЗ ГКБ №1"));
        w->updateCommands();
        QVERIFY(childOf<QAction>(w, "actJurEdit")->isEnabled() && !childOf<QAction>(w, "actJurDelete")->isEnabled());
        TfrmJurAdd *j = TfrmJurAdd::shared(db());
        onModal(j, [j] {
            QCOMPARE(j->windowTitle(), QStringLiteral("Юридическое лицо"));
            QCOMPARE(childOf<QLineEdit>(j, "name_uri")->text(), QStringLiteral("СПб ГБУЗ ГКБ №1"));
            childOf<QPlainTextEdit>(j, "bank")->setPlainText(QStringLiteral("р/с 4070 'банк' \\ 1"));
            childOf<QPushButton>(j, "btnOk")->click();
        });
        // The spy is made before the trigger, because saving reloads the list and the next checks
        // need the reloaded rows.
        QSignalSpy ready(w, &TfrmCustomers::listReady);
        childOf<QAction>(w, "actJurEdit")->trigger();
        QVERIFY(ready.wait(5000));
        // Saving changes the owner from orlov to petrova and stores the bank text with its quote
        // and backslash.
        QCOMPARE(
            text(QStringLiteral("SELECT CONCAT(`owner`,'|',`bank`) FROM `orv_customers` WHERE `rec_no`=10")),
            QStringLiteral("petrova|р/с 4070 'банк' \\ 1"));

        // A further legal entity is deleted after the question.
        QTRY_COMPARE(jurs->rowCount(), 2);
        // Row 14 is a further legal entity, so delete is enabled for it.
        selectRow(jurs, QStringLiteral("ООО Медтехника"));
        w->updateCommands();
        QVERIFY(childOf<QAction>(w, "actJurDelete")->isEnabled());
        rec->answers = {Messages::Answer::Yes};
        childOf<QAction>(w, "actJurDelete")->trigger();
        QCOMPARE(text(QStringLiteral("SELECT COUNT(*) FROM `orv_customers` WHERE `rec_no`=14")),
                 QStringLiteral("0"));
        QCOMPARE(jurs->rowCount(), 1);
    }

    void screenshots()
    {
        TfrmProject *p = openProject(7, QStringLiteral("1-PA"), QStringLiteral("ГКБ №1"));
        // Stores a representative, a head and a legal entity so the area shows filled values;
        // Loading makes the window read them again.
        exec(QStringLiteral("UPDATE `orv_projects` SET `owner_customer_manager`='Иванова Анна',"
                            "`owner_customer_director`='Смирнов Олег',`owner_customer_jur`='ООО Медтехника' "
                            "WHERE `rec_no`=7"));
        p->parentWidget()->showMaximized();
        p->Loading();
        QTest::qWait(100);
        // Images are saved only when SOLVERA_SCREENSHOT_DIR is set; otherwise the case only checks
        // that each grab is not null.
        const QString dir = QString::fromLocal8Bit(qgetenv("SOLVERA_SCREENSHOT_DIR"));
        const auto save = [&dir](QWidget *widget, const QString &name) {
            const QImage shot = widget->grab().toImage();
            QVERIFY(!shot.isNull());
            if (!dir.isEmpty())
                QVERIFY(shot.save(dir + QLatin1Char('/') + name));
        };
        save(p, QStringLiteral("project-customer.png"));
        TfrmCustomerContactAdd *d = TfrmCustomerContactAdd::shared();
        // Each dialog is captured while modal and then rejected, so nothing is written.
        onModal(d, [d, save] {
            childOf<QLineEdit>(d, "email")->setText(QStringLiteral("ivanova@gkb1"));
            QTest::qWait(50);
            save(d, QStringLiteral("contact-dialog.png"));
            d->reject();
        });
        childOf<QAction>(area(p), "actContactEdit")->trigger();
        TfrmJurAdd *j = TfrmJurAdd::shared(db());
        onModal(j, [j, save] {
            QTest::qWait(50);
            save(j, QStringLiteral("jur-dialog.png"));
            j->reject();
        });
        childOf<QAction>(area(p), "actJurEdit")->trigger();
    }
};

// Widgets are shown, so a full QApplication is needed.
QTEST_MAIN(TestFrmContacts)
#include "tst_frmcontacts.moc"
