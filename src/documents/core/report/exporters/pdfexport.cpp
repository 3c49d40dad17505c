/*
 * Renders prepared pages into a PDF through QPainter, one PDF page per report page, each sized to
 * its own page with no margins. Pictures far larger than their printed size are first swapped for
 * downscaled copies. Those copies sit in a cache shared across all pages, so a repeated picture
 * shares one scaled image. The QIODevice overload does the work, and the QByteArray overload wraps
 * it around an in-memory buffer.
 */
#include "pdfexport.h"

#include "pagepainter.h"
#include "reportmodel.h"

#include <QBuffer>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace {

QSize printSize(const PreparedObject &o)
{
    // Print size in device pixels at 300 dpi: rect is in 96-dpi report pixels, so a 96×96 rect
    // needs 300×300.
    return (o.rect.size() * (300.0 / 96.0)).toSize();
}

bool oversized(const PreparedObject &o)
{
    const QSize want = printSize(o);
    // Only pictures more than half again their print size in either direction count: for a 300×300
    // print size, a 451-pixel-wide image is scaled and a 450-wide one is not.
    return o.kind == PreparedObject::Picture && !o.image.isNull()
        && (o.image.width() > want.width() * 1.5 || o.image.height() > want.height() * 1.5);
}

// Large pictures are scaled down once to 300 dpi of the size they are printed at; the same
// picture printed many times stays one image, which the writer embeds once. A page without such
// pictures is drawn as it is.
const PreparedPage &withPrintSizedPictures(const PreparedPage &page, PreparedPage &scaled, QHash<QString, QImage> &cache)
{
    if (std::none_of(page.objects.begin(), page.objects.end(), oversized))
        return page;
    scaled = page;
    for (PreparedObject &o : scaled.objects) {
        if (!oversized(o))
            continue;
        const QSize want = printSize(o);
        // The key pairs the image's cache key with the target size, so the same picture at two
        // print sizes gets two scaled copies.
        const QString key = QStringLiteral("%1/%2x%3").arg(o.image.cacheKey()).arg(want.width()).arg(want.height());
        auto it = cache.find(key);
        if (it == cache.end())
            it = cache.insert(key, o.image.scaled(want, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        o.image = *it;
    }
    return scaled;
}

} // namespace

bool exportPdf(const PreparedReport &report, QIODevice &out, const QString &title, QString *error)
{
    if (report.pages.isEmpty()) {
        if (error)
            *error = QStringLiteral("В отчете нет страниц");
        return false;
    }
    QPdfWriter writer(&out);
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
    // At 96 dpi, one painter unit is one report pixel.
    writer.setResolution(96);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Solvera"));
    auto layoutFor = [](const PreparedPage &pg) {
        const QSizeF mm = pg.size / fr3::PixelsPerMm;
        return QPageLayout(QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                           QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    };
    // The first page's layout must be set before begin(); later pages set theirs before newPage()
    // so that the new page gets that size.
    writer.setPageLayout(layoutFor(report.pages.first()));
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error)
            *error = QStringLiteral("Не удалось начать PDF");
        return false;
    }
    QHash<QString, QImage> cache;
    for (qsizetype i = 0; i < report.pages.size(); ++i) {
        const PreparedPage &pg = report.pages.at(i);
        if (i > 0) {
            writer.setPageLayout(layoutFor(pg));
            writer.newPage();
        }
        // scaled lives for this iteration, as long as the reference that withPrintSizedPictures
        // may return into it.
        PreparedPage scaled;
        paintPreparedPage(painter, withPrintSizedPictures(pg, scaled, cache));
    }
    painter.end();
    return true;
}

QByteArray exportPdf(const PreparedReport &report, const QString &title)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // On failure the result is an empty array, and the message is dropped here.
    if (!exportPdf(report, buffer, title))
        return {};
    return bytes;
}
