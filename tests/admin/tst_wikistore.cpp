#include "frmuniversal.h"
#include "testdb.h"
#include "wikistore.h"

#include <QtTest>

// The knowledge base's statements against the real server, and the choice of the article shown
// after a delete.
class TestWikiStore : public QObject
{
    Q_OBJECT

    // 1 ─┬─ 2 ── 4 ── 6
    //    └─ 3
    // 5
    // 7 (its parent 99 is gone: it stands at the top)
    static QList<WikiNode> tree()
    {
        return {{1, 0, QStringLiteral("Проекты")}, {2, 1, QStringLiteral("КП")},      {3, 1, QStringLiteral("Торги")},
                {4, 2, QStringLiteral("Скидки")},  {5, 0, QStringLiteral("Сервис")},  {6, 4, QStringLiteral("Наценка")},
                {7, 99, QStringLiteral("Сирота")}};
    }

private Q_SLOTS:
    void selectionAfterDelete_data()
    {
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("selected");
        QTest::newRow("the next at its level") << 2 << 3;
        QTest::newRow("the previous when it was the last") << 3 << 2;
        QTest::newRow("the parent when it was the only child") << 4 << 2;
        QTest::newRow("top level: next") << 1 << 5;
        QTest::newRow("top level: an orphan counts as top level") << 5 << 7;
        QTest::newRow("top level, the last") << 7 << 5;
        QTest::newRow("unknown") << 42 << 0;
    }
    void selectionAfterDelete()
    {
        QFETCH(int, deleted);
        QFETCH(int, selected);
        QCOMPARE(wikiSelectionAfterDelete(tree(), deleted), selected);
        QCOMPARE(wikiSelectionAfterDelete({{1, 0, QStringLiteral("одна")}}, 1), 0);
    }

    void subtree()
    {
        QCOMPARE(wikiSubtree(tree(), 1), (QList<int>{1, 2, 3, 4, 6}));
        QCOMPARE(wikiSubtree(tree(), 5), QList<int>{5});
        QCOMPARE(wikiSubtree(tree(), 42), QList<int>{});
        // A cycle in the data ends the walk.
        QCOMPARE(wikiSubtree({{1, 2, QString()}, {2, 1, QString()}}, 1), (QList<int>{1, 2}));
    }

    void statements()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        TfrmUniversal &db = t.db();
        QVERIFY(db.execute(QStringLiteral("INSERT INTO `orv_wiki` (`rec_no`,`parent`,`name`,`rtf`) VALUES "
                                          "(1,0,'Проекты',''),(2,1,'КП',''),(3,1,'Торги',''),(4,2,'Скидки',''),"
                                          "(5,0,'Сервис','{\\\\rtf1 x}'),(6,4,'Наценка','')")) == 6);
        const StoreResult<QList<WikiNode>> nodes = readWikiTree(db);
        QVERIFY(nodes);
        QCOMPARE(nodes->size(), 6);
        QCOMPARE(nodes->at(3), (WikiNode{4, 2, QStringLiteral("Скидки")}));
        QCOMPARE(wikiText(db, 5).valueOr({}), QStringLiteral("{\\rtf1 x}"));

        // Deleting an article deletes its children and their descendants, nothing else.
        QCOMPARE(deleteWikiSubtree(db, 2).valueOr(-1), 3);
        QCOMPARE(db.scalar(QStringLiteral("SELECT GROUP_CONCAT(`rec_no` ORDER BY `rec_no`) FROM `orv_wiki`")).toString(),
                 QStringLiteral("1,3,5"));

        // A new article under no article stands at the top.
        const StoreResult<int> added = addWikiArticle(db, QStringLiteral("Новая"), -1);
        QVERIFY(added && *added > 6);
        QCOMPARE(db.scalar(QStringLiteral("SELECT `parent` FROM `orv_wiki` WHERE `rec_no`=%1").arg(*added)).toInt(), 0);
        QVERIFY(renameWikiArticle(db, *added, QStringLiteral("Переименована")).ok());

        // A text stored into an article another workstation deleted meanwhile goes nowhere else.
        QVERIFY(storeWikiText(db, 3, QStringLiteral("{\\rtf1 y}")).ok());
        auto other = t.secondConnection();
        QVERIFY(other->execute(QStringLiteral("DELETE FROM `orv_wiki` WHERE `rec_no`=3")) == 1);
        QCOMPARE(storeWikiText(db, 3, QStringLiteral("{\\rtf1 z}")).status(), StoreStatus::Conflict);
        QCOMPARE(renameWikiArticle(db, 3, QStringLiteral("x")).status(), StoreStatus::Conflict);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_wiki` WHERE `rtf` LIKE '%z%'")).toInt(), 0);
        QCOMPARE(wikiText(db, 3).status(), StoreStatus::Conflict);
    }
};

QTEST_GUILESS_MAIN(TestWikiStore)
#include "tst_wikistore.moc"
