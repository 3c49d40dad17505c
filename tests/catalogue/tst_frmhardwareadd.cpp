/*
 * Tests the hardware item dialog against a test database that is seeded with three rows before
 * each test. The tests cover price and discount coupling, field round trips, single-line input,
 * clearing, the user-level gate on Ok, completion lists, article code generation, the
 * characteristics grid and picture commands. Each slot gets a fresh recorder, database and dialog
 * in init, and cleanup destroys them in reverse order. Interactive checks go through run, which
 * hands a callback to onModal and then calls exec. The recorder answers file prompts from a queue
 * and collects the messages the dialog shows.
 */
#include "articlecode.h"
#include "childof.h"
#include "filestore.h"
#include "frmhardwareadd.h"
#include "imageprocess.h"
#include "modal.h"
#include "servicerecorder.h"
#include "session.h"
#include "testdb.h"
#include "testhost.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

class TestFrmHardwareAdd : public QObject
{
    Q_OBJECT

    TestHost host; // owns the dialogs made once, as the main window does
    // Recreated for every test and checked with REQUIRE_DB before any query runs.
    std::unique_ptr<TestDatabase> t;
    // Tests push paths into fileAnswers before a command asks for a file, and read messages to
    // count what the dialog reported.
    std::unique_ptr<ServiceRecorder> rec;
    // Built on db(), so it must be destroyed before t, which cleanup does.
    std::unique_ptr<TfrmHardwareAdd> dlg;
    // Lives as long as the test object, so pictures written by photo stay available across slots.
    QTemporaryDir dir;

    TfrmUniversal &db() { return t->db(); }
    // Uses the current locale with two decimals and group separators, so for 1234567.5 the text is
    // longer than the plain "1234567.50".
    static QString money(double v) { return QLocale().toString(v, 'f', 2); }
    // True only when the discount label's text colour is exactly Qt::red, which the tests expect
    // for zero and negative discounts and not for positive ones.
    bool red() const { return childOf<QLabel>(dlg.get(), "lblDiscount")->palette().color(QPalette::WindowText) == QColor(Qt::red); }
    // Expects the edit to have a completer. It reads column 0 of the completer's model in row
    // order, so the comparisons below also check sorting and de-duplication.
    static QStringList completions(QLineEdit *edit)
    {
        QStringList out;
        const QAbstractItemModel *m = edit->completer()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString();
        return out;
    }
    // Writes a solid green image whose file format follows the name's suffix, and returns an empty
    // string if saving fails so callers can check with isEmpty.
    QString photo(int w, int h, const QString &name)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::green);
        const QString file = dir.filePath(name);
        return image.save(file) ? file : QString();
    }
    // Shows the dialog, runs fn inside it and returns the result; fn must close it.
    int run(std::function<void()> fn)
    {
        // The callback is registered before exec because exec blocks until the dialog closes. If
        // fn does not close the dialog, exec never returns.
        onModal(dlg.get(), std::move(fn));
        return dlg->exec();
    }

