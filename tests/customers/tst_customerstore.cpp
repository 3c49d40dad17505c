// The customer window's statements against the real server: the three search modes, groups and
// the trash, and the customer writes with their audit entries.
#include "customerstore.h"
#include "frmuniversal.h"
#include "schemaupgrade.h"
#include "session.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QtTest>

// The outcome column's value for a refusal, which is no DeleteOutcome.
constexpr int Refused = -1;

// Runs the customer store functions against a real server. The TestDatabase is created once, and
// init refills its tables before each case, so every case starts from five groups, five customer
// rows, three contacts and two projects.
class TestCustomerStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    TfrmUniversal &db() { return t->db(); }
    // execute returns the affected-row count. The cases compare it with the number of rows they
    // mean to touch. For TRUNCATE and ALTER, which report no rows, they only check that it is not
    // negative.
    int exec(const QString &sql) { return db().execute(sql); }
    QString text(const QString &sql) { return db().scalar(sql).toString(); }
    // A NULL or missing value reads as 0 through QVariant::toInt.
    int number(const QString &sql) { return db().scalar(sql).toInt(); }

    // The customer names the list shows for a filter, in the list's order.
    QStringList listed(const CustomerFilter &f, const QString &order = {})
    {
        // Runs the statement built by customerKeysQuery with its own bind values, and reads its
        // first column as a customer's rec_no.
        const SqlStatement keys = customerKeysQuery(f, order);
        QSqlQuery q;
        // A failure yields a single "error: ..." entry, so the QCOMPARE in the caller prints the
        // server's message instead of a bare mismatch.
        if (!db().exec(q, keys.sql, keys.binds))
            return {QStringLiteral("error: ") + db().lastError()};
        QStringList names;
        // Each key is looked up again by rec_no, so the names keep the key query's order. For
        // example, the search "%" gives Удалённая, Клиника, Детская, ГКБ: names descending.
        while (q.next())
            names << text(QStringLiteral("SELECT `name` FROM `orv_customers` WHERE `rec_no`=") +
                          q.value(0).toString());
        return names;
    }
    // The whole Session is replaced before the name and level are set, so nothing from an earlier
    // case remains. useractive is the level the delete cases vary.
    static void logIn(int level, const QString &user = QStringLiteral("petrova"))
    {
        session() = Session();
        session().username = user;
        session().useractive = level;
    }
    // Joins every audit row as table:rec_no:action:user in rec_no order. With no rows GROUP_CONCAT
    // gives NULL, which text() returns as an empty string, matching the QString() the cases
    // expect.
    QString log()
    {
        return text(
            QStringLiteral("SELECT GROUP_CONCAT(CONCAT(`table`,':',`table_rec_no`,':',`action`,':',`user`) "
                           "ORDER BY `rec_no`) FROM `orv_logs`"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // One connection serves the whole run; cleanupTestCase releases it.
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
    }
    // One database for the whole run, its tables emptied before each case.
    void init()
    {
        // Truncating clears the rows and audit entries of earlier cases, including writes made
        // through the second connection.
        for (const char *table :
             {"orv_customertree", "orv_customers", "orv_customerdetail", "orv_projects", "orv_logs"})
            QVERIFY(exec(QStringLiteral("TRUNCATE TABLE `%1`").arg(QLatin1String(table))) >= 0);
        // Level 2 as petrova is every case's default; only deleteRules logs in at another level.
        logIn(2);
        // Groups 1, 2 and 3 form a chain under root 0, so collectSubgroups(1) must give "1,2,3".
        // Group 4 is a second root, and 9 is the trash with icon 1000.
        QVERIFY(
            exec(QStringLiteral("INSERT INTO `orv_customertree` (`rec_no`,`parent`,`name`,`icon_no`) VALUES "
                                "(1,0,'Больницы',10),(2,1,'Городские',10),(3,2,'Детские',10),(4,0,'Частные',"
                                "20),(9,0,'Корзина',1000)")) == 5);
        // Row 10 sits in group 2, 11 in group 3 with a NULL parentcustomer, 12 in group 4, and 13
        // in the trash. Row 14 is a nameless legal-entity row of customer 10 with no group. Each
        // backslash in row 12 is doubled once for C++ and once for MySQL, so its comment stores
        // C:\Temp\, which the backslash search must find.
        QVERIFY(exec(QStringLiteral(
                    "INSERT INTO `orv_customers` "
                    "(`rec_no`,`parent`,`parentcustomer`,`name`,`name_uri`,`owner`,`kind`,`comment`,"
                    "`email`,`phone_1`,`user_fio`,`address_line_2`,`address_town`,`address_oblast`) VALUES "
                    "(10,2,0,'ГКБ №1','СПб ГБУЗ \"ГКБ №1\"','petrova','ЛПУ','ремонт "
                    "томографа','gkb1@zdrav.ru','+7 812 111-11-11',"
                    "'Главный врач Смирнов','ул. Ленина, 5','Уфа','Республика Башкортостан'),"
                    "(11,3,NULL,'Детская больница','Детская "
                    "больница','ivanov','ЛПУ',NULL,NULL,NULL,NULL,NULL,'Казань','Республика Татарстан'),"
                    "(12,4,0,'Клиника O''Brien','Клиника','petrova','Частные','путь C:\\\\Temp\\\\ и 50 "
                    "процентов',NULL,NULL,NULL,NULL,NULL,NULL),"
                    "(13,9,0,'Удалённая клиника','Удалённая "
                    "клиника','ivanov',NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL),"
                    "(14,NULL,10,NULL,'ООО \"Медтехника "
                    "Север\"','petrova',NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL)")) == 5);
        // One contact each for customers 10, 11 and the trashed 13. Their phone, email and comment
        // feed the mode 1 and mode 2 searches.
        QVERIFY(
            exec(QStringLiteral(
                "INSERT INTO `orv_customerdetail` (`rec_no`,`parent`,`name`,`phone_2`,`email`,`comment`) "
                "VALUES "
                "(1,10,'Иванова Анна Петровна','+7 921 555-44-33','ivanova@gkb1.ru',NULL),"
                "(2,11,'Петров Пётр',NULL,NULL,'звонить после обеда'),(3,13,'Сидоров',NULL,NULL,NULL)")) ==
            3);
        // Projects name their customer in owner_customer as text, not by rec_no. Project 1 names
        // Детская больница and project 2 names ГКБ №1, which is why a rename in card() leaves
        // project 2 behind.
        QVERIFY(
            exec(QStringLiteral("INSERT INTO `orv_projects` "
                                "(`rec_no`,`name`,`owner_customer`,`owner_engineer`,`owner_manager`) VALUES "
                                "(1,'15-ИВ','Детская больница','Волков Дмитрий','Иванов "
                                "Иван'),(2,'3-ПА','ГКБ №1',NULL,'Петрова Анна')")) == 2);
    }
    void cleanupTestCase() { t.reset(); }

    // mode is the SearchKind as an int, and an empty owner means no owner filter. By these rows,
    // mode 0 finds the customer's names, legal entities and notes; mode 1 finds projects, contacts
    // and the customer's person; mode 2 finds phones and the address.
    void search_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QStringList>("expected");
        const QString gkb = QStringLiteral("ГКБ №1"), child = QStringLiteral("Детская больница"),
                      brien = QStringLiteral("Клиника O'Brien"),
                      removed = QStringLiteral("Удалённая клиника");
        QTest::newRow("0: name") << 0 << QStringLiteral("гкб") << QString() << QStringList{gkb};
        QTest::newRow("0: a legal entity's name")
            << 0 << QStringLiteral("Медтехника") << QString() << QStringList{gkb};
        QTest::newRow("0: the own legal name")
            << 0 << QStringLiteral("СПб ГБУЗ") << QString() << QStringList{gkb};
        QTest::newRow("0: notes") << 0 << QStringLiteral("томограф") << QString() << QStringList{gkb};
        // The quote and backslash rows check that the search text is matched as written and still
        // reaches row 12.
        QTest::newRow("0: a quote") << 0 << QStringLiteral("O'Brien") << QString() << QStringList{brien};
        QTest::newRow("0: a backslash")
            << 0 << QStringLiteral("C:\\Temp\\") << QString() << QStringList{brien};
        // The result holds every named customer row, the trashed 13 included, but never the
        // legal-entity row 14.
        QTest::newRow("0: % matches anything, trash included")
            << 0 << QStringLiteral("%") << QString() << QStringList{removed, brien, child, gkb};
        // Row 14 is petrova's too, but as a legal-entity row it is not listed, leaving 12 and 10.
        QTest::newRow("0: owner filter")
            << 0 << QStringLiteral("%") << QStringLiteral("petrova") << QStringList{brien, gkb};
        QTest::newRow("1: a project's engineer")
            << 1 << QStringLiteral("Волков") << QString() << QStringList{child};
        QTest::newRow("1: a project's number")
            << 1 << QStringLiteral("15-ИВ") << QString() << QStringList{child};
        QTest::newRow("1: a contact")
            << 1 << QStringLiteral("Анна Петровна") << QString() << QStringList{gkb};
        QTest::newRow("1: a contact's notes")
            << 1 << QStringLiteral("после обеда") << QString() << QStringList{child};
        QTest::newRow("1: the customer's person")
            << 1 << QStringLiteral("Смирнов") << QString() << QStringList{gkb};
        QTest::newRow("2: a contact's mobile phone")
            << 2 << QStringLiteral("555-44") << QString() << QStringList{gkb};
        QTest::newRow("2: the customer's address")
            << 2 << QStringLiteral("Ленина") << QString() << QStringList{gkb};
        // Волков appears only as a project engineer, which mode 1 searches, so mode 2 finds
        // nothing.
        QTest::newRow("2: nothing") << 2 << QStringLiteral("Волков") << QString() << QStringList{};
    }
    void search()
    {
        QFETCH(int, mode);
        QFETCH(QString, search);
        QFETCH(QString, owner);
        QFETCH(QStringList, expected);
        CustomerFilter f;
        f.search = search;
        f.searchKind = static_cast<SearchKind>(mode);
        f.owner = owner;
        // Group 4 alone would give only row 12. The "%" row still returns customers from groups 2,
        // 3 and 9, so the group list is set aside during a search.
        f.templateList = QStringLiteral("4"); // not used while searching
        QCOMPARE(listed(f), expected);
    }

    void groupsAndFilters()
    {
        // Walks down from group 1: its child 2, then 2's child 3. valueOr gives an empty string on
        // failure, so the compare shows a readable value.
        const StoreResult<QString> list = collectSubgroups(db(), 1);
        QCOMPARE(list.valueOr(QString()), QStringLiteral("1,2,3"));
        CustomerFilter f;
        // With no search, only customers in groups 1, 2 and 3 are listed: 10 (group 2) and 11
        // (group 3).
        f.templateList = *list;
        // By name descending unless a title was clicked; legal-entity rows never.
        QCOMPARE(listed(f), (QStringList{QStringLiteral("Детская больница"), QStringLiteral("ГКБ №1")}));
        QCOMPARE(listed(f, QStringLiteral(" ORDER BY `name`")),
                 (QStringList{QStringLiteral("ГКБ №1"), QStringLiteral("Детская больница")}));
        // The kind filter narrows the group filter. No row in groups 1 to 3 has kind Частные,
        // while row 12 in group 4 does.
        f.kind = QStringLiteral("Частные");
        QCOMPARE(listed(f), QStringList());
        f.templateList = QStringLiteral("4");
        QCOMPARE(listed(f), QStringList{QStringLiteral("Клиника O'Brien")});
        // Direct members only: customer 10 in group 2, and group 2 as group 1's one child, not 3.
        // Group 3 has no children.
        QCOMPARE(countCustomers(db(), 2), 1);
        QCOMPARE(countSubgroups(db(), 1), 1);
        QCOMPARE(countSubgroups(db(), 3), 0);
    }

    void trashGroup()
    {
        // The trash row is removed first, so ensureTrashGroup has to create it. The second call
        // must return the same rec_no rather than add another row, as the count of 1 with parent 0
        // and icon 1000 confirms.
        QVERIFY(exec(QStringLiteral("DELETE FROM `orv_customertree` WHERE `rec_no`=9")) == 1);
        const int trash = ensureTrashGroup(db());
        QVERIFY(trash > 0);
        QCOMPARE(ensureTrashGroup(db()), trash);
        QCOMPARE(text(QStringLiteral("SELECT CONCAT(COUNT(*),':',MAX(`parent`),':',MAX(`icon_no`)) FROM "
                                     "`orv_customertree` WHERE `name`='Корзина'")),
                 QStringLiteral("1:0:1000"));
        // The trash sorts after the ordinary root groups.
        const auto groups = readCustomerGroups(db());
        QVERIFY(groups);
        QCOMPARE(groups->last().name, QStringLiteral("Корзина"));
        // Customer 13 still has parent 9 though its group row was replaced. Emptying group 9
        // reports that one row, which leaves 4 customers.
        QCOMPARE(emptyTrash(db(), 9).valueOr(-1), 1);
        QCOMPARE(number(QStringLiteral("SELECT COUNT(*) FROM `orv_customers`")), 4);
    }

    void newCustomer()
    {
        // A town of three letters is three characters, not too short by its bytes.
        QCOMPARE(groupTownRegion(db(), 2).town, QString());
        QCOMPARE(groupTownRegion(db(), 3).oblast, QStringLiteral("Республика Татарстан"));
        CustomerFields f;
        // A backslash, quotes and a CR LF must all read back unchanged through customerRow.
        f.name = QStringLiteral("Клиника \\ 'Здоровье'");
        f.address_town = QStringLiteral("Казань");
        f.comment = QStringLiteral("строка 1\r\nстрока 2");
        // The new row goes into group 3; the returned value is its rec_no.
        const StoreResult<int> made = insertCustomer(db(), f, 3);
        QVERIFY2(made.ok(), qPrintable(made.errorText()));
        const StoreResult<QVariantMap> row = customerRow(db(), *made);
        QVERIFY(row);
        QCOMPARE(row->value(QStringLiteral("name")).toString(), f.name);
        // With only name given, name_uri takes the same text, and owner is the logged-in user.
        QCOMPARE(row->value(QStringLiteral("name_uri")).toString(), f.name);
        QCOMPARE(row->value(QStringLiteral("parent")).toInt(), 3);
        QCOMPARE(row->value(QStringLiteral("owner")).toString(), QStringLiteral("petrova"));
        QCOMPARE(row->value(QStringLiteral("comment")).toString(), f.comment);
        QCOMPARE(log(), QStringLiteral("customers:%1:INSERT:petrova").arg(*made));
    }

    void card()
    {
        // A time of day is stored so the save below can show that only the date is written back:
        // 14:15:16 becomes 00:00:00.
        QVERIFY(exec(QStringLiteral(
                    "UPDATE `orv_customers` SET `updateproject`='2024-03-05 14:15:16' WHERE `rec_no`=10")) ==
                1);
        // before is the row as read. The save is checked against it, as the conflict at the end of
        // this case shows.
        QVariantMap before = *customerRow(db(), 10);
        CustomerFields f = customerFieldsFrom(before);
        f.kind = QStringLiteral("Госучреждение");
        QVERIFY(saveCustomerCard(db(), 10, before, f, before.value(QStringLiteral("updateproject")).toDate())
                    .ok());
        QCOMPARE(text(QStringLiteral(
                     "SELECT CONCAT(`kind`,' ',`updateproject`) FROM `orv_customers` WHERE `rec_no`=10")),
                 QStringLiteral("Госучреждение 2024-03-05 00:00:00"));
        // An empty date is stored as 30.12.1899; the card writes no audit entry.
        before = *customerRow(db(), 11);
        // Saving with an empty QDate writes 1899-12-30 into updateproject.
        QVERIFY(saveCustomerCard(db(), 11, before, customerFieldsFrom(before), QDate()).ok());
        QCOMPARE(text(QStringLiteral(
                     "SELECT CAST(`updateproject` AS CHAR) FROM `orv_customers` WHERE `rec_no`=11")),
                 QStringLiteral("1899-12-30 00:00:00"));
        QCOMPARE(log(), QString());

        // A rename detaches the projects: they keep the old name.
        QCOMPARE(projectCount(db(), QStringLiteral("ГКБ №1")), 1);
        before = *customerRow(db(), 10);
        f = customerFieldsFrom(before);
        f.name = QStringLiteral("ГКБ № 1 им. Петра Великого");
        QVERIFY(saveCustomerCard(db(), 10, before, f, QDate(2024, 3, 5)).ok());
        // Project 2 still names ГКБ №1, so a lookup by the new name finds no projects.
        const auto tab = readRecords(db(), projectsQuery(f.name));
        QVERIFY(tab);
        QVERIFY(tab->isEmpty());

        // Another workstation changed the row meanwhile: nothing is written over it.
        before = *customerRow(db(), 10);
        // A second connection stands for another workstation; its update lands after before was
        // read.
        auto other = t->secondConnection();
        QVERIFY(other->execute(
                    QStringLiteral("UPDATE `orv_customers` SET `email`='new@x.ru' WHERE `rec_no`=10")) == 1);
        // f still carries the rename. The refused save leaves kind at Госучреждение, the value
        // from the first save.
        f.kind = QStringLiteral("Частные");
        const StoreResult<> w = saveCustomerCard(db(), 10, before, f, QDate(2024, 3, 5));
        QCOMPARE(w.status(), StoreStatus::Conflict);
        QCOMPARE(text(QStringLiteral("SELECT `kind` FROM `orv_customers` WHERE `rec_no`=10")),
                 QStringLiteral("Госучреждение"));
    }

    void editWithAudit()
    {
        // The arguments are the column, the value expected there now, and the new value. The owner
        // of 12 goes from petrova to an empty string, and one EDIT entry is written.
        QVERIFY(
            editCustomerColumn(db(), 12, QStringLiteral("owner"), QStringLiteral("petrova"), QString()).ok());
        QCOMPARE(text(QStringLiteral("SELECT `owner` FROM `orv_customers` WHERE `rec_no`=12")), QString());
        QCOMPARE(log(), QStringLiteral("customers:12:EDIT:petrova"));
        // Moved elsewhere meanwhile: neither the move nor its entry.
        auto other = t->secondConnection();
        QVERIFY(other->execute(QStringLiteral("UPDATE `orv_customers` SET `parent`=1 WHERE `rec_no`=10")) ==
                1);
        // Row 10 now has parent 1, not the expected 2, so the move to 4 is refused. The parent
        // stays 1 and no entry is added.
        QCOMPARE(editCustomerColumn(db(), 10, QStringLiteral("parent"), 2, 4).status(),
                 StoreStatus::Conflict);
        QCOMPARE(number(QStringLiteral("SELECT `parent` FROM `orv_customers` WHERE `rec_no`=10")), 1);
        QCOMPARE(log(), QStringLiteral("customers:12:EDIT:petrova"));
    }

    // parent is the group the row is put into first, and trash is the trash rec_no passed in, or
    // -1 for none. A row outside the trash is moved to group 9 (an EDIT entry); a row already in
    // the trash is deleted (a DELETE entry).
    void deleteRules_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("recNo");
        QTest::addColumn<int>("parent");
        QTest::addColumn<int>("trash");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("after"); // the row's parent afterwards, "gone" when deleted
        QTest::addColumn<QString>("logged");
        QTest::newRow("level 1: into the trash")
            << 1 << 10 << 2 << 9 << int(DeleteOutcome::MovedToTrash) << QStringLiteral("9")
            << QStringLiteral("customers:10:EDIT:petrova");
        QTest::newRow("level 10: into the trash as well")
            << 10 << 10 << 2 << 9 << int(DeleteOutcome::MovedToTrash) << QStringLiteral("9")
            << QStringLiteral("customers:10:EDIT:petrova");
        // Level 2 may not delete a row already in the trash: it stays, and nothing is logged.
        QTest::newRow("level 2: not from the trash")
            << 2 << 13 << 9 << 9 << Refused << QStringLiteral("9") << QString();
        QTest::newRow("level 10: from the trash")
            << 10 << 13 << 9 << 9 << int(DeleteOutcome::Deleted) << QStringLiteral("gone")
            << QStringLiteral("customers:13:DELETE:petrova");
        // Parent 0 is handled like the trash, so level 10 deletes row 12 outright.
        QTest::newRow("no group counts as the trash")
            << 10 << 12 << 0 << 9 << int(DeleteOutcome::Deleted) << QStringLiteral("gone")
            << QStringLiteral("customers:12:DELETE:petrova");
        // Without a trash group there is nowhere to move the row, and level 2 is refused.
        QTest::newRow("no trash found: level 2 refused")
            << 2 << 10 << 2 << -1 << Refused << QStringLiteral("2") << QString();
    }
    void deleteRules()
    {
        QFETCH(int, level);
        QFETCH(int, recNo);
        QFETCH(int, parent);
        QFETCH(int, trash);
        QFETCH(int, outcome);
        QFETCH(QString, after);
        QFETCH(QString, logged);
        logIn(level);
        // The same parent is also passed to deleteCustomer below.
        QVERIFY(exec(QStringLiteral("UPDATE `orv_customers` SET `parent`=%1 WHERE `rec_no`=%2")
                         .arg(parent)
                         .arg(recNo)) == 1);
        const StoreResult<DeleteOutcome> d = deleteCustomer(db(), recNo, parent, trash);
        // Success maps to the outcome's value and a Refused status to -1. Any other failure maps
        // to -2, which no data row expects.
        QCOMPARE(d ? int(*d) : d.status() == StoreStatus::Refused ? Refused : -2, outcome);
        const QVariant stored =
            db().scalar(QStringLiteral("SELECT `parent` FROM `orv_customers` WHERE `rec_no`=%1").arg(recNo));
        // A deleted row yields an invalid QVariant, shown as "gone".
        QCOMPARE(stored.isValid() ? stored.toString() : QStringLiteral("gone"), after);
        QCOMPARE(log(), logged);
        // Contacts and legal entities stay with a deleted customer.
        QCOMPARE(number(QStringLiteral("SELECT COUNT(*) FROM `orv_customerdetail`")), 3);
        // Row 14 keeps parentcustomer 10 even in the cases that delete or move customer 10.
        QCOMPARE(number(QStringLiteral("SELECT COUNT(*) FROM `orv_customers` WHERE `parentcustomer`=10")), 1);
    }

    // An older database gets the indexes of the customer window's lookups.
    void upgradeAddsIndexes()
    {
        // The database lives for the whole run and init only truncates tables. Resetting the
        // version to 0 makes upgradeSchema run again and restore both indexes for the cases after
        // this one.
        QVERIFY(exec(QStringLiteral("ALTER TABLE `orv_customers` DROP INDEX `ix_customers_parent`")) >= 0);
        QVERIFY(exec(QStringLiteral("ALTER TABLE `orv_projects` DROP INDEX `ix_projects_customer`")) >= 0);
        QVERIFY(exec(QStringLiteral("UPDATE `orv_schema` SET `version` = 0")) == 1);
        QCOMPARE(upgradeSchema(db()).status, SchemaUpgradeResult::Status::Upgraded);
        QCOMPARE(text(QStringLiteral(
                     "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA=DATABASE() AND "
                     "INDEX_NAME IN ('ix_customers_parent','ix_projects_customer')")),
                 QStringLiteral("2"));
    }

    void tabs()
    {
        // Customer 10's own row and its legal-entity row 14 make two rows.
        const auto jurs = readRecords(db(), jursQuery(10));
        QVERIFY(jurs);
        QCOMPARE(jurs->size(), 2);
        // Legal name descending: the own row "СПб ..." before "ООО ...".
        QCOMPARE(jurs->first().text(QStringLiteral("name_uri")), QStringLiteral("СПб ГБУЗ \"ГКБ №1\""));
        // Customer 10 has exactly one contact, Иванова Анна Петровна.
        const auto contacts = readRecords(db(), contactsQuery(10, contactTabSpec().orderBy(1, true)));
        QVERIFY(contacts && contacts->size() == 1);
        const auto projects = readRecords(db(), projectsQuery(QStringLiteral("Детская больница")));
        QVERIFY(projects && projects->size() == 1);
        QCOMPARE(projects->first().text(QStringLiteral("name")), QStringLiteral("15-ИВ"));
        // True only while project 1 still has that name.
        QVERIFY(projectStillThere(db(), 1, QStringLiteral("15-ИВ")));
        QVERIFY(!projectStillThere(db(), 1, QStringLiteral("16-ИВ")));
    }
};

// No widgets are needed, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestCustomerStore)
#include "tst_customerstore.moc"
