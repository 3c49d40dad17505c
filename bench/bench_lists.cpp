// The long lists built on the list kit — projects, customers, catalogue, audit log — with 20 000,
// 100 000 and 1 000 000 rows: from a query to the first screen painted, beside the floor measured
// in the same run (the list's condition and order with LIMIT 50, painted in a plain table view);
// from Ctrl+End to the last screen painted; and a search overtaken three times in a row, beside
// one plain LIKE.
#include "catalogsearch.h"
#include "customerstore.h"
#include "frmhardware.h"
#include "frmorderselect.h"
#include "frmreccontrol.h"
#include "hardwarestore.h"
#include "logquery.h"
#include "painted.h"
#include "projectstore.h"
#include "queryrunner.h"
#include "session.h"
#include "testdb.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardItemModel>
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
    // Two numbered documents for two projects in three, as the list's last document reads them.
    db.execute(QStringLiteral("INSERT INTO `orv_files` (`project_no`,`filename`,`update`,`num`,`numint`) "
                              "SELECT seq, 'КП.pdf', NOW() - INTERVAL (seq % 90) DAY - INTERVAL k DAY, "
                              "CONCAT(seq % 1000 + k, '/1226'), seq % 1000 + k ") +
               range + QStringLiteral(", (SELECT 0 AS k UNION ALL SELECT 7) `two` WHERE seq % 3 <> 0"));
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
    db.execute(QStringLiteral("INSERT INTO `orv_customers` (`parent`,`name`,`address_town`,`phone_1`,`kind`,`owner`,`comment`) "
                              "SELECT 1 + seq % 40, CONCAT('Клиника ', ELT(1 + seq % 5,'Здоровье','Медика','Альфа','Вита','Семья'), "
                              "' №', seq), 'Москва', CONCAT('+7 812 ', LPAD(seq, 7, '0')), 'ЛПУ', 'petrova', "
                              "'Поставки расходных материалов.' ") +
               range);
    for (const char *table : {"orv_projects", "orv_hardware", "orv_logs", "orv_customers"})
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(QLatin1String(table))).toInt() < rows)
            qFatal("%s: %d rows were not made: %s", table, rows, qPrintable(db.lastError()));
    g_rows = rows;
}

// The floor: the list's condition and order with LIMIT 50, the rows put in a plain table view
// and painted.
double floorSeconds(const SqlStatement &keys, const ListSpec &spec)
{
    static QTableView *view = [] {
        auto *v = new QTableView;
        v->resize(1200, 700);
        v->show();
        // Unexposed, a repaint paints nothing.
        if (!QTest::qWaitForWindowExposed(v))
            qFatal("the floor's view did not show");
        return v;
    }();
    QElapsedTimer timer;
    timer.start();
    const SqlStatement first = spec.split(keys).select(spec.read, 50);
    QSqlQuery q(g_db->db().database());
    q.setForwardOnly(true);
    q.prepare(first.sql);
    for (auto it = first.binds.constBegin(); it != first.binds.constEnd(); ++it)
        q.bindValue(QLatin1Char(':') + it.key(), it.value());
    q.exec();
    auto *model = new QStandardItemModel(0, spec.columns.size(), view);
    while (q.next()) {
        QList<QStandardItem *> row;
        for (const ListColumn &c : spec.columns)
            row << new QStandardItem(q.value(c.field).toString());
        model->appendRow(row);
    }
    QAbstractItemModel *old = view->model();
    view->setModel(model);
    view->viewport()->repaint();
    const double seconds = timer.nsecsElapsed() / 1e9;
    delete old;
    return seconds;
}

