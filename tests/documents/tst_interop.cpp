/*
 * Checks that every export format of a rendered report can be read back by outside tools. A
 * project with twenty hardware lines is built, half of them with a stored JPEG picture, and the
 * seed template is rendered for it. The test notes the Total object's text and value and counts
 * the pictures. Each format from reportFormatNames() is written to disk. Word-processor files and
 * HTML go through one LibreOffice text conversion, and spreadsheets through one CSV conversion;
 * the results are searched for the total, the customer name and every line name. The TIFF is
 * checked with tiffinfo for one directory per page, and the HTML is parsed as XML with each
 * embedded image decoded.
 */
#include "filestore.h"
#include "reportdata.h"
#include "reportexport.h"
#include "testdb.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QUrl>
#include <QtTest>

// Our files read by programs we did not write: LibreOffice (headless) turns the word-processor
// formats into text and the spreadsheets into CSV, libtiff's tiffinfo reads the TIFF; the HTML is
// parsed and its picture decoded. The document is the seed offer of a 20-line project.
// SOLVERA_INTEROP_OUT=/folder keeps the files there to look at.
class TestInterop : public QObject
{
    Q_OBJECT

    static QString normalized(QString t)
    {
        // No-break and narrow no-break spaces become plain spaces, and byte-order marks are
        // removed, so the expected total matches text from converters that differ in these
        // characters.
        t.replace(QChar(0xA0), QLatin1Char(' '));
        t.replace(QChar(0x202F), QLatin1Char(' '));
        t.remove(QChar(0xFEFF));
        return t;
    }

