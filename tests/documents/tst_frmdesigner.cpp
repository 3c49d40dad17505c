/*
 * Tests drive the form designer as a user would and check the saved template by rendering it. Each
 * test calls open() to load a template into a fresh designer window, acts through mouse, keys,
 * panel widgets and actions, then reads the edited node tree or the blobs the save handler caught.
 * render() turns a saved blob into a printed report over fixed fake data, and printed() finds an
 * object's output by name. init() and cleanup() reset the save log and the recorder and clear the
 * undo stack's modified flag before each window is destroyed.
 */
#include "childof.h"
#include "datatree.h"
#include "designitems.h"
#include "designscene.h"
#include "designview.h"
#include "fixtures.h"
#include "frmdesigner.h"
#include "frmvariables.h"
#include "modal.h"
#include "propertypanel.h"
#include "reportdata.h"
#include "servicerecorder.h"
#include "templatedocument.h"
#include "testdb.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Rows for every dataset: three lines of equipment, one row for the others.
PreparedReport render(const QByteArray &xml)
{
    // A template that fails to load yields an empty report, so later lookups find no printed
    // objects instead of crashing.
    ReportEngine engine;
    if (!engine.loadFromXml(xml))
        return {};
    // Every field of a row is filled: "Итого" and "Номер строки" get 100 × the row number (100,
    // 200, 300), and each other field gets its name plus the row number, e.g. "Артикул 2".
    for (const auto &[name, fields] : TData::datasetFields()) {
        auto t = std::make_shared<ReportDataTable>();
        t->fields = fields;
        const int rows = name == QStringLiteral("Оборудование") ? 3 : 1;
        for (int r = 1; r <= rows; ++r) {
            QVariantList row;
            for (const QString &f : fields)
                row.append(f == QStringLiteral("Итого") || f == QStringLiteral("Номер строки") ? QVariant(100.0 * r)
                                                                                                 : QVariant(QStringLiteral("%1 %2").arg(f).arg(r)));
            t->rows.append(row);
        }
        engine.attachDataset(name, t);
    }
    // The datasets are attached before prepare(), which needs them all in place.
    return engine.prepare();
}

// Collects the output of one object on all pages, in page order, so a band printed three times
// gives three entries.
QList<const PreparedObject *> printed(const PreparedReport &r, const QString &name)
{
    // The pointers point into r, so they are valid only while the report passed in is alive.
    QList<const PreparedObject *> out;
    for (const PreparedPage &p : r.pages)
        for (const PreparedObject &o : p.objects)
            if (o.name == name)
                out.append(&o);
    return out;
}

