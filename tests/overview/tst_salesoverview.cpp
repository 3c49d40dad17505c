#include "overviewfixture.h"
#include "queryrunner.h"
#include "salesoverview.h"
#include "tableexport.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QtTest>

Q_DECLARE_METATYPE(OverviewChart)

class TestSalesOverview : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;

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
        f.dateFilter = false;
        f.selection = s;
        f.restricted = restricted;
        f.restrictedLogin = QStringLiteral("ivanov");
        f.restrictedFio = QStringLiteral("Иванов Игорь");
        const SqlStatement keys = projectKeysQuery(projectListWhere(f), QStringLiteral(" ORDER BY `name`"));
        QSqlQuery q;
        if (!t->db().exec(q, keys.sql, keys.binds))
            return QStringLiteral("(failed: %1)").arg(t->db().lastError());
        QStringList names;
        while (q.next())
            names << QString::number(q.value(0).toInt());
        return names.join(QLatin1Char(','));
    }

private Q_SLOTS:
    void initTestCase()
    {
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

        const auto add = [](const char *name, OverviewChart c, const QStringList &rows, const QString &manager = {}, int group = 0,
                            bool restricted = false) { QTest::newRow(name) << c << manager << group << restricted << rows; };
        add("stages", OverviewChart::Stages,
            {"Сработало||0|2|290000.25 => 2,3", "В работе||0|2|130000.50 => 1,7", "Отправлено||0|1|70000.00 => 4",
             "||0|1|0.00 => 6"});
        add("stages of a manager", OverviewChart::Stages,
            {"Отправлено||0|1|70000.00 => 4", "Сработало||0|1|40000.25 => 3", "||0|1|0.00 => 6"}, QStringLiteral("Петрова Светлана"));
        // "Москва" with "ЛПУ" below it: ГКБ №1 and Клиника Альфа.
        add("stages of a group", OverviewChart::Stages, {"Сработало||0|2|290000.25 => 2,3", "В работе||0|2|130000.50 => 1,7"}, {}, 1);
        add("stages of a subgroup", OverviewChart::Stages, {"В работе||0|1|100000.50 => 1", "Сработало||0|1|40000.25 => 3"}, {}, 2);
        // By login or by full name: Иванов Игорь's own.
        add("stages seen by a manager", OverviewChart::Stages, {"Сработало||0|1|250000.00 => 2", "В работе||0|2|130000.50 => 1,7"},
            {}, 0, true);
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
    void figures()
    {
        QFETCH(OverviewChart, chart);
        QFETCH(QString, manager);
        QFETCH(int, group);
        QFETCH(bool, restricted);
        QFETCH(QStringList, rows);

        OverviewFilter f = baseFilter();
        f.manager = manager;
        if (group == 1)
            f.groups = {1, 2};
        else if (group)
            f.groups = {group};
        f.restricted = restricted;
        f.restrictedLogin = QStringLiteral("ivanov");
        f.restrictedFio = QStringLiteral("Иванов Игорь");
        RunnerContext context;
        context.db = t->db().database();
        OverviewData data;
        QVERIFY2(readOverview(context, chart, f, &data), qPrintable(context.error));
        QStringList got;
        for (const OverviewRow &r : std::as_const(data.rows)) {
            got << QStringLiteral("%1|%2|%3|%4|%5 => %6")
                       .arg(r.category, r.series, QString::number(int(r.won)), QString::number(r.count),
                            r.sum.isValid() ? r.sum.toString(2) : QString(), listed(r.selection, restricted));
        }
        QCOMPARE(got, rows);
    }

    // The numbers for a spreadsheet: texts quoted where they hold the separator, a decimal comma.
    void exports()
    {
        OverviewData data;
        data.chart = OverviewChart::Customers;
        OverviewRow r;
        r.category = QStringLiteral("ООО \"Вита; плюс\"");
        r.count = 2;
        r.sum = *Decimal::fromText(u"1234567.5");
        data.rows << r;
        const OverviewTable table = overviewTable(data);
        QCOMPARE(tableCsv(table), QByteArray("\xEF\xBB\xBF") + QStringLiteral("Заказчик;Проектов;Сумма, руб\r\n"
                                                                              "\"ООО \"\"Вита; плюс\"\"\";2;1234567,50\r\n")
                                                                   .toUtf8());
        QString error;
        const std::optional<QByteArray> xlsx = tableXlsx(table, overviewTitle(data.chart), &error);
        QVERIFY2(xlsx && xlsx->startsWith("PK"), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestSalesOverview)
#include "tst_salesoverview.moc"
