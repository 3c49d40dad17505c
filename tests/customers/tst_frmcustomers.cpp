// The customer window offscreen against the real server: tree and list, search, rights, the
// customer and group commands, picking a customer for a project, new projects, the kinds window.
#include "childhost.h"
#include "childof.h"
#include "frmcategorydialogs.h"
#include "frmcustomerdialogs.h"
#include "frmcustomerkinds.h"
#include "customersearch.h"
#include "frmcustomers.h"
#include "frmordernew.h"
#include "frmorderselect.h"
#include "frmproject.h"
#include "frmreccontrol.h"
#include "modal.h"
#include "recordgrid.h"
#include "servicerecorder.h"
#include "session.h"
#include "testdb.h"
#include "testhost.h"
#include "uicustomertree.h"
#include "uiliveliness.h"
#include "uiprojectcustomer.h"
#include "valuelabel.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// Fixture for the customer window tests. Before each slot, init gives a fresh recorder, a test
// database seeded with users, kinds, groups, customers, contacts and one project, and a host for
// child windows. cleanup drops them in the reverse order, so windows go before their connection.
class TestFrmCustomers : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;
    // Collects the questions, message texts and opened URLs that the window produces, and hands
    // out the answers queued in answers. Tests queue answers before triggering a command and read
    // the record afterwards.
    std::unique_ptr<ServiceRecorder> rec;
    // The connection and schema each test runs against; replaced in init and again in screenshots.
    std::unique_ptr<TestDatabase> t;
    // Hosts the child windows; it is reset before t, so no window outlives its database.
    std::unique_ptr<TestHost> host;
    TfrmUniversal &db() { return t->db(); }
    // Returns the affected row count, which the seeding asserts exactly, for example 2 for a
    // two-row INSERT.
    int exec(const QString &sql) { return db().execute(sql); }
    // Reads the first value of a query as a string; a query with no row gives an empty string,
    // which the tests compare against.
    QString text(const QString &sql) { return db().scalar(sql).toString(); }

    static void logIn(int level, const QString &user = QStringLiteral("petrova"))
    {
        // Resets the whole session before setting the user and level, so nothing from an earlier
        // test or an earlier logIn carries over.
        session() = Session();
        session().username = user;
        session().useractive = level;
    }
    // Opens the window and waits for its first list.
    TfrmCustomers *open(TfrmProject *picking = nullptr)
    {
        // made is assigned only inside the factory, so if the host does not call it the wait below
        // is skipped and null is returned.
        TfrmCustomers *made = nullptr;
        host->openChildWithCaption(host->childCaption(TfrmCustomers::title()), [&] {
            made = new TfrmCustomers(db());
            // pickFor is called before the first list is awaited; nullptr means plain browsing
            // with no project to assign to.
            made->pickFor(picking);
            return made;
        });
        if (made) {
            QSignalSpy ready(made, &TfrmCustomers::listReady);
            // The result of the wait is not checked, so a slow first list still returns the window
            // and the later comparisons fail instead.
            ready.wait(5000);
        }
        return made;
    }
    // Runs start and waits for the list's answer.
    static bool requeried(TfrmCustomers *w, const std::function<void()> &start)
    {
        // The spy exists before start runs. The result tells whether listReady arrived within 5 s,
        // so every caller wraps it in QVERIFY.
        QSignalSpy ready(w, &TfrmCustomers::listReady);
        start();
        return ready.wait(5000);
    }
    static QStringList names(TfrmCustomers *w)
    {
        QStringList out;
        // Column 0 of the main grid holds the customer name.
        for (int r = 0; r < w->rowCount(); ++r)
            out << w->grid()->model()->index(r, 0).data().toString();
        return out;
    }
    static void select(TfrmCustomers *w, const QString &name)
    {
        // Scans every row, so with duplicate names the last match ends up current.
        for (int r = 0; r < w->rowCount(); ++r)
            if (w->grid()->model()->index(r, 0).data().toString() == name)
                w->grid()->setCurrentIndex(w->grid()->model()->index(r, 0));
        // A QCOMPARE failure here returns from this helper only, but the test is still marked
        // failed.
        QCOMPARE(w->grid()->currentIndex().data().toString(), name);
    }
    // Selects a group as a click does, then queries at once.
    bool selectGroup(TfrmCustomers *w, const QString &name)
    {
        // Looks the group up by name in the database. An unknown name yields an empty string, and
        // toInt makes that 0.
        const int recNo =
            text(QStringLiteral("SELECT `rec_no` FROM `orv_customertree` WHERE `name`=") + db().q(name))
                .toInt();
        // Selecting in the tree and refreshing happen inside one start, so the spy sees the
        // refresh that follows the selection.
        return requeried(w, [w, recNo] {
            childOf<CustomerTreeView>(w, "CatalogTree")->selectRecNo(recNo);
            w->RefreshCustomers();
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(settingsDir.isValid());
        // Fixed organization and application names let every default-constructed QSettings in the
        // tests and the window reach the same store.
        QCoreApplication::setOrganizationName(QStringLiteral("brindlex"));
        QCoreApplication::setApplicationName(QStringLiteral("solvera"));
        QStandardPaths::setTestModeEnabled(true);
        // Both native and INI user settings go into the temporary directory, so the tests never
        // touch the real user settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    }
    void init()
    {
        // Cleared before each test, so a group path stored by one test does not steer the window
        // in the next.
        QSettings().clear();
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        host = std::make_unique<TestHost>();
        // Level 10 is the default; tests that need fewer rights call logIn again before opening
        // the window.
        logIn(10);
        QVERIFY(exec(QStringLiteral(
                    "INSERT INTO `orv_users` (`username`,`user_fio`,`usergroup`,`country_code`) VALUES "
                    "('petrova','Петрова Анна','Менеджер','PA'),('ivanov','Иванов Иван','Менеджер','ИИ')")) ==
                2);
        QVERIFY(exec(QStringLiteral("INSERT INTO `orv_customerkinds` (`name`) VALUES ('ЛПУ'),('Дилер')")) ==
                2);
        // Two root groups, 1 and 3, each with one child, 2 and 4. Group 4 stays empty so it can be
        // deleted. There is no trash row yet; treeListAndTabs expects opening the window to create
        // it.
        QVERIFY(exec(QStringLiteral(
                    "INSERT INTO `orv_customertree` (`rec_no`,`parent`,`name`,`icon_no`) VALUES "
                    "(1,0,'Больницы',10),(2,1,'Городские',10),(3,0,'Частные',20),(4,3,'Пустая',10)")) == 4);
        // updateproject is 90 days back for 10, now for 12 and NULL for 11; the liveliness colours
        // are checked against these. Row 14 has no group and points at customer 10 through
        // parentcustomer, and the main list must not show it. Customer 11 has an empty
        // parentcustomer.
        QVERIFY(exec(QStringLiteral(
                    "INSERT INTO `orv_customers` "
                    "(`rec_no`,`parent`,`parentcustomer`,`name`,`name_uri`,`owner`,`address_town`,"
                    "`address_oblast`,`address_line_2`,`web`,`updateproject`) VALUES "
                    "(10,1,0,'ГКБ №1','ГКБ №1','petrova','Казань','Республика Татарстан','ул. Ленина, дом "
                    "5','www.gkb1.ru',"
                    "NOW() - INTERVAL 90 DAY),"
                    "(11,2,NULL,'Детская больница','Детская больница','ivanov','Уфа',NULL,'пр. Мира, "
                    "1',NULL,NULL),"
                    "(12,3,0,'Клиника Здоровье','Клиника Здоровье','ivanov',NULL,NULL,NULL,NULL,NOW()),"
                    "(14,NULL,10,NULL,'ООО \"Медтехника\"','petrova',NULL,NULL,NULL,NULL,NULL)")) == 4);
        // Customer 10 gets two contacts, one with a phone that the mobile-phone search mode finds
        // by the fragment 555-44.
        QVERIFY(exec(QStringLiteral("INSERT INTO `orv_customerdetail` (`parent`,`name`,`phone_2`) VALUES "
                                    "(10,'Иванова Анна','+7 921 555-44-33'),(10,'Смирнов Олег',NULL)")) == 2);
        // Project 7 refers to its customer by name, not by number. That is why renaming customer
        // 10 later leaves its projects grid empty.
        QVERIFY(exec(QStringLiteral(
                    "INSERT INTO `orv_projects` (`rec_no`,`name`,`pnum`,`owner_customer`,`owner_manager`,"
                    "`dateupdate`,`cursUSD`,`cursEUR`) VALUES (7,'1-PA',1,'ГКБ №1','Петрова "
                    "Анна',CURDATE(),90,100)")) == 1);
    }
    void cleanup()
    {
        // Host first, then database, then recorder: the reverse of how init builds them.
        host.reset();
        t.reset();
        rec.reset();
    }

    void treeListAndTabs()
    {
        TfrmCustomers *w = open();
        QVERIFY(w);
        // The trash is made, at the end of the root groups.
        QCOMPARE(text(QStringLiteral(
                     "SELECT CONCAT(`parent`,':',`icon_no`) FROM `orv_customertree` WHERE `name`='Корзина'")),
                 QStringLiteral("0:1000"));
        auto *tree = childOf<CustomerTreeView>(w, "CatalogTree");
        // Three roots: Больницы, Частные and the new trash at index 2.
        QCOMPARE(tree->topLevelItemCount(), 3);
        QCOMPARE(tree->topLevelItem(2)->text(0), QStringLiteral("Корзина"));
        QVERIFY(w->trashGroup() > 0);
        // The first group with the groups below it; legal entities never; by name descending.
        QCOMPARE(tree->currentName(), QStringLiteral("Больницы"));
        // Group 1 plus its child 2 gives the id list "1,2". Sorting by name descending puts Д
        // before Г.
        QCOMPARE(w->filter().templateList, QStringLiteral("1,2"));
        QCOMPARE(names(w), (QStringList{QStringLiteral("Детская больница"), QStringLiteral("ГКБ №1")}));
        // The status counts the two customers of groups 1 and 2.
        QCOMPARE(w->statusRecords()->text(), QStringLiteral("Найдено записей : 2"));
        const QString time = childOf<QLabel>(w, "statusTime")->text();
        QVERIFY(time.startsWith(QStringLiteral("Сервер: ")) && time.endsWith(QStringLiteral(" сек")));

        // The tab in front follows the current customer; the others are read with each list.
        select(w, QStringLiteral("ГКБ №1"));
        auto *pages = childOf<QTabWidget>(w, "Pages");
        auto *contacts = childOf<RecordGrid>(w, "DBGridContacts");
        // The contacts page is in front, and the contacts come unsorted first; sortBy(1) orders
        // them by name ascending.
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(contacts->rowCount(), 2);
        QCOMPARE(contacts->model()->index(0, 1).data().toString(), QStringLiteral("Смирнов Олег"));
        contacts->sortBy(1);
        QCOMPARE(contacts->model()->index(0, 1).data().toString(), QStringLiteral("Иванова Анна"));
        pages->setCurrentIndex(1);
        // Switching pages reads the other grids; customer 10 has two rows on the legal-entity page
        // and one project, project 7.
        QCOMPARE(childOf<RecordGrid>(w, "DBGridJur")->rowCount(), 2);
        pages->setCurrentIndex(2);
        QCOMPARE(childOf<RecordGrid>(w, "DBGridProjects")->rowCount(), 1);
        select(w, QStringLiteral("Детская больница"));
        // A customer without projects empties the grid but leaves it enabled.
        QCOMPARE(childOf<RecordGrid>(w, "DBGridProjects")->rowCount(), 0);
        QVERIFY(childOf<RecordGrid>(w, "DBGridProjects")->isEnabled());

        // "Живизна": exactly 90 days ago is yellow, no date black on black.
        const auto *delegate =
            qobject_cast<LivelinessDelegate *>(w->grid()->itemDelegateForColumn(LivelinessColumn));
        QVERIFY(delegate);
        const auto colours = [&](int row) {
            return delegate->coloursAt(w->grid()->model()->index(row, LivelinessColumn));
        };
        QCOMPARE(colours(1)->background, QColor(Qt::yellow));
        QCOMPARE(colours(1)->text, QColor(Qt::black));
        QCOMPARE(colours(0)->background, QColor(Qt::black));
        QCOMPARE(colours(0)->text, QColor(Qt::black));
        // Columns other than the liveliness column get no colours from the delegate.
        QVERIFY(!delegate->coloursAt(w->grid()->model()->index(0, 0)));

        // "Копировать": the current cell of the grid with the focus.
        host->area.activateWindow();
        w->grid()->setFocus();
        QTRY_VERIFY(w->grid()->hasFocus());
        // Row 1, column 1 is the town of customer 10, Казань.
        w->grid()->setCurrentIndex(w->grid()->model()->index(1, 1));
        childOf<QAction>(w, "actEditCopy")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Казань"));
    }

    void searchWaitsAndSearchesEverything()
    {
        TfrmCustomers *w = open();
        // Each keystroke restarts the 200 ms timer, so three edits 100 ms apart never let it fire
        // between them.
        QCOMPARE(childOf<QTimer>(w, "TimerSearch")->interval(), 200);
        QSignalSpy ready(w, &TfrmCustomers::listReady);
        // Three quick keystrokes: one query, about a second after the last.
        for (const char *typed : {"К", "Кл", "Кли"}) {
            childOf<QLineEdit>(w, "_Search")->setText(QString::fromUtf8(typed));
            QTest::qWait(100);
        }
        // While a search is typed the tree is hidden, and adding a customer is disabled.
        QVERIFY(!childOf<CustomerTreeView>(w, "CatalogTree")->isVisible());
        w->updateCommands();
        QVERIFY(!childOf<QAction>(w, "actCustomersAdd")->isEnabled());
        QTest::qWait(500);
        // No list half a second after the last keystroke. Then exactly one arrives within 3 s, and
        // no second one comes in the next 1.3 s.
        QCOMPARE(ready.count(), 0);
        QVERIFY(ready.wait(3000));
        QTest::qWait(1300);
        QCOMPARE(ready.count(), 1);
        // The whole base is searched: another group's customer is found.
        QCOMPARE(names(w), QStringList{QStringLiteral("Клиника Здоровье")});

        // The trash too.
        QVERIFY(exec(QStringLiteral("UPDATE `orv_customers` SET `parent`=%1 WHERE `rec_no`=12")
                         .arg(w->trashGroup())) == 1);
        QVERIFY(requeried(w, [w] { w->RefreshCustomers(); }));
        QCOMPARE(names(w), QStringList{QStringLiteral("Клиника Здоровье")});
        // Mode 2 by a contact's mobile phone.
        childOf<QComboBox>(w, "SearchKind")->setCurrentIndex(2);
        // Changing the text after switching the mode triggers the search in that mode.
        QVERIFY(requeried(w, [w] { childOf<QLineEdit>(w, "_Search")->setText(QStringLiteral("555-44")); }));
        QCOMPARE(names(w), QStringList{QStringLiteral("ГКБ №1")});

        // Clearing the search brings the tree back and shows the current group's customers again.
        QVERIFY(requeried(w, [w] { childOf<QPushButton>(w, "btnClearSearch")->click(); }));
        QVERIFY(childOf<CustomerTreeView>(w, "CatalogTree")->isVisible());
        QCOMPARE(names(w), (QStringList{QStringLiteral("Детская больница"), QStringLiteral("ГКБ №1")}));
    }

    // While the search index is read the server answers the same rows, and the status says why
    // the search is slower.
    void searchWhileIndexIsRead()
    {
        // A second session on the same server holds a write lock on the customer change log, which
        // blocks the index build.
        auto other = t->sameServerConnection();
        // The index's build stops at the change log until it is let go.
        QVERIFY(other->execute(QStringLiteral("LOCK TABLES `orv_customerlog` WRITE")) >= 0);
        TfrmCustomers *w = open();
        QVERIFY(requeried(w, [w] { childOf<QLineEdit>(w, "_Search")->setText(QStringLiteral("Кли")); }));
        QCOMPARE(names(w), QStringList{QStringLiteral("Клиника Здоровье")});
        // Locked: the rows are still right, but the status carries the index-building text.
        QCOMPARE(w->statusMessage()->text(), TfrmCustomers::indexBuildingText());
        QVERIFY(other->execute(QStringLiteral("UNLOCK TABLES")) >= 0);
        // After the unlock the index is awaited before the next refresh, so the status must no
        // longer show the building text.
        QVERIFY(CustomerSearch::of(db())->waitForIndex());
        QVERIFY(requeried(w, [w] { w->RefreshCustomers(); }));
        QCOMPARE(names(w), QStringList{QStringLiteral("Клиника Здоровье")});
        QVERIFY(w->statusMessage()->text() != TfrmCustomers::indexBuildingText());
    }

    void storedGroupPath()
    {
        // Two root groups with the same name; customer 12 goes into the later one, 21.
        QVERIFY(
            exec(QStringLiteral("INSERT INTO `orv_customertree` (`rec_no`,`parent`,`name`,`icon_no`) VALUES "
                                "(20,0,'Дубль',30),(21,0,'Дубль',40)")) == 2);
        QVERIFY(exec(QStringLiteral("UPDATE `orv_customers` SET `parent`=21 WHERE `rec_no`=12")) == 1);
        // A stored path of just "Дубль" is ambiguous; the window must resolve it to 21.
        QSettings().setValue(QStringLiteral("customers/currenttown"), QStringLiteral("Дубль"));
        TfrmCustomers *w = open();
        // The later of the groups named so.
        QCOMPARE(childOf<CustomerTreeView>(w, "CatalogTree")->currentRecNo(), 21);
        QCOMPARE(names(w), QStringList{QStringLiteral("Клиника Здоровье")});

        // A click stores the path; a path whose first name is gone selects the first group.
        QVERIFY(selectGroup(w, QStringLiteral("Городские")));
        // The stored path is the names from the root down, joined with ';'.
        QCOMPARE(QSettings().value(QStringLiteral("customers/currenttown")).toString(),
                 QStringLiteral("Больницы;Городские"));
        QSettings().setValue(QStringLiteral("customers/currenttown"), QStringLiteral("Удалённая"));
        // childActivated rereads the stored path; its first name matches no group, so the first
        // group is selected.
        QVERIFY(requeried(w, [w] { w->childActivated(); }));
        QCOMPARE(childOf<CustomerTreeView>(w, "CatalogTree")->currentName(), QStringLiteral("Больницы"));
    }

    void rightsByLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("enabled"); // the commands enabled, by their captions' first letters
        // The enabled lists follow the order of the commands table in rightsByLevel, since they
        // are compared as joined strings. Level 1 acts only on its own customer, the one owned by
        // the logged-in user.
        QTest::newRow("level 1, own row")
            << 1 << QStringLiteral("ГКБ №1") << QStringLiteral("add edit move new delete");
        QTest::newRow("level 1, another's row")
            << 1 << QStringLiteral("Детская больница") << QStringLiteral("add");
        QTest::newRow("level 2") << 2 << QStringLiteral("Детская больница")
                                 << QStringLiteral("add edit move new delete map");
        // Only customer 10 has a web address, so the web command also depends on the row.
        QTest::newRow("level 2, own row with a web site")
            << 2 << QStringLiteral("ГКБ №1") << QStringLiteral("add edit move new delete map web");
        QTest::newRow("level 10") << 10 << QStringLiteral("ГКБ №1")
                                  << QStringLiteral("add edit move new delete map web logs owner");
    }
    void rightsByLevel()
    {
        QFETCH(int, level);
        QFETCH(QString, customer);
        QFETCH(QString, enabled);
        logIn(level);
        TfrmCustomers *w = open();
        select(w, customer);
        w->updateCommands();
        // Built as an ordered list rather than a map, so the joined names come out in the same
        // order as the data strings.
        const QList<std::pair<QString, QAction *>> commands{
            {QStringLiteral("add"), childOf<QAction>(w, "actCustomersAdd")},
            {QStringLiteral("edit"), childOf<QAction>(w, "actCustomersEdit")},
            {QStringLiteral("move"), childOf<QAction>(w, "actCustomerMove")},
            {QStringLiteral("new"), childOf<QAction>(w, "actCustomerProjectNew")},
            {QStringLiteral("delete"), childOf<QAction>(w, "actCustomersDelete")},
            {QStringLiteral("map"), childOf<QAction>(w, "actCustomerYandexMap")},
            {QStringLiteral("web"), childOf<QAction>(w, "actCustomerOpenWebsite")},
            {QStringLiteral("logs"), childOf<QAction>(w, "actLogs1")},
            {QStringLiteral("owner"), childOf<QAction>(w, "actChangeOwner1")}};
        QStringList on;
        for (const auto &[name, action] : commands)
            if (action->isEnabled())
                on << name;
        QCOMPARE(on.join(QLatin1Char(' ')), enabled);

        // On the trash only "Удалить все", and that for level 10 alone.
        auto *tree = childOf<CustomerTreeView>(w, "CatalogTree");
        // The trash is the last root, because it is created at the end of the root groups.
        QTreeWidgetItem *trash = tree->topLevelItem(tree->topLevelItemCount() - 1);
        tree->setCurrentItem(trash);
        w->updateCommands();
        // On the trash a new root group may still be added above level 1, but subgroups, renaming
        // and deleting are refused for every level.
        QCOMPARE(childOf<QAction>(w, "actTreeAdd")->isEnabled(), level > 1);
        QVERIFY(!childOf<QAction>(w, "actTreeAdd2")->isEnabled() && !childOf<QAction>(w, "actTreeEdit")->isEnabled() &&
                !childOf<QAction>(w, "actTreeDelete")->isEnabled());
        QCOMPARE(childOf<QAction>(w, "actEmptyTrash")->isEnabled(), level >= 10);
        tree->setCurrentItem(tree->topLevelItem(0));
        w->updateCommands();
        // On an ordinary root group renaming follows the level, and emptying the trash is off.
        QCOMPARE(childOf<QAction>(w, "actTreeEdit")->isEnabled(), level > 1);
        QVERIFY(!childOf<QAction>(w, "actEmptyTrash")->isEnabled());
    }

    void addEditMoveAndOwner()
    {
        TfrmCustomers *w = open();
        // A new customer in the selected group, with the town of its first customer with a town
        // and the kinds the base keeps. The dialog stays open a while: the server's time shown
        // afterwards is the query's, not the dialog's.
        QStringList kinds;
        // The handler is registered before the trigger that shows the dialog, and it drives the
        // dialog while it is open.
        onModal(TfrmCustomerAdd2::shared(), [&kinds] {
            TfrmCustomerAdd2 *d = TfrmCustomerAdd2::shared();
            QCOMPARE(childOf<QComboBox>(d, "address_town")->currentText(), QStringLiteral("Казань"));
            QCOMPARE(childOf<QLineEdit>(d, "name")->text(), QString());
            for (int i = 0; i < childOf<QComboBox>(d, "Kind")->count(); ++i)
                kinds << childOf<QComboBox>(d, "Kind")->itemText(i);
            // The name mixes a double quote, a backslash and an apostrophe, to exercise quoting on
            // insert and in the db().q lookup below.
            childOf<QLineEdit>(d, "name")->setText(QStringLiteral("Клиника \"Альфа\" \\ O'Neil"));
            // An edited kind that is not yet in the base must be stored as typed.
            childOf<QComboBox>(d, "Kind")->setEditText(QStringLiteral("ЧМЦ"));
            // Holding the dialog open 1.5 s makes the later check under 1.0 s prove the status
            // times only the query.
            QTest::qWait(1500);
            childOf<QPushButton>(d, "btnOk")->click();
        });
        QVERIFY(requeried(w, [w] { childOf<QAction>(w, "actCustomersAdd")->trigger(); }));
        // The kinds list comes sorted by name.
        QCOMPARE(kinds, (QStringList{QStringLiteral("Дилер"), QStringLiteral("ЛПУ")}));
        const QString time = childOf<QLabel>(w, "statusTime")->text();
        // Strips the "Сервер: " prefix and the 4-character " сек" suffix, for example "Сервер:
        // 0,12 сек" becomes "0,12". It is parsed with the default locale's decimal separator.
        const QString seconds = time.mid(QStringLiteral("Сервер: ").size()).chopped(4);
        QVERIFY2(QLocale().toDouble(seconds) < 1.0, qPrintable(time));
        const QString added = QStringLiteral("Клиника \"Альфа\" \\ O'Neil");
        QCOMPARE(w->grid()->currentIndex().data().toString(), added);
        const QString recNo =
            text(QStringLiteral("SELECT `rec_no` FROM `orv_customers` WHERE `name`=") + db().q(added));
        // Concatenated as parent 1, the logged-in owner, a name_uri equal to the name, kind ЧМЦ
        // and town Казань.
        QCOMPARE(text(QStringLiteral("SELECT CONCAT(`parent`,`owner`,`name_uri`,`kind`,`address_town`) FROM "
                                     "`orv_customers` WHERE `rec_no`=") +
                      recNo),
                 QStringLiteral("1petrova") + added + QStringLiteral("ЧМЦКазань"));

        // The card: a rename of a customer with projects asks first, and the projects stay behind.
        select(w, QStringLiteral("ГКБ №1"));
        // The queued Yes answers the question about the customer's projects that the rename asks.
        rec->answers = {Messages::Answer::Yes};
        onModal(TfrmCustomerAdd::shared(db()), [this] {
            TfrmCustomerAdd *d = TfrmCustomerAdd::shared(db());
            QCOMPARE(childOf<QLineEdit>(d, "name")->text(), QStringLiteral("ГКБ №1"));
            // The card shows the stored date 90 days back.
            QCOMPARE(childOf<QDateEdit>(d, "updateproject")->date(), QDate::currentDate().addDays(-90));
            childOf<QLineEdit>(d, "name")->setText(QStringLiteral("ГКБ № 1"));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        QVERIFY(requeried(w, [w] { childOf<QAction>(w, "actCustomersEdit")->trigger(); }));
        QCOMPARE(rec->questions.size(), 1);
        // The question counts project 7. Because projects refer to the customer by its old name,
        // the grid below shows none afterwards.
        QVERIFY(rec->questions.first().text.contains(QStringLiteral("Проекты заказчика (1)")));
        QCOMPARE(text(QStringLiteral("SELECT `name` FROM `orv_customers` WHERE `rec_no`=10")),
                 QStringLiteral("ГКБ № 1"));
        childOf<QTabWidget>(w, "Pages")->setCurrentIndex(2);
        QCOMPARE(childOf<RecordGrid>(w, "DBGridProjects")->rowCount(), 0);

        // Move, then a new responsible user (an empty one), each with its audit entry.
        onModal(TfrmCustomerMove::shared(db()), [this] {
            TfrmCustomerMove *d = TfrmCustomerMove::shared(db());
            // The move dialog starts on group 1 before anything is chosen.
            QCOMPARE(childOf<CustomerTreeView>(d, "tree")->currentRecNo(), 1); // the lowest number until the user chooses
            childOf<CustomerTreeView>(d, "tree")->selectRecNo(4);
            childOf<QPushButton>(d, "btnOk")->click();
        });
        QVERIFY(requeried(w, [w] { childOf<QAction>(w, "actCustomerMove")->trigger(); }));
        QCOMPARE(text(QStringLiteral("SELECT `parent` FROM `orv_customers` WHERE `rec_no`=10")),
                 QStringLiteral("4"));
        // After the move the customer lives in group 4, so that group must be selected before
        // select can find the row.
        QVERIFY(selectGroup(w, QStringLiteral("Пустая")));
        select(w, QStringLiteral("ГКБ № 1"));
        onModal(TfrmOwnerSelect::shared(db()), [this] {
            TfrmOwnerSelect *d = TfrmOwnerSelect::shared(db());
            // The owner combo starts on the current owner and lists both seeded users.
            QCOMPARE(childOf<QComboBox>(d, "_OwnerFilter")->currentText(), QStringLiteral("petrova"));
            QCOMPARE(childOf<QComboBox>(d, "_OwnerFilter")->count(), 2);
            childOf<QComboBox>(d, "_OwnerFilter")->setEditText(QString());
            childOf<QPushButton>(d, "btnOk")->click();
        });
        QVERIFY(requeried(w, [w] { childOf<QAction>(w, "actChangeOwner1")->trigger(); }));
        // The brackets reveal an empty string; a NULL owner would make CONCAT return NULL, and
        // text would give "" instead of "[]".
        QCOMPARE(
            text(QStringLiteral("SELECT CONCAT('[',`owner`,']') FROM `orv_customers` WHERE `rec_no`=10")),
            QStringLiteral("[]"));
        // In log order: an INSERT for the added customer, then two EDIT entries for customer 10.
        QCOMPARE(
            text(QStringLiteral(
                "SELECT GROUP_CONCAT(CONCAT(`table_rec_no`,`action`) ORDER BY `rec_no`) FROM `orv_logs`")),
            recNo + QStringLiteral("INSERT,10EDIT,10EDIT"));

        // The map and the audit history of the customer.
        childOf<QAction>(w, "actCustomerYandexMap")->trigger();
        // The recorder captures the URL instead of a browser opening it.
        QCOMPARE(rec->openedUrls.size(), 1);
        QVERIFY(
            rec->openedUrls.first().toString().startsWith(QStringLiteral("https://maps.yandex.ru/?text=")));
        // The audit dialog must open filtered to the customers table and row 10; the handler
        // closes it by rejecting.
        auto *logs = sharedDialog<TfrmRecControl>([this](QWidget *o) { return new TfrmRecControl(db(), o); });
        onModal(logs, [logs] {
            QCOMPARE(logs->filter().table, QStringLiteral("customers"));
            QCOMPARE(childOf<QSpinBox>(logs, "_rec_no")->value(), 10);
            logs->reject();
        });
        childOf<QAction>(w, "actLogs1")->trigger();
    }

    void deleteToTrashAndFromIt()
    {
        // Level 2 may move a customer to the trash but may not delete it from there.
        logIn(2);
        TfrmCustomers *w = open();
        select(w, QStringLiteral("Детская больница"));
        rec->answers = {Messages::Answer::Yes};
        // The first delete moves the row into the trash rather than removing it, after the queued
        // Yes confirms.
        QVERIFY(requeried(w, [w] { childOf<QAction>(w, "actCustomersDelete")->trigger(); }));
        QCOMPARE(rec->questions.first().caption, QStringLiteral("Удаление"));
        QCOMPARE(rec->questions.first().text, QStringLiteral("Удалить запись?"));
        QCOMPARE(text(QStringLiteral("SELECT `parent` FROM `orv_customers` WHERE `rec_no`=11")),
                 QString::number(w->trashGroup()));
        QVERIFY(selectGroup(w, QStringLiteral("Корзина")));
        select(w, QStringLiteral("Детская больница"));
        // From the trash only level 10 deletes.
        rec->answers = {Messages::Answer::Yes};
        // Even with Yes queued, a level-2 delete from the trash is refused with a message.
        QVERIFY(requeried(w, [w] { childOf<QAction>(w, "actCustomersDelete")->trigger(); }));
        QVERIFY(rec->texts().contains(
            QStringLiteral("Отказ. Удаление из корзины возможно только администратором")));
        // Changing the session level takes effect on the open window's next command.
        logIn(10);
        rec->answers = {Messages::Answer::Yes};
        QVERIFY(requeried(w, [w] { childOf<QAction>(w, "actCustomersDelete")->trigger(); }));
        QCOMPARE(w->rowCount(), 0);
        QCOMPARE(text(QStringLiteral("SELECT COUNT(*) FROM `orv_customers` WHERE `rec_no`=11")),
                 QStringLiteral("0"));
        // Customer 11's history: EDIT for the move to the trash, then DELETE.
        QCOMPARE(
            text(QStringLiteral(
                "SELECT GROUP_CONCAT(`action` ORDER BY `rec_no`) FROM `orv_logs` WHERE `table_rec_no`=11")),
            QStringLiteral("EDIT,DELETE"));

        // "Удалить все" empties the trash once the user confirms it.
        QVERIFY(exec(QStringLiteral("UPDATE `orv_customers` SET `parent`=%1 WHERE `rec_no`=12")
                         .arg(w->trashGroup())) == 1);
        // Clearing the recorder leaves no answer queued, so the first empty-trash question is not
        // answered Yes and nothing is deleted.
        rec->clear();
        childOf<QAction>(w, "actEmptyTrash")->trigger();
        // The question counts the trash rows, here 1, and does not default to Yes.
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Удалить безвозвратно все записи корзины (1)?")});
        QVERIFY(!rec->questions.first().yesIsDefault);
        QCOMPARE(text(QStringLiteral("SELECT COUNT(*) FROM `orv_customers` WHERE `rec_no`=12")), QStringLiteral("1"));
        rec->answers = {Messages::Answer::Yes};
        QVERIFY(requeried(w, [w] { childOf<QAction>(w, "actEmptyTrash")->trigger(); }));
        // Confirmed, the trash has no customers left.
        QCOMPARE(text(QStringLiteral("SELECT COUNT(*) FROM `orv_customers` WHERE `parent`=%1")
                          .arg(w->trashGroup())),
                 QStringLiteral("0"));
    }

    void groupCommands()
    {
        TfrmCustomers *w = open();
        // Частные is rec 3, so the new subgroup must get parent 3 and become the current group.
        QVERIFY(selectGroup(w, QStringLiteral("Частные")));
        onModal(TfrmTemplateAdd::shared(), [] {
            TfrmTemplateAdd::shared()->nameEdit()->setText(QStringLiteral("Стоматология"));
            TfrmTemplateAdd::shared()->okButton()->click();
        });
        childOf<QAction>(w, "actTreeAdd2")->trigger();
        QCOMPARE(text(QStringLiteral("SELECT `parent` FROM `orv_customertree` WHERE `name`='Стоматология'")),
                 QStringLiteral("3"));
        QCOMPARE(childOf<CustomerTreeView>(w, "CatalogTree")->currentName(), QStringLiteral("Стоматология"));
        onModal(TfrmEffectEdit::shared(), [] {
            QCOMPARE(TfrmEffectEdit::shared()->nameEdit()->text(), QStringLiteral("Стоматология"));
            TfrmEffectEdit::shared()->nameEdit()->setText(QStringLiteral("Стоматологии"));
            TfrmEffectEdit::shared()->okButton()->click();
        });
        childOf<QAction>(w, "actTreeEdit")->trigger();
        QCOMPARE(childOf<CustomerTreeView>(w, "CatalogTree")->currentName(), QStringLiteral("Стоматологии"));

        // A group with customers or subgroups stays.
        QVERIFY(selectGroup(w, QStringLiteral("Частные")));
        // Частные still holds customer 12, so the customer check refuses first.
        childOf<QAction>(w, "actTreeDelete")->trigger();
        QCOMPARE(rec->texts().last(), QStringLiteral("Нельзя удалять. Содержит записи о заказчиках"));
        // With the customer moved out, the child groups, Пустая and the new one, still block the
        // delete.
        QVERIFY(exec(QStringLiteral("UPDATE `orv_customers` SET `parent`=1 WHERE `rec_no`=12")) == 1);
        childOf<QAction>(w, "actTreeDelete")->trigger();
        QCOMPARE(rec->texts().last(), QStringLiteral("Нельзя удалять. Содержит дочерние элементы"));
        // Пустая has neither customers nor children, so the confirmed delete removes it.
        QVERIFY(selectGroup(w, QStringLiteral("Пустая")));
        onModal(TfrmEffectDelete::shared(), [] { childOf<QPushButton>(TfrmEffectDelete::shared(), "btnOk")->click(); });
        childOf<QAction>(w, "actTreeDelete")->trigger();
        QCOMPARE(text(QStringLiteral("SELECT COUNT(*) FROM `orv_customertree` WHERE `name`='Пустая'")),
                 QStringLiteral("0"));
        // The tree's nodes drop from six to five.
        QCOMPARE(childOf<CustomerTreeView>(w, "CatalogTree")->madeNodes().size(),
                 5); // Больницы, Городские, Частные, Стоматологии, Корзина
    }

    void pickForProject()
    {
        // The project window stands for project 7, whose customer the picker will replace.
        TfrmProject *project = ::openProject(db(), {7, QStringLiteral("1-PA"), QStringLiteral("ГКБ №1")});
        TfrmCustomers *w = open(project);
        select(w, QStringLiteral("Детская больница"));
        w->updateCommands();
        QVERIFY(childOf<QAction>(w, "actToProject")->isEnabled());
        // The command caption carries the project name in brackets.
        QCOMPARE(childOf<QAction>(w, "actToProject")->text(), QStringLiteral("Назначить в проект [1-PA]"));
        QPointer<TfrmCustomers> picker(w);
        // Activating a row while picking sets the project's customer, writes it to the project
        // row, stamps the customer's updateproject and closes the picker; the QPointer turns null
        // once the window is gone.
        w->listActivated();
        QCOMPARE(childOf<ValueLabel>(project, "lblCustomer")->text(), QStringLiteral("Детская больница"));
        QCOMPARE(text(QStringLiteral("SELECT `owner_customer` FROM `orv_projects` WHERE `rec_no`=7")),
                 QStringLiteral("Детская больница"));
        QVERIFY(
            !text(QStringLiteral("SELECT `updateproject` FROM `orv_customers` WHERE `rec_no`=11")).isEmpty());
        QTRY_VERIFY(!picker);

        // The project window closed meanwhile: a double click edits instead.
        TfrmCustomers *again = open(project);
        // Closing the project window clears the picker's target, and only then does a double click
        // fall back to editing the card.
        host->area.subWindowList().first()->close();
        QTRY_VERIFY(!again->pickingFor());
        select(again, QStringLiteral("Детская больница"));
        bool edited = false;
        onModal(TfrmCustomerAdd::shared(db()), [this, &edited] {
            edited = true;
            childOf<QPushButton>(TfrmCustomerAdd::shared(db()), "btnCancel")->click();
        });
        // Cancelling the card still ends in a list refresh, which requeried waits for.
        QVERIFY(requeried(again, [again] { again->listActivated(); }));
        QVERIFY(edited);
    }

    void newProjectForCustomer()
    {
        // A new project takes its rates from the currency table.
        QCOMPARE(db().execute(QStringLiteral("INSERT INTO `orv_valuta` (`valuta_code`,`valuta_sale`) VALUES ('USD',90),('EUR',100)")), 2);
        TfrmCustomers *w = open();
        select(w, QStringLiteral("ГКБ №1"));
        onModal(TfrmOrderNew::shared(db()), [this] {
            TfrmOrderNew *d = TfrmOrderNew::shared(db());
            QCOMPARE(d->windowTitle(), QStringLiteral("Новый проект"));
            childOf<QComboBox>(d, "_Managers")->setEditText(QStringLiteral("Петрова Анна"));
            childOf<QLineEdit>(d, "_name")->setText(QStringLiteral("2-PA"));
            childOf<QPushButton>(d, "actNew")->click();
        });
        childOf<QAction>(w, "actCustomerProjectNew")->trigger();
        // The window reports the opened project's caption, made from the project name and
        // customer.
        QCOMPARE(w->openedProject(), QStringLiteral("Проект 2-PA / ГКБ №1"));
        QCOMPARE(host->windows<TfrmProject>().size(), 1);
        QCOMPARE(text(QStringLiteral("SELECT `owner_customer` FROM `orv_projects` WHERE `name`='2-PA'")),
                 QStringLiteral("ГКБ №1"));

        // A copy of one of the customer's projects is the customer's too.
        childOf<QTabWidget>(w, "Pages")->setCurrentIndex(2);
        // Refreshing after switching to the projects page loads project 7, so setCurrentKey(7) can
        // find it.
        w->RefreshProjects();
        childOf<RecordGrid>(w, "DBGridProjects")->setCurrentKey(7);
        onModal(TfrmOrderNew::shared(db()), [this] {
            TfrmOrderNew *d = TfrmOrderNew::shared(db());
            QCOMPARE(d->windowTitle(), QStringLiteral("Копировать проект"));
            childOf<QComboBox>(d, "_Managers")->setEditText(QStringLiteral("Петрова Анна"));
            childOf<QLineEdit>(d, "_name")->setText(QStringLiteral("3-PA"));
            childOf<QPushButton>(d, "actNew")->click();
        });
        w->updateCommands();
        QVERIFY(childOf<QAction>(w, "actProjectCopy")->isEnabled());
        childOf<QAction>(w, "actProjectCopy")->trigger();
        // Copying must not produce any message.
        QVERIFY2(rec->texts().isEmpty(), qPrintable(rec->texts().join(QLatin1Char('\n'))));
        QCOMPARE(w->openedProject(), QStringLiteral("Проект 3-PA / ГКБ №1"));
        // "Открыть проект" brings an open project forward instead of opening it twice.
        childOf<RecordGrid>(w, "DBGridProjects")->setCurrentKey(7);
        // The second trigger brings the same project window forward, so the count is 2-PA, 3-PA
        // and project 7.
        childOf<QAction>(w, "actProjectShow")->trigger();
        childOf<QAction>(w, "actProjectShow")->trigger();
        QCOMPARE(host->windows<TfrmProject>().size(), 3);
    }

    // "Новый проект" of the project list asks for the customer in the customer window (the open
    // one), which then makes the project as its own "Новый проект" does and closes.
    void newProjectFromProjectList()
    {
        // A project is made only with the rates it will get.
        QCOMPARE(db().execute(QStringLiteral("INSERT INTO `orv_valuta` (`valuta_code`,`valuta_sale`) VALUES ('USD',90),('EUR',100)")), 2);
        // Installs the link that lets the project list hand a new project's customer choice to the
        // customer window.
        ProjectCustomerArea::install(*host, db());
        TfrmCustomers *w = open();
        auto *list = static_cast<TfrmOrderSelect *>(host->openChildWithCaption(
            host->childCaption(TfrmOrderSelect::title()), [this] { return new TfrmOrderSelect(db()); }));
        list->updateCommands();
        QVERIFY(list->actProjectCreate->isEnabled());
        list->actProjectCreate->trigger();
        // The project list reuses the open customer window instead of opening a second one.
        QCOMPARE(host->windows<TfrmCustomers>(), QList<TfrmCustomers *>{w});
        QVERIFY(w->pickingForNewProject());
        QCOMPARE(w->statusMessage()->text(), QStringLiteral("Выберите заказчика нового проекта: двойной щелчок или Enter"));
        select(w, QStringLiteral("Детская больница"));
        w->updateCommands();
        QCOMPARE(childOf<QAction>(w, "actToProject")->text(), QStringLiteral("Новый проект для заказчика"));
        // The shared new-project dialog is first asked for another customer and rejected, so it
        // holds a leftover customer when the picker reuses it.
        TfrmOrderNew *d = TfrmOrderNew::shared(db());
        onModal(d, [d] { d->reject(); });
        d->ask(QStringLiteral("ГКБ №1")); // handed over last by another opener
        // A project is made with the second seeded user as manager; if the dialog refuses, it is
        // rejected so the test does not hang.
        onModal(d, [d] {
            childOf<QComboBox>(d, "_Managers")->setEditText(QStringLiteral("Иванов Иван"));
            childOf<QPushButton>(d, "actNew")->click();
            if (d->isVisible())
                d->reject(); // refused: the checks below say why
        });
        QPointer<TfrmCustomers> picker(w);
        w->listActivated();
        const QString made = text(QStringLiteral("SELECT `name` FROM `orv_projects` WHERE `rec_no`<>7"));
        // The new project's name ends in that manager's country code from the seeded users.
        QVERIFY(made.endsWith(QStringLiteral("-ИИ")));
        QCOMPARE(text(QStringLiteral("SELECT `owner_customer` FROM `orv_projects` WHERE `rec_no`<>7")),
                 QStringLiteral("Детская больница"));
        // Exactly one project window opens, titled with the made name and the picked customer
        // rather than the leftover one; the picker then closes.
        QCOMPARE(host->windows<TfrmProject>().size(), 1);
        QCOMPARE(host->windows<TfrmProject>().first()->windowTitle(), TfrmProject::captionFor(made, QStringLiteral("Детская больница")));
        QTRY_VERIFY(!picker);
    }

    void kindsWindow()
    {
        auto *w = static_cast<TfrmCustomerKinds *>(host->openChildWithCaption(
            QStringLiteral(" / Типы клиентов"), [this] { return new TfrmCustomerKinds(db()); }));
        auto *grid = childOf<RecordGrid>(w, "grid");
        // The two seeded kinds.
        QCOMPARE(grid->rowCount(), 2);
        onModal(TfrmCustomerKindsAdd::shared(), [] {
            QCOMPARE(TfrmCustomerKindsAdd::shared()->nameEdit()->text(), QString());
            TfrmCustomerKindsAdd::shared()->nameEdit()->setText(QStringLiteral("Санаторий"));
            TfrmCustomerKindsAdd::shared()->okButton()->click();
        });
        childOf<QAction>(w, "actAdd")->trigger();
        // The added kind becomes the current row, which the rename and delete below act on.
        QCOMPARE(grid->currentRecord().text(QStringLiteral("name")), QStringLiteral("Санаторий"));
        onModal(TfrmCustomerKindsAdd::shared(), [] {
            QCOMPARE(TfrmCustomerKindsAdd::shared()->nameEdit()->text(), QStringLiteral("Санаторий"));
            TfrmCustomerKindsAdd::shared()->nameEdit()->setText(QStringLiteral("Санатории"));
            TfrmCustomerKindsAdd::shared()->okButton()->click();
        });
        childOf<QAction>(w, "actRename")->trigger();
        // Deleting asks; "Нет" keeps the kind.
        childOf<QAction>(w, "actDelete")->trigger();
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Удалить тип заказчика «Санатории»?")});
        QCOMPARE(text(QStringLiteral("SELECT COUNT(*) FROM `orv_customerkinds`")), QStringLiteral("3"));
        rec->answers = {Messages::Answer::Yes};
        childOf<QAction>(w, "actDelete")->trigger();
        QCOMPARE(text(QStringLiteral("SELECT GROUP_CONCAT(`name` ORDER BY `name`) FROM `orv_customerkinds`")),
                 QStringLiteral("Дилер,ЛПУ"));
        // The grid follows the delete back to two rows.
        QCOMPARE(grid->rowCount(), 2);
    }

    // The window and the card over the demo company's customers, saved as pictures when
    // SOLVERA_SCREENSHOT_DIR names a folder.
    void screenshots()
    {
        // The host and database are dropped before the new database is made, because the old
        // connection must close first.
        host.reset();
        t.reset(); // one main connection at a time
        t = std::make_unique<TestDatabase>();
        // The demo script replaces the seeded rows; the stored path below names groups from it.
        QVERIFY(t->loadScript(QStringLiteral("db/demo.sql")));
        host = std::make_unique<TestHost>();
        logIn(10, QStringLiteral("admin"));
        QSettings().setValue(QStringLiteral("customers/currenttown"),
                             QStringLiteral("Государственные клиники;Городские больницы"));
        TfrmCustomers *w = open();
        QCOMPARE(childOf<CustomerTreeView>(w, "CatalogTree")->currentName(), QStringLiteral("Городские больницы"));
        w->parentWidget()->showMaximized();
        // Selects whatever customer is in row 1, so the picture shows a customer other than the
        // first row.
        select(w, w->grid()->model()->index(1, 0).data().toString());
        QTest::qWait(100);
        const QString dir = QString::fromLocal8Bit(qgetenv("SOLVERA_SCREENSHOT_DIR"));
        // Every grab must succeed; a file is written only when the environment variable names a
        // folder.
        const auto save = [&dir](QWidget *widget, const QString &name) {
            const QImage shot = widget->grab().toImage();
            QVERIFY(!shot.isNull());
            if (!dir.isEmpty())
                QVERIFY(shot.save(dir + QLatin1Char('/') + name));
        };
        save(w, QStringLiteral("customers-contacts.png"));
        childOf<QTabWidget>(w, "Pages")->setCurrentIndex(2);
        // The projects page stays in front while the search runs.
        QVERIFY(requeried(w, [w] { childOf<QLineEdit>(w, "_Search")->setText(QStringLiteral("больница")); }));
        save(w, QStringLiteral("customers-search-projects.png"));
        // The card is grabbed while it is open, after a short wait so it can paint, and then
        // cancelled.
        onModal(TfrmCustomerAdd::shared(db()), [this, save] {
            TfrmCustomerAdd *card = TfrmCustomerAdd::shared(db());
            QTest::qWait(50);
            save(card, QStringLiteral("customer-card.png"));
            childOf<QPushButton>(card, "btnCancel")->click();
        });
        childOf<QAction>(w, "actCustomersEdit")->trigger();
    }
};

// Generates main with an application object, which the widgets and clipboard in these tests need.
QTEST_MAIN(TestFrmCustomers)
#include "tst_frmcustomers.moc"
