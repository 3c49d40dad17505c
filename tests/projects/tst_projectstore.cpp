/*
 * Tests the project store functions against a fresh test database per test. They cover list
 * filtering and ordering, project number proposals, creation with currency rates and a log entry,
 * rollback of a failed creation, copying hardware lines, header updates with conflict checks, and
 * deletion. Before each test, init builds a TestDatabase and sets the session user to admin. After
 * each test, cleanup releases it. Most checks either compare a statement's inlined SQL text or
 * read the tables back through raw SQL, so store results are judged by what actually landed in the
 * rows.
 */
#include "projectstore.h"
#include "services.h"
#include "session.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QtTest>

class TestProjectStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    // These helpers all go through the current TestDatabase, so they work only between init and
    // cleanup, while t holds one.
    TfrmUniversal &db() { return t->db(); }
    QVariant scalar(const QString &sql) { return db().scalar(sql); }
    // The tests treat the result as the affected row count: they compare it with the number of
    // inserted rows, and check it is at least zero for statements such as CREATE TRIGGER.
    int exec(const QString &sql) { return db().execute(sql); }

private Q_SLOTS:
    void init()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        // The log entry written by createProject carries this name, which is why
        // createWithRatesAndLog expects "admin" in orv_logs.
        session().username = QStringLiteral("admin");
    }
    // Releases the TestDatabase before the next init makes a new one.
    void cleanup() { t.reset(); }

    // Checks statement text rather than rows: inlined puts the bound values into the SQL so the
    // whole statement compares as one string.
    void listQueryText()
    {
        ProjectListFilter f;
        f.dateFilter = false;
        // With the date filter off and no text fields set, the WHERE part is empty, which leaves
        // two spaces between the table name and ORDER BY below.
        const SqlStatement plain = projectListWhere(f);
        const ListSpec spec = projectListSpec();
        // Without an orderBy argument the keys come ordered by dateupdate, newest first.
        QCOMPARE(projectKeysQuery(plain).inlined(db()),
                 QStringLiteral("SELECT `rec_no` FROM `orv_projects`  ORDER BY `dateupdate` DESC;"));
        // List column 5 maps to cost; true adds DESC, while false leaves no suffix and so sorts
        // ascending.
        QCOMPARE(projectKeysQuery(plain, spec.orderBy(5, true)).inlined(db()),
                 QStringLiteral("SELECT `rec_no` FROM `orv_projects`  ORDER BY `cost` DESC;"));
        QCOMPARE(projectKeysQuery(plain, spec.orderBy(5, false)).inlined(db()),
                 QStringLiteral("SELECT `rec_no` FROM `orv_projects`  ORDER BY `cost`;"));
        // Nothing but the list's columns orders it.
        QCOMPARE(spec.orderBy(10, false), QString());

        // With every field set, the dates become >= and <= bounds on dateupdate, name, customer
        // and state become LIKE with % on both sides, and the manager is matched with =. O'Brien's
        // quote comes out doubled when inlined, and the "_" in "1_" stays as typed.
        f.dateFilter = true;
        f.start = QDate(2026, 9, 1);
        f.end = QDate(2026, 12, 13);
        f.name = QStringLiteral("1_");
        f.customers = QStringLiteral("O'Brien");
        f.state = QStringLiteral("раб");
        f.manager = QStringLiteral("Иванов Игорь");
        const SqlStatement where = projectListWhere(f);
        // The raw SQL holds only placeholders, so the customer value lives solely in the binds.
        QVERIFY(!where.sql.contains(QStringLiteral("Brien"))); // values travel bound
        QCOMPARE(where.inlined(db()),
                 QStringLiteral("WHERE `dateupdate`>='2026-09-01' AND `dateupdate`<='2026-12-13'"
                                " AND `name` LIKE '%1_%' AND `owner_customer` LIKE '%O''Brien%'"
                                " AND `state` LIKE '%раб%' AND `owner_manager`='Иванов Игорь'"));
    }

    void listFiltersRows()
    {
        // Two rows belong to one manager, stored once by login and once by full name. One row is
        // ten days old, and one has a NULL dateupdate.
        QCOMPARE(exec(QStringLiteral(
                     "INSERT INTO `orv_projects` (`name`,`owner_manager`,`owner_customer`,`dateupdate`,`state`) VALUES "
                     "('1-ИВ','ivanov','ГКБ №1',CURDATE(),'В работе'),"
                     "('2-ИВ','Иванов Игорь','ГКБ №1',CURDATE() - INTERVAL 10 DAY,'Договор'),"
                     "('3-ПС','Петрова Светлана','Клиника \"Ab\"',CURDATE(),'В работе'),"
                     "('4-ПС','Петрова Светлана','Клиника',NULL,'В работе')")),
                 4);
        // The names in the list's order, read as the list reads them: keys first, then each row.
        const auto names = [&](const ProjectListFilter &f) {
            // A fixed sort on list column 0 keeps the expected name lists in a stable order.
            const SqlStatement keys = projectKeysQuery(projectListWhere(f), projectListSpec().orderBy(0, false));
            QSqlQuery q;
            QStringList out;
            // A failed key query yields a sentinel list that matches no expected names, so the
            // comparison fails visibly.
            if (!db().exec(q, keys.sql, keys.binds))
                return QStringList{QStringLiteral("(failed)")};
            while (q.next())
                out << readProject(db(), q.value(0).toInt()).valueOr(ProjectRow()).name;
            return out;
        };
        ProjectListFilter all;
        // A window starting 92 days back covers the row dated ten days ago. The NULL-dated row
        // satisfies no range bound.
        all.start = QDate::currentDate().addDays(-92);
        all.end = QDate::currentDate();
        // A project without a change date never shows while the date filter is on.
        QCOMPARE(names(all), (QStringList{QStringLiteral("1-ИВ"), QStringLiteral("2-ИВ"), QStringLiteral("3-ПС")}));
        all.dateFilter = false;
        // With the date filter off, all four rows show, including the one without a date.
        QCOMPARE(names(all).size(), 4);

        // A manager sees his own: by login name and by the full name others enter for him.
        ProjectListFilter mine = all;
        // The restriction matches owner_manager against both the login and the full name, so both
        // Ivanov rows stay and the two Petrova rows drop out.
        mine.restricted = true;
        mine.restrictedLogin = QStringLiteral("ivanov");
        mine.restrictedFio = QStringLiteral("Иванов Игорь");
        QCOMPARE(names(mine), (QStringList{QStringLiteral("1-ИВ"), QStringLiteral("2-ИВ")}));
        // The customer and name suggestions obey the same restriction: both remaining projects
        // share one customer, which appears once, and their two names are suggested.
        QCOMPARE(projectCustomerNames(db(), mine), QStringList{QStringLiteral("ГКБ №1")});
        QCOMPARE(projectNameSuggestions(db(), mine).size(), 2);

        ProjectListFilter text = all;
        // Only the customer 'Клиника "Ab"' contains "ab" in any case, so one project remains.
        text.customers = QStringLiteral("ab"); // LIKE ignores letter case
        QCOMPARE(names(text), QStringList{QStringLiteral("3-ПС")});
        text.customers.clear();
        // "_" matches any single character, so "1-ИВ" and "2-ИВ" both match.
        text.name = QStringLiteral("_-ИВ"); // "_" typed by the user is a wildcard
        QCOMPARE(names(text).size(), 2);

        // The expected list includes states that no inserted row carries, so the suggestions do
        // not come only from stored rows.
        QCOMPARE(projectStateSuggestions(db()),
                 (QStringList{QStringLiteral("В работе"), QStringLiteral("Отправлено"), QStringLiteral("Cогласование с клиентом"),
                              QStringLiteral("Сработало"), QStringLiteral("Договор")}));
        const int rec = scalar(QStringLiteral("SELECT `rec_no` FROM `orv_projects` WHERE `name`='1-ИВ'")).toInt();
        // The check is ok while the row still carries the given name, and it returns Conflict for
        // any other name.
        QVERIFY(projectStillNamed(db(), rec, QStringLiteral("1-ИВ")).ok());
        QCOMPARE(projectStillNamed(db(), rec, QStringLiteral("2-ИВ")).status(), StoreStatus::Conflict);
    }

    // Each row gives setup SQL, the manager's full name, and the expected name and counter. The
    // counter ends one above every stored pnum, whoever owns it, and moves past a number whose
    // name is already taken. For example, pnum 14 and 15 give 16 and "16-SP". The existing name
    // "1-SP" with no pnum pushes the counter to 2.
    void numberProposals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("manager");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("pnum");
        QTest::newRow("skips a counter used by another manager")
            << "INSERT INTO `orv_projects` (`name`,`pnum`,`owner_manager`) VALUES ('14-SP',14,'Сидоров'),('15-XX',15,'Другой')"
            << "Сидоров" << "16-SP" << 16;
        QTest::newRow("first proposal takes the next free counter")
            << "INSERT INTO `orv_projects` (`name`,`pnum`,`owner_manager`) VALUES ('1-XX',1,'Другой')" << "Сидоров" << "2-SP" << 2;
        QTest::newRow("skips a number in use") << "INSERT INTO `orv_projects` (`name`,`pnum`,`owner_manager`) VALUES ('1-SP',NULL,'x')"
                                               << "Сидоров" << "2-SP" << 2;
        // A manager with no orv_users row gets the code NN and, with an empty table, counter 1.
        QTest::newRow("no user row: NN") << "" << "Неизвестный" << "1-NN" << 1;
        // An empty country_code leaves the name as the bare counter plus "-", here "3-" after the
        // stored 2.
        QTest::newRow("empty code") << "INSERT INTO `orv_projects` (`name`,`pnum`,`owner_manager`) VALUES ('2-',2,'Пустой')"
                                    << "Пустой" << "3-" << 3;
    }
    void numberProposals()
    {
        QFETCH(QString, setup);
        // Every row starts with the same two users. Proposals look them up by user_fio: sidorov
        // has code SP, and pusto has an empty code.
        QCOMPARE(exec(QStringLiteral("INSERT INTO `orv_users` (`username`,`user_fio`,`country_code`,`usergroup`) VALUES "
                                     "('sidorov','Сидоров','SP','Менеджер'),('pusto','Пустой','','Менеджер')")),
                 2);
        if (!setup.isEmpty())
            QVERIFY(exec(setup) > 0);
        QFETCH(QString, manager);
        const NumberProposal p = proposeProjectNumber(db(), manager);
        QTEST(p.name, "expected");
        QTEST(p.pnum, "pnum");
        // An unknown manager still does not count as a failed lookup; it just falls back to NN.
        QVERIFY(!p.codeLookupFailed);
    }

    void createWithRatesAndLog()
    {
        // No currency rows: no rates, none made up; a "usd" row or a rate of zero is no rate either.
        QCOMPARE(currentRates(db()).rates.missing(), (QStringList{QStringLiteral("USD"), QStringLiteral("EUR")}));
        // An empty currency table is not an error, only a case of missing rates.
        QVERIFY(currentRates(db()).error.isEmpty());
        QCOMPARE(exec(QStringLiteral("INSERT INTO `orv_valuta` (`valuta_code`,`valuta_sale`) VALUES ('usd',1),('EUR',0)")), 2);
        QCOMPARE(currentRates(db()).rates.missing(), (QStringList{QStringLiteral("USD"), QStringLiteral("EUR")}));
        QCOMPARE(exec(QStringLiteral("INSERT INTO `orv_valuta` (`valuta_code`,`valuta_sale`) VALUES ('USD',92.5140),('EUR',100.312)")), 2);
        // Removing the zero EUR row leaves a single EUR rate. The lowercase usd row stays, so the
        // USD rate below must come from the uppercase row.
        QCOMPARE(exec(QStringLiteral("DELETE FROM `orv_valuta` WHERE `valuta_code`='EUR' AND `valuta_sale`=0")), 1);
        const ProjectRates rates = currentRates(db()).rates;
        // The stored 92.5140 reads back as the double 92.514.
        QCOMPARE(rates.usd, std::optional<double>(92.514));
        QCOMPARE(rates.eur, std::optional<double>(100.312));

        // Another project already carries the name: the header must go to the new row.
        QCOMPARE(exec(QStringLiteral("INSERT INTO `orv_projects` (`name`,`desc`) VALUES ('7-SP','старый')")), 1);
        // The name matches the existing "7-SP" row on purpose, so the header update must target
        // the new row and not the one found by name.
        NewProject p;
        p.name = QStringLiteral("7-SP");
        p.customer = QStringLiteral("ООО \"Ромашка\" O'Brien");
        p.manager = QStringLiteral("Сидоров");
        p.desc = QStringLiteral("Поставка УЗИ");
        p.pnum = 7;
        p.datestart = QDateTime(QDate(2026, 12, 13), QTime(10, 30));
        p.dateend = p.dateprotect = p.datestart.addDays(30);
        p.rates = rates;
        // Empty messages mean success. Project_no is the new row's rec_no, which is the highest in
        // the table.
        const CreatedProject c = createProject(db(), p);
        QVERIFY(c.messages.isEmpty());
        QCOMPARE(c.Project_no, scalar(QStringLiteral("SELECT MAX(`rec_no`) FROM `orv_projects`")).toInt());
        QSqlQuery q;
        QVERIFY(db().exec(q, QStringLiteral("SELECT `desc`,`state`,`owner_manager`,`cursUSD`,`cursEUR`,`owner_customer`,`pnum`,"
                                            "`datestart`,`dateend`,`dateprotect` FROM `orv_projects` WHERE `rec_no`=") +
                                 QString::number(c.Project_no)));
        QVERIFY(q.next());
        QStringList values;
        // The ten columns are read as text. The rates come back with four decimals, and the dates
        // come back without their 10:30 time. Thirty days after 2026-12-13 gives 2027-01-12 for
        // both dateend and dateprotect.
        for (int i = 0; i < 10; ++i)
            values << q.value(i).toString();
        // The state "В работе" appears although NewProject never set one.
        QCOMPARE(values, (QStringList{QStringLiteral("Поставка УЗИ"), QStringLiteral("В работе"), QStringLiteral("Сидоров"),
                                      QStringLiteral("92.5140"), QStringLiteral("100.3120"), p.customer, QStringLiteral("7"),
                                      QStringLiteral("2026-12-13"), QStringLiteral("2027-01-12"), QStringLiteral("2027-01-12")}));
        // The older row keeps its description, which shows the header was not written over it.
        QCOMPARE(scalar(QStringLiteral("SELECT `desc` FROM `orv_projects` WHERE `rec_no`<") + QString::number(c.Project_no)).toString(),
                 QStringLiteral("старый"));
        // Exactly one log row is expected, holding the table name, new rec_no, INSERT and the
        // session user.
        QCOMPARE(scalar(QStringLiteral("SELECT CONCAT(`table`,' ',`table_rec_no`,' ',`action`,' ',`user`) FROM `orv_logs`")).toString(),
                 QStringLiteral("projects %1 INSERT admin").arg(c.Project_no));
        // The valueOr defaults are the opposite of the expected answers, so an error result fails
        // the check instead of passing.
        QCOMPARE(projectNameUsed(db(), QStringLiteral("7-SP")).valueOr(false), true);
        QCOMPARE(projectNameUsed(db(), QStringLiteral("8-SP")).valueOr(true), false);
    }

    // A creation that fails at any step leaves nothing: no row, no lines, no log entry.
    void creationFailingHalfwayLeavesNothing()
    {
        // Project 5's two lines are the copy source. The check below excludes them, so they do not
        // count as something made.
        QCOMPARE(exec(QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`name`) VALUES (5,'a'),(5,'b')")), 2);
        NewProject p;
        p.name = QStringLiteral("9-SP");
        p.datestart = QDateTime(QDate(2026, 12, 13), QTime(10, 30));
        p.dateend = p.dateprotect = p.datestart.addDays(30);
        // Sums project rows, log rows and any hardware lines outside project 5; zero means nothing
        // from the creation survived.
        const auto nothingMade = [this] {
            return scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM `orv_projects`) + (SELECT COUNT(*) FROM `orv_logs`) + "
                                         "(SELECT COUNT(*) FROM `orv_projecthardware` WHERE `project_no`<>5)"))
                       .toInt() == 0;
        };
        // The ninth header statement is refused.
        QVERIFY(exec(QStringLiteral("CREATE TRIGGER `no_end` BEFORE UPDATE ON `orv_projects` FOR EACH ROW "
                                    "IF NEW.`dateend` IS NOT NULL THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='нет'; END IF")) >= 0);
        // The trigger fires on UPDATE, so the row was already inserted when the refusal came. The
        // zero count afterwards shows that insert was undone too.
        CreatedProject c = createProject(db(), p);
        // -1 marks a project that was not created.
        QCOMPARE(c.Project_no, -1);
        // The trigger's words are the reason; the statement is not shown.
        QCOMPARE(c.messages, QStringList{QStringLiteral("Ошибка запроса: нет")});
        QVERIFY(nothingMade());
        // Dropping the trigger makes the second attempt fail only while copying lines.
        QVERIFY(exec(QStringLiteral("DROP TRIGGER `no_end`")) >= 0);
        // The second copied line is refused.
        QVERIFY(exec(QStringLiteral("CREATE TRIGGER `no_b` BEFORE INSERT ON `orv_projecthardware` FOR EACH ROW "
                                    "IF NEW.`name`='b' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='нет'; END IF")) >= 0);
        // Line 'a' copies before 'b' is refused. The header, the copied 'a' and the log entry must
        // all be gone afterwards.
        p.copyFrom = 5;
        c = createProject(db(), p);
        QCOMPARE(c.Project_no, -1);
        QVERIFY(!c.messages.isEmpty());
        QVERIFY(nothingMade());
    }

    void copyThreeLines()
    {
        // Project 5's lines carry NULLs in different columns and an escaped CR LF in details. The
        // project 6 line must not be copied.
        QCOMPARE(exec(QStringLiteral(
                     "INSERT INTO `orv_projecthardware` (`project_no`,`system_no`,`orderby`,`name`,`article`,`price`,`valuta`,"
                     "`count`,`buydiscount`,`salediscount`,`details`,`modules`,`price_rub`) VALUES "
                     "(5,0,1,'УЗИ сканер','MR-DC70',45000.50,'USD',1,12.5,5,'Датчики:\\r\\nконвексный',NULL,0.1),"
                     "(5,2,2,'Монитор','MR-M8',3200,'EUR',4,10,0,NULL,1.5,NULL),"
                     "(5,0,NULL,'Кабель','CAB-1',150,'RUB',10,0,NULL,NULL,NULL,NULL),"
                     "(6,0,1,'Чужая строка','X',1,'RUB',1,0,0,NULL,NULL,NULL)")),
                 4);
        // An empty result means the copy reported no errors.
        QVERIFY(copyProjectLines(db(), 5, 9).isEmpty());
        // CONCAT_WS skips NULLs, which would shift the remaining fields. IFNULL puts '-' in their
        // place, so a NULL copied as any other value shows up as a difference.
        const QString cols = QStringLiteral("CONCAT_WS('|',`system_no`,IFNULL(`orderby`,'-'),`name`,`article`,`price`,`valuta`,`count`,"
                                            "`buydiscount`,IFNULL(`salediscount`,'-'),IFNULL(`details`,'-'),IFNULL(`modules`,'-'),"
                                            "IFNULL(`price_rub`,'-'))");
        const auto lines = [&](int project) {
            // Sorting by name makes the comparison independent of insert order and rec_no.
            return scalar(QStringLiteral("SELECT GROUP_CONCAT(%1 ORDER BY `name` SEPARATOR '#') FROM `orv_projecthardware` "
                                         "WHERE `project_no`=%2")
                              .arg(cols)
                              .arg(project))
                .toString();
        };
        QCOMPARE(lines(9), lines(5));
        // The source still has its three lines, and the target got exactly three, without project
        // 6's line.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projecthardware` WHERE `project_no`=5")).toInt(), 3);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projecthardware` WHERE `project_no`=9")).toInt(), 3);
    }

    void headerChangesAndDelete()
    {
        QCOMPARE(exec(QStringLiteral("INSERT INTO `orv_projects` (`rec_no`,`name`,`owner_customer`) VALUES (3,'3-SP','ГКБ')")), 1);
        QCOMPARE(exec(QStringLiteral("INSERT INTO `orv_customers` (`rec_no`,`name`) VALUES (11,'ГКБ')")), 1);
        // Two customers share the name ГКБ, and 12 has 11 as parentcustomer. The lookup returns
        // 11.
        QCOMPARE(exec(QStringLiteral("INSERT INTO `orv_customers` (`rec_no`,`name`,`parentcustomer`) VALUES (12,'ГКБ',11)")), 1);
        QCOMPARE(customerRecNo(db(), QStringLiteral("ГКБ")), 11);
        // The stored values from this load are passed later as the values the update expects to
        // find.
        const auto before = loadProjectHeader(db(), 3);
        QVERIFY(before);
        // The state holds a quote and a backslash so the test can see they are stored verbatim.
        // The changes also include a date and a double.
        const QVariantMap changes{{QStringLiteral("state"), QStringLiteral("Согласование 'цены' \\ скидки")},
                                  {QStringLiteral("delivery_period"), QStringLiteral("4 недели")},
                                  {QStringLiteral("dateprotect"), QDate(2027, 2, 1)},
                                  {QStringLiteral("cursUSD"), 91.2345},
                                  {QStringLiteral("payment_how"), QStringLiteral("100% предоплата")}};
        QVERIFY(updateProjectHeader(db(), 3, before->stored, changes).ok());
        // Stamps today's date on the project's dateupdate and on customer 11's updateproject;
        // customer 12 is left alone.
        QVERIFY(UpdateProject(db(), 3, 11).ok());
        const auto h = loadProjectHeader(db(), 3);
        QVERIFY(h);
        QCOMPARE(h->dateprotect, QDate(2027, 2, 1));
        QCOMPARE(h->state, QStringLiteral("Согласование 'цены' \\ скидки"));
        QCOMPARE(h->delivery_period, QStringLiteral("4 недели"));
        QCOMPARE(h->cursUSD, 91.2345);
        QCOMPARE(h->payment_how, QStringLiteral("100% предоплата"));
        QCOMPARE(h->dateupdate, QDate::currentDate());
        QCOMPARE(scalar(QStringLiteral("SELECT DATE(`updateproject`) FROM `orv_customers` WHERE `rec_no`=11")).toDate(),
                 QDate::currentDate());
        QVERIFY(scalar(QStringLiteral("SELECT `updateproject` FROM `orv_customers` WHERE `rec_no`=12")).isNull());
        // A rec_no with no row loads nothing.
        QVERIFY(!loadProjectHeader(db(), 99));

        // Another workstation changes the description: a write over the stale description is
        // refused and changes nothing; a write that compares only the stage goes through and
        // leaves the description as the other workstation stored it.
        auto other = t->secondConnection();
        QCOMPARE(other->execute(QStringLiteral("UPDATE `orv_projects` SET `desc`='чужое' WHERE `rec_no`=3")), 1);
        // The desc here is the value from before the other connection's change, so the comparison
        // fails.
        const QVariantMap seen{{QStringLiteral("state"), h->stored.value(QStringLiteral("state"))},
                               {QStringLiteral("desc"), h->stored.value(QStringLiteral("desc"))}};
        const StoreResult<> refused = updateProjectHeader(db(), 3, seen, {{QStringLiteral("state"), QStringLiteral("В работе")}});
        QCOMPARE(refused.status(), StoreStatus::Conflict);
        // A conflict reports RowEditor's shared conflict text.
        QCOMPARE(refused.errorText(), RowEditor::conflictText());
        // The state is unchanged, which shows the refused write stored nothing.
        QCOMPARE(scalar(QStringLiteral("SELECT `state` FROM `orv_projects` WHERE `rec_no`=3")).toString(), h->state);
        // Only the state is compared, and it still matches, so the write succeeds despite the
        // changed description.
        QVERIFY(updateProjectHeader(db(), 3, {{QStringLiteral("state"), h->stored.value(QStringLiteral("state"))}},
                                    {{QStringLiteral("state"), QStringLiteral("В работе")}})
                    .ok());
        QCOMPARE(scalar(QStringLiteral("SELECT CONCAT(`state`,'/',`desc`) FROM `orv_projects` WHERE `rec_no`=3")).toString(),
                 QStringLiteral("В работе/чужое"));
        // A deleted project is a conflict too; a text the column cannot hold fails with the server's text.
        QCOMPARE(updateProjectHeader(db(), 99, {}, {{QStringLiteral("state"), QStringLiteral("x")}}).status(),
                 StoreStatus::Conflict);
        // Fifty-one characters overflow dogovor_no. That is Failed, not Conflict, and the server's
        // text names the column.
        const StoreResult<> tooLong = updateProjectHeader(db(), 3, {}, {{QStringLiteral("dogovor_no"), QString(51, QLatin1Char('7'))}});
        QCOMPARE(tooLong.status(), StoreStatus::Failed);
        QVERIFY2(tooLong.errorText().contains(QLatin1String("dogovor_no")), qPrintable(tooLong.errorText()));

        // Project 3 gets lines a and b; project 4 gets line c, which must survive the delete.
        QCOMPARE(exec(QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`name`) VALUES (3,'a'),(3,'b'),(4,'c')")), 3);
        QCOMPARE(exec(QStringLiteral("INSERT INTO `orv_files` (`project_no`,`filename`) VALUES (3,'X.pdf')")), 1);
        // The delete removes the header and that project's hardware lines, keeps orv_files rows,
        // and logs a DELETE entry.
        QVERIFY(deleteProject(db(), 3).ok());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projects`")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(`name`) FROM `orv_projecthardware`")).toString(), QStringLiteral("c"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_files`")).toInt(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT CONCAT(`table`,' ',`table_rec_no`,' ',`action`) FROM `orv_logs`")).toString(),
                 QStringLiteral("projects 3 DELETE"));
    }
};

// Runs every test slot under a QCoreApplication, since these tests need no widgets.
QTEST_GUILESS_MAIN(TestProjectStore)
#include "tst_projectstore.moc"
