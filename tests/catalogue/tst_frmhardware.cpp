/*
 * Qt Test suite that drives the hardware catalogue window against a test database. Before each
 * test, init() seeds two categories, two template fields of category 1, five items and two
 * attachments of item 21, and creates a ServiceRecorder whose queued answers reply to questions
 * and file dialogs. Tests open the window through open() and change radio buttons, search text,
 * selection or actions. They wait for listReady through waitList before checking row counts,
 * status texts or stored rows read with scalar(). A modal dialog is scripted with onModal before
 * the action that shows it is triggered, and cleanup() deletes the shared item dialog before the
 * database goes.
 */
#include "catalogsearch.h"
#include "characteristics.h"
#include "childof.h"
#include "frmhardware.h"
#include "frmhardwareadd.h"
#include "frmhardwaremove.h"
#include "frmmain.h"
#include "queryrunner.h"
#include "modal.h"
#include "servicerecorder.h"
#include "session.h"
#include "testdb.h"
#include "testhost.h"
#include "uicategorytree.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

class TestFrmHardware : public QObject
{
    Q_OBJECT

    TestHost host; // owns the dialogs made once, as the main window does
    // INI settings of user scope are placed here by initTestCase, so the stored category lasts
    // across tests and the directory is removed when the test object is destroyed.
    QTemporaryDir config;
    // Recreated in init() and reset in cleanup(), so db() and scalar() can only be used inside a
    // test.
    std::unique_ptr<TestDatabase> t;
    // Tests queue replies in answers and fileAnswers before the action that asks, and read back
    // questions, messages and texts() afterwards.
    std::unique_ptr<ServiceRecorder> rec;
    TfrmUniversal &db() { return t->db(); }
    QVariant scalar(const QString &sql) { return db().scalar(sql); }

