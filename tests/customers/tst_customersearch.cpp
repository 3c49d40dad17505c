// The customer search kept in the program must give exactly the rows of the list's statement.
#include "customersearch.h"
#include "customerstore.h"
#include "queryrunner.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QtTest>

// Each function gets its own fresh database, because some of them drop triggers and tables. Every
// search is run two ways: through CustomerSearch and as the plain statement from
// customerKeysQuery. Both must give the same keys in the same order.
class TestCustomerSearch : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    TfrmUniversal &db() { return t->db(); }

    // The runner gets the connection's database and its backslashEscapes setting, as the program's
    // own search would.
    RunnerContext context()
    {
        RunnerContext c;
        c.db = db().database();
        c.backslashEscapes = db().backslashEscapes();
        return c;
    }

    // One named placeholder per key, with the values bound from the map, so quotes, backslashes
    // and null QVariants go in as data. QVariantMap iterates in key order, so columns and
    // placeholders line up. Exactly one row must be written; otherwise the server's error is
    // shown.
    void insert(TfrmUniversal &on, const QString &table, const QVariantMap &row)
    {
        QStringList columns, values;
        for (auto it = row.begin(); it != row.end(); ++it) {
            columns << QLatin1Char('`') + it.key() + QLatin1Char('`');
            values << QLatin1Char(':') + it.key();
        }
        QVERIFY2(on.execute(QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                                .arg(table, columns.join(QLatin1Char(',')), values.join(QLatin1Char(','))),
                            row) == 1,
                 qPrintable(on.lastError()));
    }

    // The statement run straight on the server. {-1} marks a failed query, which compareWithServer
    // rejects before comparing.
    QList<int> serverKeys(const CustomerFilter &f, const QString &order)
    {
        QList<int> keys;
        QSqlQuery q;
        const SqlStatement s = customerKeysQuery(f, order);
        if (!db().exec(q, s.sql, s.binds))
            return {-1};
        while (q.next())
            keys << q.value(0).toInt();
        return keys;
    }

    // The keys of a search and whether the index gave them.
    std::pair<QList<int>, bool> searchKeys(const CustomerFilter &f, const QString &order)
    {
        RunnerContext c = context();
        QList<int> keys;
        bool usedIndex = false;
        if (!CustomerSearch::of(db())->keys(c, {f, order, customerKeysQuery(f, order)}, keys, &usedIndex))
            return {{-1}, usedIndex};
        return {keys, usedIndex};
    }

    // Every mode with these texts: the index's keys in the list's order are the server's.
    void compareWithServer(const QStringList &texts)
    {
        // Three filters: none, kind "Клиника", and owner "ivanov".
        const std::pair<QString, QString> filters[] = {{{}, {}}, {QStringLiteral("Клиника"), {}}, {{}, QStringLiteral("ivanov")}};
        // The descending order checks that the index returns keys in the statement's order, not
        // just the same set.
        const QString orders[] = {QString(), QStringLiteral(" ORDER BY `owner` DESC")};
        for (const QString &text : texts) {
            // SearchKind(0) to SearchKind(2): every search mode.
            for (int mode = 0; mode < 3; ++mode) {
                for (const auto &[kind, owner] : filters) {
                    for (const QString &order : orders) {
                        CustomerFilter f;
                        f.search = text;
                        f.searchKind = SearchKind(mode);
                        f.kind = kind;
                        f.owner = owner;
                        const QList<int> expected = serverKeys(f, order);
                        QCOMPARE_NE(expected, QList<int>{-1});
                        const auto [found, usedIndex] = searchKeys(f, order);
                        // Right keys that came from the server instead of the index also fail,
                        // because a fallback would hide an index error.
                        if (found != expected || !usedIndex)
                            QFAIL(qPrintable(QStringLiteral("mode %1, \"%2\", kind \"%3\", owner \"%4\"%5: %6 %7, server %8")
                                                 .arg(mode)
                                                 .arg(text, kind, owner, order,
                                                      usedIndex ? QStringLiteral("index") : QStringLiteral("server"),
                                                      QString::fromLatin1(QTest::toString(found)),
                                                      QString::fromLatin1(QTest::toString(expected)))));
                    }
                }
            }
        }
    }

    // prepare starts building the index; waitForIndex blocks until it is ready and returns false
    // with a reason when it cannot be built.
    void buildIndex()
    {
        CustomerSearch *s = CustomerSearch::of(db());
        s->prepare();
        QVERIFY2(s->waitForIndex(), qPrintable(s->unavailableReason()));
    }

    // Customers, their legal entities, contacts and projects with the characters LIKE treats
    // specially: case, "ё", the wildcards, backslashes, blanks, NULLs.
    void addBase(TfrmUniversal &on)
    {
        // A null QVariant is written as SQL NULL.
        const QVariant null;
        const auto customer = [&](int recNo, const QVariant &parentcustomer, const QVariant &name, const QVariant &nameUri,
                                  const QVariant &comment, const QVariant &fio, const QVariant &email, const QVariant &phone,
                                  const QVariant &address, const QString &kind, const QString &owner) {
            insert(on, QStringLiteral("orv_customers"),
                   {{QStringLiteral("rec_no"), recNo}, {QStringLiteral("parent"), 1},
                    {QStringLiteral("parentcustomer"), parentcustomer}, {QStringLiteral("name"), name},
                    {QStringLiteral("name_uri"), nameUri}, {QStringLiteral("comment"), comment},
                    {QStringLiteral("user_fio"), fio}, {QStringLiteral("email"), email},
                    {QStringLiteral("phone_1"), phone}, {QStringLiteral("address_line_2"), address},
                    {QStringLiteral("kind"), kind}, {QStringLiteral("owner"), owner}});
        };
        // Rows 4 and 5 point through parentcustomer at customers 1 and 3. Row 2 has 0 and row 8
        // has -2. Rows 1 and 2 differ only in case and "ё".
        customer(1, null, "Ёлка Медика", "ООО «Ёлка»", "скидка 50%", "Иванов Пётр", "info@elka.ru", "+7 921 004-12",
                 "ул. Ленина, 5", "Клиника", "petrova");
        customer(2, 0, "елка медика", null, null, null, null, null, null, "Дилер", "ivanov");
        customer(3, null, "Back\\slash_Co", "", "под_заказ", "Орлова", "a_b@x.ru", "", "Mира\\7", "Клиника", "ivanov");
        customer(4, 1, "ЮЛ", "ЗАО Альфа-Мед", "юл Ёлки", null, null, null, null, "Клиника", "petrova");
        customer(5, 3, null, "  Бета  ", null, "Орлова Мария", "beta@x.ru", "00412", null, "Клиника", "ivanov");
        customer(6, null, null, null, null, null, null, null, null, "Клиника", "ivanov");
        customer(7, null, "Straße ", null, "%_\\", null, null, "921 00412", "Strasse 1", "Дилер", "petrova");
        customer(8, -2, "Гамма", null, null, null, null, null, null, "Клиника", "ivanov");

        const auto contact = [&](int recNo, const QVariant &parent, const QVariant &name, const QVariant &comment,
                                 const QVariant &fio, const QVariant &email, const QVariant &phone2, const QVariant &address1) {
            insert(on, QStringLiteral("orv_customerdetail"),
                   {{QStringLiteral("rec_no"), recNo}, {QStringLiteral("parent"), parent}, {QStringLiteral("name"), name},
                    {QStringLiteral("comment"), comment}, {QStringLiteral("user_fio"), fio},
                    {QStringLiteral("email"), email}, {QStringLiteral("phone_2"), phone2},
                    {QStringLiteral("address_line_1"), address1}});
        };
        // Contact 3 points at customer 99, which does not exist, and contact 4 has no customer.
        // Contact 5, under customer 8, holds "ß" and an underscore in its e-mail.
        contact(1, 3, "Главврач", "звонить после 10%", "Орлова Мария", "orlova@med.ru", "8-921-55", "пр. Мира 7");
        contact(2, 7, "Бухгалтер", null, "Ёжиков Семён", null, "00412", "Back\\slash st");
        contact(3, 99, null, null, "Орлова Анна", null, null, null); // a customer that is gone
        contact(4, null, "Без заказчика", null, "Орлов", null, null, null);
        contact(5, 8, "Закупки", "ß", null, "zakup_ki@x.ru", null, "");

        const auto project = [&](int recNo, const QVariant &name, const QVariant &customerName, const QVariant &engineer,
                                 const QVariant &manager) {
            insert(on, QStringLiteral("orv_projects"),
                   {{QStringLiteral("rec_no"), recNo}, {QStringLiteral("name"), name},
                    {QStringLiteral("owner_customer"), customerName}, {QStringLiteral("owner_engineer"), engineer},
                    {QStringLiteral("owner_manager"), manager}});
        };
        // The customer's name in another case and with trailing blanks: the server calls it equal.
        project(1, "Поставка МРТ", "ёлка МЕДИКА  ", "Сидоров", "petrova");
        // Matches customer 7's name "Straße " only if case and trailing blanks are ignored. The
        // engineer's underscore is data, not a wildcard.
        project(2, "Монтаж", "straße", "Орлов_Иван", null);
        // A project whose customer name matches no customer.
        project(3, "Ремонт 50%", "Нет такого заказчика", null, "ivanov");
        project(4, "Пусто", null, null, null);
        project(5, "Гамма-проект", "ГАММА", null, null);
    }

