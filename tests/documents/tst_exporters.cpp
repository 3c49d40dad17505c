/*
 * Tests the export layer on pages built by hand instead of by a report run. Small factories make
 * prepared objects (laid-out text, framed boxes, lines, a picture), and tablePage() places them on
 * one A4 page at 96 dpi. The tests build a CellGrid from such pages and check its rows, columns,
 * spans, borders and pictures; check how a shown string is recognised as a number and how text
 * splits into lines and paragraphs; and run the HTML, TIFF and every listed format's writer on the
 * same page. Each test builds its own data, so they share no state.
 */
#include "cellgrid.h"
#include "exportcommon.h"
#include "htmlexport.h"
#include "pagepainter.h"
#include "reportexport.h"
#include "textlayout.h"
#include "tiffexport.h"

#include <QImage>
#include <QPainter>
#include <QXmlStreamReader>
#include <QtTest>

#include <tiffio.h>

// The writers' shared pieces on small hand-made pages: the cell grid, numbers as shown, the HTML
// page, and the list of formats. What other programs make of the files is the interop test's.
namespace {

// Builds a text object whose fragments are already placed: the content is laid out across the
// rect's width with the given alignment, then shifted vertically within its height, as the writers
// expect to find them. The font is fixed at 10-point Arial so every test measures with the same
// font.
PreparedObject text(const QString &name, const QRectF &rect, const QString &content, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop,
                    int frame = 0, const QVariant &value = {})
{
    PreparedObject o;
    o.kind = PreparedObject::Text;
    o.name = name;
    o.rect = rect;
    o.text = content;
    o.value = value;
    o.font = QFont(QStringLiteral("Arial"));
    o.font.setPointSizeF(10);
    o.alignment = align;
    o.frameSides = frame;
    TextBox box;
    box.width = rect.width();
    box.alignment = align;
    LaidOutText laid = layoutText(RichText::plain(content, o.font, Qt::black), box);
    alignVertically(laid, box, rect.height());
    o.fragments = laid.fragments;
    return o;
}

// A Text object with no text and no fragments, only frame sides and fill, which the grid turns
// into cell borders and background.
PreparedObject box(const QRectF &rect, int frame, const QColor &fill = {})
{
    PreparedObject o;
    o.kind = PreparedObject::Text;
    o.rect = rect;
    o.frameSides = frame;
    o.fill = fill;
    return o;
}

// The rect is the line's normalized bounding box, so a horizontal rule has zero height:
// (38,150)-(468,150) gives x 38..468 at y 150.
PreparedObject line(const QLineF &l, double width = 1)
{
    PreparedObject o;
    o.kind = PreparedObject::Line;
    o.line = l;
    o.rect = QRectF(l.p1(), l.p2()).normalized();
    o.frameWidth = width;
    return o;
}

// A solid 300×200 image drawn into a smaller rect; its single colour makes the picture easy to
// tell apart from grey output.
PreparedObject picture(const QRectF &rect)
{
    PreparedObject o;
    o.kind = PreparedObject::Picture;
    o.name = QStringLiteral("Picture");
    o.rect = rect;
    o.image = QImage(300, 200, QImage::Format_RGB32);
    o.image.fill(QColor(20, 120, 200));
    return o;
}

// A table row as banded reports make it: three framed cells whose shared edges lie half a pixel
// apart, the middle one a frame box holding a picture and two texts; a rule below; a total.
PreparedPage tablePage()
{
    // 794×1123 is A4 at 96 pixels per inch. The order of the objects matters: index 2 is the
    // picture, which tiffPagesAsPainted removes by position.
    PreparedPage p;
    p.size = QSizeF(794, 1123);
    p.objects = {text(QStringLiteral("Num"), QRectF(38, 100, 30, 40), QStringLiteral("1"), Qt::AlignHCenter | Qt::AlignTop, 15),
                 box(QRectF(68.5, 100, 300, 40), 15, QColor(240, 240, 240)),
                 picture(QRectF(72, 103, 50, 34)),
                 text(QStringLiteral("Name"), QRectF(128, 104, 236, 16), QStringLiteral("Монитор пациента")),
                 text(QStringLiteral("Article"), QRectF(128, 120, 236, 20), QStringLiteral("Арт. M-1")),
                 text(QStringLiteral("Sum"), QRectF(368, 100, 100, 40), QStringLiteral("1 234,50"),
                      Qt::AlignRight | Qt::AlignVCenter, 15, 1234.5),
                 line(QLineF(38, 150, 468, 150), 2),
                 text(QStringLiteral("Overlap"), QRectF(130, 106, 234, 14), QStringLiteral("поверх"))};
    return p;
}

} // namespace

