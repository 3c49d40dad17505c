/*
 * Tests the offer versions kept with each generated document: comparing two versions row by row
 * and field by field, writing a version with a document's files and reading it back, matching the
 * version a rendering priced, refusing a document whose version cannot be written, keeping the
 * statement count fixed as lines grow, putting lines back from a version, and the upgrade step
 * that packs older per-line rows. The free helpers build versions from text fixtures, so the
 * comparison test needs no database, while every other test gets a fresh TestDatabase in init.
 * makeProject, current and makeDocument form a chain: insert a project with its lines, read its
 * current version at fixed rates, then register a document that carries that version.
 */
#include "auditlog.h"
#include "frmuniversal.h"
#include "offerversions.h"
#include "projectdocuments.h"
#include "reportdata.h"
#include "schemaupgrade.h"
#include "statementcount.h"
#include "testdb.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// A line of a fixture: "article|manufacturer|count|price|discount", price in rubles.
VersionLine line(const QString &spec)
{
    // Missing fields read as empty through value(), so a four-field spec has an empty discount,
    // and a sixth field is used only as a name.
    const QStringList f = spec.split(QLatin1Char('|'));
    VersionLine l;
    l.article = f.value(0);
    l.developer = f.value(1);
    // The name comes from the article, or from the sixth field when the article is empty, so lines
    // without an article stay apart by name.
    l.name = QStringLiteral("Изделие ") + (l.article.isEmpty() ? f.value(5) : l.article);
    l.count = f.value(2);
    l.price = f.value(3);
    l.salediscount = f.value(4);
    // Versions built here are in rubles; makeProject writes its lines as USD instead.
    l.valuta = QStringLiteral("RUB");
    return l;
}

// A version priced as a document prints it, in rubles.
OfferVersion version(const QStringList &specs)
{
    OfferVersion v;
    PricingOptions o;
    // No rounding and a coefficient of 1, so the priced values follow straight from the fixture
    // figures.
    o.roundPrice = false;
    o.koef = 1;
    for (const QString &s : specs) {
        VersionLine l = line(s);
        // Positions count from 1 in the order of the specs.
        l.pos = int(v.lines.size()) + 1;
        // Prices the line the way a document line is priced, with no purchase discount; the
        // header's sale total adds up each line's total.
        const LineValues p = documentLine({Decimal::fromText(l.price), Decimal::fromText(l.salediscount), std::nullopt,
                                           Decimal::fromText(l.count), l.valuta},
                                          l.pos, o);
        l.price2 = p.price2;
        l.finalprice = p.finalprice;
        l.total = p.total;
        v.header.totalSale += p.total;
        v.lines.append(l);
    }
    return v;
}

// The comparison as one line of text: each row its kind (= same, ~ changed, + added, - removed)
// and article, a changed row with the titles of its fields.
QString summary(const VersionComparison &c, const OfferVersion &a, const OfferVersion &b)
{
    QStringList out;
    for (const LineDiff &d : c.rows) {
        // A row takes its line from the newer version when it has one there; a removed row points
        // only into the older version.
        const VersionLine &l = d.after >= 0 ? b.lines[d.after] : a.lines[d.before];
        // An article is shown with its manufacturer after a slash; without an article, the built
        // name is shown.
        const QString name = l.article.isEmpty() ? l.name : l.article + (l.developer.isEmpty() ? QString() : QLatin1Char('/') + l.developer);
        // The kind's numeric value indexes "=+-~", so the enum order must be same, added, removed,
        // changed.
        QString row = QStringLiteral("=+-~").at(int(d.kind)) + name;
        if (d.kind == LineDiff::Changed) {
            QStringList fields;
            for (LineField f : d.changed)
                fields << lineFieldTitle(f);
            row += QLatin1Char('(') + fields.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        out << row;
    }
    return out.join(QLatin1Char(' '));
}

// Reads a single-value query as an int; a NULL or failed result reads as 0.
int count(TfrmUniversal &db, const QString &sql) { return db.scalar(sql).toInt(); }

} // namespace