private Q_SLOTS:
    // Logs in at level 2, which okNeedsLevelTwo shows is needed for Ok. The seed rows have
    // distinct articles, one name used twice and one empty developer, and this shape gives the
    // expected completion lists.
    void init()
    {
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        session().username = QStringLiteral("admin");
        session().useractive = 2;
        // execute returns the number of affected rows, so 3 confirms every seed row was inserted.
        QCOMPARE(db().execute(QStringLiteral("INSERT INTO `orv_hardware` (`article`,`name`,`developer`) VALUES "
                                             "('ORV00001','Аппарат УЗИ','Mindray'),('A-7','Датчик',''),"
                                             "('B-1','Датчик','Philips')")),
                 3);
        dlg = std::make_unique<TfrmHardwareAdd>(db());
    }
    void cleanup()
    {
        // Reverse order of creation: the dialog goes first because it was built on the database
        // that t owns.
        dlg.reset();
        t.reset();
        rec.reset();
    }

    // The discount is a percentage of the price, (price − purchase) / price × 100. With price 100
    // and purchase 80 it is 20. Setting discount 10 gives purchase 90. Doubling the price keeps
    // the discount and doubles the purchase price.
    void priceDiscountCoupling()
    {
        dlg->Clear();
        QVERIFY(red()); // discount 0
        // With discount 0 the purchase price follows the price, so 100 is copied into
        // editPriceBuy.
        childOf<QDoubleSpinBox>(dlg.get(), "editPrice")->setValue(100);
        QCOMPARE(childOf<QDoubleSpinBox>(dlg.get(), "editPriceBuy")->value(), 100.0);

        // Typed purchase price: each keystroke recomputes the discount.
        childOf<QDoubleSpinBox>(dlg.get(), "editPriceBuy")->clear();
        QTest::keyClicks(childOf<QDoubleSpinBox>(dlg.get(), "editPriceBuy"), QStringLiteral("80"));
        QCOMPARE(childOf<QDoubleSpinBox>(dlg.get(), "editPriceBuy")->value(), 80.0);
        QCOMPARE(childOf<QDoubleSpinBox>(dlg.get(), "spinDiscount")->value(), 20.0);
        QVERIFY(!red());

        childOf<QDoubleSpinBox>(dlg.get(), "spinDiscount")->setValue(10);
        QCOMPARE(childOf<QDoubleSpinBox>(dlg.get(), "editPriceBuy")->value(), 90.0);
        // VAT does not feed into the purchase price here: 100 with discount 10 still gives 90.
        childOf<QDoubleSpinBox>(dlg.get(), "spinNds")->setValue(20); // VAT recomputes from the same p and d
        QCOMPARE(childOf<QDoubleSpinBox>(dlg.get(), "editPriceBuy")->value(), 90.0);
        childOf<QDoubleSpinBox>(dlg.get(), "editPrice")->setValue(200);
        QCOMPARE(childOf<QDoubleSpinBox>(dlg.get(), "editPriceBuy")->value(), 180.0);
        QCOMPARE(childOf<QDoubleSpinBox>(dlg.get(), "spinDiscount")->value(), 10.0);

        // Buying above the price: a negative discount, shown in red.
        childOf<QDoubleSpinBox>(dlg.get(), "editPriceBuy")->setValue(250);
        QCOMPARE(childOf<QDoubleSpinBox>(dlg.get(), "spinDiscount")->value(), -25.0);
        QVERIFY(red());

        // No price: discount 0 whatever the purchase price.
        childOf<QDoubleSpinBox>(dlg.get(), "editPrice")->setValue(0);
        QCOMPARE(childOf<QDoubleSpinBox>(dlg.get(), "editPriceBuy")->value(), 0.0);
        childOf<QDoubleSpinBox>(dlg.get(), "editPriceBuy")->setValue(55);
        QCOMPARE(childOf<QDoubleSpinBox>(dlg.get(), "spinDiscount")->value(), 0.0);
        QVERIFY(red());

        // A large value checks that the spin box shows locale grouping, matching money().
        childOf<QDoubleSpinBox>(dlg.get(), "editPrice")->setValue(1234567.5);
        QCOMPARE(childOf<QDoubleSpinBox>(dlg.get(), "editPrice")->text(), money(1234567.5));
        QVERIFY(childOf<QDoubleSpinBox>(dlg.get(), "editPrice")->text().size() > QStringLiteral("1234567.50").size()); // grouped
    }

    // setFields must not run the price coupling. Price 100, purchase 50 and discount 10 disagree
    // with the formula, yet fields() returns them unchanged.
    void fieldsRoundTrip()
    {
        HardwareFields stored;
        stored.article = QStringLiteral("A-7");
        stored.name = QStringLiteral("Датчик");
        stored.developer = QStringLiteral("Philips");
        // The multi-line description, with CRLF, round-trips intact, unlike the single-line edits.
        stored.details = QStringLiteral("Линейный\r\n7,5 МГц");
        stored.comment = QStringLiteral("Под заказ");
        stored.valuta = QStringLiteral("USD");
        stored.price = 100;
        stored.pricebuy = 50; // stored values that do not follow from each other stay as stored
        stored.discount = 10;
        stored.nds = 20;
        stored.lastupdate = QDate(2023, 5, 17);
        dlg->setFields(stored);
        QCOMPARE(dlg->fields(), stored);
        QVERIFY(!red());

        // An invalid date unchecks chkUpdate, and fields() maps the unchecked box back to an
        // invalid date.
        stored.lastupdate = QDate();
        stored.discount = 0;
        dlg->setFields(stored);
        QVERIFY(!childOf<QCheckBox>(dlg.get(), "chkUpdate")->isChecked());
        QCOMPARE(dlg->fields(), stored);
        QVERIFY(red());
    }

    // Uses the system clipboard. Pasted or set text with a line break keeps only its first line,
    // whether it is split by CRLF or by LF.
    void singleLineFieldsKeepFirstLine()
    {
        QApplication::clipboard()->setText(QStringLiteral("Аппарат УЗИ\r\nвторая строка"));
        childOf<QLineEdit>(dlg.get(), "editName")->clear();
        childOf<QLineEdit>(dlg.get(), "editName")->paste();
        QCOMPARE(childOf<QLineEdit>(dlg.get(), "editName")->text(), QStringLiteral("Аппарат УЗИ"));
        childOf<QLineEdit>(dlg.get(), "editDeveloper")->setText(QStringLiteral("GE\nHealthcare"));
        QCOMPARE(childOf<QLineEdit>(dlg.get(), "editDeveloper")->text(), QStringLiteral("GE"));
        childOf<QLineEdit>(dlg.get(), "editArticle")->clear();
        childOf<QLineEdit>(dlg.get(), "editArticle")->paste();
        QCOMPARE(childOf<QLineEdit>(dlg.get(), "editArticle")->text(), QStringLiteral("Аппарат УЗИ"));
    }

    // Clear empties article, name, developer, comment, prices, discount and characteristics. It
    // keeps the description, currency, VAT, date and stored picture name.
    void clearKeepsDescriptionVatCurrencyDate()
    {
        HardwareFields f;
        f.article = QStringLiteral("X");
        f.name = QStringLiteral("Y");
        f.developer = QStringLiteral("Z");
        f.details = QStringLiteral("Описание");
        f.comment = QStringLiteral("Примечание");
        f.valuta = QStringLiteral("EUR");
        f.price = 10;
        f.pricebuy = 9;
        f.discount = 10;
        f.nds = 18;
        f.lastupdate = QDate(2024, 1, 2);
        dlg->setFields(f);
        dlg->setCharacteristics({{QStringLiteral("Вес"), QStringLiteral("2 кг")}});
        dlg->setStoredPicture(QStringLiteral("ABC.jpg"));
        dlg->Clear();

        HardwareFields expected;
        expected.details = f.details;
        expected.valuta = f.valuta;
        expected.nds = f.nds;
        expected.lastupdate = f.lastupdate;
        QCOMPARE(dlg->fields(), expected);
        QVERIFY(dlg->characteristics().isEmpty());
        QCOMPARE(dlg->storedPicture(), QStringLiteral("ABC.jpg"));
        // After Clear the discount is 0, so the label is red.
        QVERIFY(red());
    }

    // At level 1, Ok is disabled. Neither a click on it nor Return in the name field closes the
    // dialog, so the callback has to reject.
    void okNeedsLevelTwo()
    {
        session().useractive = 1;
        bool okEnabled = true;
        bool stayed = false;
        QCOMPARE(run([&] {
                     okEnabled = childOf<QPushButton>(dlg.get(), "btnOk")->isEnabled();
                     QTest::mouseClick(childOf<QPushButton>(dlg.get(), "btnOk"), Qt::LeftButton);
                     // Return in a line edit would normally fire the dialog's default button, so
                     // this checks that path is blocked too.
                     QTest::keyClick(childOf<QLineEdit>(dlg.get(), "editName"), Qt::Key_Return);
                     stayed = dlg->isVisible();
                     dlg->reject();
                 }),
                 int(QDialog::Rejected));
        QVERIFY(!okEnabled);
        QVERIFY(stayed);

        // At level 2, with an existing article typed in, Ok accepts and the typed article survives
        // in fields().
        session().useractive = 2;
        dlg->Clear();
        childOf<QLineEdit>(dlg.get(), "editArticle")->setText(QStringLiteral("A-7"));
        QCOMPARE(run([&] {
                     okEnabled = childOf<QPushButton>(dlg.get(), "btnOk")->isEnabled();
                     QTest::mouseClick(childOf<QPushButton>(dlg.get(), "btnOk"), Qt::LeftButton);
                 }),
                 int(QDialog::Accepted));
        QVERIFY(okEnabled);
        QCOMPARE(dlg->fields().article, QStringLiteral("A-7"));
    }

    // Showing the dialog resets the tab to the first page, puts focus on editName, clears the
    // picture-changed flag and reloads the completion lists.
    void showingResetsPageFocusAndCompletions()
    {
        childOf<QTabWidget>(dlg.get(), "PageControl")->setCurrentIndex(2);
        // Triggered while hidden, so the reset done on showing is what clears the flag.
        dlg->actPhotoDelete->trigger(); // the picture counts as changed
        QWidget *focused = nullptr;
        int page = -1;
        run([&] {
            page = childOf<QTabWidget>(dlg.get(), "PageControl")->currentIndex();
            focused = dlg->focusWidget();
            dlg->reject();
        });
        QCOMPARE(page, 0);
        QCOMPARE(focused, childOf<QLineEdit>(dlg.get(), "editName"));
        QVERIFY(!dlg->pictureChanged());
        // Sorted and distinct: the repeated name appears once, and the empty developer is left
        // out.
        QCOMPARE(completions(childOf<QLineEdit>(dlg.get(), "editArticle")), (QStringList{"A-7", "B-1", "ORV00001"}));
        QCOMPARE(completions(childOf<QLineEdit>(dlg.get(), "editName")), (QStringList{"Аппарат УЗИ", "Датчик"}));
        QCOMPARE(completions(childOf<QLineEdit>(dlg.get(), "editDeveloper")), (QStringList{"Mindray", "Philips"}));

        // Read anew at each showing: items added or deleted elsewhere meanwhile show or go.
        QCOMPARE(db().execute(QStringLiteral("INSERT INTO `orv_hardware` (`article`,`name`) VALUES ('C-3','Кушетка')")), 1);
        // Removes both rows with that name, leaving ORV00001 and the new C-3, which has no
        // developer.
        QCOMPARE(db().execute(QStringLiteral("DELETE FROM `orv_hardware` WHERE `name`='Датчик'")), 2);
        dlg->Clear();
        bool toggled = false;
        bool popupClosed = false;
        // While the completion popup is open, a click on chkUpdate must both close the popup and
        // toggle the box.
        QCOMPARE(run([&] {
                     // A click beside the open suggestions closes them and reaches what it hit.
                     const bool before = childOf<QCheckBox>(dlg.get(), "chkUpdate")->isChecked();
                     childOf<QLineEdit>(dlg.get(), "editName")->setFocus();
                     // The prefix is the start of the newly inserted name, so the popup has
                     // something to show.
                     childOf<QLineEdit>(dlg.get(), "editName")->completer()->setCompletionPrefix(QStringLiteral("Ку"));
                     childOf<QLineEdit>(dlg.get(), "editName")->completer()->complete();
                     (void)QTest::qWaitFor([&] { return childOf<QLineEdit>(dlg.get(), "editName")->completer()->popup()->isVisible(); });
                     // Through the window, as the desktop delivers it (an open popup gets it first).
                     QTest::mouseClick(dlg->windowHandle(), Qt::LeftButton, {},
                                       childOf<QCheckBox>(dlg.get(), "chkUpdate")->mapTo(dlg.get(), QPoint(4, childOf<QCheckBox>(dlg.get(), "chkUpdate")->height() / 2)));
                     popupClosed = !childOf<QLineEdit>(dlg.get(), "editName")->completer()->popup()->isVisible();
                     toggled = childOf<QCheckBox>(dlg.get(), "chkUpdate")->isChecked() != before;
                     dlg->reject();
                 }),
                 int(QDialog::Rejected));
        QVERIFY(popupClosed);
        QVERIFY(toggled); // a lost click would leave the box as it was
        QCOMPARE(completions(childOf<QLineEdit>(dlg.get(), "editArticle")), (QStringList{"C-3", "ORV00001"}));
        QCOMPARE(completions(childOf<QLineEdit>(dlg.get(), "editName")), (QStringList{"Аппарат УЗИ", "Кушетка"}));
        QCOMPARE(completions(childOf<QLineEdit>(dlg.get(), "editDeveloper")), (QStringList{"Mindray"}));
    }

    // A click on lblArticle while the article is empty fills in the next free code. It is ORV00002
    // because ORV00001 is seeded.
    void articleGeneration()
    {
        dlg->Clear();
        QString fromLabel;
        bool generated = false;
        run([&] {
            QTest::mouseClick(childOf<QLabel>(dlg.get(), "lblArticle"), Qt::LeftButton);
            fromLabel = childOf<QLineEdit>(dlg.get(), "editArticle")->text();
            generated = dlg->articleGenerated();
            // A code is there: a second click changes nothing.
            childOf<QLineEdit>(dlg.get(), "editArticle")->setText(QStringLiteral("MY-1"));
            QTest::mouseClick(childOf<QLabel>(dlg.get(), "lblArticle"), Qt::LeftButton);
            dlg->reject();
        });
        QCOMPARE(fromLabel, QStringLiteral("ORV00002"));
        // Only a code left as generated may be replaced when saved.
        QVERIFY(generated && !dlg->articleGenerated());
        QCOMPARE(dlg->fields().article, QStringLiteral("MY-1"));
        // After one generated code, nextAutoId reports 2.
        QCOMPARE(dlg->nextAutoId(), 2);

        // Nothing free: "Ok" keeps the dialog open with the code empty.
        QCOMPARE(db().execute(QStringLiteral("INSERT INTO `orv_hardware` (`article`) VALUES ('ORV10000000')")), 1);
        dlg->setNextAutoId(MaxArticleAutoId);
        dlg->Clear();
        bool stayed = false;
        QCOMPARE(run([&] {
                     QTest::mouseClick(childOf<QPushButton>(dlg.get(), "btnOk"), Qt::LeftButton);
                     stayed = dlg->isVisible() && childOf<QLineEdit>(dlg.get(), "editArticle")->text().isEmpty();
                     dlg->reject();
                 }),
                 int(QDialog::Rejected));
        QVERIFY(stayed);
        QVERIFY(rec->messages.isEmpty());
    }

    // Port 1 makes the connection fail. exec returns Rejected with no callback, so the dialog
    // closes itself when shown.
    void closesWithoutDatabase()
    {
        ConnectionParams broken = db().params();
        broken.Port = 1;
        db().setParams(broken);
        QCOMPARE(dlg->exec(), int(QDialog::Rejected));
        QVERIFY(!dlg->isVisible());
    }

    // Checks the grid headers, the fixed widths 130 and 676, and that Delete is disabled while
    // there is no current row.
    void characteristicsGrid()
    {
        const QString longStored(150, QLatin1Char('x'));
        dlg->setCharacteristics({{QStringLiteral("Вес"), QStringLiteral("2 кг")}, {QStringLiteral("Описание"), longStored}});
        QAbstractItemModel *m = childOf<ShortGrid>(dlg.get(), "gridAttributes")->model();
        QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Наименование"));
        QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Значение"));
        QCOMPARE(childOf<ShortGrid>(dlg.get(), "gridAttributes")->columnWidth(0), 130);
        QCOMPARE(childOf<ShortGrid>(dlg.get(), "gridAttributes")->columnWidth(1), 676);
        QVERIFY(!dlg->actAttrDelete->isEnabled());

        // Edited text is cut to its first line ("3 кг") and to 100 characters, as the
        // 120-character name and the 130-character value show.
        QVERIFY(m->setData(m->index(0, 1), QStringLiteral("3 кг\r\nс упаковкой")));
        QVERIFY(m->setData(m->index(0, 0), QString(120, QLatin1Char('n'))));
        // A stored value longer than a typed one may be is kept when only its name changes.
        QVERIFY(m->setData(m->index(1, 0), QStringLiteral("Комплект")));

        // Add appends an empty row, makes it current and enables Delete.
        dlg->actAttrAdd->trigger();
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(childOf<ShortGrid>(dlg.get(), "gridAttributes")->currentIndex().row(), 2);
        QVERIFY(dlg->actAttrDelete->isEnabled());
        QVERIFY(m->setData(m->index(2, 1), QString(130, QLatin1Char('v'))));
        QCOMPARE(dlg->characteristics(),
                 (QList<Characteristic>{{QString(100, QLatin1Char('n')), QStringLiteral("3 кг")},
                                        {QStringLiteral("Комплект"), longStored},
                                        {QString(), QString(100, QLatin1Char('v'))}}));

        // Delete removes the current row, so the list shifts up and "Комплект" is first.
        childOf<ShortGrid>(dlg.get(), "gridAttributes")->setCurrentIndex(m->index(0, 0));
        dlg->actAttrDelete->trigger();
        QCOMPARE(dlg->characteristics().size(), 2);
        QCOMPARE(dlg->characteristics().first().attname, QStringLiteral("Комплект"));
    }

    // In the grid, the first Return opens the cell editor and the second commits the value.
    // Neither one fires Ok, so the dialog stays open.
    void enterInGridWritesRowAndKeepsDialog()
    {
        dlg->setCharacteristics({{QStringLiteral("Вес"), QString()}});
        bool stayed = false;
        run([&] {
            childOf<QTabWidget>(dlg.get(), "PageControl")->setCurrentIndex(1);
            const QModelIndex value = childOf<ShortGrid>(dlg.get(), "gridAttributes")->model()->index(0, 1);
            childOf<ShortGrid>(dlg.get(), "gridAttributes")->setFocus();
            childOf<ShortGrid>(dlg.get(), "gridAttributes")->setCurrentIndex(value);
            QTest::keyClick(childOf<ShortGrid>(dlg.get(), "gridAttributes"), Qt::Key_Return); // starts editing
            auto *editor = childOf<ShortGrid>(dlg.get(), "gridAttributes")->viewport()->findChild<QLineEdit *>();
            // If no editor appears, nothing is typed and the final comparison fails.
            if (editor) {
                editor->insert(QStringLiteral("2 кг"));
                QTest::keyClick(editor, Qt::Key_Return);
            }
            QTest::qWait(50); // the delegate writes on the next turn of the loop
            stayed = dlg->isVisible();
            dlg->reject();
        });
        QVERIFY(stayed);
        QCOMPARE(dlg->characteristics(), (QList<Characteristic>{{QStringLiteral("Вес"), QStringLiteral("2 кг")}}));
    }

    // Each load takes its path from the recorder queue. chosenPicture holds that path, and the
    // view shows the decoded image at its own size.
    void pictureCommands()
    {
        const QString first = photo(640, 480, QStringLiteral("first.jpg"));
        const QString second = photo(100, 300, QStringLiteral("second.bmp"));
        QVERIFY(!first.isEmpty() && !second.isEmpty());

        rec->fileAnswers << first;
        dlg->actPhotoLoad->trigger();
        QCOMPARE(dlg->chosenPicture(), first);
        QVERIFY(dlg->pictureChanged());
        QCOMPARE(childOf<HardwarePictureView>(dlg.get(), "imageView")->image().size(), QSize(640, 480));

        // A click on the picture loads as well; a cancelled dialog changes nothing.
        dlg->resize(600, 500);
        childOf<QTabWidget>(dlg.get(), "PageControl")->setCurrentIndex(2);
        dlg->show();
        rec->fileAnswers << second;
        QTest::mouseClick(childOf<HardwarePictureView>(dlg.get(), "imageView"), Qt::LeftButton);
        QCOMPARE(dlg->chosenPicture(), second);
        // No answer is queued for this click, and the chosen picture stays the second one.
        QTest::mouseClick(childOf<HardwarePictureView>(dlg.get(), "imageView"), Qt::LeftButton);
        QCOMPARE(dlg->chosenPicture(), second);
        QCOMPARE(childOf<HardwarePictureView>(dlg.get(), "imageView")->image().size(), QSize(100, 300));

        // Saved: the shown picture.
        const QString saved = dir.filePath(QStringLiteral("saved.bmp"));
        // Saving writes the picture currently shown: the 100×300 image in the format given by the
        // .bmp suffix.
        rec->fileAnswers << saved;
        dlg->actPhotoSave->trigger();
        QCOMPARE(QImage(saved).size(), QSize(100, 300));

        // Something that is no picture: told, and the chosen picture stays.
        const QString junk = dir.filePath(QStringLiteral("junk.jpg"));
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("junk") == 4);
        f.close();
        rec->fileAnswers << junk;
        dlg->actPhotoLoad->trigger();
        QCOMPARE(rec->messages.size(), 1);
        QCOMPARE(dlg->chosenPicture(), second);

        // Showing again clears pictureChanged. Delete then empties the path, sets the flag and
        // nulls the view's image.
        run([&] { dlg->reject(); }); // showing again starts a new use: nothing changed yet
        QVERIFY(!dlg->pictureChanged());
        dlg->actPhotoDelete->trigger();
        QVERIFY(dlg->chosenPicture().isEmpty());
        QVERIFY(dlg->pictureChanged());
        QVERIFY(childOf<HardwarePictureView>(dlg.get(), "imageView")->image().isNull());
        // Pairs with the show() call above.
        dlg->hide();
    }

    void storedPictureShows()
    {
        QImage stored(350, 700, QImage::Format_RGB32);
        stored.fill(Qt::red);
        QByteArray bmp;
        QBuffer buffer(&bmp);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && stored.save(&buffer, "BMP"));
        FileStore store(db());
        // Stores BMP bytes under a .jpg suffix. valueOr({}) yields an empty name if storing fails.
        const QString name = store.FileStreamSaveToFB(bmp, QStringLiteral(".jpg")).valueOr({});
        QVERIFY2(!name.isEmpty(), "not stored");

        QSize shown;
        dlg->setStoredPicture(name);
        run([&] {
            shown = childOf<HardwarePictureView>(dlg.get(), "imageView")->image().size();
            dlg->reject();
        });
        // The view shows the stored picture at 350×700 even though its name ends in .jpg.
        QCOMPARE(shown, QSize(350, 700));

        // A new item after it: no stored picture, and the previous one is gone from the view.
        dlg->setStoredPicture({});
        run([&] {
            shown = childOf<HardwarePictureView>(dlg.get(), "imageView")->image().size();
            dlg->reject();
        });
        QVERIFY(!shown.isValid() || shown.isEmpty());
        QVERIFY(rec->messages.isEmpty());
    }
};

// Creates the QApplication the widgets and clipboard need and runs each private slot, with init
// and cleanup around it.
QTEST_MAIN(TestFrmHardwareAdd)
#include "tst_frmhardwareadd.moc"
