/*
 * Writes a PreparedReport as a PDF through QPdfWriter at 96 dpi, so page units map one to one onto
 * painter coordinates. Each page gets its own exact-size layout and is painted by the same
 * paintPreparedPage used on screen. Pictures much larger than their printed size are scaled down
 * first and cached by source image and target size. The QByteArray overload runs the device
 * version into an in-memory buffer.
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

// Large pictures are scaled down once to 300 dpi of the size they are printed at; the same
// picture printed many times stays one image, which the writer embeds once.
PreparedPage withPrintSizedPictures(const PreparedPage &page, QHash<QString, QImage> &cache)
{
    PreparedPage out = page;
    for (PreparedObject &o : out.objects) {
        if (o.kind != PreparedObject::Picture || o.image.isNull())
            continue;
        // The target is 300 dpi of the printed rectangle. A rectangle of 200×100 units wants
        // 625×313 pixels. An image up to 1.5 times that in each direction (up to 937×469) is kept
        // as it is, while a 2000×1000 image is scaled.
        const QSize want = (o.rect.size() * (300.0 / 96.0)).toSize();
        if (o.image.width() <= want.width() * 1.5 && o.image.height() <= want.height() * 1.5)
            continue;
        // The key combines QImage::cacheKey with the target size. The same picture at the same
        // size is therefore scaled once and reused for every later page.
        const QString key = QStringLiteral("%1/%2x%3").arg(o.image.cacheKey()).arg(want.width()).arg(want.height());
        auto it = cache.find(key);
        if (it == cache.end())
            it = cache.insert(key, o.image.scaled(want, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        o.image = *it;
    }
    return out;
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
    // At 96 dpi one page unit is one painter unit, so pages need no scaling.
    writer.setResolution(96);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Solvera"));
    auto layoutFor = [](const PreparedPage &pg) {
        const QSizeF mm = pg.size / fr3::PixelsPerMm;
        return QPageLayout(QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                           QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    };
    // The first page's layout must be set before the painter begins. Later pages set their own
    // layout before newPage.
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
        paintPreparedPage(painter, withPrintSizedPictures(pg, cache));
    }
    painter.end();
    return true;
}

QByteArray exportPdf(const PreparedReport &report, const QString &title)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Failure gives an empty array, and the error text is dropped.
    if (!exportPdf(report, buffer, title))
        return {};
    return bytes;
}