class TestOfferVersions : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    TfrmUniversal &db() { return t->db(); }

    // A project with lines "article|manufacturer|count|price|discount"; its key.
    int makeProject(const QStringList &lines)
    {
        // These rates are the ones current() prices with, so a version read back is priced as the
        // project row states.
        db().execute(QStringLiteral("INSERT INTO `orv_projects` (`name`,`cursUSD`,`cursEUR`,`payment_how`,`owner_customer`) "
                                    "VALUES ('1-ТЕСТ',90.5,99.25,'100% предоплата','Клиника')"));
        // The new project's key is the last insert id on this connection.
        const int project = db().scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
        int order = 0;
        for (const QString &spec : lines) {
            const VersionLine l = line(spec);
            // Every line goes in as USD, with "характеристики" in details, a column the version
            // does not hold; orderby follows the spec order from 1.
            const bool ok = db().execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`orderby`,`article`,"
                                                        "`developer`,`name`,`count`,`price`,`valuta`,`salediscount`,`details`) "
                                                        "VALUES (:p,:o,:a,:d,:n,:c,:price,'USD',:s,'характеристики')"),
                                         {{QStringLiteral("p"), project}, {QStringLiteral("o"), ++order},
                                          {QStringLiteral("a"), l.article}, {QStringLiteral("d"), l.developer},
                                          {QStringLiteral("n"), l.name}, {QStringLiteral("c"), l.count},
                                          {QStringLiteral("price"), l.price}, {QStringLiteral("s"), l.salediscount}}) == 1;
            // A failed insert only warns, so the test goes on and fails on the values it checks.
            if (!ok)
                qWarning() << db().lastError();
        }
        return project;
    }

    OfferVersion current(int project)
    {
        // Same USD and EUR rates as the project row, coefficient 1 and no rounding, so 1234.56 USD
        // is priced at 1234.56 × 90.5 = 111727.68.
        PricingOptions o;
        o.cursUSD = Decimal::fromText(u"90.5").value();
        o.cursEUR = Decimal::fromText(u"99.25").value();
        o.koef = 1;
        o.roundPrice = false;
        const StoreResult<OfferVersion> v = readCurrentVersion(db(), project, o);
        if (!v)
            qWarning() << v.errorText();
        // A failed read warns and gives an empty version.
        return v.valueOr({});
    }

    // A document of the project in the given formats with its version; the first file's key, 0 on failure.
    StoreResult<DocumentRegistration> makeDocument(int project, const OfferVersion &v, const QStringList &formats = {QStringLiteral("pdf")})
    {
        QList<GeneratedFile> files;
        for (const QString &ext : formats)
            files.append({ext.toUtf8() + QByteArray::number(QRandomGenerator::global()->generate()), ext});
        // Every document gets kind "КП", the typed number "7/0124" and the same fixed date, and
        // carries the version it is given.
        return registerGeneratedDocument(db(), project, files, QStringLiteral("КП"),
                                         {DocumentNumber::Source::Typed, 7, QStringLiteral("7/0124")}, QDate(2024, 1, 15), &v);
    }

