// The catalogue with 100 000 items: the list query and the window's first screen, and the
// memory of the program with the catalogue window open against an empty main window.
#include "catalogsearch.h"
#include "frmhardware.h"
#include "frmmain.h"
#include "hardwarestore.h"
#include "program.h"
#include "resident.h"
#include "session.h"
#include "testdb.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>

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

// One program, measured as a whole process once it has settled, its resident memory on stdout:
// "empty" an empty main window (the floor), "idle" the program logged in, "catalogue" the
// program with the catalogue window open and its search index ready.
int runChild(int argc, char **argv, const QString &mode, const QString &database)
{
    QApplication app(argc, argv);
    const auto settle = [] {
        QTest::qWait(1500);
        printf("%ld\n", residentKiB());
        return 0;
    };
    if (mode == QLatin1String("empty")) {
        QMainWindow w;
        w.resize(1200, 800);
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return 1;
        return settle();
    }
    prepareApplication();
    TfrmUniversal universal;
    TfrmMain main(universal);
    ConnectionParams p = TestDatabase::serverParams();
    p.Database = database;
    main.setStartLogon(p, p.User_Name);
    main.show();
    // The login runs at once after the first show and names the user in the status line.
    if (!QTest::qWaitFor([&] { return main.statusText(0) != QStringLiteral("Проект"); }, 30000) ||
        !universal.database().isOpen()) {
        fprintf(stderr, "not logged in: %s\n", qPrintable(main.statusText(0)));
        return 1;
    }
    session().useractive = 2; // the test server's account is no user of the catalogue's database
    CatalogSearch *search = CatalogSearch::of(universal);
    if (mode == QLatin1String("catalogue")) {
        main.actUnits->setEnabled(true); // enabled by the rights above at the next idle moment
        main.actUnits->trigger();
        if (!QTest::qWaitFor([&] { auto *w = main.findChild<TfrmHardware *>(); return w && w->rowCount() > 0; }, 60000)) {
            auto *w = main.findChild<TfrmHardware *>();
            fprintf(stderr, "the catalogue did not show its rows: %d %d %s\n", w != nullptr, w ? w->rowCount() : -1,
                    w ? qPrintable(w->statusMessage()->text() + w->statusRecords()->text()) : "");
            return 1;
        }
        search->prepare();
    }
    if (search->state() == CatalogSearch::State::Building &&
        !QTest::qWaitFor([&] { return search->state() != CatalogSearch::State::Building; }, 300000))
        return 1;
    return settle();
}

QString g_childDatabase;

// Resident memory of the three programs as whole processes (median of three starts each); the
// catalogue first with its index kept from the start before, then as the first start ever.
void BM_CatalogueResident(benchmark::State &state)
{
    QTemporaryDir home;
    const auto measure = [&](const QString &mode, bool firstRun) {
        QList<double> mb;
        for (int i = 0; i < 3; ++i) {
            if (firstRun)
                QDir(home.filePath(QStringLiteral("cache"))).removeRecursively();
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
            env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child=") + mode, g_childDatabase});
            if (!child.waitForFinished(600000) || child.exitCode() != 0)
                return -1.0;
            mb << child.readAllStandardOutput().trimmed().toDouble() / 1024.0;
        }
        std::sort(mb.begin(), mb.end());
        return mb.at(1);
    };
    for (auto _ : state) {
        const double empty = measure(QStringLiteral("empty"), false);
        const double idle = measure(QStringLiteral("idle"), false);
        const double firstCatalogue = measure(QStringLiteral("catalogue"), true);
        const double catalogue = measure(QStringLiteral("catalogue"), false);
        if (empty <= 0 || idle <= 0 || catalogue <= 0 || firstCatalogue <= 0) {
            state.SkipWithError("a child did not finish");
            return;
        }
        state.counters["empty_MB"] = empty;
        state.counters["idle_MB"] = idle;
        state.counters["catalogue_MB"] = catalogue;
        state.counters["catalogue_first_run_MB"] = firstCatalogue;
        state.counters["idle_x"] = idle / empty;
        state.counters["catalogue_x"] = catalogue / empty;
        state.counters["catalogue_first_run_x"] = firstCatalogue / empty;
    }
}
BENCHMARK(BM_CatalogueResident)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && qstrncmp(argv[1], "--child=", 8) == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return runChild(argc, argv, QString::fromLatin1(argv[1] + 8), QString::fromLocal8Bit(argv[2]));
    }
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
    g_childDatabase = db.name();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
