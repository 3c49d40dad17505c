// Project list with 20 000 projects, and opening a project window.
#include "childhost.h"
#include "directrows.h"
#include "equipmentmodel.h"
#include "pricing.h"
#include "frmorderselect.h"
#include "frmproject.h"
#include "frmuniversal.h"
#include "painted.h"
#include "projectstore.h"
#include "session.h"
#include "testdb.h"

#include <QApplication>
#include <QCheckBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QAbstractTableModel>
#include <QTableView>
#include <QWindow>
#include <benchmark/benchmark.h>

namespace {

TestDatabase *g_db = nullptr;

// Reads the list the way the window does, in two steps: the ordered keys first, then the rows for
// those keys through the list's spec. An iteration is marked wrong if fewer than 20 000 rows come
// back.
void BM_ProjectListQuery(benchmark::State &state)
{
    ProjectListFilter f;
    // The count check needs every generated project, so no project may be left out because of its
    // dates.
    f.dateFilter = false;
    // As the list reads: the keys in order, then the rows of those keys.
    const SqlStatement sql = projectKeysQuery(projectListWhere(f));
    const ListSpec spec = projectListSpec();
    for (auto _ : state) {
        QSqlQuery q;
        QList<int> keys;
        // If the key query fails, the key list stays empty, and the row read that follows then
        // fails the count check.
        if (g_db->db().exec(q, sql.sql, sql.binds))
            while (q.next())
                keys << q.value(0).toInt();
        const auto rows = queryProjects(g_db->db(), {spec.rows(keys), {}});
        if (!rows || rows->size() < 20000)
            state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_ProjectListQuery)->Unit(benchmark::kMillisecond);

// Re-query and paint the first screen of the list window.
void BM_ProjectListWindow(benchmark::State &state)
{
    TfrmOrderSelect list(g_db->db());
    list.resize(1200, 700);
    list.show();
    // The date-filter box is unchecked before the loop, and `processEvents` lets the window handle
    // that change before the spy is attached.
    list.findChild<QCheckBox *>(QStringLiteral("CheckDateFilter"))->setChecked(false);
    QApplication::processEvents();
    QSignalSpy ready(list.list(), &ListController::listReady);
    for (auto _ : state) {
        list.requery();
        // Waits up to 10 s for the controller's next `listReady`; the wait's result is not
        // checked.
        ready.wait(10000);
        // `repaint` paints at once, so drawing the first screen falls inside the iteration's time.
        list.grid()->viewport()->repaint();
    }
}
BENCHMARK(BM_ProjectListWindow)->Unit(benchmark::kMillisecond);

void BM_OpenProjectWindow(benchmark::State &state)
{
    for (auto _ : state) {
        // Uses automatic timing, so building, loading, showing and destroying the window at the
        // end of the loop body are all measured.
        TfrmProject p(g_db->db(), {10000, QStringLiteral("10000-BN"), QStringLiteral("Клиника 10000")});
        p.Loading();
        p.show();
        p.repaint();
    }
}
BENCHMARK(BM_OpenProjectWindow)->Unit(benchmark::kMillisecond);

// Project 20001 holds 1 000 lines in three currencies.
void BM_Lines1000Recompute(benchmark::State &state)
{
    // The model loads once, outside the loop, so only recomputation is timed.
    EquipmentModel model(g_db->db());
    if (!model.load(20001).ok()) {
        state.SkipWithError("project 20001 did not load");
        return;
    }
    // `fromScaled(925, 1)` is 92.5 and `fromScaled(1003, 1)` is 100.3, the same values `main`
    // stores in `cursUSD` and `cursEUR` for project 20001; `fromScaled(102, 2)` is 1.02.
    PricingOptions o{QStringLiteral("RUB"), Decimal::fromScaled(925, 1), Decimal::fromScaled(1003, 1),
                     Decimal::fromScaled(102, 2), true};
    for (auto _ : state) {
        // The final currency alternates between RUB and USD, so every `setOptions` call gets
        // options that differ from the previous call's.
        o.finalCurrency = o.finalCurrency == QLatin1String("RUB") ? QStringLiteral("USD") : QStringLiteral("RUB");
        model.setOptions(o);
    }
}
BENCHMARK(BM_Lines1000Recompute)->Unit(benchmark::kMillisecond);

// The arithmetic alone: 1 000 lines in three currencies in the document variant, as a document
// with that many lines computes them.
void BM_DocumentLines1000(benchmark::State &state)
{
    QList<LineInput> lines;
    // Builds the same values `main` writes for project 20001. For example, i = 1 gives a price of
    // 1337 scaled by 2, which is 13.37 (equal to 10 + 1 × 3.37), then 1, 11 and 2 from the
    // residues mod 15, 20 and 7, and USD because 1 % 3 is 1.
    for (int i = 1; i <= 1000; ++i)
        lines.append({Decimal::fromScaled(1000 + i * 337, 2), Decimal(i % 15), Decimal(10 + i % 20), Decimal(1 + i % 7),
                      QString::fromLatin1(i % 3 == 0 ? "RUB" : i % 3 == 1 ? "USD" : "EUR")});
    // `fromScaled(981769, 4)` is 98.1769. This differs from the 92.5 used by the model benchmarks,
    // and the last flag is false here.
    const PricingOptions o{QStringLiteral("RUB"), Decimal::fromScaled(981769, 4), Decimal::fromScaled(1003, 1),
                           Decimal::fromScaled(102, 2), false};
    for (auto _ : state) {
        for (int i = 0; i < lines.size(); ++i)
            benchmark::DoNotOptimize(documentLine(lines[i], i + 1, o));
    }
}
BENCHMARK(BM_DocumentLines1000)->Unit(benchmark::kMicrosecond);

void BM_Lines1000Totals(benchmark::State &state)
{
    const PricingOptions o{QStringLiteral("RUB"), Decimal::fromScaled(925, 1), Decimal::fromScaled(1003, 1),
                           Decimal::fromScaled(102, 2), true};
    EquipmentModel model(g_db->db());
    if (!model.load(20001).ok()) {
        state.SkipWithError("project 20001 did not load");
        return;
    }
    // The inputs are taken from the loaded model once, so only `lineTotals` falls inside the loop.
    const QList<LineInput> lines = model.inputs();
    for (auto _ : state)
        benchmark::DoNotOptimize(lineTotals(lines, o));
}
BENCHMARK(BM_Lines1000Totals)->Unit(benchmark::kMillisecond);

// Opening the window on 1 000 lines: ruble prices, lines, totals and the first paint of the grid.
void BM_Lines1000OpenWindow(benchmark::State &state)
{
    for (auto _ : state) {
        // As the project list opens it: with the total the list shows, stored by an earlier opening.
        const double cost = g_db->db().scalar(QStringLiteral("SELECT `cost` FROM `orv_projects` WHERE `rec_no`=20001")).toDouble();
        QElapsedTimer timer;
        timer.start();
        ProjectOpening opening{20001, QStringLiteral("20001-BN"), QStringLiteral("Клиника")};
        opening.cost = cost;
        TfrmProject p(g_db->db(), opening);
        p.resize(1400, 900);
        PaintWatch watch;
        // The watcher is installed on the grid's viewport before `show`, so the first paint is not
        // missed. The window is destroyed after `SetIterationTime`, so its teardown is not timed.
        p.equipmentGrid()->viewport()->installEventFilter(&watch);
        p.Loading();
        p.show();
        waitPainted(&p, watch);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_Lines1000OpenWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The floor of that: the same lines read by one query into a plain model, shown in a table view
// and painted.
class RowsModel final : public QAbstractTableModel
{
public:
    // Each entry is one row and must hold at least `columns` values; `data` reads them with `at`,
    // which expects in-range indexes.
    QList<QVariantList> rows;
    int columns = 0;
    int rowCount(const QModelIndex & = {}) const override { return int(rows.size()); }
    int columnCount(const QModelIndex & = {}) const override { return columns; }
    QVariant data(const QModelIndex &i, int role) const override
    {
        // Only the display role returns a value, so the view fetches nothing else.
        return role == Qt::DisplayRole ? rows.at(i.row()).at(i.column()) : QVariant();
    }
};

// Built at namespace scope, before `main` runs.
const QString FloorQuery = QStringLiteral("SELECT * FROM `orv_projecthardware` WHERE `project_no`=20001 ORDER BY `orderby`");

// Times reading the lines into a plain model with `read`, then a table view of them until painted.
template <typename Read>
void floor(benchmark::State &state, Read read)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The model is declared before the view, so the view, which points to it, is destroyed
        // first. Both are destroyed after the time is recorded.
        RowsModel model;
        read(model);
        QTableView view;
        view.setModel(&model);
        view.resize(1400, 900);
        PaintWatch watch;
        view.viewport()->installEventFilter(&watch);
        view.show();
        waitPainted(&view, watch);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}

void BM_Lines1000OpenFloor(benchmark::State &state)
{
    floor(state, [](RowsModel &model) {
        QSqlQuery q(g_db->db().database());
        // Forward-only reading lets the driver skip keeping the rows it has already passed. The
        // result of `exec` is not checked.
        q.setForwardOnly(true);
        q.exec(FloorQuery);
        // The column count is taken from the result's record, so `columns` matches the length of
        // every row appended below.
        model.columns = q.record().count();
        while (q.next()) {
            QVariantList row;
            for (int c = 0; c < model.columns; ++c)
                row << q.value(c);
            model.rows << row;
        }
    });
}
BENCHMARK(BM_Lines1000OpenFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The same floor with the rows read as the window reads them, past the driver: what is left of
// the window's time beyond it is the window's own.
void BM_Lines1000OpenFloorDirect(benchmark::State &state)
{
    floor(state, [](RowsModel &model) {
        QSqlQuery q;
        runStatement(q, g_db->db().database(), FloorQuery);
        model.columns = q.record().count();
        // If the read fails, this gives an empty list: the view paints zero rows and the iteration
        // is still timed.
        model.rows = readRowsDirect(q).value_or(QList<QVariantList>());
    });
}
BENCHMARK(BM_Lines1000OpenFloorDirect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    // Set before `QApplication` is created, so windows show and paint without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestDatabase db;
    if (!db.isReady()) {
        fprintf(stderr, "test database: %s\n", qPrintable(db.error()));
        return 1;
    }
    // These 20 000 projects get server-assigned `rec_no`; project 20001 is inserted next with an
    // explicit key. None of these `execute` results is checked.
    db.db().execute(QStringLiteral(
        "INSERT INTO `orv_projects` (`name`,`pnum`,`owner_manager`,`owner_customer`,`dateupdate`,`datestart`,`state`,`desc`,"
        "`info`,`cost`,`cursUSD`,`cursEUR`) "
        "SELECT CONCAT(seq,'-BN'), seq, CONCAT('Менеджер ', seq % 12), CONCAT('Клиника ', seq % 3000), "
        "CURDATE() - INTERVAL (seq % 400) DAY, CURDATE() - INTERVAL (seq % 500) DAY, "
        "ELT(1 + seq % 4,'В работе','Отправлено','Договор','Сработало'), CONCAT('Поставка оборудования №', seq), "
        "REPEAT('Примечание к проекту. ', 1 + seq % 5), seq * 1234.56, 92.5, 100.3 FROM seq_1_to_20000"));
    db.db().execute(QStringLiteral(
        "INSERT INTO `orv_projects` (`rec_no`,`name`,`cursUSD`,`cursEUR`) VALUES (20001,'20001-BN',92.5,100.3)"));
    // Writes project 20001's 1 000 lines, spread over three currencies by `seq % 3`.
    db.db().execute(QStringLiteral(
        "INSERT INTO `orv_projecthardware` (`project_no`,`orderby`,`name`,`article`,`price`,`valuta`,`count`,`salediscount`,"
        "`buydiscount`,`developer`) SELECT 20001, seq, CONCAT('Позиция оборудования ', seq), CONCAT('ART-', seq), "
        "ROUND(10 + seq * 3.37, 2), ELT(1 + seq % 3,'RUB','USD','EUR'), 1 + seq % 7, seq % 15, 10 + seq % 20, 'Mindray' "
        "FROM seq_1_to_1000"));
    session().usergroup = QStringLiteral("Администратор");
    // The pointer is set before any benchmark runs; the `BENCHMARK` registrations above all read
    // the database through it.
    g_db = &db;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
