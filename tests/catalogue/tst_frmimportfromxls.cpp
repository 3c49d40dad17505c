/*
 * Drives the price import window offscreen against a test database, using prepared spreadsheet
 * files in a temporary folder and settings redirected to another temporary folder. A
 * ServiceRecorder in each test supplies the file-dialog answers and collects every message shown
 * to the user. Most tests follow one path: choose a file, map columns with the map helper, press
 * Load, check the preview grid, then press Save and check the database, the audit log and the
 * message text. Settings are cleared and a fresh database is made before each test, so one test's
 * remembered values never reach the next.
 */
#include "childof.h"
#include "frmimportfromxls.h"
#include "frmuniversal.h"
#include "importfixtures.h"
#include "priceimportmodel.h"
#include "servicerecorder.h"
#include "session.h"
#include "testdb.h"
#include "uicategorytree.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// The import window for real, offscreen: settings page, remembered values, loading, the preview
// with the catalogue's prices, saving in both modes and what the user is told.
class TestFrmImportFromXLS : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Receives the settings store through QSettings::setPath, so remembered form values stay out
    // of the user's real settings.
    QTemporaryDir settingsDir;
    // Recreated by init and destroyed by cleanup, so each test starts from empty tables.
    std::unique_ptr<TestDatabase> t;
    TfrmUniversal &db() { return t->db(); }
    QString value(const QString &sql) { return db().scalar(sql).toString(); }
    QString file(const QString &name) const { return dir.filePath(name); }

    // Shows the window and waits until it is exposed, because visibility and focus checks are
    // unreliable before that.
    static void open(TfrmImportFromXLS &w)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    // Clears every field edit first, so values typed or restored earlier cannot leak into the
    // mapping; then sets the article and price columns, always maps the name to column C, and sets
    // the first data row, which defaults to 3.
    static void map(TfrmImportFromXLS &w, const QString &article, const QString &price, const QString &first = QStringLiteral("3"))
    {
        for (int i = 0; i < ImportFieldCount; ++i)
            edit(w, ImportField(i))->clear();
        edit(w, ImportField::Article)->setText(article);
        edit(w, ImportField::Price)->setText(price);
        edit(w, ImportField::Name)->setText(QStringLiteral("C"));
        childOf<QLineEdit>(&w, "_first")->setText(first);
    }
    // Each field's edit is found by the object name held as the field's setting, which is also how
    // the field is remembered in QSettings.
    static QLineEdit *edit(const TfrmImportFromXLS &w, ImportField f)
    {
        return childOf<QLineEdit>(&w, importFieldInfo(f).setting);
    }
    // The status label of a field is the field's setting name with "Status" appended.
    static QLabel *status(const TfrmImportFromXLS &w, ImportField f)
    {
        return childOf<QLabel>(&w, (QByteArray(importFieldInfo(f).setting) + "Status").constData());
    }
    static QAbstractItemModel *preview(const TfrmImportFromXLS &w) { return childOf<QTableView>(&w, "grid")->model(); }
    // Reads the display text of one preview cell through the grid's own model.
    static QString cell(TfrmImportFromXLS &w, int row, int column)
    {
        return preview(w)->index(row, column).data().toString();
    }

