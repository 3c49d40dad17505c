// The sales overview over 100 000 projects, 1 000 000 lines and 150 000 documents: from opening
// the window to every chart drawn (its six statements on three links), the same as the first
// window after a login, a re-read after a filter change, a manager who sees his own, each
// chart's statement alone, and what the items chart's kept sums cost a write of 1 000 lines.
#include "frmoverview.h"
#include "queryrunner.h"
#include "salesoverview.h"
#include "session.h"
#include "testdb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

TestDatabase *g_db = nullptr;

void generate()
{
    TfrmUniversal &db = g_db->db();
    const QStringList statements{
        QStringLiteral("INSERT INTO `orv_customertree` (`rec_no`,`name`,`parent`) SELECT seq, CONCAT('Группа ', seq), "
                       "IF(seq > 10, 1 + seq % 10, 0) FROM seq_1_to_40"),
        QStringLiteral("INSERT INTO `orv_customers` (`parent`,`name`) SELECT 1 + seq % 40, CONCAT('Клиника №', seq) FROM seq_1_to_3000"),
        QStringLiteral("INSERT INTO `orv_users` (`username`,`user_fio`,`usergroup`,`active`) SELECT CONCAT('m', seq), "
                       "CONCAT('Менеджер ', seq), 'Менеджер', 1 FROM seq_0_to_11"),
        // Five years of projects, a change within a month of the start.
        QStringLiteral("INSERT INTO `orv_projects` (`rec_no`,`name`,`pnum`,`owner_manager`,`owner_customer`,`datestart`,`dateupdate`,"
                       "`state`,`cost`,`cursUSD`,`cursEUR`) SELECT seq, CONCAT(seq,'-BN'), seq, CONCAT('Менеджер ', seq % 12), "
                       "CONCAT('Клиника №', 1 + seq % 3000), CURDATE() - INTERVAL (seq % 1825) DAY, "
                       "CURDATE() - INTERVAL (seq % 1825) DAY + INTERVAL (seq % 30) DAY, "
                       "ELT(1 + seq % 4,'В работе','Отправлено','Cогласование с клиентом','Сработало'), seq % 997 * 1234.56, 92.5, 99.75 "
                       "FROM seq_1_to_100000"),
        QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`orderby`,`article`,`name`,`price`,`valuta`,`salediscount`,`count`) "
                       "SELECT 1 + seq % 100000, seq DIV 100000, CONCAT('ART-', seq % 5000), CONCAT('Монитор пациента модель ', seq % 5000), "
                       "100 + seq % 9000, ELT(1 + seq % 3,'RUB','USD','EUR'), seq % 20, 1 + seq % 5 FROM seq_0_to_999999"),
        QStringLiteral("INSERT INTO `orv_files` (`project_no`,`filename`,`update`,`fileinfo`,`num`,`numint`) SELECT 1 + seq % 100000, "
                       "CONCAT(MD5(seq), '.pdf'), NOW() - INTERVAL (seq % 1825) DAY, 'Коммерческое предложение', CONCAT(seq, '/0126'), 0 "
                       "FROM seq_1_to_150000"),
    };
    for (const QString &sql : statements)
        if (db.execute(sql) < 0)
            qFatal("generating: %s", qPrintable(db.lastError()));
    db.execute(QStringLiteral("ANALYZE TABLE `orv_projects`, `orv_projecthardware`, `orv_files`, `orv_customers`"));
}

void run(benchmark::State &state, const std::function<double()> &once)
{
    for (auto _ : state)
        state.SetIterationTime(once());
}

// From the window's show to every chart drawn.
double openSeconds()
{
    QElapsedTimer timer;
    timer.start();
    TfrmOverview w(g_db->db());
    QSignalSpy ready(&w, &TfrmOverview::chartsReady);
    w.resize(1280, 800);
    w.show();
    if (!ready.wait(60000))
        qFatal("the overview did not come");
    w.repaint();
    const double seconds = timer.nsecsElapsed() / 1e9;
    for (OverviewChart c : {OverviewChart::Stages, OverviewChart::Months, OverviewChart::Customers, OverviewChart::Items,
                            OverviewChart::Documents, OverviewChart::Stale})
        if (!w.chartError(c).isEmpty())
            qFatal("%s: %s", qPrintable(overviewTitle(c)), qPrintable(w.chartError(c)));
    return seconds;
}

void BM_OverviewOpen(benchmark::State &state)
{
    session() = Session{QStringLiteral("admin"), {}, QStringLiteral("Администратор"), 2};
    run(state, openSeconds);
}

// The first opening after a login: the two spare links the login warmed, any other link new.
void BM_OverviewOpenAfterLogin(benchmark::State &state)
{
    session() = Session{QStringLiteral("admin"), {}, QStringLiteral("Администратор"), 2};
    for (auto _ : state) {
        QueryRunner::closeSpares();
        QueryRunner::warmUp(g_db->db().params(), 2);
        QTest::qWait(3000); // the links are open long before the user opens a window
        state.SetIterationTime(openSeconds());
    }
}

