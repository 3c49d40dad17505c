/*
 * Checks RtfWriter in two ways. The static escaped() is compared against exact bytes for each kind
 * of character. Whole documents are built through setPage, addParagraph,
 * beginParagraph/addText/endParagraph and the beginRow/endCell/endRow table calls, then searched
 * for control words and parsed back by RichText::fromRtf. Sizes are given in points and come out
 * in RTF twips, twenty per point. Table content is nested: beginRow, then one endCell for each
 * cell in row.cells, then endRow.
 */
#include "rtfwriter.h"
#include "textlayout.h"

#include <QtTest>

// The RTF writer: escapes of every kind of character, and documents that an RTF reader of our
// own (the one of rich text objects, written apart from the writer) reads back.
class TestRtfWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("rtf");
        QTest::newRow("ascii") << QStringLiteral("Total: 5%") << QByteArray("Total: 5%");
        QTest::newRow("rtf specials") << QStringLiteral("{a}\\b") << QByteArray("\\{a\\}\\\\b");
        QTest::newRow("cyrillic with its 1251 byte") << QStringLiteral("Пр") << QByteArray("\\u1055\\'cf\\u1088\\'f0");
        QTest::newRow("1251 outside Cyrillic") << QStringLiteral("№€") << QByteArray("\\u8470\\'b9\\u8364\\'88");
        QTest::newRow("not in 1251") << QStringLiteral("中") << QByteArray("\\u20013?");
        QTest::newRow("above 32767 is negative") << QStringLiteral("\uFB01") << QByteArray("\\u-1279?");
        // Outside the BMP each surrogate is written alone. U+1F600 is D83D DE00, that is 55357 and
        // 56832, which less 65536 give −10179 and −8704.
        QTest::newRow("surrogate pair") << QStringLiteral("\U0001F600") << QByteArray("\\u-10179?\\u-8704?");
        // U+2028 is written like a newline, as \line. The space after each control word ends the
        // word and is not text.
        QTest::newRow("breaks, tab, no-break space")
            << QStringLiteral("a\nb\tc\u00A0d\u2028e") << QByteArray("a\\line b\\tab c\\~d\\line e");
        // CR and the other control characters besides LF and tab produce no output at all.
        QTest::newRow("control characters dropped") << QStringLiteral("a\x01\rb") << QByteArray("ab");
    }
    void escapes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, rtf);
        QCOMPARE(RtfWriter::escaped(text), rtf);
    }

    void documentReadsBack()
    {
        RtfWriter w;
        // A4 in points with 1 cm margins: 595.3 × 20 ≈ 11906 twips, 841.9 × 20 ≈ 16838, and 28.35
        // × 20 = 567, as checked below.
        w.setPage(QSizeF(595.3, 841.9), QMarginsF(28.35, 28.35, 28.35, 28.35));
        RtfCharFormat bold;
        bold.bold = true;
        bold.pointSize = 12;
        bold.family = QStringLiteral("Times New Roman");
        RtfParagraphFormat centred;
        centred.alignment = Qt::AlignHCenter;
        w.addParagraph(QStringLiteral("Договор № 7/0124 {проект}"), bold, centred);
        RtfCharFormat red;
        red.color = Qt::red;
        w.beginParagraph();
        w.addText(QStringLiteral("Сумма: "));
        w.addText(QStringLiteral("1 234,50 руб."), red);
        w.endParagraph();
        const QByteArray rtf = w.toRtf();
        QVERIFY(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1251"));
        // The font table carries charset 204, the Windows Cyrillic charset, matching \ansicpg1251
        // in the header.
        QVERIFY(rtf.contains("\\fcharset204 Times New Roman;"));
        QVERIFY(rtf.contains("\\paperw11906\\paperh16838\\margl567"));
        // Red is added to the colour table only because a run uses it.
        QVERIFY(rtf.contains("\\red255\\green0\\blue0;"));

        // Every non-ASCII character is escaped, so the RTF is pure ASCII and Latin-1 decoding
        // loses nothing. Arial and black are the reader's defaults for what the RTF leaves unset.
        const RichText read = RichText::fromRtf(QString::fromLatin1(rtf), QFont(QStringLiteral("Arial")), Qt::black);
        // Paragraphs come back joined by LF, with the braces and № intact.
        QCOMPARE(read.plainText(), QStringLiteral("Договор № 7/0124 {проект}\nСумма: 1 234,50 руб."));
        const TextSpan &first = read.spans.first();
        QVERIFY(first.font.bold());
        QCOMPARE(first.font.family(), QStringLiteral("Times New Roman"));
        QCOMPARE(first.font.pointSizeF(), 12.0);
        // The last span is the red run added with its own format; the runs before it keep the
        // default colour.
        QCOMPARE(read.spans.last().color, QColor(Qt::red));
    }

    void tableRows()
    {
        RtfWriter w;
        RtfRow row;
        // Row sizes in points: left 10 gives \trleft200, and height 20 gives \trrh-400. The minus
        // sign is RTF's mark for an exact height, set by exactHeight.
        row.left = 10;
        row.height = 20;
        row.exactHeight = true;
        RtfCell a;
        // Cell right edges are absolute positions: 110 gives \cellx2200 and 300 gives \cellx6000.
        // The 0.75 pt border gives \brdrw15.
        a.right = 110;
        a.left = a.top = RtfBorder{0.75, Qt::black};
        // The expected output puts black at colour index 1 (\brdrcf1) and this grey at index 2
        // (\clcbpat2).
        a.fill = QColor(240, 240, 240);
        // MergeFirst is written as \clvmgf. MergeContinue in the second row is written as \clvmrg.
        a.verticalMerge = RtfCell::MergeFirst;
        RtfCell b;
        b.right = 300;
        b.verticalAlignment = Qt::AlignVCenter;
        row.cells = {a, b};
        w.beginRow(row);
        w.addParagraph(QStringLiteral("Наименование"));
        w.endCell();
        // An endCell with no paragraph still writes \cell. That gives two per row and four in all.
        w.endCell(); // empty
        w.endRow();
        // Only the copy in row.cells changes, so both rows share the same geometry, hence the
        // counts of 2 below.
        row.cells[0].verticalMerge = RtfCell::MergeContinue;
        w.beginRow(row);
        w.endCell();
        w.addParagraph(QStringLiteral("Один"));
        w.addParagraph(QStringLiteral("Два"));
        w.endCell();
        w.endRow();
        w.addParagraph(QStringLiteral("После"));
        const QByteArray rtf = w.toRtf();
        QCOMPARE(rtf.count("\\trowd\\trgaph0\\trleft200\\trpaddl0"), 2);
        QCOMPARE(rtf.count("\\trpaddfb3\\trrh-400"), 2);
        QVERIFY(rtf.contains("\\clvertalt\\clvmgf\\clbrdrt\\brdrs\\brdrw15\\brdrcf1\\clbrdrl\\brdrs\\brdrw15\\brdrcf1\\clcbpat2\\cellx2200"
                             "\\clvertalc\\cellx6000"));
        QVERIFY(rtf.contains("\\clvmrg"));
        QCOMPARE(rtf.count("\\cell\n"), 4);
        QCOMPARE(rtf.count("\\row\n"), 2);
        // Paragraphs inside a cell are table paragraphs; the last one ends the cell.
        QVERIFY(rtf.contains("\\intbl\\ql {\\f0\\fs20\\kerning2 \\u1054\\'ce\\u1076\\'e4\\u1080\\'e8\\u1085\\'ed}\\par\n"));
        // After endRow a paragraph starts with \pard\plain and no \intbl, so "После" lies outside
        // the table. \fs20 counts half-points, so it is 10 pt.
        QVERIFY(rtf.contains("\\pard\\plain\\ql {\\f0\\fs20\\kerning2 \\u1055\\'cf"));

        // The reader must get every paragraph's text out of the table and after it.
        const RichText read = RichText::fromRtf(QString::fromLatin1(rtf), QFont(), Qt::black);
        const QString text = read.plainText();
        QVERIFY2(text.contains(QStringLiteral("Наименование")) && text.contains(QStringLiteral("Один"))
                     && text.contains(QStringLiteral("Два")) && text.contains(QStringLiteral("После")),
                 qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestRtfWriter)
#include "tst_rtfwriter.moc"
