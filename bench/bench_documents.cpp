// A 1 000-line specification with pictures: prepared and exported to PDF, beside the floor of
// drawing the same rows' texts straight with QPainter into QPdfWriter; and the same prepared pages
// written in each of the other formats.
#include "filestore.h"
#include "pdfexport.h"
#include "reportdata.h"
#include "reportexport.h"
#include "testdb.h"
#include "tiffexport.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlQuery>
#include <QTextStream>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

TestDatabase *g_db = nullptr;
// The raw template bytes, read once in main and rendered again by each benchmark.
QByteArray g_template;

// ru_maxrss is the highest resident size the process has reached so far, in KiB on Linux. Dividing
// by 1024 gives MiB. Because it never falls, a reading also covers benchmarks that ran earlier.
double peakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// Every benchmark renders from the same inputs: project BENCH, inserted by main, with a fixed
// coefficient and rounding. Parameters are proposed from the parsed template. A missing project
// stops the program with its error.
void setInputs(TData &data)
{
    QString error;
    if (!data.setProject(QStringLiteral("BENCH"), &error))
        qFatal("%s", qPrintable(error));
    data.koef = 1.02;
    data.RoundPrice = true;
    data.proposeParameters(*Report::fromXml(g_template));
}

// Every value of the prepared pages as text, so that two builds can be compared line by line.
void dumpPrepared(const PreparedReport &r, const QString &path)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QTextStream s(&out);
    // Seventeen significant digits write every double exactly, so the smallest drift in a position
    // shows up as a changed line.
    const auto num = [](double v) { return QString::number(v, 'g', 17); };
    const auto rect = [&](const QRectF &q) { return QStringLiteral("%1,%2 %3x%4").arg(num(q.x()), num(q.y()), num(q.width()), num(q.height())); };
    for (const QString &e : r.errors)
        s << "error " << e << '\n';
    for (const PreparedPage &p : r.pages) {
        s << "page " << num(p.size.width()) << 'x' << num(p.size.height()) << '\n';
        for (const PreparedObject &o : p.objects) {
            // A picture is written as its size and a hash of its pixel bytes, so a changed image
            // shows up without dumping the pixels.
            s << "  " << o.kind << ' ' << o.name << ' ' << rect(o.rect) << " frame " << o.frameSides << ' ' << num(o.frameWidth)
              << ' ' << o.frameColor.name(QColor::HexArgb) << " fill " << (o.fill.isValid() ? o.fill.name(QColor::HexArgb) : QString())
              << " text " << o.text << " font " << o.font.toString() << ' ' << o.textColor.name(QColor::HexArgb) << " align "
              << int(o.alignment) << " value " << o.value.toString() << " line " << num(o.line.x1()) << ',' << num(o.line.y1())
              << ',' << num(o.line.x2()) << ',' << num(o.line.y2()) << " image " << o.image.width() << 'x' << o.image.height()
              << ' ' << qHash(QByteArrayView(o.image.constBits(), o.image.sizeInBytes())) << '\n';
            for (const TextFragment &f : o.fragments)
                s << "    " << f.text << " | " << f.font.toString() << ' ' << f.color.name(QColor::HexArgb) << ' '
                  << num(f.pos.x()) << ',' << num(f.pos.y()) << ' ' << num(f.width) << ' ' << f.rtl << f.rtlParagraph << '\n';
        }
    }
}

// The 1 000 rows must come out as at least 20 pages with no errors; otherwise the run is marked as
// failed.
void BM_SpecificationPrepare(benchmark::State &state)
{
    TData data(g_db->db());
    setInputs(data);
    for (auto _ : state) {
        const auto r = data.render(g_template);
        if (!r || r->pages.size() < 20 || !r->errors.isEmpty())
            state.SkipWithError("unexpected result");
        // iterations() is 0 only during the first pass, so the dump is written once.
        state.counters["pages"] = double(r->pages.size());
        // To compare two builds: SOLVERA_BENCH_DUMP=/path/to/file.txt
        if (state.iterations() == 0 && !qEnvironmentVariableIsEmpty("SOLVERA_BENCH_DUMP"))
            dumpPrepared(*r, qEnvironmentVariable("SOLVERA_BENCH_DUMP"));
    }
}
BENCHMARK(BM_SpecificationPrepare)->Unit(benchmark::kMillisecond);

