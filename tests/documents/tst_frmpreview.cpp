/*
 * Tests the report preview window on a prepared three-page report: page moves by actions and keys,
 * zoom steps, that a page really draws, saving as PDF, and printing to a PDF printer. threePages
 * builds the report, pdfText reads a written PDF back as plain text through the external pdftotext
 * tool so that content can be checked, and inked measures how much of a window grab is drawn on.
 * Each test makes its own window and report, so the tests share no state.
 */
#include "fixtures.h"
#include "frmpreview.h"
#include "reportengine.h"
#include "servicerecorder.h"

#include <QAction>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// With a page header and a master band over 120 rows the report comes to exactly three pages; the
// page counts and the "из 3" checks below depend on both.
PreparedReport threePages()
{
    ReportEngine engine;
    // The two-argument arg fills the page fixture's first placeholder with nothing and its second
    // with the page header followed by the master band.
    engine.loadFromXml(fixture("page").arg(QString(), fixture("pageheader") + fixture("master")).toUtf8());
    auto t = std::make_shared<ReportDataTable>();
    t->fields = {QStringLiteral("Номер строки"), QStringLiteral("Наименование"), QStringLiteral("Итого")};
    for (int i = 1; i <= 120; ++i)
        t->rows.append({i, QStringLiteral("Изделие %1").arg(i), 10.0 * i});
    engine.attachDataset(QStringLiteral("Оборудование"), t);
    return engine.prepare();
}

QString pdfText(const QString &path)
{
    QProcess p;
    // The file name "-" makes pdftotext write the text to standard output; if the tool is missing
    // or runs past 30 s the result is empty and the contains checks fail.
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Share of pixels that are not white in the middle of the window.
double inked(const QImage &image)
{
    int dark = 0, all = 0;
    // Samples every second pixel of the central half in each direction: an 800×600 grab gives 150
    // rows of 200 points, 30000 in all, counted as ink when gray is under 128.
    for (int y = image.height() / 4; y < image.height() * 3 / 4; y += 2)
        for (int x = image.width() / 4; x < image.width() * 3 / 4; x += 2, ++all)
            if (qGray(image.pixel(x, y)) < 128)
                ++dark;
    // An empty image has no samples and yields 0 rather than dividing by zero.
    return all ? double(dark) / all : 0;
}

} // namespace

class TestFrmPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagesZoomAndKeys()
    {
        TfrmPreview w;
        w.setReport(threePages(), QStringLiteral("КП 1/0124"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.pageCount(), 3);
        QVERIFY(!w.actPrev->isEnabled());
        QTest::keyClick(&w, Qt::Key_PageDown);
        // Page numbers are zero-based: PageDown from the first page gives 1.
        QCOMPARE(w.currentPage(), 1);
        QVERIFY(w.findChild<QLabel *>()->text().contains(QStringLiteral("из 3")));
        w.actLast->trigger();
        QCOMPARE(w.currentPage(), 2);
        QVERIFY(!w.actNext->isEnabled());
        // PageDown on the last page leaves it there.
        QTest::keyClick(&w, Qt::Key_PageDown);
        QCOMPARE(w.currentPage(), 2);
        w.actFirst->trigger();
        QCOMPARE(w.currentPage(), 0);

        w.setZoom(1.0);
        w.actZoomIn->trigger();
        QCOMPARE(w.zoom(), 1.25);
        w.actZoomOut->trigger();
        w.actZoomOut->trigger();
        // One zoom-in from 1.0 gives 1.25 and two zoom-outs then give 0.75, consistent with steps
        // of 0.25.
        QCOMPARE(w.zoom(), 0.75);
        w.fitWidth();
        QVERIFY(w.zoom() > 0.5 && w.zoom() < 2);

        // The page is drawn: text and frames put ink on the white page.
        w.setZoom(1.0);
        const QImage shot = w.grab().toImage();
        // 0.002 of the 30000 samples of an 800×600 grab is 60 dark points.
        QVERIFY(inked(shot) > 0.002);
        if (!qEnvironmentVariableIsEmpty("SOLVERA_SCREENSHOTS"))
            shot.save(qEnvironmentVariable("SOLVERA_SCREENSHOTS") + QStringLiteral("/preview.png"));
    }

    void saveAndPrint()
    {
        QTemporaryDir dir;
        ServiceRecorder rec;
        TfrmPreview w;
        w.setReport(threePages(), QStringLiteral("КП 1/0124"));
        const QString path = dir.filePath(QStringLiteral("saved.pdf"));
        // The recorder answers the next file dialog with this path.
        rec.fileAnswers << path;
        w.actSavePdf->trigger();
        QVERIFY(rec.messages.isEmpty());
        const QString text = pdfText(path);
        QVERIFY(text.contains(QStringLiteral("Изделие 120")));
        QVERIFY(text.contains(QStringLiteral("Страница 3 из 3")));

        // A cancelled dialog writes nothing; an unwritable place is reported.
        rec.fileAnswers << QString();
        w.actSavePdf->trigger();
        QVERIFY(!w.saveAsPdf(dir.filePath(QStringLiteral("no/such/folder/x.pdf"))));
        QCOMPARE(rec.messages.size(), 1);

        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
        printer.setOutputFileName(printed);
        w.printTo(printer);
        QVERIFY(pdfText(printed).contains(QStringLiteral("Изделие 60")));
    }
};

QTEST_MAIN(TestFrmPreview)
#include "tst_frmpreview.moc"
