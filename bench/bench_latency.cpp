// What the user waits for when the server is a round trip away: each operation's statements (on
// every connection the program opens) and the time until its result is painted, straight to the
// server (delay 0) and through the delaying proxy (delay 1: tools/solvera-delay with a round trip
// of SOLVERA_LATENCY_MS, 40 by default, started here in front of the test server; or the port of
// one already running, SOLVERA_LATENCY_PORT, e.g. from scripts/db.sh delay).
#include "catalogsearch.h"
#include "equipmentmodel.h"
#include "frmcataloguepane.h"
#include "frmcustomerdialogs.h"
#include "frmcustomers.h"
#include "frmhardware.h"
#include "frmmain.h"
#include "frmorderselect.h"
#include "frmproject.h"
#include "importfixtures.h"
#include "painted.h"
#include "priceimport.h"
#include "priceimportstore.h"
#include "queryrunner.h"
#include "reportdata.h"
#include "reportexport.h"
#include "session.h"
#include "statementcount.h"
#include "testdb.h"
#include "testhost.h"
#include "uiprojectcustomer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include <functional>

#include <csignal>
#include <sys/prctl.h>

namespace {

TestDatabase *g_db = nullptr;
int g_delayedPort = 0;
double g_delayMs = 40;
QString g_priceList;
int g_customer = 0;

constexpr int Lines100 = 900100, Lines1000 = 900101;

// The clock of the operation being measured, and when it showed its result: the time ends there,
// not when the window is closed after it.
QElapsedTimer g_clock;
bool g_measuring = false;
qint64 g_shownAt = -1;

void painted(QWidget *window, PaintWatch &watch)
{
    waitPainted(window, watch);
    if (g_measuring && g_shownAt < 0)
        g_shownAt = g_clock.nsecsElapsed();
}

// The server as the delay argument names it: straight, or through the proxy.
ConnectionParams paramsFor(bool delayed)
{
    ConnectionParams p = g_db->params();
    if (delayed)
        p.Port = g_delayedPort;
    return p;
}

// With the spare links for the windows' readers that a login opens.
void useServer(bool delayed)
{
    g_db->db().setParams(paramsFor(delayed));
    if (!g_db->db().DBConnected())
        qFatal("cannot connect: %s", qPrintable(g_db->db().lastError()));
    QueryRunner::closeSpares();
    QueryRunner::warmUp(g_db->db().params(), 2);
    QTest::qWait(1000);
}

void baseSession()
{
    session() = Session();
    session().username = QStringLiteral("admin");
    session().usergroup = QStringLiteral("Администратор");
    session().useractive = 10;
}

// Runs `op` once an iteration on the server the argument names: `prepare` untimed first, `op`
// timed up to its result painted (or to its end when nothing is painted), its statements counted
// on every connection (read after `op` returns; a worker's reads answered by then are in).
void measure(benchmark::State &state, const std::function<void()> &prepare, const std::function<void()> &op)
{
    const bool delayed = state.range(0) != 0;
    useServer(delayed);
    StatementTally total;
    for (auto _ : state) {
        if (prepare)
            prepare();
        const StatementTally before = statementcount::tally();
        g_shownAt = -1;
        g_measuring = true;
        g_clock.start();
        op();
        g_measuring = false;
        state.SetIterationTime(double(g_shownAt >= 0 ? g_shownAt : g_clock.nsecsElapsed()) / 1e9);
        const StatementTally sent = statementcount::tally() - before;
        total.statements += sent.statements;
        total.prepares += sent.prepares;
        total.connects += sent.connects;
    }
    const auto perIteration = [](qint64 n) { return benchmark::Counter(double(n), benchmark::Counter::kAvgIterations); };
    state.counters["statements"] = perIteration(total.statements);
    state.counters["round_trips"] = perIteration(total.roundTrips());
    state.counters["prepared"] = perIteration(total.prepares);
    state.counters["links"] = perIteration(total.connects);
    state.counters["rtt_ms"] = delayed ? g_delayMs : 0;
    // Closed while another delay is measured: the next operation opens its own.
    g_db->db().close();
}

// From the main window shown to the user named in its status line: connecting, the rights, the
// schema and roles check, the main window's own reads.
void logIn(bool delayed)
{
    TfrmMain main(g_db->db());
    main.setStartLogon(paramsFor(delayed), QStringLiteral("admin"));
    main.show();
    if (!QTest::qWaitFor([&] { return main.statusText(0) != QStringLiteral("Проект"); }, 60000))
        qFatal("not logged in");
}

void BM_LatencyLogin(benchmark::State &state)
{
    const bool delayed = state.range(0) != 0;
    measure(state, [] { g_db->db().close(); }, [&] { logIn(delayed); });
    baseSession();
}

// The project list window opened, up to its first screen painted.
void BM_LatencyProjectList(benchmark::State &state)
{
    measure(state, {}, [] {
        TfrmOrderSelect list(g_db->db());
        list.resize(1200, 700);
        PaintWatch watch;
        list.grid()->viewport()->installEventFilter(&watch);
        QSignalSpy ready(list.list(), &ListController::listReady);
        list.show();
        if (!ready.wait(60000))
            qFatal("the list did not answer");
        watch.paints = 0;
        painted(&list, watch);
    });
}

// A project window with its customer area, as the list opens it, up to its lines painted.
void openProject(int recNo, const std::function<void(TfrmProject &)> &then = {})
{
    TestHost host;
    ProjectCustomerArea::install(host, g_db->db());
    TfrmProject p(g_db->db(), {recNo, QStringLiteral("%1-BN").arg(recNo), QStringLiteral("Клиника")});
    p.resize(1400, 900);
    PaintWatch watch;
    p.equipmentGrid()->viewport()->installEventFilter(&watch);
    p.Loading();
    p.show();
    painted(&p, watch);
    if (then)
        then(p);
}

void BM_LatencyOpenProject(benchmark::State &state)
{
    const int lines = int(state.range(1));
    measure(state, {}, [lines] { openProject(lines == 100 ? Lines100 : Lines1000); });
}

// A catalogue item added to an open 100-line project (a double click on the item the catalogue
// pane found), up to the new line painted.
void BM_LatencyAddCatalogueLine(benchmark::State &state)
{
    std::unique_ptr<TestHost> host;
    std::unique_ptr<TfrmProject> p;
    PaintWatch watch;
    measure(
        state,
        [&] {
            p.reset();
            g_db->db().execute(QStringLiteral("DELETE FROM `orv_projecthardware` WHERE `project_no`=%1 AND `orderby`>100").arg(Lines100));
            host = std::make_unique<TestHost>();
            p = std::make_unique<TfrmProject>(g_db->db(), ProjectOpening{Lines100, QStringLiteral("%1-BN").arg(Lines100),
                                                                         QStringLiteral("Клиника")});
            p->resize(1400, 900);
            p->equipmentGrid()->viewport()->installEventFilter(&watch);
            p->Loading();
            p->show();
            painted(p.get(), watch);
            TfrmCataloguePane *pane = p->cataloguePane();
            QSignalSpy ready(pane, &TfrmCataloguePane::listReady);
            QSignalSpy shown(pane, &TfrmCataloguePane::characteristicsShown);
            pane->findChild<QLineEdit *>(QStringLiteral("_Search"))->setText(QStringLiteral("модель 777"));
            if (!ready.wait(60000) || !QTest::qWaitFor([&] { return pane->currentItem() != 0 && shown.count() > 0; }, 60000))
                qFatal("the catalogue pane found nothing");
        },
        [&] {
            const int before = p->equipment()->rowCount();
            watch.paints = 0;
            Q_EMIT p->cataloguePane()->itemActivated(p->cataloguePane()->currentItem());
            if (!QTest::qWaitFor([&] { return p->equipment()->rowCount() == before + 1; }, 60000))
                qFatal("the line was not added");
            painted(p.get(), watch);
        });
    p.reset();
    host.reset();
}

// The customer window opened on the demo customers, up to its list and its first customer's tabs.
void BM_LatencyCustomerWindow(benchmark::State &state)
{
    measure(state, {}, [] {
        TestHost host;
        TfrmCustomers *w = nullptr;
        host.openChildWithCaption(QStringLiteral(" / Заказчики"), [&] { return w = new TfrmCustomers(g_db->db()); });
        QSignalSpy ready(w, &TfrmCustomers::listReady);
        if (!ready.wait(60000))
            qFatal("the customer list did not answer");
        PaintWatch watch;
        w->grid()->viewport()->installEventFilter(&watch);
        w->grid()->viewport()->update();
        painted(w->window(), watch);
    });
}

// The card of a customer, read when shown.
void BM_LatencyCustomerCard(benchmark::State &state)
{
    measure(state, {}, [] {
        TestHost host;
        TfrmCustomerAdd *card = TfrmCustomerAdd::shared(g_db->db());
        card->setCustomer(g_customer);
        PaintWatch watch;
        card->installEventFilter(&watch);
        card->show();
        painted(card, watch);
        card->hide();
    });
}

// The offer of the 100-line project from the stored template, as PDF bytes (the report tab's
// numbering and storing of the file are not in it).
void BM_LatencyOfferPdf(benchmark::State &state)
{
    measure(state, {}, [] {
        TData data(g_db->db());
        QString error;
        if (!data.setProject(QStringLiteral("%1-BN").arg(Lines100), &error))
            qFatal("%s", qPrintable(error));
        const auto definition = data.templateDefinition(QStringLiteral("Коммерческое предложение"));
        const auto report = definition ? Report::fromXml(*definition, &error) : std::nullopt;
        if (!report)
            qFatal("no offer template: %s", qPrintable(error));
        data.proposeParameters(*report);
        const auto prepared = data.render(*definition, &error);
        if (!prepared || exportReport(*prepared, ReportFormat::Pdf, QStringLiteral("КП"), &error).isEmpty())
            qFatal("no PDF: %s", qPrintable(error));
    });
}

// A search typed into a catalogue window just opened, up to its first screen painted; the
// index of the catalogue is built before (its reading is on a connection of its own).
void BM_LatencyCatalogueSearch(benchmark::State &state)
{
    std::unique_ptr<TfrmHardware> w;
    CatalogSearch *search = CatalogSearch::of(g_db->db());
    measure(
        state,
        [&] {
            search->prepare();
            if (!QTest::qWaitFor([&] { return search->state() != CatalogSearch::State::Building; }, 300000))
                qFatal("the catalogue index was not built");
            w = std::make_unique<TfrmHardware>(g_db->db());
            w->findChild<QRadioButton *>(QStringLiteral("rbAll"))->setChecked(true);
            w->resize(1300, 800);
            QSignalSpy ready(w.get(), &TfrmHardware::listReady);
            w->show();
            ready.wait(60000);
        },
        [&] {
            QSignalSpy ready(w.get(), &TfrmHardware::listReady);
            PaintWatch watch;
            w->grid()->viewport()->installEventFilter(&watch);
            w->findChild<QLineEdit *>(QStringLiteral("editSearch"))->setText(QStringLiteral("модель 1234"));
            w->requery();
            if (!ready.wait(60000))
                qFatal("the search did not answer");
            painted(w.get(), watch);
        });
    w.reset();
}

// 10 000 prices by article: the catalogue's current prices beside them, then the save (the
// workbook is read before, the same at any distance).
void BM_LatencyPriceImport(benchmark::State &state)
{
    ImportSettings s;
    s[ImportField::Article] = QStringLiteral("A");
    s[ImportField::Price] = QStringLiteral("D");
    s.first = QStringLiteral("2");
    QList<PreviewRow> rows;
    if (loadPreview(g_priceList, s, rows).status != LoadResult::Status::Done || rows.size() != 10000)
        qFatal("the price list did not load");
    measure(
        state, [] { g_db->db().execute(QStringLiteral("UPDATE `orv_hardware` SET `price`=1 WHERE `rec_no`<=20000")); },
        [&] {
            QList<PreviewRow> shown = rows;
            if (!lookupCataloguePrices(g_db->db(), shown))
                qFatal("the current prices were not read");
            const SaveResult r = saveByArticle(g_db->db(), shown, s);
            if (r.error || r.changed != 10000)
                qFatal("saved %d: %s", r.changed, r.error ? qPrintable(r.error->text()) : "");
        });
}

void delays(benchmark::internal::Benchmark *b)
{
    b->ArgName("delay")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_LatencyLogin)->Apply(delays)->Iterations(3);
BENCHMARK(BM_LatencyProjectList)->Apply(delays)->Iterations(5);
BENCHMARK(BM_LatencyOpenProject)
    ->ArgNames({"delay", "lines"})
    ->Args({0, 100})
    ->Args({1, 100})
    ->Args({0, 1000})
    ->Args({1, 1000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_LatencyAddCatalogueLine)->Apply(delays)->Iterations(5);
BENCHMARK(BM_LatencyCustomerWindow)->Apply(delays)->Iterations(5);
BENCHMARK(BM_LatencyCustomerCard)->Apply(delays)->Iterations(5);
BENCHMARK(BM_LatencyOfferPdf)->Apply(delays)->Iterations(3);
BENCHMARK(BM_LatencyCatalogueSearch)->Apply(delays)->Iterations(5);
BENCHMARK(BM_LatencyPriceImport)->Apply(delays)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QApplication::setOrganizationName(QStringLiteral("brindlex"));
    QApplication::setApplicationName(QStringLiteral("solvera-bench"));

    // The price list of 10 000 rows, generated once per machine.
    const QString dir = QDir::temp().filePath(QStringLiteral("solvera-bench-pricelists"));
    g_priceList = dir + QStringLiteral("/long-10000.xlsx");
    if (!QFile::exists(g_priceList)) {
        const QString error = makeImportFixtures(dir, {QStringLiteral("--rows"), QStringLiteral("10000"), QStringLiteral("--format"),
                                                      QStringLiteral("xlsx"), QStringLiteral("--name"), QStringLiteral("long-10000.xlsx")});
        if (!error.isEmpty()) {
            fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }

    TestDatabase db;
    if (!db.isReady() || !db.loadScript(QStringLiteral("db/demo.sql"))) {
        fprintf(stderr, "test database: %s\n", qPrintable(db.error()));
        return 1;
    }
    TfrmUniversal &u = db.db();
    // 2 000 projects for the list; two of them with 100 and 1 000 lines in three currencies.
    u.execute(QStringLiteral(
        "INSERT INTO `orv_projects` (`name`,`pnum`,`owner_manager`,`owner_customer`,`dateupdate`,`datestart`,`state`,`desc`,"
        "`cost`,`cursUSD`,`cursEUR`) SELECT CONCAT(seq,'-BN'), seq, CONCAT('Менеджер ', seq % 12), CONCAT('Клиника ', seq % 300), "
        "CURDATE() - INTERVAL (seq % 400) DAY, CURDATE() - INTERVAL (seq % 500) DAY, "
        "ELT(1 + seq % 4,'В работе','Отправлено','Договор','Сработало'), CONCAT('Поставка оборудования №', seq), "
        "seq * 1234.56, 92.5, 100.3 FROM seq_1_to_2000"));
    for (const auto &[recNo, lines] : {std::pair{Lines100, 100}, std::pair{Lines1000, 1000}}) {
        u.execute(QStringLiteral("INSERT INTO `orv_projects` (`rec_no`,`name`,`owner_customer`,`owner_manager`,`cursUSD`,`cursEUR`) "
                                 "VALUES (%1,'%1-BN','Клиника','Менеджер 1',92.5,100.3)")
                      .arg(recNo));
        u.execute(QStringLiteral(
                      "INSERT INTO `orv_projecthardware` (`project_no`,`orderby`,`name`,`article`,`price`,`valuta`,`count`,"
                      "`salediscount`,`buydiscount`,`developer`) SELECT %1, seq, CONCAT('Позиция оборудования ', seq), "
                      "CONCAT('ART-', seq), ROUND(10 + seq * 3.37, 2), ELT(1 + seq % 3,'RUB','USD','EUR'), 1 + seq % 7, seq % 15, "
                      "10 + seq % 20, 'Mindray' FROM seq_1_to_%2")
                      .arg(recNo)
                      .arg(lines));
    }
    // 20 000 catalogue items beside the demo's, with the price list's articles.
    u.execute(QStringLiteral(
        "INSERT INTO `orv_hardware` (`kind`,`article`,`name`,`comment`,`developer`,`price`,`pricebuy`,`discount`,`valuta`,`details`) "
        "SELECT 1 + seq % 10, CONCAT('ART-', LPAD(seq, 6, '0')), CONCAT('Монитор пациента модель ', seq, ' с принадлежностями'), "
        "REPEAT('Примечание к позиции каталога. ', 8), ELT(1 + seq % 6,'Mindray','Philips','GE Healthcare','Siemens','Dräger','Armed'), "
        "seq * 1.5, seq, 10, 'USD', REPEAT('Описание характеристик. ', 20) FROM seq_1_to_20000"));
    g_customer = u.scalar(QStringLiteral("SELECT MIN(`rec_no`) FROM `orv_customers`")).toInt();
    baseSession();

    QProcess proxy;
    g_delayMs = qEnvironmentVariableIsSet("SOLVERA_LATENCY_MS") ? qEnvironmentVariable("SOLVERA_LATENCY_MS").toDouble() : 40;
    g_delayedPort = qEnvironmentVariableIntValue("SOLVERA_LATENCY_PORT");
    if (g_delayedPort == 0) {
        // Ends with the bench, also when a failed operation aborts it.
        proxy.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        proxy.start(QStringLiteral(DELAY_PROXY), {QStringLiteral("0"), QString::number(db.params().Port), QString::number(g_delayMs)});
        if (!proxy.waitForReadyRead(10000) || (g_delayedPort = proxy.readLine().trimmed().toInt()) <= 0) {
            fprintf(stderr, "the delaying proxy did not start: %s\n", qPrintable(proxy.errorString()));
            return 1;
        }
    }
    fprintf(stderr, "delay 1: a round trip of %g ms through port %d\n", g_delayMs, g_delayedPort);
    g_db = &db;
    // The first login of an administrator sets the database's roles up: not what a user waits for.
    logIn(false);
    baseSession();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_db->db().setParams(db.params());
    if (proxy.state() != QProcess::NotRunning) {
        proxy.terminate();
        proxy.waitForFinished(5000);
    }
    return 0;
}
