// The long lists built on the list kit — projects, catalogue, audit log — with 20 000, 100 000 and
// 500 000 rows: from a query to the first screen painted, beside the floor measured in the same
// run (the list's own key statement and its first block of rows, read raw). And a search
// overtaken three times in a row, beside one plain LIKE.
#include "frmhardware.h"
#include "frmorderselect.h"
#include "frmreccontrol.h"
#include "hardwarestore.h"
#include "logquery.h"
#include "projectstore.h"
#include "session.h"
#include "testdb.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

TestDatabase *g_db = nullptr;
int g_rows = 0; // rows in each of the three tables now

void grow(int rows)
{
    if (rows <= g_rows)
        return;
    TfrmUniversal &db = g_db->db();
    const QString range = QStringLiteral("FROM seq_%1_to_%2").arg(g_rows + 1).arg(rows);
    db.execute(QStringLiteral(
                   "INSERT INTO `orv_projects` (`name`,`pnum`,`owner_manager`,`owner_customer`,`dateupdate`,`datestart`,`state`,"
                   "`desc`,`info`,`cost`) SELECT CONCAT(seq,'-BN'), seq, CONCAT('Менеджер ', seq % 12), CONCAT('Клиника ', seq % 3000), "
                   "CURDATE() - INTERVAL (seq % 60) DAY, CURDATE() - INTERVAL (seq % 500) DAY, "
                   "ELT(1 + seq % 4,'В работе','Отправлено','Договор','Сработало'), CONCAT('Поставка оборудования №', seq), "
                   "REPEAT('Примечание к проекту. ', 1 + seq % 5), seq * 1234.56 ") +
               range);
    // About 1 KB an item, as a real catalogue with descriptions.
    db.execute(QStringLiteral(
                   "INSERT INTO `orv_hardware` (`kind`,`article`,`name`,`comment`,`developer`,`price`,`pricebuy`,`discount`,`valuta`,"
                   "`details`) SELECT 1 + seq % 50, CONCAT('ART-', seq), CONCAT('Монитор пациента модель ', seq, ' с принадлежностями'), "
                   "REPEAT('Примечание к позиции каталога. ', 8), ELT(1 + seq % 6,'Mindray','Philips','GE Healthcare','Siemens',"
                   "'Dräger','Armed'), seq * 1.5, seq, 10, 'USD', REPEAT('Описание характеристик. ', 20) ") +
               range);
    db.execute(QStringLiteral("INSERT INTO `orv_logs` (`dt`,`table`,`table_rec_no`,`action`,`user`,`hostname`) "
                              "SELECT NOW() - INTERVAL 10 DAY + INTERVAL seq SECOND, 'projects', seq, "
                              "ELT(1 + seq % 3,'INSERT','EDIT','DELETE'), 'ivanov', '127.0.0.1' ") +
               range);
    g_rows = rows;
}

// The floor: the list's own key statement and its first block of rows, read raw.
double floorSeconds(const SqlStatement &keys, const ListSpec &spec)
{
    QElapsedTimer timer;
    timer.start();
    QSqlQuery q(g_db->db().database());
    q.setForwardOnly(true);
    q.prepare(keys.sql);
    for (auto it = keys.binds.constBegin(); it != keys.binds.constEnd(); ++it)
        q.bindValue(QLatin1Char(':') + it.key(), it.value());
    q.exec();
    QList<int> k;
    while (q.next())
        k << q.value(0).toInt();
    QSqlQuery rows(g_db->db().database());
    rows.setForwardOnly(true);
    rows.exec(spec.rows(k.mid(0, KeyedListModel::Block)));
    while (rows.next())
        benchmark::DoNotOptimize(rows.value(0));
    return timer.nsecsElapsed() / 1e9;
}

// From a query of the list to its first screen painted.
double listSeconds(ListController *list, QWidget *window)
{
    QSignalSpy ready(list, &ListController::listReady);
    QElapsedTimer timer;
    timer.start();
    list->requery();
    ready.wait(60000);
    list->grid()->viewport()->repaint();
    (void)window;
    return timer.nsecsElapsed() / 1e9;
}

template <class Measure> void run(benchmark::State &state, Measure measure)
{
    grow(int(state.range(0)));
    for (auto _ : state)
        state.SetIterationTime(measure());
}

