// Contacts and legal entities against the real server: the e-mail check, the writes with their
// owner and audit entries, another workstation's change, the choosers' lists.
#include "contactstore.h"
#include "customerstore.h"
#include "frmuniversal.h"
#include "session.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

// Every test function runs on one database made in initTestCase. init empties the three tables and
// writes the same rows again before each function, so keys such as 10, 14 and 15 and an empty
// audit log can be counted on.
class TestContactStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    // Valid only after initTestCase has set t.
    TfrmUniversal &db() { return t->db(); }
    // The tests read the result as the number of rows the statement touched: exact counts where
    // rows are written, and >= 0 where a statement touches no rows but must not fail.
    int exec(const QString &sql) { return db().execute(sql); }
    // The first value of the result as text, so counts and CONCAT results are compared as strings
    // such as "0" or "10|-|-|orlov".
    QString text(const QString &sql) { return db().scalar(sql).toString(); }
    // Replaces the whole session with a default one before setting name and level, so nothing of
    // the previous user stays in it.
    static void logIn(int level, const QString &user)
    {
        session() = Session();
        session().username = user;
        session().useractive = level;
    }
    // Every audit entry as "table:record:action", joined with commas in rec_no order, e.g.
    // "contacts:5:INSERT,contacts:5:EDIT". An empty log gives SQL NULL, which reads as an empty
    // string, so tests compare it with QString().
    QString log()
    {
        return text(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(`table`,':',`table_rec_no`,':',`action`) "
                                   "ORDER BY `rec_no`) FROM `orv_logs`"));
    }
    // All columns of one row keyed by column name, the way the store functions expect a row as it
    // was read. The map is empty when the row does not exist or the query fails.
    QVariantMap row(const QString &table, int recNo)
    {
        QSqlQuery q;
        QVariantMap out;
        if (db().exec(q, QStringLiteral("SELECT * FROM `%1` WHERE `rec_no`=%2").arg(table).arg(recNo)) &&
            q.next())
            for (int i = 0; i < q.record().count(); ++i)
                out.insert(q.record().fieldName(i), q.value(i));
        return out;
    }
    // Every text field a quote, a backslash and a percent sign can break, within its column.
    static QString tricky(int n) { return QStringLiteral("O'B\\%1%\"").arg(n); }

