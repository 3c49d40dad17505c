// The catalogue search from a keystroke to the rows in the list's model, from the index kept in
// the program and from the server's LIKE on the same data in the same run, at 10 000, 100 000 and
// 1 000 000 items of about 1 KB; the index's build time and memory.
//
// Sizes can be chosen: bench_search --sizes=10000,100000 (default 10000,100000,1000000).
// --database=NAME works on an existing database made by `scripts/db.sh create` and keeps it, so
// that a million items are filled once: bench_search --database=big --sizes=1000000
// --benchmark_filter=FirstSearch
#include "catalogsearch.h"
#include "hardwarestore.h"
#include "keyedlistmodel.h"
#include "queryrunner.h"
#include "resident.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

// The database searched: a fresh one of the test server, or the one named by --database.
TfrmUniversal *g_main = nullptr;

// Keystrokes as a user types them: a word found everywhere, a number found once, the start of a
// word, an article, a manufacturer, nothing.
const char *const Searches[] = {"монитор", "12345", "принадл", "ART-99", "Dräger", "нет такого"};

// The catalogue window's search: text in article, name, manufacturer and comment, all categories.
CatalogSearchQuery query(const QString &text)
{
    HardwareListFilter f;
    f.search = text;
    f.selectedCategory = false;
    CatalogSearchQuery q;
    q.text = text;
    q.withDeveloper = true;
    q.statement = hardwareKeysQuery(f);
    return q;
}

// From the keystroke's search to the rows in the model (keys and the first screen), as the list
// windows read them on their own connection.
void BM_Keystroke(benchmark::State &state, bool fromIndex, const char *text)
{
    KeyedListModel model(*g_main, hardwareListSpec());
    QSignalSpy ready(&model, &KeyedListModel::listReady);
    const CatalogSearchQuery q = query(QString::fromUtf8(text));
    CatalogSearch *search = CatalogSearch::of(*g_main);
    const auto run = [&] {
        if (fromIndex)
            model.query(search->source(q));
        else
            model.query(q.statement);
        return ready.wait(120000);
    };
    run(); // the connection opened
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!run()) {
            state.SkipWithError("no answer");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["rows"] = model.rowCount();
}

// The index's answer alone: the look at the change log and the search, without reading the
// first screen's rows.
void BM_IndexOnly(benchmark::State &state, const char *text)
{
    RunnerContext c;
    c.db = g_main->database();
    const CatalogSearchQuery q = query(QString::fromUtf8(text));
    QList<int> keys;
    for (auto _ : state) {
        keys.clear();
        bool used = false;
        CatalogSearch::of(*g_main)->keys(c, q, keys, &used);
        if (!used) {
            state.SkipWithError("the index did not answer");
            break;
        }
    }
    state.counters["rows"] = keys.size();
}

// The manufacturer suggestions the project window reads at each activation.
void BM_Developers(benchmark::State &state)
{
    int n = 0;
    for (auto _ : state)
        n = int(hardwareDevelopers(*g_main).valueOr({}).size());
    state.counters["developers"] = n;
}

bool fill(int from, int to)
{
    // About 1 KB an item, as a real catalogue with descriptions (as bench_catalogue).
    for (int start = from; start <= to; start += 100000) {
        const int end = std::min(to, start + 99999);
        if (g_main->execute(QStringLiteral(
                "INSERT INTO `orv_hardware` (`kind`,`article`,`name`,`comment`,`developer`,`price`,`pricebuy`,`discount`,`valuta`,"
                "`details`) SELECT 1 + seq % 50, CONCAT('ART-', seq), CONCAT('Монитор пациента модель ', seq, ' с принадлежностями'), "
                "REPEAT('Примечание к позиции каталога. ', 8), ELT(1 + seq % 6,'Mindray','Philips','GE Healthcare','Siemens',"
                "'Dräger','Armed'), seq * 1.5, seq, 10, 'USD', REPEAT('Описание характеристик. ', 20) FROM seq_%1_to_%2")
                                   .arg(start)
                                   .arg(end)) < 0)
            return false;
    }
    return true;
}

int g_filled = 0;

