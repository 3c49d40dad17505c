/*
 * Tests TData, which fills report templates with a project's data: each test builds a project and
 * its equipment lines with makeProject, selects it with setInputs, renders template XML from
 * fixtures and compares the texts of named objects on the prepared pages. texts and pageOf search
 * those pages by object name. Template functions are called without any database, proposed
 * parameters are checked against what reaches the text, and the built-in seed template is exported
 * to PDF and read back with the external pdftotext tool. The last test renders the demo database's
 * templates.
 */
#include "filestore.h"
#include "fixtures.h"
#include "pdfexport.h"
#include "reportdata.h"
#include "testdb.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A project of n lines for "ГБУЗ Больница" by manager petrov; the first three lines are an EUR,
// a USD and a RUB line whose document prices are easy to check by hand.
int makeProject(TfrmUniversal &db, int n, const QString &picture = {})
{
    // The user whose full name equals the project's owner_manager, which is where the heads
    // dataset gets the manager's contacts.
    db.execute(QStringLiteral("INSERT INTO `orv_users` (`username`,`user_fio`,`email`,`phone_1`) VALUES "
                              "('petrov','Петров Пётр Петрович','petrov@example.ru','+7 812 000-00-01')"));
    // The customer whose short name equals the project's owner_customer.
    db.execute(QStringLiteral("INSERT INTO `orv_customers` (`name`,`name_uri`,`inn`,`user_fio`) VALUES "
                              "('Больница','ГБУЗ \"Городская больница № 1\"','7801234567','Сидоров Иван Ильич')"));
    // Rates of 90 for USD and 100 for EUR; the worked prices in the tests depend on them.
    db.execute(QStringLiteral(
        "INSERT INTO `orv_projects` (`name`,`owner_customer`,`owner_customer_jur`,`owner_manager`,`cursUSD`,`cursEUR`,"
        "`payment_how`,`desc`) VALUES ('T-1','Больница','ГБУЗ \"Городская больница № 1\"','Петров Пётр Петрович',"
        "90,100,'100% предоплата','Оснащение операционной')"));
    // MySQL returns the auto-increment key of the last insert made on this connection.
    const int project = db.scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
    // One line's values: its name and currency, then price, count, sale discount and purchase
    // discount.
    struct L
    {
        const char *name, *valuta;
        double price, count, sale, buy;
    };
    const QList<L> first = {{"Стерилизатор", "EUR", 10, 3, 5, 20}, {"Монитор", "USD", 100, 1, 0, 10},
                            {"Монтаж", "RUB", 1000, 2, 10, 0}};
    for (int i = 0; i < n; ++i) {
        // Lines after the third are RUB, count 1, with no discounts and price 10 + i; for example,
        // i = 3 gives 13.
        const L l = i < 3 ? first[i] : L{"Расходник", "RUB", 10.0 + i, 1, 0, 0};
        const QString name = i < 3 ? QString::fromUtf8(l.name) : QStringLiteral("Расходник %1").arg(i + 1);
        // Named placeholders are bound from the map that follows; orderby is i + 1, so lines print
        // in insertion order.
        db.execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`orderby`,`name`,`article`,`valuta`,"
                                  "`price`,`count`,`salediscount`,`buydiscount`,`details`,`imagepath`) VALUES "
                                  "(:p,:o,:n,:a,:v,:price,:c,:s,:b,:d,:img)"),
                   {{QStringLiteral("p"), project}, {QStringLiteral("o"), i + 1}, {QStringLiteral("n"), name},
                    {QStringLiteral("a"), QStringLiteral("A-%1").arg(i + 1)}, {QStringLiteral("v"), QString::fromUtf8(l.valuta)},
                    {QStringLiteral("price"), l.price}, {QStringLiteral("c"), l.count}, {QStringLiteral("s"), l.sale},
                    {QStringLiteral("b"), l.buy}, {QStringLiteral("d"), QStringLiteral("Характеристики %1").arg(i + 1)},
                    {QStringLiteral("img"), picture.isEmpty() ? QVariant() : QVariant(picture)}});
    }
    return project;
}

