/*
 * Qt Test suite for the project list and the project window. It covers how the list reads,
 * filters, sorts and counts long results, how projects are opened, created and copied, and how the
 * header dialogs behave when a second connection changes the same row. It also checks column
 * lengths, writes the server refuses, and deletion. Every test starts from init()'s administrator
 * session and three projects: two of Сидоров Сергей and one of Петрова Анна. Project 1 also has
 * three hardware rows and a customer record. Shared dialogs are answered in advance through
 * onModal, a ServiceRecorder captures messages and answers questions, and list reads are awaited
 * on listReady because they finish asynchronously.
 */
#include "cbrtestserver.h"
#include "formats.h"
#include "childhost.h"
#include "childof.h"
#include "frmordernew.h"
#include "frmorderselect.h"
#include "frmproject.h"
#include "frmprojectdialogs.h"
#include "frmvalutaproject.h"
#include "roweditor.h"
#include "servicerecorder.h"
#include "session.h"
#include "modal.h"
#include "projectstore.h"
#include "testdb.h"
#include "testhost.h"
#include "valuelabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {

// Test host that also returns the open project windows, which the tests count to see whether a
// window was opened, reused or closed.
class ProjectHost final : public TestHost
{
public:
    QList<TfrmProject *> projects() const { return windows<TfrmProject>(); }
};

} // namespace

class TestFrmProjects : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<ProjectHost> host;
    std::unique_ptr<ServiceRecorder> rec;
    TfrmUniversal &db() { return t->db(); }
    // Shorthand for a single value read through the test's main connection.
    QVariant scalar(const QString &sql) { return db().scalar(sql); }

    TfrmOrderSelect *openList()
    {
        // Opening already reads the list; the extra requery gives a listReady to wait on, so the
        // rows are there when this returns.
        auto *list = static_cast<TfrmOrderSelect *>(
            host->openChildWithCaption(QStringLiteral(" / Проекты"), [this] { return new TfrmOrderSelect(db()); }));
        requery(list);
        return list;
    }
    // Queries the list and waits for its answer, which comes from the list's own connection.
    static void requery(TfrmOrderSelect *list, std::function<void()> start = {})
    {
        // The spy exists before the read starts, so a listReady emitted during start() is not
        // missed. start lets a caller begin the read another way, e.g. by sorting.
        QSignalSpy ready(list->list(), &ListController::listReady);
        if (start)
            start();
        else
            list->requery();
        QVERIFY(ready.wait(5000));
    }

    // Makes current every row whose first column equals the name, so with duplicates the last
    // match wins and with none the current row is unchanged.
    void selectRow(TfrmOrderSelect *list, const QString &name)
    {
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->grid()->model()->index(r, 0).data().toString() == name)
                list->grid()->setCurrentIndex(list->grid()->model()->index(r, 0));
    }

