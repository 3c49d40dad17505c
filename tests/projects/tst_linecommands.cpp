/*
 * Checks the project line commands: pure functions that compute a pane filter, a reordering, a
 * renumbering, an article merge or an HTML page, and the store calls that write those results into
 * the test database. Each test slot gets a database of its own from init, which cleanup destroys
 * again, so rows inserted by one slot never reach another. Store calls are checked by reading the
 * rows back through the scalar and column helpers. Conflict cases store a plan a second time, or
 * after changing a row, to show that a value no longer matching what was read stops the whole
 * write.
 */
#include "linecommands.h"
#include "lineshtml.h"
#include "panesearch.h"
#include "setstore.h"
#include "testdb.h"

#include <QtTest>

// Registering QList<OrderChange> as a metatype lets moveLine_data use it as a QTest data column
// and lets QFETCH read it back.
Q_DECLARE_METATYPE(QList<OrderChange>)

// The line commands' arithmetic, the pane's condition, the sets and the HTML page, against the
// database where they write.
class TestLineCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    // Valid only between init and cleanup, while t holds a database.
    TfrmUniversal &db() { return t->db(); }
    QVariant scalar(const QString &sql) { return db().scalar(sql); }
    // Returns the first column of each result row as text, with SQL NULL spelled "NULL" so that it
    // stays distinct from an empty string; a failed statement gives an empty list.
    QStringList column(const QString &sql)
    {
        QStringList out;
        QSqlQuery q;
        if (db().exec(q, sql))
            while (q.next())
                out << (q.value(0).isNull() ? QStringLiteral("NULL") : q.value(0).toString());
        return out;
    }