// Selects the project by its name, checks that it resolves to the inserted key, and sets a RUB
// output currency, a factor of 1.02 and no rounding.
void setInputs(TData &data, int project)
{
    QString error;
    QVERIFY2(data.setProject(QStringLiteral("T-1"), &error), qPrintable(error));
    QCOMPARE(data.Project_no, project);
    data.valutafinal = QStringLiteral("RUB");
    data.koef = 1.02;
    data.RoundPrice = false;
}

// Text of every prepared object with this name, in page order and then object order.
QStringList texts(const PreparedReport &r, const QString &name)
{
    QStringList out;
    for (const PreparedPage &p : r.pages)
        for (const PreparedObject &o : p.objects)
            if (o.name == name)
                out.append(o.text);
    return out;
}

// 1-based number of the first page holding an object with this name whose text contains the given
// text; 0 when there is none.
int pageOf(const PreparedReport &r, const QString &name, const QString &text)
{
    for (int p = 0; p < r.pages.size(); ++p)
        for (const PreparedObject &o : r.pages[p].objects)
            if (o.name == name && o.text.contains(text))
                return p + 1;
    return 0;
}

// Extracts one page's text from the PDF; "-" sends pdftotext's output to stdout.
QString pdfText(const QByteArray &pdf, int page)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("d.pdf")));
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    f.close();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                          QString::number(page), f.fileName(), QStringLiteral("-")});
    // Waits up to 30 s; if the tool is missing, the output is empty and the callers' checks fail.
    p.waitForFinished(30000);
    // Non-breaking spaces become plain spaces, so amounts such as "15 034,00" match literally.
    return QString::fromUtf8(p.readAllStandardOutput()).replace(QChar(0xA0), QLatin1Char(' '));
}

// The equipment band that is put into the page fixture's %1.
QString equipmentBand()
{
    return fixture("linefields");
}

} // namespace

