/*
 * Checks the RTF writer and reader against a sample article built in a QTextDocument, against RTF
 * samples written by other programs, and against LibreOffice run as an outside converter.
 * makeArticle builds the one article that roundTrip and libreOffice both use. fragments,
 * firstTable and cellText reduce a document to plain strings and a table pointer, so two documents
 * can be compared with QCOMPARE. convert starts soffice through run and skips the test when
 * soffice is not on the PATH.
 */
#include "rtfdocument.h"
#include "rtfreader.h"
#include "rtfwriter.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QtTest>

// The knowledge base's RTF: our documents read back as they were written, and RTF that other
// programs write reads as they show it.
class TestRtf : public QObject
{
    Q_OBJECT

    // Every fragment of the document outside tables as "text|b i u s|size|family|#colour".
    static QStringList fragments(const QTextDocument &doc)
    {
        // One entry per text fragment, in document order; formats that are not encoded here
        // (background, alignment, margins) are checked separately by the tests.
        QStringList out;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            // Blocks inside a table cell are left out, so cell text never mixes into the run list;
            // tables are checked through firstTable and cellText instead.
            if (QTextCursor(b).currentTable())
                continue;
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                QString flags;
                // Any weight at Bold or heavier counts as bold, so a reader that returns a heavier
                // weight still matches.
                flags += f.fontWeight() >= QFont::Bold ? QLatin1Char('b') : QLatin1Char('-');
                flags += f.fontItalic() ? QLatin1Char('i') : QLatin1Char('-');
                flags += f.fontUnderline() ? QLatin1Char('u') : QLatin1Char('-');
                flags += f.fontStrikeOut() ? QLatin1Char('s') : QLatin1Char('-');
                // Only the first family is kept; value(0) gives an empty string when the format
                // names no family.
                const QStringList families = f.fontFamilies().toStringList();
                // The colour is written only when the format sets a foreground, so "no colour" and
                // explicit black differ. For the red run this gives "важно|-i--|11|Times New
                // Roman|#c80000".
                out << QStringLiteral("%1|%2|%3|%4|%5")
                           .arg(it.fragment().text(), flags)
                           .arg(f.fontPointSize())
                           .arg(families.value(0),
                                f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name() : QString());
            }
        }
        return out;
    }

    // Returns the table of the first block that lies in one, or nullptr when the document has no
    // table; callers QVERIFY the result before using it.
    static QTextTable *firstTable(const QTextDocument &doc)
    {
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            if (QTextTable *t = QTextCursor(b).currentTable())
                return t;
        return nullptr;
    }

    // Selects from the cell's first to its last cursor position. selectedText separates paragraphs
    // with U+2029, which becomes '\n'. For a merged cell, cellAt returns the spanning cell.
    static QString cellText(QTextTable *t, int r, int c)
    {
        QTextCursor from = t->cellAt(r, c).firstCursorPosition();
        from.setPosition(t->cellAt(r, c).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return from.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }

    // An article with what the editor offers: formats, alignment, lists and a table.
    static void makeArticle(QTextDocument &doc)
    {
        // Without this the document's default font is the application font, and it would vary with
        // the machine running the test.
        doc.setDefaultFont(QFont(QStringLiteral("Arial"), 10));
        QTextCursor c(&doc);
        QTextCharFormat title;
        title.setFontFamilies({QStringLiteral("Arial")});
        title.setFontPointSize(14);
        title.setFontWeight(QFont::Bold);
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        // The cursor is still in the document's first block, so the title paragraph is the one
        // that gets centred; roundTrip checks it at back.begin().
        c.setBlockFormat(centred);
        c.insertText(QStringLiteral("Работа с проектами"), title);

        QTextCharFormat plain;
        plain.setFontFamilies({QStringLiteral("Times New Roman")});
        plain.setFontPointSize(11);
        // Copies of plain, so these runs differ from the surrounding text only in what is set
        // next.
        QTextCharFormat red = plain;
        red.setForeground(QColor(200, 0, 0));
        red.setFontItalic(true);
        QTextCharFormat marked = plain;
        marked.setFontUnderline(true);
        // The background is not part of fragments(); roundTrip searches the second block for this
        // yellow instead.
        marked.setBackground(QColor(255, 255, 0));
        QTextBlockFormat justified;
        justified.setAlignment(Qt::AlignJustify);
        justified.setBottomMargin(8);
        // Second block: justified with an 8-point bottom margin, both checked at
        // back.begin().next().
        c.insertBlock(justified);
        // Braces and backslashes are RTF syntax, so the writer must escape them. libreOffice looks
        // for this exact string in the converted HTML.
        c.insertText(QStringLiteral("Ёлка № 5 стоит {3} €, путь C:\\Temp\\; "), plain);
        c.insertText(QStringLiteral("важно"), red);
        c.insertText(QStringLiteral(" и "), plain);
        c.insertText(QStringLiteral("подчёркнуто"), marked);
        // A line separator breaks the line inside the same block. The following block indices in
        // roundTrip (next().next() is the right-aligned one) therefore still hold.
        c.insertText(QString(QChar::LineSeparator) + QStringLiteral("вторая строка"), plain);

        QTextBlockFormat right;
        right.setAlignment(Qt::AlignRight);
        c.insertBlock(right);
        c.insertText(QStringLiteral("Справа"), plain);

        // An empty block format drops the right alignment. createList then makes this block the
        // first item of a new disc list.
        c.insertBlock(QTextBlockFormat());
        QTextListFormat bullets;
        bullets.setStyle(QTextListFormat::ListDisc);
        bullets.setIndent(1);
        c.createList(bullets);
        c.insertText(QStringLiteral("Первый пункт"), plain);
        // insertBlock() without a format keeps the current block format and its list, so the
        // second item joins the same list; roundTrip expects count 2.
        c.insertBlock();
        c.insertText(QStringLiteral("Второй пункт"), plain);

        // A fresh empty format leaves the bullet list, so the decimal list is a separate
        // QTextList; roundTrip expects exactly two lists.
        c.insertBlock(QTextBlockFormat());
        QTextListFormat numbers;
        numbers.setStyle(QTextListFormat::ListDecimal);
        numbers.setIndent(1);
        c.createList(numbers);
        c.insertText(QStringLiteral("Шаг один"), plain);
        c.insertBlock();
        c.insertText(QStringLiteral("Шаг два"), plain);

        c.insertBlock(QTextBlockFormat());
        c.setBlockFormat(QTextBlockFormat());
        c.insertText(QStringLiteral("Таблица:"), plain);
        QTextTableFormat tf;
        tf.setBorder(1);
        // Fixed widths of 120, 160 and 80; roundTrip reads back 160 for column 1.
        tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 120), QTextLength(QTextLength::FixedLength, 160),
                                      QTextLength(QTextLength::FixedLength, 80)});
        // The table goes after the "Таблица:" paragraph, and the cursor moves into its first cell.
        QTextTable *t = c.insertTable(3, 3, tf);
        const QStringList texts{QStringLiteral("Модель"), QStringLiteral("Производитель"), QStringLiteral("Цена"),
                                QStringLiteral("BC-30"), QStringLiteral("Mindray"), QStringLiteral("1 200,00"),
                                QStringLiteral("Итого"), QString(), QStringLiteral("1 200,00")};
        // Fills row by row: i=5 gives row 1, column 2, "1 200,00". Index 7 is empty because that
        // cell is merged away below.
        for (int i = 0; i < texts.size(); ++i)
            t->cellAt(i / 3, i % 3).firstCursorPosition().insertText(texts.at(i), plain);
        // Row 2, column 0 spans two columns and absorbs the empty cell; roundTrip checks
        // columnSpan 2 on cellAt(2, 0).
        t->mergeCells(2, 0, 1, 2);
        // End lies in the block after the table, so the last text follows the table rather than
        // landing in a cell.
        c.movePosition(QTextCursor::End);
        c.insertText(QStringLiteral("После таблицы"), plain);
    }

    // Merged channels put stdout and stderr into one log for the failure message. Success needs
    // all three: the process finished within 180000 ms (three minutes), exited normally, and
    // returned code 0.
    static bool run(const QString &program, const QStringList &args, QString *log)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        const bool done = p.waitForFinished(180000);
        *log = QString::fromUtf8(p.readAll());
        return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // Converts files with LibreOffice in a profile of its own.
    static void convert(const QTemporaryDir &dir, const QString &to, const QString &file)
    {
        // findExecutable searches the PATH; an empty result means soffice was not found.
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed: scripts/setup-deps.sh installs it");
        QString log;
        // The profile directory sits inside the temporary directory, so it goes away with it.
        // UserInstallation takes a URL, hence fromLocalFile. The output keeps the input's base
        // name in dir.path().
        QVERIFY2(run(soffice,
                     {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                      QStringLiteral("-env:UserInstallation=") +
                          QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
                      QStringLiteral("--convert-to"), to, QStringLiteral("--outdir"), dir.path(), file},
                     &log),
                 qPrintable(log));
    }

