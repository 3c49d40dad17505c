/*
 * Builds a multi-page TIFF in memory with libtiff, whose I/O callbacks read and write a
 * QByteArray. Each page is painted to an RGB32 image on the calling thread and compressed by a
 * background task as a separate one-page TIFF. The task then reads that file's raw strips back.
 * Those strips are copied unchanged into the main file in page order. Both files get the same
 * fields and rows per strip, so the copied strips form a valid page without a second compression.
 */
#include "tiffexport.h"

#include "backgroundtasks.h"
#include "pagepainter.h"

#include <QPainter>
#include <QThread>

#include <tiffio.h>

#include <cstring>

namespace {

// libtiff writes through these into a growing byte array.
struct Memory
{
    QByteArray bytes;
    // pos is the shared read/write offset and never goes below zero.
    qint64 pos = 0;
};

tsize_t readProc(thandle_t h, tdata_t data, tsize_t size)
{
    auto *m = static_cast<Memory *>(h);
    // Reads are clamped to what lies past pos, so a read at the end returns 0 instead of copying
    // beyond the array.
    const qint64 n = qBound(qint64(0), qint64(m->bytes.size() - m->pos), qint64(size));
    std::memcpy(data, m->bytes.constData() + m->pos, size_t(n));
    m->pos += n;
    return tsize_t(n);
}

tsize_t writeProc(thandle_t h, tdata_t data, tsize_t size)
{
    auto *m = static_cast<Memory *>(h);
    // A write past the end grows the array first; a write inside it overwrites in place.
    if (m->pos + size > m->bytes.size())
        m->bytes.resize(m->pos + size);
    std::memcpy(m->bytes.data() + m->pos, data, size_t(size));
    m->pos += size;
    return size;
}

toff_t seekProc(thandle_t h, toff_t offset, int whence)
{
    auto *m = static_cast<Memory *>(h);
    qint64 to = qint64(offset);
    if (whence == SEEK_CUR)
        to += m->pos;
    else if (whence == SEEK_END)
        to += m->bytes.size();
    if (to < 0)
        return toff_t(-1);
    // Seeking beyond the end extends the array to that offset; a negative target fails with -1 and
    // leaves pos unchanged.
    if (to > m->bytes.size())
        m->bytes.resize(to);
    m->pos = to;
    return toff_t(to);
}

int closeProc(thandle_t)
{
    // Nothing to release: the bytes belong to the Memory object and stay readable after TIFFClose.
    return 0;
}

toff_t sizeProc(thandle_t h)
{
    return toff_t(static_cast<Memory *>(h)->bytes.size());
}

int mapProc(thandle_t, tdata_t *, toff_t *)
{
    // Returning 0 means the file is not mapped, so libtiff reads through readProc.
    return 0;
}

void unmapProc(thandle_t, tdata_t, toff_t)
{
}

TIFF *openMemory(Memory &memory, const char *mode)
{
    // The handle is the Memory object, which must outlive the returned TIFF.
    return TIFFClientOpen("report.tif", mode, &memory, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc, unmapProc);
}

// A page compressed as the file holds it: its strips, and what its directory says about them.
struct EncodedPage
{
    QSize size;
    bool gray = false;
    // rowsPerStrip is the value the one-page file used; writePage must set the same value so each
    // copied strip covers the same rows.
    uint32_t rowsPerStrip = 0;
    QList<QByteArray> strips;
    // ok stays false unless every strip was read back in full.
    bool ok = false;
};

// A page without colour (text, frames and fills in greys) is written with one sample a pixel
// instead of three: the same pixels, a third of the data to compress.
bool isGray(const QImage &page)
{
    for (int y = 0; y < page.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            const QRgb c = line[x];
            // Any pixel whose channels differ makes the page colour.
            if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c))
                return false;
        }
    }
    return true;
}

QImage grayPage(const QImage &page)
{
    QImage gray(page.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < page.height(); ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        uchar *to = gray.scanLine(y);
        for (int x = 0; x < page.width(); ++x)
            to[x] = uchar(qBlue(from[x]));
    }
    return gray;
}

