/*
 * Tests the category-tree and template-parameter store functions against a fresh test database per
 * test slot. init makes a TestDatabase and checks it with REQUIRE_DB, and cleanup drops it, so
 * each slot starts from the seed rows it inserts itself. Tests seed `orv_templates`,
 * `orv_templatesfields` and sometimes `orv_hardware` with raw SQL through exec. They then call one
 * store function and check both its return value and the tables, read back as single GROUP_CONCAT
 * strings. Failure paths are forced by dropping or altering a table partway through a test.
 */
#include "templatestore.h"
#include "testdb.h"

#include <QtTest>

class TestTemplateStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    TfrmUniversal &db() { return t->db(); }
    int exec(const QString &sql) { return db().execute(sql); }
    // Returns the first value of the query as text, so a whole table can be compared as one
    // string.
    QString rows(const QString &sql) { return db().scalar(sql).toString(); }
    // Gives every category as "rec_no:parent" in rec_no order; for example, rows (1,0),(6,0),(7,6)
    // give "1:0,6:0,7:6". Comparing this string shows exactly which rows a call removed or
    // re-parented.
    QString categoryRows()
    {
        return rows(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(`rec_no`,':',`parent`) ORDER BY `rec_no`) "
                                   "FROM `orv_templates`"));
    }

