/*
 * Tests for editing report templates. A TemplateDocument is loaded from XML and changed through
 * its edit calls (bands, attributes, placement, removal, paste, variables). Its saved definition
 * is then checked in two ways: it is printed through a ReportEngine fed a small dataset, or it is
 * compared with a fresh parse of the starting bytes. Undo and redo are checked to return the tree,
 * and where nothing changed the stored bytes, exactly as they were. The design geometry helpers
 * for aligning, snapping, unit conversion and resizing are checked with hand-worked rectangles.
 */
#include "designgeometry.h"
#include "fixtures.h"
#include "reportedit.h"
#include "reportengine.h"
#include "templatedocument.h"
#include "testdb.h"

#include <QFile>
#include <QtTest>

namespace {

// A file that cannot be opened gives empty bytes, and loading empty bytes succeeds as the default
// template, so a test that needs a real file checks for emptiness itself.
QByteArray resource(const char *name)
{
    QFile f(TestDatabase::sourcePath(QStringLiteral("src/documents/resources/") + QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A page with the given bands, written as a designer saves it.
QByteArray page(const QString &bands)
{
    // The fixture has two placeholders: the first is filled with an empty string and the second
    // receives the band elements.
    return fixture("page").arg(QString(), bands).toUtf8();
}

// Every band gets Width 718; for example band("TfrxHeader", "H", 40) gives <TfrxHeader Name="H"
// Top="40" Height="20" Width="718"/>, the first arg filling %1 and %2, then Top and Height.
QString band(const char *type, const char *name, int top, int height = 20)
{
    return QStringLiteral("<%1 Name=\"%2\" Top=\"%3\" Height=\"%4\" Width=\"718\"/>").arg(QLatin1String(type), QLatin1String(name)).arg(top).arg(height);
}

// The page's bands in the engine's order as "Name,Name,...".
QString order(const TemplateDocument &d)
{
    // Only the first page is read; bandOrder yields indexes into the page's children in the
    // engine's order, which need not match their order in the file.
    const ReportNode &p = d.report().root().children[size_t(d.pageIndexes().first())];
    QStringList names;
    for (int child : reportedit::bandOrder(p))
        names.append(p.children[size_t(child)].name());
    return names.join(QLatin1Char(','));
}

// Gives the position in file order, not the engine's order, or -1 when no child has that name; the
// tests pass it to addBand as the anchor.
int childIndex(const TemplateDocument &d, const QString &name)
{
    const ReportNode &p = d.report().root().children[size_t(d.pageIndexes().first())];
    for (size_t i = 0; i < p.children.size(); ++i)
        if (p.children[i].name() == name)
            return int(i);
    return -1;
}

NodePath pathOf(const TemplateDocument &d, const QString &name)
{
    return reportedit::pathOf(d.report().root(), name);
}

// Three rows, i from 1 to 3: for example row 3 is (3, "Изделие 3", 300.0); the field names are the
// ones the stored templates read.
std::shared_ptr<ReportDataTable> lines()
{
    auto t = std::make_shared<ReportDataTable>();
    t->fields = {QStringLiteral("Номер строки"), QStringLiteral("Наименование"), QStringLiteral("Итого")};
    for (int i = 1; i <= 3; ++i)
        t->rows.append({i, QStringLiteral("Изделие %1").arg(i), 100.0 * i});
    return t;
}

// A definition the engine cannot load gives an empty list, so every filter on it finds nothing;
// otherwise each prepared object on every page becomes "Name=text".
QStringList printed(const QByteArray &xml)
{
    ReportEngine engine;
    if (!engine.loadFromXml(xml))
        return {};
    engine.attachDataset(QStringLiteral("Оборудование"), lines());
    QStringList out;
    for (const PreparedPage &p : engine.prepare().pages)
        for (const PreparedObject &o : p.objects)
            out.append(o.name + QLatin1Char('=') + o.text);
    return out;
}

} // namespace

// Each slot builds its own TemplateDocument, so no state is carried from one test to the next.
class TestTemplateEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The designer names a band by its kind; a name someone gave it follows, the designer's own
    // "MasterData1" does not.
    void bandTitles_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        // The numbered designer name and the bare kind name both give the plain kind title; any
        // other name, even another kind's default, is added after a colon; an unknown kind shows
        // its type without the Tfrx prefix.
        QTest::newRow("made by the designer") << "TfrxReportTitle" << "ReportTitle1" << "Заголовок отчета";
        QTest::newRow("no number") << "TfrxMasterData" << "MasterData" << "Данные 1 уровня";
        QTest::newRow("given by someone") << "TfrxPageFooter" << "KP_footer" << "Подвал страницы: KP_footer";
        QTest::newRow("another kind's name") << "TfrxHeader" << "MasterData2" << "Заголовок данных: MasterData2";
        QTest::newRow("unknown kind") << "TfrxColumnHeader" << "ColumnHeader1" << "ColumnHeader: ColumnHeader1";
    }
    void bandTitles()
    {
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(QString, title);
        ReportNode band;
        band.type = type;
        band.setAttr(QStringLiteral("Name"), name);
        QCOMPARE(reportedit::bandTitle(band), title);
    }

    void bandsGoWhereTheirKindBelongs_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("expected");
        // The seeded page reads T,H,M,S,F with Tops 0, 40, 60, 200, 400; an empty anchor means no
        // chosen band.
        QTest::newRow("page header after the title") << "TfrxPageHeader" << "" << "T,PageHeader1,H,M,S,F";
        QTest::newRow("group header right above its data") << "TfrxGroupHeader" << "M" << "T,H,GroupHeader1,M,S,F";
        QTest::newRow("footer under its data") << "TfrxFooter" << "H" << "T,H,M,Footer1,S,F";
        QTest::newRow("detail under its master") << "TfrxDetailData" << "M" << "T,H,M,DetailData1,S,F";
        QTest::newRow("another master before the summary") << "TfrxMasterData" << "T" << "T,H,M,MasterData1,S,F";
        QTest::newRow("child after the chosen band") << "TfrxChild" << "H" << "T,H,Child1,M,S,F";
        QTest::newRow("title goes first") << "TfrxReportTitle" << "M" << "ReportTitle1,T,H,M,S,F";
    }
    void bandsGoWhereTheirKindBelongs()
    {
        QFETCH(QString, type);
        QFETCH(QString, anchor);
        QFETCH(QString, expected);
        TemplateDocument d;
        // Tops as a designer leaves them: with gaps, and with bands that touch.
        const QByteArray xml = page(band("TfrxReportTitle", "T", 0, 40) + band("TfrxHeader", "H", 40) + band("TfrxMasterData", "M", 60)
                                    + band("TfrxReportSummary", "S", 200) + band("TfrxPageFooter", "F", 400));
        QVERIFY(d.load(xml));
        // An empty anchor becomes -1; otherwise the anchor's index is its position in file order.
        const NodePath added = d.addBand(d.pageIndexes().first(), type, anchor.isEmpty() ? -1 : childIndex(d, anchor));
        QCOMPARE(order(d), expected);
        // The engine reads the same order: every Top after the one before it.
        const ReportNode &p = *d.node({d.pageIndexes().first()});
        // The comparison is strict, so a band placed between touching bands (H ends at 60 where M
        // starts) only passes if the Tops after it were moved down.
        double last = -1;
        for (int child : reportedit::bandOrder(p)) {
            QVERIFY(p.children[size_t(child)].number(QStringLiteral("Top")) > last);
            last = p.children[size_t(child)].number(QStringLiteral("Top"));
        }
        QCOMPARE(d.node(added)->type, type);
        // A new child band is linked by writing its name into the anchor's Child attribute.
        if (type == QLatin1String("TfrxChild"))
            QCOMPARE(d.node(pathOf(d, QStringLiteral("H")))->attr(QStringLiteral("Child")), QStringLiteral("Child1"));
        // One step back leaves the page as it was read, Tops and all.
        d.undoStack().undo();
        QCOMPARE(d.report().toXml(), Report::fromXml(xml)->toXml());
    }

