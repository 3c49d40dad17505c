// File store and SQL text helper throughput.
#include "filestore.h"
#include "sqltext.h"
#include "testdb.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// Set by main once the test database is ready and before any benchmark runs; every benchmark
// reaches the server through it.
TestDatabase *g_db = nullptr;

// The inputs mix Cyrillic with Ё and ё, a hyphen, plain Latin, and a name with double quotes, an
// apostrophe, a backslash and a percent sign, so transliteration and quoting meet the characters
// they must convert or escape.
QStringList sampleNames()
{
    return {QStringLiteral("Иванов Иван Иванович"), QStringLiteral("Щукина-Объёмова"),
            QStringLiteral("Petrov Pyotr"), QStringLiteral("Эмилия Юрьевна Ёлкина"),
            QStringLiteral("ООО \"Медтехника\" O'Brien \\ 100%")};
}

void BM_Translit(benchmark::State &state)
{
    const QStringList names = sampleNames();
    // Summed over every pass, so SetItemsProcessed reports input characters per second rather than
    // calls.
    qsizetype chars = 0;
    for (auto _ : state) {
        for (const QString &n : names) {
            benchmark::DoNotOptimize(Translit(n));
            chars += n.size();
        }
    }
    state.SetItemsProcessed(chars);
}
BENCHMARK(BM_Translit);

void BM_Quote(benchmark::State &state)
{
    const QStringList names = sampleNames();
    qsizetype chars = 0;
    for (auto _ : state) {
        for (const QString &n : names) {
            benchmark::DoNotOptimize(sqlQuote(n));
            chars += n.size();
        }
    }
    state.SetItemsProcessed(chars);
}
BENCHMARK(BM_Quote);

void BM_FloatToMySQL(benchmark::State &state)
{
    double v = 1234.5678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FloatToMySQL(v));
        // Stepping the value gives each call a different number to format.
        v += 0.01;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloatToMySQL);

// Fills FileStore::MaxSize zero bytes and sets one byte in every 512 from its position and the
// seed. The first two bytes are then set from the seed's low 16 bits. For seed 7777, b[0] is
// char(7777) and b[1] is 30. Different seeds therefore give different contents and different
// digests.
QByteArray tenMiB(int seed)
{
    QByteArray b(FileStore::MaxSize, '\0');
    for (qsizetype i = 0; i < b.size(); i += 512)
        b[i] = char(i / 512 + seed);
    b[0] = char(seed);
    b[1] = char(seed >> 8);
    return b;
}

// A new 10 MiB content each time: digest, look-up and upload.
void BM_FileSaveNew10MiB(benchmark::State &state)
{
    FileStore fs(g_db->db());
    int seed = 0;
    for (auto _ : state) {
        // Building the content stays outside the measured time, so only the save is timed.
        state.PauseTiming();
        const QByteArray content = tenMiB(++seed);
        state.ResumeTiming();
        if (!fs.FileStreamSaveToFB(content, QStringLiteral("bin")))
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * FileStore::MaxSize);
}
BENCHMARK(BM_FileSaveNew10MiB)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same content again: digest and look-up only.
void BM_FileSaveExisting10MiB(benchmark::State &state)
{
    FileStore fs(g_db->db());
    const QByteArray content = tenMiB(7777);
    // The first save stores the content, so every timed save finds it already present.
    if (!fs.FileStreamSaveToFB(content, QStringLiteral("bin")))
        state.SkipWithError("the file could not be stored");
    for (auto _ : state)
        benchmark::DoNotOptimize(fs.FileStreamSaveToFB(content, QStringLiteral("bin")).valueOr({}));
    state.SetBytesProcessed(state.iterations() * FileStore::MaxSize);
}
BENCHMARK(BM_FileSaveExisting10MiB)->Unit(benchmark::kMillisecond);

void BM_FileGetByName10MiB(benchmark::State &state)
{
    FileStore fs(g_db->db());
    // An empty name after a failed save makes every fetch below report an error.
    const QString name = fs.FileStreamSaveToFB(tenMiB(4242), QStringLiteral("bin")).valueOr({});
    for (auto _ : state) {
        if (fs.FileGetByName(name).valueOr({}).size() != FileStore::MaxSize)
            state.SkipWithError("fetch failed");
    }
    state.SetBytesProcessed(state.iterations() * FileStore::MaxSize);
}
BENCHMARK(BM_FileGetByName10MiB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // No GUI is needed, so a QCoreApplication is enough for the Qt database and file classes.
    QCoreApplication app(argc, argv);
    TestDatabase db;
    if (!db.isReady()) {
        fprintf(stderr, "test database: %s\n", qPrintable(db.error()));
        return 1;
    }
    g_db = &db;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