private Q_SLOTS:
    void init()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
    }
    void cleanup() { t.reset(); }

    // Pins the exact SQL text. The two templateFieldsQuery forms differ only in whether `parent`
    // is backquoted, so each form is checked separately.
    void statementTexts()
    {
        QCOMPARE(categoriesQuery(false), QStringLiteral("SELECT * FROM `orv_templates`;"));
        QCOMPARE(categoriesQuery(true), QStringLiteral("SELECT * FROM `orv_templates` ORDER BY `name`;"));
        QCOMPARE(templateFieldsQuery(12),
                 QStringLiteral("SELECT * FROM `orv_templatesfields` WHERE `parent`=12;"));
        QCOMPARE(templateFieldsQuery(12, true),
                 QStringLiteral("SELECT * FROM `orv_templatesfields` WHERE parent=12;"));
        QCOMPARE(childrenQuery(5), QStringLiteral("SELECT `rec_no` FROM `orv_templates` WHERE `parent`=5;"));
    }

    // The base tree is 5 over 7 and 9, 7 over 11, and 9 over 12. The list is built by writing all
    // of a node's children and then walking into each child in turn. With 13 under 11, root 5
    // gives 5, then 7 and 9, then 11 and 13 from 7's branch, then 12 from 9's. A root that does
    // not exist still lists itself, and the cycle 20↔21 stops after each node appears once.
    void descendantList_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<int>("root");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole tree") << QString() << 5 << QStringLiteral("5,7,9,11,12");
        QTest::newRow("leaf") << QString() << 12 << QStringLiteral("12");
        QTest::newRow("inner node") << QString() << 7 << QStringLiteral("7,11");
        QTest::newRow("no such category") << QString() << 99 << QStringLiteral("99");
        // A child's own children come before the next child's: not level by level.
        QTest::newRow("grandchild before cousin")
            << QStringLiteral("(13,'F',11)") << 5 << QStringLiteral("5,7,9,11,13,12");
        QTest::newRow("cycle in the data ends")
            << QStringLiteral("(20,'X',21),(21,'Y',20)") << 20 << QStringLiteral("20,21");
    }
    // Extra rows are appended to the base tree, so each data row adds only what its case needs.
    void descendantList()
    {
        QFETCH(QString, extra);
        QFETCH(int, root);
        QFETCH(QString, expected);
        QString values = QStringLiteral("(5,'A',0),(7,'B',5),(9,'C',5),(11,'D',7),(12,'E',9)");
        if (!extra.isEmpty())
            values += QLatin1Char(',') + extra;
        // The seed insert must report affected rows, or the expected lists would be checked
        // against an empty table.
        QVERIFY(exec(QStringLiteral("INSERT INTO `orv_templates` (`rec_no`,`name`,`parent`) VALUES ") +
                     values) > 0);
        QCOMPARE(templateList(db(), root), expected);
    }

    void readAndAdd()
    {
        // Reading an empty table must give an empty list rather than a failure. The sentinel with
        // rec_no -1 in valueOr would show up if it failed.
        QCOMPARE(readCategories(db(), false).valueOr(QList<Category>{{-1, {}, 0}}), QList<Category>());
        // The name goes in as typed: quotes, backslashes, blanks, nothing trimmed.
        const QString name = QStringLiteral(" O'Brien \\ 'x' ");
        // The negative parent -3 is read back as 0 below.
        const auto first = addCategory(db(), name, -3);
        QVERIFY(first);
        const auto child = addCategory(db(), QString(), *first);
        QVERIFY(child);
        QVERIFY(*child > *first);
        const auto read = readCategories(db(), true);
        QVERIFY(read);
        // The order is by name, so the empty name of the child sorts before " O'Brien...", which
        // starts with a blank.
        QCOMPARE(*read, (QList<Category>{{*child, QString(), *first}, {*first, name, 0}}));
        QVERIFY(renameCategory(db(), *child, QStringLiteral("Новое")).ok());
        QCOMPARE(rows(QStringLiteral("SELECT `name` FROM `orv_templates` WHERE `rec_no`=%1").arg(*child)),
                 QStringLiteral("Новое"));
        QCOMPARE(renameCategory(db(), 999, QStringLiteral("x")).status(), StoreStatus::Conflict); // gone elsewhere

        // With the table gone, both reading and adding must report failure instead of returning
        // values.
        exec(QStringLiteral("DROP TABLE `orv_templates`"));
        QVERIFY(!readCategories(db(), false));
        QVERIFY(!addCategory(db(), QStringLiteral("x"), 0));
    }

    void deleteRemovesWholeBranchOnly()
    {
        // Category 2 heads the branch 2, 3, 4 and 5 (3 and 5 under 2, 4 under 3). Deleting it must
        // return 4 and leave 1, 6 and 7.
        QVERIFY(exec(QStringLiteral(
                    "INSERT INTO `orv_templates` (`rec_no`,`name`,`parent`) VALUES "
                    "(1,'a',0),(2,'b',1),(3,'c',2),(4,'d',3),(5,'e',2),(6,'other',0),(7,'o2',6)")) > 0);
        QVERIFY(exec(QStringLiteral("INSERT INTO `orv_templatesfields` (`parent`,`kind`,`name`) VALUES "
                                    "(2,'TEXT','p2'),(4,'TEXT','p4'),(6,'TEXT','p6')")) > 0);
        QVERIFY(exec(QStringLiteral(
                    "INSERT INTO `orv_hardware` (`kind`,`name`) VALUES (3,'item3'),(7,'item7')")) > 0);

        QCOMPARE(deleteCategoryTree(db(), 2).valueOr(-1), 4);
        QCOMPARE(categoryRows(), QStringLiteral("1:0,6:0,7:6"));
        // Parameters and hardware that point at deleted categories stay in place: the delete
        // removes category rows only.
        QCOMPARE(
            rows(QStringLiteral("SELECT GROUP_CONCAT(`name` ORDER BY `rec_no`) FROM `orv_templatesfields`")),
            QStringLiteral("p2,p4,p6"));
        QCOMPARE(rows(QStringLiteral("SELECT GROUP_CONCAT(`kind` ORDER BY `rec_no`) FROM `orv_hardware`")),
                 QStringLiteral("3,7"));

        QCOMPARE(deleteCategoryTree(db(), 1).valueOr(-1), 1); // a leaf
        QCOMPARE(categoryRows(), QStringLiteral("6:0,7:6"));
    }

    // Moving 1 under its grandchild 3 or under itself must be refused and must leave the table as
    // it was.
    void moveRefusesOwnBranch()
    {
        QVERIFY(exec(QStringLiteral("INSERT INTO `orv_templates` (`rec_no`,`name`,`parent`) VALUES "
                                    "(1,'a',0),(2,'b',1),(3,'c',2),(4,'d',0)")) > 0);
        QCOMPARE(moveCategory(db(), 1, 3).status(), StoreStatus::Refused);
        QCOMPARE(moveCategory(db(), 1, 1).status(), StoreStatus::Refused);
        QCOMPARE(categoryRows(), QStringLiteral("1:0,2:1,3:2,4:0"));
        QVERIFY(moveCategory(db(), 2, 4).ok());
        // Once 2 sits under 4, 3 is no longer below 1, so the same move now succeeds.
        QVERIFY(moveCategory(db(), 1, 3).ok()); // no longer below 1
        // Parent -1 is stored as 0, as the "4:0" in the next check shows.
        QVERIFY(moveCategory(db(), 4, -1).ok());
        QCOMPARE(categoryRows(), QStringLiteral("1:3,2:4,3:2,4:0"));
        QCOMPARE(moveCategory(db(), 50, 0).status(), StoreStatus::Conflict); // gone
    }

    // Category 1 holds one INT field, 10. The added field is read back with kind TEXT, second in
    // the list for that category.
    void parameters()
    {
        QVERIFY(exec(QStringLiteral("INSERT INTO `orv_templates` (`rec_no`,`name`,`parent`) VALUES "
                                    "(1,'a',0),(2,'b',0)")) > 0);
        QVERIFY(exec(QStringLiteral(
                    "INSERT INTO `orv_templatesfields` "
                    "(`rec_no`,`parent`,`kind`,`name`,`description`,`defaultvalue`,`defaultvalues`)"
                    " VALUES (10,1,'INT','Вес','кг','5','5\r\n10')")) > 0);
        const TemplateFieldInput input{QStringLiteral("Мощность"), QStringLiteral("O'Brien \\"),
                                       QStringLiteral("100 Вт\r\n200 Вт"), QStringLiteral("100 Вт")};
        const auto added = addTemplateField(db(), 1, input);
        QVERIFY(added);

        auto fields = readTemplateFields(db(), 1);
        QVERIFY(fields);
        QCOMPARE(fields->size(), 2);
        QCOMPARE(fields->at(1).rec_no, *added);
        QCOMPARE(fields->at(1).kind, QStringLiteral("TEXT"));
        QCOMPARE(fields->at(1).description, input.description);
        QCOMPARE(fields->at(1).defaultvalues, input.defaultvalues);
        // Reading an empty category gives an empty list rather than a failure; the one-element
        // fallback would make the size 1.
        QCOMPARE(readTemplateFields(db(), 2, true).valueOr(QList<TemplateField>{{}}).size(), 0);

        const QList<ParameterTemplate> forItems = parameterTemplates(db(), 1);
        QCOMPARE(forItems.size(), 2);
        QCOMPARE(forItems.at(0).name, QStringLiteral("Вес"));
        QCOMPARE(forItems.at(0).defaultvalue, QStringLiteral("5"));
        QVERIFY(parameterTemplates(db(), 2).isEmpty()); // parameters are not inherited

        // Edited while category 2 is selected: it moves there and is rewritten as TEXT.
        QVERIFY(editTemplateField(db(), 10, 2,
                                   {QStringLiteral("Вес"), QStringLiteral("г"), QStringLiteral("1\r\n2"),
                                    QStringLiteral("1")})
                     .ok());
        fields = readTemplateFields(db(), 2);
        QVERIFY(fields);
        QCOMPARE(fields->size(), 1);
        QCOMPARE(fields->at(0).parent, 2);
        QCOMPARE(fields->at(0).kind, QStringLiteral("TEXT"));
        QCOMPARE(fields->at(0).description, QStringLiteral("г"));
        QCOMPARE(fields->at(0).defaultvalues, QStringLiteral("1\r\n2"));
        QCOMPARE(editTemplateField(db(), 999, 2, input).status(), StoreStatus::Conflict);

        QVERIFY(deleteTemplateField(db(), 10).ok());
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM `orv_templatesfields`")), QStringLiteral("1"));

        exec(QStringLiteral("DROP TABLE `orv_templatesfields`"));
        QVERIFY(!readTemplateFields(db(), 1));
        // When the fields table is missing, readTemplateFields fails, while parameterTemplates
        // just returns an empty list.
        QVERIFY(parameterTemplates(db(), 1).isEmpty());
    }

    // Source tree: 1 over 2 and 4, and 2 over 3. Only category 1 has unit_sizeimage set, to 300.
    // Category 5 is the target and has one field of its own.
    void copyStructureCopiesBranchWithParameters()
    {
        QVERIFY(exec(QStringLiteral(
                    "INSERT INTO `orv_templates` (`rec_no`,`name`,`parent`,`unit_sizeimage`) VALUES "
                    "(1,'Src',0,300),(2,'Mid',1,NULL),(3,'Leaf',2,NULL),(4,'Leaf2',1,NULL),"
                    "(5,'Dst',0,NULL)")) > 0);
        QVERIFY(exec(QStringLiteral(
                    "INSERT INTO `orv_templatesfields` (`parent`,`kind`,`name`,`defaultvalue`) VALUES "
                    "(1,'TEXT','p1','d1'),(3,'TEXT','p3a','x'),(3,'TEXT','p3b','y'),(5,'TEXT','p5','')")) >
                0);
        QVERIFY(exec(QStringLiteral("INSERT INTO `orv_hardware` (`kind`,`name`) VALUES (1,'i1'),(3,'i3')")) >
                0);

        // Into itself or anything below it: refused, nothing written.
        for (int dst : {1, 2, 3}) {
            QCOMPARE(copyStructure(db(), 1, dst).status(), StoreStatus::Refused);
        }
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM `orv_templates`")), QStringLiteral("5"));

        // Four categories are copied. The new root keeps 300 and hangs under Dst. Fields p1, p3a
        // and p3b are copied, while p5, which belongs to Dst, is not. Hardware rows are not
        // copied.
        QCOMPARE(copyStructure(db(), 1, 5).valueOr(-1), 4);
        // The copy's shape, by name and parent name.
        QCOMPARE(
            rows(QStringLiteral(
                "SELECT GROUP_CONCAT(CONCAT(c.`name`,'<',p.`name`,':',IFNULL(c.`unit_sizeimage`,'-')) "
                "ORDER BY c.`name`) FROM `orv_templates` c JOIN `orv_templates` p ON p.`rec_no`=c.`parent` "
                "WHERE c.`rec_no`>5")),
            QStringLiteral("Leaf<Mid:-,Leaf2<Src:-,Mid<Src:-,Src<Dst:300"));
        QCOMPARE(
            rows(QStringLiteral(
                "SELECT GROUP_CONCAT(CONCAT(f.`name`,'@',c.`name`,'=',f.`defaultvalue`) ORDER BY f.`rec_no`) "
                "FROM `orv_templatesfields` f JOIN `orv_templates` c ON c.`rec_no`=f.`parent` "
                "WHERE c.`rec_no`>5")),
            QStringLiteral("p1@Src=d1,p3a@Leaf=x,p3b@Leaf=y"));
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM `orv_hardware`")), QStringLiteral("2"));
        // The source is untouched.
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM `orv_templatesfields` WHERE `parent`<=5")),
                 QStringLiteral("4"));

        // A leaf copied to the top level.
        QCOMPARE(copyStructure(db(), 3, 0).valueOr(-1), 1);
        QCOMPARE(
            rows(QStringLiteral("SELECT COUNT(*) FROM `orv_templates` WHERE `parent`=0 AND `name`='Leaf'")),
            QStringLiteral("1"));
    }

    void copyStructureFailureLeavesNothing()
    {
        // With `defaultvalues` dropped, copying the parameters fails after the first new category
        // row exists. The table must still show only the three seed rows, so that row must be gone
        // again.
        QVERIFY(exec(QStringLiteral("INSERT INTO `orv_templates` (`rec_no`,`name`,`parent`) VALUES "
                                    "(1,'Src',0),(2,'Mid',1),(5,'Dst',0)")) > 0);
        // The parameter copy fails after the first category row was written.
        QVERIFY(exec(QStringLiteral("ALTER TABLE `orv_templatesfields` DROP COLUMN `defaultvalues`")) >= 0);
        QCOMPARE(copyStructure(db(), 1, 5).status(), StoreStatus::Failed);
        QCOMPARE(categoryRows(), QStringLiteral("1:0,2:1,5:0"));
    }

    void subtreeTolerantOfCycles()
    {
        // Categories 1 and 2 are each other's parent, and 3 hangs under 2. The subtree of 1 must
        // list 1, 2 and 3 once each and then stop.
        QVERIFY(exec(QStringLiteral("INSERT INTO `orv_templates` (`rec_no`,`name`,`parent`) VALUES "
                                    "(1,'a',2),(2,'b',1),(3,'c',2)")) > 0);
        QCOMPARE(categorySubtree(db(), 1).valueOr({}), (QList<int>{1, 2, 3}));
        const QList<Category> all{{1, {}, 2}, {2, {}, 1}, {3, {}, 2}};
        // The same cyclic list in memory: id 3 is found with 1, nothing is found with the missing
        // 7, and 0 is not found with 1.
        QVERIFY(isInSubtree(all, 3, 1));
        QVERIFY(!isInSubtree(all, 3, 7));
        QVERIFY(!isInSubtree(all, 0, 1));
    }
};

QTEST_GUILESS_MAIN(TestTemplateStore)
#include "tst_templatestore.moc"