    void editsReachThePrintAndUndoRestoresEveryByte()
    {
        TemplateDocument d;
        const QByteArray seed = resource("kp.fr3");
        QVERIFY(d.load(seed));
        // This snapshot after loading is what the undo chain below must reach again.
        const QByteArray asRead = d.report().toXml();
        const NodePath terms = pathOf(d, QStringLiteral("Terms"));
        const QString termsText = d.node(terms)->attr(QStringLiteral("Text"));
        // Each entry is {path, attribute, new value}, and the last argument names the undo step;
        // the text gains a CRLF and one new line.
        d.setAttributes({{terms, QStringLiteral("Text"), termsText + QStringLiteral("\r\nГарантия 24 месяца.")}}, QStringLiteral("Текст"));
        // Each placement is {object, target band, rectangle}, here keeping Title in its own band
        // with a new rectangle.
        d.placeObjects({{pathOf(d, QStringLiteral("Title")), pathOf(d, QStringLiteral("ReportTitle1")), QRectF(40, 0, 600, 32)}},
                       QStringLiteral("Переместить"));
        // The picture goes from the line band to the summary.
        const NodePath picture = pathOf(d, QStringLiteral("Picture"));
        // Moving to another band changes the object's path, so the new paths are returned, and
        // their first two entries (page, band) are the summary's path.
        const QList<NodePath> moved = d.placeObjects({{picture, pathOf(d, QStringLiteral("ReportSummary1")), QRectF(600, 40, 90, 56)}},
                                                     QStringLiteral("Переместить"));
        QCOMPARE(d.node(moved.first())->name(), QStringLiteral("Picture"));
        QCOMPARE(moved.first().mid(0, 2), pathOf(d, QStringLiteral("ReportSummary1")));
        // Both objects are removed in one call, under one undo text.
        d.removeNodes({pathOf(d, QStringLiteral("Intro")), pathOf(d, QStringLiteral("CapTheme"))}, QStringLiteral("Удалить"));
        QVERIFY(d.isModified());

        const QStringList out = printed(d.definition());
        QVERIFY(out.filter(QStringLiteral("Гарантия 24 месяца.")).size() == 1);
        QVERIFY(out.filter(QStringLiteral("Intro=")).isEmpty());
        // LineName prints once per dataset row, so the line band still prints row 3 after the
        // picture has left it.
        QVERIFY(out.filter(QStringLiteral("LineName=Изделие 3")).size() == 1);
        const ReportNode *title = d.node(pathOf(d, QStringLiteral("Title")));
        // Geometry is written back as number text, so 40 and 600 come back as "40" and "600".
        QCOMPARE(title->attr(QStringLiteral("Left")), QStringLiteral("40"));
        QCOMPARE(title->attr(QStringLiteral("Width")), QStringLiteral("600"));

        while (d.undoStack().canUndo())
            d.undoStack().undo();
        QCOMPARE(d.report().toXml(), asRead);
        QCOMPARE(d.definition(), seed); // nothing changed: the stored bytes as they were
        // Redoing the whole chain must bring back the edits as they printed before.
        while (d.undoStack().canRedo())
            d.undoStack().redo();
        QVERIFY(printed(d.definition()).filter(QStringLiteral("Гарантия 24 месяца.")).size() == 1);
    }

