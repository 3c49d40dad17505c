/*
 * Tests, through Qt Test, how article codes are handed out and how pictures are fitted and stored.
 * The article tests run the pure candidate search on fixed lists, then the same search against a
 * test database whose rows block or do not block a code. The image tests draw pictures, save them
 * into a temporary directory and pass them through the fitting functions and `decodeStored`. A
 * `ServiceRecorder` lives through each image test, and its message list is expected to stay empty
 * even when a result carries an error.
 */
#include "articlecode.h"
#include "imageprocess.h"
#include "servicerecorder.h"
#include "testdb.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

class TestItemCore : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Every file a test makes goes into the temporary directory, so nothing is left behind once
    // the test object and its `QTemporaryDir` are destroyed.
    QString path(const QString &name) const { return dir.filePath(name); }
    // Returns the first two bytes of a file, or an empty array if the file cannot be opened. The
    // tests use it to see the "BM" signature whatever extension the file has.
    static QByteArray head(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.read(2) : QByteArray();
    }
    // A photo-like picture with some structure, so that scaling has something to average.
    static QImage picture(int w, int h)
    {
        // A dark blue canvas with a yellow top-left quarter. For 1600×1200 the yellow covers x
        // 0–799 and y 0–599, so after scaling to 700×525 the point (10,10) is yellow and (690,500)
        // is blue.
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        QPainter painter(&image);
        painter.fillRect(0, 0, w / 2, h / 2, Qt::yellow);
        return image;
    }
    // Gives an empty string when saving fails, which callers check with `isEmpty`. With the
    // default name a second call overwrites the same photo.jpg.
    QString jpeg(int w, int h, const QString &name = QStringLiteral("photo.jpg"))
    {
        const QString file = path(name);
        if (!picture(w, h).save(file, "JPG"))
            return {};
        return file;
    }
    // The format is given as "BMP" so the bytes are decoded as a bitmap even though the file name
    // ends in .jpg.
    static QImage readBmp(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QImage::fromData(f.readAll(), "BMP") : QImage();
    }

