#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <zlib.h>

// Zip files made to test the readers' limits. A part is a head, a text repeated many times over
// and a tail. The repeated text is deflated once and its bytes copied: each piece ends on a full
// flush, so it does not depend on what came before, and a gigabyte of sheet takes a few
// megabytes and a second to make.
struct ZipPart
{
    QString name;
    QByteArray head;
    QByteArray repeated = {};
    qint64 times = 0;
    QByteArray tail = {};
    qint64 declaredSize = -1; // what the zip says the part unpacks to; -1: the truth
};

inline QByteArray rawDeflate(const QByteArray &in, int flush)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(in.size()))) + 64, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, flush);
    out.resize(out.size() - qsizetype(z.avail_out));
    deflateEnd(&z);
    return out;
}

inline uLong crcOf(uLong crc, const QByteArray &bytes)
{
    return crc32(crc, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()));
}

inline bool writeZip(const QString &path, const QList<ZipPart> &parts)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const ZipPart &p : parts) {
        const qint64 size = p.head.size() + p.repeated.size() * p.times + p.tail.size();
        const uLong pieceCrc = crcOf(crc32(0, nullptr, 0), p.repeated);
        uLong crc = crcOf(crc32(0, nullptr, 0), p.head);
        for (qint64 i = 0; i < p.times; ++i)
            crc = crc32_combine(crc, pieceCrc, z_off_t(p.repeated.size()));
        crc = crcOf(crc, p.tail);

        QuaZipNewInfo info(p.name);
        info.uncompressedSize = ulong(p.declaredSize >= 0 ? p.declaredSize : size);
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info, nullptr, quint32(crc), Z_DEFLATED, Z_BEST_COMPRESSION, true))
            return false;
        bool ok = file.write(rawDeflate(p.head, Z_FULL_FLUSH)) >= 0;
        const QByteArray piece = rawDeflate(p.repeated, Z_FULL_FLUSH);
        for (qint64 i = 0; ok && i < p.times; ++i)
            ok = file.write(piece) == piece.size();
        ok = ok && file.write(rawDeflate(p.tail, Z_FINISH)) >= 0;
        file.close();
        if (!ok || file.getZipError() != UNZ_OK)
            return false;
    }
    zip.close();
    return zip.getZipError() == UNZ_OK;
}

// The parts of an .xlsx whose one sheet is the given part (named xl/worksheets/sheet1.xml).
inline QList<ZipPart> xlsxParts(ZipPart sheet)
{
    sheet.name = QStringLiteral("xl/worksheets/sheet1.xml");
    return {
        {QStringLiteral("[Content_Types].xml"),
         R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
        {QStringLiteral("_rels/.rels"),
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {QStringLiteral("xl/workbook.xml"),
         R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<sheets><sheet name="Прайс" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
        sheet};
}

// The parts of an .ods whose content.xml holds one table: rows given as a head, a repeated text
// and a tail of table rows.
inline QList<ZipPart> odsParts(const QByteArray &rowsHead, const QByteArray &repeatedRows, qint64 times,
                               const QByteArray &rowsTail)
{
    return {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
            {QStringLiteral("content.xml"),
             QByteArray(R"(<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
                        R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">)"
                        R"(<office:body><office:spreadsheet><table:table table:name="Прайс">)")
                 + rowsHead,
             repeatedRows, times, rowsTail + "</table:table></office:spreadsheet></office:body></office:document-content>"}};
}
