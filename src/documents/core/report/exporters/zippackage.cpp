/*
 * Builds a zip archive entirely in memory: the constructor opens the archive for creation, each
 * add() writes one entry, and finish() closes it and hands back the bytes. The first failure is
 * kept, every later add() is skipped, and finish() reports that failure instead of returning
 * bytes.
 */
#include "zippackage.h"

#include <QBuffer>
#include <QDateTime>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

struct ZipPackage::Private
{
    // Declaration order matters: bytes must exist before the buffer that writes into it, and the
    // buffer before the archive that writes through it. Destruction runs in reverse.
    QByteArray bytes;
    QBuffer buffer{&bytes};
    QuaZip zip{&buffer};
    QString error;
    // One timestamp, taken at construction, is stamped on every entry.
    QDateTime time = QDateTime::currentDateTime();
};

ZipPackage::ZipPackage()
    : d(std::make_unique<Private>())
{
    if (!d->zip.open(QuaZip::mdCreate))
        d->error = QStringLiteral("Не удалось создать архив документа (%1)").arg(d->zip.getZipError());
}

ZipPackage::~ZipPackage() = default;

void ZipPackage::add(const QString &name, const QByteArray &bytes, bool stored)
{
    if (!d->error.isEmpty())
        return;
    QuaZipFile file(&d->zip);
    QuaZipNewInfo info(name);
    info.dateTime = d->time;
    // Unix mode bits go in the upper 16 bits of the external attributes.
    info.externalAttr = 0644u << 16;
    // Method 0 with level 0 writes the entry uncompressed; otherwise it is deflated at level 6. A
    // short write counts as a failure.
    if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, stored ? 0 : Z_DEFLATED, stored ? 0 : 6)
        || file.write(bytes) != bytes.size()) {
        d->error = QStringLiteral("Не удалось записать %1 в архив документа").arg(name);
        return;
    }
    file.close();
    if (file.getZipError() != ZIP_OK)
        d->error = QStringLiteral("Не удалось записать %1 в архив документа").arg(name);
}

// Closing the archive writes its central directory, so the bytes are complete only after this
// succeeds.
std::optional<QByteArray> ZipPackage::finish(QString *error)
{
    if (d->error.isEmpty()) {
        d->zip.close();
        if (d->zip.getZipError() != ZIP_OK)
            d->error = QStringLiteral("Не удалось закрыть архив документа");
    }
    if (!d->error.isEmpty()) {
        if (error)
            *error = d->error;
        return std::nullopt;
    }
    return d->bytes;
}
