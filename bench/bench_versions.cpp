// Versions of an offer at 1 000 lines: making a document (rendered, written as PDF, stored) with
// and without its version, the version alone, reading one back, and comparing two.
#include "offerversions.h"
#include "pdfexport.h"
#include "projectdocuments.h"
#include "reportdata.h"
#include "testdb.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

TestDatabase *g_db = nullptr;
QByteArray g_template;
constexpr int Project = 1;

PricingOptions options()
{
    PricingOptions o;
    o.cursUSD = Decimal::fromText(u"92.5").value();
    o.cursEUR = Decimal::fromText(u"100.3").value();
    return o;
}

// Each document's PDF is stored: the database stays the size it started with, so that the
// server's work does not grow from one run to the next.
void clearDocuments()
{
    if (g_db->db().execute(QStringLiteral("DELETE FROM `orv_files`")) < 0 || g_db->db().execute(QStringLiteral("DELETE FROM `files`")) < 0)
        qFatal("documents not cleared");
}

// Arg 0: the document alone; 1: with its version, taken from the rendering's rows and written as
// DoReport does. The counters split the time: rendering, the PDF, storing (ms per document). Two
// seconds a run: shorter ones vary by more than the version costs.
void BM_MakeDocument(benchmark::State &state)
{
    TData data(g_db->db());
    QString error;
    if (!data.setProject(QStringLiteral("BENCH"), &error))
        qFatal("%s", qPrintable(error));
    data.koef = 1.02;
    data.RoundPrice = true;
    data.proposeParameters(*Report::fromXml(g_template));
    const bool withVersion = state.range(0) == 1;
    qint64 rendering = 0, exporting = 0, storing = 0;
    for (auto _ : state) {
        OfferVersion version;
        QElapsedTimer t;
        t.start();
        const auto pages = data.render(g_template, nullptr, withVersion ? &version : nullptr);
        rendering += t.nsecsElapsed();
        const QByteArray pdf = pages ? exportPdf(*pages) : QByteArray();
        exporting += t.nsecsElapsed();
        const StoreResult<DocumentRegistration> r =
            registerGeneratedDocument(g_db->db(), Project, QList<GeneratedFile>{{pdf, QStringLiteral("pdf")}}, QStringLiteral("Спецификация"),
                                      {}, QDate::currentDate(), withVersion ? &version : nullptr);
        storing += t.nsecsElapsed();
        if (pdf.isEmpty() || !r || (withVersion && version.lines.size() != 1000))
            state.SkipWithError("document not made");
        state.PauseTiming();
        clearDocuments();
        state.ResumeTiming();
    }
    const auto perDocument = [&](double ns) { return benchmark::Counter(ns / 1e6, benchmark::Counter::kAvgIterations); };
    state.counters["render"] = perDocument(double(rendering));
    state.counters["pdf"] = perDocument(double(exporting - rendering));
    state.counters["store"] = perDocument(double(storing - exporting));
}
BENCHMARK(BM_MakeDocument)->ArgName("version")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Arg as above: the rendering alone, which collects the version from the rows it reads.
void BM_Render(benchmark::State &state)
{
    TData data(g_db->db());
    QString error;
    if (!data.setProject(QStringLiteral("BENCH"), &error))
        qFatal("%s", qPrintable(error));
    data.proposeParameters(*Report::fromXml(g_template));
    const bool withVersion = state.range(0) == 1;
    for (auto _ : state) {
        OfferVersion version;
        if (!data.render(g_template, nullptr, withVersion ? &version : nullptr))
            state.SkipWithError("not rendered");
    }
}
BENCHMARK(BM_Render)->ArgName("version")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The version written with a document's row (read beforehand, outside the timing).
void BM_VersionAlone(benchmark::State &state)
{
    const StoreResult<OfferVersion> v = readCurrentVersion(g_db->db(), Project, options());
    for (auto _ : state) {
        const StoreResult<DocumentRegistration> r =
            registerGeneratedDocument(g_db->db(), Project, QList<GeneratedFile>{{QByteArray("x"), QStringLiteral("txt")}}, QStringLiteral("v"), {},
                                      QDate::currentDate(), v ? &*v : nullptr);
        if (!v || !r)
            state.SkipWithError("version not kept");
    }
}
BENCHMARK(BM_VersionAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The project's lines read and priced as a document prints them, nothing written.
void BM_ReadCurrent(benchmark::State &state)
{
    for (auto _ : state)
        if (!readCurrentVersion(g_db->db(), Project, options()))
            state.SkipWithError("version not read");
}
BENCHMARK(BM_ReadCurrent)->Unit(benchmark::kMillisecond)->UseRealTime();

// A stored version read back, as "Сравнить с …" reads each of its two.
void BM_ReadVersion(benchmark::State &state)
{
    const StoreResult<OfferVersion> current = readCurrentVersion(g_db->db(), Project, options());
    if (!current || !registerGeneratedDocument(g_db->db(), Project, QList<GeneratedFile>{{QByteArray("x"), QStringLiteral("txt")}},
                                               QStringLiteral("v"), {}, QDate::currentDate(), &*current))
        qFatal("version not kept");
    const int file = g_db->db().scalar(QStringLiteral("SELECT MAX(`file_rec_no`) FROM `orv_file_snapshots`")).toInt();
    for (auto _ : state) {
        const StoreResult<OfferVersion> v = readVersion(g_db->db(), file);
        if (!v || v->lines.size() != 1000)
            state.SkipWithError("version not read");
    }
}
BENCHMARK(BM_ReadVersion)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two 1 000-line versions: one line in ten with another discount, one in fifty gone, ten new.
void BM_CompareVersions(benchmark::State &state)
{
    const OfferVersion before = readCurrentVersion(g_db->db(), Project, options()).valueOr({});
    OfferVersion after = before;
    for (qsizetype i = after.lines.size() - 1; i >= 0; --i) {
        if (i % 50 == 7)
            after.lines.removeAt(i);
        else if (i % 10 == 3)
            after.lines[i].salediscount = QStringLiteral("33.00");
    }
    for (int i = 0; i < 10; ++i) {
        VersionLine l = after.lines.first();
        l.article = QStringLiteral("NEW-%1").arg(i);
        after.lines.insert(i * 90, l);
    }
    for (auto _ : state) {
        const VersionComparison c = compareVersions(before, after);
        benchmark::DoNotOptimize(c.rows.data());
        if (c.added != 10 || c.removed != 20)
            state.SkipWithError("unexpected comparison");
    }
}
BENCHMARK(BM_CompareVersions)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestDatabase db;
    if (!db.isReady()) {
        fprintf(stderr, "test database: %s\n", qPrintable(db.error()));
        return 1;
    }
    QFile f(TestDatabase::sourcePath(QStringLiteral("src/documents/resources/specification.fr3")));
    if (!f.open(QIODevice::ReadOnly)) {
        fprintf(stderr, "no specification template\n");
        return 1;
    }
    g_template = f.readAll();
    db.db().execute(QStringLiteral("INSERT INTO `orv_users` (`username`,`user_fio`) VALUES ('bench','Бенч Иван Иванович')"));
    db.db().execute(QStringLiteral("INSERT INTO `orv_projects` (`rec_no`,`name`,`owner_manager`,`cursUSD`,`cursEUR`) "
                                   "VALUES (1,'BENCH','Бенч Иван Иванович',92.5,100.3)"));
    // No pictures: the cheaper the document, the larger the version's share of it.
    db.db().execute(QStringLiteral(
        "INSERT INTO `orv_projecthardware` (`project_no`,`orderby`,`name`,`article`,`price`,`valuta`,`count`,`salediscount`,"
        "`buydiscount`,`developer`,`kinddesc`,`comment`) SELECT 1, seq, CONCAT('Позиция оборудования ', seq, "
        "IF(seq % 5 = 0, ' с длинным наименованием, которое переносится на вторую строку таблицы', '')), "
        "CONCAT('ART-', seq), ROUND(10 + seq * 3.37, 2), ELT(1 + seq % 3,'RUB','USD','EUR'), 1 + seq % 7, seq % 15, "
        "10 + seq % 20, 'Mindray', 'Оборудование', 'Комплект поставки по спецификации' FROM seq_1_to_1000"));
    g_db = &db;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
