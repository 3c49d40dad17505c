/*
 * Drives a project window's catalogue pane and its line commands the way a user does, then checks
 * the `orv_projecthardware` rows and the window's models against what each command should leave
 * behind. Before each test, `init` builds a fresh test database with two projects, a small
 * category tree, four catalogue items and two attachments, plus a recorder and a host. Modal
 * dialogs are answered by registering an `onModal` callback before the command that opens them is
 * triggered. The recorder collects the messages, file choices and opened URLs, and supplies the
 * answers to questions. Results are read back through small SQL helpers such as `lines`, which
 * joins article, count and order into one string per line.
 */
#include "equipmentmodel.h"
#include "childof.h"
#include "frmcataloguepane.h"
#include "frmcategorydialogs.h"
#include "frmhardwaredetails.h"
#include "frmhardwaresequence.h"
#include "frmlinecommands.h"
#include "frmproject.h"
#include "frmsystemsexport.h"
#include "frmsystemsimport.h"
#include "listwindow.h"
#include "modal.h"
#include "servicerecorder.h"
#include "setstore.h"
#include "session.h"
#include "testdb.h"
#include "testhost.h"
#include "uicategorytree.h"
#include "valuelabel.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>

// The project window's catalogue pane and the commands on its lines, driven as a user does.
class TestFrmLineCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    // Collects the messages shown, file choices and opened URLs, and supplies `answers` and
    // `fileAnswers`. Tests read `messages`, `texts()` and `openedUrls` from it and call `clear()`
    // to start a fresh record.
    std::unique_ptr<ServiceRecorder> rec;
    // Holds the `area` widget that the project windows are shown in. It is activated before
    // keystrokes are sent and is grabbed for the screenshot.
    std::unique_ptr<TestHost> host;
    TfrmUniversal &db() { return t->db(); }
    QVariant scalar(const QString &sql) { return db().scalar(sql); }
    // Returns the first column of every result row as text. A query that fails to run yields an
    // empty list, so the failure surfaces as a mismatch in the test's comparison.
    QStringList column(const QString &sql)
    {
        QStringList out;
        QSqlQuery q;
        if (db().exec(q, sql))
            while (q.next())
                out << q.value(0).toString();
        return out;
    }

    // Every project is opened with the customer name used in the seeded `orv_projects` rows.
    TfrmProject *open(int recNo, const QString &name)
    {
        return openProject(db(), {recNo, name, QStringLiteral("ГКБ №1")});
    }
    // Types into the pane and waits for the search after its delay.
    static bool search(TfrmProject *p, const QString &text)
    {
        // The spy is made before the text changes, so the `listReady` sent after the pane's delay
        // is caught. `wait` gives false if nothing arrives within five seconds.
        QSignalSpy ready(p->cataloguePane(), &TfrmCataloguePane::listReady);
        childOf<QLineEdit>(p->cataloguePane(), "_Search")->setText(text);
        return ready.wait(5000);
    }
    static int rows(TfrmProject *p) { return p->cataloguePane()->list()->rowCount(); }
    static void doubleClick(QTableView *grid, int row)
    {
        // Aims at column 1 of the given row.
        const QRect r = grid->visualRect(grid->model()->index(row, 1));
        // The first press only brings the window forward.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    }
    static void drop(QWidget *viewport, QMimeData *data)
    {
        // The drag-enter event goes first so the viewport accepts the drag before the drop is sent
        // to the same point. The caller's mime data is deleted only after both events have been
        // delivered.
        QDropEvent enter(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {}, QEvent::DragEnter);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &event);
        delete data;
    }
    QStringList lines(int project)
    {
        // Returns one string per line of the project, in the form `article|count|orderby`, with
        // `-` for a NULL order. For example, two added monitors give `M-100|1|-` twice. Rows are
        // ordered by `orderby` and then `rec_no`.
        return column(QStringLiteral("SELECT CONCAT_WS('|',`article`,`count`,IFNULL(`orderby`,'-')) FROM `orv_projecthardware` "
                                     "WHERE `project_no`=%1 ORDER BY `orderby`,`rec_no`")
                          .arg(project));
    }