void BM_ProjectList(benchmark::State &state)
{
    grow(int(state.range(0)));
    TfrmOrderSelect w(g_db->db());
    w.resize(1200, 700);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        state.SkipWithError("the window did not show");
    w.findChild<QCheckBox *>(QStringLiteral("CheckDateFilter"))->setChecked(false);
    run(state, [&] { return listSeconds(w.list(), &w); });
}
void BM_ProjectListFloor(benchmark::State &state)
{
    ProjectListFilter f;
    f.dateFilter = false;
    run(state, [&] { return floorSeconds(projectKeysQuery(projectListWhere(f)), projectListSpec()); });
}

void BM_Catalogue(benchmark::State &state)
{
    grow(int(state.range(0)));
    TfrmHardware w(g_db->db());
    w.findChild<QRadioButton *>(QStringLiteral("rbAll"))->setChecked(true);
    w.resize(1300, 800);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        state.SkipWithError("the window did not show");
    run(state, [&] { return listSeconds(w.list(), &w); });
}
void BM_CatalogueFloor(benchmark::State &state)
{
    HardwareListFilter f;
    f.selectedCategory = false;
    run(state, [&] { return floorSeconds(hardwareKeysQuery(f), hardwareListSpec()); });
}

LogFilter wholeLog()
{
    return {QDateTime::currentDateTime().addDays(-30), QDateTime::currentDateTime().addDays(1), {}, {}, {}, 0};
}

void BM_AuditLog(benchmark::State &state)
{
    grow(int(state.range(0)));
    TfrmRecControl w(g_db->db(), nullptr);
    w.resize(900, 600);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        state.SkipWithError("the window did not show");
    run(state, [&] { return listSeconds(w.list(), &w); });
}
void BM_AuditLogFloor(benchmark::State &state)
{
    run(state, [&] { return floorSeconds(logKeysQuery(wholeLog()), logListSpec()); });
}

// Three searches, each overtaking the one before while it runs: the time from the last to its
// rows on screen.
void BM_SearchOvertakenThrice(benchmark::State &state)
{
    grow(int(state.range(0)));
    TfrmHardware w(g_db->db());
    w.findChild<QRadioButton *>(QStringLiteral("rbAll"))->setChecked(true);
    w.resize(1300, 800);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        state.SkipWithError("the window did not show");
    int n = 0;
    run(state, [&] {
        QSignalSpy ready(w.list(), &ListController::listReady);
        for (int i = 0; i < 3; ++i) {
            w.findChild<QLineEdit *>(QStringLiteral("editSearch"))->setText(QStringLiteral("модель %1").arg(1000 + n++ % 900));
            w.requery();
        }
        QElapsedTimer timer;
        timer.start();
        ready.wait(60000);
        w.grid()->viewport()->repaint();
        return timer.nsecsElapsed() / 1e9;
    });
}
void BM_SearchFloor(benchmark::State &state)
{
    int n = 0;
    run(state, [&] {
        HardwareListFilter f;
        f.selectedCategory = false;
        f.search = QStringLiteral("модель %1").arg(1000 + n++ % 900);
        return floorSeconds(hardwareKeysQuery(f), hardwareListSpec());
    });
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
    db.db().execute(QStringLiteral("INSERT INTO `orv_templates` (`rec_no`,`name`,`parent`) SELECT seq, CONCAT('Категория ', seq), 0 "
                                   "FROM seq_1_to_50"));
    session().useractive = 2;
    session().usergroup = QStringLiteral("Администратор");
    g_db = &db;
    benchmark::Initialize(&argc, argv);
    // The tables only grow: every list and its floor at one size, then the next size.
    for (int rows : {20000, 100000, 500000}) {
        const auto add = [rows](const char *name, void (*fn)(benchmark::State &)) {
            benchmark::RegisterBenchmark(name, fn)->Arg(rows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
        };
        add("BM_ProjectList", BM_ProjectList);
        add("BM_ProjectListFloor", BM_ProjectListFloor);
        add("BM_Catalogue", BM_Catalogue);
        add("BM_CatalogueFloor", BM_CatalogueFloor);
        add("BM_AuditLog", BM_AuditLog);
        add("BM_AuditLogFloor", BM_AuditLogFloor);
        if (rows == 100000) {
            add("BM_SearchOvertakenThrice", BM_SearchOvertakenThrice);
            add("BM_SearchFloor", BM_SearchFloor);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
