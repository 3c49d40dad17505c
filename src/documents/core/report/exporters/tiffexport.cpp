#include "tiffexport.h"

#include "pagepainter.h"

#include <QPainter>

#include <tiffio.h>

#include <cstring>

namespace {

// libtiff writes through these into a growing byte array.
struct Memory
{
    QByteArray bytes;
    qint64 pos = 0;
};

tsize_t readProc(thandle_t h, tdata_t data, tsize_t size)
{
    auto *m = static_cast<Memory *>(h);
    const qint64 n = qBound(qint64(0), qint64(m->bytes.size() - m->pos), qint64(size));
    std::memcpy(data, m->bytes.constData() + m->pos, size_t(n));
    m->pos += n;
    return tsize_t(n);
}

tsize_t writeProc(thandle_t h, tdata_t data, tsize_t size)
{
    auto *m = static_cast<Memory *>(h);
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
    if (to > m->bytes.size())
        m->bytes.resize(to);
    m->pos = to;
    return toff_t(to);
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t h)
{
    return toff_t(static_cast<Memory *>(h)->bytes.size());
}

int mapProc(thandle_t, tdata_t *, toff_t *)
{
    return 0;
}

void unmapProc(thandle_t, tdata_t, toff_t)
{
}

} // namespace

QByteArray exportTiff(const PreparedReport &report, int dpi, QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QByteArray();
    };
    if (report.pages.isEmpty())
        return fail(QStringLiteral("В отчете нет страниц"));
    Memory memory;
    TIFF *tif = TIFFClientOpen("report.tif", "w", &memory, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc, unmapProc);
    if (!tif)
        return fail(QStringLiteral("Не удалось начать TIFF"));
    const double scale = dpi / 96.0;
    const int count = int(report.pages.size());
    for (int i = 0; i < count; ++i) {
        const PreparedPage &page = report.pages.at(i);
        const QSize size = (page.size * scale).toSize();
        QImage image(size, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        image.fill(Qt::white);
        {
            QPainter p(&image);
            p.scale(scale, scale);
            paintPreparedPage(p, page);
        }
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(rgb.width()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(rgb.height()));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(i), uint16_t(count));
        TIFFSetField(tif, TIFFTAG_SOFTWARE, "Solvera");
        for (int y = 0; y < rgb.height(); ++y) {
            if (TIFFWriteScanline(tif, const_cast<uchar *>(rgb.constScanLine(y)), uint32_t(y), 0) < 0) {
                TIFFClose(tif);
                return fail(QStringLiteral("Не удалось записать страницу %1 в TIFF").arg(i + 1));
            }
        }
        if (!TIFFWriteDirectory(tif)) {
            TIFFClose(tif);
            return fail(QStringLiteral("Не удалось записать страницу %1 в TIFF").arg(i + 1));
        }
    }
    TIFFClose(tif);
    return memory.bytes;
}