private Q_SLOTS:
    // Columns: the codes already taken, the starting counter, the expected code and the counter
    // afterwards. Example "two taken": from 1, ORV00001 and ORV00002 are taken, so ORV00003 comes
    // back and the counter ends at 3. Codes are padded to five digits, and longer numbers such as
    // 123456 are not cut. When 9999999 and 10000000 are both taken, the code is empty but the
    // counter still moves on to 10000001.
    void articleCandidates_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("autoIdAfter");
        QTest::newRow("none") << QStringList{} << 1 << "ORV00001" << 1;
        QTest::newRow("two taken") << QStringList{"ORV00002", "ORV00001"} << 1 << "ORV00003" << 3;
        QTest::newRow("gap is used") << QStringList{"ORV00001", "ORV00003"} << 1 << "ORV00002" << 2;
        // Only the exact text blocks: other prefixes, other case and other padding do not.
        QTest::newRow("no blockers") << QStringList{"AB00001", "orv00001", "ORV0001", "ORV000001", " ORV00001"} << 1
                                     << "ORV00001" << 1;
        QTest::newRow("six digits") << QStringList{} << 123456 << "ORV123456" << 123456;
        QTest::newRow("all taken to the end") << QStringList{"ORV9999999", "ORV10000000"} << 9999999 << "" << 10000001;
        QTest::newRow("last one free") << QStringList{"ORV9999999"} << 9999999 << "ORV10000000" << 10000000;
    }
    // The counter is passed by reference, and `nextFreeArticle` leaves it at the number of the
    // code it chose.
    void articleCandidates()
    {
        QFETCH(QStringList, existing);
        QFETCH(int, start);
        QFETCH(QString, code);
        QFETCH(int, autoIdAfter);
        int autoId = start;
        QCOMPARE(nextFreeArticle(existing, autoId), code);
        QCOMPARE(autoId, autoIdAfter);
    }

    // The same search, with the taken codes read from the `orv_hardware` table. Of the five
    // inserted rows only ORV00001 and ORV00002 block, so ORV00003 is next. The lowercase and
    // prefixed codes and the NULL article do not block it, matching the "no blockers" row above.
    void articleCodesFromDatabase()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        int autoId = 1;
        QCOMPARE(generateArticle(t.db(), autoId), QStringLiteral("ORV00001"));
        // `execute` returns the number of affected rows, here one per inserted tuple.
        QCOMPARE(t.db().execute(QStringLiteral("INSERT INTO `orv_hardware` (`article`) VALUES ('ORV00001'),('ORV00002'),"
                                               "('orv00003'),('X-ORV00003'),(NULL)")),
                 5);
        QCOMPARE(generateArticle(t.db(), autoId), QStringLiteral("ORV00003"));
        // Handed out but not stored yet: the same code again.
        QCOMPARE(generateArticle(t.db(), autoId), QStringLiteral("ORV00003"));
        // Asking twice without storing does not advance the counter: a code counts as used only
        // once a row holds it.
        QCOMPARE(autoId, 3);
        QCOMPARE(t.db().execute(QStringLiteral("INSERT INTO `orv_hardware` (`article`) VALUES ('ORV00003')")), 1);

        // A session with ANSI_QUOTES reads the codes as well.
        QVERIFY(t.db().execute(QStringLiteral("SET SESSION sql_mode=CONCAT(@@SESSION.sql_mode, ',ANSI_QUOTES')")) >= 0);
        QCOMPARE(generateArticle(t.db(), autoId), QStringLiteral("ORV00004"));
        // Four codes come back: ORV00001, ORV00002, orv00003 and the stored ORV00003. Lowercase
        // codes are read but prefixed ones and NULL are not, while only the exact text blocks
        // generation.
        const QStringList codes = readGeneratedArticles(t.db()).valueOr({});
        QCOMPARE(codes.size(), 4);
        QVERIFY(codes.contains(QStringLiteral("orv00003")) && !codes.contains(QStringLiteral("X-ORV00003")));
    }

    // The longer side is scaled to n and the shorter one in proportion, enlarging small pictures
    // as well. Example: 1600×1200 at 700 gives 1200·700/1600 = 525. An exact half rounds to even:
    // 5·700/1400 = 2.5 → 2 and 7·700/1400 = 3.5 → 4. A side never drops below one pixel, so 1×2000
    // at 200 stays 1 wide.
    void fitSizes_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<int>("n");
        QTest::addColumn<QSize>("fitted");
        QTest::newRow("landscape image") << QSize(1600, 1200) << 700 << QSize(700, 525);
        QTest::newRow("landscape thumb") << QSize(1600, 1200) << 200 << QSize(200, 150);
        QTest::newRow("portrait image") << QSize(300, 600) << 700 << QSize(350, 700);
        QTest::newRow("portrait thumb") << QSize(300, 600) << 200 << QSize(100, 200);
        QTest::newRow("square image") << QSize(640, 640) << 700 << QSize(700, 700);
        QTest::newRow("square thumb") << QSize(640, 640) << 200 << QSize(200, 200);
        QTest::newRow("small is enlarged") << QSize(70, 35) << 700 << QSize(700, 350);
        QTest::newRow("half to even down") << QSize(1400, 5) << 700 << QSize(700, 2);
        QTest::newRow("half to even up") << QSize(1400, 7) << 700 << QSize(700, 4);
        QTest::newRow("thin keeps a pixel") << QSize(1, 2000) << 200 << QSize(1, 200);
    }
    void fitSizes()
    {
        QFETCH(QSize, source);
        QFETCH(int, n);
        QFETCH(QSize, fitted);
        QCOMPARE(TfrmImageProcess::fitSize(source, n), fitted);
    }

    // `Fit` stores BMP bytes even when the destination is named .jpg. The pixel checks make sure
    // the picture was scaled and not just a canvas of the right size: yellow has high red and no
    // blue, dark blue has blue and no red.
    void fitWritesBmpUnderJpgName()
    {
        ServiceRecorder rec;
        const QString source = jpeg(1600, 1200);
        QVERIFY(!source.isEmpty());
        const QString out = path(QStringLiteral("out.jpg"));
        QVERIFY(TfrmImageProcess::Fit(source, out, 700).ok());
        QCOMPARE(head(out), QByteArray("BM"));
        const QImage written = readBmp(out);
        QCOMPARE(written.size(), QSize(700, 525));
        // The scaled content, not a blank canvas: top left yellow, bottom right blue.
        QVERIFY(qRed(written.pixel(10, 10)) > 200 && qBlue(written.pixel(10, 10)) < 80);
        QVERIFY(qBlue(written.pixel(690, 500)) > 100 && qRed(written.pixel(690, 500)) < 60);

        // A BMP source and another N overwrite the same destination.
        const QString bmp = path(QStringLiteral("tall.bmp"));
        QVERIFY(picture(300, 600).save(bmp, "BMP"));
        QVERIFY(TfrmImageProcess::Fit(bmp, out, 200).ok());
        // The second call replaces out.jpg: 300×600 fitted to 200 gives 100×200.
        QCOMPARE(readBmp(out).size(), QSize(100, 200));
        QVERIFY(rec.messages.isEmpty());
    }

    // `DoFitAll` uses `FitSizeThumb` 200 and `FitSizeImage` 700 by default and writes two files
    // into the system temp directory, named with a "thumb" or "image" prefix and a .jpg suffix. A
    // 1600×1200 source gives 200×150 and 700×525.
    void doFitAllMakesThumbAndImage()
    {
        ServiceRecorder rec;
        TfrmImageProcess process;
        QCOMPARE(process.FitSizeImage, 700);
        QCOMPARE(process.FitSizeThumb, 200);
        process.SrcFileName = jpeg(1600, 1200);
        QVERIFY(process.DoFitAll().ok());
        const QString temp = QDir::tempPath() + QLatin1Char('/');
        for (const auto &[file, prefix, size] : {std::tuple{process.DstFileNameThumb, QStringLiteral("thumb"), QSize(200, 150)},
                                                 std::tuple{process.DstFileNameImage, QStringLiteral("image"), QSize(700, 525)}}) {
            QVERIFY2(file.startsWith(temp + prefix) && file.endsWith(QStringLiteral(".jpg")), qPrintable(file));
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(TfrmImageProcess::decodeStored(f.readAll()).size(), size);
        }
        // The names are copied so the files can be checked after `removeTemporaryFiles` has
        // deleted them.
        const QString thumb = process.DstFileNameThumb;
        const QString image = process.DstFileNameImage;
        process.removeTemporaryFiles();
        QVERIFY(!QFile::exists(thumb) && !QFile::exists(image));
        QVERIFY(rec.messages.isEmpty());
    }

    // Each failure comes back in the `StoreResult` and nothing goes to the recorder. A missing
    // source fails with an empty error text and writes no file. An undecodable source or an
    // unwritable destination fails with the same error text.
    void badSources()
    {
        ServiceRecorder rec;
        TfrmImageProcess process;

        // Missing: nothing written, nothing to say.
        process.SrcFileName = path(QStringLiteral("gone.jpg"));
        const StoreResult<> missing = process.DoFitAll();
        QVERIFY(!missing.ok());
        QVERIFY(missing.errorText().isEmpty());
        QVERIFY(!QFile::exists(process.DstFileNameThumb));

        // Not a picture: one message, no files.
        QFile junk(path(QStringLiteral("junk.jpg")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("this is not a picture");
        junk.close();
        process.SrcFileName = junk.fileName();
        QCOMPARE(process.DoFitAll().errorText(), QStringLiteral("Ошибка ImageProcess.Dofit"));
        QVERIFY(!QFile::exists(process.DstFileNameThumb) && !QFile::exists(process.DstFileNameImage));

        // A destination that cannot be written is an error as well.
        QCOMPARE(TfrmImageProcess::Fit(jpeg(40, 30), path(QStringLiteral("no/such/folder/x.jpg")), 200).errorText(),
                 QStringLiteral("Ошибка ImageProcess.Dofit"));
        // A core part tells nothing itself.
        QVERIFY(rec.messages.isEmpty());
    }

    // `decodeStored` reads PNG bytes too, so stored pictures in other formats still decode.
    // Garbage and empty input give a null image.
    void decodeStoredFallsBackToOtherFormats()
    {
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(picture(30, 20).save(&buffer, "PNG"));
        QCOMPARE(TfrmImageProcess::decodeStored(png).size(), QSize(30, 20));
        QVERIFY(TfrmImageProcess::decodeStored(QByteArray("garbage")).isNull());
        QVERIFY(TfrmImageProcess::decodeStored({}).isNull());
    }
};

QTEST_MAIN(TestItemCore)
#include "tst_itemcore.moc"
