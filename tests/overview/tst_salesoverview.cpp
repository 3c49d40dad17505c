/*
 * Checks the sales overview charts against figures worked out by hand over a loaded fixture, and
 * checks that each chart row's project selection lists the same projects the chart counted. One
 * TestDatabase is created in initTestCase and shared by every test, which reads it through
 * readOverview or through direct SQL. For the items chart, an independent query adds up every
 * hardware line anew, so the chart's answer can be compared to a total built from scratch.
 * sumsOffLines compares the kept monthly sums with the lines after each kind of write. A last test
 * checks the CSV and XLSX export of one chart table.
 */
#include "overviewfixture.h"
#include "queryrunner.h"
#include "salesoverview.h"
#include "tableexport.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QtTest>

// Lets OverviewChart serve as a QTest data column and a QFETCH type in the data-driven tests.
Q_DECLARE_METATYPE(OverviewChart)

class TestSalesOverview : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;

    // Every test starts from this filter: the first half of 2026, 15 June as today, and twelve
    // months for charts that look back by months. Tests then overwrite only the fields they vary.
    static OverviewFilter baseFilter()
    {
        OverviewFilter f;
        f.from = QDate(2026, 1, 1);
        f.to = QDate(2026, 6, 30);
        f.today = QDate(2026, 6, 15);
        f.months = 12;
        return f;
    }

    // The projects a selection shows in the list, by number.
    QString listed(const ProjectSelection &s, bool restricted)
    {
        ProjectListFilter f;
        // The list's own date filter is off, so only the row's selection, with its own period,
        // decides which projects come back.
        f.dateFilter = false;
        f.selection = s;
        f.restricted = restricted;
        // Same login and full name as figures() sets, so a restricted row lists the projects the
        // restricted chart counted.
        f.restrictedLogin = QStringLiteral("ivanov");
        f.restrictedFio = QStringLiteral("Иванов Игорь");
        // Keys come ordered by project name, so the expected key lists in the data rows follow
        // that order and not the key order.
        const SqlStatement keys = projectKeysQuery(projectListWhere(f), QStringLiteral(" ORDER BY `name`"));
        QSqlQuery q;
        // A failed query returns its error as the result, so the QCOMPARE in figures prints it
        // instead of an empty list.
        if (!t->db().exec(q, keys.sql, keys.binds))
            return QStringLiteral("(failed: %1)").arg(t->db().lastError());
        QStringList names;
        while (q.next())
            names << QString::number(q.value(0).toInt());
        return names.join(QLatin1Char(','));
    }


    // The items chart as every line of the period adds up, as a row's text: article|lines|sum,
    // the sum exact (at least two decimals).
    QStringList itemsFromLines(const OverviewFilter &f)
    {
        // One statement collects the bind values of every condition, so the selection and
        // ownership conditions share their binds with the SQL built after them.
        SqlStatement w;
        ProjectSelection s;
        s.from = f.from;
        s.to = f.to;
        // An empty manager is not copied, which leaves the selection's own default in place.
        if (!f.manager.isEmpty())
            s.manager = f.manager;
        s.groups = f.groups;
        QStringList all = selectionConditions(s, w);
        // A restricted filter adds the ownership condition, by login or full name, the same way
        // the chart applies it.
        if (f.restricted)
            all << ownProjectsCondition(f.restrictedLogin, f.restrictedFio, w);
        // A line's value is its price, times the project's rate for USD or EUR (1 for any other
        // currency), times the share left after the discount, times the count, divided by 100
        // once. For example, 100 USD at a rate of 90 with a 10 % discount and a count of 2 gives
        // 100*90*90*2/100 = 16200. A missing price counts as 0 and a missing count as 1. A NULL
        // rate makes that line's product NULL, which SUM skips, though COUNT still counts the
        // line. Ties on the total fall back to the article, and only the top ten rows are kept.
        w.sql = QStringLiteral("SELECT `h`.`article`, COUNT(*), SUM(IFNULL(`h`.`price`,0) * CASE WHEN `h`.`valuta`='USD' "
                               "THEN `orv_projects`.`cursUSD` WHEN `h`.`valuta`='EUR' THEN `orv_projects`.`cursEUR` ELSE 1 END "
                               "* (100 - IFNULL(`h`.`salediscount`,0)) * IFNULL(`h`.`count`,1)) / 100 AS `total` FROM `orv_projects` "
                               "JOIN `orv_projecthardware` `h` ON `h`.`project_no`=`orv_projects`.`rec_no` WHERE `h`.`article`<>''") +
                (all.isEmpty() ? QString() : QStringLiteral(" AND ") + all.join(QStringLiteral(" AND "))) +
                QStringLiteral(" GROUP BY `h`.`article` ORDER BY `total` DESC, `h`.`article` LIMIT 10");
        QSqlQuery q;
        if (!t->db().exec(q, w.sql, w.binds))
            return {QStringLiteral("(failed: %1)").arg(t->db().lastError())};
        QStringList rows;
        // A NULL total reads as 0. A total the Decimal parser rejects becomes invalid and prints
        // as such, so it cannot match a real figure.
        while (q.next())
            rows << itemText(q.value(0).toString(), q.value(1).toLongLong(),
                             q.value(2).isNull() ? Decimal(0) : Decimal::fromText(q.value(2).toString()).value_or(Decimal::invalid()));
        return rows;
    }
    // The reference rows and the chart rows both pass through this one format with twelve
    // decimals, so they compare as exact text rather than as rounded numbers.
    static QString itemText(const QString &article, qint64 lines, const Decimal &sum)
    {
        return QStringLiteral("%1|%2|%3").arg(article).arg(lines).arg(sum.isValid() ? sum.toString(12) : QStringLiteral("invalid"));
    }
    QStringList itemsRead(const OverviewFilter &f)
    {
        RunnerContext context;
        context.db = t->db().database();
        OverviewData data;
        // Runs the real items chart on the test database with the same filter. On failure, the
        // runner's error is returned as the only row.
        if (!readOverview(context, OverviewChart::Items, f, &data))
            return {QStringLiteral("(failed: %1)").arg(context.error)};
        QStringList rows;
        for (const OverviewRow &r : std::as_const(data.rows))
            rows << itemText(r.category, r.count, r.sum);
        return rows;
    }

    // The (month, article) keys where the kept sums differ from the lines added up anew.
    QStringList sumsOffLines()
    {
        // Start dates with a nonzero day and month move to the first of their month, so 2026-01-20
        // becomes 2026-01-01. A date with a zero day, such as 2026-03-00, stays as it is and forms
        // its own key.
        const QString month = QStringLiteral("IF(DAYOFMONTH(`p`.`datestart`) > 0 AND MONTH(`p`.`datestart`) > 0, "
                                             "DATE_FORMAT(`p`.`datestart`, '%Y-%m-01'), `p`.`datestart`)");
        // The same line value as in itemsFromLines, without the division by 100, so it can be
        // compared with the kept sum100 column as stored.
        const QString sum100 = QStringLiteral("IFNULL(SUM(IFNULL(`h`.`price`,0) * CASE WHEN `h`.`valuta`='USD' THEN `p`.`cursUSD` "
                                              "WHEN `h`.`valuta`='EUR' THEN `p`.`cursEUR` ELSE 1 END "
                                              "* (100 - IFNULL(`h`.`salediscount`,0)) * IFNULL(`h`.`count`,1)),0)");
        // Kept rows enter with their line counts and sums, and recomputed rows enter with both
        // values negated. Everything is then added up per month and article. Any key whose counts
        // or sums do not cancel to zero comes back as "month article: lines sum", so an empty list
        // means the two agree. Projects without a start date are left out of the recomputation.
        const QString sql =
            QStringLiteral("SELECT CONCAT(`m`, ' ', `a`, ': ', SUM(`n`), ' ', SUM(`s`)) FROM (SELECT `month` AS `m`, `article` AS `a`, "
                           "`lines` AS `n`, `sum100` AS `s` FROM `orv_item_month_sums` UNION ALL SELECT ") +
            month + QStringLiteral(", `h`.`article`, -COUNT(*), -") + sum100 +
            QStringLiteral(" FROM `orv_projects` `p` JOIN `orv_projecthardware` `h` ON `h`.`project_no`=`p`.`rec_no` "
                           "WHERE `p`.`datestart` IS NOT NULL AND `h`.`article`<>'' GROUP BY 1, 2) `u` "
                           "GROUP BY `m`, `a` HAVING SUM(`n`)<>0 OR SUM(`s`)<>0 ORDER BY 1");
        QSqlQuery q;
        if (!t->db().exec(q, sql))
            return {QStringLiteral("(failed: %1)").arg(t->db().lastError())};
        QStringList off;
        while (q.next())
            off << q.value(0).toString();
        return off;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The fixture is loaded once. The tests only read it, and the one writing test rolls its
        // changes back, so the tests do not depend on their order.
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        QVERIFY(loadOverviewFixture(t->db()));
    }
    void cleanupTestCase() { t.reset(); }

    // Each chart's rows against the figures worked out by hand over the fixture, and the projects
    // the list shows for each row (by key): the same conditions the chart counted with.
    // A row: category|series|won|count|sum => projects.
    void figures_data()
    {
        QTest::addColumn<OverviewChart>("chart");
        QTest::addColumn<QString>("manager");
        QTest::addColumn<int>("group");
        QTest::addColumn<bool>("restricted");
        QTest::addColumn<QStringList>("rows");

        // Rows default to no manager, no group and an unrestricted view, so most rows give only a
        // name, a chart and the expected rows.
        const auto add = [](const char *name, OverviewChart c, const QStringList &rows, const QString &manager = {}, int group = 0,
                            bool restricted = false) { QTest::newRow(name) << c << manager << group << restricted << rows; };
        // The last row has an empty category and a zero sum but still counts one project, 6, which
        // the list must show too.
        add("stages", OverviewChart::Stages,
            {"Сработало||0|2|290000.25 => 2,3", "В работе||0|2|130000.50 => 1,7", "Отправлено||0|1|70000.00 => 4",
             "||0|1|0.00 => 6"});
        add("stages of a manager", OverviewChart::Stages,
            {"Отправлено||0|1|70000.00 => 4", "Сработало||0|1|40000.25 => 3", "||0|1|0.00 => 6"}, QStringLiteral("Петрова Светлана"));
        // "Москва" with "ЛПУ" below it: ГКБ №1 and Клиника Альфа.
        add("stages of a group", OverviewChart::Stages, {"Сработало||0|2|290000.25 => 2,3", "В работе||0|2|130000.50 => 1,7"}, {}, 1);
        // Any group other than 1 is used by itself, so this row filters on group 2 alone.
        add("stages of a subgroup", OverviewChart::Stages, {"В работе||0|1|100000.50 => 1", "Сработало||0|1|40000.25 => 3"}, {}, 2);
        // By login or by full name: Иванов Игорь's own.
        add("stages seen by a manager", OverviewChart::Stages, {"Сработало||0|1|250000.00 => 2", "В работе||0|2|130000.50 => 1,7"},
            {}, 0, true);
        // The series holds each project's manager text, login and full name alike, so the same
        // person can show up under two series.
        add("months", OverviewChart::Months,
            {"2025-12|Петрова Светлана|0|1|999.99 => 5", "2026-01|ivanov|1|1|250000.00 => 2",
             "2026-01|Иванов Игорь|0|1|100000.50 => 1", "2026-02|Петрова Светлана|1|1|40000.25 => 3",
             "2026-03|Петрова Светлана|0|1|70000.00 => 4", "2026-04|Петрова Светлана|0|1|0.00 => 6",
             "2026-06|Иванов Игорь|0|1|30000.00 => 7"});
        add("customers", OverviewChart::Customers,
            {"Клиника Альфа||0|2|280000.00 => 2,7", "ГКБ №1||0|2|140000.75 => 1,3", "Вита||0|2|70000.00 => 4,6"});
        // Lines are counted; a line without rates has no ruble value; one without an article is
        // no catalogue item.
        add("items", OverviewChart::Items, {"A-1|Монитор|0|3|36200.00 => 1,2,3", "B-2|Дефибриллятор|0|1|2835.28 => 2"});
        add("items seen by a manager", OverviewChart::Items,
            {"A-1|Монитор|0|2|36200.00 => 1,2", "B-2|Дефибриллятор|0|1|2835.28 => 2"}, {}, 0, true);
        // Numbered documents of existing projects within the twelve months.
        add("documents", OverviewChart::Documents, {"2026-01||0|1| => 2", "2026-02||0|2| => 1", "2026-05||0|1| => 4"});
        add("documents seen by a manager", OverviewChart::Documents, {"2026-01||0|1| => 2", "2026-02||0|2| => 1"}, {}, 0, true);
        // 1 changed on 01.03 after its document of 20.02; 4 changed the day of its document.
        add("after the last document", OverviewChart::Stale, {"changed||0|1| => 1", "kept||0|2| => 2,4"});
    }
    // For each data row, builds the filter from baseFilter and reads the chart with readOverview.
    // Each row is printed as category|series|won|count|sum => listed projects, with the sum in two
    // decimals or empty when invalid. The whole list must equal the expected one, in order.
    void figures()
    {
        QFETCH(OverviewChart, chart);
        QFETCH(QString, manager);
        QFETCH(int, group);
        QFETCH(bool, restricted);
        QFETCH(QStringList, rows);

        OverviewFilter f = baseFilter();
        f.manager = manager;
        // Group 1 stands for itself together with group 2 below it, so both keys are passed. Any
        // other nonzero group is passed alone.
        if (group == 1)
            f.groups = {1, 2};
        else if (group)
            f.groups = {group};
        f.restricted = restricted;
        // Matches the login and full name that listed() uses, so chart and list judge ownership
        // alike.
        f.restrictedLogin = QStringLiteral("ivanov");
        f.restrictedFio = QStringLiteral("Иванов Игорь");
        RunnerContext context;
        context.db = t->db().database();
        OverviewData data;
        // On failure, the runner's error text is the test's message.
        QVERIFY2(readOverview(context, chart, f, &data), qPrintable(context.error));
        QStringList got;
        for (const OverviewRow &r : std::as_const(data.rows)) {
            got << QStringLiteral("%1|%2|%3|%4|%5 => %6")
                       .arg(r.category, r.series, QString::number(int(r.won)), QString::number(r.count),
                            r.sum.isValid() ? r.sum.toString(2) : QString(), listed(r.selection, restricted));
        }
        QCOMPARE(got, rows);
    }

    // The items chart against every line of its period added up: whole months come from the kept
    // sums, partial ones from the lines, and a filtered chart from the lines alone.
    void itemsAsTheLinesAddUp_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("filter"); // 1 a manager, 2 a customer group, 3 own projects
        QTest::addColumn<QStringList>("rows");
        const QDate jan1(2026, 1, 1);
        // With the whole first half of 2026, every A-1 and B-2 line of the period is counted.
        QTest::newRow("whole months") << jan1 << QDate(2026, 6, 30) << 0
                                      << QStringList{"A-1|3|36200.000000000000", "B-2|1|2835.283500000000"};
        QTest::newRow("partial ends") << QDate(2026, 1, 15) << QDate(2026, 6, 10) << 0
                                      << QStringList{"A-1|2|20000.000000000000", "B-2|1|2835.283500000000"};
        QTest::newRow("a whole month and the next in part") << QDate(2025, 12, 1) << QDate(2026, 1, 15) << 0
                                                            << QStringList{"A-1|2|17200.000000000000"};
        QTest::newRow("one day") << QDate(2026, 1, 20) << QDate(2026, 1, 20) << 0
                                 << QStringList{"A-1|1|20000.000000000000", "B-2|1|2835.283500000000"};
        QTest::newRow("within a month") << QDate(2026, 1, 11) << QDate(2026, 1, 31) << 0
                                        << QStringList{"A-1|1|20000.000000000000", "B-2|1|2835.283500000000"};
        // A reversed period gives no rows at all, in the reference and in the chart alike.
        QTest::newRow("ends before it starts") << QDate(2026, 6, 30) << jan1 << 0 << QStringList{};
        // Filtering by the manager leaves one A-1 line whose total is zero.
        QTest::newRow("a manager") << jan1 << QDate(2026, 6, 30) << 1 << QStringList{"A-1|1|0.000000000000"};
        QTest::newRow("a customer group") << jan1 << QDate(2026, 6, 30) << 2
                                          << QStringList{"A-1|3|36200.000000000000", "B-2|1|2835.283500000000"};
        QTest::newRow("own projects") << jan1 << QDate(2026, 6, 30) << 3
                                      << QStringList{"A-1|2|36200.000000000000", "B-2|1|2835.283500000000"};
    }
    // Compares twice: first the SQL reference against the expected figures, then the chart against
    // that reference. A failure therefore shows whether the reference or the chart is off.
    void itemsAsTheLinesAddUp()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, filter);
        QFETCH(QStringList, rows);
        OverviewFilter f = baseFilter();
        f.from = from;
        f.to = to;
        if (filter == 1)
            f.manager = QStringLiteral("Петрова Светлана");
        f.groups = filter == 2 ? QList<int>{1, 2} : QList<int>{};
        f.restricted = filter == 3;
        f.restrictedLogin = QStringLiteral("ivanov");
        f.restrictedFio = QStringLiteral("Иванов Игорь");
        const QStringList lines = itemsFromLines(f);
        QCOMPARE(lines, rows);
        QCOMPARE(itemsRead(f), lines);
    }

    // Every way a line or a project changes what the items chart adds up leaves the kept sums
    // equal to the lines added up anew. All in one transaction, rolled back at the end.
    void sumsFollowEveryWrite()
    {
        TfrmUniversal &db = t->db();
        // The fixture must already agree with its kept sums before any write, so that a later
        // mismatch can be laid on one step.
        QCOMPARE(sumsOffLines(), QStringList{});
        // Every step runs inside one transaction so that the fixture is unchanged for the other
        // tests.
        QVERIFY2(db.execute(QStringLiteral("START TRANSACTION")) >= 0, qPrintable(db.lastError()));
        // The guard rolls back whenever the function is left, including through an early return
        // from a failed QVERIFY.
        const auto rollback = qScopeGuard([&] { (void)db.execute(QStringLiteral("ROLLBACK")); });
        // Line steps find the inserted line by name, so each of them acts on every line carrying
        // that name.
        const QString line = QStringLiteral("UPDATE `orv_projecthardware` SET %1 WHERE `name`='Аппарат ИВЛ'");
        const QString project = QStringLiteral("UPDATE `orv_projects` SET %1 WHERE `rec_no`=%2");
        // The steps build on each other in this order. The line inserted first is changed, moved
        // and then deleted. The upsert changes row 3 if that key exists and adds a new row 1000.
        // Projects are deleted both before and after their lines. Lines are added before their
        // project exists, and then the project's key is changed.
        const std::pair<const char *, QString> steps[] = {
            {"a line added", QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`article`,`name`,`price`,`valuta`,"
                                            "`salediscount`,`count`) VALUES (4,'C-3','Аппарат ИВЛ',1234.56,'USD',12.5,4)")},
            {"its price", line.arg(QStringLiteral("`price`=999.99"))},
            {"its count gone", line.arg(QStringLiteral("`count`=NULL"))},
            {"its discount", line.arg(QStringLiteral("`salediscount`=33.33"))},
            {"its currency", line.arg(QStringLiteral("`valuta`='eur'"))},
            {"its article", line.arg(QStringLiteral("`article`='C-4'"))},
            {"its article emptied", line.arg(QStringLiteral("`article`=''"))},
            {"its article back", line.arg(QStringLiteral("`article`='C-4'"))},
            {"moved to another project", line.arg(QStringLiteral("`project_no`=7"))},
            {"moved to a project without rates", line.arg(QStringLiteral("`project_no`=3"))},
            {"a column the sums do not need", line.arg(QStringLiteral("`price_rub`=1"))},
            {"deleted", QStringLiteral("DELETE FROM `orv_projecthardware` WHERE `name`='Аппарат ИВЛ'")},
            {"a project's dollar rate", project.arg(QStringLiteral("`cursUSD`=91.2345")).arg(1)},
            {"a project's euro rate gone", project.arg(QStringLiteral("`cursEUR`=NULL")).arg(2)},
            {"a start in another month", project.arg(QStringLiteral("`datestart`='2026-04-30'")).arg(1)},
            {"a start with a zero day", project.arg(QStringLiteral("`datestart`='2026-03-00'")).arg(1)},
            {"no start", project.arg(QStringLiteral("`datestart`=NULL")).arg(1)},
            {"a start and a rate at once", project.arg(QStringLiteral("`datestart`='2026-02-01', `cursUSD`=95")).arg(1)},
            {"lines put back from a version", QStringLiteral("INSERT INTO `orv_projecthardware` (`rec_no`,`project_no`,`article`,"
                                                             "`price`,`valuta`,`count`) VALUES (3,2,'A-1',210,'EUR',2),"
                                                             "(1000,2,'D-5',10,'RUB',1) ON DUPLICATE KEY UPDATE "
                                                             "`price`=VALUES(`price`), `count`=VALUES(`count`)")},
            {"a project deleted before its lines", QStringLiteral("DELETE FROM `orv_projects` WHERE `rec_no`=2")},
            {"its lines deleted after it", QStringLiteral("DELETE FROM `orv_projecthardware` WHERE `project_no`=2")},
            {"a project's lines deleted", QStringLiteral("DELETE FROM `orv_projecthardware` WHERE `project_no`=1")},
            {"then the project", QStringLiteral("DELETE FROM `orv_projects` WHERE `rec_no`=1")},
            {"lines of no project", QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`article`,`price`,`valuta`) "
                                                   "VALUES (50,'E-6',5,'USD')")},
            {"their project made",
             QStringLiteral("INSERT INTO `orv_projects` (`rec_no`,`datestart`,`cursUSD`) VALUES (50,'2026-05-05',80)")},
            {"its key changed", project.arg(QStringLiteral("`rec_no`=51")).arg(50)},
        };
        // After each step the kept sums are checked again. The failure message names the step and
        // lists the keys that drifted.
        for (const auto &[what, sql] : steps) {
            QVERIFY2(db.execute(sql) >= 0, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(what), db.lastError())));
            QVERIFY2(sumsOffLines().isEmpty(), qPrintable(QLatin1String(what) + QStringLiteral(": ") + sumsOffLines().join(u", ")));
        }
        // Starting on 15 December makes the first month partial, so the chart has to combine lines
        // from that month with kept sums for the following ones, all after the writes above.
        OverviewFilter f = baseFilter();
        f.from = QDate(2025, 12, 15);
        QCOMPARE(itemsRead(f), itemsFromLines(f));
    }

    // The numbers for a spreadsheet: texts quoted where they hold the separator, a decimal comma.
    void exports()
    {
        OverviewData data;
        data.chart = OverviewChart::Customers;
        OverviewRow r;
        // The customer name holds both a quote and the separator, so it must come out quoted, with
        // its quotes doubled.
        r.category = QStringLiteral("ООО \"Вита; плюс\"");
        r.count = 2;
        r.sum = *Decimal::fromText(u"1234567.5");
        data.rows << r;
        const OverviewTable table = overviewTable(data);
        // The expected CSV has a UTF-8 byte order mark, a header row, semicolons between fields
        // and CRLF line ends. The sum has two decimals and a comma, so 1234567.5 becomes
        // 1234567,50.
        QCOMPARE(tableCsv(table), QByteArray("\xEF\xBB\xBF") + QStringLiteral("Заказчик;Проектов;Сумма, руб\r\n"
                                                                              "\"ООО \"\"Вита; плюс\"\"\";2;1234567,50\r\n")
                                                                   .toUtf8());
        QString error;
        const std::optional<QByteArray> xlsx = tableXlsx(table, overviewTitle(data.chart), &error);
        // An XLSX file is a ZIP archive, so it must start with the PK signature. On failure, the
        // export's error is shown.
        QVERIFY2(xlsx && xlsx->startsWith("PK"), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestSalesOverview)
#include "tst_salesoverview.moc"