private Q_SLOTS:
    // A fresh database for every slot keeps the rows inserted by one test out of the next.
    void init()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
    }
    // Destroys the slot's database before the next init builds a new one.
    void cleanup() { t.reset(); }

    // The category list is fixed at "5,7,9" by the test itself; the rows show that a blank search
    // adds nothing, the search text is trimmed with quotes doubled, the manufacturer is kept
    // untrimmed, and the parts are joined by AND in the order search, kind, developer.
    void paneCondition_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("onlyCategory");
        QTest::addColumn<QString>("developer");
        QTest::addColumn<QString>("condition");
        const auto row = [](const char *name, const char *search, bool category, const char *developer, const char *condition) {
            QTest::newRow(name) << QString::fromUtf8(search) << category << QString::fromUtf8(developer)
                                << QString::fromUtf8(condition);
        };
        row("two blanks search nothing", "  ", false, "", "");
        row("two blanks in a category", "  ", true, "", "`kind` IN (5,7,9)");
        row("category and manufacturer", "", true, "Philips", "`kind` IN (5,7,9) AND `developer`='Philips'");
        row("text trimmed, quote doubled", " O'Neil ", false, "",
            "(`article` LIKE '%O''Neil%' OR `name` LIKE '%O''Neil%' OR `comment` LIKE '%O''Neil%')");
        row("all three", "ЭКГ", true, "Schiller",
            "(`article` LIKE '%ЭКГ%' OR `name` LIKE '%ЭКГ%' OR `comment` LIKE '%ЭКГ%') AND `kind` IN (5,7,9) AND "
            "`developer`='Schiller'");
        row("manufacturer as typed", "", false, " GE ", "`developer`=' GE '");
    }
    void paneCondition()
    {
        QFETCH(QString, search);
        QFETCH(bool, onlyCategory);
        QFETCH(QString, developer);
        QFETCH(QString, condition);
        const PaneFilter f{search, onlyCategory, QStringLiteral("5,7,9"), developer};
        // inlined(db()) renders the condition with its bound values written into the text, so it
        // can be compared as a string.
        QCOMPARE(::paneCondition(f).inlined(db()), condition);
        // The prefix ends with a space and the WHERE part starts with one, so a non-empty
        // condition is expected after two spaces; startsWith allows for whatever the keys query
        // adds after the condition.
        QVERIFY(paneKeysQuery(f).inlined(db()).startsWith(
            QStringLiteral("SELECT `rec_no` FROM `orv_hardware` ") +
            (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition)));
        // The search component gets the same condition.
        const CatalogSearchQuery q = paneSearch(f);
        QCOMPARE(q.text, search.trimmed());
        // kinds is set only when the category switch is on, and developer whenever the
        // manufacturer text is non-empty, even if it is " GE ".
        QCOMPARE(q.kinds.has_value(), onlyCategory);
        QCOMPARE(q.developer.has_value(), !developer.isEmpty());
    }

    void moveLine_data()
    {
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QVariant>("second");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QList<OrderChange>>("changes");
        // A null QVariant stands for a line with no stored order value.
        const QVariant empty;
        QTest::newRow("3 and 3, down") << QVariant(3) << QVariant(3) << 0 << false
                                       << QList<OrderChange>{{2, 3, 3}, {1, 3, 4}};
        QTest::newRow("3 and 3, up") << QVariant(3) << QVariant(3) << 1 << true
                                     << QList<OrderChange>{{1, 3, 3}, {2, 3, 2}};
        QTest::newRow("values swap") << QVariant(2) << QVariant(5) << 1 << true << QList<OrderChange>{{1, 2, 5}, {2, 5, 2}};
        // Empty order values compute as 0 and 1 but keep the null they were read as, which is what
        // storeOrder later compares against.
        QTest::newRow("empty counts as 0") << empty << empty << 0 << false << QList<OrderChange>{{2, empty, 0}, {1, empty, 1}};
        // A move off either end yields no changes at all.
        QTest::newRow("first cannot go up") << QVariant(1) << QVariant(2) << 0 << true << QList<OrderChange>{};
        QTest::newRow("last cannot go down") << QVariant(1) << QVariant(2) << 1 << false << QList<OrderChange>{};
    }
    void moveLine()
    {
        QFETCH(QVariant, first);
        QFETCH(QVariant, second);
        QFETCH(int, row);
        QFETCH(bool, up);
        QFETCH(QList<OrderChange>, changes);
        // Only rec_no and the order value matter to moveLine; the remaining LineRef fields stay
        // default.
        const QList<LineRef> lines{{1, first, {}, {}, {}}, {2, second, {}, {}, {}}};
        QCOMPARE(::moveLine(lines, row, up), changes);

        // Stored over the values read; a value changed elsewhere meanwhile stops the move whole.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`rec_no`,`project_no`,`orderby`) VALUES "
                                            "(1,1,:a),(2,1,:b)"),
                             {{QStringLiteral("a"), first}, {QStringLiteral("b"), second}}) == 2);
        // With the rows holding the values read, each change is written, so every row now holds
        // its after value; an empty change list stores nothing and still succeeds.
        QVERIFY(storeOrder(db(), changes).ok());
        for (const OrderChange &c : changes)
            QCOMPARE(scalar(QStringLiteral("SELECT `orderby` FROM `orv_projecthardware` WHERE `rec_no`=%1").arg(c.rec_no)).toInt(),
                     c.after);
        // Replaying the same changes finds at least one row no longer at its before value, so the
        // store reports Conflict and the first row keeps the value written by the first store.
        if (!changes.isEmpty()) {
            QCOMPARE(storeOrder(db(), changes).status(), StoreStatus::Conflict);
            QCOMPARE(scalar(QStringLiteral("SELECT `orderby` FROM `orv_projecthardware` WHERE `rec_no`=%1")
                                .arg(changes.first().rec_no))
                         .toInt(),
                     changes.first().after);
        }
    }

    void sequenceNumbersFromTwo()
    {
        const QList<LineRef> lines{{10, 5, {}, {}, {}}, {11, QVariant(), {}, {}, {}}, {12, 1, {}, {}, {}}};
        QCOMPARE(sequenceOrder(lines, {12, 10, 11}),
                 (QList<OrderChange>{{10, 5, 3}, {11, QVariant(), 4}, {12, 1, 2}}));
    }

    void joinByArticle()
    {
        const QVariant empty;
        // A at 0, 2, 4; "a" differs in case; lines without an article stay apart.
        const QList<LineRef> lines{{1, {}, "A", 2, {}}, {2, {}, "B", 1, {}}, {3, {}, "A", 3, {}}, {4, {}, "a", 1, {}},
                                   {5, {}, "A", empty, {}}, {6, {}, "", 1, {}}, {7, {}, "", 4, {}}};
        // The three "A" lines collapse into rec 1, the first by position. Rec 4 stays apart
        // because "a" differs in case and has no partner, and the two lines with an empty article
        // are never merged with each other.
        const JoinPlan plan = ::joinByArticle(lines);
        QCOMPARE(plan.survivors.size(), 1);
        QCOMPARE(plan.survivors.first().rec_no, 1);
        QCOMPARE(plan.survivors.first().after, 2 + 3 + 1); // an empty count is the 1 the grid prices
        QCOMPARE(plan.removed.size(), 2);
        // The removed lines are listed from the last position back: rec 5 before rec 3.
        QCOMPARE(plan.removed.at(0).rec_no, 5);
        QCOMPARE(plan.removed.at(1).rec_no, 3);
        // With no repeated article the plan is empty.
        QVERIFY(::joinByArticle({{1, {}, "A", 1, {}}, {2, {}, "B", 1, {}}}).isEmpty());
    }

    // Adding an item: its columns, the characteristics as text, set 0; adding twice and merging
    // leaves the first line with the sum.
    void addTwiceAndJoin()
    {
        // Catalogue item 7 supplies every column the new project line copies; its discount of 12.5
        // becomes the line's buydiscount.
        QVERIFY(db().execute(QStringLiteral(
                    "INSERT INTO `orv_hardware` (`rec_no`,`kind`,`article`,`name`,`comment`,`price`,`valuta`,`file`,`developer`,"
                    "`imagepath`,`discount`,`kinddesc`,`modules`) VALUES (7,1,'ECG-1','Электрокардиограф','3 канала',"
                    "1234.56,'EUR','F.PDF','Schiller','P.JPG',12.5,'ЭКГ',2)")) == 1);
        // Attachments belong to item 7 except "C", which belongs to 8 and must not reach the
        // line's details.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_attachment` (`parent`,`name`,`content`) VALUES "
                                            "(7,'A','a'),(7,'B','b'),(8,'C','c')")) == 3);
        // Adds item 7 to project 3. The expected row has set 0, salediscount 0, count 1 and a NULL
        // orderby, shown as "-" through IFNULL.
        const StoreResult<int> first = addCatalogueLine(db(), 3, 7);
        QVERIFY(first);
        QCOMPARE(column(QStringLiteral("SELECT CONCAT_WS('|',`project_no`,`system_no`,`article`,`name`,`comment`,`price`,"
                                       "`valuta`,`file`,`developer`,`imagepath`,`buydiscount`,`salediscount`,`count`,"
                                       "`kinddesc`,IFNULL(`orderby`,'-')) FROM `orv_projecthardware`")),
                 QStringList{"3|0|ECG-1|Электрокардиограф|3 канала|1234.56|EUR|F.PDF|Schiller|P.JPG|12.50|0.00|1|ЭКГ|-"});
        // Each attachment of the item becomes "name: content" followed by CRLF, in the order A
        // then B.
        QCOMPARE(scalar(QStringLiteral("SELECT `details` FROM `orv_projecthardware`")).toString(),
                 QStringLiteral("A: a\r\nB: b\r\n"));
        QVERIFY(addCatalogueLine(db(), 3, 7));
        // Item 99 does not exist, so the add reports Conflict instead of writing a line.
        QCOMPARE(addCatalogueLine(db(), 3, 99).status(), StoreStatus::Conflict); // gone meanwhile

        const StoreResult<QList<LineRef>> lines = readLineRefs(db(), 3);
        QVERIFY(lines && lines->size() == 2);
        // Both lines carry article ECG-1, so the merge keeps the first added line, whose id *first
        // returned, with count 1 + 1 = 2, and deletes the second.
        QVERIFY(storeJoin(db(), ::joinByArticle(*lines)).ok());
        QCOMPARE(column(QStringLiteral("SELECT CONCAT(`rec_no`,':',`count`) FROM `orv_projecthardware`")),
                 QStringList{QString::number(*first) + QStringLiteral(":2")});
    }

    // A merge over a count changed elsewhere stops whole.
    void joinConflict()
    {
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`rec_no`,`project_no`,`article`,`count`) VALUES "
                                            "(1,1,'A',1),(2,1,'A',1)")) == 2);
        // The plan is computed from counts 1 and 1; the UPDATE then makes rec 1 differ from what
        // the plan read.
        const JoinPlan plan = ::joinByArticle(*readLineRefs(db(), 1));
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_projecthardware` SET `count`=5 WHERE `rec_no`=1")) == 1);
        QCOMPARE(storeJoin(db(), plan).status(), StoreStatus::Conflict);
        // Rec 1 keeps the 5 written elsewhere and rec 2 still exists with 1, so neither the new
        // sum nor the delete was applied.
        QCOMPARE(column(QStringLiteral("SELECT `count` FROM `orv_projecthardware` ORDER BY `rec_no`")), (QStringList{"5", "1"}));
    }

    void htmlShowsTextNotMarkup()
    {
        // The title and the single cell both hold characters that HTML treats as markup: "<", "&"
        // and the double quote.
        const QString page = linesHtmlPage(QStringLiteral("Проект: 1<2"), {QStringLiteral("Наименование")},
                                           {{QStringLiteral("<b>&\"")}});
        QVERIFY(page.startsWith(QStringLiteral("<html><head><title>Проект: 1&lt;2</title>\n<style type=text/css>\n")));
        QVERIFY(page.contains(QStringLiteral("<td>&lt;b&gt;&amp;&quot;</td>")));
        // No raw "<b>" anywhere shows that the cell text was escaped rather than inserted as a
        // tag.
        QVERIFY(!page.contains(QStringLiteral("<b>")));
        QVERIFY(page.trimmed().endsWith(QStringLiteral("</body></html>")));
    }

    void exportAndImportSets()
    {
        // Project 1 holds M-1 at order 2 and K-2 at order 1, the latter with a 900-character name;
        // project 2 holds one line of its own, S-3 at order 7.
        QVERIFY(db().execute(QStringLiteral(
                    "INSERT INTO `orv_projecthardware` (`rec_no`,`project_no`,`orderby`,`name`,`article`,`price`,`valuta`,`count`,"
                    "`salediscount`,`buydiscount`,`modules`,`details`) VALUES (1,1,2,'Монитор','M-1',100,'USD',2,10,30,1,'x'),"
                    "(2,1,1,:long,'K-2',5.5,'RUB',3,5,5,NULL,NULL),(3,2,7,'Своя строка','S-3',1,'RUB',1,0,0,NULL,NULL)"),
                             {{QStringLiteral("long"), QString(900, QChar(u'ж'))}}) == 3);
        // An empty project makes an empty set.
        const StoreResult<int> empty = exportToNewSystem(db(), 99, QStringLiteral("Пустой"));
        // Project 99 has no lines, yet a set named "Пустой" is still created, with no detail rows.
        QVERIFY(empty.ok());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_systemsdetail` WHERE `system_no`=%1").arg(*empty)).toInt(), 0);
        // The name is taken exactly: the same is refused, another case is a new set.
        const StoreResult<int> used = exportToNewSystem(db(), 1, QStringLiteral("Пустой"));
        // The same name again is refused with the name-in-use text, while the lower-case form is
        // accepted and creates a second set.
        QCOMPARE(used.status(), StoreStatus::Refused);
        QCOMPARE(used.errorText(), systemNameUsedText());
        const StoreResult<int> made = exportToNewSystem(db(), 1, QStringLiteral("пустой"));
        QVERIFY(made.ok());
        // The set's id is held in a small local struct and used from here on.
        const struct { int rec_no; } set{*made};
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_systems`")).toInt(), 2);
        // The project's order, a long name whole; a second export doubles the lines.
        QCOMPARE(column(QStringLiteral("SELECT `article` FROM `orv_systemsdetail` ORDER BY `rec_no`")), (QStringList{"K-2", "M-1"}));
        QCOMPARE(scalar(QStringLiteral("SELECT CHAR_LENGTH(`name`) FROM `orv_systemsdetail` WHERE `article`='K-2'")).toInt(), 900);
        // Exporting into the same set appends the project's two lines again, giving four.
        QVERIFY(exportToSystem(db(), 1, set.rec_no).ok());
        QCOMPARE(readSystemLines(db(), set.rec_no)->size(), 4);

        // Brought into project 2: after its own line, without discounts.
        QCOMPARE(importSystem(db(), set.rec_no, 2).valueOr(-1), 4);
        // Imported lines are numbered after the project's highest order 7, as 8 through 11, carry
        // the set's id in system_no, keep price, currency and count, and have both discounts at 0
        // and no details.
        QCOMPARE(column(QStringLiteral("SELECT CONCAT_WS('|',`article`,`orderby`,`price`,`valuta`,`count`,`salediscount`,"
                                       "`buydiscount`,`system_no`,IFNULL(`details`,'-')) FROM `orv_projecthardware` "
                                       "WHERE `project_no`=2 ORDER BY `orderby`,`rec_no`")),
                 (QStringList{"S-3|7|1.00|RUB|1|0.00|0.00|-", "K-2|8|5.50|RUB|3|0.00|0.00|" + QString::number(set.rec_no) + "|-",
                              "M-1|9|100.00|USD|2|0.00|0.00|" + QString::number(set.rec_no) + "|-",
                              "K-2|10|5.50|RUB|3|0.00|0.00|" + QString::number(set.rec_no) + "|-",
                              "M-1|11|100.00|USD|2|0.00|0.00|" + QString::number(set.rec_no) + "|-"}));

        // Deleting a line, then the set with its lines.
        const int line = readSystemLines(db(), set.rec_no)->first().rec_no;
        // Deleting one detail line leaves three in the set.
        QVERIFY(deleteSystemLine(db(), line).ok());
        QCOMPARE(readSystemLines(db(), set.rec_no)->size(), 3);
        // Deleting the set also removes its remaining detail rows, leaving only the empty set
        // created first.
        QVERIFY(deleteSystem(db(), set.rec_no).ok());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_systemsdetail`")).toInt(), 0);
        QCOMPARE(readSystems(db())->size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLineCommands)
#include "tst_linecommands.moc"