private Q_SLOTS:
    void init()
    {
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        host = std::make_unique<ProjectHost>();
        session() = Session();
        session().username = QStringLiteral("admin");
        session().usergroup = QStringLiteral("Администратор");
        session().useractive = 10;
        QVERIFY(db().execute(QStringLiteral(
                    "INSERT INTO `orv_users` (`username`,`user_fio`,`usergroup`,`country_code`) VALUES "
                    "('sidorov','Сидоров Сергей','Менеджер','SP'),('petrova','Петрова Анна','Менеджер','PA')")) == 2);
        // Dated today, yesterday and two days ago, so the default newest-first order is 1-SP,
        // 2-SP, 1-PA; only project 1 has a cost.
        QVERIFY(db().execute(QStringLiteral(
                    "INSERT INTO `orv_projects` (`rec_no`,`name`,`pnum`,`owner_manager`,`owner_customer`,`dateupdate`,`datestart`,"
                    "`dateend`,`dateprotect`,`state`,`cursUSD`,`cursEUR`,`cost`) VALUES "
                    "(1,'1-SP',1,'Сидоров Сергей','ГКБ №1',CURDATE(),'2026-11-01','2026-12-01','2026-12-15','В работе',90,100,123456.78),"
                    "(2,'2-SP',2,'Сидоров Сергей','Клиника Abc',CURDATE() - INTERVAL 1 DAY,'2026-11-02',NULL,NULL,'Договор',90,100,NULL),"
                    "(3,'1-PA',1,'Петрова Анна','Лаборатория',CURDATE() - INTERVAL 2 DAY,NULL,NULL,NULL,'В работе',90,100,NULL)")) == 3);
        // Three rows in USD, EUR and RUB on project 1; the copy test expects all three on the
        // copy.
        QVERIFY(db().execute(QStringLiteral(
                    "INSERT INTO `orv_projecthardware` (`project_no`,`orderby`,`name`,`price`,`valuta`,`count`) VALUES "
                    "(1,1,'УЗИ',100,'USD',1),(1,2,'Монитор',200,'EUR',2),(1,3,'Кабель',10,'RUB',5)")) == 3);
        // Named like project 1's customer, which gives the window customer record 21.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_customers` (`rec_no`,`name`) VALUES (21,'ГКБ №1')")) == 1);
    }
    void cleanup()
    {
        host.reset();
        t.reset();
        rec.reset();
    }

    void listDebounceSortAndSelection()
    {
        TfrmOrderSelect *list = openList();
        QCOMPARE(list->rowCount(), 3);
        QVERIFY(list->lastQuery().contains(QStringLiteral("ORDER BY `dateupdate` DESC;")));
        // Typing in a filter waits 1000 ms before reading; "SP" then leaves 1-SP and 2-SP within
        // the 3 s allowed.
        QCOMPARE(list->list()->filterTimer().interval(), 1000);
        childOf<QComboBox>(list, "_Name")->setEditText(QStringLiteral("SP"));
        QVERIFY(list->list()->filterTimer().isActive());
        QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 2, 3000);

        // The selected project stays selected after a re-query that still holds it.
        selectRow(list, QStringLiteral("2-SP"));
        // The first sort on column 0 is ascending and the next descends. The selection follows the
        // project, not the row.
        requery(list, [list] { list->sortBy(0); });
        QVERIFY(list->lastQuery().endsWith(QStringLiteral("ORDER BY `name`;")));
        QCOMPARE(list->currentProject()->name, QStringLiteral("2-SP"));
        requery(list, [list] { list->sortBy(0); });
        QVERIFY(list->lastQuery().endsWith(QStringLiteral("ORDER BY `name` DESC;")));
        QCOMPARE(list->currentProject()->name, QStringLiteral("2-SP"));
        // Under name descending, row 0 is 2-SP with no cost, so it is blank, and row 1 is 1-SP
        // with its cost in the locale's two-decimal form.
        QCOMPARE(list->grid()->model()->index(0, 5).data().toString(), QString());
        QCOMPARE(list->grid()->model()->index(1, 5).data().toString(), QLocale().toString(123456.78, 'f', 2));

        // Customer suggestions narrow without regard to letter case.
        auto *customers = childOf<CustomerCombo>(list, "_Customers");
        // Customer names are read apart from the list, so the test waits until they arrive.
        QTRY_VERIFY(!customers->names().isEmpty()); // read beside the list
        customers->setEditText(QStringLiteral("ab"));
        // "ab" keeps only "Клиника Abc" whatever the case, and the typed text stays in the box.
        customers->narrow();
        QCOMPARE(customers->count(), 1);
        QCOMPARE(customers->itemText(0), QStringLiteral("Клиника Abc"));
        QCOMPARE(customers->currentText(), QStringLiteral("ab"));
        QVERIFY(!list->actProjectCreate->isEnabled());
    }

    // The last numbered document of each project, on the first screen and in the rows read by
    // screen: the later of two, the mark when the project changed on a later day, nothing without.
    void lastDocumentColumn()
    {
        // Project 1 holds two numbered files with the same number and time, which gives one
        // document. Project 2's newest file has no number, so its numbered file is the last
        // document. Project 3 has only an unnumbered file, which gives nothing.
        QVERIFY(db().execute(QStringLiteral(
                    "INSERT INTO `orv_files` (`project_no`,`filename`,`update`,`num`) VALUES "
                    "(1,'a.pdf','2026-11-20 10:00:00','1/1126'),(1,'b.pdf',CURDATE() - INTERVAL 3 DAY + INTERVAL 9 HOUR,'4/1226'),"
                    "(1,'b.docx',CURDATE() - INTERVAL 3 DAY + INTERVAL 9 HOUR,'4/1226'),"
                    "(2,'c.pdf',NOW(),'5/1226'),(2,'scan.pdf',NOW() + INTERVAL 1 MINUTE,NULL),"
                    "(3,'scan.pdf',NOW(),NULL)")) == 6);
        const QString older = formatDate(QDate::currentDate().addDays(-3)), today = formatDate(QDate::currentDate());
        // Project 1 changed today, after its document's day, so it carries the mark. Project 2
        // changed yesterday, before its document of today, so it does not.
        const QMap<QString, QString> expected{{QStringLiteral("1-SP"), older + QStringLiteral(" № 4/1226 — изменен после")},
                                              {QStringLiteral("2-SP"), today + QStringLiteral(" № 5/1226")},
                                              {QStringLiteral("1-PA"), QString()}};
        TfrmOrderSelect *list = openList();
        const ListSpec spec = projectListSpec();
        // Finds the column by its field name rather than by position in the spec.
        const int column = int(std::find_if(spec.columns.begin(), spec.columns.end(),
                                            [](const ListColumn &c) { return c.field == QLatin1String("last_document"); }) -
                               spec.columns.begin());
        QCOMPARE(list->grid()->model()->headerData(column, Qt::Horizontal).toString(), QStringLiteral("Последний документ"));
        QCOMPARE(list->rowCount(), 3);
        for (int r = 0; r < list->rowCount(); ++r) {
            const QString name = list->grid()->model()->index(r, 0).data().toString();
            QCOMPARE(list->grid()->model()->index(r, column).data().toString(), expected.value(name));
            // Only the marked row of 1-SP has a tooltip.
            QCOMPARE(list->grid()->model()->index(r, column).data(Qt::ToolTipRole).toString().isEmpty(), name != QLatin1String("1-SP"));
        }
        // Not sortable: the order would read every project's files.
        QCOMPARE(spec.orderBy(column, false), QString());

        QSqlQuery q;
        // Reads the rows for keys 1 to 3 the way later screens are read. Each is rebuilt as a
        // ListRecord with a field-name index, which must yield the same text as the first screen.
        QVERIFY(db().exec(q, spec.rows({1, 2, 3})));
        auto index = std::make_shared<QHash<QString, int>>();
        for (int i = 0; i < q.record().count(); ++i)
            index->insert(q.record().fieldName(i), i);
        int seen = 0;
        while (q.next()) {
            QVariantList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i);
            const ListRecord r(index, values);
            QCOMPARE(lastDocumentText(lastDocumentOf(r)), expected.value(r.text(QStringLiteral("name"))));
            ++seen;
        }
        QCOMPARE(seen, 3);
    }

    // Opening reads the list at once, without the pause that waits for typing to stop, and the
    // activation that follows adds no read of its own.
    void listReadOnOpening()
    {
        auto *list = static_cast<TfrmOrderSelect *>(
            host->openChildWithCaption(QStringLiteral(" / Проекты"), [this] { return new TfrmOrderSelect(db()); }));
        // The query was already sent and the typing pause is idle, so opening read the list at
        // once.
        QVERIFY(!list->lastQuery().isEmpty());
        QVERIFY(!list->list()->filterTimer().isActive());
        QSignalSpy ready(list->list(), &ListController::listReady);
        // listReady may have fired before the spy existed, so an earlier count counts too.
        QVERIFY(ready.count() > 0 || ready.wait(5000));
        QCOMPARE(list->rowCount(), 3);
        QVERIFY(!list->list()->filterTimer().isActive());
    }

    // A long list: the first screen at once with "более", the count after it, the last row by
    // Ctrl+End, and a row far down kept current across a re-query.
    void longListCountedAfterItsFirstScreen()
    {
        // Adds L-1 to L-3000 through MariaDB's sequence table, all dated five days ago and so
        // older than the three seeded projects.
        QVERIFY(db().execute(QStringLiteral(
                    "INSERT INTO `orv_projects` (`name`,`pnum`,`owner_manager`,`dateupdate`,`state`) "
                    "SELECT CONCAT('L-', seq), seq, 'Сидоров Сергей', CURDATE() - INTERVAL 5 DAY, 'В работе' FROM seq_1_to_3000")) == 3000);
        auto *list = static_cast<TfrmOrderSelect *>(
            host->openChildWithCaption(QStringLiteral(" / Проекты"), [this] { return new TfrmOrderSelect(db()); }));
        QSignalSpy counted(list->list()->model(), &KeyedListModel::counted);
        requery(list);
        // Only the first screen is read at first, and the status says there are more than 100; the
        // full count of 3000 plus 3 arrives later through counted.
        QCOMPARE(list->rowCount(), KeyedListModel::FirstRows);
        QCOMPARE(list->statusRecords()->text(), QStringLiteral("Записей: более 100"));
        QVERIFY(counted.count() > 0 || counted.wait(10000));
        QCOMPARE(list->rowCount(), 3003);
        QCOMPARE(list->statusRecords()->text(), QStringLiteral("Записей: 3003"));

        // Newest first, ties by the key newest first: the last row is the first of the old ones.
        list->grid()->setFocus();
        QTest::keyClick(list->grid(), Qt::Key_End, Qt::ControlModifier);
        // Ctrl+End moves to the last of the 3003 rows, index 3002. Its name is polled because the
        // row may be read only when it is reached.
        QCOMPARE(list->grid()->currentIndex().row(), 3002);
        QTRY_COMPARE_WITH_TIMEOUT(list->grid()->model()->index(3002, 0).data().toString(), QStringLiteral("L-1"), 5000);

        // setCurrentKey needs every key of the list, which arrive after the count.
        QTRY_VERIFY_WITH_TIMEOUT(list->list()->model()->hasAllKeys(), 10000);
        list->list()->setCurrentKey(scalar(QStringLiteral("SELECT `rec_no` FROM `orv_projects` WHERE `name`='L-77'")).toInt());
        const int row = list->grid()->currentIndex().row();
        // L-k sits after the three newer projects and L-3000 down to L-(k+1), so L-77 is at 3 +
        // 3000 - 77 = 2926.
        QCOMPARE(row, 3 + 3000 - 77);
        requery(list);
        QTRY_COMPARE_WITH_TIMEOUT(list->grid()->currentIndex().row(), row, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(list->currentProject()->name, QStringLiteral("L-77"), 5000);
    }

    void backslashFilters()
    {
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_projects` SET `owner_customer`='ООО \\\\Север\\\\' WHERE `rec_no`=3")) == 1);
        TfrmOrderSelect *list = openList();
        // Each pair gives a customer filter and the rows it must leave; a backslash in the filter
        // must match a stored backslash.
        const QList<std::pair<QString, int>> filters = {{QStringLiteral("\\"), 1}, {QStringLiteral("\\Север\\"), 1},
                                                        {QStringLiteral("\\С"), 1}, {QStringLiteral("Abc\\"), 0},
                                                        {QStringLiteral("%"), 3}};
        for (const auto &[text, rows] : filters) {
            list->setCustomer(text);
            requery(list);
            QVERIFY2(list->rowCount() == rows, qPrintable(text + QStringLiteral(": ") + QString::number(list->rowCount())));
        }
    }

    void managerSeesOwnProjects()
    {
        session().username = QStringLiteral("sidorov");
        session().usergroup = QStringLiteral("Менеджер");
        TfrmOrderSelect *list = openList();
        const auto *managers = childOf<QComboBox>(list, "_Managers");
        // A manager cannot pick another manager: the filter is fixed to the user's own name. Both
        // the rows and the customer suggestions come from that user's projects only.
        QVERIFY(!managers->isEnabled());
        QCOMPARE(managers->currentText(), QStringLiteral("sidorov"));
        requery(list);
        QCOMPARE(list->rowCount(), 2);
        QTRY_COMPARE(childOf<CustomerCombo>(list, "_Customers")->names(), (QStringList{QStringLiteral("ГКБ №1"), QStringLiteral("Клиника Abc")}));
    }

    void openProjectOnce()
    {
        TfrmOrderSelect *list = openList();
        selectRow(list, QStringLiteral("1-SP"));
        // Enter on the grid opens the current project; a second open brings that window forward
        // instead of making another.
        QTest::keyClick(list->grid(), Qt::Key_Return); // Enter opens the current project
        QCOMPARE(host->projects().size(), 1);
        list->openProject(); // a second time brings the open window forward
        QCOMPARE(host->projects().size(), 1);
        TfrmProject *p = host->projects().first();
        QCOMPARE(p->windowTitle(), QStringLiteral("Проект 1-SP / ГКБ №1"));
        QCOMPARE(p->projectNo(), 1);
        QCOMPARE(childOf<ValueLabel>(p, "lblProjectName")->text(), QStringLiteral("1-SP"));
        QCOMPARE(childOf<ValueLabel>(p, "lblDateStart")->text(), QLocale().toString(QDate(2026, 11, 1), QLocale::ShortFormat));
        QCOMPARE(p->customerRecNo(), 21);
        // The stored rate of 90 is shown with four decimals, and an empty delivery period is shown
        // as "_____".
        QCOMPARE(childOf<ValueLabel>(p, "infoUSD")->text(), QLocale().toString(90.0, 'f', 4));
        QCOMPARE(childOf<ValueLabel>(p, "lblDeliveryPeriod")->text(), QStringLiteral("_____"));

        // Renamed on another workstation after the list was read: opening does nothing.
        auto other = t->secondConnection();
        // The rename is made after the list was read, so the list still shows 2-SP. Opening that
        // stale row opens no window.
        QCOMPARE(other->execute(QStringLiteral("UPDATE `orv_projects` SET `name`='9-SP' WHERE `rec_no`=2")), 1);
        selectRow(list, QStringLiteral("2-SP"));
        list->openProject();
        QCOMPARE(host->projects().size(), 1);
    }

    // Without stored rates the dialog says so when it opens, and "Создать проект" makes nothing,
    // keeping what was typed; once the rates are there the project gets them.
    void newProjectNeedsStoredRates()
    {
        // Only the EUR rate is stored, so the dialog has no USD rate when it opens.
        QCOMPARE(db().execute(QStringLiteral("INSERT INTO `orv_valuta` (`valuta_code`,`valuta_sale`) VALUES ('EUR',100.312)")), 1);
        // The dialog as the customer window opens it for a new project.
        TfrmOrderNew *d = TfrmOrderNew::shared(db());
        QString shown;
        bool stayed = false;
        onModal(d, [&] {
            shown = childOf<QLabel>(d, "lblRates")->text();
            childOf<QComboBox>(d, "_Managers")->setEditText(QStringLiteral("Петрова Анна"));
            childOf<QLineEdit>(d, "_description")->setText(QStringLiteral("Без курса"));
            childOf<QPushButton>(d, "actNew")->click();
            // The first create is refused with a message, and the dialog stays open with the typed
            // description.
            stayed = d->isVisible() && childOf<QLineEdit>(d, "_description")->text() == QStringLiteral("Без курса");
            // Meanwhile another workstation adds the dollar.
            QCOMPARE(t->secondConnection()->execute(
                         QStringLiteral("INSERT INTO `orv_valuta` (`valuta_code`,`valuta_sale`) VALUES ('USD',92.514)")),
                     1);
            // USD now exists, so the second create goes through with the rates as they stand at
            // that moment.
            childOf<QPushButton>(d, "actNew")->click();
            if (d->isVisible())
                d->reject();
        });
        d->ask(QStringLiteral("ГКБ №1"));
        QCOMPARE(shown, QStringLiteral("В таблице валют нет курса USD: добавьте его в окне «Валюты» (меню «Настройки»). "
                                       "Без курсов проект не создаётся."));
        QVERIFY(stayed);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Проект не создан: в таблице валют нет курса USD. Добавьте его в окне "
                                                          "«Валюты» (меню «Настройки»).")});
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projects`")).toInt(), 4);
        // The rates are stored with four decimals, so 92.514 and 100.312 read back as 92.5140 and
        // 100.3120.
        QCOMPARE(scalar(QStringLiteral("SELECT CONCAT(`cursUSD`,' ',`cursEUR`) FROM `orv_projects` WHERE `desc`='Без курса'")).toString(),
                 QStringLiteral("92.5140 100.3120"));
    }

    void copyProjectThroughDialog()
    {
        QCOMPARE(db().execute(QStringLiteral("INSERT INTO `orv_valuta` (`valuta_code`,`valuta_sale`) VALUES ('USD',90),('EUR',100)")), 2);
        TfrmOrderSelect *list = openList();
        selectRow(list, QStringLiteral("1-SP"));
        TfrmOrderNew *d = TfrmOrderNew::shared(db());
        // Handed over last by another opener: the copy still belongs to the source's customer.
        onModal(d, [d] { d->reject(); });
        d->ask(QStringLiteral("Лаборатория"));
        QStringList seen;
        onModal(d, [&] {
            seen << d->windowTitle();
            childOf<QComboBox>(d, "_Managers")->setEditText(QStringLiteral("Сидоров Сергей"));
            // The name offered once Сидоров Сергей is chosen, 3-SP, follows his 1-SP and 2-SP.
            seen << childOf<QLineEdit>(d, "_name")->text();
            // Another project already holds 1-PA, so the create is refused and the dialog stays
            // visible, which is recorded as "1".
            childOf<QLineEdit>(d, "_name")->setText(QStringLiteral("1-PA")); // taken
            childOf<QPushButton>(d, "actNew")->click();
            seen << QString::number(d->isVisible());
            childOf<QLineEdit>(d, "_name")->setText(QStringLiteral("3-SP"));
            childOf<QLineEdit>(d, "_description")->setText(QStringLiteral("Копия"));
            childOf<QPushButton>(d, "actNew")->click();
            if (d->isVisible())
                d->reject();
        });
        list->createProject(true);
        QCOMPARE(seen, (QStringList{QStringLiteral("Копировать проект"), QStringLiteral("3-SP"), QStringLiteral("1")}));
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Данный номер заявки уже используется")});
        QCOMPARE(host->projects().size(), 1);
        const int n = host->projects().first()->projectNo();
        QVERIFY(n > 3);
        // The copy gets its own new record number and all three hardware rows of 1-SP.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projecthardware` WHERE `project_no`=%1").arg(n)).toInt(), 3);
        QCOMPARE(scalar(QStringLiteral("SELECT CONCAT(`name`,' ',`pnum`,' ',`owner_customer`,' ',`desc`) FROM `orv_projects` "
                                       "WHERE `rec_no`=%1").arg(n)).toString(),
                 QStringLiteral("3-SP 3 ГКБ №1 Копия"));
        QCOMPARE(host->projects().size(), 1);
        QCOMPARE(host->projects().first()->windowTitle(), QStringLiteral("Проект 3-SP / ГКБ №1"));
    }

    void headerEditors()
    {
        TfrmOrderSelect *list = openList();
        selectRow(list, QStringLiteral("1-SP"));
        list->openProject();
        TfrmProject *p = host->projects().first();

        // Stage longer than 50 characters: stored whole, shown cut.
        const QString stage = QString(60, QChar(u'ж'));
        TfrmOrderStage *stageDialog = TfrmOrderStage::shared();
        onModal(stageDialog, [&] {
            childOf<QComboBox>(stageDialog, "_stage")->setEditText(stage);
            childOf<QPlainTextEdit>(stageDialog, "_Info")->setPlainText(QStringLiteral("строка 1\nстрока 2"));
            stageDialog->accept();
        });
        p->stageDialog();
        QCOMPARE(childOf<ValueLabel>(p, "lblProjectStage")->text(), stage.left(50));
        QCOMPARE(scalar(QStringLiteral("SELECT `state` FROM `orv_projects` WHERE `rec_no`=1")).toString(), stage);
        // Each line of the note is stored with a CRLF ending, the last one included.
        QCOMPARE(scalar(QStringLiteral("SELECT `info` FROM `orv_projects` WHERE `rec_no`=1")).toString(),
                 QStringLiteral("строка 1\r\nстрока 2\r\n"));

        // Dates: unchanged days of a project opened from the list write nothing.
        const auto updates = [this] {
            // COM_UPDATE counts the UPDATE statements this connection has sent, so a difference
            // measures how many the dialog wrote.
            return scalar(QStringLiteral("SELECT `VARIABLE_VALUE` FROM `information_schema`.`SESSION_STATUS` "
                                         "WHERE `VARIABLE_NAME`='COM_UPDATE'"))
                .toInt();
        };
        auto other = t->secondConnection();
        // The other connection moves the start date; confirming the unchanged dialog must not
        // write the window's older date back over it.
        QCOMPARE(other->execute(QStringLiteral("UPDATE `orv_projects` SET `datestart`='2020-01-01' WHERE `rec_no`=1")), 1);
        TfrmOrderChange *dates = TfrmOrderChange::shared();
        onModal(dates, [&] { dates->accept(); });
        int before = updates();
        p->orderParameters();
        const int unchanged = updates() - before;
        QCOMPARE(scalar(QStringLiteral("SELECT `datestart` FROM `orv_projects` WHERE `rec_no`=1")).toDate(), QDate(2020, 1, 1));
        // Dates that carry a time of day (a project just created) are all written: one statement
        // more, on the same days.
        QPointer<TfrmProject> closing(p);
        closeChildWindow(p);
        QTRY_VERIFY(!closing);
        // Reopens the project with a start that carries a time of day, as a newly created project
        // has.
        p = openProject(db(), {1, QStringLiteral("1-SP"), QStringLiteral("ГКБ №1"), {},
                               QDateTime(QDate(2020, 1, 1), QTime(9, 15))});
        QVERIFY(p);
        QCOMPARE(p->dateStart(), QDateTime(QDate(2020, 1, 1), QTime(9, 15)));
        onModal(dates, [&] { dates->accept(); });
        before = updates();
        p->orderParameters();
        // The dates are written with their time dropped, so 09:15 becomes midnight, in one
        // statement more than before.
        QCOMPARE(updates() - before, unchanged + 1);
        QCOMPARE(p->dateStart(), QDateTime(QDate(2020, 1, 1), QTime(0, 0)));

        // Rename: a number another project has is refused, as at creation, and the dialog comes
        // back with it to be changed; the project's own number in other letters is no other's.
        TfrmDescEdit *edit = TfrmDescEdit::shared();
        QStringList offered;
        // Two answers are queued for the one rename. The first, 1-pa, clashes with 1-PA and is
        // refused, so the dialog comes back offering it. The second, 1-sp, differs only in case
        // from the project's own name and is accepted.
        for (const char *typed : {"1-pa", "1-sp"}) {
            onModal(edit, [&, typed] {
                offered << edit->nameEdit()->text();
                edit->nameEdit()->setText(QString::fromUtf8(typed));
                edit->accept();
            });
        }
        p->rename();
        QCOMPARE(offered, (QStringList{"1-SP", "1-pa"}));
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Данный номер заявки уже используется")});
        QCOMPARE(scalar(QStringLiteral("SELECT `name` FROM `orv_projects` WHERE `rec_no`=1")).toString(), QStringLiteral("1-sp"));
        QCOMPARE(p->windowTitle(), QStringLiteral("Проект 1-sp / ГКБ №1"));
        rec->clear();

        // Changes made elsewhere show when the window becomes active again.
        QCOMPARE(other->execute(QStringLiteral("UPDATE `orv_projects` SET `delivery_period`='2 недели с момента оплаты' WHERE `rec_no`=1")), 1);
        // Activation reads the project again, which shows the delivery period the other connection
        // wrote.
        p->childActivated();
        QCOMPARE(childOf<ValueLabel>(p, "lblDeliveryPeriod")->text(), QStringLiteral("2 недели с момента оплаты"));
        // The earlier header writes also marked the customer as updated today.
        QCOMPARE(scalar(QStringLiteral("SELECT DATE(`updateproject`) FROM `orv_customers` WHERE `rec_no`=21")).toDate(),
                 QDate::currentDate());
    }

    // Two workstations on one project: a dialog confirmed over values another workstation changed
    // meanwhile is refused and changes nothing, the window reads the project again; a field the
    // dialog did not change is never written.
    void headerConflicts()
    {
        TfrmOrderSelect *list = openList();
        selectRow(list, QStringLiteral("1-SP"));
        list->openProject();
        TfrmProject *p = host->projects().first();
        auto other = t->secondConnection();
        // Serves bank rates locally for the payment dialog instead of asking the real bank.
        CbrTestServer cbr;
        TfrmValutaProject::shared()->bankRates()->setBaseUrl(cbr.baseUrl());
        const auto column = [this](const QString &c) {
            return scalar(QStringLiteral("SELECT `%1` FROM `orv_projects` WHERE `rec_no`=1").arg(c)).toString();
        };

        struct Case
        {
            const char *otherColumn, *otherValue; // what the other workstation stores meanwhile
            const char *column;                   // what this workstation's dialog changes
            std::function<void()> edit;           // confirms the dialog with that change
        };
        // Each case has the other connection write one column, then confirm one dialog on this
        // window. The first attempt must hit the conflict and write nothing; the second, made
        // after the window reread, must go through.
        const QList<Case> cases = {
            {"desc", "чужое описание", "state", [&] {
                 auto *d = TfrmOrderStage::shared();
                 onModal(d, [d] {
                     childOf<QComboBox>(d, "_stage")->setEditText(QStringLiteral("Отправлено"));
                     d->accept();
                 });
                 p->stageDialog();
             }},
            {"placement", "чужое место", "delivery_how", [&] {
                 auto *d = TfrmOrderDelivery::shared();
                 onModal(d, [d] {
                     childOf<QComboBox>(d, "editDeliveryHow")->setEditText(QStringLiteral("Самовывоз"));
                     d->accept();
                 });
                 p->deliveryDialog();
             }},
            {"cursEUR", "101.5", "cursUSD", [&] {
                 auto *d = TfrmValutaProject::shared();
                 onModal(d, [d] { childOf<QDoubleSpinBox>(d, "newcursusd")->setValue(95); d->accept(); });
                 p->paymentDialog();
             }},
            {"dogovor_no", "Д-1", "dogovor_no", [&] {
                 auto *d = TfrmDescEdit::shared();
                 onModal(d, [d] { d->nameEdit()->setText(QStringLiteral("Д-2")); d->accept(); });
                 p->contractNumber();
             }},
            {"name", "1-SP-чужой", "name", [&] {
                 auto *d = TfrmDescEdit::shared();
                 onModal(d, [d] { d->nameEdit()->setText(QStringLiteral("1-SP-мой")); d->accept(); });
                 p->rename();
             }},
            {"dateend", "2030-01-01", "datestart", [&] {
                 auto *d = TfrmOrderChange::shared();
                 onModal(d, [d] {
                     childOf<QDateEdit>(d, "_dateStart")->setDate(QDate(2026, 10, 1));
                     d->accept();
                 });
                 p->orderParameters();
             }},
        };
        for (const Case &c : cases) {
            const QString otherValue = QString::fromUtf8(c.otherValue);
            QCOMPARE(other->execute(QStringLiteral("UPDATE `orv_projects` SET `%1`=:v WHERE `rec_no`=1").arg(c.otherColumn),
                                    {{QStringLiteral("v"), otherValue}}),
                     1);
            const QString stored = column(QLatin1String(c.column));
            rec->clear();
            c.edit();
            // All messages joined must be exactly the one conflict text.
            QCOMPARE(rec->texts().join(QLatin1Char('|')), RowEditor::conflictText());
            QCOMPARE(column(QLatin1String(c.column)), stored);
            // The window read again names the project as stored, in its caption too.
            QCOMPARE(p->windowTitle(), TfrmProject::captionFor(column(QStringLiteral("name")), QStringLiteral("ГКБ №1")));
            // Read again: the same change now goes through, and the other's value of another column stays.
            rec->clear();
            c.edit();
            QCOMPARE(rec->texts(), QStringList());
            QVERIFY(column(QLatin1String(c.column)) != stored);
            if (qstrcmp(c.column, c.otherColumn) != 0)
                QVERIFY(column(QLatin1String(c.otherColumn)).startsWith(otherValue));
        }
        // The last case to change the name wins, so the caption ends on 1-SP-мой.
        QCOMPARE(p->windowTitle(), QStringLiteral("Проект 1-SP-мой / ГКБ №1"));

        // A change to a field of another dialog is no conflict and is never overwritten.
        QCOMPARE(other->execute(QStringLiteral("UPDATE `orv_projects` SET `payment_how`='чужие условия' WHERE `rec_no`=1")), 1);
        auto *stage = TfrmOrderStage::shared();
        onModal(stage, [stage] {
            childOf<QLineEdit>(stage, "_description")->setText(QStringLiteral("моё"));
            stage->accept();
        });
        // payment_how is not a field of the stage dialog, so changing it elsewhere raises no
        // conflict and the dialog leaves it as it is.
        p->stageDialog();
        QCOMPARE(rec->texts(), QStringList());
        QCOMPARE(column(QStringLiteral("payment_how")), QStringLiteral("чужие условия"));
        QCOMPARE(column(QStringLiteral("desc")), QStringLiteral("моё"));
    }

    // Texts stop at their column's size as they are typed; a write the server refuses anyway is
    // shown and the window shows what is stored.
    void headerLengthsAndRefusedWrites()
    {
        TfrmOrderSelect *list = openList();
        selectRow(list, QStringLiteral("1-SP"));
        list->openProject();
        TfrmProject *p = host->projects().first();

        auto *stage = TfrmOrderStage::shared();
        auto *delivery = TfrmOrderDelivery::shared();
        auto *payment = TfrmValutaProject::shared();
        // Each editor with the column size it stops at; typing one character more leaves the text
        // at that size.
        const QList<std::pair<QLineEdit *, int>> edits = {
            {childOf<QComboBox>(stage, "_stage")->lineEdit(), 200},
            {childOf<QLineEdit>(stage, "_description"), 200},
            {childOf<QComboBox>(delivery, "editDeliveryHow")->lineEdit(), 255},
            {childOf<QComboBox>(delivery, "editDeliveryPeriod")->lineEdit(), 255},
            {childOf<QLineEdit>(delivery, "editDeliveryPlacement"), 200},
            {childOf<QComboBox>(payment, "editPaymentHow")->lineEdit(), 255}};
        for (auto [edit, size] : edits) {
            edit->clear();
            QTest::keyClicks(edit, QString(size + 1, QLatin1Char('x')));
            QCOMPARE(edit->text().size(), size);
        }
        auto *desc = TfrmDescEdit::shared();
        // Text one character over the limit is cut to 200 for the name and 50 for the contract
        // number, with no message.
        for (auto [run, size] : {std::pair<void (TfrmProject::*)(), int>{&TfrmProject::rename, 200},
                                 {&TfrmProject::contractNumber, 50}}) {
            onModal(desc, [desc, size = size] {
                desc->nameEdit()->setText(QString(size + 1, QLatin1Char('7')));
                desc->accept();
            });
            (p->*run)();
        }
        QCOMPARE(scalar(QStringLiteral("SELECT CONCAT(CHAR_LENGTH(`name`),' ',CHAR_LENGTH(`dogovor_no`)) FROM `orv_projects` "
                                       "WHERE `rec_no`=1")).toString(),
                 QStringLiteral("200 50"));
        QCOMPARE(rec->texts(), QStringList());

        // The note is TEXT: 65 535 bytes with its line ends. Past that, typing is refused.
        QList<qsizetype> typed;
        onModal(stage, [&] {
            auto *note = childOf<QPlainTextEdit>(stage, "_Info");
            // Each ж is two bytes in UTF-8, so 32000 of them are 64000 bytes. Another 1000 would
            // give 66000, which is past 65535, so both inserts are refused and the size stays
            // 32000.
            note->setPlainText(QString(32000, QChar(u'ж')));
            note->moveCursor(QTextCursor::End);
            for (int i = 0; i < 2; ++i) {
                note->insertPlainText(QString(1000, QChar(u'ж')));
                typed << note->toPlainText().size();
            }
            stage->accept();
        });
        const std::optional<TfrmOrderStage::Stage> entered = stage->ask({});
        QVERIFY(entered);
        QCOMPARE(typed, (QList<qsizetype>{32000, 32000}));
        // 64000 bytes of text plus the CRLF added on return make 64002.
        QCOMPARE(entered->info.toUtf8().size(), 64002);

        // No-break spaces and markup are kept as typed and shown as text.
        const QString marked = QStringLiteral("<b>&amp;</b>\u00a0<script>x</script>");
        onModal(stage, [&] {
            childOf<QComboBox>(stage, "_stage")->setEditText(marked);
            childOf<QPlainTextEdit>(stage, "_Info")->setPlainText(QStringLiteral("1\u00a0000 руб.\nстрока"));
            stage->accept();
        });
        p->stageDialog();
        QCOMPARE(scalar(QStringLiteral("SELECT `state` FROM `orv_projects` WHERE `rec_no`=1")).toString(), marked);
        QCOMPARE(scalar(QStringLiteral("SELECT `info` FROM `orv_projects` WHERE `rec_no`=1")).toString(),
                 QStringLiteral("1\u00a0000 руб.\r\nстрока\r\n"));
        QCOMPARE(childOf<ValueLabel>(p, "lblProjectStage")->text(), marked);

        // The server refuses a write: the user is told, the screen shows the stored value.
        QVERIFY(db().execute(QStringLiteral("CREATE TRIGGER `refuse` BEFORE UPDATE ON `orv_projects` FOR EACH ROW "
                                            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='запрещено'")) >= 0);
        onModal(stage, [&] {
            childOf<QComboBox>(stage, "_stage")->setEditText(QStringLiteral("Сработало"));
            stage->accept();
        });
        p->stageDialog();
        QCOMPARE(rec->texts().size(), 1);
        // The message starts with the fixed prefix and carries the server's own text.
        QVERIFY2(rec->texts().first().startsWith(QStringLiteral("Не удалось сохранить изменения: ")), qPrintable(rec->texts().first()));
        QVERIFY2(rec->texts().first().contains(QStringLiteral("запрещено")), qPrintable(rec->texts().first()));
        // The label and the stage still show what is stored, not the refused text.
        QCOMPARE(childOf<ValueLabel>(p, "lblProjectStage")->text(), marked.left(50));
        QCOMPARE(p->stage(), marked);
    }

    void deleteFromWindow()
    {
        // A file of project 1 that deleting the project must leave in place.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_files` (`project_no`,`filename`) VALUES (1,'A.pdf')")) == 1);
        TfrmOrderSelect *list = openList();
        selectRow(list, QStringLiteral("1-SP"));
        list->openProject();
        TfrmProject *p = host->projects().first();
        QVERIFY(childOf<QMenu>(p, "menuSpecial")->property("mergeIntoMainMenu").toBool());
        // No answer is queued here, so the question is not confirmed and the project stays.
        p->actOrderDelete->trigger(); // answered "No"
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projects` WHERE `rec_no`=1")).toInt(), 1);
        rec->answers << Messages::Answer::Yes;
        QPointer<TfrmProject> guard(p);
        p->actOrderDelete->trigger();
        QCOMPARE(rec->texts(), QStringList(2, QStringLiteral("Удалить текущий заказ?")));
        QCOMPARE(rec->questions.first().caption, QStringLiteral("Удаление заказа"));
        // The question carries the delete caption, and Yes is not the default button.
        QVERIFY(!rec->questions.first().yesIsDefault);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projects` WHERE `rec_no`=1")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projecthardware` WHERE `project_no`=1")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_files`")).toInt(), 1);
        // Project 1 and its hardware are gone, its file row stays, and the log records a DELETE
        // for record 1.
        QCOMPARE(scalar(QStringLiteral("SELECT `action` FROM `orv_logs` WHERE `table_rec_no`=1")).toString(), QStringLiteral("DELETE"));
        // The window closes by itself, possibly after the trigger returns, so the pointer is
        // polled until it clears.
        QTRY_VERIFY(guard.isNull());
    }
};

QTEST_MAIN(TestFrmProjects)
#include "tst_frmprojects.moc"