    void unknownElementsAndAttributesSurvive()
    {
        const QString memo = QStringLiteral("<TfrxMemoView Name=\"Note\" Left=\"10\" Top=\"0\" Width=\"200\" Height=\"20\" "
                                            "Highlight.Font.Color=\"255\" Text=\"x\"/>\n");
        // A memo with a dotted attribute the editor does not model goes into the handwritten title
        // band, and an unknown element goes ahead of Variables.
        QByteArray xml = page(fixture("handwritten").replace(QStringLiteral("</TfrxReportTitle>"), memo + QStringLiteral("</TfrxReportTitle>")));
        xml.replace("<Variables>", "<TfrxUnknownThing Mode=\"3\"><Inner/></TfrxUnknownThing>\n<Variables>");
        TemplateDocument d;
        QVERIFY(d.load(xml));
        const NodePath note = pathOf(d, QStringLiteral("Note"));
        // note.mid(0, 2) is the path of the memo's own band, so this is a move within that band.
        d.placeObjects({{note, note.mid(0, 2), QRectF(20, 5, 200, 20)}}, QStringLiteral("Переместить"));
        // The barcode from the fixture moves into the memo's band; the checks below show its type,
        // Rotation and Extra child survive the move.
        d.placeObjects({{pathOf(d, QStringLiteral("Code")), note.mid(0, 2), QRectF(500, 0, 100, 30)}}, QStringLiteral("Переместить"));
        d.addBand(d.pageIndexes().first(), QStringLiteral("TfrxReportSummary"), -1);

        // The saved bytes are parsed again, so everything checked below went through
        // serialization.
        const auto saved = Report::fromXml(d.definition());
        QVERIFY(saved);
        const ReportNode *code = saved->root().findByName(QStringLiteral("Code"));
        QVERIFY(code);
        QCOMPARE(code->type, QStringLiteral("TfrxBarcodeView"));
        QCOMPARE(code->attr(QStringLiteral("Rotation")), QStringLiteral("90"));
        QCOMPARE(code->attr(QStringLiteral("Left")), QStringLiteral("500"));
        QVERIFY(code->child(QStringLiteral("Extra")));
        QCOMPARE(code->child(QStringLiteral("Extra"))->attr(QStringLiteral("Value")), QStringLiteral("kept"));
        QCOMPARE(saved->root().findByName(QStringLiteral("Note"))->attr(QStringLiteral("Highlight.Font.Color")), QStringLiteral("255"));
        const ReportNode *unknown = saved->root().child(QStringLiteral("TfrxUnknownThing"));
        QVERIFY(unknown && unknown->child(QStringLiteral("Inner")));
        // The script text must survive the edits and the save unchanged.
        QCOMPARE(saved->scriptText(), d.report().scriptText());
    }

