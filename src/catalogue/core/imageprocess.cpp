#include "imageprocess.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>

namespace {

// Halves go to the even neighbour, whatever the floating-point rounding mode is.
double roundHalfEven(double x)
{
    const double lower = std::floor(x);
    const double diff = x - lower;
    if (diff < 0.5)
        return lower;
    if (diff > 0.5)
        return lower + 1;
    return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

int roundedSide(double value)
{
    // A very thin picture would otherwise get a side of 0, which cannot be drawn or written.
    return std::max(1, static_cast<int>(roundHalfEven(value)));
}

} // namespace

TfrmImageProcess &TfrmImageProcess::instance()
{
    static TfrmImageProcess process;
    return process;
}

QSize TfrmImageProcess::fitSize(QSize source, int N)
{
    const double w = source.width();
    const double h = source.height();
    if (w <= 0 || h <= 0 || N <= 0)
        return {};
    if (w > h)
        return {N, roundedSide(h / (w / N))};
    return {roundedSide(w / (h / N)), N};
}

StoreResult<> TfrmImageProcess::Fit(const QString &source, const QString &destination, int N)
{
    if (!QFile::exists(source))
        return StoreError::failed({});
    QImageReader reader(source);
    // Photos from cameras and phones carry their orientation separately.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    const QSize size = fitSize(image.size(), N);
    if (image.isNull() || !size.isValid())
        return StoreError::failed(errFit());
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white); // transparent parts of GIFs become white, as a BMP has no alpha here
    {
        QPainter painter(&canvas);
        // Area-averaging downscale: a bilinear draw alone would alias strongly at 1600 -> 200.
        painter.drawImage(QPoint(0, 0), image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    QImageWriter writer(destination, "bmp");
    if (!writer.write(canvas))
        return StoreError::failed(errFit());
    return {};
}

StoreResult<> TfrmImageProcess::DoFitAll()
{
    DstFileNameThumb = temporaryName(QStringLiteral("thumb"), QStringLiteral(".jpg"));
    DstFileNameImage = temporaryName(QStringLiteral("image"), QStringLiteral(".jpg"));
    // One failure is enough: the same source would fail the second time as well.
    if (StoreResult<> thumb = Fit(SrcFileName, DstFileNameThumb, FitSizeThumb); !thumb)
        return thumb;
    return Fit(SrcFileName, DstFileNameImage, FitSizeImage);
}

void TfrmImageProcess::removeTemporaryFiles()
{
    for (QString *name : {&DstFileNameThumb, &DstFileNameImage}) {
        if (!name->isEmpty())
            QFile::remove(*name);
        name->clear();
    }
}

QString TfrmImageProcess::temporaryName(const QString &prefix, const QString &ext)
{
    const QString folder = QDir::tempPath() + QLatin1Char('/');
    quint32 r = QRandomGenerator::global()->bounded(1000000u);
    QString name = folder + prefix + QString::number(r) + ext;
    while (QFile::exists(name))
        name = folder + prefix + QString::number(++r) + ext;
    return name;
}

QImage TfrmImageProcess::decodeStored(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    QImage image = QImage::fromData(bytes, "BMP");
    if (image.isNull())
        image = QImage::fromData(bytes);
    return image;
}
