#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// A zip container built in memory, as office documents are (.docx, .xlsx, .odt, .ods).
class ZipPackage
{
public:
    ZipPackage();
    ~ZipPackage();
    ZipPackage(const ZipPackage &) = delete;
    ZipPackage &operator=(const ZipPackage &) = delete;

    // stored: kept uncompressed, as the first entry of an OpenDocument ("mimetype") must be.
    void add(const QString &name, const QByteArray &bytes, bool stored = false);
    // The container's bytes; nullopt with a message when an entry could not be written.
    std::optional<QByteArray> finish(QString *error = nullptr);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
