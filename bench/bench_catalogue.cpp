// The catalogue with 100 000 items: the list query and the window's first screen.
#include "frmhardware.h"
#include "hardwarestore.h"
#include "session.h"
#include "testdb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <benchmark/benchmark.h>

namespace {

TestDatabase *g_db = nullptr;

void BM_CatalogueKeys(benchmark::State &state)
{
    HardwareListFilter f;
    f.selectedCategory = state.range(0) == 1;
    f.category = 3;
    f.search = state.range(1) ? QStringLiteral("9999") : QString();
    const SqlStatement sql = hardwareKeysQuery(f);
    for (auto _ : state) {
        QSqlQuery q;
        g_db->db().exec(q, sql.sql, sql.binds);
        int n = 0;
        while (q.next())
            ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_CatalogueKeys)->ArgNames({"category", "search"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

// The whole list without a category: from the query to the first screen painted.
void BM_CatalogueFirstScreen(benchmark::State &state)
{
    TfrmHardware w(g_db->db());
    w.findChild<QRadioButton *>(QStringLiteral("rbAll"))->setChecked(true);
    w.resize(1300, 800);
    w.show();
    QSignalSpy ready(&w, &TfrmHardware::listReady);
    ready.wait(10000);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        w.requery();
        ready.wait(10000);
        w.grid()->viewport()->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_CatalogueFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Typing into the search: how long the interface is blocked for one keystroke (the search runs
// on its own connection).
void BM_CatalogueKeystroke(benchmark::State &state)
{
    TfrmHardware w(g_db->db());
    w.findChild<QRadioButton *>(QStringLiteral("rbAll"))->setChecked(true);
    w.show();
    QSignalSpy ready(&w, &TfrmHardware::listReady);
    ready.wait(10000);
    int n = 0;
    for (auto _ : state) {
        w.findChild<QLineEdit *>(QStringLiteral("editSearch"))->setText(QString::number(1000 + n++ % 50));
        w.requery();
    }
}
BENCHMARK(BM_CatalogueKeystroke)->Unit(benchmark::kMicrosecond)->Iterations(20);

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
    db.db().execute(QStringLiteral("INSERT INTO `orv_templates` (`rec_no`,`name`,`parent`) SELECT seq, CONCAT('Категория ', seq), 0 FROM seq_1_to_50"));
    // About 1 KB an item, as a real catalogue with descriptions.
    db.db().execute(QStringLiteral(
        "INSERT INTO `orv_hardware` (`kind`,`article`,`name`,`comment`,`developer`,`price`,`pricebuy`,`discount`,`valuta`,`details`) "
        "SELECT 1 + seq % 50, CONCAT('ART-', seq), CONCAT('Монитор пациента модель ', seq, ' с принадлежностями'), "
        "REPEAT('Примечание к позиции каталога. ', 8), ELT(1 + seq % 6,'Mindray','Philips','GE Healthcare','Siemens','Dräger','Armed'), "
        "seq * 1.5, seq, 10, 'USD', REPEAT('Описание характеристик. ', 20) FROM seq_1_to_100000"));
    session().useractive = 2;
    g_db = &db;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