// Where the program keeps the index between runs (the user's cache folder).
void forgetKeptIndex()
{
    QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/catalog-index")).removeRecursively();
}

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The catalogue grown to `size` items and a new index built for it, as a program started now
// builds it: the fill, the build time, the memory the index holds.
void BM_Build(benchmark::State &state, int size)
{
    for (auto _ : state) {
        if (!fill(g_filled + 1, size)) {
            state.SkipWithError(qPrintable(g_main->lastError()));
            return;
        }
        g_filled = size;
        forgetKeptIndex();
        delete CatalogSearch::of(*g_main);
        const long before = residentKiB();
        QElapsedTimer timer;
        timer.start();
        CatalogSearch *search = CatalogSearch::of(*g_main);
        search->prepare();
        if (!search->waitForIndex(600000)) {
            state.SkipWithError(qPrintable(search->unavailableReason()));
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        const CatalogSearch::Figures f = search->figures();
        state.counters["items"] = f.items;
        state.counters["index_MB"] = double(f.memoryBytes) / 1048576.0;
        state.counters["resident_MB"] = double(residentKiB() - before) / 1024.0;
    }
}

// The first search of a program started anew, five seconds after login, from the keystroke's
// search to the rows in the model. How the program gets there:
//   0: nothing at login; the catalogue opened at five seconds starts the index and searches
//   1: the index made at login, no kept index (the first run on this workstation)
//   2: the index made at login from the one kept by the run before
void BM_FirstSearchAfterLogin(benchmark::State &state, int size, int how, const char *text)
{
    if (g_filled < size) {
        if (!fill(g_filled + 1, size)) {
            state.SkipWithError(qPrintable(g_main->lastError()));
            return;
        }
        g_filled = size;
    }
    const CatalogSearchQuery q = query(QString::fromUtf8(text));
    int rows = 0;
    int ready = 0;
    for (auto _ : state) {
        if (how < 2)
            forgetKeptIndex();
        else if (CatalogSearch *s = CatalogSearch::of(*g_main); s->state() != CatalogSearch::State::Ready) {
            s->prepare(); // the run before, which kept its index
            s->waitForIndex(600000);
        }
        delete CatalogSearch::of(*g_main);
        CatalogSearch *search = CatalogSearch::of(*g_main);
        KeyedListModel model(*g_main, hardwareListSpec());
        QSignalSpy listed(&model, &KeyedListModel::listReady);
        model.query(SqlStatement{QStringLiteral("SELECT 1"), {}}); // the list's connection opened
        listed.wait(10000);
        if (how > 0)
            search->prepare(); // login
        waitMs(5000);
        QElapsedTimer timer;
        timer.start();
        if (how == 0)
            search->prepare();
        model.query(search->source(q));
        if (!listed.wait(600000)) {
            state.SkipWithError("no answer");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        rows = model.rowCount();
        ready += search->state() == CatalogSearch::State::Ready;
        search->waitForIndex(600000); // the next iteration starts from a quiet server
    }
    state.counters["rows"] = rows;
    state.counters["index_ready_after"] = ready;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes{10000, 100000, 1000000};
    QString kept;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("--sizes="))) {
            sizes.clear();
            for (const QString &n : a.mid(8).split(QLatin1Char(',')))
                sizes << n.toInt();
        } else if (a.startsWith(QLatin1String("--database="))) {
            kept = a.mid(11);
        }
    }
    std::unique_ptr<TestDatabase> db;
    TfrmUniversal keptDb;
    if (kept.isEmpty()) {
        db = std::make_unique<TestDatabase>();
        if (!db->isReady()) {
            fprintf(stderr, "test database: %s\n", qPrintable(db->error()));
            return 1;
        }
        g_main = &db->db();
    } else {
        ConnectionParams p = TestDatabase::serverParams();
        p.Database = kept;
        keptDb.setParams(p);
        if (!keptDb.DBConnected()) {
            fprintf(stderr, "database %s: %s\n", qPrintable(kept), qPrintable(keptDb.lastError()));
            return 1;
        }
        g_main = &keptDb;
        g_filled = keptDb.scalar(QStringLiteral("SELECT COALESCE(MAX(`rec_no`),0) FROM `orv_hardware`")).toInt();
    }
    benchmark::Initialize(&argc, argv);
    // In this order: each size's build, then its searches both ways.
    for (int size : sizes) {
        const QString n = QString::number(size);
        benchmark::RegisterBenchmark(qPrintable(QStringLiteral("Build/%1").arg(n)), BM_Build, size)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(qPrintable(QStringLiteral("Developers/%1").arg(n)), BM_Developers)
            ->Unit(benchmark::kMillisecond);
        for (int how : {0, 1, 2})
            for (const char *text : {Searches[0], Searches[1]})
                benchmark::RegisterBenchmark(
                    qPrintable(QStringLiteral("FirstSearchAfterLogin/%1/%2/how:%3").arg(n, QString::fromUtf8(text)).arg(how)),
                    BM_FirstSearchAfterLogin, size, how, text)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(3);
        const int serverIterations = size >= 1000000 ? 2 : size >= 100000 ? 5 : 20;
        for (const char *text : Searches) {
            const QString name = n + QLatin1Char('/') + QString::fromUtf8(text);
            benchmark::RegisterBenchmark(qPrintable(QStringLiteral("Index/") + name), BM_Keystroke, true, text)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(20);
            benchmark::RegisterBenchmark(qPrintable(QStringLiteral("ServerLike/") + name), BM_Keystroke, false, text)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(serverIterations);
            benchmark::RegisterBenchmark(qPrintable(QStringLiteral("IndexOnly/") + name), BM_IndexOnly, text)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
