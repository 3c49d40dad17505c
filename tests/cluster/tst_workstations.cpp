/*
 * Tests how two connections to one test database handle edits of the same rows. init creates two
 * projects, three project lines and one catalogue item through a, and opens b through
 * secondConnection. Each test reads a row through both connections, saves through a, then saves
 * through b from its older copy and expects StoreStatus::Conflict with the row left as a wrote it.
 * It then checks that rows of the neighbouring project or customer are untouched, and that a copy
 * read again after a's change saves.
 */
#include "customerstore.h"
#include "hardwarefields.h"
#include "hardwarestore.h"
#include "projectstore.h"
#include "roweditor.h"
#include "testdb.h"

#include <QtTest>

// Two workstations (two connections; on a cluster, two nodes) edit the same rows at once: the
// second writer is told, nothing is lost silently, nothing lands in another row.
class TestWorkstations : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    // From secondConnection, so on a cluster it is on another node than a().
    std::unique_ptr<TfrmUniversal> other;
    // rec_no values created in init; 0 until then.
    int project = 0, neighbour = 0, item = 0;

    TfrmUniversal &a() { return t->db(); }
    TfrmUniversal &b() { return *other; }
    // Always reads through a, the side whose writes went in first.
    QString text(const QString &sql) { return a().scalar(sql).toString(); }