private Q_SLOTS:
    // One database for the whole class; if it cannot be made, REQUIRE_DB fails here and QtTest
    // runs none of the test functions.
    void initTestCase()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
    }
    // TRUNCATE also empties orv_logs, so each function sees only its own audit entries.
    void init()
    {
        for (const char *table : {"orv_customers", "orv_customerdetail", "orv_logs"})
            QVERIFY(exec(QStringLiteral("TRUNCATE TABLE `%1`").arg(QLatin1String(table))) >= 0);
        // Each function starts as the same user, whatever the previous one logged in as.
        logIn(2, QStringLiteral("petrova"));
        // Customer 10 has legal entities 14 and 15: no name, no group, parentcustomer 10. Row 16
        // belongs to customer 11, which has no row of its own; it is there to be left out of
        // customer 10's lists.
        QVERIFY(exec(QStringLiteral(
                    "INSERT INTO `orv_customers` (`rec_no`,`parent`,`parentcustomer`,`name`,`name_uri`,"
                    "`owner`) VALUES (10,1,0,'ГКБ №1','СПб ГБУЗ ГКБ №1','ivanov'),"
                    "(14,NULL,10,NULL,'ООО Альфа','ivanov'),(15,NULL,10,NULL,'АО Медика','ivanov'),"
                    "(16,NULL,11,NULL,'ООО Чужое','ivanov')")) == 4);
        // Contacts 1 (no owner) and 2 belong to customer 10; contact 3 belongs to customer 11 and
        // must not appear in customer 10's lists.
        QVERIFY(exec(QStringLiteral("INSERT INTO `orv_customerdetail` (`rec_no`,`parent`,`name`,`owner`) "
                                    "VALUES (1,10,'Смирнов',NULL),(2,10,'Андреева','ivanov'),"
                                    "(3,11,'Чужой','ivanov')")) == 3);
    }

    // The rows mark the edges: the part after the dot needs at least two characters, "@" may be
    // neither first nor doubled, the name may not begin with a dot, and non-Latin letters are
    // accepted.
    void emailCheck_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        QTest::newRow("a@b.cd: shortest valid") << QStringLiteral("a@b.cd") << true;
        QTest::newRow("ab@c.d: one letter after the dot") << QStringLiteral("ab@c.d") << false;
        QTest::newRow("two @ in a row") << QStringLiteral("a@@bc.de") << false;
        QTest::newRow("an ordinary address") << QStringLiteral("ivanova@gkb1.ru") << true;
        QTest::newRow("a dot in the name") << QStringLiteral("anna.p@clinic.ru") << true;
        QTest::newRow("no @") << QStringLiteral("ivanova.gkb1.ru") << false;
        QTest::newRow("@ first") << QStringLiteral("@gkb1.ru") << false;
        QTest::newRow("no dot") << QStringLiteral("ivanova@gkb1") << false;
        QTest::newRow("dot first") << QStringLiteral(".a@bc.de") << false;
        QTest::newRow("four characters") << QStringLiteral("a@b.") << false;
        QTest::newRow("Cyrillic") << QStringLiteral("анна@больница.рф") << true;
    }
    // QTEST compares the result with the current row's "valid" column.
    void emailCheck()
    {
        QFETCH(QString, email);
        QTEST(IsValidEmail(email), "valid");
    }

    // Every field round-trips exactly; the user who stored the row owns it; each step is logged.
    void contactWritesWithOwnerAndLog()
    {
        // A different user from the one init used, so the owner check shows the writer becomes the
        // owner.
        logIn(1, QStringLiteral("orlov"));
        // Seven fields, each with a different value, so two swapped columns would show. The sixth,
        // the comment, also carries a line break and a Windows path.
        const ContactFields f{tricky(1), tricky(2), tricky(3),
                              tricky(4), tricky(5), QStringLiteral("стр. 1\nC:\\Temp\\ 50%'"),
                              tricky(7)};
        // The result holds the new key; it must lie above 3 because the fixture already uses
        // contacts 1 to 3.
        const StoreResult<int> made = insertContact(db(), 10, f);
        QVERIFY(made.ok() && *made > 3);
        // The stored row is read back raw, so the round trip goes through the same
        // contactFieldsFrom mapping that later reads rows for updateContact.
        QVariantMap stored = row(QStringLiteral("orv_customerdetail"), *made);
        const ContactFields back = contactFieldsFrom(stored);
        QCOMPARE(QStringList({back.name, back.user_job, back.email, back.phone_1, back.phone_2, back.comment,
                              back.web}),
                 QStringList({f.name, f.user_job, f.email, f.phone_1, f.phone_2, f.comment, f.web}));
        // The contact hangs under the customer passed to insertContact.
        QCOMPARE(stored.value(QStringLiteral("parent")).toInt(), 10);
        QCOMPARE(stored.value(QStringLiteral("owner")).toString(), QStringLiteral("orlov"));

        // Another user's edit makes the contact theirs.
        logIn(2, QStringLiteral("petrova"));
        // A copy with one field changed, so the update has exactly one difference to write.
        ContactFields g = f;
        g.phone_2 = QStringLiteral("+7 921 000-00-01");
        // updateContact takes the row as it was read. Nothing changed in between, so the write
        // goes through.
        QVERIFY(updateContact(db(), *made, stored, g).ok());
        stored = row(QStringLiteral("orv_customerdetail"), *made);
        QCOMPARE(stored.value(QStringLiteral("phone_2")).toString(), g.phone_2);
        QCOMPARE(stored.value(QStringLiteral("owner")).toString(), QStringLiteral("petrova"));

        // The row is passed as re-read just before. The version read before the update would no
        // longer match and would be refused, as contactChangedElsewhere shows.
        QVERIFY(deleteContact(db(), *made, stored).ok());
        QCOMPARE(text(QStringLiteral("SELECT COUNT(*) FROM `orv_customerdetail` WHERE `rec_no`=%1")
                          .arg(*made)),
                 QStringLiteral("0"));
        // The audit names the table "contacts", not orv_customerdetail. The three actions come in
        // the order they were done.
        const QString n = QString::number(*made);
        QCOMPARE(log(), QStringLiteral("contacts:%1:INSERT,contacts:%1:EDIT,contacts:%1:DELETE").arg(n));
    }

    // A contact another workstation changed or deleted meanwhile is reported, never written over.
    void contactChangedElsewhere()
    {
        // The row as this workstation read it before the other one changed it.
        const QVariantMap before = row(QStringLiteral("orv_customerdetail"), 1);
        auto other = t->secondConnection();
        QVERIFY(other->execute(QStringLiteral(
                    "UPDATE `orv_customerdetail` SET `email`='new@x.ru' WHERE `rec_no`=1")) == 1);
        ContactFields f = contactFieldsFrom(before);
        f.name = QStringLiteral("Смирнов А.");
        // Refused although the other workstation changed the email and this edit only the name: a
        // change to a column this edit does not touch is enough.
        QCOMPARE(updateContact(db(), 1, before, f).status(), StoreStatus::Conflict);
        // A delete against the outdated row is refused too.
        QCOMPARE(deleteContact(db(), 1, before).status(), StoreStatus::Conflict);
        // Both facts survive: the name this workstation tried to write is absent, and the other
        // workstation's e-mail is kept.
        QCOMPARE(text(QStringLiteral("SELECT CONCAT(`name`,' ',`email`) FROM `orv_customerdetail` WHERE "
                                     "`rec_no`=1")),
                 QStringLiteral("Смирнов new@x.ru"));

        // Read first, then deleted elsewhere: the dialog would still hold these values.
        const QVariantMap gone = row(QStringLiteral("orv_customerdetail"), 2);
        QVERIFY(other->execute(QStringLiteral("DELETE FROM `orv_customerdetail` WHERE `rec_no`=2")) == 1);
        // Updating a row that has gone does not recreate it. Two rows, contacts 1 and 3, are left.
        QCOMPARE(updateContact(db(), 2, gone, contactFieldsFrom(gone)).status(), StoreStatus::Conflict);
        QCOMPARE(text(QStringLiteral("SELECT COUNT(*) FROM `orv_customerdetail`")), QStringLiteral("2"));
        // Refused writes leave no audit entries.
        QCOMPARE(log(), QString());
    }

    void legalEntities()
    {
        logIn(1, QStringLiteral("orlov"));
        // Thirteen fields in the order all() lists them. The last two, bank and comment, carry
        // line breaks and backslashes besides the quote and percent sign.
        const JurFields f{tricky(1),
                          tricky(2),
                          tricky(3),
                          tricky(4),
                          tricky(5),
                          tricky(6),
                          tricky(7),
                          tricky(8),
                          tricky(9),
                          tricky(10),
                          tricky(11),
                          QStringLiteral("р/с 4070\nБИК 'x' \\ 5%"),
                          QStringLiteral("a\\\nb'")};
        // -1 as the row with an empty read row asks for a new legal entity of customer 10. Its key
        // comes after the fixture's 16.
        const StoreResult<int> made = saveJur(db(), 10, -1, {}, f);
        QVERIFY(made.ok() && *made > 16);
        QVariantMap stored = row(QStringLiteral("orv_customers"), *made);
        const JurFields back = jurFieldsFrom(stored);
        // A fixed list of all thirteen fields, so a mismatch shows which one differs.
        const auto all = [](const JurFields &j) {
            return QStringList{j.name_uri, j.user_fio, j.user_job,       j.phone_1,        j.phone_2,
                               j.email,    j.web,      j.address_line_1, j.address_line_2, j.inn,
                               j.kpp,      j.bank,     j.comment};
        };
        QCOMPARE(all(back), all(f));
        // A legal entity has no name and no group, so the list never shows it.
        QCOMPARE(text(QStringLiteral("SELECT CONCAT_WS('|',`parentcustomer`,IFNULL(`name`,'-'),"
                                     "IFNULL(`parent`,'-'),`owner`) FROM `orv_customers` WHERE `rec_no`=%1")
                          .arg(*made)),
                 QStringLiteral("10|-|-|orlov"));

        // Storing the customer's own row makes the storing user its responsible user.
        stored = row(QStringLiteral("orv_customers"), 10);
        // The customer's own row, 10, is edited through the same fields as a legal entity.
        JurFields own = jurFieldsFrom(stored);
        own.inn = QStringLiteral("7801234567");
        // The row equals the customer: this writes the customer's own record, keeps its name and
        // sets the owner to the current user.
        QVERIFY(saveJur(db(), 10, 10, stored, own).ok());
        QCOMPARE(text(QStringLiteral("SELECT CONCAT(`inn`,' ',`owner`,' ',`name`) FROM `orv_customers` WHERE "
                                     "`rec_no`=10")),
                 QStringLiteral("7801234567 orlov ГКБ №1"));

        // Another workstation's change in between is reported and kept.
        auto other = t->secondConnection();
        // Changes a column the pending save also holds, from the other connection.
        QVERIFY(other->execute(QStringLiteral("UPDATE `orv_customers` SET `kpp`='7801' WHERE `rec_no`=10")) ==
                1);
        // stored still holds the row as read before both writes, so the save is refused and kpp
        // stays as the other workstation left it.
        QCOMPARE(saveJur(db(), 10, 10, stored, own).status(), StoreStatus::Conflict);
        QCOMPARE(text(QStringLiteral("SELECT `kpp` FROM `orv_customers` WHERE `rec_no`=10")),
                 QStringLiteral("7801"));
        // A row gone before the dialog read it is not written as a new one.
        QCOMPARE(saveJur(db(), 10, 99, {}, own).status(), StoreStatus::Conflict);

        // The customer's own row is never deleted here; a further legal entity is.
        QVERIFY(!deleteJur(db(), 10, row(QStringLiteral("orv_customers"), 10)).ok());
        // Leaves customer 10 and its other legal entity 15, as the next check shows.
        QVERIFY(deleteJur(db(), 14, row(QStringLiteral("orv_customers"), 14)).ok());
        QCOMPARE(text(QStringLiteral("SELECT GROUP_CONCAT(`rec_no` ORDER BY `rec_no`) FROM `orv_customers` "
                                     "WHERE `rec_no` IN (10,14,15)")),
                 QStringLiteral("10,15"));
        QCOMPARE(log(), QString()); // legal entities are not logged
    }

    // The fixture's rows 16 and 3 belong to customer 11, so each list here must leave them out.
    void choosersAndProjectRow()
    {
        // The customer's own legal name with those of its legal entities, alphabetically.
        QCOMPARE(jurNames(db(), 10).valueOr(QStringList()),
                 (QStringList{QStringLiteral("АО Медика"), QStringLiteral("ООО Альфа"),
                              QStringLiteral("СПб ГБУЗ ГКБ №1")}));
        // Contacts of customer 10 only, in alphabetical order.
        QCOMPARE(contactNames(db(), 10).valueOr(QStringList()),
                 (QStringList{QStringLiteral("Андреева"), QStringLiteral("Смирнов")}));
        // The row "Редактировать данные клиента" opens: by legal name, the customer's name for its own
        // row, never another customer's legal entity; 0 when the customer has none of that name.
        QCOMPARE(projectJurRow(db(), 10, QStringLiteral("АО Медика")), 15);
        // "ГКБ №1" is customer 10's name, not its legal name, and leads to its own row.
        QCOMPARE(projectJurRow(db(), 10, QStringLiteral("ГКБ №1")), 10);
        // The name exists, but under customer 11, so the answer is 0.
        QCOMPARE(projectJurRow(db(), 10, QStringLiteral("ООО Чужое")), 0);
    }

    // Deleting a customer leaves its contacts and legal entities in the database.
    void deletedCustomerKeepsItsDetails()
    {
        // A high user level, so the delete is not refused for rights.
        logIn(10, QStringLiteral("petrova"));
        // With 1 as the third argument the customer goes to the trash; with 9, equal to the
        // fourth, it is deleted. Each valueOr gives the opposite outcome, so a failed call cannot
        // pass.
        QCOMPARE(deleteCustomer(db(), 10, 1, 9).valueOr(DeleteOutcome::Deleted), DeleteOutcome::MovedToTrash);
        QCOMPARE(deleteCustomer(db(), 10, 9, 9).valueOr(DeleteOutcome::MovedToTrash), DeleteOutcome::Deleted);
        // After the second call the customer's row is gone.
        QCOMPARE(text(QStringLiteral("SELECT COUNT(*) FROM `orv_customers` WHERE `rec_no`=10")),
                 QStringLiteral("0"));
        // "2:2" means contacts 1 and 2 and legal entities 14 and 15 are all still there.
        QCOMPARE(text(QStringLiteral("SELECT CONCAT((SELECT COUNT(*) FROM `orv_customerdetail` WHERE "
                                     "`parent`=10),':',(SELECT COUNT(*) FROM `orv_customers` WHERE "
                                     "`parentcustomer`=10))")),
                 QStringLiteral("2:2"));
    }
};

// A QCoreApplication main: these tests need no widgets.
QTEST_GUILESS_MAIN(TestContactStore)
#include "tst_contactstore.moc"
