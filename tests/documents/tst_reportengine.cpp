/*
 * Tests the report engine end to end: the expression parser and evaluator against a fixed host,
 * number formatting, reading and writing templates, and preparing pages from attached data. Most
 * tests build a template from fixtures with page(), load it into a ReportEngine, and attach
 * in-memory tables made by lines() along with any callbacks or providers. Only then do they call
 * prepare() and inspect the PreparedReport with texts() and object(), which find prepared objects
 * by name in page order. Limits on nesting depth are checked both for expressions and for template
 * XML. BackgroundTasks is tested on its own for returning each result by its index.
 */
#include "backgroundtasks.h"
#include "expression.h"
#include "formatting.h"
#include "reportengine.h"
#include "reportmodel.h"
#include "textlayout.h"
#include "fixtures.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

namespace {

// A page with the given bands, the way designers save it: defaults left out.
QByteArray page(const QString &bands, const QString &extraReport = {})
{
    // QString::arg with two strings fills %1 with extraReport and %2 with the bands, so report
    // attributes and band markup go where the fixture places those markers.
    return (fixture("page")
                .arg(extraReport, bands))
        .toUtf8();
}

std::shared_ptr<ReportDataTable> lines(int n, const QString &longText = {})
{
    auto t = std::make_shared<ReportDataTable>();
    t->fields = {QStringLiteral("Номер строки"), QStringLiteral("Наименование"), QStringLiteral("Итого"),
                 QStringLiteral("Тип"), QStringLiteral("Характеристики")};
    // With n = 3, n / 2 is 1, so only row 1 gets the first type.
    for (int i = 1; i <= n; ++i)
        t->rows.append({i, QStringLiteral("Изделие %1").arg(i), 100.5 * i,
                        i <= n / 2 ? QStringLiteral("Оборудование") : QStringLiteral("Опции"),
                        i == 2 ? longText : QString()});
    return t;
}

// Texts of the objects named name, page by page.
QStringList texts(const PreparedReport &r, const QString &name, int pageIndex = -1)
{
    // A negative pageIndex collects from every page; otherwise only that page is searched. Order
    // is page order, then object order within a page.
    QStringList out;
    for (int p = 0; p < r.pages.size(); ++p)
        if (pageIndex < 0 || p == pageIndex)
            for (const PreparedObject &o : r.pages[p].objects)
                if (o.name == name)
                    out.append(o.text);
    return out;
}

// Returns the zero-based occurrence-th object with this name across all pages, or nullptr if there
// are fewer. The pointer points into r and is valid only while r lives.
const PreparedObject *object(const PreparedReport &r, const QString &name, int occurrence = 0)
{
    for (const PreparedPage &p : r.pages)
        for (const PreparedObject &o : p.objects)
            if (o.name == name && occurrence-- == 0)
                return &o;
    return nullptr;
}

// The master band fixture shared by several tests, read once when the file is loaded.
const QString MasterBand = fixture("master");

// Gives fixed answers to the expression tests: field DS."Цена" is 1234.5, variable N is 3 and
// "Дата" is a fixed date. Returning nullopt means the name is unknown, which the tests expect to
// end in an error.
class Host : public ExpressionHost
{
public:
    std::optional<QVariant> fieldValue(const QString &ds, const QString &f) override
    {
        if (ds == QLatin1String("DS") && f == QStringLiteral("Цена"))
            return 1234.5;
        return std::nullopt;
    }
    std::optional<QVariant> variableValue(const QString &name) override
    {
        if (name == QStringLiteral("Дата"))
            return QDate(2021, 3, 5);
        if (name == QLatin1String("N"))
            return 3;
        return std::nullopt;
    }
    std::optional<QVariant> callFunction(const QString &name, const QVariantList &args) override
    {
        // Matches "twice" in any case and returns the text of the first argument repeated, so
        // twice('ab') gives "abab".
        if (name.compare(QLatin1String("twice"), Qt::CaseInsensitive) == 0)
            return reportformat::toText(args.value(0)) + reportformat::toText(args.value(0));
        return std::nullopt;
    }
    // Aggregates are never answered here, so any aggregate in these expressions is unknown.
    std::optional<QVariant> aggregate(Aggregate, const QString &, const std::function<std::optional<QVariant>(QString *)> &,
                                      QString *) override
    {
        return std::nullopt;
    }
};

} // namespace

class TestReportEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs an expression with its value as reportformat::toText shows it, with a comma
    // as the decimal separator. "!" means parsing or evaluation must fail with a message.
    void expressions_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("text"); // the value as a template shows it; "!" an error
        QTest::newRow("field") << "<DS.\"Цена\">" << "1234,5";
        QTest::newRow("field without brackets") << "DS.\"Цена\"" << "1234,5";
        // With N = 3: (1 + 2) * 3 = 9, and 10 / 4 = 2.5 is real division, so the result is 9 - 2.5
        // = 6.5, shown as "6,5".
        QTest::newRow("arithmetic") << "(1 + 2) * N - 10 / 4" << "6,5";
        QTest::newRow("concatenation") << "'№ ' + N" << "№ 3";
        QTest::newRow("quote in literal") << "'O''Brien'" << "O'Brien";
        QTest::newRow("comparison and logic") << "IIF((N > 2) and not (N = 5), 'да', 'нет')" << "да";
        QTest::newRow("relations without parentheses") << "IIF(N >= 3 and N <> 4, 1, 0)" << "1";
        // 1234.5 * 1000 = 1234500, grouped by thousands with no-break spaces and given two
        // decimals.
        QTest::newRow("FormatFloat") << "FormatFloat('#,##0.00', <DS.\"Цена\"> * 1000)" << "1\u00A0234\u00A0500,00";
        // With no decimals allowed, 2.5 prints as 3.
        QTest::newRow("FormatFloat no decimals") << "FormatFloat('0', 2.5)" << "3";
        QTest::newRow("FormatDateTime") << "FormatDateTime('dd.mm.yyyy', <Дата>)" << "05.03.2021";
        QTest::newRow("DateToStr") << "DateToStr(<Дата>)" << "05.03.2021";
        // Trim leaves "абвгд" and Copy from position 2 for 3 characters takes "бвг", so positions
        // start at 1. After UpperCase, Length('abc') adds "3".
        QTest::newRow("Copy Length UpperCase Trim") << "UpperCase(Copy(Trim('  абвгд '), 2, 3)) + IntToStr(Length('abc'))"
                                                    << "БВГ3";
        // The sum 0.1 + 0.2 prints as "0,3", not as its full binary expansion.
        QTest::newRow("FloatToStr") << "FloatToStr(0.1 + 0.2)" << "0,3";
        QTest::newRow("host function") << "twice('ab')" << "abab";
        QTest::newRow("unknown variable") << "Нет" << "!";
        QTest::newRow("unknown function") << "nothing(1)" << "!";
        QTest::newRow("division by zero") << "1 / 0" << "!";
        QTest::newRow("unclosed") << "(1 + 2" << "!";
        // Whole numbers are 64-bit: beyond is an error, not whatever the processor makes of it.
        QTest::newRow("div beyond 64 bits") << "1e28 div 3" << "!";
        QTest::newRow("IntToStr beyond 64 bits") << "IntToStr(1e30)" << "!";
        // The quotient 2^63 does not fit a signed 64-bit integer, yet the expected result is a
        // real number rather than an error.
        QTest::newRow("smallest whole number div -1") << "-9223372036854775808 div -1" << "9,22337203685478e+18";
        // Out-of-range arguments are clamped. From position 2 with a huge count gives "бв". From a
        // hugely negative position with count 2 gives "аб". A huge position gives an empty text.
        // Together: "бваб".
        QTest::newRow("Copy beyond the text") << "Copy('абв', 2, 1e30) + Copy('абв', -1e30, 2) + Copy('абв', 1e30)" << "бваб";
        // A requested width of 999999999 is capped, and the formatted text is 1000 characters
        // long.
        QTest::newRow("Format width is bounded") << "Length(Format('%999999999d', 7))" << "1000";
        // Each level is a level of recursion when the text is read, evaluated and freed.
        QTest::newRow("256 levels") << QString(255, QLatin1Char('(')) + "1" + QString(255, QLatin1Char(')')) << "1";
        // 255 parentheses around the literal are accepted, while 10 000 must end in an error
        // message.
        QTest::newRow("10 000 nested parentheses")
            << QString(10000, QLatin1Char('(')) + "1" + QString(10000, QLatin1Char(')')) << "!";
        QTest::newRow("10 000 nested calls") << QStringLiteral("Trim(").repeated(10000) + "1" + QString(10000, QLatin1Char(')'))
                                             << "!";
        // Long runs of unary signs, of "not" and of chained additions must also fail with an
        // error, not only deep parentheses.
        QTest::newRow("100 000 signs") << QStringLiteral("- ").repeated(100000) + "1" << "!";
        QTest::newRow("100 000 nots") << QStringLiteral("not ").repeated(100000) + "1" << "!";
        QTest::newRow("chain of 100 000 sums") << "1" + QStringLiteral("+1").repeated(100000) << "!";
    }
    void expressions()
    {
        QFETCH(QString, expression);
        QFETCH(QString, text);
        Host host;
        QString error;
        // Evaluation runs only if parsing gave an expression. error is filled by whichever step
        // failed, so one check covers both.
        const auto e = Expression::parse(expression, &error);
        const auto v = e ? e->evaluate(host, &error) : std::nullopt;
        if (text == QLatin1String("!")) {
            // An expected failure needs both no value and a non-empty message; a silent nullopt
            // would fail here.
            QVERIFY(!v);
            QVERIFY(!error.isEmpty());
        } else {
            QVERIFY2(v, qPrintable(error));
            QCOMPARE(reportformat::toText(*v), text);
        }
    }

    void formats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Groups thousands with no-break spaces and keeps two decimals with a comma.
        QTest::newRow("%2.2n") << "%2.2n" << 1234567.891 << "1\u00A0234\u00A0567,89";
        // -0.004 rounded to two decimals shows as "0,00", without a minus sign.
        QTest::newRow("%2.2f") << "%2.2f" << -0.004 << "0,00";
        // %d prints the double 7.0 as a whole number and keeps the text around it.
        QTest::newRow("%d") << "%d шт." << 7.0 << "7 шт.";
        QTest::newRow("%g") << "%g" << 0.5 << "0,5";
    }
    void formats()
    {
        QFETCH(QString, format);
        QFETCH(double, value);
        QFETCH(QString, text);
        // format returns an optional, so a failed format (nullopt) also fails the comparison.
        QCOMPARE(reportformat::format(format, value), std::optional<QString>(text));
    }

    // A template as people write it by hand: defaults left out, comma decimals, entities, an element
    // this program does not know, a script. It renders, and saves back with nothing lost.
    void handWrittenTemplateRoundTrip()
    {
        // The second argument goes on the report element: a script whose line break is written as
        // character entities, and an attribute Custom this program does not use.
        const QByteArray xml = page(fixture("handwritten"),
                                    QStringLiteral("ScriptText.Text=\"begin&#13;&#10;end.\" Custom=\"x\""));
        auto report = Report::fromXml(xml);
        QVERIFY(report);
        const ReportNode *title = report->root().findByName(QStringLiteral("Title"));
        QVERIFY(title);
        QCOMPARE(title->number(QStringLiteral("Height")), 40.5);
        // The entities &#13;&#10; are decoded to "\r\n" when read.
        QCOMPARE(report->scriptText(), QStringLiteral("begin\r\nend."));
        QCOMPARE(report->variables().size(), 3);
        // The first of the three variables is a category entry, not a value.
        QVERIFY(report->variables().at(0).isCategory());

        ReportEngine engine;
        engine.setReport(*report);
        const PreparedReport r = engine.prepare();
        QCOMPARE(r.pages.size(), 1);
        // The bracketed variable is replaced by its value. The line break and the literal "<1>"
        // stay as written.
        QCOMPARE(texts(r, QStringLiteral("Heading")), QStringList{QStringLiteral("Предложение\r\n\"ООО Ромашка\" <1>")});
        const PreparedObject *heading = object(r, QStringLiteral("Heading"));
        QCOMPARE(heading->font.family(), QStringLiteral("Arial"));
        QVERIFY(heading->font.bold());
        // Each of the two lines becomes its own fragment, and the second is placed lower.
        QCOMPARE(heading->fragments.size(), 2); // the line break made two lines
        QVERIFY(heading->fragments[1].pos.y() > heading->fragments[0].pos.y());
        QVERIFY(r.errors.isEmpty());

        // Saved and read again: the same tree, the unknown element and attributes intact.
        const QByteArray saved = report->toXml();
        // Saving keeps the unknown Extra element and the Rotation attribute that preparation does
        // not show.
        QVERIFY(saved.contains("<Extra Value=\"kept\"/>"));
        QVERIFY(saved.contains("Rotation=\"90\""));
        auto again = Report::fromXml(saved);
        QVERIFY(again);
        // Reading the saved XML and saving it again gives identical bytes, so a second round trip
        // changes nothing.
        QCOMPARE(again->toXml(), saved);
        // The stored Text still holds the bracketed expression, not the value used when preparing.
        QCOMPARE(again->root().findByName(QStringLiteral("Heading"))->attr(QStringLiteral("Text")),
                 QStringLiteral("Предложение\r\n\"[Компания]\" <1>"));
        QCOMPARE(again->root().attr(QStringLiteral("Custom")), QStringLiteral("x"));
    }

    void notAReport()
    {
        QString error;
        // A root other than the report element is refused with a message.
        QVERIFY(!Report::fromXml("<html/>", &error));
        QVERIFY(!error.isEmpty());
        // Malformed XML, here an unclosed inner element, is refused as well.
        QVERIFY(!Report::fromXml("<TfrxReport><a></TfrxReport>", &error));
    }

    // Everything that walks a template recurses once per level: a definition nested a hundred
    // thousand deep is refused when read, one as deep as the limit still reads and writes back.
    void deepDefinitions_data()
    {
        // Counts page elements nested under the report element. With 255 the deepest element sits
        // at level 256 counting the report; with 256 it would be one deeper than the limit.
        QTest::addColumn<int>("levels"); // below the report
        QTest::addColumn<bool>("read");
        QTest::newRow("255") << 255 << true;
        QTest::newRow("256") << 256 << false;
        QTest::newRow("100 000") << 100000 << false;
    }
    void deepDefinitions()
    {
        QFETCH(int, levels);
        QFETCH(bool, read);
        const QByteArray xml = "<TfrxReport>" + QByteArray("<TfrxReportPage Name=\"P\">").repeated(levels)
            + QByteArray("</TfrxReportPage>").repeated(levels) + "</TfrxReport>";
        QString error;
        const auto report = Report::fromXml(xml, &error);
        QCOMPARE(bool(report), read);
        if (!read) {
            QCOMPARE(error, QStringLiteral("Строка 1: элементы вложены глубже 256 уровней"));
            return;
        }
        // An accepted tree is written back, must read again, and must prepare into one page.
        QVERIFY(Report::fromXml(report->toXml()));
        ReportEngine engine;
        engine.setReport(*report);
        QCOMPARE(engine.prepare().pages.size(), 1);
    }

    // A text whose expression is too deep prints as written and is one problem, named by its
    // beginning.
    void tooDeepExpressionIsAProblem()
    {
        // 10 000 parentheses exceed the 256-level limit on expression nesting.
        const QString deep = QString(10000, QLatin1Char('(')) + "1" + QString(10000, QLatin1Char(')'));
        ReportEngine engine;
        QVERIFY(engine.loadFromXml(page(fixture("onetext").arg(QLatin1Char('[') + deep + QLatin1Char(']')))));
        const PreparedReport r = engine.prepare();
        // The failing expression is printed unevaluated, brackets included.
        QCOMPARE(texts(r, QStringLiteral("T")), QStringList{QLatin1Char('[') + deep + QLatin1Char(']')});
        QCOMPARE(r.errors.size(), 1);
        // The message names the object T, then the expression's first 100 characters plus an
        // ellipsis, then the cause.
        QCOMPARE(r.errors.first(), QStringLiteral("T: [%1…]: Выражение слишком сложное: более 256 уровней вложенности")
                                       .arg(QString(100, QLatin1Char('('))));
    }

    void masterBandOncePerRow()
    {
        ReportEngine engine;
        QVERIFY(engine.loadFromXml(page(MasterBand)));
        engine.attachDataset(QStringLiteral("Оборудование"), lines(3));
        const PreparedReport r = engine.prepare();
        QCOMPARE(r.pages.size(), 1);
        // Three rows give three copies of each object in the band, in row order.
        QCOMPARE(texts(r, QStringLiteral("LineName")),
                 (QStringList{QStringLiteral("Изделие 1"), QStringLiteral("Изделие 2"), QStringLiteral("Изделие 3")}));
        QCOMPARE(texts(r, QStringLiteral("Num")), (QStringList{"1", "2", "3"}));
        // Totals 100.5, 201 and 301.5 print with two decimals and a comma.
        QCOMPARE(texts(r, QStringLiteral("Total")), (QStringList{"100,50", "201,00", "301,50"}));
        // Rows follow each other from the top margin; a number keeps its value for exporters.
        const PreparedObject *first = object(r, QStringLiteral("LineName"), 0);
        const PreparedObject *second = object(r, QStringLiteral("LineName"), 1);
        // The first row starts at the 10 mm top margin converted to pixels, and the second starts
        // 20 px lower.
        QCOMPARE(first->rect.top(), 10 * fr3::PixelsPerMm);
        QCOMPARE(second->rect.top(), first->rect.top() + 20);
        // The left edge is the left margin plus 30.
        QCOMPARE(first->rect.left(), 10 * fr3::PixelsPerMm + 30);
        // value keeps the raw double 100.5 while text shows the formatted "100,50".
        QCOMPARE(object(r, QStringLiteral("Total"))->value, QVariant(100.5));
        // Right alignment puts the text's end near the right edge.
        const PreparedObject *total = object(r, QStringLiteral("Total"));
        const TextFragment &f = total->fragments.first();
        // The text's right end must lie within 1.5 px of 118, which is 120 less 2.
        QVERIFY(qAbs(f.pos.x() + f.width - (120 - 2)) < 1.5);
    }

    // A preparation measures a repeated text once per font: the same words in a larger font are
    // measured again, and every row comes out as the text laid out alone.
    void repeatedTextsKeepTheirFont()
    {
        // Two memos show the same field; Big uses a larger font through Font.Height -26 and a
        // wider box.
        const QString band = QStringLiteral(
            "<TfrxMasterData Name=\"MasterData1\" Top=\"120\" Height=\"40\" Width=\"718\" DataSetName=\"Оборудование\">\n"
            "<TfrxMemoView Name=\"Small\" Width=\"200\" Height=\"20\" HAlign=\"haRight\" Text=\"[Оборудование.&#34;Тип&#34;]\"/>\n"
            "<TfrxMemoView Name=\"Big\" Left=\"200\" Width=\"400\" Height=\"40\" HAlign=\"haRight\" Font.Height=\"-26\" "
            "Text=\"[Оборудование.&#34;Тип&#34;]\"/>\n"
            "</TfrxMasterData>\n");
        ReportEngine engine;
        QVERIFY(engine.loadFromXml(page(band)));
        engine.attachDataset(QStringLiteral("Оборудование"), lines(4));
        const PreparedReport r = engine.prepare();
        // For each object and each of the 4 rows, the same text is laid out alone with the
        // object's width, right alignment and font. Its single fragment must match the prepared
        // one exactly in width and position. A measurement reused across fonts would give Big the
        // widths of Small.
        for (const QString &name : {QStringLiteral("Small"), QStringLiteral("Big")})
            for (int row = 0; row < 4; ++row) {
                const PreparedObject *o = object(r, name, row);
                TextBox box;
                box.width = o->rect.width();
                box.alignment = Qt::AlignRight | Qt::AlignTop;
                const LaidOutText alone = layoutText(RichText::plain(o->text, o->font, Qt::black), box);
                QCOMPARE(o->fragments.size(), 1);
                QCOMPARE(o->fragments.first().width, alone.fragments.first().width);
                QCOMPARE(o->fragments.first().pos, alone.fragments.first().pos);
            }
        // Big's text must be more than 1.5 times as wide as Small's, so each was measured with its
        // own font.
        QVERIFY(object(r, QStringLiteral("Big"))->fragments.first().width
                > 1.5 * object(r, QStringLiteral("Small"))->fragments.first().width);
    }

    void pageBreaksRepeatHeaderAndNumberPages()
    {
        // A page header, the master band and a page footer, so every page repeats the header and
        // the footer.
        const QString bands = fixture("pageheader") + MasterBand
                                + fixture("pagefooter");
        ReportEngine engine;
        QVERIFY(engine.loadFromXml(page(bands)));
        engine.attachDataset(QStringLiteral("Оборудование"), lines(200));
        const PreparedReport r = engine.prepare();
        // 277 mm of content less header and footer, 20 px a row: 200 rows need 5 pages.
        QCOMPARE(r.pages.size(), 5);
        int rows = 0;
        double lowest = 0;
        for (int p = 0; p < r.pages.size(); ++p) {
            // Every page prints its own number and the total of 5, so the total is known on the
            // first page too.
            QCOMPARE(texts(r, QStringLiteral("PageNo"), p), QStringList{QStringLiteral("Страница %1 из 5").arg(p + 1)});
            QCOMPARE(texts(r, QStringLiteral("ColumnTitle"), p).size(), 1);
            QCOMPARE(texts(r, QStringLiteral("FooterNo"), p), QStringList{QString::number(p + 1)});
            rows += int(texts(r, QStringLiteral("LineName"), p).size());
            // Tracks the lowest row bottom over all pages for the footer check below.
            for (const PreparedObject &o : r.pages[p].objects)
                if (o.name == QLatin1String("LineName"))
                    lowest = qMax(lowest, o.rect.bottom());
            // The header comes before the rows of its page.
            const PreparedObject *title = nullptr;
            for (const PreparedObject &o : r.pages[p].objects)
                if (o.name == QLatin1String("ColumnTitle"))
                    title = &o;
            for (const PreparedObject &o : r.pages[p].objects)
                if (o.name == QLatin1String("LineName"))
                    QVERIFY(o.rect.top() >= title->rect.bottom());
        }
        QCOMPARE(rows, 200);
        // The lowest row stays above the page height less the 10 mm bottom margin, in pixels, less
        // 20 px. 0.01 allows for floating-point error.
        QVERIFY(lowest <= (297 - 10) * fr3::PixelsPerMm - 20 + 0.01); // rows never run into the footer
        // The last page ends with row 200, so rows keep their order across breaks.
        QCOMPARE(texts(r, QStringLiteral("LineName"), 4).last(), QStringLiteral("Изделие 200"));
    }

    void stretchingTextMovesWhatFollows()
    {
        const QString bands = fixture("stretch");
        ReportEngine engine;
        QVERIFY(engine.loadFromXml(page(bands)));
        QString longText;
        // Forty repeated phrases make a text far longer than one line of the Details box.
        for (int i = 0; i < 40; ++i)
            longText += QStringLiteral("характеристика номер %1; ").arg(i);
        // Only row 2 gets the long text; rows 1 and 3 have an empty Details field.
        engine.attachDataset(QStringLiteral("Оборудование"), lines(3, longText));
        const PreparedReport r = engine.prepare();
        const PreparedObject *short1 = object(r, QStringLiteral("Details"), 0);
        const PreparedObject *long2 = object(r, QStringLiteral("Details"), 1);
        const PreparedObject *name3 = object(r, QStringLiteral("LineName"), 2);
        const PreparedObject *side2 = object(r, QStringLiteral("Side"), 1);
        // The long text grew past 100 px and wrapped into more than 5 lines.
        QVERIFY(long2->rect.height() > 100);
        QVERIFY(long2->fragments.size() > 5);
        // Every wrapped line fits the width.
        for (const TextFragment &f : long2->fragments)
            QVERIFY(f.pos.x() + f.width <= 300 - 2 + 0.5);
        // The next row starts below the grown text; the frame beside it grew to the band's height.
        QVERIFY(name3->rect.top() >= long2->rect.bottom() - 0.01);
        QCOMPARE(side2->rect.bottom(), long2->rect.bottom());
        QVERIFY(short1->rect.height() < 20); // an empty text shrinks to its gaps
        // The Below object of row 2 starts exactly where the grown text ends.
        QCOMPARE(object(r, QStringLiteral("Below"), 1)->rect.top(), long2->rect.bottom());
    }

    void aggregatesGroupsAndSummary()
    {
        const QString bands = fixture("groupheader") + MasterBand
                                + fixture("groupfooter");
        ReportEngine engine;
        QVERIFY(engine.loadFromXml(page(bands)));
        // With 4 rows, rows 1–2 form the first group and rows 3–4 the second.
        engine.attachDataset(QStringLiteral("Оборудование"), lines(4));
        const PreparedReport r = engine.prepare();
        QCOMPARE(texts(r, QStringLiteral("Group")), (QStringList{"Оборудование", "Опции"}));
        // First group: 100.5 + 201 = 301.5 over 2 rows. Second: 301.5 + 402 = 703.5 over 2 rows.
        QCOMPARE(texts(r, QStringLiteral("GroupSum")), (QStringList{"301,50 / 2", "703,50 / 2"}));
        // 100.5 + 201 + 301.5 + 402 = 1005, printed without decimals.
        QCOMPARE(texts(r, QStringLiteral("Sum")), QStringList{"1005"});
        QCOMPARE(texts(r, QStringLiteral("Max")), QStringList{"402 2,5 100,5"});
        // This object prints its brackets as written instead of evaluating them.
        QCOMPARE(texts(r, QStringLiteral("Literal")), QStringList{"[Компания] [Page#]"});
        const PreparedObject *html = object(r, QStringLiteral("Html"));
        // The HTML-like text keeps its tags in text, while fragments carry the styles: bold
        // "Итого", a superscript "2" set higher, and a red "!".
        QCOMPARE(html->text, QStringLiteral("<b>Итого</b> м<sup>2</sup> <font color=\"#FF0000\">!</font>"));
        QVERIFY(html->fragments.size() >= 4);
        QVERIFY(html->fragments[0].font.bold());
        QCOMPARE(html->fragments[0].text, QStringLiteral("Итого"));
        bool red = false, raised = false;
        for (const TextFragment &f : html->fragments) {
            red = red || (f.text == QLatin1String("!") && f.color == QColor(255, 0, 0));
            // The superscript counts as raised only if it sits higher than the first fragment.
            raised = raised || (f.text == QLatin1String("2") && f.pos.y() < html->fragments[0].pos.y());
        }
        QVERIFY(red);
        QVERIFY(raised);
        // The group header of the second group follows the first group's footer.
        QVERIFY(object(r, QStringLiteral("Group"), 1)->rect.top() > object(r, QStringLiteral("GroupSum"), 0)->rect.top());
        QVERIFY(r.errors.isEmpty());
    }

    // A detail band runs for every master row; its footer sums the rows of that master only; a
    // child band follows its parent.
    void detailAndChildBands()
    {
        ReportEngine engine;
        QVERIFY(engine.loadFromXml(page(fixture("detail"))));
        auto groups = std::make_shared<ReportDataTable>();
        groups->fields = {QStringLiteral("Имя")};
        // Two master rows, each followed by the same three detail rows.
        groups->rows = {{QStringLiteral("Первая")}, {QStringLiteral("Вторая")}};
        engine.attachDataset(QStringLiteral("Группы"), groups);
        engine.attachDataset(QStringLiteral("Оборудование"), lines(3));
        const PreparedReport r = engine.prepare();
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join(QLatin1Char('\n'))));
        QCOMPARE(texts(r, QStringLiteral("Group")), (QStringList{"Первая", "Вторая"}));
        QCOMPARE(texts(r, QStringLiteral("UnderText")), (QStringList{"после Первая", "после Вторая"}));
        // 2 masters × 3 details = 6 items.
        QCOMPARE(texts(r, QStringLiteral("Item")).size(), 6);
        // The fourth item is the first under the second master; numbering starts over at 1 for
        // each master.
        QCOMPARE(texts(r, QStringLiteral("Item")).at(3), QStringLiteral("1. Изделие 1"));
        // Each footer sums only its own master's details: 100.5 + 201 + 301.5 = 603.
        QCOMPARE(texts(r, QStringLiteral("DetailSum")), (QStringList{"603 603", "603 603"}));
        // Order on the page: master, child, its details, their footer, then the next master.
        QVERIFY(object(r, QStringLiteral("UnderText"))->rect.top() > object(r, QStringLiteral("Group"))->rect.top());
        QVERIFY(object(r, QStringLiteral("Item"))->rect.top() > object(r, QStringLiteral("UnderText"))->rect.top());
        QVERIFY(object(r, QStringLiteral("Group"), 1)->rect.top() > object(r, QStringLiteral("DetailSum"))->rect.top());
    }

    void badExpressionPrintsItselfAndIsReportedOnce()
    {
        const QString bands = fixture("bad");
        ReportEngine engine;
        QVERIFY(engine.loadFromXml(page(bands)));
        engine.attachDataset(QStringLiteral("Оборудование"), lines(3));
        const PreparedReport r = engine.prepare();
        QCOMPARE(texts(r, QStringLiteral("Bad")).size(), 3);
        // The unknown field is printed as written, surrounding text included, in each of the three
        // rows.
        QCOMPARE(texts(r, QStringLiteral("Bad")).first(), QStringLiteral("до [Оборудование.\"Нет такого\"] после"));
        // Three failing rows still give one error, which names the missing field.
        QCOMPARE(r.errors.size(), 1);
        QVERIFY(r.errors.first().contains(QStringLiteral("Нет такого")));
    }

    void variablesAndCallbacks()
    {
        const QString bands = fixture("vars");
        ReportEngine engine;
        QVERIFY(engine.loadFromXml(page(bands)));
        // The function name is taken from the declaration text, so it reads "propis".
        engine.addFunction({QStringLiteral("function propis(S: variant): string"), QStringLiteral("=ОСОБЫЕ="), {}});
        QCOMPARE(engine.functions().first().name(), QStringLiteral("propis"));
        // Every call of a script function goes to this callback, which returns the name, a colon
        // and the first argument, giving "propis:1234".
        engine.setFunctionCallback([](const QString &name, const QVariantList &args) -> std::optional<QVariant> {
            return name + QLatin1Char(':') + reportformat::toText(args.value(0));
        });
        // Supplies "Номер"; any other name returns nullopt and is left to the engine.
        engine.setValueCallback([](const QString &name) -> std::optional<QVariant> {
            if (name == QStringLiteral("Номер"))
                return QStringLiteral("15/0321");
            return std::nullopt;
        });
        const PreparedReport r = engine.prepare();
        QCOMPARE(texts(r, QStringLiteral("Vars")), QStringList{QStringLiteral("ООО Ромашка № 15/0321 propis:1234")});
        // The expected text is built from the current date, so it changes with the day the test
        // runs.
        QCOMPARE(texts(r, QStringLiteral("Today")),
                 QStringList{QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" 02")});
    }

    // A picture kept in the template itself, fitted into its box keeping its proportions.
    void embeddedPicture()
    {
        // A 40 × 20 red picture saved as PNG and embedded in the template with fr3::pictureProp.
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QString band = QStringLiteral(
            "<TfrxReportTitle Name=\"T\" Top=\"0\" Height=\"100\" Width=\"700\">"
            "<TfrxPictureView Name=\"Logo\" Left=\"10\" Width=\"100\" Height=\"100\" Center=\"True\" "
            "HightQuality=\"True\" Picture.PropData=\"%1\"/></TfrxReportTitle>")
                                 .arg(fr3::pictureProp(png));
        ReportEngine engine;
        QVERIFY(engine.loadFromXml(page(band)));
        const PreparedReport r = engine.prepare();
        const PreparedObject *logo = object(r, QStringLiteral("Logo"));
        QVERIFY(logo);
        QCOMPARE(logo->image.size(), QSize(40, 20));
        // 40 × 20 fitted into 100 × 100 with its proportions kept becomes 100 × 50.
        QCOMPARE(logo->rect.size(), QSizeF(100, 50));
        // Centered vertically: (100 - 50) / 2 = 25 px below the band's top at the margin.
        QCOMPARE(logo->rect.top(), 10 * fr3::PixelsPerMm + 25);
        // The attribute is written back with the same spelling it was read with.
        QVERIFY(engine.report().toXml().contains("HightQuality=\"True\""));
    }

    // Work handed to other threads comes back by its index, each result where it belongs; what
    // no thread has started yet the caller runs itself, so none at all is enough.
    void backgroundTasks()
    {
        // With zero threads, tasks run on the caller when their result is asked for.
        BackgroundTasks<int> none(0);
        const int first = none.add([] { return 1; });
        const int second = none.add([] { return 2; });
        // The second task is taken before the first, and the first's result can then be read
        // twice.
        QCOMPARE(none.take(second), 2);
        QCOMPARE(none.result(first), 1);
        QCOMPARE(none.result(first), 1);

        // Atomic because tasks may run on pool threads.
        std::atomic<int> ran = 0;
        {
            BackgroundTasks<int> two(2);
            QList<int> index;
            for (int i = 0; i < 200; ++i)
                index.append(two.add([i, &ran] {
                    ++ran;
                    return i * i;
                }));
            // Results are taken in reverse order of adding, and each must match its own index.
            for (int i = 199; i >= 0; --i)
                QCOMPARE(two.take(index[i]), i * i);
        }
        // Checked after the scope closes. Exactly 200 means each task ran once, whether on a
        // thread or on the caller.
        QCOMPARE(ran.load(), 200);
    }

    // Pictures named by a field are decoded aside and put in at the end: each fitted into its
    // own row's box, one that cannot be decoded left out, and the page count printed after it
    // still where it belongs.
    void fieldPicturesDecodedAside()
    {
        const QString band = QStringLiteral(
            "<TfrxMasterData Name=\"MasterData1\" Top=\"120\" Height=\"40\" Width=\"718\" DataSetName=\"Оборудование\">"
            "<TfrxPictureView Name=\"Picture\" Left=\"10\" Width=\"60\" Height=\"40\" Center=\"True\" "
            "DataSetName=\"Оборудование\" DataField=\"Тип\"/>"
            "<TfrxMemoView Name=\"Count\" Left=\"100\" Width=\"200\" Height=\"20\" Text=\"[Page#] из [TotalPages#]\"/>"
            "</TfrxMasterData>");
        ReportEngine engine;
        QVERIFY(engine.loadFromXml(page(band)));
        // 30 rows of each type, so 30 pictures are decoded and 30 fail.
        engine.attachDataset(QStringLiteral("Оборудование"), lines(60)); // half "Оборудование", half "Опции"
        QStringList asked;
        // Called once per distinct picture name, which the two entries checked below confirm. It
        // returns a function that is decoded aside; an empty QImage stands for a picture that
        // cannot be decoded.
        engine.setPictureProvider([&](const QString &name, const QSize &) -> std::function<QImage()> {
            asked.append(name);
            return [name] {
                if (name == QStringLiteral("Опции"))
                    return QImage(); // damaged
                QImage image(40, 20, QImage::Format_RGB32);
                image.fill(Qt::red);
                return image;
            };
        });
        const PreparedReport r = engine.prepare();
        QCOMPARE(asked, (QStringList{QStringLiteral("Оборудование"), QStringLiteral("Опции")}));
        // 60 rows of 40 px fill 3 pages.
        QCOMPARE(r.pages.size(), 3);
        int pictures = 0, counts = 0;
        for (int p = 0; p < r.pages.size(); ++p) {
            const QList<PreparedObject> &objects = r.pages[p].objects;
            for (qsizetype i = 0; i < objects.size(); ++i) {
                const PreparedObject &o = objects[i];
                if (o.name == QLatin1String("Count")) {
                    ++counts;
                    // Each row's count shows its own page and the final total of 3, filled in
                    // after the pictures.
                    QCOMPARE(o.text, QStringLiteral("%1 из 3").arg(p + 1));
                    continue;
                }
                QCOMPARE(o.name, QStringLiteral("Picture"));
                // Pictures that failed to decode are left out, so every picture found here has an
                // image.
                QVERIFY(!o.image.isNull());
                ++pictures;
                // 40 x 20 kept in proportion in 60 x 40: 60 x 30, 5 px down in its row.
                const PreparedObject &row = objects.at(i + 1);
                // 40 × 20 fitted into 60 × 40 becomes 60 × 30, centered 5 px down and 10 px in
                // from the left margin.
                QCOMPARE(o.rect, QRectF(10 * fr3::PixelsPerMm + 10, row.rect.top() + 5, 60, 30));
            }
        }
        // 30 pictures from the first type, none from the second, and one count per row.
        QCOMPARE(pictures, 30);
        QCOMPARE(counts, 60);
    }
};

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