    void aStoredTemplateOpenedAndSavedStaysAsItWas_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("offer") << "kp.fr3";
        QTest::newRow("contract") << "contract.fr3";
        QTest::newRow("specification") << "specification.fr3";
    }
    // An unedited load must give back the very bytes read. The first object of the first band in
    // engine order then gets Left 7, and the same change applied to a fresh parse must give the
    // same tree, so the edit touches nothing else.
    void aStoredTemplateOpenedAndSavedStaysAsItWas()
    {
        QFETCH(QString, file);
        const QByteArray bytes = resource(file.toLatin1().constData());
        QVERIFY(!bytes.isEmpty());
        TemplateDocument d;
        QVERIFY(d.load(bytes));
        QCOMPARE(d.definition(), bytes);
        // An edit changes that one attribute and nothing else of the tree.
        const ReportNode &p = *d.node({d.pageIndexes().first()});
        const int first = reportedit::bandOrder(p).first();
        const NodePath object{d.pageIndexes().first(), first, 0};
        d.setAttributes({{object, QStringLiteral("Left"), QStringLiteral("7")}}, QStringLiteral("Переместить"));
        auto before = Report::fromXml(bytes);
        auto after = Report::fromXml(d.definition());
        QVERIFY(before && after);
        reportedit::nodeAt(before->root(), object)->setAttr(QStringLiteral("Left"), QStringLiteral("7"));
        QCOMPARE(after->toXml(), before->toXml());
    }

    // M refers to C through Child, so removing C must also drop that attribute.
    void removingABandDropsTheReferencesToIt()
    {
        TemplateDocument d;
        const QByteArray xml = page(QStringLiteral("<TfrxMasterData Name=\"M\" Top=\"60\" Height=\"20\" Child=\"C\" Stretched=\"True\"/>")
                                    + band("TfrxChild", "C", 100));
        QVERIFY(d.load(xml));
        d.removeNodes({pathOf(d, QStringLiteral("C"))}, QStringLiteral("Удалить бэнд"));
        QVERIFY(!d.node(pathOf(d, QStringLiteral("M")))->has(QStringLiteral("Child")));
        QCOMPARE(order(d), QStringLiteral("M"));
        d.undoStack().undo();
        // Back in its place among the attributes, so the file reads as before.
        QCOMPARE(d.report().toXml(), Report::fromXml(xml)->toXml());
    }

    void pastedCopiesGetFreeNamesAndKeepTheirData()
    {
        TemplateDocument d;
        QVERIFY(d.load(resource("kp.fr3")));
        const NodePath master = pathOf(d, QStringLiteral("MasterData1"));
        // Copies go through XML and back, as a clipboard round trip would.
        std::vector<ReportNode> copies = reportedit::nodesFromXml(
            reportedit::nodesToXml({*d.node(pathOf(d, QStringLiteral("LineName"))), *d.node(pathOf(d, QStringLiteral("Picture")))}));
        QCOMPARE(copies.size(), size_t(2));
        // The offset (4, 4) moves each copy; LineName1's Left of 132 therefore means the original
        // stands at 128.
        const QList<NodePath> added = d.addObjects(master, copies, QPointF(4, 4), QStringLiteral("Вставить"));
        QCOMPARE(added.size(), 2);
        // The originals keep their names, so each copy takes the next free name with suffix 1.
        QCOMPARE(d.node(added[0])->name(), QStringLiteral("LineName1"));
        QCOMPARE(d.node(added[1])->name(), QStringLiteral("Picture1"));
        QCOMPARE(d.node(added[0])->attr(QStringLiteral("Left")), QStringLiteral("132"));
        QCOMPARE(d.node(added[1])->attr(QStringLiteral("DataSet")), QStringLiteral("frxDBDataset1"));
        // The copy keeps its data binding, so it prints once for each of the three rows.
        QCOMPARE(printed(d.definition()).filter(QStringLiteral("LineName1=Изделие")).size(), 3);
    }

    void variablesKeepTheirCategories()
    {
        TemplateDocument d;
        QVERIFY(d.load(resource("kp.fr3")));
        QList<ReportVariable> vars = d.report().variables();
        // The name with a leading space and no value is the category entry that the following
        // variable falls under.
        vars.append({QStringLiteral(" Подписи"), {}});
        vars.append({QStringLiteral("Подписант"), QStringLiteral("'Иванов И. И.'")});
        d.setVariables(vars);
        // Both new variables must come back from the saved bytes in the same order, category entry
        // included.
        QCOMPARE(Report::fromXml(d.definition())->variables(), vars);
        d.undoStack().undo();
        // One undo removes both new entries, so setVariables is a single step.
        QCOMPARE(d.report().variables().size(), vars.size() - 2);

        // A report without variables gets them ahead of its pages.
        TemplateDocument bare;
        QVERIFY(bare.load("<TfrxReport><TfrxReportPage Name=\"P\"/></TfrxReport>"));
        bare.setVariables({{QStringLiteral("Номер"), QStringLiteral("number")}});
        // With no Variables element present, setVariables creates one as the report's first child,
        // ahead of the page.
        QCOMPARE(bare.report().root().children.front().type, QStringLiteral("Variables"));
        QCOMPARE(bare.report().variables().first().value, QStringLiteral("number"));
    }

    void newObjectsAndTheEmptyTemplateUseTheDesignerDefaults()
    {
        TemplateDocument d;
        // Empty bytes load as the default template: an A4 page of 210 × 297 with margin 10 and
        // PascalScript.
        QVERIFY(d.load(QByteArray()));
        const ReportNode &p = *d.node({d.pageIndexes().first()});
        QCOMPARE(p.number(QStringLiteral("PaperWidth")), 210.0);
        QCOMPARE(p.number(QStringLiteral("PaperHeight")), 297.0);
        QCOMPARE(p.number(QStringLiteral("LeftMargin")), 10.0);
        QCOMPARE(d.report().root().attr(QStringLiteral("ScriptLanguage")), QStringLiteral("PascalScript"));
        const ReportNode memo = reportedit::newObject(reportedit::ObjectKind::Text, QStringLiteral("Memo1"), QRectF(0, 0, 100, 20));
        const fr3::FontSpec f = fr3::font(memo, nullptr);
        QCOMPARE(f.font.family(), QStringLiteral("Arial"));
        QCOMPARE(qRound(f.font.pointSizeF()), 10);
        // The default text object uses Arial 10 pt, stored as Font.Height -13.
        QCOMPARE(memo.attr(QStringLiteral("Font.Height")), QStringLiteral("-13"));
        // Bytes that are not a report fail to load and leave the document unmodified.
        QVERIFY(!d.load("<html/>"));
        QVERIFY(!d.isModified());
    }

    void geometry_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<QList<QRectF>>("rects");
        QTest::addColumn<QList<QRectF>>("expected");
        const QList<QRectF> three = {QRectF(10, 10, 20, 10), QRectF(50, 30, 10, 20), QRectF(100, 0, 40, 5)};
        // The first rectangle is the reference and never moves; for Left the others take its x of
        // 10.
        QTest::newRow("left") << int(design::Align::Left) << three
                              << QList<QRectF>{three[0], QRectF(10, 30, 10, 20), QRectF(10, 0, 40, 5)};
        // Right aligns right edges at 30: x becomes 30 - 10 = 20 and 30 - 40 = -10.
        QTest::newRow("right") << int(design::Align::Right) << three
                               << QList<QRectF>{three[0], QRectF(20, 30, 10, 20), QRectF(-10, 0, 40, 5)};
        // The reference's centre is at y 15: 15 - 10 = 5 and 15 - 2.5 = 12.5.
        QTest::newRow("vertical centres") << int(design::Align::VCenter) << three
                                          << QList<QRectF>{three[0], QRectF(50, 5, 10, 20), QRectF(100, 12.5, 40, 5)};
        // Every width becomes the reference's 20, with x and height left as they were.
        QTest::newRow("same width") << int(design::Align::SameWidth) << three
                                    << QList<QRectF>{three[0], QRectF(50, 30, 20, 20), QRectF(100, 0, 20, 5)};
        // 10..140 holds 70 of widths: two gaps of 30.
        QTest::newRow("equal gaps") << int(design::Align::SpaceHorizontally) << three
                                    << QList<QRectF>{three[0], QRectF(60, 30, 10, 20), three[2]};
    }
    void geometry()
    {
        QFETCH(int, how);
        QFETCH(QList<QRectF>, rects);
        QFETCH(QList<QRectF>, expected);
        QCOMPARE(design::align(rects, design::Align(how)), expected);
    }

    void snappingResizingAndUnits()
    {
        // 5.9 lies nearer 2 × 3.7795 than 1 × 3.7795, so it snaps to 7.559; a grid of 0 leaves the
        // value unchanged.
        QCOMPARE(design::snap(5.9, 3.7795), 7.559);
        QCOMPARE(design::snap(5.9, 0), 5.9);
        QCOMPARE(design::pxToMm(design::mmToPx(12.5)), 12.5);
        // At 96 px per inch, 10 mm is 37.7953 px; numberText also rounds a tiny negative to "0".
        QCOMPARE(fr3::numberText(design::mmToPx(10)), QStringLiteral("37.7953"));
        QCOMPARE(fr3::numberText(-0.00001), QStringLiteral("0"));
        const QRectF r(10, 10, 100, 20);
        // Handle 4 keeps the top-left at (10, 10) and takes the point as the new bottom-right: 150
        // - 10 = 140 by 50 - 10 = 40.
        QCOMPARE(design::resized(r, 4, QPointF(150, 50), 1), QRectF(10, 10, 140, 40));
        // Handle 0 dragged past the right edge at 110 stops with width 1 at x 109; the top goes to
        // 0 while the bottom stays at 30.
        QCOMPARE(design::resized(r, 0, QPointF(200, 0), 1), QRectF(109, 0, 1, 30)); // never inside out
        // Handle 5 changes only the bottom edge, so a zero-height rectangle grows to 20 at y 20.
        QCOMPARE(design::resized(QRectF(0, 0, 100, 0), 5, QPointF(50, 20), 1), QRectF(0, 0, 100, 20));
    }
};

QTEST_MAIN(TestTemplateEdit)
#include "tst_templateedit.moc"
