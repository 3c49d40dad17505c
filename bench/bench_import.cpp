// Price-list import: long price lists into the preview (65 000 rows of .xls with a date column,
// 100 000 rows of .xlsx), the catalogue's current prices for them, and saving 100 000 prices by
// article (prices only, and all seven columns) into a 100 000-item catalogue beside the floor of
// the same update: the rows loaded with LOAD DATA into a temporary table and one UPDATE … JOIN.
#include "frmuniversal.h"
#include "importfixtures.h"
#include "priceimport.h"
#include "priceimportstore.h"
#include "session.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

TestDatabase *g_db = nullptr;
QString g_xls, g_xlsx;

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The generator's columns: article, name, manufacturer, price, currency, date, VAT.
ImportSettings mapping()
{
    ImportSettings s;
    s[ImportField::Article] = QStringLiteral("A");
    s[ImportField::Name] = QStringLiteral("B");
    s[ImportField::Developer] = QStringLiteral("C");
    s[ImportField::Price] = QStringLiteral("D");
    s[ImportField::Valuta] = QStringLiteral("E");
    s[ImportField::LastUpdate] = QStringLiteral("F");
    s[ImportField::Nds] = QStringLiteral("G");
    s.first = QStringLiteral("2");
    return s;
}

QList<PreviewRow> loadRows(const QString &path)
{
    QList<PreviewRow> rows;
    loadPreview(path, mapping(), rows);
    return rows;
}

void BM_LoadPreview(benchmark::State &state)
{
    const QString path = state.range(0) ? g_xlsx : g_xls;
    qsizetype rows = 0;
    for (auto _ : state) {
        QList<PreviewRow> preview;
        const LoadResult r = loadPreview(path, mapping(), preview);
        if (r.status != LoadResult::Status::Done) {
            state.SkipWithError(qPrintable(r.message + r.detail));
            return;
        }
        rows = preview.size();
    }
    state.counters["rows"] = double(rows);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_LoadPreview)->ArgName("xlsx")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The column of current prices beside the new ones, read before saving by article.
void BM_CataloguePrices(benchmark::State &state)
{
    QList<PreviewRow> rows = loadRows(g_xlsx);
    for (auto _ : state)
        benchmark::DoNotOptimize(lookupCataloguePrices(g_db->db(), rows));
    state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_CataloguePrices)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Every mapped column set apart from what the price list holds, so that both updates change them.
void resetItems()
{
    g_db->db().execute(QStringLiteral("UPDATE `orv_hardware` SET `price`=1, `lastupdate`=NULL, `name`=CONCAT('-', `rec_no`), "
                                      "`developer`=NULL, `valuta`=NULL, `nds`=NULL"));
}