private Q_SLOTS:
    // A new database for each function, because serverAnswersWithoutChangeLog drops triggers and a
    // table.
    void init()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
    }
    // Destroying the TestDatabase drops the database and any roles made for it.
    void cleanup() { t.reset(); }

    void sameRowsAsServer()
    {
        addBase(db());
        buildIndex();
        // The texts include wildcards, a lone backslash, blanks only, case and "ё" variants, "ß"
        // against "ss", and one text found nowhere.
        compareWithServer({"ёлк", "ЕЛКА", "елка медика", "ёлка медика  ", "%", "_", "__", "50%", "0%", "\\", "slash_",
                           "h_c", "_заказ", "альфа", "ооо", "бета", "  ", " ", "мед", "орлов", "мария", "921", "00412", "мира",
                           "мира\\7", "strasse", "straße", "ß", "ss", "сидоров", "поставка", "petrova", "ivanov", "гамма",
                           "нет такого", "a_b", "@", "%@%", "нет нигде"});
        // A legal entity's name finds its customer, not itself; a project its customer by name.
        CustomerFilter f;
        // "альфа" is only in legal entity 4's legal name. Entity 4 points at customer 1, so the
        // result is 1 alone.
        f.search = QStringLiteral("альфа");
        QCOMPARE(searchKeys(f, {}).first, QList<int>{1});
        f.search = QStringLiteral("поставка");
        // In Contacts mode a project finds its customer by name: project 1's "ёлка МЕДИКА  "
        // equals customer 1's name on the server.
        f.searchKind = SearchKind::Contacts;
        QVERIFY(searchKeys(f, {}).first.contains(1));
    }

    // Another workstation's changes are in the next search.
    void followsOtherWorkstations()
    {
        addBase(db());
        buildIndex();
        // The index was built before these writes, so it must learn of them from the other
        // connection's changes.
        auto other = t->secondConnection();
        const QVariant null;
        insert(*other, QStringLiteral("orv_customers"),
               {{QStringLiteral("rec_no"), 20}, {QStringLiteral("name"), QStringLiteral("Дельта")},
                {QStringLiteral("phone_1"), QStringLiteral("555-77")}, {QStringLiteral("user_fio"), QStringLiteral("Зайцев")}});
        insert(*other, QStringLiteral("orv_customerdetail"),
               {{QStringLiteral("rec_no"), 20}, {QStringLiteral("parent"), 2}, {QStringLiteral("user_fio"), QStringLiteral("Зайцева")}});
        insert(*other, QStringLiteral("orv_projects"),
               {{QStringLiteral("rec_no"), 20}, {QStringLiteral("name"), QStringLiteral("Зайцы")},
                {QStringLiteral("owner_customer"), QStringLiteral("дельта")}});
        // The old name must no longer find customer 1, and "эпсилон" must.
        QVERIFY(other->execute(QStringLiteral("UPDATE `orv_customers` SET `name`='Эпсилон' WHERE `rec_no`=1")) == 1);
        // Legal entity 4 now points at customer 2, so "альфа" must move with it.
        QVERIFY(other->execute(QStringLiteral("UPDATE `orv_customers` SET `parentcustomer`=2 WHERE `rec_no`=4")) == 1);
        QVERIFY(other->execute(QStringLiteral("UPDATE `orv_customerdetail` SET `parent`=5, `user_fio`='Петров' WHERE `rec_no`=1")) == 1);
        QVERIFY(other->execute(QStringLiteral("UPDATE `orv_projects` SET `owner_engineer`='Зайченко' WHERE `rec_no`=2")) == 1);
        QVERIFY(other->execute(QStringLiteral("DELETE FROM `orv_customers` WHERE `rec_no`=3")) == 1);
        QVERIFY(other->execute(QStringLiteral("DELETE FROM `orv_customerdetail` WHERE `rec_no`=2")) == 1);
        QVERIFY(other->execute(QStringLiteral("DELETE FROM `orv_projects` WHERE `rec_no`=1")) == 1);
        // A customer's key changed: the old one is gone, the new one found.
        QVERIFY(other->execute(QStringLiteral("UPDATE `orv_customers` SET `rec_no`=30 WHERE `rec_no`=7")) == 1);
        compareWithServer({"зай", "дельта", "555", "эпсилон", "ёлка", "альфа", "петров", "орлов", "поставка", "сидоров",
                           "ёжиков", "strasse", "00412"});
        CustomerFilter f;
        f.search = QStringLiteral("зай");
        f.searchKind = SearchKind::Contacts;
        // The order does not matter here, so the keys are sorted.
        QList<int> found = searchKeys(f, {}).first;
        std::sort(found.begin(), found.end());
        QCOMPARE(found, (QList<int>{2, 20, 30})); // a contact, a customer, a project's customer by name
    }

    // Without the change log the index could not follow other workstations: the server answers.
    void serverAnswersWithoutChangeLog()
    {
        addBase(db());
        buildIndex();
        // Nine triggers, three tables times insert, update and delete, all removed before the log
        // table itself.
        for (const char *table : {"customers", "customerdetail", "projects"})
            for (const char *event : {"insert", "update", "delete"})
                QVERIFY(db().execute(QStringLiteral("DROP TRIGGER `orv_%1_log_%2`").arg(QLatin1String(table), QLatin1String(event))) >= 0);
        QVERIFY(db().execute(QStringLiteral("DROP TABLE `orv_customerlog`")) >= 0);
        // A change the already built index cannot hear about.
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_customers` SET `name`='Ёлка-2' WHERE `rec_no`=2")) == 1);
        CustomerFilter f;
        f.search = QStringLiteral("ёлка");
        // In both states the server must answer, and with the new name row 2 must still be found
        // beside row 1.
        const auto check = [&] {
            const auto [found, usedIndex] = searchKeys(f, {});
            QVERIFY(!usedIndex);
            QCOMPARE(found, serverKeys(f, {}));
            QVERIFY(found.contains(1) && found.contains(2));
        };
        // An index read before the log went: what changed since is not known.
        check();
        // Read anew: there is no index without a log.
        delete CustomerSearch::of(db());
        CustomerSearch *s = CustomerSearch::of(db());
        s->prepare();
        // With no log, building fails, and the search stays Unavailable instead of serving an
        // index that cannot follow changes.
        QVERIFY(!s->waitForIndex());
        QCOMPARE(s->state(), CustomerSearch::State::Unavailable);
        check();
    }

    // The index's own bookkeeping over many changes (records replaced, compaction) against a
    // plain scan of what is stored.
    void keepsUpWithManyChanges()
    {
        // Three rounds of 1500 inserts with updates and deletes on a shifting remainder, compared
        // after each round.
        addBase(db());
        buildIndex();
        auto other = t->secondConnection();
        for (int round = 0; round < 3; ++round) {
            // seq_1_to_1500 is a MariaDB Sequence engine table giving 1 to 1500; the new contacts
            // are spread over customers 1 to 8.
            QVERIFY(other->execute(QStringLiteral("INSERT INTO `orv_customerdetail` (`parent`,`user_fio`) "
                                                  "SELECT 1 + seq MOD 8, CONCAT('Контакт ', seq) FROM seq_1_to_1500")) == 1500);
            // Updates a different third of the rows each round, so records are replaced many times
            // over.
            QVERIFY(other->execute(QStringLiteral("UPDATE `orv_customerdetail` SET `user_fio`=CONCAT(`user_fio`, ' ', %1) "
                                                  "WHERE `rec_no` MOD 3 = %1").arg(round)) > 0);
            // Deletes a seventh of the rows, a different one each round, mixing removals into the
            // replaced records.
            QVERIFY(other->execute(QStringLiteral("DELETE FROM `orv_customerdetail` WHERE `rec_no` MOD 7 = %1").arg(round)) > 0);
            compareWithServer({"контакт 1", "2 1", "орлов"});
        }
    }
};

// A QCoreApplication main; the search needs no widgets.
QTEST_GUILESS_MAIN(TestCustomerSearch)
#include "tst_customersearch.moc"