class TestExporters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gridFromObjects()
    {
        const PreparedPage page = tablePage();
        // Six x edges give five columns and five y edges give four rows; the first column is 68 −
        // 38 = 30 wide.
        const CellGrid g = CellGrid::build({&page});
        // x edges 38 | 68 (68.5 snapped) | 128 (130) | 364 | 368 (368.5) | 468; y 100 | 104 (106) | 120 | 140 | 150.
        QCOMPARE(g.columnCount(), 5);
        QCOMPARE(g.left(), 38.0);
        QCOMPARE(g.rowCount(), 4);
        QCOMPARE(g.pageTop(0), 100.0);
        QCOMPARE(g.columnWidth(0), 30.0);

        // Four texts: Num, Name, Article and Sum; Overlap is not counted on its own.
        QCOMPARE(g.texts().size(), 4);
        const GridText &num = g.texts().at(0);
        QCOMPARE(num.object->name, QStringLiteral("Num"));
        // Num spans rows 0..2, y 100 to 140, in the single column 38..68.
        QCOMPARE(QList<int>({num.row, num.col, num.rowSpan, num.colSpan}), QList<int>({0, 0, 3, 1}));
        const GridText &name = g.texts().at(1);
        QCOMPARE(QList<int>({name.row, name.col, name.rowSpan, name.colSpan}), QList<int>({1, 2, 1, 1}));
        // A text over cells already taken goes with the text that holds them: nothing is lost.
        QCOMPARE(name.extra.size(), 1);
        QCOMPARE(name.extra.first()->name, QStringLiteral("Overlap"));
        const GridText &sum = g.texts().at(3);
        // Sum covers rows 0..2 in the last column, 368..468.
        QCOMPARE(QList<int>({sum.row, sum.col, sum.rowSpan, sum.colSpan}), QList<int>({0, 4, 3, 1}));

        // The frame box: its outline on its edge cells, its fill in all of them; the line it shares
        // with the number's frame is drawn once.
        QCOMPARE(g.style(0, 0).right.width, 1.0);
        QCOMPARE(g.style(0, 1).left.width, 0.0);
        QCOMPARE(g.style(0, 1).top.width, 1.0);
        // Inside the box, row 1 has no top border; only the box's outer edge in row 0 carries one.
        QCOMPARE(g.style(1, 1).top.width, 0.0);
        // Column 3 is the thin 364..368 strip whose right edge is the box's side at 368.5, snapped
        // to 368.
        QCOMPARE(g.style(2, 3).right.width, 1.0);
        QCOMPARE(g.style(2, 2).bottom.width, 1.0);
        QCOMPARE(g.style(1, 2).fill, QColor(240, 240, 240));
        // The rule under the row: the bottom border of the row above it (the gap row 140-150).
        QCOMPARE(g.style(3, 0).bottom.width, 2.0);
        // The rule runs 38..468, so the bottom edge of row 3 carries it in the first column and in
        // the last alike.
        QCOMPARE(g.style(3, 4).bottom.width, 2.0);
        // A merged range as one cell: its outline from its edge cells.
        const GridCellStyle range = g.rangeStyle(sum.row, sum.col, sum.rowSpan, sum.colSpan);
        QVERIFY(range.right.width > 0 && range.top.width > 0 && range.bottom.width > 0);
        QCOMPARE(g.style(0, 3).right.width, 1.0);

        QCOMPARE(g.pictures().size(), 1);
        const GridPicture &pic = g.pictures().first();
        QCOMPARE(QList<int>({pic.row, pic.col}), QList<int>({0, 1}));
        // The picture at (72,103) less its cell's corner at (68,100) gives the offset (4,3).
        QCOMPARE(pic.offset, QPointF(4, 3));

        // Rows as word processors write them: the number's cell continues down, the middle of the
        // row is a cell per column.
        const QList<GridRowCell> second = g.rowCells(1);
        // One entry per column, including columns whose cell spans down from the row above.
        QCOMPARE(second.size(), 5);
        QCOMPARE(second.at(0).kind, GridRowCell::Continued);
        QCOMPARE(second.at(2).kind, GridRowCell::Text);
        // Column 1 holds no text in row 1: the picture sits in row 0 and the box itself makes no
        // text.
        QCOMPARE(second.at(1).kind, GridRowCell::Empty);
    }

    // Two pages stacked into one grid: page b's rows continue after page a's single row.
    void pagesFollowEachOther()
    {
        PreparedPage a, b;
        a.size = b.size = QSizeF(794, 1123);
        a.objects = {text(QStringLiteral("A"), QRectF(38, 40, 200, 20), QStringLiteral("Первая"))};
        b.objects = {text(QStringLiteral("B"), QRectF(38, 60, 200, 20), QStringLiteral("Вторая")),
                     text(QStringLiteral("C"), QRectF(38, 80, 200, 20), QStringLiteral("Третья"))};
        const CellGrid g = CellGrid::build({&a, &b});
        QCOMPARE(g.pageCount(), 2);
        QCOMPARE(g.pageFirstRow(1), 1);
        QCOMPARE(g.pageRowCount(1), 2);
        // pageTop is the page's own topmost edge, 60 for B, not an offset into the combined grid.
        QCOMPARE(g.pageTop(1), 60.0);
        QCOMPARE(g.texts().at(2).row, 2);
        // With 1.5 passed, the expected top margin 38.5 is the first page's top, 40, less 1.5, and
        // each spacer is a page's top less that margin: 40 − 38.5 = 1.5 and 60 − 38.5 = 21.5.
        const GridPageSetup setup = gridPageSetup(g, {&a, &b}, 1.5);
        QCOMPARE(setup.margins.left(), 38.0);
        QCOMPARE(setup.margins.top(), 38.5);
        QCOMPARE(setup.spacer, QList<double>({1.5, 21.5}));
    }

    void numbersAsShown_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("number");
        QTest::addColumn<double>("written");
        QTest::addColumn<QString>("format");
        // shown is the text on the page and value the object's raw value; the rows expect a number
        // only where the two agree. This row uses a no-break space as group separator and a
        // decimal comma.
        QTest::newRow("grouped kopecks") << QStringLiteral("1\u00A0234,50") << QVariant(1234.5) << true << 1234.5 << "#,##0.00";
        // What is written is the shown rounding, 30.84, not the raw 30.8395.
        QTest::newRow("the value as shown") << QStringLiteral("30,84") << QVariant(30.8395) << true << 30.84 << "0.00";
        QTest::newRow("whole") << QStringLiteral("12") << QVariant(12) << true << 12.0 << "0";
        QTest::newRow("negative") << QStringLiteral("-5,00") << QVariant(-5.0) << true << -5.0 << "0.00";
        QTest::newRow("point") << QStringLiteral("2.5") << QVariant(2.5) << true << 2.5 << "0.0";
        // These rows expect no number: a unit after the digits, a value that differs from the
        // text, a string value, and a text that is not a plain number.
        QTest::newRow("with a unit") << QStringLiteral("12,30 руб.") << QVariant(12.3) << false << 0.0 << "";
        QTest::newRow("another number") << QStringLiteral("7") << QVariant(8) << false << 0.0 << "";
        QTest::newRow("a text") << QStringLiteral("15") << QVariant(QStringLiteral("15")) << false << 0.0 << "";
        QTest::newRow("a document number") << QStringLiteral("7/0124") << QVariant(7) << false << 0.0 << "";
    }
    void numbersAsShown()
    {
        QFETCH(QString, shown);
        QFETCH(QVariant, value);
        QFETCH(bool, number);
        QFETCH(double, written);
        QFETCH(QString, format);
        // A right-aligned 200×20 cell with no frame, so only the shown text and the value vary
        // between rows.
        const auto n = exportcommon::shownNumber(text(QStringLiteral("N"), QRectF(0, 0, 200, 20), shown, Qt::AlignRight, 0, value));
        QCOMPARE(bool(n), number);
        if (n) {
            QCOMPARE(n->value, written);
            QCOMPARE(n->excelFormat(), format);
        }
    }

    // A long justified sentence followed by a short paragraph after a line break.
    void justifiedLinesBecomeOneParagraph()
    {
        const QString words = QStringLiteral("Поставщик обязуется передать в собственность Покупателя оборудование, указанное "
                                             "в спецификации, а Покупатель обязуется принять и оплатить его.");
        const PreparedObject o = text(QStringLiteral("J"), QRectF(0, 0, 300, 200), words + QStringLiteral("\nКонец."),
                                      Qt::AlignJustify | Qt::AlignTop);
        const QList<exportcommon::TextLine> lines = exportcommon::textLines(o);
        // At 300 wide the sentence needs at least two lines, and the short paragraph adds one
        // more.
        QVERIFY(lines.size() >= 3);
        // Wrapped lines of a justified paragraph are stretched; the last line of the last
        // paragraph is not.
        QVERIFY(lines.first().stretched);
        QVERIFY(!lines.last().stretched);
        const QList<exportcommon::TextParagraph> paragraphs = exportcommon::textParagraphs(o);
        // The lines regroup into the two source paragraphs, and the first one's runs join back
        // into the exact sentence, with nothing added at the wraps.
        QCOMPARE(paragraphs.size(), 2);
        QCOMPARE(paragraphs.first().alignment, Qt::AlignJustify);
        QString first;
        for (const auto &r : paragraphs.first().runs)
            first += r.text;
        QCOMPARE(first, words);
    }

    // A cell with right-to-left text (an Arabic company name over a Russian contact) keeps every
    // line inside its borders, on paper and in the files: the Russian lines stay where the cell
    // aligns them, and word processors get each paragraph in reading order with its direction.
    void mixedDirectionStaysInItsCell_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("align");
        QTest::addColumn<double>("width");
        const QString contact = QStringLiteral("\nИванов Иван Иванович\nтел. +7 (812) 336-41-00");
        // 238 wide fits each line without wrapping; 150 forces the long Arabic names to wrap.
        QTest::newRow("name, left") << QStringLiteral("شركة النور للمعدات الطبية") + contact << int(Qt::AlignLeft) << 238.0;
        QTest::newRow("name, right") << QStringLiteral("شركة النور للمعدات الطبية") + contact << int(Qt::AlignRight) << 238.0;
        QTest::newRow("name wraps") << QStringLiteral("شركة النور للمعدات الطبية والأجهزة الجراحية الحديثة ذ.م.م") + contact
                                    << int(Qt::AlignLeft) << 150.0;
        QTest::newRow("mixed in a line") << QStringLiteral("ООО «مستشفى النور 57» Medical") + contact << int(Qt::AlignLeft) << 238.0;
        QTest::newRow("justified") << QStringLiteral("شركة النور للمعدات الطبية والأجهزة الجراحية الحديثة ذ.م.م") + contact
                                   << int(Qt::AlignJustify) << 150.0;
    }
    void mixedDirectionStaysInItsCell()
    {
        QFETCH(QString, content);
        QFETCH(int, align);
        QFETCH(double, width);
        // The cell sits away from the page origin so the ink check below can tell the cell's sides
        // from the page's.
        const QRectF cell(50, 40, width, 120);
        const PreparedObject o = text(QStringLiteral("From"), cell, content, Qt::Alignment(align) | Qt::AlignTop, 15);
        QVERIFY(!o.fragments.isEmpty());
        QString shown;
        for (const TextFragment &f : o.fragments) {
            // Fragment positions are relative to the cell: each fragment must start at least 1.5
            // in from the left and end at least 1.5 before the right side.
            QVERIFY2(f.width > 0 && f.pos.x() >= 1.5 && f.pos.x() + f.width <= width - 1.5,
                     qPrintable(QStringLiteral("%1 at %2 + %3").arg(f.text).arg(f.pos.x()).arg(f.width)));
            shown += f.text;
        }
        // No letter is lost.
        QString letters = content;
        // Spaces may appear or vanish at wraps and newlines never reach fragments, so both sides
        // are compared without them, by letter count.
        letters.remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
        shown.remove(QLatin1Char(' '));
        QCOMPARE(shown.size(), letters.size());

        // The Russian lines start at the cell's side, not in its middle.
        const QList<exportcommon::TextLine> lines = exportcommon::textLines(o);
        // The last two lines are the Russian contact lines; they must sit about 2 units in from
        // the side the cell aligns to, right or left.
        for (const exportcommon::TextLine &l : lines.mid(lines.size() - 2)) {
            if (align == Qt::AlignRight)
                QVERIFY2(qAbs(l.right - (width - 2)) < 1, qPrintable(QString::number(l.right)));
            else
                QVERIFY2(qAbs(l.left - 2) < 1, qPrintable(QString::number(l.left)));
        }

        // Painted, no ink leaves the cell.
        PreparedPage page;
        page.size = QSizeF(cell.right() + 60, cell.bottom() + 40);
        // The frame is removed so every dark pixel found below comes from text.
        PreparedObject unframed = o;
        unframed.frameSides = 0;
        page.objects = {unframed};
        QImage image(page.size.toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            paintPreparedPage(p, page);
        }
        int inside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Grey above 200 counts as paper, so light anti-aliased edges are ignored; only x
                // is checked against the cell.
                if (qGray(image.pixel(x, y)) > 200)
                    continue;
                QVERIFY2(x >= cell.left() && x <= cell.right(), qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
                ++inside;
            }
        // Keeps an empty paint from passing the check with nothing drawn.
        QVERIFY(inside > 0);

        // Word processors: one paragraph per line of the cell, its text in reading order, the
        // Arabic paragraph right to left; HTML says so too.
        const QList<exportcommon::TextParagraph> paragraphs = exportcommon::textParagraphs(o);
        QStringList texts;
        for (const auto &p : paragraphs) {
            QString t;
            for (const auto &r : p.runs)
                t += r.text;
            texts.append(t.simplified());
        }
        // Only for the unwrapped, non-justified rows, where each source line is exactly one
        // paragraph.
        if (align != Qt::AlignJustify && width > 200) {
            QCOMPARE(texts, content.split(QLatin1Char('\n')));
            // QChar::DirAL marks an Arabic letter, so the first paragraph is right to left exactly
            // when the content starts with one; the row that starts in Cyrillic expects no
            // right-to-left paragraph.
            QCOMPARE(paragraphs.first().rtl, content.at(0).direction() == QChar::DirAL);
            QVERIFY(!paragraphs.last().rtl);
        }
        PreparedReport r;
        r.pages.append(page);
        // The HTML must contain direction:rtl exactly when the cell starts with an Arabic letter.
        QCOMPARE(exportHtml(r, QStringLiteral("КП")).contains("direction:rtl"), content.at(0).direction() == QChar::DirAL);
    }

    // Markup and quotes in a text must come out as escaped text, both in the body and in the
    // title.
    void htmlEscapesAndEmbeds()
    {
        PreparedReport r;
        r.pages.append(tablePage());
        r.pages.first().objects.append(
            text(QStringLiteral("Evil"), QRectF(38, 200, 300, 20), QStringLiteral("<script>alert('x')</script> & \"Ко\"")));
        const QByteArray html = exportHtml(r, QStringLiteral("Счёт <1>"));
        QVERIFY(!html.contains("<script>"));
        QVERIFY(html.contains("&lt;script&gt;alert(&apos;x&apos;)&lt;/script&gt; &amp; &quot;Ко&quot;"));
        QVERIFY(html.contains("<title>Счёт &lt;1&gt;</title>"));
        // Well-formed, one page box of paper size, the picture a PNG that decodes.
        QXmlStreamReader xml(html);
        // Reading the whole output with an XML reader proves it well-formed; page boxes are found
        // by class, images by tag.
        int pages = 0;
        QImage embedded;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.attributes().value(QLatin1String("class")) == QLatin1String("page")) {
                ++pages;
                // The paper size is written in CSS pixels with two decimals.
                QVERIFY(xml.attributes().value(QLatin1String("style")).contains(QLatin1String("width:794.00px;height:1123.00px")));
            }
            if (xml.name() == QLatin1String("img")) {
                const QString src = xml.attributes().value(QLatin1String("src")).toString();
                QVERIFY(src.startsWith(QLatin1String("data:image/png;base64,")));
                // mid(22) skips "data:image/png;base64," (22 characters) before decoding.
                QVERIFY(embedded.loadFromData(QByteArray::fromBase64(src.mid(22).toLatin1()), "PNG"));
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(pages, 1);
        // The expected 100×66 keeps the picture's 3:2 ratio inside the 50×34 rect, at twice its
        // width.
        QCOMPARE(embedded.size(), QSize(100, 66));
    }

    void formats_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::newRow("pdf") << "pdf" << int(ReportFormat::Pdf);
        QTest::newRow("DOCX") << "DOCX" << int(ReportFormat::Docx);
        // Names are matched ignoring case and surrounding spaces; an unknown or empty name gives
        // no format.
        QTest::newRow("Tiff") << " Tiff " << int(ReportFormat::Tiff);
        QTest::newRow("xls is not offered") << "XLS" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void formats()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        const auto f = reportFormatFromName(name);
        QCOMPARE(f ? int(*f) : -1, format);
        // The offered names in upper case and in a fixed order, which everyFormatWritesOrSaysWhy
        // walks.
        QCOMPARE(reportFormatNames(), QStringList({"PDF", "HTML", "RTF", "ODS", "ODT", "XLSX", "DOCX", "TIFF"}));
    }

    // Pages are compressed on several threads and come out in order, each what the painter drew:
    // a page without colour in greys, one sample a pixel; a page with a picture in colour.
    void tiffPagesAsPainted()
    {
        // Without the picture the page holds only black, white and the box's light grey fill.
        PreparedPage gray = tablePage();
        gray.objects.removeAt(2); // the picture
        PreparedPage last = tablePage();
        last.objects.append(text(QStringLiteral("Last"), QRectF(38, 200, 200, 20), QStringLiteral("Последняя страница")));
        PreparedReport r;
        // Colour page, grey page, colour page with an extra text: the expected 3, 1, 3 samples per
        // pixel also check that pages keep their order.
        r.pages = {tablePage(), gray, last};
        const QByteArray bytes = exportTiff(r, 96, nullptr, 3);
        // The bytes must be identical whether the last argument is 3 or 0.
        QCOMPARE(exportTiff(r, 96, nullptr, 0), bytes);

        QTemporaryDir dir;
        // libtiff opens files by path, so the bytes go to a temporary file first.
        QFile file(dir.filePath(QStringLiteral("report.tif")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        TIFF *tif = TIFFOpen(QFile::encodeName(file.fileName()).constData(), "r");
        QVERIFY(tif);
        QCOMPARE(int(TIFFNumberOfDirectories(tif)), 3);
        const QList<int> samples = {3, 1, 3};
        for (int i = 0; i < 3; ++i) {
            // Each TIFF directory is one page, in the order of r.pages.
            QVERIFY(TIFFSetDirectory(tif, uint16_t(i)));
            QImage painted(r.pages[i].size.toSize(), QImage::Format_RGB32);
            painted.fill(Qt::white);
            QPainter p(&painted);
            paintPreparedPage(p, r.pages[i]);
            p.end();
            uint16_t spp = 0;
            TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
            QCOMPARE(int(spp), samples[i]);
            uint32_t w = 0, h = 0;
            TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
            TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
            QCOMPARE(QSize(int(w), int(h)), painted.size());
            QList<uint32_t> pixels(qsizetype(w) * h);
            // TOPLEFT orientation makes row 0 the top row, as in QImage; every pixel must then
            // equal the painter's output exactly.
            QVERIFY(TIFFReadRGBAImageOriented(tif, w, h, pixels.data(), ORIENTATION_TOPLEFT, 0));
            int differ = 0;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const uint32_t t = pixels[y * w + x];
                    differ += qRgb(TIFFGetR(t), TIFFGetG(t), TIFFGetB(t)) != painted.pixel(int(x), int(y));
                }
            QCOMPARE(differ, 0);
        }
        TIFFClose(tif);
    }

    void everyFormatWritesOrSaysWhy()
    {
        PreparedReport r;
        r.pages.append(tablePage());
        // Expected leading bytes per format: the ZIP-based ones all start with PK, TIFF with the
        // little-endian "II*" header.
        const QHash<ReportFormat, QByteArray> magic = {
            {ReportFormat::Pdf, "%PDF-1.6"}, {ReportFormat::Html, "<!DOCTYPE html>"}, {ReportFormat::Rtf, "{\\rtf1"},
            {ReportFormat::Ods, "PK"},       {ReportFormat::Odt, "PK"},               {ReportFormat::Xlsx, "PK"},
            {ReportFormat::Docx, "PK"},      {ReportFormat::Tiff, "II*"}};
        for (const QString &name : reportFormatNames()) {
            // Every offered name must parse back, so dereferencing the optional is expected to
            // hold a value.
            const ReportFormat f = *reportFormatFromName(name);
            QString error;
            const QByteArray bytes = exportReport(r, f, QStringLiteral("Тест"), &error);
            QVERIFY2(bytes.startsWith(magic.value(f)), qPrintable(name + QLatin1Char(' ') + error));
            // An empty report is an error with a message, never an empty file.
            QVERIFY(exportReport(PreparedReport(), f, {}, &error).isEmpty());
            QVERIFY2(!error.isEmpty(), qPrintable(name));
        }
        // The OpenDocument package begins with its type, stored.
        const QByteArray odt = exportReport(r, ReportFormat::Odt);
        // A ZIP local file header is 30 bytes long, so the first entry's name starts at 30; with
        // no extra field its stored content follows at 38, and the type string is 39 bytes.
        QCOMPARE(odt.mid(30, 8), QByteArray("mimetype"));
        QCOMPARE(odt.mid(38, 39), QByteArray("application/vnd.oasis.opendocument.text"));
    }
};

// QTEST_MAIN supplies main(), which creates the application object and runs each private slot in
// turn; the moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestExporters)
#include "tst_exporters.moc"
