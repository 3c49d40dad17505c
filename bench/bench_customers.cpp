// The customer window over 50 000 customers, 150 000 contacts and 100 000 projects: the three
// search modes, the search index, a group's list, and opening the window with its tree and list.
#include "childof.h"
#include "customersdata.h"
#include "customersearch.h"
#include "customerstore.h"
#include "frmcustomers.h"
#include "resident.h"
#include "session.h"
#include "testdb.h"
#include "testhost.h"
#include "uicustomertree.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>

namespace {

TestDatabase *g_db = nullptr;

// What a user types in each mode: part of a name, a contact's surname, digits of a phone.
QString searchText(int mode)
{
    switch (mode) {
    case 0:
        return QStringLiteral("Медика №41");
    case 1:
        return QStringLiteral("Орлова Мария 41");
    default:
        return QStringLiteral("921 00412");
    }
}

// The statement alone, as the server answers it.
void BM_CustomerKeys(benchmark::State &state)
{
    CustomerFilter f;
    f.search = searchText(int(state.range(0)));
    f.searchKind = static_cast<SearchKind>(state.range(0));
    const SqlStatement sql = customerKeysQuery(f);
    int n = 0;
    for (auto _ : state) {
        QSqlQuery q;
        g_db->db().exec(q, sql.sql, sql.binds);
        n = 0;
        while (q.next())
            ++n;
    }
    state.counters["rows"] = n;
}
BENCHMARK(BM_CustomerKeys)->ArgName("mode")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Times the window's query from RefreshCustomers to the list shown with its tabs read.
void timeRefresh(benchmark::State &state, const std::function<void(TfrmCustomers *)> &prepare)
{
    TestHost host;
    auto *w = static_cast<TfrmCustomers *>(host.openChildWithCaption(
        QStringLiteral(" / Заказчики"), [] { return new TfrmCustomers(g_db->db()); }));
    QSignalSpy ready(w, &TfrmCustomers::listReady);
    ready.wait(20000);
    // A search is measured as users meet it a while after login: with the index read.
    CustomerSearch::of(g_db->db())->waitForIndex(600000);
    prepare(w);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        w->RefreshCustomers();
        ready.wait(20000);
        w->grid()->viewport()->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["rows"] = w->rowCount();
}

// A search in each mode.
void BM_CustomerSearch(benchmark::State &state)
{
    timeRefresh(state, [&state](TfrmCustomers *w) {
        childOf<QComboBox>(w, "SearchKind")->setCurrentIndex(int(state.range(0)));
        auto *search = childOf<QLineEdit>(w, "_Search");
        const QSignalBlocker block(search);
        search->setText(searchText(int(state.range(0))));
    });
}
BENCHMARK(BM_CustomerSearch)
    ->ArgName("mode")
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Reading the search index as after login, on its own connection: the time and the memory held.
void BM_CustomerIndexBuild(benchmark::State &state)
{
    for (auto _ : state) {
        delete CustomerSearch::of(g_db->db());
        const long before = residentKiB();
        QElapsedTimer timer;
        timer.start();
        CustomerSearch *search = CustomerSearch::of(g_db->db());
        search->prepare();
        if (!search->waitForIndex(600000)) {
            state.SkipWithError(qPrintable(search->unavailableReason()));
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        const CustomerSearch::Figures f = search->figures();
        state.counters["customers"] = f.customers;
        state.counters["index_MB"] = double(f.memoryBytes) / 1048576.0;
        state.counters["resident_MB"] = double(residentKiB() - before) / 1024.0;
    }
}
BENCHMARK(BM_CustomerIndexBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A region with its four groups (6 250 customers), as after a click in the tree.
void BM_CustomerGroupList(benchmark::State &state)
{
    timeRefresh(state, [](TfrmCustomers *w) { childOf<CustomerTreeView>(w, "CatalogTree")->selectRecNo(3); });
}
BENCHMARK(BM_CustomerGroupList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Opening the window: the trash check, kinds and users, the tree, the list of the stored group
// and the tabs of its first customer.
void BM_CustomerWindowOpen(benchmark::State &state)
{
    TestHost host;
    QSettings().setValue(QStringLiteral("customers/currenttown"), QStringLiteral("Регион 2;Поликлиники"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        TfrmCustomers *w = nullptr;
        host.openChildWithCaption(QStringLiteral(" / Заказчики"),
                                  [&] { return w = new TfrmCustomers(g_db->db()); });
        QSignalSpy ready(w, &TfrmCustomers::listReady);
        ready.wait(20000);
        w->grid()->viewport()->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.counters["rows"] = w->rowCount();
        host.area.closeAllSubWindows();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_CustomerWindowOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    TestDatabase db;
    if (!db.isReady()) {
        fprintf(stderr, "test database: %s\n", qPrintable(db.error()));
        return 1;
    }
    QElapsedTimer made;
    made.start();
    if (!generateCustomerBase(db.db())) {
        fprintf(stderr, "generating the customers failed: %s\n", qPrintable(db.db().lastError()));
        return 1;
    }
    fprintf(stderr, "customer base made in %.1f s\n", made.elapsed() / 1000.0);
    session().username = QStringLiteral("petrova");
    session().useractive = 10;
    g_db = &db;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