// From a query of the list to its first screen painted.
// The list quiet first: the keys of the query before are all in.
void settle(ListController *list)
{
    // The count is started by a posted call once the first screen is painted.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QElapsedTimer wait;
    wait.start();
    while ((list->model()->runner()->isBusy() || list->model()->isReadingKeys()) && wait.elapsed() < 120000)
        QTest::qWait(5);
    // What the last answer left to paint is painted before the clock starts.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

double listSeconds(ListController *list, QWidget *window)
{
    settle(list);
    QSignalSpy ready(list, &ListController::listReady);
    // The new rows painted once: by the event loop that delivered them, or else by a repaint.
    PaintWatch watch;
    QWidget *viewport = list->grid()->viewport();
    viewport->installEventFilter(&watch);
    int paintsAtReset = -1;
    const QMetaObject::Connection reset = QObject::connect(list->model(), &QAbstractItemModel::modelReset,
                                                            [&] { paintsAtReset = watch.paints; });
    QElapsedTimer timer;
    timer.start();
    list->requery();
    ready.wait(60000);
    if (paintsAtReset < 0 || watch.paints == paintsAtReset)
        viewport->repaint();
    const double seconds = timer.nsecsElapsed() / 1e9;
    QObject::disconnect(reset);
    viewport->removeEventFilter(&watch);
    (void)window;
    return seconds;
}

// From Ctrl+End, once the list is counted, to its last screen painted.
double endSeconds(ListController *list)
{
    settle(list);
    QSignalSpy ready(list, &ListController::listReady);
    list->requery();
    ready.wait(60000);
    KeyedListModel *model = list->model();
    QTableView *grid = list->grid();
    QElapsedTimer wait;
    wait.start();
    while (!model->isCounted() && wait.elapsed() < 60000)
        QTest::qWait(1);
    grid->setCurrentIndex(model->index(0, 0));
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    const int last = model->rowCount() - 1;
    while (model->record(last).isEmpty() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    grid->viewport()->repaint();
    return timer.nsecsElapsed() / 1e9;
}

template <class Measure> void run(benchmark::State &state, Measure measure)
{
    grow(int(state.range(0)));
    // Once untimed: the list's own connection is opened by its first query, as the floor's is.
    measure();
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
void BM_ProjectListEnd(benchmark::State &state)
{
    grow(int(state.range(0)));
    TfrmOrderSelect w(g_db->db());
    w.resize(1200, 700);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        state.SkipWithError("the window did not show");
    w.findChild<QCheckBox *>(QStringLiteral("CheckDateFilter"))->setChecked(false);
    run(state, [&] { return endSeconds(w.list()); });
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
    // As after login: the search index is built by the time the catalogue is used.
    if (!CatalogSearch::of(g_db->db())->waitForIndex(600000))
        state.SkipWithError("the catalogue index was not built");
    run(state, [&] { return listSeconds(w.list(), &w); });
}
void BM_CatalogueFloor(benchmark::State &state)
{
    HardwareListFilter f;
    f.selectedCategory = false;
    run(state, [&] { return floorSeconds(hardwareKeysQuery(f), hardwareListSpec()); });
}

// Every customer of every group, by name from the end, as the customer window lists them.
CustomerFilter everyGroup()
{
    CustomerFilter f;
    QStringList groups;
    for (int g = 1; g <= 40; ++g)
        groups << QString::number(g);
    f.templateList = groups.join(QLatin1Char(','));
    return f;
}

struct CustomerList
{
    QTableView grid;
    ListController list{g_db->db(), customerListSpec(), &grid};
    CustomerList()
    {
        list.setStatement([] { return customerKeysQuery(everyGroup()); });
        grid.resize(1200, 700);
        grid.show();
        if (!QTest::qWaitForWindowExposed(&grid))
            qFatal("the customer list did not show");
    }
};

void BM_Customers(benchmark::State &state)
{
    grow(int(state.range(0)));
    CustomerList w;
    run(state, [&] { return listSeconds(&w.list, &w.grid); });
}
void BM_CustomersEnd(benchmark::State &state)
{
    grow(int(state.range(0)));
    CustomerList w;
    run(state, [&] { return endSeconds(&w.list); });
}
void BM_CustomersFloor(benchmark::State &state)
{
    run(state, [&] { return floorSeconds(customerKeysQuery(everyGroup()), customerListSpec()); });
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
void BM_AuditLogEnd(benchmark::State &state)
{
    grow(int(state.range(0)));
    TfrmRecControl w(g_db->db(), nullptr);
    w.resize(900, 600);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        state.SkipWithError("the window did not show");
    run(state, [&] { return endSeconds(w.list()); });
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
    db.db().execute(QStringLiteral("INSERT INTO `orv_customertree` (`rec_no`,`name`,`parent`) SELECT seq, CONCAT('Группа ', seq), 0 "
                                   "FROM seq_1_to_40"));
    session().useractive = 2;
    session().usergroup = QStringLiteral("Администратор");
    g_db = &db;
    benchmark::Initialize(&argc, argv);
    // The tables only grow: every list and its floor at one size, then the next size.
    for (int rows : {20000, 100000, 1000000}) {
        const auto add = [rows](const char *name, void (*fn)(benchmark::State &)) {
            benchmark::RegisterBenchmark(name, fn)->Arg(rows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
        };
        add("BM_ProjectList", BM_ProjectList);
        add("BM_ProjectListFloor", BM_ProjectListFloor);
        add("BM_ProjectListEnd", BM_ProjectListEnd);
        add("BM_Customers", BM_Customers);
        add("BM_CustomersFloor", BM_CustomersFloor);
        add("BM_CustomersEnd", BM_CustomersEnd);
        add("BM_Catalogue", BM_Catalogue);
        add("BM_CatalogueFloor", BM_CatalogueFloor);
        add("BM_AuditLog", BM_AuditLog);
        add("BM_AuditLogFloor", BM_AuditLogFloor);
        add("BM_AuditLogEnd", BM_AuditLogEnd);
        if (rows == 100000) {
            add("BM_SearchOvertakenThrice", BM_SearchOvertakenThrice);
            add("BM_SearchFloor", BM_SearchFloor);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