void mouseMove(QWidget *w, const QPoint &at)
{
    // The button state carries the held left button, so the receiver treats the move as part of a
    // drag rather than a hover.
    QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void drag(QWidget *w, const QPoint &from, const QPoint &to)
{
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    // Four steps along the line, e.g. from (0,0) to (100,40) the moves go to (25,10), (50,20),
    // (75,30) and (100,40), so handlers that react to motion see a gradual drag.
    for (int i = 1; i <= 4; ++i)
        mouseMove(w, from + (to - from) * i / 4);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

// Typed text as one key event: QtTest's own typing knows only ASCII.
void type(QWidget *w, const QString &text)
{
    // The event carries the whole string with Key_unknown, so Cyrillic text reaches the widget in
    // a single insertion.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
}

bool near(double a, double b)
{
    // Absolute tolerance of 0.001 for coordinates that come from repeated floating-point steps.
    return qAbs(a - b) < 0.001;
}

CommitTextEdit *editTextOf(PropertyPanel *panel)
{
    return childOf<CommitTextEdit>(panel, "editText");
}

} // namespace

// Each test opens its own designer; the members hold that window and what the save handler reports
// back.
class TestFrmDesigner : public QObject
{
    Q_OBJECT

    std::unique_ptr<TfrmDesigner> w;
    // Created fresh in init() and deleted in cleanup(); tests fill its queued answers and read the
    // messages it recorded.
    ServiceRecorder *recorder = nullptr;
    // Every blob the save handler accepted, in order; a failed save adds nothing.
    QList<QByteArray> saves;
    // When false, the save handler reports a server error and refuses the save.
    bool saveWorks = true;

    TemplateDocument &doc() { return w->document(); }
    // Looks up the node by name in the current tree; after a deletion the result is empty, which
    // several tests check.
    NodePath path(const QString &name) { return reportedit::pathOf(doc().report().root(), name); }
    const ReportNode &node(const QString &name) { return *doc().node(path(name)); }
    // Reads a numeric attribute such as Left or Width from the named node.
    double attr(const QString &name, const char *a) { return node(name).number(QLatin1String(a)); }
    QWidget *viewport() { return w->view()->viewport(); }
    // Where a point of an object (its own coordinates) is on the screen.
    QPoint on(const QString &name, const QPointF &local)
    {
        const ObjectItem *item = w->scene()->objectItem(path(name));
        // Maps object coordinates to scene coordinates, then to viewport pixels, which is what
        // mouse events sent to viewport() expect.
        return w->view()->mapFromScene(item->mapToScene(local));
    }
    QPoint inBand(const QString &band, const QPointF &local)
    {
        // Same mapping as on(), but relative to a band's own origin, used to aim at empty space
        // within a band.
        const BandItem *b = w->scene()->bandItem(path(band));
        return w->view()->mapFromScene(b->mapToScene(local));
    }
    void open(const QByteArray &xml)
    {
        // Replacing the pointer destroys any earlier window, so a test can call open() twice.
        w = std::make_unique<TfrmDesigner>();
        // The handler either appends the bytes to saves or, while saveWorks is false, fills the
        // error text and returns false.
        w->setSaveHandler([this](const QByteArray &bytes, QString *error) {
            if (!saveWorks) {
                *error = QStringLiteral("нет связи с сервером");
                return false;
            }
            saves.append(bytes);
            return true;
        });
        QString error;
        QVERIFY2(w->open(xml, QStringLiteral("Коммерческое предложение"), &error), qPrintable(error));
        w->show();
        w->activateWindow();
        // Waiting for activation makes keyboard focus and key clicks reach the view.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // Tests still read the view transform to convert scene distances to pixels.
        w->view()->setZoom(1.0);
    }

private Q_SLOTS:
    void init()
    {
        // Save log and failure switch start fresh for each test.
        saves.clear();
        saveWorks = true;
        recorder = new ServiceRecorder;
    }
    void cleanup()
    {
        if (w)
            w->document().undoStack().setClean(); // closing without questions
        w.reset();
        delete recorder;
    }

    void moveWithMouseAndArrowsUndoRedo()
    {
        open(TData::seedTemplate());
        const double left = attr(QStringLiteral("OutNo"), "Left"), top = attr(QStringLiteral("OutNo"), "Top");
        // Snapping happens to this step, so positions are checked to within one step of the
        // target.
        const double grid = w->scene()->gridStep();
        // Dragged about 20 mm right and 5 mm up: it lands on the grid.
        const QPoint from = on(QStringLiteral("OutNo"), QPointF(60, 10));
        const double scale = w->view()->transform().m11();
        // Distances are scene units multiplied by the view scale to get pixels.
        drag(viewport(), from, from + QPoint(qRound(75.6 * scale), qRound(-18.9 * scale)));
        const double movedLeft = attr(QStringLiteral("OutNo"), "Left"), movedTop = attr(QStringLiteral("OutNo"), "Top");
        QVERIFY2(qAbs(movedLeft - (left + 75.6)) < grid, qPrintable(QString::number(movedLeft)));
        QVERIFY(qAbs(movedTop - (top - 18.9)) < grid);
        // A remainder near zero shows Left snapped to a whole multiple of the grid step.
        QVERIFY(qAbs(std::remainder(movedLeft, grid)) < 0.01);
        QCOMPARE(w->scene()->selectedObjects(), QList<NodePath>{path(QStringLiteral("OutNo"))});
        QVERIFY(w->isWindowModified());

        // Arrows: a grid step each, one undo step for the run; Ctrl moves by a pixel.
        w->view()->setFocus();
        // Three right arrows move by three grid steps but make a single undo step; Ctrl+Down adds
        // a second step of one unit.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(viewport(), Qt::Key_Right);
        QTest::keyClick(viewport(), Qt::Key_Down, Qt::ControlModifier);
        QVERIFY(near(attr(QStringLiteral("OutNo"), "Left"), movedLeft + 3 * grid));
        QVERIFY(near(attr(QStringLiteral("OutNo"), "Top"), movedTop + 1));
        // Two undos remove the Ctrl+Down step and the arrow run, bringing back the position right
        // after the drag.
        w->actUndo->trigger();
        w->actUndo->trigger();
        QCOMPARE(attr(QStringLiteral("OutNo"), "Left"), movedLeft);
        QCOMPARE(attr(QStringLiteral("OutNo"), "Top"), movedTop);
        // The third undo removes the drag and returns the document to its clean state, so the
        // window no longer shows as modified.
        w->actUndo->trigger();
        QCOMPARE(attr(QStringLiteral("OutNo"), "Left"), left);
        QVERIFY(!w->isWindowModified());
        w->actRedo->trigger();
        QCOMPARE(attr(QStringLiteral("OutNo"), "Left"), movedLeft);

        // A drag into another band takes the object there.
        drag(viewport(), on(QStringLiteral("OutNo"), QPointF(60, 10)), inBand(QStringLiteral("ReportSummary1"), QPointF(300, 150)));
        // The first two steps of the object's path equal the band's path, so the object is now a
        // child of that band.
        QCOMPARE(path(QStringLiteral("OutNo")).mid(0, 2), path(QStringLiteral("ReportSummary1")));
        // The moved object still prints from its new band.
        QVERIFY(!printed(render(doc().definition()), QStringLiteral("OutNo")).isEmpty());
    }

    void resizeWithTheHandleAndShiftArrows()
    {
        open(TData::seedTemplate());
        w->scene()->selectObjects({path(QStringLiteral("Theme"))});
        const double width = attr(QStringLiteral("Theme"), "Width"), height = attr(QStringLiteral("Theme"), "Height");
        const double scale = w->view()->transform().m11();
        // Width and height in local coordinates give the bottom-right corner, where the resize
        // handle is grabbed.
        const QPoint corner = on(QStringLiteral("Theme"), QPointF(width, height));
        // One step of 37.8 scene units left and down, narrowing and heightening the object.
        drag(viewport(), corner, corner + QPoint(qRound(-37.8 * scale), qRound(37.8 * scale)));
        QVERIFY(qAbs(attr(QStringLiteral("Theme"), "Width") - (width - 37.8)) < w->scene()->gridStep());
        QVERIFY(qAbs(attr(QStringLiteral("Theme"), "Height") - (height + 37.8)) < w->scene()->gridStep());
        QCOMPARE(attr(QStringLiteral("Theme"), "Left"), 80.0); // the opposite corner stays

        const double now = attr(QStringLiteral("Theme"), "Width");
        w->view()->setFocus();
        QTest::keyClick(viewport(), Qt::Key_Left, Qt::ShiftModifier);
        // Shift with an arrow resizes by one grid step instead of moving.
        QVERIFY(near(attr(QStringLiteral("Theme"), "Width"), now - w->scene()->gridStep()));
        // Ctrl+Tab goes on to the next object of the band.
        QTest::keyClick(viewport(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w->scene()->selectedObjects(), QList<NodePath>{path(QStringLiteral("CapFrom"))});
        // Selection changes make no undo step: two undos cover the Shift+Left resize and the drag,
        // returning the original width.
        w->actUndo->trigger();
        w->actUndo->trigger();
        QCOMPARE(attr(QStringLiteral("Theme"), "Width"), width);
    }

    void fontAndTextThroughThePanelReachThePrint()
    {
        open(TData::seedTemplate());
        w->scene()->selectObjects({path(QStringLiteral("Title"))});
        PropertyPanel *panel = w->panel();
        auto *fontSize = childOf<QDoubleSpinBox>(panel, "editFontSize");
        CommitTextEdit *text = editTextOf(panel);
        // 16 pt is 16 × 96 / 72 ≈ 21.3 px, stored as a negative pixel height of -21.
        QCOMPARE(fontSize->value(), 16.0); // -21 px
        fontSize->setValue(20);
        childOf<QToolButton>(panel, "btnItalic")->click();
        // 20 pt gives 20 × 96 / 72 ≈ 26.7, stored rounded as -27.
        QCOMPARE(node(QStringLiteral("Title")).attr(QStringLiteral("Font.Height")), QStringLiteral("-27"));
        // The stored style 3 is the one that prints as both bold and italic, as checked after
        // rendering.
        QCOMPARE(node(QStringLiteral("Title")).attr(QStringLiteral("Font.Style")), QStringLiteral("3"));

        // A line added to the terms: typed, then applied when the focus leaves.
        w->scene()->selectObjects({path(QStringLiteral("Terms"))});
        // The panel's text editor now shows the Terms text, since the selection changed above.
        text->setFocus();
        text->moveCursor(QTextCursor::End);
        QTest::keyClick(text, Qt::Key_Return);
        type(text, QStringLiteral("Гарантия 24 месяца."));
        w->view()->setFocus();
        // Lines are joined with CR LF in the stored text, and the edit reaches the node only once
        // focus moves to the view.
        QVERIFY(node(QStringLiteral("Terms")).attr(QStringLiteral("Text")).endsWith(QStringLiteral("НДС.\r\nГарантия 24 месяца.")));

        w->actSave->trigger();
        // One save clears the modified mark; the render of that blob checks the font and the added
        // line in print.
        QCOMPARE(saves.size(), 1);
        QVERIFY(!w->isWindowModified());
        const PreparedReport r = render(saves.first());
        const auto title = printed(r, QStringLiteral("Title"));
        QCOMPARE(title.size(), 1);
        // The printed point size converted back to pixels rounds to 27, matching the stored
        // height.
        QCOMPARE(qRound(title.first()->font.pointSizeF() * 96 / 72), 27);
        QVERIFY(title.first()->font.italic() && title.first()->font.bold());
        QVERIFY(printed(r, QStringLiteral("Terms")).first()->text.contains(QStringLiteral("Гарантия 24 месяца.")));
    }

    void fieldDraggedFromTheTreeOntoTheMasterBand()
    {
        open(TData::seedTemplate());
        QTreeWidgetItem *item = w->dataTree()->find({QStringLiteral("Данные"), QStringLiteral("Оборудование"), QStringLiteral("Артикул")});
        QVERIFY(item);
        QTreeWidget *tree = w->dataTree();
        // mimeData() returns a new object that the caller owns, so the unique_ptr frees it.
        std::unique_ptr<QMimeData> data(tree->model()->mimeData({tree->indexFromItem(item)}));
        QVERIFY(data);
        QCOMPARE(data->text(), QStringLiteral("[<Оборудование.\"Артикул\">]"));
        const QPoint at = inBand(QStringLiteral("MasterData1"), QPointF(130, 44));
        // Drag events are built and sent straight to the viewport, enter, then move, then drop, as
        // a real drag would send them.
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &move);
        // The move must be accepted, or the view would not take the drop.
        QVERIFY(move.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &drop);

        const QList<NodePath> selected = w->scene()->selectedObjects();
        QCOMPARE(selected.size(), 1);
        const ReportNode *memo = doc().node(selected.first());
        QCOMPARE(selected.first().mid(0, 2), path(QStringLiteral("MasterData1")));
        QCOMPARE(memo->attr(QStringLiteral("Text")), QStringLiteral("[<Оборудование.\"Артикул\">]"));
        QCOMPARE(memo->attr(QStringLiteral("DataField")), QStringLiteral("Артикул"));
        // The dataset attribute comes from the designer's binding of the dataset, not from the
        // dragged text.
        QCOMPARE(memo->attr(QStringLiteral("DataSet")), QStringLiteral("frxDBDataset1"));
        QCOMPARE(childOf<QComboBox>(w->panel(), "cmbField")->currentText(), QStringLiteral("Артикул"));
        w->actSave->trigger();
        QStringList texts;
        const PreparedReport r = render(saves.last());
        for (const PreparedObject *o : printed(r, memo->name()))
            texts.append(o->text);
        // The three equipment rows from render() print as three copies of the new field, one per
        // row.
        QCOMPARE(texts, QStringList({QStringLiteral("Артикул 1"), QStringLiteral("Артикул 2"), QStringLiteral("Артикул 3")}));
    }

    void summaryBandAddedWithATextPutOnIt()
    {
        open(TData::seedTemplate());
        // Without the seed's summary first; a page has one.
        w->scene()->setCurrentBand(path(QStringLiteral("ReportSummary1")));
        // The seed already has a summary, and only one is allowed per page, so it is deleted first
        // to free the band action.
        w->actDeleteBand->trigger();
        QVERIFY(path(QStringLiteral("ReportSummary1")).isEmpty());
        QAction *summary = nullptr;
        // Band actions are told apart by the band type stored in their data.
        for (QAction *a : w->bandActions)
            if (a->data() == QStringLiteral("TfrxReportSummary"))
                summary = a;
        QVERIFY(summary && summary->isEnabled());
        summary->trigger();
        // Once the page has a summary, adding a second is disabled.
        QVERIFY(!summary->isEnabled());
        const NodePath band = w->scene()->currentBand();
        QCOMPARE(doc().node(band)->type, QStringLiteral("TfrxReportSummary"));
        const QString name = doc().node(band)->name();

        w->actInsertText->trigger();
        // In insert mode one click places a new text at that point in the new band.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, inBand(name, QPointF(20, 4)));
        QCOMPARE(w->scene()->selectedObjects().size(), 1);
        QCOMPARE(w->scene()->selectedObjects().first().mid(0, 2), band);
        // Insert mode ends after one object is placed.
        QVERIFY(!w->actInsertText->isChecked());
        editTextOf(w->panel())->setPlainText(QStringLiteral("Всего позиций: [COUNT(MasterData1)]"));
        // The text is set directly instead of typed, so the modified flag is raised and the edit
        // committed by hand.
        editTextOf(w->panel())->document()->setModified(true);
        editTextOf(w->panel())->commit();
        w->actSave->trigger();
        const PreparedReport r = render(saves.last());
        const auto memo = printed(r, doc().node(w->scene()->selectedObjects().first())->name());
        QCOMPARE(memo.size(), 1);
        // COUNT over MasterData1 counts the three equipment rows from render().
        QCOMPARE(memo.first()->text, QStringLiteral("Всего позиций: 3"));
        // It prints after the last line and before the page footer.
        QVERIFY(memo.first()->rect.top() > printed(r, QStringLiteral("LineName")).last()->rect.bottom());
        QVERIFY(memo.first()->rect.bottom() < printed(r, QStringLiteral("PageNo")).last()->rect.top());
    }

    void saveUnderAnotherNameAndClosing()
    {
        open(TData::seedTemplate());
        QTemporaryDir dir;
        // Saved once, then changed: the file gets what is stored, not the change.
        w->scene()->selectObjects({path(QStringLiteral("Title"))});
        w->view()->setFocus();
        // One Down step is saved; the second Down stays unsaved.
        QTest::keyClick(viewport(), Qt::Key_Down);
        w->actSave->trigger();
        QTest::keyClick(viewport(), Qt::Key_Down);
        // The queued file answer is the path the save dialog returns; the designer adds the .fr3
        // extension.
        recorder->fileAnswers = {dir.filePath(QStringLiteral("КП"))};
        w->actSaveAs->trigger();
        QFile file(dir.filePath(QStringLiteral("КП.fr3")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Save As writes the last stored blob, not the pending change, and does not go through the
        // save handler.
        QCOMPARE(file.readAll(), saves.last());
        QCOMPARE(saves.size(), 1);
        QVERIFY(w->isWindowModified());

        // A store that fails says so and keeps the changes to be saved.
        saveWorks = false;
        w->actSave->trigger();
        // The failure message from the handler is shown to the user through the recorder.
        QVERIFY(recorder->texts().last().contains(QStringLiteral("нет связи с сервером")));
        QVERIFY(w->isWindowModified());
        recorder->answers = {Messages::Answer::Cancel};
        // Answering Cancel to the save question keeps the window open.
        QVERIFY(!w->close());
        saveWorks = true;
        recorder->answers = {Messages::Answer::Yes};
        // Answering Yes saves the pending change through the now working handler and closes.
        QVERIFY(w->close());
        QCOMPARE(saves.size(), 2);
        QVERIFY(saves.last().contains("Name=\"Title\" Left=\"0\" Top=\"7.559\""));
    }

    void unknownElementSavesIntact()
    {
        // An empty first argument and the handwritten fragment fill the page fixture.
        QByteArray xml = fixture("page").arg(QString(), fixture("handwritten")).toUtf8();
        open(xml);
        // The element with unknown content still gets a scene item and can be moved.
        QVERIFY(w->scene()->objectItem(path(QStringLiteral("Code"))));
        w->scene()->selectObjects({path(QStringLiteral("Heading")), path(QStringLiteral("Code"))});
        w->view()->setFocus();
        // Ctrl+Right moves both selected objects by one unit.
        QTest::keyClick(viewport(), Qt::Key_Right, Qt::ControlModifier);
        w->actSave->trigger();
        const auto saved = Report::fromXml(saves.last());
        QVERIFY(saved);
        const ReportNode *code = saved->root().findByName(QStringLiteral("Code"));
        QCOMPARE(code->attr(QStringLiteral("Left")), QStringLiteral("601"));
        QCOMPARE(code->attr(QStringLiteral("Rotation")), QStringLiteral("90"));
        // The unknown child element and its attribute are written back as they were read, and no
        // other child is added.
        QCOMPARE(code->child(QStringLiteral("Extra"))->attr(QStringLiteral("Value")), QStringLiteral("kept"));
        QCOMPARE(code->children.size(), size_t(1));
    }

    void copyPasteAlignAndDelete()
    {
        open(TData::seedTemplate());
        w->scene()->selectObjects({path(QStringLiteral("CapNo")), path(QStringLiteral("CapTo"))});
        w->actCopy->trigger();
        QVERIFY(w->actPaste->isEnabled());
        w->actPaste->trigger();
        // The paste selects the new copies in copy order, named with a number suffix to stay
        // unique.
        const QList<NodePath> pasted = w->scene()->selectedObjects();
        QCOMPARE(pasted.size(), 2);
        QCOMPARE(doc().node(pasted[0])->name(), QStringLiteral("CapNo1"));
        // Each copy is placed one grid step away from its source, which puts the first copy's Left
        // at one grid step.
        QVERIFY(qAbs(doc().node(pasted[0])->number(QStringLiteral("Left")) - w->scene()->gridStep()) < 0.001);
        QCOMPARE(doc().node(pasted[0])->attr(QStringLiteral("Text")), QStringLiteral("Исх. №."));

        w->scene()->selectObjects({path(QStringLiteral("OutNo")), path(QStringLiteral("To")), path(QStringLiteral("Theme"))});
        w->scene()->objectItem(path(QStringLiteral("To"))); // still there after the paste
        QVERIFY(w->actAlignRight->isEnabled());
        // Same height takes its value from OutNo, the first of the three selected objects.
        w->actSameHeight->trigger();
        QCOMPARE(attr(QStringLiteral("To"), "Height"), attr(QStringLiteral("OutNo"), "Height"));
        // Delete removes all three selected objects in one undo step.
        w->actDelete->trigger();
        QVERIFY(path(QStringLiteral("Theme")).isEmpty() && path(QStringLiteral("OutNo")).isEmpty());
        w->actUndo->trigger();
        QVERIFY(!path(QStringLiteral("Theme")).isEmpty());
        // Undo brings the objects back but leaves nothing selected.
        QCOMPARE(w->scene()->selectedObjects().size(), 0);
    }

    void variablesEditedInTheirDialog()
    {
        open(TData::seedTemplate());
        bool checked = false;
        // The zero-delay timer runs inside the modal loop started by editVariables(), so the
        // dialog is open when it fires.
        QTimer::singleShot(0, this, [&] {
            auto *d = qobject_cast<TfrmVariables *>(QApplication::activeModalWidget());
            // A failed check here returns only from the lambda, which leaves checked false and
            // fails the test after the dialog closes.
            QVERIFY(d);
            QTableWidget *grid = childOf<QTableWidget>(d, "grid");
            QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("Коммерческое предложение"));
            // The new variable is added after the last row, under the current category.
            grid->setCurrentCell(grid->rowCount() - 1, 0);
            childOf<QPushButton>(d, "btnAddVariable")->click();
            grid->item(grid->currentRow(), 0)->setText(QStringLiteral("Гарантия"));
            grid->item(grid->currentRow(), 1)->setText(QStringLiteral("'24 месяца'"));
            childOf<QPushButton>(d, "btnOk")->click();
            checked = true;
        });
        w->editVariables();
        QVERIFY(checked);
        const QList<ReportVariable> vars = doc().report().variables();
        QCOMPARE(vars.last().name, QStringLiteral("Гарантия"));
        QCOMPARE(vars.last().value, QStringLiteral("'24 месяца'"));
        // The stored category name has a leading space that the grid's first cell does not show.
        QCOMPARE(vars.first().name, QStringLiteral(" Коммерческое предложение"));
        // The tree lists the new variable under its category in the Variables branch.
        QVERIFY(w->dataTree()->find({QStringLiteral("Переменные"), QStringLiteral("Коммерческое предложение"), QStringLiteral("Гарантия")}));
    }

    void screenshots()
    {
        open(TData::seedTemplate());
        w->resize(1400, 900);
        w->scene()->selectObjects({path(QStringLiteral("LineName"))});
        // The short wait lets pending paint and layout events run before the grab.
        QTest::qWait(50);
        const QImage shot = w->grab().toImage();
        QVERIFY(!shot.isNull());
        // Images are written only when this environment variable names a folder; otherwise the
        // test checks only that a grab works.
        const QByteArray dir = qgetenv("SOLVERA_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QVERIFY(shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/designer-kp.png")));
            w->scene()->setCurrentBand(path(QStringLiteral("MasterData1")));
            w->scene()->selectObjects({});
            w->scene()->setCurrentBand(path(QStringLiteral("MasterData1")));
            w->view()->centerOn(w->scene()->bandItem(path(QStringLiteral("ReportSummary1"))));
            QTest::qWait(50);
            QVERIFY(w->grab().toImage().save(QString::fromLocal8Bit(dir) + QStringLiteral("/designer-kp-band.png")));
            QFile contract(TestDatabase::sourcePath(QStringLiteral("src/documents/resources/contract.fr3")));
            QVERIFY(contract.open(QIODevice::ReadOnly));
            // A second open() replaces the designer window with one showing the contract template.
            open(contract.readAll());
            w->actZoomWidth->trigger();
            QTest::qWait(50);
            QVERIFY(w->grab().toImage().save(QString::fromLocal8Bit(dir) + QStringLiteral("/designer-contract.png")));
        }
    }
};

// Creates the application that the window and event tests need, then runs every private slot as a
// test.
QTEST_MAIN(TestFrmDesigner)
#include "tst_frmdesigner.moc"
