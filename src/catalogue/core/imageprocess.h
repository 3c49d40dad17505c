#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "storeresult.h"

// Prepares an item's picture for the file store: a picture of at most FitSizeImage pixels and a
// thumbnail of at most FitSizeThumb, both written as BMP into temporary files (their ".jpg" names
// are kept for the readers that expect them). Also decodes a stored picture back.
class TfrmImageProcess final
{
public:
    // The one made at first use and kept for the whole run.
    static TfrmImageProcess &instance();

    QString SrcFileName;
    QString DstFileNameImage;
    QString DstFileNameThumb;
    int FitSizeImage = 700;
    int FitSizeThumb = 200;

    // The source scaled so that its longer side is N (the square's both sides); the other side is
    // rounded half to even and at least 1. Smaller pictures are enlarged.
    static QSize fitSize(QSize source, int N);

    // Writes source scaled by fitSize as a BMP image to destination. A missing source does
    // nothing and fails without words (the user has nothing to be told); a source that cannot be
    // decoded or a destination that cannot be written fails with errFit().
    [[nodiscard]] static StoreResult<> Fit(const QString &source, const QString &destination, int N);

    // Picks fresh temporary names for the thumbnail and the picture and fits SrcFileName into
    // both, the thumbnail first. Ok when both files were written.
    [[nodiscard]] StoreResult<> DoFitAll();

    // Removes the two temporary files once the caller has stored them.
    void removeTemporaryFiles();

    // "<temp folder>/<prefix><r><ext>" with a random r in 0..999999, increased while such a file
    // exists.
    static QString temporaryName(const QString &prefix, const QString &ext);

    // A stored picture: BMP, or whatever format Qt recognises for pictures other tools stored.
    static QImage decodeStored(const QByteArray &bytes);

    static QString errFit() { return QStringLiteral("Ошибка ImageProcess.Dofit"); }
};