private Q_SLOTS:
    // Builds the spreadsheet fixtures once for all tests and stops at once with the builder's
    // error text if any file could not be made.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const QString error = makeImportFixtures(dir.path());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCoreApplication::setOrganizationName(QStringLiteral("brindlex"));
        QCoreApplication::setApplicationName(QStringLiteral("solvera"));
        // Both native and INI user-scope paths point at the temporary folder, so the store is
        // redirected whichever format QSettings() picks.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        // Pins the default locale, so text formatted with QLocale() reads the same on every
        // machine.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void init()
    {
        // Empties the redirected store, so every window starts from its built-in defaults.
        QSettings().clear();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        session().username = QStringLiteral("manager");
        session().useractive = 1;
    }
    void cleanup() { t.reset(); }

    // Checks the settings page as first shown, the live status labels, how the three category
    // modes enable the tree, and choosing a file.
    void categoryPage()
    {
        ServiceRecorder rec;
        // Two top-level categories and one child, used to check the tree's sort order.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_templates` (`rec_no`,`name`,`parent`) VALUES "
                                            "(1,'Мониторы',0),(2,'Аппараты',0),(3,'ЭКГ',2)")) == 3);
        TfrmImportFromXLS w(db());
        QCOMPARE(w.windowTitle(), QStringLiteral("Импорт из Excel в базу оборудования"));
        // Before the window is shown every character of a status label is '-', so the labels are
        // filled in only once the window opens.
        QCOMPARE(status(w, ImportField(0))->text().count(QLatin1Char('-')), status(w, ImportField(0))->text().size());
        open(w);
        QCOMPARE(w.size(), QSize(860, 540));
        QCOMPARE(childOf<QTabWidget>(&w, "pages")->tabText(0), QStringLiteral("Категория"));
        QCOMPARE(childOf<QTabWidget>(&w, "pages")->tabText(1), QStringLiteral("Предварительный просмотр"));
        QCOMPARE(childOf<QTabWidget>(&w, "pages")->currentIndex(), 0);
        // With nothing remembered, the article field starts as "1" and so already counts as a
        // defined column.
        QCOMPARE(edit(w, ImportField::Article)->text(), QStringLiteral("1"));
        QCOMPARE(edit(w, ImportField::Article)->objectName(), QStringLiteral("_article"));
        QCOMPARE(childOf<QLineEdit>(&w, "_PageNo")->text(), QStringLiteral("1"));
        QVERIFY(childOf<QRadioButton>(&w, "rbNoCategory")->isChecked());
        // Ordered by parent, then name.
        QCOMPARE(childOf<CategoryTreeView>(&w, "tree")->categories().first().name, QStringLiteral("Аппараты"));
        QVERIFY(!childOf<CategoryTreeView>(&w, "tree")->isEnabled());
        // A disabled tree is painted with the Button colour; once enabled it takes ToolTipBase, as
        // checked below.
        QCOMPARE(childOf<CategoryTreeView>(&w, "tree")->palette().color(QPalette::Base), w.palette().color(QPalette::Button));
        QVERIFY(!childOf<QPushButton>(&w, "btnLoad")->isEnabled());
        QVERIFY(!childOf<QPushButton>(&w, "btnSave")->isEnabled());

        // Every change evaluates the ten labels.
        QCOMPARE(status(w, ImportField::Article)->text(), QStringLiteral("Определена колонка"));
        QCOMPARE(status(w, ImportField::Name)->text(), QStringLiteral("Нет источника данных"));
        // Free text that is not a column reference counts as one value for every record, while
        // "20" in the VAT field is taken as a column just as "1" is.
        edit(w, ImportField::Developer)->setText(QStringLiteral("ACME Corp"));
        QCOMPARE(status(w, ImportField::Developer)->text(), QStringLiteral("Статичное значение для всех записей"));
        edit(w, ImportField::Nds)->setText(QStringLiteral("20"));
        QCOMPARE(status(w, ImportField::Nds)->text(), QStringLiteral("Определена колонка"));

        // The common-category mode enables the tree; the category-column mode disables it again
        // and enables the category column edit instead.
        childOf<QRadioButton>(&w, "rbCommonCategory")->setChecked(true);
        QVERIFY(childOf<CategoryTreeView>(&w, "tree")->isEnabled());
        QCOMPARE(childOf<CategoryTreeView>(&w, "tree")->palette().color(QPalette::Base), w.palette().color(QPalette::ToolTipBase));
        childOf<QRadioButton>(&w, "rbCategoryColumn")->setChecked(true);
        QVERIFY(!childOf<CategoryTreeView>(&w, "tree")->isEnabled());
        QVERIFY(childOf<QLineEdit>(&w, "_category")->isEnabled());

        // The file comes from the dialog only.
        QVERIFY(childOf<QLineEdit>(&w, "ExcelFilenameEdit")->isReadOnly());
        // The queued answer stands in for the user's choice in the file dialog; Load becomes
        // enabled only once a file is set.
        rec.fileAnswers << file(QStringLiteral("pricelist.xls"));
        childOf<QPushButton>(&w, "btnChooseFile")->click();
        QCOMPARE(childOf<QLineEdit>(&w, "ExcelFilenameEdit")->text(), file(QStringLiteral("pricelist.xls")));
        QVERIFY(childOf<QPushButton>(&w, "btnLoad")->isEnabled());
        QVERIFY(rec.messages.isEmpty());
    }

    // Values typed into one window are written to QSettings on Cancel and restored by the next
    // window; a remembered file that no longer exists is dropped without a message.
    void rememberedSettings()
    {
        ServiceRecorder rec;
        {
            TfrmImportFromXLS w(db());
            open(w);
            rec.fileAnswers << file(QStringLiteral("pricelist.ods"));
            w.chooseFile();
            edit(w, ImportField::Article)->setText(QStringLiteral("B"));
            edit(w, ImportField::Nds)->setText(QStringLiteral("20"));
            childOf<QLineEdit>(&w, "_PageNo")->setText(QStringLiteral("2"));
            childOf<QLineEdit>(&w, "_first")->setText(QStringLiteral("3"));
            childOf<QLineEdit>(&w, "_category")->setText(QStringLiteral("K"));
            childOf<QRadioButton>(&w, "rbCategoryColumn")->setChecked(true);
            // Cancel is pressed rather than closing silently, and the values checked below are
            // present afterwards.
            childOf<QPushButton>(&w, "btnCancel")->click();
        }
        QSettings s;
        QCOMPARE(s.value(QStringLiteral("ImportFromXLS._article")).toString(), QStringLiteral("B"));
        QCOMPARE(s.value(QStringLiteral("ImportFromXLS._nds")).toString(), QStringLiteral("20"));
        // The page number is stored under the lowercase key "_pageno", though its edit is named
        // "_PageNo".
        QCOMPARE(s.value(QStringLiteral("ImportFromXLS._pageno")).toString(), QStringLiteral("2"));
        QCOMPARE(s.value(QStringLiteral("ImportFromXLS.ExcelFilenameEdit")).toString(), file(QStringLiteral("pricelist.ods")));
        QVERIFY(s.value(QStringLiteral("ImportFromXLS.CategorySourced")).toBool());
        {
            TfrmImportFromXLS w(db());
            open(w);
            QCOMPARE(edit(w, ImportField::Article)->text(), QStringLiteral("B"));
            QCOMPARE(childOf<QLineEdit>(&w, "_first")->text(), QStringLiteral("3"));
            QCOMPARE(childOf<QLineEdit>(&w, "_category")->text(), QStringLiteral("K"));
            QVERIFY(childOf<QRadioButton>(&w, "rbCategoryColumn")->isChecked());
            QCOMPARE(childOf<QLineEdit>(&w, "ExcelFilenameEdit")->text(), file(QStringLiteral("pricelist.ods")));
            w.close();
        }
        // A remembered file that is gone is forgotten.
        s.setValue(QStringLiteral("ImportFromXLS.ExcelFilenameEdit"), file(QStringLiteral("gone.xls")));
        // sync writes the changed value out before the next window reads the settings.
        s.sync();
        TfrmImportFromXLS w(db());
        open(w);
        // The missing file leaves the file name empty, so Load stays disabled.
        QVERIFY(childOf<QLineEdit>(&w, "ExcelFilenameEdit")->text().isEmpty());
        QVERIFY(!childOf<QPushButton>(&w, "btnLoad")->isEnabled());
        QVERIFY(rec.messages.isEmpty());
    }

    // Loading shows the preview; by article code the catalogue's prices stand beside the new
    // ones; saving writes them, says so and leaves one audit entry.
    void loadAndSaveByArticle()
    {
        ServiceRecorder rec;
        // Article X-200 has two catalogue rows with different prices, which the preview shows as a
        // range.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_hardware` (`kind`,`article`,`price`) VALUES "
                                            "(1,'100234','600.00'),(1,'X-200','1234.50'),(2,'X-200','1300.00')")) == 3);
        TfrmImportFromXLS w(db());
        open(w);
        rec.fileAnswers << file(QStringLiteral("pricelist.xlsx"));
        w.chooseFile();
        map(w, QStringLiteral("B"), QStringLiteral("E"));
        // Page 9 is typed before loading; after the load the page field reads 1.
        childOf<QLineEdit>(&w, "_PageNo")->setText(QStringLiteral("9"));
        childOf<QPushButton>(&w, "btnLoad")->click();
        QVERIFY2(rec.messages.isEmpty(), qPrintable(rec.texts().join(QLatin1Char('\n'))));
        QCOMPARE(childOf<QLineEdit>(&w, "_PageNo")->text(), QStringLiteral("1"));
        QCOMPARE(childOf<QTabWidget>(&w, "pages")->currentIndex(), 1);
        QVERIFY(childOf<QTableView>(&w, "grid")->isVisible());
        QCOMPARE(childOf<QLabel>(&w, "panel")->text(), QStringLiteral("Импорт из Excel"));
        QVERIFY(!w.loading());
        QVERIFY(childOf<QPushButton>(&w, "btnLoad")->isEnabled());
        QVERIFY(childOf<QPushButton>(&w, "btnSave")->isEnabled());
        QCOMPARE(preview(w)->rowCount(), 6);
        // In the mode without a category the catalogue price column is shown.
        QVERIFY(!childOf<QTableView>(&w, "grid")->isColumnHidden(ImportPreviewModel::ColCataloguePrice));
        QCOMPARE(cell(w, 0, ImportPreviewModel::ColArticle), QStringLiteral("100234"));
        // money takes hundredths: the catalogue's '600.00' appears as money(60000), and the file's
        // price for 100234 is money(68675), which is 686.75 once saved.
        QCOMPARE(cell(w, 0, ImportPreviewModel::ColPrice), ImportPreviewModel::money(68675));
        QCOMPARE(cell(w, 0, ImportPreviewModel::ColCataloguePrice), ImportPreviewModel::money(60000));
        // Two catalogue rows for X-200 at 1234.50 and 1300.00 show as "1234.50 – 1300.00" in the
        // catalogue price column.
        QCOMPARE(cell(w, 1, ImportPreviewModel::ColCataloguePrice),
                 ImportPreviewModel::money(123450) + QStringLiteral(" – ") + ImportPreviewModel::money(130000));
        QCOMPARE(cell(w, 2, ImportPreviewModel::ColCataloguePrice), QStringLiteral("нет в каталоге"));
        // The row whose article is not in the catalogue also carries a foreground colour.
        QVERIFY(preview(w)->index(2, 0).data(Qt::ForegroundRole).isValid());
        QCOMPARE(childOf<QTableView>(&w, "grid")->columnWidth(ImportPreviewModel::ColArticle), 417);
        QCOMPARE(preview(w)->headerData(ImportPreviewModel::ColPrice, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Стоимость"));

        // "Удалить строку" removes the current row, and needs one.
        childOf<QTableView>(&w, "grid")->setCurrentIndex(QModelIndex());
        // With no current row the delete action is disabled; selecting row 5 enables it.
        QVERIFY(!w.actDeleteRow->isEnabled());
        childOf<QTableView>(&w, "grid")->setCurrentIndex(preview(w)->index(5, 0));
        QVERIFY(w.actDeleteRow->isEnabled());
        QCOMPARE(w.actDeleteRow->shortcut(), QKeySequence(Qt::Key_Delete));
        // Removes the last of the 6 loaded rows, leaving 5 for the save.
        w.actDeleteRow->trigger();
        QCOMPARE(preview(w)->rowCount(), 5);
        // Enter on the preview does not read the file again over the weeded rows.
        childOf<QTableView>(&w, "grid")->setFocus();
        // Return is sent to the grid, and the row count stays 5 afterwards.
        QTest::keyClick(childOf<QTableView>(&w, "grid"), Qt::Key_Return);
        QCOMPARE(preview(w)->rowCount(), 5);

        childOf<QPushButton>(&w, "btnSave")->click();
        // Three catalogue rows are updated: one for 100234 plus both X-200 rows; the other 3 of
        // the 5 rows have no article in the catalogue.
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("Сохранение в базу выполнено\nОбновлено записей: 3\n"
                                                         "Артикулов нет в каталоге: 3")});
        // Ordered by rec_no: 100234 takes 686.75, and both X-200 rows take 1234.50.
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(`price` ORDER BY `rec_no`) FROM `orv_hardware`")),
                 QStringLiteral("686.75,1234.50,1234.50"));
        // One log entry records the file name, the 5 rows read and the 3 changed.
        QCOMPARE(value(QStringLiteral("SELECT `action` FROM `orv_logs`")),
                 QStringLiteral("IMPORT pricelist.xlsx: прочитано 5, изменено 3"));
        // The preview now compares with the saved prices.
        QCOMPARE(cell(w, 1, ImportPreviewModel::ColCataloguePrice), ImportPreviewModel::money(123450));
        // After saving, the preview stays on screen under the same caption.
        QVERIFY(childOf<QTableView>(&w, "grid")->isVisible());
        QCOMPARE(childOf<QLabel>(&w, "panel")->text(), QStringLiteral("Импорт из Excel"));
    }

    void loadErrors()
    {
        ServiceRecorder rec;
        TfrmImportFromXLS w(db());
        open(w);
        rec.fileAnswers << file(QStringLiteral("pricelist.xls"));
        w.chooseFile();
        // An empty article mapping is refused before the file is read, and the settings page stays
        // current.
        map(w, QString(), QStringLiteral("E"));
        childOf<QPushButton>(&w, "btnLoad")->click();
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("Ошибка. Неободимо указать поле артикула")});
        QCOMPARE(childOf<QTabWidget>(&w, "pages")->currentIndex(), 0);

        // A cell that cannot be read as a date: the dialog returns to idle with no preview.
        rec.clear();
        map(w, QStringLiteral("B"), QStringLiteral("E"));
        // Column C holds names, so mapping it as the update date gives one error naming that
        // field.
        edit(w, ImportField::LastUpdate)->setText(QStringLiteral("C"));
        childOf<QPushButton>(&w, "btnLoad")->click();
        QCOMPARE(rec.texts().size(), 1);
        QVERIFY(rec.texts().first().contains(QStringLiteral("«Дата обновления» не является датой")));
        // After this error the preview page is shown but empty, Load stays usable and Save is
        // disabled.
        QVERIFY(childOf<QTableView>(&w, "grid")->isVisible());
        QVERIFY(childOf<QPushButton>(&w, "btnLoad")->isEnabled());
        QVERIFY(!childOf<QPushButton>(&w, "btnSave")->isEnabled());
        QCOMPARE(preview(w)->rowCount(), 0);

        rec.clear();
        // A fixture that cannot be read as a spreadsheet gives the open error and leaves the
        // preview empty.
        rec.fileAnswers << file(QStringLiteral("notes.xls"));
        w.chooseFile();
        map(w, QStringLiteral("B"), QStringLiteral("E"));
        childOf<QPushButton>(&w, "btnLoad")->click();
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("Не удалось открыть файл.\nСохраните в формате Office 2003 или ниже")});
        QCOMPARE(preview(w)->rowCount(), 0);
    }

    void saveIntoCategory()
    {
        ServiceRecorder rec;
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_templates` (`rec_no`,`name`,`parent`) VALUES (7,'Мониторы',0)")) == 1);
        TfrmImportFromXLS w(db());
        open(w);
        rec.fileAnswers << file(QStringLiteral("pricelist.ods"));
        w.chooseFile();
        map(w, QStringLiteral("B"), QStringLiteral("E"));
        childOf<QRadioButton>(&w, "rbCommonCategory")->setChecked(true);
        // Both calls clear the tree's current category, so the save below has no target.
        childOf<CategoryTreeView>(&w, "tree")->selectRecNo(0);
        childOf<CategoryTreeView>(&w, "tree")->setCurrentIndex({});
        childOf<QPushButton>(&w, "btnLoad")->click();
        // With one category for all rows the catalogue price column is hidden.
        QVERIFY(childOf<QTableView>(&w, "grid")->isColumnHidden(ImportPreviewModel::ColCataloguePrice));
        childOf<QPushButton>(&w, "btnSave")->click();
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("Выберите категорию в дереве")});

        rec.clear();
        QVERIFY(childOf<CategoryTreeView>(&w, "tree")->selectRecNo(7));
        // Saving twice: the first save adds 5 and updates 1 of the 6 rows, since 5 rows end up in
        // category 7 from an empty table; the second save finds all 6 and adds none.
        childOf<QPushButton>(&w, "btnSave")->click();
        childOf<QPushButton>(&w, "btnSave")->click();
        QCOMPARE(rec.texts(), (QStringList{QStringLiteral("Сохранение в базу выполнено\nДобавлено: 5\nОбновлено: 1"),
                                           QStringLiteral("Сохранение в базу выполнено\nДобавлено: 0\nОбновлено: 6")}));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM `orv_hardware` WHERE `kind`=7")), QStringLiteral("5"));
        // Each save leaves its own log entry for the hardware table.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM `orv_logs` WHERE `table`='hardware'")), QStringLiteral("2"));
    }
};

QTEST_MAIN(TestFrmImportFromXLS)
#include "tst_frmimportfromxls.moc"
