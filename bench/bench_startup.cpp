// Start-up: main window with its dialogs made, shown and logged in to a database with demo data.
#include "frmmain.h"
#include "frmuniversal.h"
#include "session.h"
#include "testdb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

TestDatabase *g_db = nullptr;

void BM_MainWindowToLoggedIn(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        {
            TfrmMain main(g_db->db());
            main.setStartLogon(g_db->params(), QStringLiteral("admin"));
            main.show();
            while (main.statusText(0) == QStringLiteral("Проект"))
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        }
        session() = Session();
    }
}
BENCHMARK(BM_MainWindowToLoggedIn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer appTimer;
    appTimer.start();
    QApplication app(argc, argv);
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QApplication::setOrganizationName(QStringLiteral("brindlex"));
    QApplication::setApplicationName(QStringLiteral("solvera-bench"));
    fprintf(stderr, "QApplication constructed in %lld ms\n", appTimer.elapsed());
    TestDatabase db;
    if (!db.isReady() || !db.loadScript(QStringLiteral("db/demo.sql"))) {
        fprintf(stderr, "test database: %s\n", qPrintable(db.error()));
        return 1;
    }
    g_db = &db;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