// The same update the fastest way the server offers: the mapped columns loaded with LOAD DATA
// into a temporary table and one UPDATE … JOIN.
double floorSeconds(const QList<PreviewRow> &rows, const QString &tsv, bool allColumns)
{
    QFile f(tsv);
    if (!f.open(QIODevice::WriteOnly))
        return 0;
    for (const PreviewRow &r : rows) {
        QStringList fields{r.Article, priceText(r.Price)};
        if (allColumns)
            fields << r.Name << r.Developer << r.valuta << r.lastupdate.toString(Qt::ISODate) << QString::number(r.nds);
        for (QString &field : fields)
            field.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\t'), QStringLiteral("\\t"))
                .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        f.write((fields.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
    }
    f.close();
    TfrmUniversal &db = g_db->db();
    QElapsedTimer timer;
    timer.start();
    db.execute(QStringLiteral("CREATE TEMPORARY TABLE `import_floor` (`article` VARCHAR(200) NOT NULL, `price` DECIMAL(15,2), "
                              "`name` VARCHAR(1000), `developer` VARCHAR(100), `valuta` VARCHAR(3), `lastupdate` DATE, "
                              "`nds` INT, KEY (`article`))"));
    db.execute(QStringLiteral("LOAD DATA INFILE ") + db.q(tsv) + QStringLiteral(" INTO TABLE `import_floor` CHARACTER SET utf8mb4 ") +
               (allColumns ? QStringLiteral("(`article`,`price`,`name`,`developer`,`valuta`,`lastupdate`,`nds`)")
                           : QStringLiteral("(`article`,`price`)")));
    const int changed = db.execute(
        QStringLiteral("UPDATE `orv_hardware` h JOIN `import_floor` t ON h.`article`=t.`article` SET h.`price`=t.`price`, ") +
        (allColumns ? QStringLiteral("h.`name`=t.`name`, h.`developer`=t.`developer`, h.`valuta`=t.`valuta`, "
                                     "h.`lastupdate`=t.`lastupdate`, h.`nds`=t.`nds`")
                    : QStringLiteral("h.`lastupdate`=now()")));
    const double seconds = timer.nsecsElapsed() / 1e9;
    db.execute(QStringLiteral("DROP TEMPORARY TABLE `import_floor`"));
    return changed == rows.size() ? seconds : -1;
}

// Prices only, or all seven columns of the generator mapped.
void BM_SaveByArticle(benchmark::State &state)
{
    const bool allColumns = state.range(0) != 0;
    const QList<PreviewRow> rows = loadRows(g_xlsx);
    ImportSettings s = mapping();
    if (!allColumns) {
        s = ImportSettings();
        s[ImportField::Article] = QStringLiteral("A");
        s[ImportField::Price] = QStringLiteral("D");
    }
    const QString tsv = QDir::temp().filePath(QStringLiteral("solvera-bench-floor-%1.tsv").arg(QCoreApplication::applicationPid()));
    double ours = 0, floor = 0;
    for (auto _ : state) {
        resetItems();
        QElapsedTimer timer;
        timer.start();
        const SaveResult r = saveByArticle(g_db->db(), rows, s);
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (r.changed != rows.size() || r.error) {
            state.SkipWithError(qPrintable(
                QStringLiteral("saved %1 of %2: %3").arg(r.changed).arg(rows.size()).arg(r.error ? r.error->text() : QString())));
            return;
        }
        state.SetIterationTime(seconds);
        ours += seconds;
        resetItems();
        const double f = floorSeconds(rows, tsv, allColumns);
        if (f <= 0) {
            state.SkipWithError("the floor's update did not match every row");
            return;
        }
        floor += f;
    }
    QFile::remove(tsv);
    state.counters["rows"] = double(rows.size());
    state.counters["floor_s"] = floor / double(state.iterations());
    state.counters["ratio_to_floor"] = ours / floor;
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_SaveByArticle)->ArgName("all_columns")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Generated once per machine; the generator takes a quarter of a minute.
    const QString dir = QDir::temp().filePath(QStringLiteral("solvera-bench-pricelists"));
    g_xls = dir + QStringLiteral("/long-65000.xls");
    g_xlsx = dir + QStringLiteral("/long-100000.xlsx");
    for (const auto &[path, args] : {std::pair{g_xls, QStringList{"--rows", "65000", "--format", "xls"}},
                                     std::pair{g_xlsx, QStringList{"--rows", "100000", "--format", "xlsx"}}}) {
        if (QFile::exists(path))
            continue;
        const QString error = makeImportFixtures(dir, args);
        if (!error.isEmpty()) {
            fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    TestDatabase db;
    if (!db.isReady()) {
        fprintf(stderr, "test database: %s\n", qPrintable(db.error()));
        return 1;
    }
    // About 1 KB an item, as a real catalogue with descriptions; the articles of the price list.
    db.db().execute(QStringLiteral(
        "INSERT INTO `orv_hardware` (`kind`,`article`,`name`,`comment`,`developer`,`price`,`pricebuy`,`discount`,`valuta`,`details`) "
        "SELECT 1 + seq % 50, CONCAT('ART-', LPAD(seq, 6, '0')), CONCAT('Монитор пациента модель ', seq, ' с принадлежностями'), "
        "REPEAT('Примечание к позиции каталога. ', 8), ELT(1 + seq % 6,'Mindray','Philips','GE Healthcare','Siemens','Dräger','Armed'), "
        "seq * 1.5, seq, 10, 'USD', REPEAT('Описание характеристик. ', 20) FROM seq_1_to_100000"));
    session().username = QStringLiteral("bench");
    g_db = &db;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