private Q_SLOTS:
    // Runs before each test, so every test starts from these rows alone. Both projects use rates
    // of 90 for USD and 100 for EUR. Category 7 sits under 5, and item 1 has attachments A and B,
    // which become a line's details when that item is added.
    void init()
    {
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        host = std::make_unique<TestHost>();
        session().username = QStringLiteral("admin");
        session().useractive = 2;
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_projects` (`rec_no`,`name`,`owner_customer`,`cursUSD`,`cursEUR`) "
                                            "VALUES (1,'1-SP','ГКБ №1',90,100),(2,'2-SP','ГКБ №1',90,100)")) == 2);
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_templates` (`rec_no`,`name`,`parent`) VALUES "
                                            "(5,'Мониторы',0),(7,'Прикроватные',5),(9,'Дефибрилляторы',0)")) == 3);
        QVERIFY(db().execute(QStringLiteral(
                    "INSERT INTO `orv_hardware` (`rec_no`,`kind`,`article`,`name`,`comment`,`price`,`valuta`,`developer`,`discount`) "
                    "VALUES (1,5,'M-100','Монитор пациента М100','с принадлежностями',1500,'USD','Mindray',20),"
                    "(2,7,'M-200','Монитор прикроватный','',2500,'USD','Philips',25),"
                    "(3,9,'D-1','Дефибриллятор','<b>&\"',900000,'RUB','Philips',10),"
                    "(4,9,'D-2','Дефибриллятор учебный','',100,'EUR','Mindray',0)")) == 4);
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_attachment` (`parent`,`name`,`content`) VALUES "
                                            "(1,'A','a'),(1,'B','b')")) == 2);
    }
    // Tears down in the reverse order of `init`: the host with its windows first, then the
    // database, then the recorder.
    void cleanup()
    {
        host.reset();
        t.reset();
        rec.reset();
    }

    // Search, add by double click twice, merge, and drags between the grids.
    void searchAddJoinAndDrop()
    {
        // Project 1 starts with no lines.
        TfrmProject *p = open(1, QStringLiteral("1-SP"));
        TfrmCataloguePane *pane = p->cataloguePane();
        ProjectLineCommands *c = p->lineCommands();
        QCOMPARE(rows(p), 0); // nothing until the first search
        QCOMPARE(childOf<QComboBox>(pane, "_SearchDeveloper")->count(), 2);

        QVERIFY(search(p, QStringLiteral("монитор")));
        // Only the two items whose names contain "монитор" in some case are found: M-100 and
        // M-200.
        QCOMPARE(rows(p), 2);
        QTRY_COMPARE(childOf<ShortGrid>(pane, "FilterGrid")->model()->rowCount(), 2); // the first item's, after their own delay
        doubleClick(childOf<QTableView>(pane, "GridTemplate"), 0);
        doubleClick(childOf<QTableView>(pane, "GridTemplate"), 0);
        // Each double click adds its own line with count 1 and no order, rather than raising the
        // count of the line already there.
        QCOMPARE(lines(1), (QStringList{"M-100|1|-", "M-100|1|-"}));
        QCOMPARE(scalar(QStringLiteral("SELECT `details` FROM `orv_projecthardware` LIMIT 1")).toString(),
                 QStringLiteral("A: a\r\nB: b\r\n"));
        QCOMPARE(p->equipment()->rowCount(), 2);
        QCOMPARE(p->equipmentGrid()->currentIndex().row(), 0); // the first line of that article and price
        QVERIFY(p->equipmentGrid()->isEnabled());
        // The expected sum is 2 lines × 1500 USD × 90 × 1.02 = 275400.00, shown in the default
        // locale with two decimals.
        QCOMPARE(childOf<ValueLabel>(p, "editSumma")->text(), QLocale().toString(2 * 1500 * 90 * 1.02, 'f', 2));
        QCOMPARE(scalar(QStringLiteral("SELECT `dateupdate` FROM `orv_projects` WHERE `rec_no`=1")).toDate(), QDate::currentDate());

        // Merging turns the two equal M-100 lines into one line with count 2.
        c->actJoin->trigger();
        QCOMPARE(lines(1), QStringList{"M-100|2|-"});
        QCOMPARE(p->equipment()->rowCount(), 1);

        // Two blanks search nothing: the whole catalogue.
        QVERIFY(search(p, QStringLiteral("  ")));
        // The blank search returns all four catalogue items.
        QCOMPARE(rows(p), 4);

        // A catalogue row dropped on the catalogue does nothing; on the lines it adds a line, and
        // a line dropped on the catalogue is deleted.
        drop(childOf<QTableView>(pane, "GridTemplate")->viewport(), c->catalogueItemData(3));
        QCOMPARE(lines(1).size(), 1);
        drop(p->equipmentGrid()->viewport(), c->catalogueItemData(3));
        QCOMPARE(lines(1), (QStringList{"M-100|2|-", "D-1|1|-"}));
        // Looks up the M-100 line's `rec_no` so its drag data can be built.
        const int line = scalar(QStringLiteral("SELECT `rec_no` FROM `orv_projecthardware` WHERE `article`='M-100'")).toInt();
        drop(p->equipmentGrid()->viewport(), c->lineData(line)); // a line on the lines: nothing
        QCOMPARE(lines(1).size(), 2);
        drop(childOf<QTableView>(pane, "GridTemplate")->viewport(), c->lineData(line));
        QCOMPARE(lines(1), QStringList{"D-1|1|-"});
        QCOMPARE(p->equipment()->rowCount(), 1);
        // None of the steps above may show a message.
        QVERIFY(rec->messages.isEmpty());
    }

    // The category through its label, with a manufacturer and no text.
    void categoryAndManufacturer()
    {
        TfrmProject *p = open(1, QStringLiteral("1-SP"));
        TfrmCataloguePane *pane = p->cataloguePane();
        TfrmSelectKindHardware *chooser = TfrmSelectKindHardware::shared(db());
        // The answer is registered before the label is clicked, because the click opens the
        // category chooser modally.
        onModal(chooser, [chooser] {
            childOf<CategoryTreeView>(chooser, "tree")->selectRecNo(5);
            childOf<QPushButton>(chooser, "btnOk")->click();
        });
        // Watches for the list that follows both the category choice and the manufacturer change.
        QSignalSpy ready(pane, &TfrmCataloguePane::listReady);
        Q_EMIT childOf<ValueLabel>(pane, "SearchCatalog")->clicked();
        QVERIFY(childOf<QCheckBox>(pane, "OnlyCategory")->isChecked());
        QCOMPARE(childOf<ValueLabel>(pane, "SearchCatalog")->text(), QStringLiteral("Мониторы"));
        childOf<QComboBox>(pane, "_SearchDeveloper")->setEditText(QStringLiteral("Philips"));
        QVERIFY(ready.wait(5000));
        // Category 5 takes in its child 7, hence `IN (5,7)`, and the typed manufacturer is added
        // as a second condition.
        QVERIFY(pane->list()->lastQuery().contains(QStringLiteral(" WHERE `kind` IN (5,7) AND `developer`='Philips' ")));
        // Only M-200 is a Philips monitor, so the current item is its `rec_no`, 2.
        QCOMPARE(rows(p), 1);
        QCOMPARE(pane->currentItem(), 2);

        // Unchecked: no category, the label empty, everything of the manufacturer.
        childOf<QCheckBox>(pane, "OnlyCategory")->setChecked(false);
        // Unchecking runs a new search on its own. The Philips items across the whole catalogue
        // are M-200 and D-1.
        QVERIFY(ready.wait(5000));
        QCOMPARE(pane->category(), -1);
        QCOMPARE(childOf<ValueLabel>(pane, "SearchCatalog")->text(), QString());
        QCOMPARE(rows(p), 2);
    }

    // Equal ordering values moved both ways, then the reordering dialog numbers all lines.
    void moveAndReorder()
    {
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`rec_no`,`project_no`,`orderby`,`article`,`name`,"
                                            "`count`) VALUES (11,1,3,'A','Первая',1),(12,1,3,'B','Вторая',1),"
                                            "(13,1,NULL,'C','Третья',1)")) == 3);
        TfrmProject *p = open(1, QStringLiteral("1-SP"));
        ProjectLineCommands *c = p->lineCommands();
        // Order: C (empty), A (3), B (3).
        p->equipmentGrid()->setCurrentIndex(p->equipment()->index(1, EquipmentModel::ColName));
        c->updateActions();
        QVERIFY(c->actUp->isEnabled() && c->actDown->isEnabled());
        // Moving A down past an equal value gives A the order 4 and leaves B at 3.
        c->actDown->trigger();
        QCOMPARE(column(QStringLiteral("SELECT `orderby` FROM `orv_projecthardware` WHERE `rec_no` IN (11,12) ORDER BY `rec_no`")),
                 (QStringList{"4", "3"}));
        // The selection stays on the moved line, `rec_no` 11.
        QCOMPARE(p->equipment()->stored(p->equipmentGrid()->currentIndex().row(), QStringLiteral("rec_no")).toInt(), 11);
        // The orders are put back to equal values and the grid is reloaded, so the upward case
        // starts from the same tie.
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_projecthardware` SET `orderby`=3 WHERE `rec_no` IN (11,12)")) == 2);
        c->actPrHardwareUpdate->trigger();
        p->equipmentGrid()->setCurrentIndex(p->equipment()->index(2, EquipmentModel::ColName)); // B, the second of the two
        // Moving B up past an equal value gives B the order 2 and leaves A at 3, as the next check
        // expects.
        c->actUp->trigger();
        QCOMPARE(column(QStringLiteral("SELECT `orderby` FROM `orv_projecthardware` WHERE `rec_no` IN (11,12) ORDER BY `rec_no`")),
                 (QStringList{"3", "2"}));

        TfrmHardwareSequence *d = TfrmHardwareSequence::shared(db());
        // The order is now C, B, A, so row 2 of the source list is A. OK stays disabled until
        // every line has been placed, and placing A and then the rest gives A, C, B.
        onModal(d, [d] {
            QCOMPARE(childOf<QListWidget>(d, "source")->count(), 3);
            QVERIFY(!childOf<QPushButton>(d, "btnOk")->isEnabled());
            childOf<QListWidget>(d, "source")->setCurrentRow(2); // the last listed first
            d->actAdd->trigger();
            d->actAddAll->trigger();
            QVERIFY(childOf<QPushButton>(d, "btnOk")->isEnabled());
            childOf<QPushButton>(d, "btnOk")->click();
        });
        c->actSequence->trigger();
        // The dialog renumbers the lines in the chosen order as 2, 3, 4. The model is reloaded so
        // that A is its first row.
        QCOMPARE(lines(1), (QStringList{"A|1|2", "C|1|3", "B|1|4"}));
        QCOMPARE(p->equipment()->stored(0, QStringLiteral("article")).toString(), QStringLiteral("A"));
    }

    void characteristicsOfALine()
    {
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`rec_no`,`project_no`,`name`,`details`) VALUES "
                                            "(11,1,'Монитор','A: a\r\nB: b\r\n')")) == 1);
        TfrmProject *p = open(1, QStringLiteral("1-SP"));
        p->equipmentGrid()->setCurrentIndex(p->equipment()->index(0, EquipmentModel::ColName));
        TfrmHardwareDetails *d = TfrmHardwareDetails::shared();
        onModal(d, [d] {
            // The stored `\r\n`-ended lines are shown joined by newlines, with no trailing break.
            QCOMPARE(childOf<QPlainTextEdit>(d, "EditDetails")->toPlainText(), QStringLiteral("A: a\nB: b"));
            // Cancel is the default button, so pressing Enter in the dialog does not save.
            QVERIFY(childOf<QPushButton>(d, "btnCancel")->isDefault());
            childOf<QPlainTextEdit>(d, "EditDetails")->setPlainText(QStringLiteral("A: a\nB: b\nC: c"));
            // On saving, each line of the edit is written back ending in `\r\n`, including the new
            // line C.
            childOf<QPushButton>(d, "btnOk")->click();
        });
        p->lineCommands()->actDetailsEdit->trigger();
        QCOMPARE(scalar(QStringLiteral("SELECT `details` FROM `orv_projecthardware`")).toString(),
                 QStringLiteral("A: a\r\nB: b\r\nC: c\r\n"));
    }

    // "Печать активных": the grid as shown, a cell's markup as text, the page opened.
    void htmlOfTheLines()
    {
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`rec_no`,`project_no`,`name`,`article`,`price`,"
                                            "`valuta`,`count`) VALUES (11,1,'<b>&\"','A&B',10,'RUB',2)")) == 1);
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_projects` SET `name`='1/SP' WHERE `rec_no`=1")) == 1);
        // The project name contains a slash, so the title check also covers a name that is awkward
        // in file paths.
        TfrmProject *p = open(1, QStringLiteral("1/SP"));
        QTemporaryDir dir;
        // The queued save answer has no extension. The page is expected at the same path with
        // `.html` added.
        rec->fileAnswers << dir.filePath(QStringLiteral("lines"));
        p->lineCommands()->actActiveToPrinter->trigger();
        QFile f(dir.filePath(QStringLiteral("lines.html")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF<html><head><title>")); // UTF-8, said by its mark
        const QString page = QString::fromUtf8(bytes);
        QVERIFY(page.contains(QStringLiteral("<title>Проект: 1/SP</title>")));
        // Markup in the name and the article is written as escaped text.
        QVERIFY(page.contains(QStringLiteral("<td>&lt;b&gt;&amp;&quot;</td><td>A&amp;B</td>")));
        QVERIFY(page.contains(QStringLiteral("<th>Прайс, ₽</th>")));
        // Only the columns visible in the grid are exported, so the hidden manufacturer column has
        // no header.
        QVERIFY(!page.contains(QStringLiteral("<th>Производитель</th>"))); // hidden in the grid
        // The saved page is opened exactly once, as a local file.
        QCOMPARE(rec->openedUrls, QList<QUrl>{QUrl::fromLocalFile(f.fileName())});
    }

    // A set made from one project's lines and brought into another without discounts.
    void setsBetweenProjects()
    {
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`rec_no`,`project_no`,`orderby`,`article`,`name`,"
                                            "`price`,`valuta`,`count`,`salediscount`,`buydiscount`,`file`) VALUES "
                                            "(11,1,1,'M-100','Монитор',1500,'USD',2,10,20,'ABC.PDF'),"
                                            "(12,1,2,'D-1','Дефибриллятор',900,'RUB',1,5,5,NULL)")) == 2);
        TfrmProject *first = open(1, QStringLiteral("1-SP"));
        TfrmSystemsExport *e = TfrmSystemsExport::shared(db());
        onModal(e, [e] {
            // The first export offers only a new set: adding to an existing set is disabled, and
            // OK stays off until a name is typed.
            QVERIFY(childOf<QRadioButton>(e, "optSaveWithName")->isChecked());
            QVERIFY(!childOf<QRadioButton>(e, "optAddToOld")->isEnabled()); // no set yet
            QVERIFY(!childOf<QPushButton>(e, "btnOk")->isEnabled());
            childOf<QLineEdit>(e, "editNewName")->setText(QStringLiteral("Реанимация"));
            childOf<QPushButton>(e, "btnOk")->click();
        });
        first->lineCommands()->actSystemsExport->trigger();
        QCOMPARE(column(QStringLiteral("SELECT `name` FROM `orv_systems`")), QStringList{"Реанимация"});

        // The same name again is refused and the dialog stays; the existing set takes the lines.
        onModal(e, [this, e] {
            childOf<QLineEdit>(e, "editNewName")->setText(QStringLiteral("Реанимация"));
            childOf<QPushButton>(e, "btnOk")->click();
            // A name that is already taken brings up this message, and the dialog stays open for
            // another choice.
            QCOMPARE(rec->texts().last(), QStringLiteral("Данное наименование используется"));
            QVERIFY(e->isVisible());
            childOf<QRadioButton>(e, "optAddToOld")->setChecked(true);
            QVERIFY(childOf<ShortGrid>(e, "gridSystems")->isEnabled() && !childOf<QLineEdit>(e, "editNewName")->isEnabled());
            // The dialog holds the project's two lines, and the first of them keeps its file.
            QCOMPARE(e->lines().size(), qsizetype(2));
            QVERIFY(!e->lines().at(0).file.isEmpty());
            childOf<QPushButton>(e, "btnOk")->click();
        });
        first->lineCommands()->actSystemsExport->trigger();
        // The two exports leave two detail rows each, so the set now holds four.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_systemsdetail`")).toInt(), 4);

        TfrmProject *second = open(2, QStringLiteral("2-SP"));
        TfrmSystemsImport *i = TfrmSystemsImport::shared(db());
        onModal(i, [this, i] {
            QCOMPARE(i->sets().size(), qsizetype(1));
            QCOMPARE(i->lines().size(), qsizetype(4));
            auto *lines = childOf<ShortGrid>(i, "gridSystemsDetail");
            lines->setCurrentIndex(lines->model()->index(3, 0));
            // No answer is queued, so the question is declined and all four lines remain.
            i->actHardwareRemove->trigger(); // asked, and "Нет" keeps it
            QCOMPARE(i->lines().size(), qsizetype(4));
            rec->answers = {Messages::Answer::Yes};
            i->actHardwareRemove->trigger();
            QCOMPARE(i->lines().size(), qsizetype(3));
            childOf<QPushButton>(i, "btnOk")->click();
        });
        second->lineCommands()->actSystemsImport->trigger();
        // Only three of the set's lines arrive, in set order, at their prices and with both
        // discounts set to zero.
        QCOMPARE(column(QStringLiteral("SELECT CONCAT_WS('|',`article`,`count`,`price`,`salediscount`,`buydiscount`) FROM "
                                       "`orv_projecthardware` WHERE `project_no`=2 ORDER BY `orderby`")),
                 (QStringList{"M-100|2|1500.00|0.00|0.00", "D-1|1|900.00|0.00|0.00", "M-100|2|1500.00|0.00|0.00"}));
        QCOMPARE(second->equipment()->rowCount(), 3);
        // The expected sum is 2 × (2 × 1500 × 90 × 1.02) + 900 = 551700.00. The RUB line gets no
        // 1.02 factor.
        QCOMPARE(childOf<ValueLabel>(second, "editSumma")->text(), QLocale().toString(2 * 2 * 1500 * 90 * 1.02 + 900, 'f', 2));

        // Deleting the set, once confirmed, takes its lines along.
        rec->clear();
        onModal(i, [this, i] {
            rec->answers = {Messages::Answer::Yes};
            i->actSystemDelete->trigger();
            QCOMPARE(i->sets().size(), qsizetype(0));
            childOf<QPushButton>(i, "btnCancel")->click();
        });
        second->lineCommands()->actSystemsImport->trigger();
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_systemsdetail`")).toInt(), 0);
        // Deleting the set removes its detail rows but not the lines already imported, and
        // cancelling imports nothing.
        QCOMPARE(second->equipment()->rowCount(), 3);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Удалить набор «Реанимация» со всем его оборудованием?")});
    }

    // An empty project's lines grid offers its menu: a set comes in from there. A line deleted
    // with Ctrl+D, which asks nothing, comes back whole with Ctrl+Z.
    void emptyProjectAndUndelete()
    {
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_systems` (`rec_no`,`name`) VALUES (5,'Палата')")) == 1);
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_systemsdetail` (`system_no`,`article`,`name`,`price`,`valuta`,"
                                            "`count`) VALUES (5,'M-100','Монитор',1500.55,'USD',2),(5,'D-1','Дефибриллятор',"
                                            "900,'RUB',1)")) == 2);
        TfrmProject *p = open(2, QStringLiteral("2-SP"));
        QCOMPARE(p->equipment()->rowCount(), 0);
        QStringList offered;
        // Polls every 10 ms for the popup because the context menu runs its own event loop while
        // `sendEvent` waits. The callback records the enabled entries and closes the menu so that
        // `sendEvent` can return.
        auto *watch = new QTimer(p);
        connect(watch, &QTimer::timeout, p, [&offered, watch] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            watch->stop();
            for (QAction *a : menu->actions())
                if (a->isEnabled() && !a->isSeparator())
                    offered << a->text();
            menu->close();
        });
        watch->start(10);
        QWidget *viewport = p->equipmentGrid()->viewport();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(20, 20), viewport->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(viewport, &menuEvent);
        QTRY_VERIFY_WITH_TIMEOUT(!offered.isEmpty(), 2000);
        QVERIFY(offered.contains(QStringLiteral("Импорт набора ...")));
        delete watch;

        TfrmSystemsImport *i = TfrmSystemsImport::shared(db());
        onModal(i, [i] { childOf<QPushButton>(i, "btnOk")->click(); });
        p->lineCommands()->actSystemsImport->trigger();
        // The set's lines come into the empty project numbered 1 and 2, in set order.
        QCOMPARE(lines(2), (QStringList{"M-100|2|1", "D-1|1|2"}));

        const QString stored = QStringLiteral("SELECT CONCAT_WS('|',`rec_no`,`project_no`,`system_no`,`orderby`,`article`,`name`,"
                                              "`price`,`valuta`,`count`) FROM `orv_projecthardware` WHERE `project_no`=2 "
                                              "ORDER BY `rec_no`");
        // Takes a snapshot of every stored field, `rec_no` included, to compare after the
        // undelete.
        const QStringList before = column(stored);
        // The keystrokes are sent only after the host window is active, since shortcuts are
        // matched against the active window.
        host->activate();
        QVERIFY(QTest::qWaitForWindowActive(&host->area));
        p->equipmentGrid()->setCurrentIndex(p->equipment()->index(0, EquipmentModel::ColName));
        p->equipmentGrid()->setFocus();
        QTest::keyClick(p->equipmentGrid(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(lines(2), QStringList{"D-1|1|2"});
        // Ctrl+D deletes without asking, so no message is recorded.
        QVERIFY(rec->messages.isEmpty());
        QTest::keyClick(p->equipmentGrid(), Qt::Key_Z, Qt::ControlModifier);
        // Ctrl+Z brings the line back with the same `rec_no` and fields, and the selection returns
        // to it.
        QCOMPARE(column(stored), before);
        QCOMPARE(p->equipment()->rowCount(), 2);
        QCOMPARE(p->equipment()->stored(p->equipmentGrid()->currentIndex().row(), QStringLiteral("article")).toString(),
                 QStringLiteral("M-100"));
        p->lineCommands()->updateActions();
        // Only one deletion was held, so after the undelete there is nothing left to bring back.
        QVERIFY(!p->lineCommands()->actUndelete->isEnabled()); // nothing more to bring back

        // A line of a project deleted meanwhile has nowhere to go back to.
        p->lineCommands()->actDelete->trigger();
        QVERIFY(db().execute(QStringLiteral("DELETE FROM `orv_projects` WHERE `rec_no`=2")) == 1);
        // With project 2 gone, the undelete fails with the conflict text, and only the D-1 line
        // stays in the table.
        p->lineCommands()->actUndelete->trigger();
        QCOMPARE(rec->texts(), QStringList{RowEditor::conflictText()});
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projecthardware` WHERE `project_no`=2")).toInt(), 1);
    }

    // A project window with lines and the pane filled, for the eye.
    void screenshot()
    {
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`orderby`,`article`,`name`,`price`,"
                                            "`valuta`,`count`,`salediscount`,`buydiscount`) VALUES "
                                            "(1,1,'M-100','Монитор пациента М100',1500,'USD',2,5,20),"
                                            "(1,2,'D-1','Дефибриллятор',900000,'RUB',1,0,10)")) == 2);
        TfrmProject *p = open(1, QStringLiteral("1-SP"));
        p->window()->resize(1500, 800);
        // Maximizes the host so the grab shows the whole window.
        p->parentWidget()->showMaximized();
        QVERIFY(search(p, QStringLiteral("мон")));
        QTRY_COMPARE(childOf<ShortGrid>(p->cataloguePane(), "FilterGrid")->model()->rowCount(), 2);
        // When the variable is empty, the images are still grabbed and checked but not saved.
        const QString dir = qEnvironmentVariable("SOLVERA_SCREENSHOT_DIR");
        const auto save = [&dir](QWidget *w, const char *name) {
            const QImage shot = w->grab().toImage();
            QVERIFY(!shot.isNull());
            if (!dir.isEmpty())
                QVERIFY(shot.save(dir + QLatin1Char('/') + QLatin1String(name)));
        };
        save(&host->area, "project-catalogue-pane.png");

        // The sets and the reordering dialog as they open.
        QVERIFY(exportToNewSystem(db(), 1, QStringLiteral("Палата интенсивной терапии")).ok());
        // Gives one set line a file, so the import dialog's grab shows one.
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_systemsdetail` SET `file`='ABC.PDF' WHERE `article`='M-100'")) == 1);
        TfrmSystemsImport *i = TfrmSystemsImport::shared(db());
        onModal(i, [i, save] {
            save(i, "systems-import.png");
            childOf<QPushButton>(i, "btnCancel")->click();
        });
        p->lineCommands()->actSystemsImport->trigger();
        TfrmHardwareSequence *d = TfrmHardwareSequence::shared(db());
        onModal(d, [d, save] {
            childOf<QListWidget>(d, "source")->setCurrentRow(1);
            d->actAdd->trigger();
            save(d, "sequence.png");
            childOf<QPushButton>(d, "btnCancel")->click();
        });
        p->lineCommands()->actSequence->trigger();
    }
};

// Builds the application and runs each private slot, with `init` and `cleanup` around every test.
QTEST_MAIN(TestFrmLineCommands)
#include "tst_frmlinecommands.moc"