private Q_SLOTS:
    void init()
    {
        // Only comparison works purely on in-memory versions; every other test gets its own
        // database.
        if (QByteArray(QTest::currentTestFunction()) == "comparison")
            return;
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
    }
    void cleanup() { t.reset(); }

    void comparison_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("rows");
        // The baseline is three lines: A and B from one manufacturer, C from another.
        const QStringList abc{"A|X|1|100|0", "B|X|2|50|0", "C|Y|1|10|0"};
        QTest::newRow("unchanged") << abc << abc << "=A/X =B/X =C/Y";
        // A discount on B changes its discount, its discounted price and its total, listed in
        // field order.
        QTest::newRow("a discount") << abc << QStringList{"A|X|1|100|0", "B|X|2|50|10", "C|Y|1|10|0"}
                                    << "=A/X ~B/X(Скидка, %,Цена со скидкой,Итого) =C/Y";
        // A new count changes only the count and the total; the price stays.
        QTest::newRow("a count") << abc << QStringList{"A|X|3|100|0", "B|X|2|50|0", "C|Y|1|10|0"}
                                 << "~A/X(Кол-во,Итого) =B/X =C/Y";
        QTest::newRow("dropped in the middle") << abc << QStringList{"A|X|1|100|0", "C|Y|1|10|0"} << "=A/X -B/X =C/Y";
        QTest::newRow("dropped first and last") << abc << QStringList{"B|X|2|50|0"} << "-A/X =B/X -C/Y";
        QTest::newRow("added") << abc << QStringList{"A|X|1|100|0", "D|X|1|5|0", "B|X|2|50|0", "C|Y|1|10|0"}
                               << "=A/X +D/X =B/X =C/Y";
        // Pairing ignores order, so the moved C is still the same line.
        QTest::newRow("moved is no change") << abc << QStringList{"C|Y|1|10|0", "A|X|1|100|0", "B|X|2|50|0"}
                                            << "=C/Y =A/X =B/X";
        // The same article with another manufacturer is an added line plus the old one removed;
        // the added row comes first, at its place in the newer version.
        QTest::newRow("another manufacturer is another item")
            << abc << QStringList{"A|Z|1|100|0", "B|X|2|50|0", "C|Y|1|10|0"} << "+A/Z -A/X =B/X =C/Y";
        // Repeated articles pair in order: the first with the first, the second newer line (count
        // 3) with the second older one (count 2) as a change, and the older third is left over as
        // removed.
        QTest::newRow("repeats pair in order") << QStringList{"A|X|1|100|0", "A|X|2|100|0", "A|X|3|100|0"}
                                               << QStringList{"A|X|1|100|0", "A|X|3|100|0"}
                                               << "=A/X ~A/X(Кол-во,Итого) -A/X";
        // Without articles, lines pair by name: Монтаж at 120 instead of 100 is a change in its
        // prices and total, and its move to the end is not a change.
        QTest::newRow("no article pairs by name") << QStringList{"|X|1|100|0|Монтаж", "|X|1|50|0|Доставка"}
                                                  << QStringList{"|X|1|50|0|Доставка", "|X|1|120|0|Монтаж"}
                                                  << "=Изделие Доставка ~Изделие Монтаж(Цена по базе,Цена,Цена со скидкой,Итого)";
        QTest::newRow("from nothing") << QStringList{} << QStringList{"A|X|1|100|0"} << "+A/X";
        QTest::newRow("to nothing") << QStringList{"A|X|1|100|0"} << QStringList{} << "-A/X";
        // Values equal as numbers count as equal, however they are written.
        QTest::newRow("same price written otherwise") << QStringList{"A|X|1|100.00|0"} << QStringList{"A|X|1|100|0.00"} << "=A/X";
    }
    void comparison()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QString, rows);
        const OfferVersion a = version(before), b = version(after);
        const VersionComparison c = compareVersions(a, b);
        QCOMPARE(summary(c, a, b), rows);
        // The counts the window and the question show agree with the rows.
        const auto rowsOf = [&c](LineDiff::Kind kind) {
            return int(std::count_if(c.rows.begin(), c.rows.end(), [kind](const LineDiff &d) { return d.kind == kind; }));
        };
        QCOMPARE(c.added, rowsOf(LineDiff::Added));
        QCOMPARE(c.removed, rowsOf(LineDiff::Removed));
        QCOMPARE(c.changed, rowsOf(LineDiff::Changed));
        // difference() is the newer total minus the older one.
        QCOMPARE(c.difference(), b.header.totalSale - a.header.totalSale);
    }

    void headerChangesAndTotals()
    {
        // The lines differ only by a 5% discount, so the total goes from 100 to 95.
        OfferVersion a = version({"A|X|1|100|0"}), b = version({"A|X|1|100|5"});
        a.header.cursUSD = Decimal::fromText(u"90.5").value();
        b.header.cursUSD = Decimal::fromText(u"91").value();
        a.header.paymentHow = QStringLiteral("100% предоплата");
        b.header.paymentHow = QStringLiteral("50% предоплата");
        b.header.customerJur = QStringLiteral("ООО «Клиника»");
        const VersionComparison c = compareVersions(a, b);
        // Three header fields differ: the USD rate, the payment terms and the legal name, which is
        // empty in the older version. They come in that order.
        QCOMPARE(c.header.size(), 3);
        QCOMPARE(c.header[0].title, QStringLiteral("Курс USD"));
        QCOMPARE(c.header[1], (FieldChange{QStringLiteral("Условия оплаты"), a.header.paymentHow, b.header.paymentHow}));
        QCOMPARE(c.header[2].after, b.header.customerJur);
        QCOMPARE(c.totalBefore, Decimal(100));
        QCOMPARE(c.totalAfter, Decimal(95));
        // 95 − 100 gives −5.
        QCOMPARE(c.difference(), Decimal(-5));
    }

    // The version is written with the document's rows, every format, and read back exactly.
    void versionKeptWithTheDocument()
    {
        // The second article holds an apostrophe, a backslash and double quotes, characters the
        // packed lines must keep as they are.
        const int project = makeProject({"A-1|Dräger|2|1234.56|7.5", "O'Brien \\ \"x\"|X|1|0.01|0"});
        // A name over two lines, with a tab: characters the packed lines must escape.
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_projecthardware` SET `name`='Монитор\\n\\tкомплект' WHERE `article`='A-1'")) == 1);
        const OfferVersion made = current(project);
        QCOMPARE(made.lines.size(), 2);
        QCOMPARE(made.lines[0].price2.toString(2), QStringLiteral("111727.68")); // 1234.56 × 90.5
        // Two formats make two files from one document, each with its own stored version row.
        const StoreResult<DocumentRegistration> doc = makeDocument(project, made, {"pdf", "docx"});
        QVERIFY2(doc, qPrintable(doc.errorText()));
        const StoreResult<QList<ProjectFile>> files = readProjectFiles(db(), project);
        QVERIFY(files);
        QCOMPARE(files->size(), 2);
        // Each file reads back the project, the header, the totals and both lines, equal to what
        // was written.
        for (const ProjectFile &f : *files) {
            QVERIFY(f.hasVersion);
            const StoreResult<OfferVersion> stored = readVersion(db(), f.rec_no);
            QVERIFY2(stored, qPrintable(stored.errorText()));
            QCOMPARE(stored->projectNo, project);
            QCOMPARE(stored->header.paymentHow, QStringLiteral("100% предоплата"));
            QCOMPARE(stored->header.totalSale, made.header.totalSale);
            QCOMPARE(stored->lines.size(), 2);
            QCOMPARE(stored->lines[1].article, made.lines[1].article);
            QCOMPARE(stored->lines[0].name, QStringLiteral("Монитор\n\tкомплект"));
            // A discount of 7.5 comes back written with two decimals.
            QCOMPARE(stored->lines[0].salediscount, QStringLiteral("7.50"));
            QVERIFY(compareVersions(made, *stored).linesEqual());
            QVERIFY(compareVersions(made, *stored).header.isEmpty());
        }
        // Deleting a file drops its version, and only its own.
        QVERIFY(deleteProjectFile(db(), files->at(0).rec_no));
        QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(*) FROM `orv_file_snapshots`")), 1);
        // The server reads the packed lines too.
        QCOMPARE(count(db(), QStringLiteral("SELECT JSON_LENGTH(UNCOMPRESS(`line_data`)) FROM `orv_file_snapshots`")), 2);
        // The packed lines are compressed JSON with one array per line; index 3 of the second
        // line's array holds its article.
        QCOMPARE(db().scalar(QStringLiteral("SELECT JSON_VALUE(UNCOMPRESS(`line_data`),'$[1][3]') FROM `orv_file_snapshots`")).toString(),
                 made.lines[1].article);
        // Damaged lines are an error in words, not a version without lines.
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_file_snapshots` SET `line_data`=CONCAT(LEFT(`line_data`,20),'x')")) == 1);
        // The line data was cut to 20 bytes plus one character and no longer unpacks, so the read
        // must fail.
        const StoreResult<OfferVersion> damaged = readVersion(db(), files->at(1).rec_no);
        QVERIFY(!damaged);
        QVERIFY2(damaged.errorText().contains(QStringLiteral("повреждены")), qPrintable(damaged.errorText()));
        // A file attached by hand has none.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_files` (`project_no`,`filename`) VALUES (%1,'x.pdf')").arg(project)) == 1);
        const int attached = db().scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
        // A file with no version reads as Conflict, not as an empty version.
        QCOMPARE(readVersion(db(), attached).status(), StoreStatus::Conflict);
    }

    // The document keeps the version of the rows its rendering read and priced: the same as a
    // separate read would give, to the kopeck, NULLs and odd values included.
    void versionFromTheRenderingsRows()
    {
        // The third line has no article and is named by its sixth field.
        const int project = makeProject({"A-1|Dräger|3|1234.56|7.5", "B|X|1|0.01|0", "|X|2|99.99|33.33|Монтаж"});
        // B gets EUR, modules, a system number, a purchase discount and a kind, so each of these
        // columns is compared below.
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_projecthardware` SET `valuta`='EUR',`modules`=2.5,`system_no`=4,"
                                            "`buydiscount`=12.5,`kinddesc`='Оборудование' WHERE `article`='B'")) == 1);
        // The condition covers an empty article stored as either NULL or ''; exactly one row must
        // match.
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_projecthardware` SET `count`=NULL,`valuta`='RUB' WHERE `article` IS NULL "
                                            "OR `article`=''")) == 1);
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_projects` SET `owner_customer_jur`='ООО «Клиника»' WHERE `rec_no`=%1")
                                 .arg(project)) == 1);
        // The rendering finds the project by its name.
        TData data(db());
        QString error;
        QVERIFY2(data.setProject(QStringLiteral("1-ТЕСТ"), &error), qPrintable(error));
        // A coefficient of 1.02 with rounding on, unlike current(); the separate read uses the
        // rendering's own pricingOptions, so both sides price alike.
        data.koef = 1.02;
        data.RoundPrice = true;
        OfferVersion kept;
        // render fills kept with the version of the rows it read and priced.
        QVERIFY2(data.render(TData::seedTemplate(), &error, &kept), qPrintable(error));
        const StoreResult<OfferVersion> read = readCurrentVersion(db(), project, data.pricingOptions());
        QVERIFY2(read, qPrintable(read.errorText()));
        QCOMPARE(kept.projectNo, project);
        QCOMPARE(kept.lines.size(), 3);
        QVERIFY(compareVersions(*read, kept).header.isEmpty());
        QCOMPARE(kept.header.customerJur, QStringLiteral("ООО «Клиника»"));
        QCOMPARE(kept.header.totalSale, read->header.totalSale);
        QCOMPARE(kept.header.totalPurchase, read->header.totalPurchase);
        // Lines are compared position by position: every text field, both keys, and the prices to
        // two decimals.
        for (qsizetype i = 0; i < kept.lines.size(); ++i) {
            const VersionLine &a = kept.lines[i], &b = read->lines[i];
            QCOMPARE(a.pos, b.pos);
            QCOMPARE(a.lineRecNo, b.lineRecNo);
            QCOMPARE(QStringList({a.article, a.name, a.developer, a.kinddesc, a.modules, a.count, a.price, a.valuta,
                                  a.buydiscount, a.salediscount, a.systemNo.toString(), a.orderby.toString()}),
                     QStringList({b.article, b.name, b.developer, b.kinddesc, b.modules, b.count, b.price, b.valuta,
                                  b.buydiscount, b.salediscount, b.systemNo.toString(), b.orderby.toString()}));
            // Checks NULL-ness apart from the text comparison above.
            QCOMPARE(a.systemNo.isNull(), b.systemNo.isNull());
            QCOMPARE(a.price2.toString(2), b.price2.toString(2));
            QCOMPARE(a.finalprice.toString(2), b.finalprice.toString(2));
            QCOMPARE(a.total.toString(2), b.total.toString(2));
        }
        QCOMPARE(kept.lines[1].modules, QStringLiteral("2.5"));
        // The NULL count reads as an empty text.
        QVERIFY(kept.lines[2].count.isEmpty());
        QVERIFY(makeDocument(project, kept));

        // A project gone by the time of the rendering gives no document rather than an empty version.
        QVERIFY(db().execute(QStringLiteral("DELETE FROM `orv_projects` WHERE `rec_no`=%1").arg(project)) == 1);
        // With the project row gone, render fails with an error saying the project was deleted.
        QVERIFY(!data.render(TData::seedTemplate(), &error, &kept));
        QVERIFY2(error.contains(QStringLiteral("проект удален")), qPrintable(error));
    }

    // When the version cannot be written, neither can the document.
    void versionOrNothing()
    {
        const int project = makeProject({"A|X|1|100|0", "B|X|1|100|0"});
        // A trigger makes every snapshot insert fail with the message "no versions".
        QVERIFY(db().execute(QStringLiteral("CREATE TRIGGER `refuse_version` BEFORE INSERT ON `orv_file_snapshots` "
                                            "FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='no versions'")) >= 0);
        const StoreResult<DocumentRegistration> doc = makeDocument(project, current(project), {"pdf", "docx"});
        QVERIFY(!doc);
        QVERIFY(doc.errorText().contains(QStringLiteral("no versions")));
        // Nothing of the document may remain: no project file, no stored file and no snapshot.
        QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(*) FROM `orv_files`")), 0);
        QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(*) FROM `files`")), 0);
        QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(*) FROM `orv_file_snapshots`")), 0);
    }

    // Workstations sit a round trip from the server: a longer offer costs no more statements.
    void statementsDoNotGrowWithTheLines()
    {
        QStringList few, many;
        for (int i = 0; i < 300; ++i)
            (i < 3 ? few : many) << QStringLiteral("A%1|X|1|%2|0").arg(i).arg(i + 1);
        many << few;
        const int small = makeProject(few), large = makeProject(many);
        // Counts round trips during registration only, since the version is read before the tally
        // starts; a failed registration gives -1.
        const auto cost = [this](int project) {
            const OfferVersion v = current(project);
            const StatementTally before = statementcount::tally();
            const StoreResult<DocumentRegistration> doc = makeDocument(project, v);
            return doc ? (statementcount::tally() - before).roundTrips() : -1;
        };
        const qint64 a = cost(small), b = cost(large);
        QVERIFY(a > 0);
        // Equal counts show that no statement is sent per line.
        QCOMPARE(b, a);
    }

    void linesPutBack()
    {
        const int project = makeProject({"A|X|1|100|0", "B|X|2|50|0", "C|Y|1|10|0"});
        const OfferVersion offered = current(project);
        QVERIFY(makeDocument(project, offered));
        // The document's file is the newest row.
        const int file = db().scalar(QStringLiteral("SELECT MAX(`rec_no`) FROM `orv_files`")).toInt();
        // Then a discount changes, a line goes and another comes.
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_projecthardware` SET `salediscount`=15 WHERE `article`='A'")) == 1);
        QVERIFY(db().execute(QStringLiteral("DELETE FROM `orv_projecthardware` WHERE `article`='B'")) == 1);
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`orderby`,`article`,`count`,`price`,"
                                            "`valuta`) VALUES (%1,9,'D',1,5,'USD')").arg(project)) == 1);
        // A's row key, kept to check that putting back updates this row rather than replacing it.
        const int keptLine = db().scalar(QStringLiteral("SELECT `rec_no` FROM `orv_projecthardware` WHERE `article`='A'")).toInt();
        const StoreResult<OfferVersion> stored = readVersion(db(), file);
        QVERIFY(stored);
        const OfferVersion now = current(project);
        const VersionComparison before = compareVersions(now, *stored);
        // A's discount, the removed B and the added D make three differences.
        QCOMPARE(before.added + before.removed + before.changed, 3);

        // Takes the lines as the user now sees them, the version to return to, and the text to log
        // as the action.
        const StoreResult<> put = restoreVersionLines(db(), now, *stored, QStringLiteral("Строки возвращены из версии 7/0124"));
        QVERIFY2(put, qPrintable(put.errorText()));
        // Afterwards the project's lines equal the version's lines.
        QVERIFY(compareVersions(current(project), *stored).linesEqual());
        // A paired line is the same row and keeps what the version does not hold.
        QCOMPARE(db().scalar(QStringLiteral("SELECT `details` FROM `orv_projecthardware` WHERE `rec_no`=%1").arg(keptLine)).toString(),
                 QStringLiteral("характеристики"));
        // Exactly one log entry on the project carries the given action.
        QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(*) FROM `orv_logs` WHERE `table`='orv_projects' AND `table_rec_no`=%1 "
                                            "AND `action`='Строки возвращены из версии 7/0124'").arg(project)),
                 1);
    }

    void putBackRefusedAfterAnotherChange()
    {
        const int project = makeProject({"A|X|1|100|0", "B|X|2|50|0"});
        const OfferVersion offered = current(project);
        // This change is part of what the user sees in `seen`.
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_projecthardware` SET `count`=5 WHERE `article`='A'")) == 1);
        const OfferVersion seen = current(project);
        // Another workstation changes a line after the user saw the comparison.
        auto other = t->secondConnection();
        // The second connection changes B after `seen` was read.
        QVERIFY(other->execute(QStringLiteral("UPDATE `orv_projecthardware` SET `salediscount`=3 WHERE `article`='B'")) == 1);
        // The lines no longer match `seen`, so putting back is refused as a conflict.
        const StoreResult<> put = restoreVersionLines(db(), seen, offered, QStringLiteral("Строки возвращены"));
        QCOMPARE(put.status(), StoreStatus::Conflict);
        // A keeps the count 5, so nothing was written.
        QCOMPARE(count(db(), QStringLiteral("SELECT `count` FROM `orv_projecthardware` WHERE `article`='A'")), 5);
        // A refused put-back leaves no log entry.
        QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(*) FROM `orv_logs` WHERE `action`='Строки возвращены'")), 0);
    }
    // Versions stored with a row per line before are packed by the upgrade's step and read back
    // exactly; the step run again over its own result loses nothing, and it stops, keeping the
    // rows, when a version would come out short.
    void upgradePacksEarlierVersions()
    {
        const int project = makeProject({"A-1|Dräger|3|1234.56|7.5", "O'Brien \\ \"x\"|X|1|0.01|0"});
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_projecthardware` SET `name`='Монитор\\n\\tкомплект',`modules`=2.5,"
                                            "`system_no`=4 WHERE `article`='A-1'")) == 1);
        const OfferVersion made = current(project);
        QVERIFY(makeDocument(project, made));
        const int file = db().scalar(QStringLiteral("SELECT MAX(`rec_no`) FROM `orv_files`")).toInt();
        // A document carrying an empty version, to check that it survives the step.
        QVERIFY(makeDocument(makeProject({}), current(makeProject({}))));
        const int empty = db().scalar(QStringLiteral("SELECT MAX(`rec_no`) FROM `orv_files`")).toInt();

        // The database as it was: the lines in a table of their own, none packed.
        QVERIFY(db().execute(QStringLiteral(
                    "CREATE TABLE `orv_file_snapshot_lines` (`file_rec_no` INT NOT NULL, `pos` INT NOT NULL, `system_no` INT NULL, "
                    "`orderby` INT NULL, `article` VARCHAR(200) NULL, `name` VARCHAR(1000) NULL, `developer` VARCHAR(200) NULL, "
                    "`comment` VARCHAR(1000) NULL, `kinddesc` VARCHAR(100) NULL, `modules` DECIMAL(4,1) NULL, `count` INT NULL, "
                    "`price` DECIMAL(15,2) NULL, `valuta` VARCHAR(3) NULL, `buydiscount` DECIMAL(9,2) NULL, "
                    "`salediscount` DECIMAL(9,2) NULL, `price2` DECIMAL(22,2) NULL, `finalprice` DECIMAL(22,2) NULL, "
                    "`total` DECIMAL(22,2) NULL, PRIMARY KEY (`file_rec_no`,`pos`))")) >= 0);
        // Empty texts are written as NULL.
        const auto orNull = [](const QString &v) { return v.isEmpty() ? QVariant() : QVariant(v); };
        // Only the first document's lines are copied into the old table; the empty version has
        // none.
        for (const VersionLine &l : made.lines)
            QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_file_snapshot_lines` VALUES (:f,:pos,:sys,:ord,:a,:n,:d,:c,:k,:m,"
                                                ":cnt,:p,:v,:b,:s,:p2,:fp,:t)"),
                                 {{QStringLiteral("f"), file}, {QStringLiteral("pos"), l.pos}, {QStringLiteral("sys"), l.systemNo},
                                  {QStringLiteral("ord"), l.orderby}, {QStringLiteral("a"), l.article}, {QStringLiteral("n"), l.name},
                                  {QStringLiteral("d"), l.developer}, {QStringLiteral("c"), orNull(l.comment)},
                                  {QStringLiteral("k"), orNull(l.kinddesc)}, {QStringLiteral("m"), orNull(l.modules)},
                                  {QStringLiteral("cnt"), orNull(l.count)}, {QStringLiteral("p"), orNull(l.price)},
                                  {QStringLiteral("v"), l.valuta}, {QStringLiteral("b"), orNull(l.buydiscount)},
                                  {QStringLiteral("s"), orNull(l.salediscount)}, {QStringLiteral("p2"), l.price2.toString(2)},
                                  {QStringLiteral("fp"), l.finalprice.toString(2)}, {QStringLiteral("t"), l.total.toString(2)}}) == 1);
        const QList<SchemaMigration> steps = schemaMigrations();
        // The step is found by its name; the test fails if no step has that name.
        const auto step = std::find_if(steps.begin(), steps.end(), [](const SchemaMigration &m) { return m.name == u"version_lines_packed"; });
        QVERIFY(step != steps.end());
        // The step as a login runs it: from the version before it, in the upgrade's strict mode.
        const auto runStep = [&]() -> QString {
            // Sets the schema number just below the step, so upgradeSchema runs from that step on;
            // a failed update returns the database error.
            if (db().execute(QStringLiteral("UPDATE `orv_schema` SET `version`=%1").arg(step->number - 1)) != 1)
                return db().lastError();
            const SchemaUpgradeResult r = upgradeSchema(db());
            // An empty text means the upgrade reported Upgraded; otherwise its message is
            // returned.
            return r.status == SchemaUpgradeResult::Status::Upgraded ? QString() : r.message;
        };
        // Whether the old per-line table still exists.
        const auto tableLeft = [&] {
            return count(db(), QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE `TABLE_SCHEMA`=DATABASE() "
                                              "AND `TABLE_NAME`='orv_file_snapshot_lines'"));
        };

        // A version that would come out short stops the step; its rows stay.
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_file_snapshots` SET `line_data`=COMPRESS('[]') WHERE `file_rec_no`=%1")
                                 .arg(file)) == 1);
        // The first file's packed lines are set to an empty list, so the result would come out
        // short; the step must report the lines as not moved.
        QVERIFY(runStep().contains(QStringLiteral("не перенесены")));
        // The old table stays in place.
        QCOMPARE(tableLeft(), 1);

        // Clears the packed lines of both snapshot rows, so the step has to rebuild them from the
        // old table.
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_file_snapshots` SET `line_data`=NULL")) == 2);
        // Runs twice: the second run works on the first run's result, with the old table already
        // gone.
        for (int run = 0; run < 2; ++run) {
            const QString failed = runStep();
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
            QCOMPARE(tableLeft(), 0);
            const StoreResult<OfferVersion> stored = readVersion(db(), file);
            QVERIFY2(stored, qPrintable(stored.errorText()));
            QCOMPARE(stored->lines.size(), 2);
            QVERIFY(compareVersions(made, *stored).linesEqual());
            const VersionLine &a = stored->lines[0];
            // The first line's values after packing: the empty purchase discount stays empty and
            // 7.5 reads as "7.50".
            QCOMPARE(QStringList({a.name, a.modules, a.count, a.price, a.salediscount, a.buydiscount, a.systemNo.toString(),
                                  a.orderby.toString(), a.price2.toString(2)}),
                     QStringList({QStringLiteral("Монитор\n\tкомплект"), QStringLiteral("2.5"), QStringLiteral("3"),
                                  QStringLiteral("1234.56"), QStringLiteral("7.50"), QString(), QStringLiteral("4"), QStringLiteral("1"),
                                  QStringLiteral("111727.68")}));
            QCOMPARE(stored->lines[1].article, made.lines[1].article);
            // The second line had no system number, and it stays NULL.
            QCOMPARE(stored->lines[1].systemNo.isNull(), true);
            const StoreResult<OfferVersion> none = readVersion(db(), empty);
            // The empty version reads back as a version with no lines, not as an error.
            QVERIFY(none && none->lines.isEmpty());
        }
    }
};

QTEST_MAIN(TestOfferVersions)
#include "tst_offerversions.moc"