private Q_SLOTS:
    void init()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        other = t->secondConnection(QStringLiteral("workstation-b"));
        // secondConnection reports no failure itself, so it is checked here.
        QVERIFY(other->DBConnected());
        QCOMPARE(a().execute(QStringLiteral("INSERT INTO `orv_projects` (`name`,`desc`,`state`) VALUES "
                                            "('15-МСК','Поставка','В работе'),('16-МСК','Соседний','В работе')")), 2);
        // rec_no is assigned by the server, so each project's is read back by its name.
        project = a().scalar(QStringLiteral("SELECT `rec_no` FROM `orv_projects` WHERE `name`='15-МСК'")).toInt();
        neighbour = a().scalar(QStringLiteral("SELECT `rec_no` FROM `orv_projects` WHERE `name`='16-МСК'")).toInt();
        QCOMPARE(a().execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`name`,`count`,`price`) VALUES "
                                            "(%1,'Монитор',1,100),(%1,'Насос',1,200),(%2,'Чужая строка',1,300)")
                                 .arg(project)
                                 .arg(neighbour)),
                 3);
        HardwareFields f;
        f.article = QStringLiteral("ORV00001");
        f.name = QStringLiteral("Аппарат ИВЛ");
        f.valuta = QStringLiteral("RUB");
        f.price = 1000;
        // valueOr(0) turns a failed insert into 0, which the next check fails.
        item = insertHardware(a(), 0, f).valueOr(0);
        QVERIFY(item > 0);
    }

    void cleanup()
    {
        // other goes first, so the second connection closes before TestDatabase's destructor drops
        // the database it uses.
        other.reset();
        t.reset();
    }

    void projectHeader()
    {
        const auto seenByA = loadProjectHeader(a(), project);
        const auto seenByB = loadProjectHeader(b(), project);
        QVERIFY(seenByA && seenByB);
        // Each side passes the header values it loaded as the basis of its update.
        const StoreResult<> first = updateProjectHeader(a(), project, seenByA->stored, {{QStringLiteral("desc"), QStringLiteral("от А")}});
        QVERIFY2(first.ok(), qPrintable(first.errorText()));
        // B changes another column of the same header, over what it saw before A's change.
        const StoreResult<> second = updateProjectHeader(b(), project, seenByB->stored, {{QStringLiteral("state"), QStringLiteral("Закрыт")}});
        // B changes only state, yet it is refused: the header A changed is no longer the one B
        // read.
        QCOMPARE(second.status(), StoreStatus::Conflict);
        QCOMPARE(second.errorText(), RowEditor::conflictText());
        // desc is A's and state still the original, so nothing of B's went in.
        QCOMPARE(text(QStringLiteral("SELECT CONCAT(`desc`,'|',`state`) FROM `orv_projects` WHERE `rec_no`=%1").arg(project)),
                 QStringLiteral("от А|В работе"));
        // Read again, B's change goes in on top of A's.
        const auto reread = loadProjectHeader(b(), project);
        QVERIFY(reread);
        // With the values read after A's change as its basis, the same update now succeeds.
        QVERIFY(updateProjectHeader(b(), project, reread->stored, {{QStringLiteral("state"), QStringLiteral("Закрыт")}}).ok());
        QCOMPARE(text(QStringLiteral("SELECT CONCAT(`desc`,'|',`state`) FROM `orv_projects` WHERE `rec_no`=%1").arg(project)),
                 QStringLiteral("от А|Закрыт"));
        // The other project's header keeps both its original values.
        QCOMPARE(text(QStringLiteral("SELECT CONCAT(`desc`,'|',`state`) FROM `orv_projects` WHERE `rec_no`=%1").arg(neighbour)),
                 QStringLiteral("Соседний|В работе"));
    }

    void projectLines()
    {
        const QString select = QStringLiteral("SELECT * FROM `orv_projecthardware` WHERE `project_no`=%1 ORDER BY `rec_no`").arg(project);
        // Both editors load the same lines in rec_no order: row 0 is Монитор, row 1 Насос.
        RowEditor linesA(a(), QStringLiteral("orv_projecthardware"));
        RowEditor linesB(b(), QStringLiteral("orv_projecthardware"));
        QVERIFY(linesA.load(select) && linesB.load(select));
        linesA.setValue(0, QStringLiteral("count"), 3);
        QCOMPARE(linesA.post(0), StoreStatus::Ok);

        // The same line: told, not written.
        linesB.setValue(0, QStringLiteral("price"), 150);
        // A already changed this line, so B's price of 150 is refused.
        QCOMPARE(linesB.post(0), StoreStatus::Conflict);
        QCOMPARE(linesB.lastError(), RowEditor::conflictText());
        // A deleted line is not deleted twice, nor is a changed one deleted unseen.
        QCOMPARE(linesB.remove(0), StoreStatus::Conflict);
        // Another line of the same project is no conflict.
        linesB.setValue(1, QStringLiteral("count"), 7);
        // A never touched row 1, so B's copy of it is still current.
        QCOMPARE(linesB.post(1), StoreStatus::Ok);
        // A line B adds while A edits stays, with A's edits.
        const int added = linesB.append();
        linesB.setValue(added, QStringLiteral("project_no"), project);
        linesB.setValue(added, QStringLiteral("name"), QStringLiteral("Кабель"));
        linesB.setValue(added, QStringLiteral("count"), 1);
        linesB.setValue(added, QStringLiteral("price"), 50);
        // An appended row is an insert, with no earlier state to conflict with.
        QCOMPARE(linesB.post(added), StoreStatus::Ok);

        // Expected: A's count 3 on Монитор without B's refused 150, B's count 7 on Насос, and B's
        // new Кабель last by rec_no.
        QCOMPARE(text(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(`name`,':',`count`,':',`price`) ORDER BY `rec_no`) "
                                     "FROM `orv_projecthardware` WHERE `project_no`=%1").arg(project)),
                 QStringLiteral("Монитор:3:100.00,Насос:7:200.00,Кабель:1:50.00"));
        // The neighbour project's single line keeps its values.
        QCOMPARE(text(QStringLiteral("SELECT CONCAT(`name`,':',`count`,':',`price`) FROM `orv_projecthardware` "
                                     "WHERE `project_no`=%1").arg(neighbour)),
                 QStringLiteral("Чужая строка:1:300.00"));
    }

    void catalogueItem()
    {
        // Both sides read the item before either saves; the read value is checked as a boolean and
        // handed to the save through toOptional.
        const auto seenByA = hardwareRow(a(), item);
        const auto seenByB = hardwareRow(b(), item);
        QVERIFY(seenByA && seenByB);
        HardwareFields fa;
        fa.article = seenByA->article;
        fa.name = seenByA->name;
        fa.valuta = seenByA->valuta;
        fa.price = 1100;
        HardwareFields fb = fa;
        fb.price = 900;
        fb.name = QStringLiteral("Аппарат ИВЛ (Б)");
        // fb differs from fa in price and name; after A's save, B's save is refused as a whole.
        const StoreResult<> first = saveHardwareItem(a(), seenByA.toOptional(), HardwareSave{0, &fa, {}, false, {}, {}});
        QVERIFY2(first.ok(), qPrintable(first.errorText()));
        const StoreResult<> second = saveHardwareItem(b(), seenByB.toOptional(), HardwareSave{0, &fb, {}, false, {}, {}});
        QCOMPARE(second.status(), StoreStatus::Conflict);
        // Neither B's name nor its price of 900 is stored: the row holds A's 1100 and the
        // unchanged name.
        QCOMPARE(text(QStringLiteral("SELECT CONCAT(`name`,'|',`price`) FROM `orv_hardware` WHERE `rec_no`=%1").arg(item)),
                 QStringLiteral("Аппарат ИВЛ|1100.00"));
        // The refused save inserted no new item either: only the one from init exists.
        QCOMPARE(a().scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_hardware`")).toInt(), 1);
    }

    // Both cards opened on the same customer: the second to save is told, the first one's card
    // stays whole, the neighbour is untouched; a move to the trash over a changed group likewise.
    void customerCard()
    {
        CustomerFields fields;
        fields.name = QStringLiteral("ГКБ №7");
        fields.phone_1 = QStringLiteral("111-11-11");
        // The result holds the new customer's rec_no, used through *made below.
        const StoreResult<int> made = insertCustomer(a(), fields, 0);
        QVERIFY2(made.ok(), qPrintable(made.errorText()));
        fields.name = QStringLiteral("ГКБ №8");
        const StoreResult<int> neighbourCustomer = insertCustomer(a(), fields, 0);
        QVERIFY2(neighbourCustomer.ok(), qPrintable(neighbourCustomer.errorText()));
        const auto seenByA = customerRow(a(), *made);
        const auto seenByB = customerRow(b(), *made);
        QVERIFY(seenByA && seenByB);
        // Each card starts from what its side read; A changes phone_1 and B changes comment,
        // different columns.
        CustomerFields fa = customerFieldsFrom(*seenByA), fb = customerFieldsFrom(*seenByB);
        fa.phone_1 = QStringLiteral("222-22-22");
        fb.comment = QStringLiteral("Звонить после обеда");
        const StoreResult<> first = saveCustomerCard(a(), *made, *seenByA, fa, emptyCardDate());
        QVERIFY2(first.ok(), qPrintable(first.errorText()));
        const StoreResult<> second = saveCustomerCard(b(), *made, *seenByB, fb, emptyCardDate());
        QCOMPARE(second.status(), StoreStatus::Conflict);
        // comment is still empty: B's change was refused though it touched a column A left alone.
        QCOMPARE(text(QStringLiteral("SELECT CONCAT(`phone_1`,'|',IFNULL(`comment`,'')) FROM `orv_customers` "
                                     "WHERE `rec_no`=%1").arg(*made)),
                 QStringLiteral("222-22-22|"));
        // The second customer, made with the same phone, keeps its name and phone.
        QCOMPARE(text(QStringLiteral("SELECT CONCAT(`name`,'|',`phone_1`) FROM `orv_customers` WHERE `rec_no`=%1")
                          .arg(*neighbourCustomer)),
                 QStringLiteral("ГКБ №8|111-11-11"));

        // The parent as B read it, before A's move.
        const QVariant group = seenByB->value(QStringLiteral("parent"));
        // A moves the customer from the parent both sides read to 5; B's move to 9 from that same
        // old value is refused, so parent stays 5.
        const StoreResult<> moved = editCustomerColumn(a(), *made, QStringLiteral("parent"), group, 5);
        QVERIFY2(moved.ok(), qPrintable(moved.errorText()));
        const StoreResult<> trashed = editCustomerColumn(b(), *made, QStringLiteral("parent"), group, 9);
        QCOMPARE(trashed.status(), StoreStatus::Conflict);
        QCOMPARE(a().scalar(QStringLiteral("SELECT `parent` FROM `orv_customers` WHERE `rec_no`=%1").arg(*made)).toInt(),
                 5);
    }
};

QTEST_GUILESS_MAIN(TestWorkstations)
#include "tst_workstations.moc"
