/*
 * Runs the hardware catalogue store against a database made fresh for each test slot. init builds
 * a TestDatabase and checks it with REQUIRE_DB, and cleanup releases it, so no slot sees another's
 * rows or triggers. The slots check four areas: the text of the list query built from a
 * HardwareListFilter, an insert/read/update round trip with conflict detection through a second
 * connection, merging of characteristics, and the all-or-nothing saveHardwareItem. A last slot
 * covers listing developers, moving items between kinds and deleting items in bulk.
 */
#include "hardwarefields.h"
#include "hardwarestore.h"
#include "testdb.h"

#include <QtTest>

class TestHardwareStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    // Shorthands over the current TestDatabase, valid only between init and cleanup.
    TfrmUniversal &db() { return t->db(); }
    QVariant scalar(const QString &sql) { return db().scalar(sql); }

private Q_SLOTS:
    void init()
    {
        // A new database per slot is what lets moveAndDelete insert fixed keys 1 to 5 and lets
        // saveFailingHalfwayLeavesTheItem expect a row count of exactly 1.
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
    }
    void cleanup() { t.reset(); }

    void listQueryText()
    {
        HardwareListFilter f;
        f.selectedCategory = false;
        // With no category, search or developer there is no WHERE clause at all, yet the expected
        // text keeps a trailing space, so the builder's spacing is pinned exactly.
        QCOMPARE(hardwareKeysQuery(f).inlined(db()), QStringLiteral("SELECT `rec_no` FROM `orv_hardware` "));
        f.search = QStringLiteral("O'Neil");
        f.selectedCategory = true;
        f.category = 5;
        f.developer = QStringLiteral("Mindray");
        // The values travel bound; the text as a person reads it is the statement of the list.
        const SqlStatement s = hardwareKeysQuery(f, hardwareListSpec().orderBy(1, true));
        // s.sql holds placeholders, and only inlined() puts the values in, doubling the quote as
        // O''Neil.
        QVERIFY(!s.sql.contains(QStringLiteral("O'Neil")));
        QCOMPARE(s.inlined(db()),
                 QStringLiteral("SELECT `rec_no` FROM `orv_hardware`  WHERE (`article` LIKE '%O''Neil%' OR `name` LIKE '%O''Neil%'"
                                " OR `developer` LIKE '%O''Neil%' OR `comment` LIKE '%O''Neil%') AND  `kind`=5 AND "
                                "`developer`='Mindray' ORDER BY `name` DESC"));
        f.search.clear();
        f.developer.clear();
        // Clearing search and developer drops their conditions and leaves the kind condition
        // alone.
        QCOMPARE(hardwareKeysQuery(f).inlined(db()), QStringLiteral("SELECT `rec_no` FROM `orv_hardware`  WHERE  `kind`=5"));
        // Only the list's own columns order it.
        QCOMPARE(hardwareListSpec().orderBy(99, false), QString());
    }

    void writesAndCharacteristics()
    {
        HardwareFields f;
        // The spaces around the article are trimmed on insert, as checked on the row read back
        // below.
        f.article = QStringLiteral(" MR-1 ");
        f.name = QStringLiteral("Монитор");
        f.developer = QStringLiteral("Mindray");
        // The price comes back as the text "1234567.89" rather than a double, so the comparison
        // shows no rounding.
        f.price = 1234567.89;
        f.pricebuy = 1000000;
        f.discount = 19;
        f.valuta = QStringLiteral("USD");
        f.details = QStringLiteral("Прикроватный");
        f.nds = 20;
        f.lastupdate = QDate(2024, 2, 1);
        const StoreResult<int> inserted = insertHardware(db(), 3, f);
        // StoreResult tests true on success and dereferences to the new key; errorText() turns a
        // failure into the test message.
        QVERIFY2(inserted, qPrintable(inserted.errorText()));
        const int n = *inserted;
        const auto row = hardwareRow(db(), n);
        QVERIFY(row);
        QCOMPARE(row->article, QStringLiteral("MR-1"));
        QCOMPARE(row->price, QStringLiteral("1234567.89"));
        QCOMPARE(row->details, f.details);
        QCOMPARE(row->nds, 20);
        QCOMPARE(row->lastupdate, f.lastupdate);

        // Existing names take the value, new named rows are added, unnamed ones are skipped.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_attachment` (`parent`,`name`,`content`) VALUES "
                                            "(%1,'Вес','5 кг'),(%1,'Цвет','белый')").arg(n)) == 2);
        const QList<Characteristic> rows = {{QStringLiteral("Вес"), QStringLiteral("6 кг")},
                                            {QStringLiteral("Питание"), QStringLiteral("220 В")},
                                            {QString(), QStringLiteral("пусто")}};
        // Saving updates 'Вес' to 6 кг, adds 'Питание' and skips the unnamed row. Deleting the
        // missing ones then removes 'Цвет', which is not in rows, so two characteristics remain.
        QVERIFY(saveCharacteristics(db(), n, rows).ok());
        QVERIFY(deleteMissingCharacteristics(db(), n, rows).ok());
        QCOMPARE(loadCharacteristics(db(), n).valueOr({}),
                 (QList<Characteristic>{{QStringLiteral("Вес"), QStringLiteral("6 кг")},
                                        {QStringLiteral("Питание"), QStringLiteral("220 В")}}));

        // An item changed elsewhere while the dialog was open is not overwritten.
        auto other = t->secondConnection();
        // The other connection changes the stored price, so the snapshot in *row no longer matches
        // the stored item.
        QCOMPARE(other->execute(QStringLiteral("UPDATE `orv_hardware` SET `price`=1 WHERE `rec_no`=%1").arg(n)), 1);
        f.name = QStringLiteral("Монитор 2");
        // Given a stale snapshot, updateHardware reports Conflict and writes nothing, and the name
        // stays as it was.
        QCOMPARE(updateHardware(db(), *row, 3, f).status(), StoreStatus::Conflict);
        QCOMPARE(scalar(QStringLiteral("SELECT `name` FROM `orv_hardware`")).toString(), QStringLiteral("Монитор"));
        // A snapshot read after the change matches, so the same fields now save.
        QVERIFY(updateHardware(db(), *hardwareRow(db(), n), 3, f).ok());
        QCOMPARE(scalar(QStringLiteral("SELECT `name` FROM `orv_hardware`")).toString(), QStringLiteral("Монитор 2"));

        QVERIFY(setHardwarePictures(db(), n, QStringLiteral("A.jpg"), QStringLiteral("B.jpg")).ok());
        // setHardwareFile takes a list of keys and gives each the same file name.
        QVERIFY(setHardwareFile(db(), {n}, QStringLiteral("C.pdf")).ok());
        QCOMPARE(hardwareRow(db(), n)->file, QStringLiteral("C.pdf"));
    }

    // An item is stored with its characteristics and picture whole or not at all.
    void saveFailingHalfwayLeavesTheItem()
    {
        HardwareFields f;
        f.article = QStringLiteral("A-1");
        f.name = QStringLiteral("Монитор");
        f.valuta = QStringLiteral("USD");
        int n = 0;
        // No existing row means a new item, and its key comes back through n.
        QVERIFY(saveHardwareItem(db(), std::nullopt, {3, &f, {{QStringLiteral("Вес"), QStringLiteral("5 кг")}}}, &n).ok());
        QVERIFY(n > 0);
        const StoreResult<HardwareRow> before = hardwareRow(db(), n);
        QVERIFY(before);
        // Name, price and every characteristic pair are packed into one string, so a single
        // comparison covers the item and its attachments together.
        const auto stored = [this, n] {
            return scalar(QStringLiteral("SELECT CONCAT(`name`,'|',`price`,'|',(SELECT GROUP_CONCAT(CONCAT(`name`,'=',`content`)) "
                                         "FROM `orv_attachment` WHERE `parent`=%1)) FROM `orv_hardware` WHERE `rec_no`=%1")
                              .arg(n))
                .toString();
        };
        const QString was = stored();
        // The trigger refuses inserting a characteristic named 'Цвет', so the second save fails
        // partway.
        QVERIFY(db().execute(QStringLiteral("CREATE TRIGGER `no_colour` BEFORE INSERT ON `orv_attachment` FOR EACH ROW "
                                            "IF NEW.`name`='Цвет' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='нет'; END IF")) >= 0);
        f.name = QStringLiteral("Монитор 2");
        f.price = 100;
        const StoreResult<> w = saveHardwareItem(
            db(), before.toOptional(), {3, &f, {{QStringLiteral("Вес"), QStringLiteral("6 кг")}, {QStringLiteral("Цвет"), QStringLiteral("белый")}}});
        QCOMPARE(w.status(), StoreStatus::Failed);
        // An unchanged string shows that the name, price and the 'Вес' update were all rolled
        // back.
        QCOMPARE(stored(), was);
        // A new item that fails the same way is not made at all.
        QVERIFY(!saveHardwareItem(db(), std::nullopt, {3, &f, {{QStringLiteral("Цвет"), QStringLiteral("белый")}}}).ok());
        // Only the item from the first save exists, so the failed new item left no row.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_hardware`")).toInt(), 1);
    }

    void moveAndDelete()
    {
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_hardware` (`rec_no`,`kind`,`name`,`developer`) VALUES "
                                            "(1,1,'a','X'),(2,1,'b',' '),(3,1,'c','Y'),(4,1,'d','X'),(5,2,'e',NULL)")) == 5);
        // X is listed once, and the blank developer of row 2 and the NULL of row 5 are left out.
        QCOMPARE(hardwareDevelopers(db()).valueOr({}), (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
        // moveHardware returns how many items it moved: 2 here.
        QCOMPARE(moveHardware(db(), {1, 3}, 7).valueOr(-1), 2);
        QVERIFY(deleteHardware(db(), {2, 4, 5}).ok());
        // Items 2, 4 and 5 are gone, and 1 and 3 now carry kind 7.
        QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(`rec_no`,':',`kind`) ORDER BY `rec_no`) FROM `orv_hardware`")).toString(),
                 QStringLiteral("1:7,3:7"));
    }
};

QTEST_GUILESS_MAIN(TestHardwareStore)
#include "tst_hardwarestore.moc"
