// Start-up: main window with its dialogs made, shown and logged in to a database with demo data.
#include "frmmain.h"
#include "frmuniversal.h"
#include "session.h"
#include "testdb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

// The database main() builds and loads with the demo script. The benchmarks read it through this
// pointer, which is set only after that load succeeds.
TestDatabase *g_db = nullptr;

// Each iteration builds the main window on the shared database, starts a logon as "admin" and
// shows the window. It then runs the event loop in 5 ms slices until status field 0 stops showing
// its initial text, and that span is the iteration's time.
void BM_MainWindowToLoggedIn(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        {
            TfrmMain main(g_db->db());
            main.setStartLogon(g_db->params(), QStringLiteral("admin"));
            main.show();
            // The wait has no time limit of its own: it ends only when the status text changes.
            while (main.statusText(0) == QStringLiteral("Проект"))
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            // The time is taken inside the block, before the window is destroyed, so tearing the
            // window down is not counted.
            state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        }
        // A default Session is assigned to the shared one after the window is gone, so each
        // iteration's logon starts from the same state.
        session() = Session();
    }
}
// With UseManualTime, the reported time is what SetIterationTime receives, in seconds (nanoseconds
// / 1e9), over a fixed 20 iterations.
BENCHMARK(BM_MainWindowToLoggedIn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A whole process, from its start to the first paint of its main window: the program logged in
// from the command line (arg 0), beside an empty QMainWindow, the floor (arg 1).
void BM_ProcessToFirstPaint(benchmark::State &state)
{
    const bool empty = state.range(0) == 1;
    QStringList arguments;
    if (empty) {
        arguments << QStringLiteral("--empty");
    } else {
        const ConnectionParams p = g_db->params();
        // The child gets the server as "host:port" and reads the password from the file named by
        // SOLVERA_TEST_PASSWORD_FILE.
        arguments << QStringLiteral("--server") << p.Server + QLatin1Char(':') + QString::number(p.Port)
                  << QStringLiteral("--database") << p.Database << QStringLiteral("--user") << p.User_Name
                  << QStringLiteral("--password-file") << qEnvironmentVariable("SOLVERA_TEST_PASSWORD_FILE");
    }
    for (auto _ : state) {
        QProcess child;
        QElapsedTimer timer;
        timer.start();
        child.start(QStringLiteral(STARTUP_CHILD), arguments);
        // A timeout of 20 s or a non-zero exit code marks the benchmark as failed and skips its
        // remaining iterations.
        if (!child.waitForFinished(20000) || child.exitCode() != 0) {
            state.SkipWithError("the child did not finish");
            return;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}
// Each argument runs 15 iterations in 2 repetitions, which makes 30 child processes per argument
// and 60 in all.
BENCHMARK(BM_ProcessToFirstPaint)->ArgName("empty")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15)->Repetitions(2);

} // namespace

int main(int argc, char **argv)
{
    // The platform is picked when QApplication is constructed, so the variable must be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer appTimer;
    appTimer.start();
    QApplication app(argc, argv);
    QTemporaryDir settings;
    // User-scope settings go to a temporary directory, which is removed when main returns. The
    // runs then neither read nor change the user's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QApplication::setOrganizationName(QStringLiteral("brindlex"));
    QApplication::setApplicationName(QStringLiteral("solvera-bench"));
    fprintf(stderr, "QApplication constructed in %lld ms\n", appTimer.elapsed());
    TestDatabase db;
    if (!db.isReady() || !db.loadScript(QStringLiteral("db/demo.sql"))) {
        fprintf(stderr, "test database: %s\n", qPrintable(db.error()));
        return 1;
    }
    // The benchmarks use g_db only while main's local database is alive, since it lives until main
    // returns.
    g_db = &db;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
