/*
 * Tests the price-list import without its window. Mapping texts are parsed into columns or fixed
 * values, cell texts are converted into prices, discounts, VAT rates and dates, and fixture sheets
 * are read into preview rows. Those rows are then saved through `saveByArticle` and
 * `saveIntoCategory` into a test database. `initTestCase` writes the fixture files once into a
 * temporary directory. `init` makes a fresh database only for tests that write, and `cleanup`
 * drops it, so each writing test starts from an empty catalogue. Some tests also count the
 * statements and round trips sent to the server, using the session's status counters and
 * `statementcount`.
 */
#include "frmuniversal.h"
#include "importfixtures.h"
#include "priceimport.h"
#include "priceimportstore.h"
#include "session.h"
#include "statementcount.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Declared as metatypes so both enums can be data columns read back with `QFETCH`.
Q_DECLARE_METATYPE(ColumnSetting::Kind)
Q_DECLARE_METATYPE(ImportField)

// The import without a window: mapping, conversions, reading a sheet into the preview, and saving
// it into the catalogue on the real server.
class TestPriceImport : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Stays null for the reading tests named in `init`. `db()`, `exec`, `value` and `item`
    // dereference it, so only writing tests may call them.
    std::unique_ptr<TestDatabase> t;
    TfrmUniversal &db() { return t->db(); }
    QString file(const QString &name) const { return dir.filePath(name); }
    int exec(const QString &sql) { return db().execute(sql); }
    // Returns the first value of a query as text. The tests use `GROUP_CONCAT` with it to compare
    // a whole table as one string.
    QString value(const QString &sql) { return db().scalar(sql).toString(); }

    // developer A … nds in column 20 (T), from the third sheet row.
    static ImportSettings fullMapping()
    {
        // Columns A to H for the text fields and "20" for VAT, a column number that the mapping
        // test reads as column T (zero-based 19). Reading starts at sheet row 3.
        ImportSettings s;
        s[ImportField::Developer] = QStringLiteral("A");
        s[ImportField::Article] = QStringLiteral("B");
        s[ImportField::Name] = QStringLiteral("C");
        s[ImportField::Details] = QStringLiteral("D");
        s[ImportField::Price] = QStringLiteral("E");
        s[ImportField::Valuta] = QStringLiteral("F");
        s[ImportField::Discount] = QStringLiteral("G");
        s[ImportField::LastUpdate] = QStringLiteral("H");
        s[ImportField::Nds] = QStringLiteral("20");
        s.first = QStringLiteral("3");
        return s;
    }
    // Reads a fixture through `loadPreview` and hands back only the rows. The status and message
    // are copied out only when a `LoadResult` is passed.
    QList<PreviewRow> load(const QString &name, const ImportSettings &s, LoadResult *result = nullptr)
    {
        QList<PreviewRow> rows;
        const LoadResult r = loadPreview(file(name), s, rows);
        if (result)
            *result = r;
        return rows;
    }
    // One line per row:
    // sheetRow|Developer|Article|Name|details|price|valuta|discount|lastupdate|nds|Comment. The
    // six-string `arg` fills %2–%7 in one call. A null date prints as an empty text.
    static QString describe(const PreviewRow &r)
    {
        return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11")
            .arg(r.sheetRow)
            .arg(r.Developer, r.Article, r.Name, r.details, priceText(r.Price), r.valuta)
            .arg(r.discount)
            .arg(r.lastupdate.toString(Qt::ISODate))
            .arg(r.nds)
            .arg(r.Comment);
    }
    static QStringList describe(const QList<PreviewRow> &rows)
    {
        QStringList out;
        for (const PreviewRow &r : rows)
            out << describe(r);
        return out;
    }
    // A row with only an article and a price in kopecks, for example 68675 for 686.75.
    static PreviewRow row(const QString &article, qint64 price, int sheetRow = 1)
    {
        PreviewRow r;
        r.Article = article;
        r.Price = price;
        r.sheetRow = sheetRow;
        return r;
    }
    // The smallest mapping a save accepts: article from column B, price from column E, and every
    // other field unmapped.
    static ImportSettings articleAndPrice()
    {
        ImportSettings s;
        s[ImportField::Article] = QStringLiteral("B");
        s[ImportField::Price] = QStringLiteral("E");
        return s;
    }
    // Stamps each item with an old `lastupdate`, so a save that sets today's date shows in the
    // table. Parameters are bound by name.
    void item(int kind, const QString &article, const QString &price, const QString &comment = {})
    {
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_hardware` (`kind`,`article`,`price`,`comment`,`lastupdate`) "
                                            "VALUES (:k,:a,:p,:c,'2020-01-01')"),
                             {{QStringLiteral("k"), kind},
                              {QStringLiteral("a"), article},
                              {QStringLiteral("p"), price},
                              {QStringLiteral("c"), comment}}) == 1);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Builds the .xls, .xlsx, .ods and other fixture files. It returns an error text, which is
        // empty on success.
        const QString error = makeImportFixtures(dir.path());
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    // A fresh database only for the functions that write (making one takes a second).
    void init()
    {
        // These names must match the slot names of the tests that never write. Any test not listed
        // gets a database, which takes about a second.
        static const QList<QByteArray> reading = {"mapping", "price", "typedCells", "previewOfTheThreeFormats",
                                                  "mappingEdgeCases", "loadRefusedOrFailed"};
        if (reading.contains(QTest::currentTestFunction()))
            return;
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        // The user name is what `writeImportLog` stores in the log's `user` column, as checked in
        // `cataloguePricesAndLog`.
        session().username = QStringLiteral("manager");
    }
    void cleanup() { t.reset(); }

    // A single Latin letter in any case, with spaces trimmed, or a number is a zero-based column:
    // "C" and "3" both give 2. Any other non-blank text is a static value with column -1, and
    // blank is None. Price parses as Static like any text, but its status says there is no source,
    // because a price takes no fixed value.
    void mapping_data()
    {
        QTest::addColumn<ImportField>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<ColumnSetting::Kind>("kind");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("status");
        const QString column = QStringLiteral("Определена колонка"), fixed = QStringLiteral("Статичное значение для всех записей"),
                      none = QStringLiteral("Нет источника данных");
        using K = ColumnSetting::Kind;
        QTest::newRow("letter") << ImportField::Article << "C" << K::Column << 2 << column;
        QTest::newRow("small letter") << ImportField::Article << " c " << K::Column << 2 << column;
        QTest::newRow("number") << ImportField::Article << "3" << K::Column << 2 << column;
        QTest::newRow("VAT 20 is column T") << ImportField::Nds << "20" << K::Column << 19 << column;
        QTest::newRow("static") << ImportField::Developer << "ACME Corp" << K::Static << -1 << fixed;
        QTest::newRow("two letters are a value") << ImportField::Developer << "AB" << K::Static << -1 << fixed;
        QTest::newRow("Cyrillic letter is a value") << ImportField::Valuta << "А" << K::Static << -1 << fixed;
        QTest::newRow("empty") << ImportField::Name << "  " << K::None << -1 << none;
        QTest::newRow("price has no static form") << ImportField::Price << "по запросу" << K::Static << -1 << none;
    }
    void mapping()
    {
        QFETCH(ImportField, field);
        QFETCH(QString, text);
        QFETCH(ColumnSetting::Kind, kind);
        QFETCH(int, column);
        QFETCH(QString, status);
        const ColumnSetting s = ColumnSetting::parse(text);
        QCOMPARE(s.kind, kind);
        QCOMPARE(s.column, column);
        QCOMPARE(columnSettingStatus(field, text), status);
    }

    // Prices become kopecks. A comma or a point is the decimal mark, spaces group thousands, and
    // text around the number is skipped: "1 234,50 руб." gives 123450. Both marks in one text give
    // 0, as do no digits or a value too large. The third decimal rounds half to even: 0,125 → 12.5
    // → 12, 0,135 → 13.5 → 14, 0,1251 → 13.
    void price_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("kopecks");
        QTest::newRow("number") << "686.75" << qint64(68675);
        QTest::newRow("roubles with a dot after") << "1 234,50 руб." << qint64(123450);
        QTest::newRow("grouped with a point") << "12 500.00" << qint64(1250000);
        QTest::newRow("no digits") << "по запросу" << qint64(0);
        QTest::newRow("two separators") << "1.234,50" << qint64(0);
        QTest::newRow("half to even down") << "0,125" << qint64(12);
        QTest::newRow("half to even up") << "0,135" << qint64(14);
        QTest::newRow("above half") << "0,1251" << qint64(13);
        QTest::newRow("currency first") << "руб. 15" << qint64(1500);
        QTest::newRow("leading separator") << ",5" << qint64(50);
        QTest::newRow("trailing separator") << "5." << qint64(500);
        QTest::newRow("beyond any price") << "1000000000000000000" << qint64(0);
    }
    void price()
    {
        QFETCH(QString, text);
        QFETCH(qint64, kopecks);
        QCOMPARE(priceFromText(text), kopecks);
    }

    // The optional tells an empty cell, which reads as 0 or a null date, apart from an unreadable
    // one, which gives no value. A VAT rate must be whole, so 20.5 is refused. A number cell is
    // read as a day serial, with 45322 giving 2024-01-31. `cutText` cuts in UTF-16 units without
    // splitting a pair: "abc😀" is five units, and cutting to four would split the emoji, so only
    // "abc" stays.
    void typedCells()
    {
        const auto textCell = [](const QString &s) {
            WorkbookCell c;
            c.kind = WorkbookCell::Kind::Text;
            c.string = s;
            return c;
        };
        const auto numberCell = [](double v) {
            WorkbookCell c;
            c.kind = WorkbookCell::Kind::Number;
            c.number = v;
            return c;
        };
        QCOMPARE(discountFromCell(textCell(QStringLiteral("2,5"))), std::optional<double>(2.5));
        QCOMPARE(discountFromCell(textCell(QStringLiteral("5 %"))), std::optional<double>(5));
        QCOMPARE(discountFromCell(WorkbookCell()), std::optional<double>(0));
        QVERIFY(!discountFromCell(textCell(QStringLiteral("Скидка"))));
        QCOMPARE(ndsFromCell(numberCell(20)), std::optional<int>(20));
        QCOMPARE(ndsFromCell(textCell(QStringLiteral("20%"))), std::optional<int>(20));
        QVERIFY(!ndsFromCell(numberCell(20.5)));
        QVERIFY(!ndsFromCell(textCell(QStringLiteral("без НДС"))));
        const QDate feb15(2024, 2, 15);
        for (const char *s : {"15.02.2024", "2024-02-15", "15.02.24", "15/02/2024 10:00"})
            QCOMPARE(dateFromCell(textCell(QString::fromLatin1(s))), std::optional<QDate>(feb15));
        QCOMPARE(dateFromCell(numberCell(45322)), std::optional<QDate>(QDate(2024, 1, 31)));
        QCOMPARE(dateFromCell(WorkbookCell()), std::optional<QDate>(QDate()));
        QVERIFY(!dateFromCell(textCell(QStringLiteral("завтра"))));
        QCOMPARE(cutText(QStringLiteral("abc😀"), 4), QStringLiteral("abc"));
    }

    // The same sheet saved as .xls, .xlsx and .ods gives the same preview: group rows and rows
    // without an article dropped, prices as numbers and texts, a number article, dates.
    void previewOfTheThreeFormats()
    {
        // Rows 5 and 7 are missing, and row 8 has no price digits and no date, so it shows 0.00
        // and an empty date. Rows 9 and 10 are the same and are both kept.
        const QStringList expected = {
            "3|Dräger|100234|Монитор пациента Vista 120|12 отведений|686.75|RUB|5|2024-01-31|20|",
            "4|Mindray|X-200|Дефибриллятор BeneHeart D3||1234.50|USD|2.5|2024-02-15|10|",
            "6||A-300|Стол операционный||12500.00|EUR|0|2023-12-01|20|",
            "8|O'Neil & Co|Q'1|Кабель ЭКГ, 5 отведений||0.00|RUB|0||0|",
            "9||Z-9|Повтор||10.00||0||0|",
            "10||Z-9|Повтор||10.00||0||0|",
        };
        for (const char *name : {"pricelist.xls", "pricelist.xlsx", "pricelist.ods"}) {
            LoadResult r;
            const QList<PreviewRow> rows = load(QString::fromLatin1(name), fullMapping(), &r);
            QCOMPARE(r.status, LoadResult::Status::Done);
            QCOMPARE(r.lastRow, 9);
            QCOMPARE(describe(rows), expected);
        }
    }

    // With only the article mapped, every row that has a text in column C is read. That is nine
    // rows, since the title's row has none.
    void mappingEdgeCases()
    {
        // "C" and "3" read the same column.
        ImportSettings s;
        s[ImportField::Article] = QStringLiteral("C");
        const QStringList byLetter = describe(load(QStringLiteral("pricelist.xls"), s));
        s[ImportField::Article] = QStringLiteral("3");
        QCOMPARE(describe(load(QStringLiteral("pricelist.xls"), s)), byLetter);
        QCOMPARE(byLetter.size(), 9); // every row with a text in C, the title's row has none

        // A static developer on every row; texts cut to their sizes.
        s = fullMapping();
        s[ImportField::Developer] = QStringLiteral("ACME Corp");
        // A 600-character static comment is cut to 500 on every row.
        s[ImportField::Comment] = QString(600, QLatin1Char('x'));
        for (const PreviewRow &r : load(QStringLiteral("pricelist.ods"), s)) {
            QCOMPARE(r.Developer, QStringLiteral("ACME Corp"));
            QCOMPARE(r.Comment.size(), 500);
        }

        // From the second row to the last used one.
        s = articleAndPrice();
        // From row 2 the heading row itself becomes a row, with "Артикул" as its article. Without
        // a last row, reading runs to the last used row, 10. With `last` set to "4" it stops at 4.
        s.first = QStringLiteral("2");
        const QList<PreviewRow> fromTwo = load(QStringLiteral("pricelist.xlsx"), s);
        QCOMPARE(fromTwo.first().sheetRow, 2);
        QCOMPARE(fromTwo.first().Article, QStringLiteral("Артикул"));
        QCOMPARE(fromTwo.last().sheetRow, 10);
        s.last = QStringLiteral("4");
        QCOMPARE(load(QStringLiteral("pricelist.xlsx"), s).last().sheetRow, 4);

        // Sheet 9 of two reads the first sheet and says so.
        s = articleAndPrice();
        // A sheet number past the sheet count falls back to the first sheet and sets `sheetReset`.
        // The second sheet exists, so its 300 rows come back without the flag.
        s.pageNo = QStringLiteral("9");
        LoadResult r;
        QCOMPARE(load(QStringLiteral("pricelist.xls"), s, &r).size(), 7); // the heading row has an article too
        QVERIFY(r.sheetReset);
        s.pageNo = QStringLiteral("2");
        s[ImportField::Article] = QStringLiteral("A");
        QCOMPARE(load(QStringLiteral("pricelist.xls"), s, &r).size(), 300);
        QVERIFY(!r.sheetReset);
    }

    // A blank article setting is refused before any file is opened. A missing file and an
    // unreadable one give different messages.
    void loadRefusedOrFailed()
    {
        LoadResult r;
        ImportSettings s = fullMapping();
        s[ImportField::Article] = QStringLiteral("  ");
        QVERIFY(load(QStringLiteral("pricelist.xls"), s, &r).isEmpty());
        QCOMPARE(r.status, LoadResult::Status::Refused);
        QCOMPARE(r.message, QStringLiteral("Ошибка. Неободимо указать поле артикула"));

        load(QStringLiteral("gone.xls"), fullMapping(), &r);
        QCOMPARE(r.message, QStringLiteral("Файл не удалось загрузить. Попробуйте скопировать на локальный диск и повторить операцию"));

        load(QStringLiteral("notes.xls"), fullMapping(), &r);
        QCOMPARE(r.status, LoadResult::Status::Failed);
        QCOMPARE(r.message, QStringLiteral("Не удалось открыть файл.\nСохраните в формате Office 2003 или ниже"));

        // A discount column holding names ends the load and leaves no half-read preview.
        s = fullMapping();
        // Mapping the discount to the names column fails at the first data row, row 3, and the
        // rows already read are dropped.
        s[ImportField::Discount] = QStringLiteral("C");
        QVERIFY(load(QStringLiteral("pricelist.xls"), s, &r).isEmpty());
        QCOMPARE(r.status, LoadResult::Status::Failed);
        QCOMPARE(r.message, QStringLiteral("Строка 3: значение «Монитор пациента Vista 120» в поле «Скидка» не является "
                                           "числом. Загрузка остановлена."));

        // Stopped: what was read stays.
        QList<PreviewRow> rows;
        int calls = 0;
        s = articleAndPrice();
        s.pageNo = QStringLiteral("2");
        s[ImportField::Article] = QStringLiteral("A");
        LoadHooks stopAtOnce;
        // The hook is asked before rows are read. The first call returns true (1 < 2) and the
        // second returns false (2 < 2), so the load ends as Stopped and keeps what it read.
        stopAtOnce.keepGoing = [&calls] { return ++calls < 2; };
        r = loadPreview(file(QStringLiteral("pricelist.xls")), s, rows, stopAtOnce);
        QCOMPARE(r.status, LoadResult::Status::Stopped);
    }

    // Saving by article code sends exactly these statements.
    void statements()
    {
        PreviewRow r = row(QStringLiteral("X"), 68675);
        QCOMPARE(articleUpdateStatement(db(), r, articleAndPrice()),
                 QStringLiteral("UPDATE `orv_hardware` SET `price`=686.75,`lastupdate`=now() WHERE `article`='X';"));
        r.Name = QStringLiteral("Кабель");
        r.Developer = QStringLiteral("O'Neil");
        r.discount = 2.5;
        r.valuta = QStringLiteral("USD");
        r.nds = 20;
        r.details = QStringLiteral("d");
        r.Comment = QStringLiteral("c");
        r.lastupdate = QDate(2024, 2, 15);
        ImportSettings all = fullMapping();
        all[ImportField::Comment] = QStringLiteral("K");
        QCOMPARE(articleUpdateStatement(db(), r, all),
                 QStringLiteral("UPDATE `orv_hardware` SET `name`='Кабель',`price`=686.75,`developer`='O''Neil',"
                                "`discount`='2.5',`valuta`='USD',`nds`='20',`details`='d',`comment`='c',"
                                "`lastupdate`='2024-02-15' WHERE `article`='X';"));
        // A price setting that is not a column writes no price (it would set every price to 0).
        ImportSettings fixedPrice = articleAndPrice();
        fixedPrice[ImportField::Price] = QStringLiteral("по запросу");
        QCOMPARE(articleUpdateStatement(db(), r, fixedPrice),
                 QStringLiteral("UPDATE `orv_hardware` SET `lastupdate`=now() WHERE `article`='X';"));
    }

    // With every column mapped each item is written once: one entry in the catalogue's change
    // log per item, whatever the number of searched columns that change.
    void everyColumnWrittenOnce()
    {
        item(1, QStringLiteral("E-1"), QStringLiteral("1.00"), QStringLiteral("old"));
        item(2, QStringLiteral("e-1"), QStringLiteral("2.00"), QStringLiteral("old"));
        item(1, QStringLiteral("E-2"), QStringLiteral("3.00"), QStringLiteral("old"));
        QVERIFY(exec(QStringLiteral("DELETE FROM `orv_hardwarelog`")) >= 0);
        QList<PreviewRow> rows{row(QStringLiteral("E-1"), 1000, 3), row(QStringLiteral("E-2"), 2000, 4),
                               row(QStringLiteral("E-3"), 3000, 5)};
        for (PreviewRow &r : rows) {
            r.Name = QStringLiteral("Имя ") + r.Article;
            r.Developer = QStringLiteral("Mindray");
            r.details = QStringLiteral("Описание");
            r.Comment = QStringLiteral("Примечание");
            r.valuta = QStringLiteral("EUR");
            r.discount = 5;
            r.nds = 10;
            r.lastupdate = QDate(2024, 3, 1);
        }
        // A row with a null date gets today's date, which is the `%1` in the expected table text.
        rows[1].lastupdate = QDate(); // no date in the cell: today
        ImportSettings s = fullMapping();
        s[ImportField::Comment] = QStringLiteral("K");
        const auto updates = [this] {
            QSqlQuery q;
            QStringList out;
            if (db().exec(q, QStringLiteral("SHOW SESSION STATUS WHERE `Variable_name` IN ('Com_update','Com_update_multi')")))
                while (q.next())
                    out << q.value(1).toString();
            return out;
        };
        const QStringList before = updates();
        const SaveResult r = saveByArticle(db(), rows, s);
        QVERIFY2(!r.error, qPrintable(r.error ? r.error->text() : QString()));
        QCOMPARE(r.changed, 3);
        QCOMPARE(r.notFound, 1);
        // The batch went as one UPDATE … JOIN, no UPDATE per row.
        const QStringList after = updates();
        QCOMPARE(after.size(), 2);
        QCOMPARE(after.at(0).toInt() - before.at(0).toInt(), 0);
        QCOMPARE(after.at(1).toInt() - before.at(1).toInt(), 1);
        // One entry of the change log per item written (keys step by more than one on a cluster).
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(`rec_no` ORDER BY `rec_no`) FROM `orv_hardwarelog`")),
                 value(QStringLiteral("SELECT GROUP_CONCAT(`rec_no` ORDER BY `rec_no`) FROM `orv_hardware` "
                                      "WHERE `article` IN ('E-1','E-2','E-3')")));
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|',`article`,`name`,`developer`,`details`,`comment`,"
                                      "`price`,`valuta`,`discount`,`nds`,`lastupdate`) ORDER BY `rec_no` SEPARATOR ';') "
                                      "FROM `orv_hardware`")),
                 QStringLiteral("E-1|Имя E-1|Mindray|Описание|Примечание|10.00|EUR|5.00|10|2024-03-01;"
                                "e-1|Имя E-1|Mindray|Описание|Примечание|10.00|EUR|5.00|10|2024-03-01;"
                                "E-2|Имя E-2|Mindray|Описание|Примечание|20.00|EUR|5.00|10|%1")
                     .arg(QDate::currentDate().toString(Qt::ISODate)));
    }

    // A-1 matches two items in different categories. B-2 and b-2 both match the item b-2, and the
    // later row's 2600 kopecks wins. Counted by item, that is four changes. Not found is 1200 − 3
    // = 1197.
    void saveByArticleCode()
    {
        item(1, QStringLiteral("A-1"), QStringLiteral("10.00"));
        item(2, QStringLiteral("A-1"), QStringLiteral("11.00")); // shared article, another category
        item(1, QStringLiteral("b-2"), QStringLiteral("20.00"));
        QList<PreviewRow> rows;
        // 1 200 rows: two batches, most of them unknown to the catalogue.
        for (int i = 0; i < 1200; ++i)
            rows << row(QStringLiteral("N-%1").arg(i), 100 + i, i + 2);
        rows[0] = row(QStringLiteral("A-1"), 150075, 2);
        rows[300] = row(QStringLiteral("B-2"), 2550, 302); // the server compares articles without case
        rows[1199] = row(QStringLiteral("b-2"), 2600, 1201);

        QStringList statuses;
        const StatementTally before = statementcount::tally();
        // A name too long for the entry beside its counts: cut as the count's length needs.
        const QString file = QStringLiteral("прайс ") + QString(90, QLatin1Char('x')) + QStringLiteral(".xlsx");
        // The status callback collects the texts, and the pair after it gives the file name and
        // the rows read for the log entry.
        const SaveResult r = saveByArticle(db(), rows, articleAndPrice(), {[&statuses](const QString &s) { statuses << s; }, {}},
                                           {file, 1200});
        // A workstation far from the server pays round trips by the batch, not by the row: the
        // session's set-up and its end, and three for each of the two batches.
        const StatementTally sent = statementcount::tally() - before;
        QVERIFY2(sent.roundTrips() <= 12, qPrintable(QString::number(sent.roundTrips())));
        QVERIFY2(!r.error, qPrintable(r.error ? r.error->text() : QString()));
        QCOMPARE(r.changed, 4);
        // One entry, kept up to date by the two batches.
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(`action`) FROM `orv_logs`")),
                 QStringLiteral("IMPORT ") + file.left(65) + QStringLiteral(": прочитано 1200, изменено 4"));
        QVERIFY(r.logError.isEmpty());
        QCOMPARE(r.notFound, 1197);
        QVERIFY(r.failures.isEmpty());
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(`price` ORDER BY `rec_no`) FROM `orv_hardware`")),
                 QStringLiteral("1500.75,1500.75,26.00"));
        QCOMPARE(value(QStringLiteral("SELECT MIN(`lastupdate`) FROM `orv_hardware`")), QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(statuses, (QStringList{"Обновление базы ...", "Обновление базы [500 из 1200]", "Сохранение ..."}));
        QCOMPARE(articleSaveMessage(r), QStringLiteral("Сохранение в базу выполнено\nОбновлено записей: 4\nАртикулов нет в каталоге: 1197"));
        // Several statements in one text are allowed only while the save is sent, and the session
        // reads as before.
        QCOMPARE(exec(QStringLiteral("DO 1; DO 2")), -1);
        QCOMPARE(value(QStringLiteral("SELECT @@SESSION.tx_isolation")), QStringLiteral("REPEATABLE-READ"));
        // An empty result gives the "nothing added or updated" text with a zero count.
        QCOMPARE(articleSaveMessage(SaveResult()), QStringLiteral("Ни одной записи не было добавлено или обновлено\nОбновлено записей: 0"));
    }

    // A batch of long rows ends at its text's size, not only at its row count: a text stays
    // below the server's largest packet.
    void longRowsEndTheirBatchEarly()
    {
        QVERIFY(exec(QStringLiteral("INSERT INTO `orv_hardware` (`kind`,`article`,`price`) "
                                    "SELECT 1, CONCAT('L-', `seq`), 1 FROM seq_0_to_1099")) == 1100);
        QList<PreviewRow> rows;
        for (int i = 0; i < 1100; ++i) {
            rows << row(QStringLiteral("L-%1").arg(i), 200, i + 2);
            rows.last().details = QString(2000, QChar(u'д'));
        }
        ImportSettings s = articleAndPrice();
        s[ImportField::Details] = QStringLiteral("K");
        QStringList statuses;
        const SaveResult r = saveByArticle(db(), rows, s, {[&statuses](const QString &t) { statuses << t; }, {}});
        QVERIFY2(!r.error, qPrintable(r.error ? r.error->text() : QString()));
        QCOMPARE(r.changed, 1100);
        QCOMPARE(statuses.size(), 4); // at the start, at row 500, where the text grew too long, at the end
        QVERIFY2(statuses.at(2).startsWith(QStringLiteral("Обновление базы [")) &&
                     statuses.at(2) != QStringLiteral("Обновление базы [1100 из 1100]"),
                 qPrintable(statuses.join(QLatin1Char('|'))));
        QCOMPARE(value(QStringLiteral("SELECT CONCAT(COUNT(*),'|',SUM(`price`=2),'|',SUM(CHAR_LENGTH(`details`)=2000)) FROM `orv_hardware`")),
                 QStringLiteral("1100|1100|1100"));
        // Into a category a batch's rows go in as many texts as their size needs.
        const SaveResult c = saveIntoCategory(db(), rows, s, 7);
        QVERIFY2(!c.error, qPrintable(c.error ? c.error->text() : QString()));
        QCOMPARE(c.added, 1100);
        QCOMPARE(value(QStringLiteral("SELECT SUM(CHAR_LENGTH(`details`)=2000) FROM `orv_hardware` WHERE `kind`=7")),
                 QStringLiteral("1100"));
    }

    // Rows of one batch naming the same items: the later row wins, and each counts its items.
    void sharedArticleInOneBatch()
    {
        item(1, QStringLiteral("S-1"), QStringLiteral("1.00"));
        item(1, QStringLiteral("T-1"), QStringLiteral("1.00"));
        const QList<PreviewRow> rows{row(QStringLiteral("S-1"), 100), row(QStringLiteral("T-1"), 300),
                                     row(QStringLiteral("s-1 "), 200)};
        const SaveResult r = saveByArticle(db(), rows, articleAndPrice());
        QVERIFY2(!r.error, qPrintable(r.error ? r.error->text() : QString()));
        QCOMPARE(r.changed, 3);
        QCOMPARE(r.notFound, 0);
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(`price` ORDER BY `rec_no`) FROM `orv_hardware`")),
                 QStringLiteral("2.00,3.00"));
    }

    // A refused row is reported once and leaves nothing of itself; the rows around it are saved.
    void refusedRowsByArticle()
    {
        for (const char *a : {"R-1", "R-2", "R-3", "R-4"})
            item(1, QString::fromLatin1(a), QStringLiteral("1.00"));
        // R-3 is refused for its note: its price must not stay changed either.
        QVERIFY(exec(QStringLiteral("CREATE TRIGGER `no_boom` BEFORE UPDATE ON `orv_hardware` FOR EACH ROW "
                                    "IF NEW.`comment`='boom' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='boom refused'; END IF")) >= 0);
        QList<PreviewRow> rows{row(QStringLiteral("R-1"), 200), row(QStringLiteral("R-2"), qint64(1e17)),
                               row(QStringLiteral("R-3"), 400), row(QStringLiteral("R-4"), 500)};
        for (int i = 0; i < rows.size(); ++i)
            rows[i].sheetRow = i + 5;
        rows[2].Comment = QStringLiteral("boom");
        ImportSettings s = articleAndPrice();
        s[ImportField::Comment] = QStringLiteral("K");
        const SaveResult r = saveByArticle(db(), rows, s);
        QVERIFY2(!r.error, qPrintable(r.error ? r.error->text() : QString()));
        QCOMPARE(r.failures.size(), 2);
        QCOMPARE(r.failures.at(0).sheetRow, 6); // price out of range
        QCOMPARE(r.failures.at(1).sheetRow, 7);
        QVERIFY(r.failures.at(1).error.contains(QStringLiteral("boom refused")));
        QCOMPARE(r.changed, 2);
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(`article`,'=',`price`) ORDER BY `rec_no`) FROM `orv_hardware`")),
                 QStringLiteral("R-1=2.00,R-2=1.00,R-3=1.00,R-4=5.00"));
        QCOMPARE(rowFailuresMessage(QStringLiteral("Ошибка обработки frmImportFromXLS.DoUpdateWithoutCategory"), r.failures)
                     .section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Ошибка обработки frmImportFromXLS.DoUpdateWithoutCategory"));
    }

    // Importing the same rows twice into a category adds, then updates; an article of another
    // category gives a new item here.
    void saveIntoCategoryTwice()
    {
        item(9, QStringLiteral("X-200"), QStringLiteral("1.00"));
        const QList<PreviewRow> rows = load(QStringLiteral("pricelist.xlsx"), fullMapping());
        SaveResult r = saveIntoCategory(db(), rows, fullMapping(), 5);
        QVERIFY2(!r.error, qPrintable(r.error ? r.error->text() : QString()));
        QCOMPARE(r.added, 5); // Z-9 twice: the second finds the first
        QCOMPARE(r.updated, 1);
        QCOMPARE(categorySaveMessage(r, false), QStringLiteral("Сохранение в базу выполнено\nДобавлено: 5\nОбновлено: 1"));
        QCOMPARE(value(QStringLiteral("SELECT CONCAT_WS('|',`developer`,`name`,`details`,`price`,`valuta`,`discount`,`lastupdate`,`nds`) "
                                      "FROM `orv_hardware` WHERE `kind`=5 AND `article`='X-200'")),
                 QStringLiteral("Mindray|Дефибриллятор BeneHeart D3||1234.50|USD|2.50|2024-02-15|10"));
        QCOMPARE(value(QStringLiteral("SELECT `lastupdate` FROM `orv_hardware` WHERE `kind`=5 AND `article`='Q''1'")),
                 QDate::currentDate().toString(Qt::ISODate));

        r = saveIntoCategory(db(), rows, fullMapping(), 5);
        QCOMPARE(r.added, 0);
        QCOMPARE(r.updated, 6);
        QCOMPARE(categorySaveMessage(r, false), QStringLiteral("Сохранение в базу выполнено\nДобавлено: 0\nОбновлено: 6"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM `orv_hardware`")), QStringLiteral("6"));
        QCOMPARE(categorySaveMessage(SaveResult(), false), QStringLiteral("Ни одной записи не было добавлено"));
    }

    // Into a category many rows go to a text: a refused row is reported once and leaves nothing
    // of itself, the rows around it are saved, and the round trips are by the batch.
    void refusedRowsIntoCategory()
    {
        item(5, QStringLiteral("K-3"), QStringLiteral("1.00"));
        QVERIFY(exec(QStringLiteral("CREATE TRIGGER `no_boom` BEFORE UPDATE ON `orv_hardware` FOR EACH ROW "
                                    "IF NEW.`comment`='boom' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='boom refused'; END IF")) >= 0);
        QList<PreviewRow> rows;
        for (int i = 0; i < 600; ++i)
            rows << row(QStringLiteral("K-%1").arg(i), 200 + i, i + 2);
        rows[1].Price = qint64(1e17); // out of range: the new item is refused
        rows[3].Comment = QStringLiteral("boom"); // the existing item's update is refused
        rows[4].Article = QStringLiteral("k-3");   // the same item as the server compares: updated
        ImportSettings s = articleAndPrice();
        s[ImportField::Comment] = QStringLiteral("K");
        const StatementTally before = statementcount::tally();
        const SaveResult r = saveIntoCategory(db(), rows, s, 5);
        const StatementTally sent = statementcount::tally() - before;
        QVERIFY2(!r.error, qPrintable(r.error ? r.error->text() : QString()));
        QVERIFY2(sent.roundTrips() <= 14, qPrintable(QString::number(sent.roundTrips())));
        QCOMPARE(r.failures.size(), 2);
        QCOMPARE(r.failures.at(0).sheetRow, 3);
        QCOMPARE(r.failures.at(1).sheetRow, 5);
        QVERIFY(r.failures.at(1).error.contains(QStringLiteral("boom refused")));
        QCOMPARE(r.added, 597);
        QCOMPARE(r.updated, 1);
        QCOMPARE(value(QStringLiteral("SELECT CONCAT_WS('|',COUNT(*),SUM(`article`='K-1'),SUM(`price`=1.00)) FROM `orv_hardware`")),
                 QStringLiteral("598|0|0"));
        QCOMPARE(value(QStringLiteral("SELECT `price` FROM `orv_hardware` WHERE `article`='K-3'")), QStringLiteral("2.04"));
    }

    // The category tree has two "Кардио" entries under different parents. A path with '/' and
    // optional spaces picks one. A bare "Кардио" is ambiguous, and it is skipped along with an
    // unknown name and an empty one. Kinds follow the template `rec_no`: 1, 2 and 4.
    void categoryFromColumn()
    {
        QVERIFY(exec(QStringLiteral("INSERT INTO `orv_templates` (`rec_no`,`name`,`parent`) VALUES "
                                    "(1,'Мониторы',0),(2,'Кардио',1),(3,'Хирургия',0),(4,'Кардио',3)")) == 4);
        QList<PreviewRow> rows;
        for (const char *c : {"Мониторы", "Мониторы/Кардио", "Хирургия / Кардио", "Кардио", "Нет такой", ""}) {
            rows << row(QStringLiteral("C-%1").arg(rows.size()), 100);
            rows.last().category = QString::fromUtf8(c);
        }
        ImportSettings s = articleAndPrice();
        s.categoryMode = ImportSettings::CategoryMode::Column;
        const SaveResult r = saveIntoCategory(db(), rows, s, 0);
        QCOMPARE(r.added, 3);
        QCOMPARE(r.noCategory, 3); // ambiguous, unknown, empty
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(`article`,':',`kind`) ORDER BY `rec_no`) FROM `orv_hardware`")),
                 QStringLiteral("C-0:1,C-1:2,C-2:4"));
        QCOMPARE(categorySaveMessage(r, true),
                 QStringLiteral("Сохранение в базу выполнено\nДобавлено: 3\nОбновлено: 0\nПропущено строк (категория не найдена): 3"));
    }

    // X matches items in two categories, so the preview gets a count of 2 and a kopeck range of
    // 1000–1250. "Y" finds "y", and Z finds nothing. The log row has table "hardware", record 0
    // and the session user. With a 300-character file name, the counts still end the action text.
    void cataloguePricesAndLog()
    {
        item(1, QStringLiteral("X"), QStringLiteral("10.00"));
        item(2, QStringLiteral("X"), QStringLiteral("12.50"));
        item(1, QStringLiteral("y"), QStringLiteral("7.00"));
        QList<PreviewRow> rows{row(QStringLiteral("X"), 1), row(QStringLiteral("Y"), 2), row(QStringLiteral("Z"), 3)};
        QVERIFY(lookupCataloguePrices(db(), rows));
        QCOMPARE(rows[0].catalogueItems, 2);
        QCOMPARE(rows[0].cataloguePriceMin, 1000);
        QCOMPARE(rows[0].cataloguePriceMax, 1250);
        QCOMPARE(rows[1].catalogueItems, 1);
        QCOMPARE(rows[2].catalogueItems, 0);

        QVERIFY(writeImportLog(db(), QStringLiteral("прайс.xls"), 3, 2).ok());
        QCOMPARE(value(QStringLiteral("SELECT CONCAT_WS('|',`table`,`table_rec_no`,`action`,`user`) FROM `orv_logs`")),
                 QStringLiteral("hardware|0|IMPORT прайс.xls: прочитано 3, изменено 2|manager"));
        QVERIFY(writeImportLog(db(), QString(300, QLatin1Char('n')) + QStringLiteral(".xls"), 100000, 99999).ok());
        QVERIFY(value(QStringLiteral("SELECT `action` FROM `orv_logs` ORDER BY `rec_no` DESC LIMIT 1"))
                    .endsWith(QStringLiteral(": прочитано 100000, изменено 99999")));
    }
};

QTEST_GUILESS_MAIN(TestPriceImport)
#include "tst_priceimport.moc"