    static bool run(const QString &program, const QStringList &args, QString *out, int timeout = 180000)
    {
        QProcess p;
        // Merged channels put stderr into out, so a failure message shows the tool's own
        // complaint.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        // Waits up to three minutes by default. When it times out, out holds whatever was read so
        // far and the result is false.
        const bool done = p.waitForFinished(timeout);
        *out = QString::fromUtf8(p.readAll());
        // Succeeds only when the process finished, exited normally and returned code 0.
        return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

private Q_SLOTS:
    void everyFormatReadsBack()
    {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        // A missing LibreOffice skips the test, but a missing tiffinfo fails it.
        if (soffice.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed: scripts/setup-deps.sh installs it");
        const QString tiffinfo = QStandardPaths::findExecutable(QStringLiteral("tiffinfo"));
        QVERIFY2(!tiffinfo.isEmpty(), "tiffinfo (libtiff-tools) is not installed: scripts/setup-deps.sh installs it");

        TestDatabase t;
        REQUIRE_DB(t);
        TfrmUniversal &db = t.db();
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(QColor(230, 240, 250));
        // A dark rectangle on a light fill, so a decoded copy's centre pixel, at (160, 100), lies
        // inside the rectangle.
        QPainter(&image).fillRect(QRect(60, 40, 200, 120), QColor(30, 90, 160));
        QByteArray jpg;
        QBuffer b(&jpg);
        b.open(QIODevice::WriteOnly);
        image.save(&b, "JPG", 90);
        // Yields an empty name when storing fails, which the next check catches.
        const QString picture = FileStore(db).FileStreamSaveToFB(jpg, QStringLiteral(".jpg")).valueOr({});
        QVERIFY(!picture.isEmpty());
        QCOMPARE(db.execute(QStringLiteral("INSERT INTO `orv_users` (`username`,`user_fio`,`email`) VALUES "
                                          "('ivanov','Иванов Иван Иванович','ivanov@example.ru')")), 1);
        // Quotes, an ampersand and a degree sign check escaping in every format; the CSV branch
        // below undoes doubled quotes before searching for it.
        const QString customer = QStringLiteral("ГБУЗ \"Областная больница № 3\" & К°");
        QCOMPARE(db.execute(QStringLiteral("INSERT INTO `orv_customers` (`name`,`name_uri`) VALUES ('Больница 3',:u)"),
                           {{QStringLiteral("u"), customer}}), 1);
        QCOMPARE(db.execute(QStringLiteral("INSERT INTO `orv_projects` (`name`,`owner_customer`,`owner_customer_jur`,"
                                          "`owner_manager`,`cursUSD`,`cursEUR`,`payment_how`,`desc`) VALUES "
                                          "('И-20','Больница 3',:u,'Иванов Иван Иванович',90,100,'100% предоплата',"
                                          "'Оснащение реанимации')"),
                           {{QStringLiteral("u"), customer}}), 1);
        // The project's key is taken from the insert, so the hardware lines below attach to it.
        const int project = db.scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
        QStringList names;
        for (int i = 1; i <= 20; ++i) {
            // Two-digit numbering keeps each name from being a substring of another (МП-01 vs
            // МП-10), so each contains() check below proves that line is present.
            names.append(QStringLiteral("Монитор пациента МП-%1").arg(i, 2, 10, QLatin1Char('0')));
            QCOMPARE(db.execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`orderby`,`name`,`article`,"
                                              "`valuta`,`price`,`count`,`details`,`imagepath`) VALUES "
                                              "(:p,:o,:n,:a,'RUB',:price,:c,'Экран 12\", 5 каналов',:img)"),
                               {{QStringLiteral("p"), project}, {QStringLiteral("o"), i}, {QStringLiteral("n"), names.last()},
                                {QStringLiteral("a"), QStringLiteral("MP-%1").arg(i)}, {QStringLiteral("price"), 1000 * i + 0.5},
                                {QStringLiteral("c"), 1 + i % 3}, {QStringLiteral("img"), i % 2 ? picture : QString()}}), 1);
        }
        TData data(db);
        QString error;
        QVERIFY2(data.setProject(QStringLiteral("И-20"), &error), qPrintable(error));
        const QByteArray definition = TData::seedTemplate();
        data.proposeParameters(*Report::fromXml(definition));
        const auto report = data.render(definition, &error);
        QVERIFY2(report, qPrintable(error));
        QVERIFY2(report->errors.isEmpty(), qPrintable(report->errors.join(QLatin1Char('\n'))));
        QString total;
        double totalValue = 0;
        int pictures = 0;
        for (const PreparedPage &p : report->pages)
            for (const PreparedObject &o : p.objects) {
                // The Total object supplies both the formatted text for the word-processor checks
                // and the numeric value for the spreadsheet checks.
                if (o.name == QLatin1String("Total")) {
                    total = normalized(o.text);
                    totalValue = o.value.toDouble();
                }
                pictures += o.kind == PreparedObject::Picture ? 1 : 0;
            }
        QVERIFY(totalValue > 0);
        QCOMPARE(pictures, 10);

        QTemporaryDir dir;
        // Files go to SOLVERA_INTEROP_OUT when it is set, otherwise into the temporary folder.
        const QString out = qEnvironmentVariableIsEmpty("SOLVERA_INTEROP_OUT") ? dir.path() : qEnvironmentVariable("SOLVERA_INTEROP_OUT");
        QDir().mkpath(out);
        QStringList writers, sheets;
        QString tiff, html;
        for (const QString &name : reportFormatNames()) {
            const ReportFormat f = *reportFormatFromName(name);
            const QByteArray bytes = exportReport(*report, f, QStringLiteral("КП И-20"), &error);
            QVERIFY2(!bytes.isEmpty(), qPrintable(name + QStringLiteral(": ") + error));
            // The extension is used both in the base name and as the suffix, so LibreOffice's
            // outputs, which take the base name, never overwrite one another.
            const QString path = QStringLiteral("%1/offer-%2.%2").arg(out, reportFormatExtension(f));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            file.close();
            if (f == ReportFormat::Odt || f == ReportFormat::Docx || f == ReportFormat::Rtf || f == ReportFormat::Html)
                writers.append(path);
            else if (f == ReportFormat::Xlsx || f == ReportFormat::Ods)
                sheets.append(path);
            else if (f == ReportFormat::Tiff)
                tiff = path;
            // HTML is both converted by LibreOffice and parsed directly below.
            if (f == ReportFormat::Html)
                html = path;
        }

        // One LibreOffice run per kind of output, in a profile of its own.
        const QStringList common{QStringLiteral("--headless"), QStringLiteral("--norestore"),
                                 QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString()};
        const QStringList outdir{QStringLiteral("--outdir"), dir.filePath(QStringLiteral("read"))};
        QString log;
        QVERIFY2(run(soffice, common + QStringList{QStringLiteral("--convert-to"), QStringLiteral("txt:Text (encoded):UTF8")} + outdir + writers, &log),
                 qPrintable(log));
        // Cells as stored, not as shown: a number written as a number comes out as its plain value.
        QVERIFY2(run(soffice, common + QStringList{QStringLiteral("--convert-to"),
                                                   QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false")} + outdir + sheets,
                     &log),
                 qPrintable(log));
        for (const QString &path : writers + sheets) {
            // LibreOffice names each output after the input's base name, with .csv for sheets and
            // .txt for the rest.
            const QString read = dir.filePath(QStringLiteral("read/") + QFileInfo(path).completeBaseName()
                                              + (sheets.contains(path) ? QStringLiteral(".csv") : QStringLiteral(".txt")));
            QFile f(read);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(QStringLiteral("LibreOffice made no %1: %2").arg(read, log)));
            QString text = normalized(QString::fromUtf8(f.readAll()));
            const QString what = QFileInfo(path).suffix();
            if (sheets.contains(path)) {
                // CSV doubles quotes inside quoted cells; undoing that lets the customer name,
                // which contains quotes, match.
                text.replace(QStringLiteral("\"\""), QStringLiteral("\""));
                bool numeric = false;
                for (const QString &line : text.split(QLatin1Char('\n')))
                    for (const QString &cell : line.split(QLatin1Char(','))) {
                        bool ok = false;
                        // Any cell that parses as a number within half a kopeck of the total
                        // passes, whatever its position.
                        numeric = numeric || (qAbs(cell.toDouble(&ok) - totalValue) < 0.005 && ok);
                    }
                QVERIFY2(numeric, qPrintable(what + QStringLiteral(": no total ") + QString::number(totalValue) + QLatin1Char('\n') + text));
            } else {
                QVERIFY2(text.contains(total), qPrintable(what + QStringLiteral(": no total ") + total + QLatin1Char('\n') + text));
            }
            QVERIFY2(text.contains(customer), qPrintable(what + QStringLiteral(": no customer\n") + text));
            for (const QString &n : names)
                QVERIFY2(text.contains(n), qPrintable(what + QStringLiteral(": no ") + n));
        }

        QVERIFY(run(tiffinfo, {tiff}, &log));
        // tiffinfo prints one directory header per image, so the count must equal the number of
        // rendered pages.
        QCOMPARE(int(log.count(QStringLiteral("TIFF Directory at offset"))), int(report->pages.size()));
        QCOMPARE(int(log.count(QStringLiteral("Image Width: 1240 Image Length: 1754"))), int(report->pages.size()));
        QVERIFY2(log.contains(QStringLiteral("Resolution: 150, 150 pixels/inch")), qPrintable(log));

        QFile h(html);
        QVERIFY(h.open(QIODevice::ReadOnly));
        // Reading the HTML as XML also requires it to be well-formed; a parse error fails the
        // check after the loop.
        QXmlStreamReader xml(&h);
        int images = 0;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("img")) {
                QImage shown;
                const QString src = xml.attributes().value(QLatin1String("src")).toString();
                // The src is taken to be a data URI: everything after the first comma is
                // base64-decoded and must load as PNG.
                QVERIFY(shown.loadFromData(QByteArray::fromBase64(src.section(QLatin1Char(','), 1).toLatin1()), "PNG"));
                QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2).blue() > 120, true);
                ++images;
            }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // Every picture in the rendered report must appear as one img element.
        QCOMPARE(images, pictures);
    }
};

QTEST_MAIN(TestInterop)
#include "tst_interop.moc"