void setPageFields(TIFF *tif, const QSize &size, bool gray, uint32_t rowsPerStrip, int dpi)
{
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, gray ? 1 : 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // A value of 0 lets libtiff choose a strip size for this width; encodePage then reads back the
    // value chosen.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip ? rowsPerStrip : TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

// Compresses a painted page on its own (any thread): written as a one-page file, whose strips
// are then taken as they are.
EncodedPage encodePage(const QImage &page, int dpi)
{
    EncodedPage out;
    out.size = page.size();
    out.gray = isGray(page);
    Memory memory;
    TIFF *tif = openMemory(memory, "w");
    if (!tif)
        return out;
    setPageFields(tif, out.size, out.gray, 0, dpi);
    // With rows per strip fixed here, the strip boundaries of the copy are the ones writePage will
    // declare.
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &out.rowsPerStrip);
    // The predictor works in the rows it is given: they are a copy.
    QImage rows = out.gray ? grayPage(page) : page.convertToFormat(QImage::Format_RGB888);
    bool written = true;
    for (int y = 0; y < rows.height() && written; ++y)
        written = TIFFWriteScanline(tif, rows.scanLine(y), uint32_t(y), 0) >= 0;
    written = written && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    if (!written)
        return out;
    // The closed file's bytes are still in memory; rewinding pos lets a reader open them from the
    // start.
    memory.pos = 0;
    TIFF *in = openMemory(memory, "r");
    if (!in)
        return out;
    const uint32_t count = TIFFNumberOfStrips(in);
    uint64_t *sizes = nullptr;
    // STRIPBYTECOUNTS gives each compressed strip's length, which sizes the buffers below.
    out.ok = TIFFGetField(in, TIFFTAG_STRIPBYTECOUNTS, &sizes) && sizes;
    for (uint32_t s = 0; s < count && out.ok; ++s) {
        QByteArray strip(qsizetype(sizes[s]), Qt::Uninitialized);
        // A short read marks the page failed and ends the loop.
        out.ok = TIFFReadRawStrip(in, s, strip.data(), tmsize_t(strip.size())) == tmsize_t(strip.size());
        out.strips.append(strip);
    }
    TIFFClose(in);
    return out;
}

QImage paintPage(const PreparedPage &page, int dpi)
{
    // Report pixels are 96 dpi, so at 150 dpi the scale is 1.5625 and a 794×1123 page becomes
    // 1241×1755 pixels.
    const double scale = dpi / 96.0;
    QImage image((page.size * scale).toSize(), QImage::Format_RGB32);
    // Dots per meter from dpi: 150 / 0.0254 rounds to 5906.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    // The image starts white, so unpainted areas read as paper and a page of black text stays
    // grey.
    image.fill(Qt::white);
    QPainter p(&image);
    p.scale(scale, scale);
    paintPreparedPage(p, page);
    return image;
}

bool writePage(TIFF *tif, const EncodedPage &page, int index, int count, int dpi)
{
    if (!page.ok)
        return false;
    setPageFields(tif, page.size, page.gray, page.rowsPerStrip, dpi);
    // Pages are numbered from 0, with the total as the second value.
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(index), uint16_t(count));
    TIFFSetField(tif, TIFFTAG_SOFTWARE, "Solvera");
    for (qsizetype s = 0; s < page.strips.size(); ++s) {
        const QByteArray &strip = page.strips.at(s);
        // Strips go in as already compressed bytes, in the order the one-page file held them.
        if (TIFFWriteRawStrip(tif, uint32_t(s), const_cast<char *>(strip.constData()), tmsize_t(strip.size())) < 0)
            return false;
    }
    return TIFFWriteDirectory(tif);
}

} // namespace

QByteArray exportTiff(const PreparedReport &report, int dpi, QString *error, int threads)
{
    // A page in flight is some megabytes: a few threads are enough.
    if (threads < 0)
        threads = qMin(QThread::idealThreadCount(), 8);
    // Each failure sets the message, if one was asked for, and returns an empty array.
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QByteArray();
    };
    if (report.pages.isEmpty())
        return fail(QStringLiteral("В отчете нет страниц"));
    Memory memory;
    TIFF *tif = openMemory(memory, "w");
    if (!tif)
        return fail(QStringLiteral("Не удалось начать TIFF"));
    // count is also the total written into each page's PAGENUMBER.
    const int count = int(report.pages.size());
    int written = 0;
    const auto write = [&](const EncodedPage &page) {
        if (!writePage(tif, page, written, count, dpi))
            return false;
        ++written;
        return true;
    };
    // Pages are painted here in order and compressed meanwhile, a few pages ahead at most so that
    // the memory stays that of a few pages; each is written once compressed, in order.
    bool ok = true;
    {
        // No more workers than pages.
        BackgroundTasks<EncodedPage> encoding(qMin(threads, count));
        // ahead caps the pages painted but not yet written. With 2 threads, queuing page 2 while
        // pages 0 and 1 are unwritten makes 3 in flight, so the loop takes page 0 first. With 0
        // threads ahead is 1, and each page is written right after it is queued.
        const int ahead = threads + 1;
        for (int i = 0; i < count && ok; ++i) {
            encoding.add([page = paintPage(report.pages.at(i), dpi), dpi] { return encodePage(page, dpi); });
            // Only page number written is ever taken, so pages leave strictly in order. It is
            // taken when the cap is reached or when it has already finished.
            while (ok && written <= i && (i + 1 - written >= ahead || encoding.isDone(written)))
                ok = write(encoding.take(written));
        }
        // After the last page is queued, the remaining pages are written in order.
        while (ok && written < count)
            ok = write(encoding.take(written));
    }
    // Closing writes out the last of the file into memory, so the bytes are complete only after
    // this.
    TIFFClose(tif);
    if (!ok)
        return fail(QStringLiteral("Не удалось записать страницу %1 в TIFF").arg(written + 1));
    return memory.bytes;
}