    // The window as it opens on the category used last, 1 unless told otherwise.
    std::unique_ptr<TfrmHardware> open(int lastCategory = 1)
    {
        // The value is written before the window is constructed, so this is the category the new
        // window finds; opensWhereLeft uses 99 to stand for a category that does not exist.
        QSettings().setValue(QStringLiteral("Hardware/category"), lastCategory);
        auto w = std::make_unique<TfrmHardware>(db());
        // The spy exists before show(), so a listReady emitted while showing is still counted.
        QSignalSpy ready(w.get(), &TfrmHardware::listReady);
        w->show();
        // A timeout only warns because QVERIFY cannot be used in a function that returns a value;
        // the caller's own checks on row counts then fail instead.
        if (!ready.wait(5000))
            qWarning("the list did not load");
        return w;
    }
    void waitList(TfrmHardware *w)
    {
        // Callers change the search text or radio button first, so this only succeeds if the
        // reload signals after that call returns.
        QSignalSpy ready(w, &TfrmHardware::listReady);
        // A failure here returns from the helper only; the test is marked failed but the calling
        // test goes on.
        QVERIFY(ready.wait(5000));
    }
    void selectRows(TfrmHardware *w, const QList<int> &rows)
    {
        // Selection is cleared first so that exactly the given rows end up selected. Select adds
        // each whole row and leaves the current index alone, which lets deleteExactlySelected keep
        // the current row outside the selection.
        w->grid()->clearSelection();
        for (int r : rows)
            w->grid()->selectionModel()->select(w->grid()->model()->index(r, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Standard paths point at test locations, so the suite does not touch the user's real data
        // directories.
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    }

    void init()
    {
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        // With useractive 2, listAndFilters finds Add enabled. At 1 it expects Edit to stay
        // enabled while Delete and Move are disabled.
        session().username = QStringLiteral("admin");
        session().useractive = 2;
        // Two top-level categories, since both have parent 0; rec_no 1 is the default of open()
        // and 2 is the target of moves and of the stored category.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_templates` (`rec_no`,`name`,`parent`) VALUES "
                                            "(1,'Анализаторы',0),(2,'Мониторы',0)")) == 2);
        // Both template fields belong to category 1. The default of the first is the value
        // editOffersTreeCategoryParameters expects to be offered.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_templatesfields` (`parent`,`kind`,`name`,`defaultvalue`) VALUES "
                                            "(1,'TEXT','Производительность','100 тестов/ч'),(1,'TEXT','Вес','')")) == 2);
        // Items 11–14 are in category 1 and item 21 is in category 2, which gives 4 rows for
        // category 1 and 5 for the whole catalogue. The doubled quote stores the name O'Neil.
        QVERIFY(db().execute(QStringLiteral(
                    "INSERT INTO `orv_hardware` (`rec_no`,`kind`,`article`,`name`,`developer`,`price`,`valuta`) VALUES "
                    "(11,1,'A-1','Анализатор 1','Sysmex',100,'USD'),(12,1,'A-2','Анализатор 2','Sysmex',200,'USD'),"
                    "(13,1,'A-3','Анализатор 3','Mindray',300,'EUR'),(14,1,'A-4','Анализатор 4','Mindray',400,'RUB'),"
                    "(21,2,'M-1','Монитор O''Neil','Philips',500,'USD')")) == 5);
        // The escaped quote in C++ puts 12" into the SQL text, so the stored value is 12 followed
        // by a double quote.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_attachment` (`parent`,`name`,`content`) VALUES "
                                            "(21,'Диагональ','12\"'),(21,'Вес','4 кг')")) == 2);
    }
    void cleanup()
    {
        // The item dialog keeps the connection it was made with, which goes with this test.
        delete host.dialogParent()->findChild<TfrmHardwareAdd *>(QString(), Qt::FindDirectChildrenOnly);
        // The database is reset before the recorder, leaving the recorder alive while objects tied
        // to the connection are torn down.
        t.reset();
        rec.reset();
    }

    void listAndFilters()
    {
        auto w = open();
        QCOMPARE(childOf<CategoryTreeView>(w.get(), "tree")->currentRecNo(), 1);
        QCOMPARE(w->rowCount(), 4);
        QCOMPARE(w->statusRecords()->text(), QStringLiteral("Записей: 4"));
        QVERIFY(w->actAdd->isEnabled());

        // Switching to the whole catalogue disables the tree and Add. The query then carries no
        // `kind` condition.
        childOf<QRadioButton>(w.get(), "rbAll")->setChecked(true);
        waitList(w.get());
        QCOMPARE(w->rowCount(), 5);
        QVERIFY(!childOf<CategoryTreeView>(w.get(), "tree")->isEnabled());
        QVERIFY(!w->actAdd->isEnabled());
        QVERIFY(!w->lastQuery().contains(QStringLiteral("`kind`")));

        // The apostrophe must reach the SQL doubled inside the %…% pattern, as the next check
        // requires.
        childOf<QLineEdit>(w.get(), "editSearch")->setText(QStringLiteral("O'Neil"));
        waitList(w.get());
        QCOMPARE(w->rowCount(), 1);
        QVERIFY(w->lastQuery().contains(QStringLiteral("'%O''Neil%'")));

        // Action states are recomputed by calling updateCommands after the rights change.
        session().useractive = 1;
        w->updateCommands();
        QVERIFY(w->actEdit->isEnabled());
        QVERIFY(!w->actDelete->isEnabled());
        QVERIFY(!w->actMove->isEnabled());
    }

    // The first opening shows every category (the first one may hold nothing but branches); the
    // next opening shows the category or the whole catalogue the user left it on.
    void opensWhereLeft()
    {
        // Removing the key makes this a first opening. open() cannot be used here because it
        // always writes a value.
        QSettings().remove(QStringLiteral("Hardware/category"));
        auto w = std::make_unique<TfrmHardware>(db());
        QSignalSpy ready(w.get(), &TfrmHardware::listReady);
        w->show();
        QVERIFY(ready.wait(5000));
        QVERIFY(childOf<QRadioButton>(w.get(), "rbAll")->isChecked());
        QVERIFY(!childOf<CategoryTreeView>(w.get(), "tree")->isEnabled());
        QCOMPARE(w->rowCount(), 5);
        childOf<QRadioButton>(w.get(), "rbSelected")->setChecked(true);
        // Choosing category 2 in the tree reloads the list, which is awaited before the window is
        // destroyed.
        childOf<CategoryTreeView>(w.get(), "tree")->selectRecNo(2);
        waitList(w.get());
        w.reset();

        // The value read here is whatever the destroyed window left. The next checks expect
        // category 2 with its single item, 21.
        w = open(QSettings().value(QStringLiteral("Hardware/category")).toInt());
        QVERIFY(childOf<QRadioButton>(w.get(), "rbSelected")->isChecked());
        QCOMPARE(childOf<CategoryTreeView>(w.get(), "tree")->currentRecNo(), 2);
        QCOMPARE(w->rowCount(), 1);
        childOf<QRadioButton>(w.get(), "rbAll")->setChecked(true);
        waitList(w.get());
        w.reset();
        // After the whole-catalogue choice, the stored value is 0.
        QCOMPARE(QSettings().value(QStringLiteral("Hardware/category")).toInt(), 0);
        // A category deleted meanwhile: every category.
        w = open(99);
        QVERIFY(childOf<QRadioButton>(w.get(), "rbAll")->isChecked());
    }

    // What the user types is what is searched for: backslashes match themselves.
    void backslashSearches()
    {
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_hardware` (`rec_no`,`kind`,`name`,`comment`) VALUES "
                                            "(31,1,'Путь','C:\\\\Temp\\\\'),(32,1,'Дробь','a\\\\b')")) == 2);
        auto w = open();
        // Expected counts: a lone backslash matches both new items, and \b matches only a\b. "%"
        // gives all six items of category 1 (11–14, 31, 32). "_\_" gives 2, matching ":\T" in the
        // first comment and "a\b" in the second. The text with a quote and a statement separator
        // must find nothing.
        const QList<std::pair<QString, int>> searches = {
            {QStringLiteral("C:\\Temp\\"), 1}, {QStringLiteral("\\"), 2}, {QStringLiteral("\\b"), 1},
            {QStringLiteral("abc\\'; SELECT 1; --"), 0}, {QStringLiteral("%"), 6}, {QStringLiteral("_\\_"), 2}};
        for (const auto &[text, rows] : searches) {
            childOf<QLineEdit>(w.get(), "editSearch")->setText(text);
            waitList(w.get());
            // On failure, the message shows the search text and the row count actually found.
            QVERIFY2(w->rowCount() == rows, qPrintable(text + QStringLiteral(": ") + QString::number(w->rowCount())));
        }
    }

    // A search that waits on the server: a lost link shows in the status line, and closing the
    // window does not wait for the search. The waits for the server are generous: on a loaded
    // machine the search thread's statement took longer than 5 s to appear.
    void searchWaitingOnTheServer()
    {
        auto w = open();
        auto other = t->sameServerConnection();
        // True while exactly one statement of this database that starts as the list query is in
        // the server's process list, meaning the search is stuck on the server.
        const auto waiting = [this] {
            return scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE `DB`=DATABASE() "
                                         "AND `INFO` LIKE 'SELECT `rec_no` FROM `orv_hardware`%'"))
                       .toInt() == 1;
        };
        // A write lock held by another connection blocks the window's read of `orv_hardware`, so
        // the search cannot finish.
        QVERIFY(other->execute(QStringLiteral("LOCK TABLES `orv_hardware` WRITE")) >= 0);
        childOf<QLineEdit>(w.get(), "editSearch")->setText(QStringLiteral("Анализатор"));
        QTRY_VERIFY_WITH_TIMEOUT(waiting(), 20000);
        // Killing the list runner's own connection makes the waiting statement fail. The test then
        // expects the status line to begin with "Ошибка: ".
        QVERIFY(db().execute(QStringLiteral("KILL CONNECTION %1").arg(w->list()->model()->runner()->connectionId())) >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(w->statusMessage()->text().startsWith(QStringLiteral("Ошибка: ")), 20000);

        // After the lost link, a changed text must again put a blocked statement on the server.
        childOf<QLineEdit>(w.get(), "editSearch")->setText(QStringLiteral("Анализатор 1"));
        QTRY_VERIFY_WITH_TIMEOUT(waiting(), 20000);
        QElapsedTimer clock;
        clock.start();
        // Destroying the window while its statement is still blocked by the lock must return
        // within 3 s.
        w.reset();
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        // The blocked statement must also leave the server within 3 s instead of waiting for the
        // lock.
        QTRY_VERIFY_WITH_TIMEOUT(!waiting(), 3000);
        QVERIFY(other->execute(QStringLiteral("UNLOCK TABLES")) >= 0);
    }

    // While the index is being built a search is answered by the server with the same rows, and
    // the status line says why it is slower; once the index is there the text goes.
    void searchBeforeIndexReady()
    {
        // A second connection on the same server holds the lock the index build waits on.
        auto other = t->sameServerConnection();
        // The build stops at the change log until it is let go.
        QVERIFY(other->execute(QStringLiteral("LOCK TABLES `orv_hardwarelog` WRITE")) >= 0);
        auto w = open();
        // Opening the window leaves the index in Building state while the lock holds.
        QCOMPARE(CatalogSearch::of(db())->state(), CatalogSearch::State::Building);
        QVERIFY(w->statusMessage()->text().isEmpty()); // no search yet
        childOf<QRadioButton>(w.get(), "rbAll")->setChecked(true);
        waitList(w.get());
        // The lowercase text finds all four "Анализатор" items, so matching ignores case even
        // while the server answers.
        childOf<QLineEdit>(w.get(), "editSearch")->setText(QStringLiteral("анализатор"));
        waitList(w.get());
        QCOMPARE(w->rowCount(), 4);
        QCOMPARE(w->statusMessage()->text(), TfrmHardware::indexBuildingText());
        QVERIFY(other->execute(QStringLiteral("UNLOCK TABLES")) >= 0);
        // After the unlock, the index becomes Ready and the status text clears without a new
        // search.
        QTRY_COMPARE_WITH_TIMEOUT(CatalogSearch::of(db())->state(), CatalogSearch::State::Ready, 20000);
        QTRY_VERIFY(w->statusMessage()->text().isEmpty());
        childOf<QLineEdit>(w.get(), "editSearch")->setText(QStringLiteral("анализатор 1"));
        waitList(w.get());
        QCOMPARE(w->rowCount(), 1);
        QVERIFY(w->statusMessage()->text().isEmpty());
    }

    // Without a text the list is the server's, a screen at a time, even with the index ready: the
    // index would hand over every key of the catalogue before the first screen.
    void wholeCatalogueListedAScreenAtATime()
    {
        // seq_1_to_3000 is a MariaDB Sequence engine table, so 3000 items are added to category 1,
        // making 3005 in all.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_hardware` (`kind`,`article`,`name`,`developer`) "
                                            "SELECT 1, CONCAT('L-', seq), CONCAT('Модель ', seq), 'Sysmex' "
                                            "FROM seq_1_to_3000")) == 3000);
        // The index is built and awaited before the window opens, so the check below runs with the
        // index ready.
        CatalogSearch::of(db())->prepare();
        QVERIFY(CatalogSearch::of(db())->waitForIndex(20000));
        auto w = open();
        childOf<QRadioButton>(w.get(), "rbAll")->setChecked(true);
        waitList(w.get());
        // Only the first screen, FirstRows rows, is loaded. The count reads "более 100" until the
        // full count of 3005 (3000 + 5 seeded) arrives.
        QCOMPARE(w->rowCount(), KeyedListModel::FirstRows);
        QCOMPARE(w->statusRecords()->text(), QStringLiteral("Записей: более 100"));
        QTRY_COMPARE_WITH_TIMEOUT(w->statusRecords()->text(), QStringLiteral("Записей: 3005"), 10000);

        childOf<QLineEdit>(w.get(), "editSearch")->setText(QStringLiteral("модель 12"));
        waitList(w.get());
        // 1 + 10 + 100 = 111. Модель 112 and Модель 2012 are not counted, so the number matches
        // the start of a word rather than any part of it.
        QCOMPARE(w->rowCount(), 111); // 12, 120–129, 1200–1299
        QCOMPARE(w->statusRecords()->text(), QStringLiteral("Записей: 111"));
    }

    // Logging in starts the index: it is ready without the catalogue having been opened.
    void indexBuiltAfterLogin()
    {
        {
            // The main window lives only inside this block, so it is gone before the host is set
            // back below.
            TfrmMain main(db());
            main.setStartLogon(t->params(), t->params().User_Name);
            main.show();
            QTRY_COMPARE_WITH_TIMEOUT(CatalogSearch::of(db())->state(), CatalogSearch::State::Ready, 20000);
            // No catalogue window was created, so the index was started by the logon alone.
            QVERIFY(!main.findChild<TfrmHardware *>());
        }
        ChildHost::setInstance(&host); // the main window was the host while it lived
    }

    void deleteExactlySelected()
    {
        auto w = open();
        // The current row is 3 (item 14) but the selection is rows 0–2. The remaining 14,21 show
        // that only the selection is deleted.
        w->grid()->setCurrentIndex(w->grid()->model()->index(3, 0));
        selectRows(w.get(), {0, 1, 2});
        // The reply is queued before the trigger because the question is asked during the trigger.
        rec->answers << Messages::Answer::Yes;
        w->actDelete->trigger();
        waitList(w.get());
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Удалить оборудование?")});
        QCOMPARE(rec->questions.first().caption, QStringLiteral("Удалить"));
        QCOMPARE(rec->questions.first().yesText, QStringLiteral("ОК"));
        QVERIFY(rec->questions.first().yesIsDefault);
        QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(`rec_no` ORDER BY `rec_no`) FROM `orv_hardware`")).toString(),
                 QStringLiteral("14,21"));
    }

    void moveCancelledAndDone()
    {
        auto w = open();
        selectRows(w.get(), {0, 1});
        TfrmHardwareMove *d = TfrmHardwareMove::shared(db());
        // The callback is registered on the shared move dialog before the action shows it.
        onModal(d, [d] { d->reject(); });
        w->actMove->trigger();
        // Even a cancelled move clears the selection, and the item count of category 1 stays at 4.
        QVERIFY(w->grid()->selectionModel()->selectedRows().isEmpty());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_hardware` WHERE `kind`=1")).toInt(), 4);

        selectRows(w.get(), {0, 1});
        onModal(d, [d] {
            // Category 2 is chosen inside the dialog. Afterwards category 2 holds 11, 12 and 21,
            // and the window, still on category 1, shows items 13 and 14.
            childOf<CategoryTreeView>(d, "tree")->selectRecNo(2);
            d->accept();
        });
        w->actMove->trigger();
        waitList(w.get());
        QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(`rec_no` ORDER BY `rec_no`) FROM `orv_hardware` WHERE `kind`=2")).toString(),
                 QStringLiteral("11,12,21"));
        QCOMPARE(w->rowCount(), 2);
    }

    // The tree's category offers its parameters, also for an item of another category; a removed
    // characteristic is deleted when the dialog is confirmed.
    void editOffersTreeCategoryParameters()
    {
        auto w = open();
        // With the whole catalogue shown, item 21 of category 2 is listed while the tree's current
        // category stays 1.
        childOf<QRadioButton>(w.get(), "rbAll")->setChecked(true);
        waitList(w.get());
        QCOMPARE(childOf<CategoryTreeView>(w.get(), "tree")->currentRecNo(), 1);
        // Stays -1 if no row has article M-1. The last matching row wins.
        int row = -1;
        for (int r = 0; r < w->rowCount(); ++r)
            if (w->grid()->model()->index(r, 0).data().toString() == QStringLiteral("M-1"))
                row = r;
        w->grid()->setCurrentIndex(w->grid()->model()->index(row, 0));
        TfrmHardwareAdd *d = TfrmHardwareAdd::shared(db());
        QList<Characteristic> offered;
        onModal(d, [&] {
            offered = d->characteristics();
            // Offered order: the item's own attachments first (Диагональ, Вес), then the tree
            // category's fields it lacks. Only Производительность is added, since the item's Вес
            // with 4 кг keeps its place. Index 1 is Вес, so leaving it out removes it.
            d->setCharacteristics({offered.at(0), offered.at(2)}); // "Вес" removed
            childOf<QLineEdit>(d, "editName")->setText(QStringLiteral("Монитор O'Neil 2"));
            d->accept();
        });
        w->actEdit->trigger();
        QCOMPARE(offered, (QList<Characteristic>{{QStringLiteral("Диагональ"), QStringLiteral("12\"")},
                                                 {QStringLiteral("Вес"), QStringLiteral("4 кг")},
                                                 {QStringLiteral("Производительность"), QStringLiteral("100 тестов/ч")}}));
        // The removed attachment is deleted, and the offered field is stored after the one kept.
        QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(`name` ORDER BY `rec_no`) FROM `orv_attachment` WHERE `parent`=21")).toString(),
                 QStringLiteral("Диагональ,Производительность"));
        // Kind stays 2, so editing from category 1 does not move the item.
        QCOMPARE(scalar(QStringLiteral("SELECT CONCAT(`name`,' ',`kind`) FROM `orv_hardware` WHERE `rec_no`=21")).toString(),
                 QStringLiteral("Монитор O'Neil 2 2"));
    }

    // What the item dialog shows is what is stored, for a new item and for a copy: description,
    // VAT, date, purchase terms and picture; an edit keeps a date the user set.
    void newAndCopiedItemsKeepEverything()
    {
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
        QImage image(800, 400, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(photo));
        auto w = open();
        TfrmHardwareAdd *d = TfrmHardwareAdd::shared(db());
        onModal(d, [&] {
            childOf<QLineEdit>(d, "editName")->setText(QStringLiteral("Анализатор 5"));
            childOf<QLineEdit>(d, "editArticle")->setText(QStringLiteral("A-5"));
            childOf<QPlainTextEdit>(d, "memoDetails")->setPlainText(QStringLiteral("Гематологический, 5-diff"));
            childOf<QDoubleSpinBox>(d, "editPrice")->setValue(1000);
            childOf<QComboBox>(d, "comboValuta")->setCurrentText(QStringLiteral("EUR"));
            childOf<QDoubleSpinBox>(d, "spinDiscount")->setValue(25);
            childOf<QDoubleSpinBox>(d, "spinNds")->setValue(20);
            childOf<QDateEdit>(d, "dateUpdate")->setDate(QDate(2025, 3, 4));
            // The file reply is queued before the photo action that asks for it.
            rec->fileAnswers << photo;
            d->actPhotoLoad->trigger();
            childOf<QPushButton>(d, "btnOk")->click();
        });
        // The window must be active for the Ctrl+Insert shortcut to reach the menu action.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w->grid(), Qt::Key_Insert, Qt::ControlModifier); // the menu's key
        waitList(w.get());
        const auto item = [this](const QString &where) {
            return scalar(QStringLiteral("SELECT CONCAT_WS('|',`details`,`nds`,`lastupdate`,`price`,`pricebuy`,`discount`,`valuta`,"
                                         "`imagepath` IS NOT NULL AND `thumbpath` IS NOT NULL) FROM `orv_hardware` WHERE ") + where)
                .toString();
        };
        // pricebuy 750.00 = 1000 × (1 − 25/100). The last 1 means both the image path and the
        // thumbnail path are set.
        QCOMPARE(item(QStringLiteral("`article`='A-5'")),
                 QStringLiteral("Гематологический, 5-diff|20|2025-03-04|1000.00|750.00|25.00|EUR|1"));
        const QString picture = scalar(QStringLiteral("SELECT CONCAT(`imagepath`,'|',`thumbpath`) FROM `orv_hardware` "
                                                      "WHERE `article`='A-5'")).toString();
        // Two stored files, which the test reads as the picture and its thumbnail.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `files`")).toInt(), 2);

        // The copy: everything of the source, its picture shown and kept, and a new name.
        const int source = scalar(QStringLiteral("SELECT `rec_no` FROM `orv_hardware` WHERE `article`='A-5'")).toInt();
        w->list()->setCurrentKey(source);
        bool pictureShown = false;
        onModal(d, [&] {
            pictureShown = !childOf<HardwarePictureView>(d, "imageView")->image().isNull();
            childOf<QLineEdit>(d, "editName")->setText(QStringLiteral("Анализатор 5 (копия)"));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        w->actAddCopy->trigger();
        waitList(w.get());
        QVERIFY(pictureShown);
        const QString copy = QStringLiteral("`name`='Анализатор 5 (копия)'");
        // The copy must match its source in every compared column, with only the name changed in
        // the dialog.
        QCOMPARE(item(copy), item(QStringLiteral("`rec_no`=%1").arg(source)));
        // The copy refers to the same image and thumbnail paths as its source.
        QCOMPARE(scalar(QStringLiteral("SELECT CONCAT(`imagepath`,'|',`thumbpath`) FROM `orv_hardware` WHERE ") + copy).toString(),
                 picture);

        // An edit stores a date the user set, and today's otherwise.
        w->list()->setCurrentKey(source);
        onModal(d, [&] {
            childOf<QDateEdit>(d, "dateUpdate")->setDate(QDate(2025, 6, 1));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        w->actEdit->trigger();
        QCOMPARE(scalar(QStringLiteral("SELECT `lastupdate` FROM `orv_hardware` WHERE `rec_no`=%1").arg(source)).toDate(),
                 QDate(2025, 6, 1));
        // Confirming without touching the date stores today's date instead of the 2025-06-01 set
        // before.
        onModal(d, [&] { childOf<QPushButton>(d, "btnOk")->click(); });
        w->actEdit->trigger();
        QCOMPARE(scalar(QStringLiteral("SELECT `lastupdate` FROM `orv_hardware` WHERE `rec_no`=%1").arg(source)).toDate(),
                 QDate::currentDate());

        // Ctrl+Delete of the menu asks as Delete does.
        rec->clear();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->grid()->setFocus();
        QTest::keyClick(w->grid(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Удалить оборудование?")});
    }

    void certificates()
    {
        auto w = open();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("РУ.pdf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 certificate");
        f.close();
        // One chosen file is attached to both selected rows. Among 11 and 12, the rows with a .pdf
        // name must share one stored name.
        selectRows(w.get(), {0, 1});
        rec->fileAnswers << path;
        w->actCertificateAttach->trigger();
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(DISTINCT `file`) FROM `orv_hardware` WHERE `rec_no` IN (11,12) AND `file` LIKE '%.pdf'")).toInt(),
                 1);
        w->grid()->clearSelection();
        // Row 0 is made current with nothing selected. The removal check below expects it to be
        // item 11.
        w->grid()->setCurrentIndex(w->grid()->model()->index(0, 0));
        const QString back = dir.filePath(QStringLiteral("back.pdf"));
        rec->fileAnswers << back;
        w->actCertificateSave->trigger();
        QFile saved(back);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The saved copy must hold exactly the bytes written into the attached file.
        QCOMPARE(saved.readAll(), QByteArray("%PDF-1.4 certificate"));
        w->actCertificateRemove->trigger();
        QCOMPARE(scalar(QStringLiteral("SELECT IFNULL(`file`,'') FROM `orv_hardware` WHERE `rec_no`=11")).toString(), QString());
        // None of these actions showed a message.
        QVERIFY(rec->messages.isEmpty());
    }
};

// Generates main, which creates the application object and runs each private slot in turn, with
// init() and cleanup() around every test.
QTEST_MAIN(TestFrmHardware)
#include "tst_frmhardware.moc"