class TestReportData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void threeLinesWithComputedFields()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        const int project = makeProject(t.db(), 3);
        TData data(t.db());
        setInputs(data, project);
        // The band is put into the page fixture before rendering.
        const auto r = data.render(fixture("linepage").arg(equipmentBand()).toUtf8());
        QVERIFY(r);
        // Any failed expression is listed here and shown in the failure message.
        QVERIFY2(r->errors.isEmpty(), qPrintable(r->errors.join(QLatin1Char('\n'))));
        // EUR 10 at 100 rubles +2 %: 1020; 5 % off: 969; bought 20 % off: profit (969 - 816) x 3.
        // USD 100 at 90 +2 %: 9180. RUB 1000, 10 % off, 2 pieces: 1800, no 2 %.
        QCOMPARE(texts(*r, QStringLiteral("Line")),
                 (QStringList{"1|Стерилизатор|EUR|1020|969|2907|459", "2|Монитор|USD|9180|9180|9180|918",
                              "3|Монтаж|RUB|1000|900|1800|-200"}));
        // SUM over the band equals the project's total as the project window computes it.
        const double total = 2907 + 9180 + 1800;
        QCOMPARE(texts(*r, QStringLiteral("Sum")), QStringList{QString::number(total)});
        QCOMPARE(texts(*r, QStringLiteral("Words")), QStringList{QStringLiteral("Тринадцать тысяч восемьсот восемьдесят семь руб.")});
        // The other three datasets, under their visible names (the customer's under its own).
        QCOMPARE(texts(*r, QStringLiteral("Heads")),
                 QStringList{QStringLiteral("Оснащение операционной / 100% предоплата / Петров Пётр Петрович / petrov@example.ru / "
                                            "ГБУЗ \"Городская больница № 1\" 7801234567 / Сидорова Ивана Ильича")});
    }

    void roundedRublesAndEdgeLine()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        const int project = makeProject(t.db(), 3);
        TData data(t.db());
        setInputs(data, project);
        // Overrides the rate loaded from the project, so the price becomes 10 × 90 × 1.02 = 918.
        data.cursEUR = 90;
        data.RoundPrice = true;
        const auto r = data.render(fixture("linepage").arg(equipmentBand()).toUtf8());
        QVERIFY(r);
        // A line in EUR at 90 with +2 %, price 10: 918.
        QCOMPARE(texts(*r, QStringLiteral("Line")).first(), QStringLiteral("1|Стерилизатор|EUR|918|872|2616|413,1"));
    }

    void onlyMappedFieldsAreSeen()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        const int project = makeProject(t.db(), 1);
        TData data(t.db());
        setInputs(data, project);
        // A band whose memo names a field that is not mapped in the dataset.
        const auto r = data.render(fixture("linepage").arg(QStringLiteral(
            "<TfrxMasterData Name=\"M\" Top=\"100\" Height=\"20\" Width=\"700\" DataSetName=\"Оборудование\">"
            "<TfrxMemoView Name=\"Raw\" Width=\"300\" Height=\"20\" Text=\"[&lt;Оборудование.&quot;rec_no&quot;&gt;]\"/>"
            "</TfrxMasterData>")).toUtf8());
        QVERIFY(r);
        // The unresolved expression is printed as it stands, brackets included.
        QCOMPARE(texts(*r, QStringLiteral("Raw")), QStringList{QStringLiteral("[<Оборудование.\"rec_no\">]")});
        // One error is reported for the unresolved field.
        QCOMPARE(r->errors.size(), 1);
    }

    void templateFunctions_data()
    {
        QTest::addColumn<QString>("valutafinal");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("message");
        // Call names are matched ignoring case and surrounding spaces (" Valuta "), and the output
        // currency chooses the word.
        QTest::newRow("valuta empty RUB") << "RUB" << "valuta" << "" << " руб." << "";
        QTest::newRow("valuta RUB") << "RUB" << " Valuta " << " 5 " << "5 рублей" << "";
        QTest::newRow("valuta USD") << "USD" << "valuta" << "5" << "5 usd" << "";
        QTest::newRow("valuta EUR") << "EUR" << "valuta" << "" << " euro" << "";
        QTest::newRow("propis trimmed") << "RUB" << "propis" << "21,50" << "Двадцать один" << "";
        QTest::newRow("propis not an amount") << "RUB" << "propis" << "abc" << "" << "";
        // Input that cannot be converted comes back unchanged together with the message err551;
        // "abc" instead gives an empty text and no message.
        QTest::newRow("propis negative") << "RUB" << "propis" << "-5" << "-5" << "err551";
        QTest::newRow("longdate") << "RUB" << "longdate" << "01.01.2020" << "1 Января 2020" << "";
        QTest::newRow("longdate no date") << "RUB" << "longdate" << "вчера" << "вчера" << "err551";
        QTest::newRow("fio") << "RUB" << "FIO" << "Иванов Иван Иванович" << "Иванов И.И." << "";
        QTest::newRow("padeg") << "RUB" << "padeg" << "Иванов Иван Иванович" << "Иванову Ивану Ивановичу" << "";
        QTest::newRow("padegot") << "RUB" << "padegot" << "Петрова Анна Сергеевна" << "Петровой Анны Сергеевны" << "";
        QTest::newRow("other name") << "RUB" << "other" << " x " << "x" << "";
    }
    void templateFunctions()
    {
        QFETCH(QString, valutafinal);
        QFETCH(QString, call);
        QFETCH(QString, arg);
        QFETCH(QString, result);
        QFETCH(QString, message);
        // Never connected: these functions read no data, and no project is selected.
        TfrmUniversal db(QStringLiteral("unused"));
        TData data(db);
        data.valutafinal = valutafinal;
        QCOMPARE(data.callFunction(call, {arg}).toString(), result);
        // The messages collected during the call, compared against the row's message.
        QCOMPARE(data.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    // The parameters as the dialog proposes them reach the text: the quoted literal as its text,
    // the number as the next outgoing number, the date as today.
    void variablesReachTheText()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        const int project = makeProject(t.db(), 1);
        TData data(t.db());
        setInputs(data, project);
        const QByteArray xml = fixture("linepage").arg(fixture("varsband")).toUtf8();
        // A fixed date keeps the proposed values deterministic.
        const QDate today(2024, 1, 15);
        // Fills VarNames and VarValues from the template's variables, in the order they appear
        // there.
        data.proposeParameters(*Report::fromXml(xml), today);
        QCOMPARE(data.VarNames, (QStringList{"Номер", "Дата", "Компания"}));
        QCOMPARE(data.VarValues, (QStringList{"1/0124", "15.01.2024", "ООО 'Ромашка'"}));
        auto r = data.render(xml);
        QCOMPARE(texts(*r, QStringLiteral("Vars")), QStringList{QStringLiteral("ООО 'Ромашка' № 1/0124 от 15 Января 2024")});
        // A lower-case name still changes "Номер", so the name lookup ignores case.
        data.setParameter(QStringLiteral("номер"), QStringLiteral("7/0124"));
        r = data.render(xml);
        QCOMPARE(texts(*r, QStringLiteral("Vars")), QStringList{QStringLiteral("ООО 'Ромашка' № 7/0124 от 15 Января 2024")});
    }

    // What the user types (in the dialog or with --var) prints as typed, quotes and all.
    void typedValuesPrintAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("two quotes") << "''";
        QTest::newRow("quoted name") << "'ООО Ромашка'";
        QTest::newRow("doubled quotes") << "'ООО ''Ромашка'''";
        QTest::newRow("plain") << "ООО Ромашка";
    }
    void typedValuesPrintAsTyped()
    {
        QFETCH(QString, typed);
        TestDatabase t;
        REQUIRE_DB(t);
        TData data(t.db());
        const QByteArray xml = fixture("linepage").arg(fixture("varsband")).toUtf8();
        // Given in a different order than proposeParameters produces, so values are found by name,
        // not position.
        data.VarNames = QStringList{QStringLiteral("Компания"), QStringLiteral("Номер"), QStringLiteral("Дата")};
        data.VarValues = QStringList{typed, QStringLiteral("7/0124"), QStringLiteral("15.01.2024")};
        const auto r = data.render(xml);
        QVERIFY(r);
        // The typed text is printed without stripping or collapsing quotes.
        QCOMPARE(texts(*r, QStringLiteral("Vars")), QStringList{typed + QStringLiteral(" № 7/0124 от 15 Января 2024")});
    }

    // The seed offer with pictures, exported to PDF and read back by poppler: the customer on the
    // first page, each line on the page the engine put it, the total and the words on the last.
    void seedOfferAsPdf()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        // A 200 × 120 solid image, PNG-encoded in memory.
        QImage picture(200, 120, QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 200));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        FileStore store(t.db());
        // Stored once; all 40 lines refer to it by this name.
        const QString pictureName = store.FileStreamSaveToFB(png, QStringLiteral(".png")).valueOr({});
        QVERIFY(!pictureName.isEmpty());
        const int project = makeProject(t.db(), 40, pictureName);
        TData data(t.db());
        setInputs(data, project);
        const QByteArray seed = TData::seedTemplate();
        // The seed template must contain this object name.
        QVERIFY(seed.contains("KP_podpis"));
        data.proposeParameters(*Report::fromXml(seed));
        const auto r = data.render(seed);
        QVERIFY(r);
        QVERIFY2(r->errors.isEmpty(), qPrintable(r->errors.join(QLatin1Char('\n'))));
        // 40 lines do not fit on two pages.
        QVERIFY(r->pages.size() >= 3);
        // Counts only picture objects whose image was actually loaded; one per line gives 40.
        int pictures = 0;
        for (const PreparedPage &p : r->pages)
            for (const PreparedObject &o : p.objects)
                if (o.kind == PreparedObject::Picture && !o.image.isNull())
                    ++pictures;
        QCOMPARE(pictures, 40);

        const QByteArray pdf = exportPdf(*r);
        // The exporter's PDF header.
        QVERIFY(pdf.startsWith("%PDF-1.6"));
        const int last = int(r->pages.size());
        QVERIFY(pdfText(pdf, 1).contains(QStringLiteral("ГБУЗ \"Городская больница № 1\"")));
        // pageOf gives the page the engine placed each line on, and that same PDF page must show
        // the line.
        for (const QString &line : {QStringLiteral("Стерилизатор"), QStringLiteral("Расходник 20"), QStringLiteral("Расходник 40")}) {
            const int page = pageOf(*r, QStringLiteral("LineName"), line);
            QVERIFY(page > 0);
            QVERIFY2(pdfText(pdf, page).contains(line), qPrintable(line));
        }
        QVERIFY(pageOf(*r, QStringLiteral("LineName"), QStringLiteral("Расходник 40")) > 1);
        // 13887 for the first three lines plus the sum of 10 + i for i from 3 to 39: 370 + 777 =
        // 15034.
        double total = 2907 + 9180 + 1800;
        for (int i = 3; i < 40; ++i)
            total += 10 + i;
        const QString lastPage = pdfText(pdf, last);
        QVERIFY2(lastPage.contains(QStringLiteral("15 034,00")), qPrintable(lastPage));
        QCOMPARE(total, 15034.0);
        QVERIFY(lastPage.contains(QStringLiteral("Пятнадцать тысяч тридцать четыре руб. 00 коп.")));
        // The last page's footer gives the same number for the page and for the page count.
        QVERIFY(lastPage.contains(QStringLiteral("Страница %1 из %1").arg(last)));
        // The words appear only on the last page.
        QVERIFY(!pdfText(pdf, 1).contains(QStringLiteral("Пятнадцать тысяч")));
    }

    // A company's first offer: its own title, the amount in words to the kopeck of the total shown,
    // and a footer whose every line fits it (the e-mail never broken).
    static void checkOffer(const PreparedReport &r)
    {
        QCOMPARE(texts(r, QStringLiteral("Title")), QStringList{QStringLiteral("Коммерческое предложение")});
        const QString total = texts(r, QStringLiteral("Total")).value(0);
        QVERIFY2(total.contains(QLatin1Char(',')), qPrintable(total));
        const QString words = texts(r, QStringLiteral("TotalWords")).value(0);
        QVERIFY2(words.endsWith(QStringLiteral(" руб. ") + total.right(2) + QStringLiteral(" коп.")), qPrintable(words + " / " + total));
        int footers = 0;
        for (const PreparedPage &p : r.pages)
            for (const PreparedObject &o : p.objects) {
                if (o.name != QStringLiteral("KP_footer"))
                    continue;
                ++footers;
                QString lastLine;
                double lastY = -1;
                for (const TextFragment &f : o.fragments) {
                    // Each fragment must start inside the footer's rectangle.
                    QVERIFY(f.pos.y() < o.rect.height());
                    // A new y starts a new line, which assumes fragments arrive in line order.
                    if (f.pos.y() != lastY)
                        lastLine.clear();
                    lastY = f.pos.y();
                    lastLine += f.text;
                }
                QVERIFY2(lastLine.contains(QStringLiteral("+7 (812) 336-41-00 · info@szmk-med.ru")), qPrintable(lastLine));
            }
        QCOMPARE(footers, int(r.pages.size()));
    }

    // The demo database's three templates render its projects without a failed expression.
    void demoTemplates()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        // Loads the demo script, which supplies the project and the three templates.
        QVERIFY(t.loadScript(QStringLiteral("db/demo.sql")));
        TData data(t.db());
        QString error;
        QVERIFY2(data.setProject(QStringLiteral("12-ИВ"), &error), qPrintable(error));
        for (const QString &name : {QStringLiteral("Коммерческое предложение"), QStringLiteral("Договор"), QStringLiteral("Спецификация")}) {
            // The stored definition of a template found by its name; it is false for an unknown
            // name.
            const auto definition = data.templateDefinition(name);
            QVERIFY2(definition, qPrintable(name));
            // Proposes parameters first, as the dialog would, so variables are filled before
            // rendering.
            data.proposeParameters(*Report::fromXml(*definition));
            const auto r = data.render(*definition);
            QVERIFY(r);
            QVERIFY2(r->errors.isEmpty(), qPrintable(name + QLatin1Char(':') + r->errors.join(QLatin1Char('\n'))));
            QVERIFY(!r->pages.isEmpty());
            if (name == QStringLiteral("Коммерческое предложение"))
                checkOffer(*r);
        }
        QVERIFY(!data.templateDefinition(QStringLiteral("Нет такого")));
        // None of the renders or lookups above left a message.
        QVERIFY(data.messages().isEmpty());
    }
};

// QTEST_MAIN builds a GUI-capable application object when the GUI module is linked, unlike the
// GUI-less main of the document tests.
QTEST_MAIN(TestReportData)
#include "tst_reportdata.moc"