void BM_SpecificationPdf(benchmark::State &state)
{
    TData data(g_db->db());
    setInputs(data);
    for (auto _ : state) {
        const auto r = data.render(g_template);
        // Here rendering and PDF export are timed together, unlike BM_SpecificationExport, which
        // renders once outside the loop.
        const QByteArray pdf = exportPdf(*r);
        if (pdf.isEmpty())
            state.SkipWithError("no PDF");
        state.counters["pages"] = double(r->pages.size());
        state.counters["pdf_KB"] = pdf.size() / 1024.0;
        // Counts picture objects over all pages, to confirm the catalogue images reached the
        // document.
        int pictures = 0;
        for (const PreparedPage &p : r->pages)
            for (const PreparedObject &o : p.objects)
                pictures += o.kind == PreparedObject::Picture ? 1 : 0;
        state.counters["pictures"] = pictures;
        // To look at the result: SOLVERA_BENCH_PDF=/path/to/file.pdf
        if (state.iterations() == 0 && !qEnvironmentVariableIsEmpty("SOLVERA_BENCH_PDF")) {
            QFile out(qEnvironmentVariable("SOLVERA_BENCH_PDF"));
            if (out.open(QIODevice::WriteOnly))
                out.write(pdf);
        }
    }
    // Read after the loop, so it includes the peak of every pass.
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_SpecificationPdf)->Unit(benchmark::kMillisecond);

// The part of the time spent in the four queries.
void BM_Datasets(benchmark::State &state)
{
    TData data(g_db->db());
    setInputs(data);
    // Only attaching the datasets is timed, with no layout or export.
    for (auto _ : state)
        data.attachDatasets();
}
BENCHMARK(BM_Datasets)->Unit(benchmark::kMillisecond);

// The same document without pictures: what the pictures cost.
void BM_NoPictures(benchmark::State &state)
{
    TData data(g_db->db());
    setInputs(data);
    // The provider returns a loader that yields an empty QImage, so every picture slot stays blank
    // and the difference from BM_SpecificationPdf is the picture cost.
    data.engine().setPictureProvider([](const QString &, const QSize &) { return [] { return QImage(); }; });
    for (auto _ : state) {
        const auto r = data.render(g_template);
        benchmark::DoNotOptimize(exportPdf(*r));
    }
}
BENCHMARK(BM_NoPictures)->Unit(benchmark::kMillisecond);