void BM_OverviewOpenManager(benchmark::State &state)
{
    session() = Session{QStringLiteral("m3"), QStringLiteral("Менеджер 3"), QStringLiteral("Менеджер"), 1};
    run(state, openSeconds);
}

// A filter changed in an open window: every chart read again.
void BM_OverviewRequery(benchmark::State &state)
{
    session() = Session{QStringLiteral("admin"), {}, QStringLiteral("Администратор"), 2};
    TfrmOverview w(g_db->db());
    QSignalSpy ready(&w, &TfrmOverview::chartsReady);
    w.resize(1280, 800);
    w.show();
    ready.wait(60000);
    run(state, [&] {
        ready.clear();
        QElapsedTimer timer;
        timer.start();
        w.requery();
        ready.wait(60000);
        w.repaint();
        return timer.nsecsElapsed() / 1e9;
    });
}

// One chart's statement on the main connection: which of them the window waits for; the items
// chart also for one manager of twelve and for a customer group, which add up their lines.
void BM_Statement(benchmark::State &state)
{
    const auto chart = OverviewChart(state.range(0));
    OverviewFilter f;
    f.today = QDate::currentDate();
    f.to = f.today;
    f.from = QDate(f.today.year(), f.today.month(), 1).addMonths(-11);
    QString label = overviewTitle(chart);
    if (state.range(1) == 1) {
        f.manager = QStringLiteral("Менеджер 3");
        label += QStringLiteral(", один менеджер");
    } else if (state.range(1) == 2) {
        f.groups = {1, 11, 21, 31};
        label += QStringLiteral(", группа заказчиков");
    }
    state.SetLabel(label.toStdString());
    RunnerContext context;
    context.db = g_db->db().database();
    run(state, [&] {
        QElapsedTimer timer;
        timer.start();
        OverviewData data;
        if (!readOverview(context, chart, f, &data))
            qFatal("%s", qPrintable(context.error));
        return timer.nsecsElapsed() / 1e9;
    });
}

// What the sums' triggers add to writing lines: a project's 1 000 lines in one statement and
// committed (the deletion after each is not timed); the second run without the triggers.
void BM_Lines1000Insert(benchmark::State &state)
{
    TfrmUniversal &db = g_db->db();
    const auto exec = [&](const QString &sql) {
        if (db.execute(sql) < 0)
            qFatal("%s", qPrintable(db.lastError()));
    };
    if (state.range(0) == 0) {
        state.SetLabel("without the sums' triggers");
        for (const char *t : {"insert", "update", "delete"})
            exec(QStringLiteral("DROP TRIGGER IF EXISTS `orv_projecthardware_sums_%1`").arg(QLatin1String(t)));
    }
    exec(QStringLiteral("INSERT INTO `orv_projects` (`rec_no`,`name`,`datestart`,`cursUSD`,`cursEUR`) "
                        "VALUES (100001,'100001-BN',CURDATE(),92.5,99.75)"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        exec(QStringLiteral("START TRANSACTION"));
        exec(QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`orderby`,`article`,`name`,`price`,`valuta`,"
                            "`salediscount`,`count`) SELECT 100001, seq, CONCAT('ART-', seq * 7 % 5000), CONCAT('Позиция ', seq), "
                            "100 + seq % 900, ELT(1 + seq % 3,'RUB','USD','EUR'), seq % 20, 1 + seq % 5 FROM seq_1_to_1000"));
        exec(QStringLiteral("COMMIT"));
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        exec(QStringLiteral("DELETE FROM `orv_projecthardware` WHERE `project_no`=100001"));
    }
    exec(QStringLiteral("DELETE FROM `orv_projects` WHERE `rec_no`=100001"));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestDatabase db;
    if (!db.isReady()) {
        fprintf(stderr, "test database: %s\n", qPrintable(db.error()));
        return 1;
    }
    g_db = &db;
    generate();
    benchmark::Initialize(&argc, argv);
    const auto add = [](const char *name, void (*fn)(benchmark::State &)) {
        return benchmark::RegisterBenchmark(name, fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
    };
    add("BM_OverviewOpen", BM_OverviewOpen);
    add("BM_OverviewOpenAfterLogin", BM_OverviewOpenAfterLogin);
    add("BM_OverviewRequery", BM_OverviewRequery);
    add("BM_OverviewOpenManager", BM_OverviewOpenManager);
    add("BM_Statement", BM_Statement)->ArgsProduct({benchmark::CreateDenseRange(0, OverviewChartCount - 1, 1), {0}});
    add("BM_Statement", BM_Statement)->Args({int(OverviewChart::Items), 1})->Args({int(OverviewChart::Items), 2});
    // Last: the second run drops the triggers.
    add("BM_Lines1000Insert", BM_Lines1000Insert)->Arg(1)->Arg(0)->Iterations(10);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