private Q_SLOTS:
    void roundTrip()
    {
        QTextDocument doc;
        makeArticle(doc);
        const QByteArray rtf = documentToRtf(doc);
        // Plain ASCII, Cyrillic as \uN with its code page 1251 byte for older readers.
        QVERIFY(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1251"));
        // Every byte is below 0x80, which also makes the fromLatin1 conversion below lossless.
        for (char ch : rtf)
            QVERIFY(uchar(ch) < 0x80);
        QVERIFY(rtf.contains("\\u1056\\'d0\\u1072\\'e0"));
        // Lists must be written with a list table, not only with older paragraph numbering.
        QVERIFY(rtf.contains("{\\*\\listtable"));

        QTextDocument back;
        readRtf(QString::fromLatin1(rtf), &back);
        // Equal plain text and equal fragment lists cover the text and character formats of every
        // run outside the table.
        QCOMPARE(back.toPlainText(), doc.toPlainText());
        QCOMPARE(fragments(back), fragments(doc));
        // Alignment can carry vertical bits; the mask compares only the horizontal part.
        QCOMPARE(back.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(back.begin().next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
        QCOMPARE(back.begin().next().blockFormat().bottomMargin(), 8.0);
        QCOMPARE(back.begin().next().next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        // The background of a run.
        bool background = false;
        for (auto it = back.begin().next().begin(); !it.atEnd(); ++it)
            background = background || it.fragment().charFormat().background().color() == QColor(255, 255, 0);
        QVERIFY(background);

        // Lists: two, each item in its own list with its style.
        QList<QTextList *> lists;
        // Each item block returns the same QTextList, so the contains check keeps every list once,
        // in document order.
        for (QTextBlock b = back.begin(); b.isValid(); b = b.next())
            if (b.textList() && !lists.contains(b.textList()))
                lists << b.textList();
        QCOMPARE(lists.size(), 2);
        QCOMPARE(lists.at(0)->format().style(), QTextListFormat::ListDisc);
        QCOMPARE(lists.at(0)->count(), 2);
        QCOMPARE(lists.at(1)->format().style(), QTextListFormat::ListDecimal);
        // item(1) is the second step; the marker "2." shows decimal numbering continuing within
        // one list.
        QCOMPARE(lists.at(1)->itemText(lists.at(1)->item(1)), QStringLiteral("2."));

        QTextTable *t = firstTable(back);
        QVERIFY(t);
        QCOMPARE(t->rows(), 3);
        QCOMPARE(t->columns(), 3);
        QCOMPARE(cellText(t, 0, 1), QStringLiteral("Производитель"));
        QCOMPARE(cellText(t, 2, 2), QStringLiteral("1 200,00"));
        QCOMPARE(t->cellAt(2, 0).columnSpan(), 2);
        QCOMPARE(t->format().columnWidthConstraints().at(1).rawValue(), 160.0);

        // Written again, the same bytes: loading and saving an article changes nothing.
        QCOMPARE(documentToRtf(back), rtf);
    }

    // A document with what a rich-text control of the other workstations writes: code page
    // 1251 escapes, a Cyrillic font name, the older paragraph numbering and its marker text.
    void richEditSample()
    {
        const QByteArray rtf =
            "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fswiss\\fcharset204{\\*\\fname Arial;}Arial CYR;}"
            "{\\f1\\fnil\\fcharset2 Symbol;}}\r\n"
            "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
            "{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\qc\\b\\f0\\fs28 \\'c7\\'e0\\'e3\\'ee\\'eb\\'ee\\'e2\\'ee\\'ea\\b0\\fs20\\par\r\n"
            "\\pard\\cf1\\i\\'ca\\'f0\\'e0\\'f1\\'ed\\'fb\\'e9\\cf0\\i0  \\'f2\\'e5\\'ea\\'f1\\'f2\\par\r\n"
            "\\pard{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'b7}}\\fi-720\\li720 \\'ce\\'e4\\'e8\\'ed\\par\r\n"
            "{\\pntext\\f1\\'b7\\tab}\\'c4\\'e2\\'e0\\par\r\n"
            "\\pard\\u1025?\\'eb\\'ea\\'e0 \\ldblquote x\\rdblquote\\par\r\n}\r\n";
        QTextDocument doc;
        readRtf(rtf, &doc);
        // The \pntext markers must not appear as text; list markers come from the list format
        // instead. The double-quote control words become U+201C and U+201D.
        QCOMPARE(doc.toPlainText(),
                 QStringLiteral("Заголовок\nКрасный текст\nОдин\nДва\nЁлка \u201Cx\u201D"));
        const QTextBlock title = doc.begin();
        QCOMPARE(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(title.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
        // \fs28 is 28 half-points, which reads as 14.0 points.
        QCOMPARE(title.begin().fragment().charFormat().fontPointSize(), 14.0);
        // The family is the name after the \*\fname destination, not the name inside it.
        QCOMPARE(title.begin().fragment().charFormat().fontFamilies().toStringList(), QStringList{QStringLiteral("Arial CYR")});
        // \cf1 is the first real colour-table entry, because entry 0 is empty.
        const QTextCharFormat red = title.next().begin().fragment().charFormat();
        QCOMPARE(red.foreground().color(), QColor(255, 0, 0));
        QVERIFY(red.fontItalic());
        const QTextBlock one = title.next().next();
        QVERIFY(one.textList());
        QCOMPARE(one.textList()->format().style(), QTextListFormat::ListDisc);
        // The second item carries only \pntext and no \pn of its own, yet it must join the first
        // item's list.
        QCOMPARE(one.next().textList(), one.textList());
        // The plain \pard ends the numbering, so the last paragraph is in no list.
        QVERIFY(!one.next().next().textList());
    }

    void notRtfIsPlainText()
    {
        QTextDocument doc;
        // Text that does not start like RTF is loaded as is, braces included.
        readRtf(QStringLiteral("Просто текст {без} разметки"), &doc);
        QCOMPARE(doc.toPlainText(), QStringLiteral("Просто текст {без} разметки"));
        QVERIFY(!isRtf(QStringLiteral("rtf1")));
        QVERIFY(isRtf(QStringLiteral("  {\\rtf1 }")));
    }

    // A table as current word processors write it: cells that span columns by their edges and
    // rows by merge marks, shading; hidden text left out.
    void wordTable()
    {
        // The two rows give cell edges 2000/6000 and 2000/4000/6000. Their union makes three
        // columns, so the second cell of the first row spans two of them. \clvmgf starts a
        // vertical merge and \clvmrg continues it. The row after the plain paragraph forms a
        // second table.
        const QByteArray rtf =
            "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;\\red220\\green230\\blue240;}"
            "\\trowd\\trgaph108\\trleft-108\\clvmgf\\clbrdrt\\brdrs\\brdrw10\\cellx2000\\clcbpat2\\cellx6000\\row"
            "\\pard\\intbl \\'c0\\cell \\'c1\\cell\\row"
            "\\trowd\\trleft-108\\clvmrg\\cellx2000\\cellx4000\\cellx6000"
            "\\pard\\intbl\\cell \\'c2\\cell \\'c3\\cell\\row"
            "\\pard \\'c4{\\v  hidden}\\par"
            "\\trowd\\cellx1000\\pard\\intbl x\\cell\\row}";
        QTextDocument doc;
        readRtf(rtf, &doc);
        QTextTable *t = firstTable(doc);
        QVERIFY(t);
        // Two rows: the row after the \par belongs to a separate table, which firstTable does not
        // return.
        QCOMPARE(t->rows(), 2);
        QCOMPARE(t->columns(), 3);
        QCOMPARE(cellText(t, 0, 0), QStringLiteral("А"));
        QCOMPARE(t->cellAt(0, 0).rowSpan(), 2);
        QCOMPARE(t->cellAt(0, 1).columnSpan(), 2);
        QCOMPARE(cellText(t, 0, 1), QStringLiteral("Б"));
        // \clcbpat2 picks colour-table index 2; index 0 is the empty entry.
        QCOMPARE(t->cellAt(0, 1).format().background().color(), QColor(220, 230, 240));
        QCOMPARE(cellText(t, 1, 1), QStringLiteral("В"));
        QCOMPARE(cellText(t, 1, 2), QStringLiteral("Г"));
        // The hidden run is dropped, so "Д" is followed directly by the second table's "x".
        QVERIFY(doc.toPlainText().contains(QStringLiteral("В\nГ\nД\nx")));

        // Written and read again, the same document: the paragraphs a document keeps around its
        // tables do not pile up.
        const QByteArray once = documentToRtf(doc);
        QTextDocument again;
        readRtf(once, &again);
        // Equal block counts show that reading and writing again adds no extra empty paragraphs
        // around tables.
        QCOMPARE(again.blockCount(), doc.blockCount());
        QCOMPARE(documentToRtf(again), once);
    }

    // LibreOffice makes the sample from an HTML page of its own reading, and reads ours.
    void libreOffice()
    {
        QTemporaryDir dir;
        const QString html = dir.filePath(QStringLiteral("sample.html"));
        {
            // The inner scope closes the file, so the HTML is fully written before LibreOffice
            // reads it.
            QFile f(html);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>"
                                   "<p align=\"center\"><b>Сервис и гарантия</b></p>"
                                   "<p>Гарантия <i>12 месяцев</i>, <u>не</u> <span style=\"color:#ff0000\">ранее</span>.</p>"
                                   "<ul><li>Mindray: сервисный центр</li><li>Sysmex: по заявке</li></ul>"
                                   "<table border=\"1\"><tr><td>Модель</td><td>Срок</td></tr>"
                                   "<tr><td>BC-30</td><td>2 года</td></tr></table>"
                                   "<p>Конец</p></body></html>")
                        .toUtf8());
        }
        convert(dir, QStringLiteral("rtf:Rich Text Format"), html);
        QFile rtfFile(dir.filePath(QStringLiteral("sample.rtf")));
        QVERIFY(rtfFile.open(QIODevice::ReadOnly));
        QTextDocument doc;
        readRtf(rtfFile.readAll(), &doc);
        const QString text = doc.toPlainText();
        // This phrase spans italic, underlined and coloured runs, so it fails if the reader drops
        // or splits text at run boundaries.
        for (const char *part : {"Сервис и гарантия", "Гарантия 12 месяцев, не ранее.", "Mindray: сервисный центр",
                                 "Sysmex: по заявке", "Конец"})
            QVERIFY2(text.contains(QString::fromUtf8(part)), qPrintable(text));
        QTextBlock b = doc.begin();
        while (b.isValid() && !b.text().contains(QStringLiteral("Сервис")))
            b = b.next();
        // Guards against no block containing the title before its format is read.
        QVERIFY(b.isValid());
        QCOMPARE(b.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
        QCOMPARE(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        while (b.isValid() && !b.text().contains(QStringLiteral("Mindray")))
            b = b.next();
        QVERIFY(b.isValid() && b.textList());
        // Both list items must share one list, not form two single-item lists.
        QCOMPARE(b.next().textList(), b.textList());
        QTextTable *t = firstTable(doc);
        QVERIFY(t);
        QCOMPARE(t->rows(), 2);
        QCOMPARE(t->columns(), 2);
        QCOMPARE(cellText(t, 1, 1), QStringLiteral("2 года"));

        // And ours reads in LibreOffice with its formats.
        QTextDocument article;
        makeArticle(article);
        QFile ours(dir.filePath(QStringLiteral("article.rtf")));
        QVERIFY(ours.open(QIODevice::WriteOnly));
        ours.write(documentToRtf(article));
        // Closing flushes the RTF before LibreOffice opens it.
        ours.close();
        convert(dir, QStringLiteral("html:XHTML Writer File:UTF8"), ours.fileName());
        QFile out(dir.filePath(QStringLiteral("article.html")));
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QString read = QString::fromUtf8(out.readAll());
        // The braces and backslashes must come through as literal text in LibreOffice.
        for (const char *part : {"Работа с проектами", "Ёлка № 5 стоит {3} €, путь C:\\Temp\\;", "Первый пункт",
                                 "Шаг два", "Производитель", "После таблицы"})
            QVERIFY2(read.contains(QString::fromUtf8(part)), qPrintable(read));
        // The bullet list and the numbered list must each keep their kind.
        QVERIFY2(read.contains(QStringLiteral("<ul")) && read.contains(QStringLiteral("<ol")), qPrintable(read));
        QVERIFY2(read.contains(QStringLiteral("<table")), qPrintable(read));
        QVERIFY2(read.contains(QStringLiteral("font-weight:bold")), qPrintable(read));
    }
};

// QTEST_MAIN creates a GUI application object, which QFont and QTextDocument layout need.
QTEST_MAIN(TestRtf)
#include "tst_rtf.moc"