// Each format from the same prepared pages (preparing is measured above): the time and size of
// the export alone.
void BM_SpecificationExport(benchmark::State &state)
{
    // Each of the positions 0 to 7 from DenseRange picks one name from reportFormatNames, and the
    // format is parsed back from that name.
    const ReportFormat format = *reportFormatFromName(reportFormatNames().at(state.range(0)));
    state.SetLabel(reportFormatName(format).toStdString());
    TData data(g_db->db());
    setInputs(data);
    // Rendered once before the loop, so each pass times the export alone.
    const auto r = data.render(g_template);
    if (!r) {
        state.SkipWithError("no pages");
        return;
    }
    qsizetype size = 0;
    for (auto _ : state) {
        QString error;
        const QByteArray bytes = exportReport(*r, format, QStringLiteral("Спецификация"), &error);
        if (bytes.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
        size = bytes.size();
        // To look at the files: SOLVERA_BENCH_OUT=/path/to/folder
        if (state.iterations() == 0 && !qEnvironmentVariableIsEmpty("SOLVERA_BENCH_OUT")) {
            // Written as specification.<format in lower case> in the given folder, on the first
            // pass only.
            QFile out(qEnvironmentVariable("SOLVERA_BENCH_OUT") + QStringLiteral("/specification.")
                      + reportFormatName(format).toLower());
            if (out.open(QIODevice::WriteOnly))
                out.write(bytes);
        }
    }
    state.counters["pages"] = double(r->pages.size());
    state.counters["file_KB"] = size / 1024.0;
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_SpecificationExport)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// The TIFF on the calling thread alone against a thread a core (the export above), and without
// the pictures: the pages are then in greys, a sample a pixel.
void BM_Tiff(benchmark::State &state)
{
    const int threads = int(state.range(0));
    const bool pictures = state.range(1) != 0;
    TData data(g_db->db());
    setInputs(data);
    if (!pictures)
        data.engine().setPictureProvider([](const QString &, const QSize &) { return [] { return QImage(); }; });
    // Rendered once, so only exportTiff is timed.
    const auto r = data.render(g_template);
    qsizetype size = 0;
    for (auto _ : state) {
        QString error;
        const QByteArray bytes = exportTiff(*r, 150, &error, threads);
        if (bytes.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
        size = bytes.size();
    }
    state.counters["file_KB"] = size / 1024.0;
    state.counters["peak_MB"] = peakMegabytes();
}
// UseRealTime reports wall-clock time, so work done on threads other than the calling one is
// counted.
BENCHMARK(BM_Tiff)->ArgNames({"threads", "pictures"})->Args({0, 1})->Args({-1, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the rows' texts drawn one after another, 30 rows a page, no layout at all.
void BM_QPainterFloor(benchmark::State &state)
{
    // The rows are read once, before the loop, so only drawing and PDF writing are timed.
    QSqlQuery q;
    g_db->db().exec(q, QStringLiteral("SELECT `orderby`,`name`,`article`,`developer`,`count`,`price` FROM "
                                      "`orv_projecthardware` ORDER BY `orderby`"));
    QList<QStringList> rows;
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString(),
                     QStringLiteral("Арт. %1, %2").arg(q.value(2).toString(), q.value(3).toString()),
                     q.value(4).toString(), q.value(5).toString(), q.value(5).toString()});
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75);
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
        // At 96 dots an inch, an A4 page with no margins is about 794 by 1123 units. Row 29, the
        // last on a page, puts its second line at y = 60 + 29 * 34 + 16 = 1062, which still fits.
        writer.setResolution(96);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter p(&writer);
        p.setFont(font);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // A new page starts before rows 30, 60 and so on, giving 30 rows a page. The first
            // page opens with the painter, so row 0 gets no newPage.
            if (i > 0 && i % 30 == 0)
                writer.newPage();
            const double y = 60 + (i % 30) * 34;
            const QStringList &r = rows[i];
            p.drawText(QPointF(40, y), r[0]);
            p.drawText(QPointF(120, y), r[1]);
            p.drawText(QPointF(120, y + 16), r[2]);
            p.drawText(QPointF(500, y), r[3]);
            p.drawText(QPointF(560, y), r[4]);
            p.drawText(QPointF(660, y), r[5]);
        }
        // Ending the painter finishes the PDF in the buffer, so its size is read only after this.
        p.end();
        state.counters["pdf_KB"] = bytes.size() / 1024.0;
    }
}
BENCHMARK(BM_QPainterFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets the benchmarks run without a display. QGuiApplication is still
    // needed for fonts, images and QPdfWriter.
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
    // Twenty catalogue pictures of 700 x 500, each shown on fifty lines.
    FileStore store(db.db());
    QStringList pictures;
    // Each picture gets its own hue (i * 18, from 0 to 342) and a shifted ellipse, so all twenty
    // JPEGs differ. Each is stored in the file store, and the returned name is kept for the rows.
    for (int i = 0; i < 20; ++i) {
        QImage image(700, 500, QImage::Format_RGB32);
        QPainter p(&image);
        p.fillRect(image.rect(), QColor::fromHsv(i * 18, 120, 230));
        p.setPen(QPen(Qt::darkBlue, 12));
        p.drawEllipse(QRect(100 + i * 5, 80, 400, 300));
        p.end();
        QByteArray jpg;
        QBuffer b(&jpg);
        b.open(QIODevice::WriteOnly);
        image.save(&b, "JPG", 90);
        pictures.append(store.FileStreamSaveToFB(jpg, QStringLiteral(".jpg")).valueOr({}));
    }
    // The user and project BENCH that setInputs selects.
    db.db().execute(QStringLiteral("INSERT INTO `orv_users` (`username`,`user_fio`) VALUES ('bench','Бенч Иван Иванович')"));
    db.db().execute(QStringLiteral("INSERT INTO `orv_projects` (`rec_no`,`name`,`owner_manager`,`cursUSD`,`cursEUR`) "
                                   "VALUES (1,'BENCH','Бенч Иван Иванович',92.5,100.3)"));
    // Builds 1 000 lines for project 1. Every fifth name is long enough to wrap onto a second
    // table line, and the currency cycles through three values. ELT(1 + seq % 20, …) takes the
    // picture names, which arg fills in as a quoted comma-separated list. Seq 1 gets the second
    // picture and seq 20 the first, so each picture appears on fifty lines.
    db.db().execute(QStringLiteral(
        "INSERT INTO `orv_projecthardware` (`project_no`,`orderby`,`name`,`article`,`price`,`valuta`,`count`,`salediscount`,"
        "`buydiscount`,`developer`,`kinddesc`,`imagepath`) SELECT 1, seq, CONCAT('Позиция оборудования ', seq, "
        "IF(seq % 5 = 0, ' с длинным наименованием, которое переносится на вторую строку таблицы', '')), "
        "CONCAT('ART-', seq), ROUND(10 + seq * 3.37, 2), ELT(1 + seq % 3,'RUB','USD','EUR'), 1 + seq % 7, seq % 15, "
        "10 + seq % 20, 'Mindray', 'Оборудование', ELT(1 + seq % 20, %1) FROM seq_1_to_1000")
                        .arg(QLatin1Char('\'') + pictures.join(QStringLiteral("','")) + QLatin1Char('\'')));
    // Published only after the template, pictures and rows are in place, so each benchmark sees
    // the full data.
    g_db = &db;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
