/*
 * Exercises the equipment-type window and its category tree against a test database: layout and
 * enabled actions, adding, renaming and deleting categories, parameters, move mode with drag and
 * drop, copying a branch and the shared chooser dialog. Modal dialogs are answered by handlers
 * registered with onModal before the action that opens them is triggered. Each check reads the
 * result back from the database through categories() or rows(). A ServiceRecorder collects the
 * messages shown; most tests end by asserting that it stayed empty.
 */
#include "childof.h"
#include "frmcategorydialogs.h"
#include "frmtemplates.h"
#include "frmuniversal.h"
#include "modal.h"
#include "servicerecorder.h"
#include "session.h"
#include "testdb.h"
#include "testhost.h"
#include "uicategorycommands.h"
#include "uicategorytree.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

class TestFrmTemplates : public QObject
{
    Q_OBJECT

    TestHost host; // owns the dialogs made once, as the main window does
    // Recreated for every test by init, so each starts from empty tables.
    std::unique_ptr<TestDatabase> t;
    TfrmUniversal &db() { return t->db(); }
    int exec(const QString &sql) { return db().execute(sql); }
    QString rows(const QString &sql) { return db().scalar(sql).toString(); }
    // Lists categories as "name:parent" in rec_no order, so one string compares the whole table;
    // an empty table gives an empty string.
    QString categories()
    {
        return rows(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(`name`,':',`parent`) ORDER BY `rec_no`) "
                                   "FROM `orv_templates`"));
    }
    // Looks up a category by name with a bound parameter; 0 if there is none.
    int recNoOf(const QString &name)
    {
        return db()
            .scalar(QStringLiteral("SELECT `rec_no` FROM `orv_templates` WHERE `name`=:n"),
                    {{QStringLiteral("n"), name}})
            .toInt();
    }
    // Builds A(5) at the top with B(7) and C(9) under it, D(11) under B and E(12) under C.
    void fiveTree()
    {
        QVERIFY(exec(QStringLiteral("INSERT INTO `orv_templates` (`rec_no`,`name`,`parent`) VALUES "
                                    "(5,'A',0),(7,'B',5),(9,'C',5),(11,'D',7),(12,'E',9)")) > 0);
    }
    // The window's parts as the user sees them.
    static CategoryTreeView *tree(const TfrmTemplates &w) { return childOf<CategoryTreeView>(&w, "tree"); }
    static CategoryCommands *commands(const TfrmTemplates &w) { return childOf<CategoryCommands>(&w, "commands"); }
    static ShortGrid *grid(const TfrmTemplates &w) { return childOf<ShortGrid>(&w, "grid"); }
    static QMenu *menu(const TfrmTemplates &w, const char *name) { return childOf<QMenu>(&w, name); }
    static void open(TfrmTemplates &w)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    // Adds a category through the name dialog.
    static void addThroughDialog(QAction *action, const QString &name)
    {
        onModal(TfrmTemplateAdd::shared(), [name] {
            TfrmTemplateAdd::shared()->nameEdit()->setText(name);
            TfrmTemplateAdd::shared()->okButton()->click();
        });
        action->trigger();
    }
    static void confirmDelete(bool ok)
    {
        onModal(TfrmEffectDelete::shared(), [ok] {
            QCOMPARE(childOf<QLabel>(TfrmEffectDelete::shared(), "lblText")->text(), QStringLiteral("Удалить?"));
            childOf<QPushButton>(TfrmEffectDelete::shared(), ok ? "btnOk" : "btnCancel")->click();
        });
    }
    // Sends drag enter, drag move and drop to the tree's viewport in that order, with the dragged
    // rec_no written as text under the tree's own MIME type, as a real drag would.
    static void drop(CategoryTreeView *tree, int recNo, const QPoint &at)
    {
        QMimeData data;
        data.setData(CategoryTreeView::mimeType(), QByteArray::number(recNo));
        QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &move);
        QDropEvent dropEvent(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &dropEvent);
    }
    // Centre of the visible rectangle of a category's row, used as the drop point onto it.
    static QPoint centreOf(CategoryTreeView *tree, int recNo)
    {
        return tree->visualRect(tree->indexOfRecNo(recNo)).center();
    }

private Q_SLOTS:
    void init()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        // Session state read by the window; commandsGatedByOwner checks the gating separately
        // through its own predicate.
        session().useractive = 10;
    }
    void cleanup() { t.reset(); }

    // Checks the empty window: title, which actions are enabled, menus, the toolbar, the tree's
    // context menu, grid columns and status panels.
    void layoutAndEmptyTree()
    {
        ServiceRecorder rec;
        TfrmTemplates w(db());
        open(w);
        QCOMPARE(TfrmTemplates::title(), QStringLiteral("Типы оборудования"));
        QCOMPARE(w.currentRecNo(), 0);
        // No current category: only "Добавить" (and the move switch) stays enabled.
        QVERIFY(commands(w)->actAdd->isEnabled());
        QVERIFY(!commands(w)->actAddChild->isEnabled());
        QVERIFY(!commands(w)->actRename->isEnabled());
        QVERIFY(!commands(w)->actDelete->isEnabled());
        QVERIFY(!w.actCopyStructure->isEnabled());
        QVERIFY(!w.actParamAdd->isEnabled());
        QVERIFY(!w.actParamEdit->isEnabled());
        QVERIFY(w.actMove->isEnabled());
        QVERIFY(!w.actMove->isChecked());

        // The toolbar and the "Шаблоны" menu hold these same four action objects, so enabling one
        // updates both.
        const QList<QAction *> four{commands(w)->actAdd, commands(w)->actAddChild, commands(w)->actRename,
                                    commands(w)->actDelete};
        QCOMPARE(childOf<QToolBar>(&w, "toolBar")->actions(), four);
        QCOMPARE(menu(w, "menuTemplates")->title(), QStringLiteral("Шаблоны"));
        QCOMPARE(menu(w, "menuParams")->title(), QStringLiteral("Параметры"));
        // Both menus are children of the window and carry the mergeIntoMainMenu property.
        for (QMenu *m : {menu(w, "menuTemplates"), menu(w, "menuParams")}) {
            QCOMPARE(m->parent(), &w);
            QVERIFY(m->property("mergeIntoMainMenu").toBool());
        }
        QCOMPARE(menu(w, "menuTemplates")->actions(), four);
        QCOMPARE(menu(w, "menuParams")->actions(),
                 (QList<QAction *>{w.actParamAdd, w.actParamEdit, w.actParamDelete}));
        // Seven entries in the tree's context menu: a separator at index 4, then the move switch
        // and copy structure.
        const QList<QAction *> treeMenu = tree(w)->actions();
        QCOMPARE(treeMenu.size(), 7);
        QVERIFY(treeMenu.at(4)->isSeparator());
        QCOMPARE(treeMenu.at(5)->text(), QStringLiteral("Включить перемещение"));
        QCOMPARE(treeMenu.at(6)->text(), QStringLiteral("Скопировать структуру ..."));
        QCOMPARE(w.actParamAdd->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Insert));
        QCOMPARE(w.actParamEdit->shortcut(), QKeySequence(Qt::Key_F4));
        QCOMPARE(w.actParamDelete->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
        QCOMPARE(grid(w)->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Тип"));
        QCOMPARE(grid(w)->columnWidth(1), 174);
        QCOMPARE(grid(w)->columnWidth(2), 250);
        // Columns 3 and 4 of the parameter grid are hidden.
        QVERIFY(grid(w)->isColumnHidden(3) && grid(w)->isColumnHidden(4));
        QCOMPARE(childOf<QLabel>(&w, "statusPanel0")->width(), 120);
        QCOMPARE(childOf<QLabel>(&w, "statusPanel2")->width(), 50);

        // Focus is handed to the grid; QTRY waits, since it may arrive only after events are
        // processed.
        w.childActivated();
        QTRY_VERIFY(grid(w)->hasFocus());
        QVERIFY(rec.messages.isEmpty());
    }

    // Walks one category list from empty to empty, checking where each new category is placed and
    // which node is current after each delete.
    void addRenameDelete()
    {
        ServiceRecorder rec;
        TfrmTemplates w(db());
        open(w);

        // On an empty tree "Добавить" makes the first top-level category.
        addThroughDialog(commands(w)->actAdd, QStringLiteral("Мониторы"));
        QCOMPARE(categories(), QStringLiteral("Мониторы:0"));
        const int monitors = recNoOf(QStringLiteral("Мониторы"));
        QCOMPARE(w.currentRecNo(), monitors);
        QCOMPARE(childOf<QLabel>(&w, "statusPanel0")->text(), QString::number(monitors));
        QVERIFY(commands(w)->actAddChild->isEnabled());
        QVERIFY(w.actCopyStructure->isEnabled());

        // Beside a top-level category: another top-level one. The dialog keeps the last text.
        onModal(TfrmTemplateAdd::shared(), [] {
            QCOMPARE(TfrmTemplateAdd::shared()->nameEdit()->text(), QStringLiteral("Мониторы"));
            TfrmTemplateAdd::shared()->nameEdit()->setText(QStringLiteral("Насосы"));
            TfrmTemplateAdd::shared()->okButton()->click();
        });
        // With Мониторы current, "Добавить" makes a sibling, so Насосы also gets parent 0; Насосы
        // becomes current.
        commands(w)->actAdd->trigger();
        const int pumps = recNoOf(QStringLiteral("Насосы"));
        QCOMPARE(categories(), QStringLiteral("Мониторы:0,Насосы:0"));

        // Nested, then beside the nested one: the same parent.
        addThroughDialog(commands(w)->actAddChild, QStringLiteral("Шприцевые"));
        // Шприцевые was added under Насосы and became current, so its sibling Инфузионные also
        // gets the Насосы rec_no as parent.
        addThroughDialog(commands(w)->actAdd, QStringLiteral("Инфузионные"));
        QCOMPARE(categories(), QStringLiteral("Мониторы:0,Насосы:0,Шприцевые:%1,Инфузионные:%1").arg(pumps));

        // Cancel writes nothing.
        onModal(TfrmTemplateAdd::shared(), [] { TfrmTemplateAdd::shared()->reject(); });
        commands(w)->actAdd->trigger();
        // The cancelled dialog leaves the 4 categories as they were.
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM `orv_templates`")), QStringLiteral("4"));

        // Rename: the dialog comes filled with the current name.
        QVERIFY(tree(w)->selectRecNo(monitors));
        onModal(TfrmEffectEdit::shared(), [] {
            TfrmEffectEdit *d = TfrmEffectEdit::shared();
            QCOMPARE(d->windowTitle(), QStringLiteral("Изменить"));
            QCOMPARE(d->nameEdit()->text(), QStringLiteral("Мониторы"));
            d->nameEdit()->setText(QStringLiteral("Мониторы пациента"));
            d->okButton()->click();
        });
        // The rename dialog opens with the current name, and the tree shows the new name
        // afterwards.
        commands(w)->actRename->trigger();
        QCOMPARE(rows(QStringLiteral("SELECT `name` FROM `orv_templates` WHERE `rec_no`=%1").arg(monitors)),
                 QStringLiteral("Мониторы пациента"));
        QCOMPARE(tree(w)->currentName(), QStringLiteral("Мониторы пациента"));

        // Delete the branch "Насосы": cancelled first, then confirmed; the next node is current.
        QVERIFY(tree(w)->selectRecNo(pumps));
        // Deleting Насосы is asked about first; declining leaves all 4 rows.
        confirmDelete(false);
        commands(w)->actDelete->trigger();
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM `orv_templates`")), QStringLiteral("4"));
        // Tree ordered by name: "Мониторы пациента", then "Насосы"; nothing follows "Насосы", so
        // the node above it is taken.
        confirmDelete(true);
        // Confirmed, the delete takes Насосы with both children, leaving only Мониторы пациента,
        // which becomes current.
        commands(w)->actDelete->trigger();
        QCOMPARE(categories(), QStringLiteral("Мониторы пациента:0"));
        QCOMPARE(w.currentRecNo(), monitors);

        // The last one gone: nothing current, the commands follow.
        confirmDelete(true);
        commands(w)->actDelete->trigger();
        QCOMPARE(categories(), QString());
        QCOMPARE(w.currentRecNo(), 0);
        QVERIFY(!commands(w)->actDelete->isEnabled());
        QVERIFY(!commands(w)->actRename->isEnabled());
        QVERIFY(rec.messages.isEmpty());
    }

    // Deleting B(7) also deletes its child D(11); C(9), the node that followed B, becomes current.
    void deleteSelectsFollowingNode()
    {
        fiveTree();
        TfrmTemplates w(db());
        open(w);
        QVERIFY(tree(w)->selectRecNo(7));
        confirmDelete(true);
        commands(w)->actDelete->trigger();
        QCOMPARE(categories(), QStringLiteral("A:0,C:5,E:9"));
        QCOMPARE(w.currentRecNo(), 9);
    }

    // Builds the tree and the commands without the window, passing a predicate that decides
    // whether editing is allowed.
    void commandsGatedByOwner()
    {
        fiveTree();
        CategoryTreeView tree;
        bool allowed = false;
        // The predicate captures allowed by reference, so flipping it below changes the answer.
        CategoryCommands commands(db(), &tree, [&] { return allowed; });
        commands.setOrderedByName(true);
        QVERIFY(commands.reload());
        tree.selectRecNo(9);
        for (QAction *a : {commands.actAdd, commands.actAddChild, commands.actRename, commands.actDelete})
            QVERIFY(!a->isEnabled());
        // With the predicate false the action is refused, and the dialog does not open.
        commands.actAdd->trigger(); // refused without opening the dialog
        allowed = true;
        // Called after changing the flag so the enabled states are worked out again.
        commands.updateActions();
        for (QAction *a : {commands.actAdd, commands.actAddChild, commands.actRename, commands.actDelete})
            QVERIFY(a->isEnabled());
        // C(9) is under A(5), so the current parent is 5.
        QCOMPARE(tree.currentParent(), 5);
        QCOMPARE(tree.currentName(), QStringLiteral("C"));
    }

    // Adds, edits and deletes a category's parameters, checking how the value list and kind are
    // stored.
    void parameters()
    {
        fiveTree();
        QVERIFY(exec(QStringLiteral(
                    "INSERT INTO `orv_templatesfields` "
                    "(`rec_no`,`parent`,`kind`,`name`,`description`,`defaultvalue`,`defaultvalues`)"
                    " VALUES (30,5,'INT','Вес','кг','5','5\r\n10')")) > 0);
        ServiceRecorder rec;
        TfrmTemplates w(db());
        open(w);
        // On opening, the first top node A(5) is current, and its one parameter fills the grid.
        QCOMPARE(w.currentRecNo(), 5); // the top node
        QCOMPARE(w.fields().size(), 1);
        QCOMPARE(grid(w)->model()->index(0, 0).data().toString(), QStringLiteral("INT"));

        // A category without parameters: an empty grid, nothing to edit.
        QVERIFY(tree(w)->selectRecNo(12));
        QCOMPARE(w.fields().size(), 0);
        QVERIFY(!w.actParamEdit->isEnabled());

        onModal(TfrmDefFieldsAdd::shared(), [] {
            TfrmDefFieldsAdd *d = TfrmDefFieldsAdd::shared();
            QCOMPARE(childOf<QGroupBox>(d, "groupValues")->title(), QStringLiteral("Перечень значений (указывать построчно)"));
            childOf<QLineEdit>(d, "editName")->setText(QStringLiteral("Мощность"));
            childOf<QLineEdit>(d, "editDescription")->setText(QStringLiteral("Вт"));
            childOf<QPlainTextEdit>(d, "memoValues")->setPlainText(QStringLiteral("100\n200"));
            childOf<QLineEdit>(d, "editDefault")->setText(QStringLiteral("100"));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        // The new parameter goes to the current category E(12) with kind TEXT; the lines
        // "100\n200" are stored joined by "\r\n".
        w.actParamAdd->trigger();
        QCOMPARE(
            rows(QStringLiteral("SELECT CONCAT_WS('|',`parent`,`kind`,`name`,`description`,`defaultvalues`,"
                                "`defaultvalue`) FROM `orv_templatesfields` WHERE `name`='Мощность'")),
            QStringLiteral("12|TEXT|Мощность|Вт|100\r\n200|100"));
        QCOMPARE(w.fields().size(), 1);
        QCOMPARE(w.currentFieldRow(), 0);

        // Edit: the dialog is cleared and filled from the row; the kind is rewritten as TEXT.
        QVERIFY(tree(w)->selectRecNo(5));
        onModal(TfrmDefFieldsAdd::shared(), [] {
            TfrmDefFieldsAdd *d = TfrmDefFieldsAdd::shared();
            QCOMPARE(childOf<QLineEdit>(d, "editName")->text(), QStringLiteral("Вес"));
            QCOMPARE(childOf<QPlainTextEdit>(d, "memoValues")->toPlainText(), QStringLiteral("5\n10"));
            QCOMPARE(childOf<QLineEdit>(d, "editDefault")->text(), QStringLiteral("5"));
            childOf<QLineEdit>(d, "editDescription")->setText(QStringLiteral("г"));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        // The stored "5\r\n10" comes back into the dialog as "5\n10"; saving turns kind INT into
        // TEXT and keeps parent 5.
        w.actParamEdit->trigger();
        QCOMPARE(rows(QStringLiteral("SELECT CONCAT_WS('|',`parent`,`kind`,`description`,`defaultvalues`) "
                                     "FROM `orv_templatesfields` WHERE `rec_no`=30")),
                 QStringLiteral("5|TEXT|г|5\r\n10"));

        // Delete after confirmation.
        confirmDelete(true);
        w.actParamDelete->trigger();
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM `orv_templatesfields` WHERE `rec_no`=30")),
                 QStringLiteral("0"));
        QCOMPARE(w.fields().size(), 0);
        QVERIFY(rec.messages.isEmpty());
    }

    // Uses the shared kind chooser on its own: choosing a category yields its rec_no, name and a
    // list of it and all its descendants.
    void chooserReturnsDescendantList()
    {
        fiveTree();
        TfrmSelectKindHardware *d = TfrmSelectKindHardware::shared(db());
        QCOMPARE(d->windowTitle(), QStringLiteral("Выберите тип оборудования"));
        // -1 is set before the first choice.
        d->setTemplateNo(-1);
        onModal(d, [d] {
            // The tree to choose in has the focus, OK is the default.
            QTRY_VERIFY(childOf<CategoryTreeView>(d, "tree")->hasFocus());
            QVERIFY(childOf<QPushButton>(d, "btnOk")->isDefault());
            QVERIFY(childOf<CategoryTreeView>(d, "tree")->selectRecNo(5));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        QCOMPARE(d->exec(), int(QDialog::Accepted));
        QCOMPARE(d->templateNo(), 5);
        QCOMPARE(d->templateName(), QStringLiteral("A"));
        // A(5) with every category below it: B, C, D and E.
        QCOMPARE(d->templateList(), QStringLiteral("5,7,9,11,12"));

        // Cancel keeps the previous result even after another choice in the tree.
        onModal(d, [d] {
            QCOMPARE(childOf<CategoryTreeView>(d, "tree")->currentRecNo(), 5); // shown on the last choice
            QVERIFY(childOf<CategoryTreeView>(d, "tree")->selectRecNo(12));
            d->reject();
        });
        // A rejected dialog keeps the list from the last accepted choice, even though E was
        // selected meanwhile.
        QCOMPARE(d->exec(), int(QDialog::Rejected));
        QCOMPARE(d->templateList(), QStringLiteral("5,7,9,11,12"));

        // A double click on a leaf presses OK.
        onModal(d, [d] {
            // A leaf has no descendants, so the list holds just "12".
            const QModelIndex leaf = childOf<CategoryTreeView>(d, "tree")->indexOfRecNo(12);
            childOf<CategoryTreeView>(d, "tree")->setCurrentIndex(leaf);
            Q_EMIT childOf<CategoryTreeView>(d, "tree")->doubleClicked(leaf);
        });
        QCOMPARE(d->exec(), int(QDialog::Accepted));
        QCOMPARE(d->templateNo(), 12);
        QCOMPARE(d->templateList(), QStringLiteral("12"));
    }

    // Move mode turns on dragging and in-place editing; drops and edits are written to the table
    // only while it is on.
    void moveMode()
    {
        fiveTree();
        ServiceRecorder rec;
        TfrmTemplates w(db());
        open(w);
        tree(w)->expandAll();

        // Off: read-only, drops ignored.
        QCOMPARE(tree(w)->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!tree(w)->dragEnabled());
        // A drop with move mode off leaves the table unchanged; the short wait lets any queued
        // handling run before the check.
        drop(tree(w), 12, centreOf(tree(w), 11));
        QTest::qWait(20);
        QCOMPARE(categories(), QStringLiteral("A:0,B:5,C:5,D:7,E:9"));

        // Checking the action alone switches the tree into drag and edit mode.
        w.actMove->setChecked(true);
        QVERIFY(tree(w)->dragEnabled());
        QVERIFY(tree(w)->editTriggers() != QAbstractItemView::NoEditTriggers);

        // A category dropped on another goes under it.
        drop(tree(w), 12, centreOf(tree(w), 11));
        // E(12) dropped on D(11) takes parent 11 and becomes current; QTRY waits for the write to
        // appear.
        QTRY_COMPARE(categories(), QStringLiteral("A:0,B:5,C:5,D:7,E:11"));
        QCOMPARE(w.currentRecNo(), 12);
        tree(w)->expandAll();

        // Never below itself: the branch would leave the tree.
        drop(tree(w), 7, centreOf(tree(w), 12));
        // Dropping B(7) onto E(12), now inside B's branch, or onto B itself, changes nothing.
        drop(tree(w), 7, centreOf(tree(w), 7));
        QTest::qWait(20);
        QCOMPARE(categories(), QStringLiteral("A:0,B:5,C:5,D:7,E:11"));

        // On the empty space below the tree: to the top level.
        drop(tree(w), 9, QPoint(5, tree(w)->viewport()->height() - 3));
        // The drop point is 3 pixels above the bottom of the viewport, where there is no row, so
        // C(9) moves to the top with parent 0.
        QTRY_COMPARE(categories(), QStringLiteral("A:0,B:5,C:0,D:7,E:11"));

        // A label edited in place is written.
        tree(w)->model()->setData(tree(w)->indexOfRecNo(11), QStringLiteral("Д'2"));
        // Setting the label through the model writes the new name, apostrophe included, to D(11).
        QTRY_COMPARE(categories(), QStringLiteral("A:0,B:5,C:0,Д'2:7,E:11"));

        w.actMove->setChecked(false);
        QVERIFY(!tree(w)->dragEnabled());
        QCOMPARE(tree(w)->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(rec.messages.isEmpty());
    }

    // Copies branch B into Z, checking the refusal of a target inside the branch, the count
    // reported, the new parent links and the copied parameter.
    void copyStructureThroughDialog()
    {
        fiveTree();
        QVERIFY(exec(QStringLiteral(
                    "INSERT INTO `orv_templates` (`rec_no`,`name`,`parent`) VALUES (20,'Z',0)")) > 0);
        QVERIFY(exec(QStringLiteral(
                    "INSERT INTO `orv_templatesfields` (`parent`,`kind`,`name`) VALUES (7,'TEXT','p')")) > 0);
        ServiceRecorder rec;
        TfrmTemplates w(db());
        open(w);
        QVERIFY(tree(w)->selectRecNo(7));
        TfrmTemplateCopy *d = TfrmTemplateCopy::shared(db());
        // Inside the handler the refusal is checked while the dialog is still open, then a valid
        // target is chosen.
        onModal(d, [d, &rec] {
            QCOMPARE(childOf<QLabel>(d, "lblHint")->text(), QStringLiteral("Укажите папку назначения"));
            // Into its own branch: refused, the dialog stays for another choice.
            QVERIFY(childOf<CategoryTreeView>(d, "tree")->selectRecNo(11));
            childOf<QPushButton>(d, "btnOk")->click();
            QCOMPARE(rec.texts(), QStringList{QStringLiteral("Нельзя скопировать структуру в саму себя")});
            QVERIFY(d->isVisible());
            QVERIFY(childOf<CategoryTreeView>(d, "tree")->selectRecNo(20));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        // D(11) lies inside B's branch, so it is refused; Z(20) is accepted.
        w.actCopyStructure->trigger();
        // Two categories, B and D, are copied, and the copied D hangs under the copied B.
        QCOMPARE(rec.texts().last(), QStringLiteral("Структура скопирована: 2"));
        QCOMPARE(rows(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(c.`name`,'<',p.`name`) ORDER BY c.`rec_no`) "
                                     "FROM `orv_templates` c JOIN `orv_templates` p ON p.`rec_no`=c.`parent` "
                                     "WHERE c.`rec_no`>20")),
                 QStringLiteral("B<Z,D<B"));
        // The one parameter of B is copied with it, giving 2 in all.
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM `orv_templatesfields`")), QStringLiteral("2"));
        // The tree shows the copy.
        QVERIFY(tree(w)->indexOfRecNo(rows(QStringLiteral("SELECT `rec_no` FROM `orv_templates` WHERE `name`='B' AND `parent`=20")).toInt())
                    .isValid());
        // The copy appears in the tree while B(7) stays current.
        QCOMPARE(w.currentRecNo(), 7);
    }

    // Feeds the tree view directly: categories whose parents are missing or form a loop still
    // appear, and a reload keeps state.
    void treeShowsOrphansAndCycles()
    {
        CategoryTreeView tree;
        tree.setCategories({{1, QStringLiteral("a"), 0},
                            {2, QStringLiteral("orphan"), 99},
                            {3, QStringLiteral("x"), 4},
                            {4, QStringLiteral("y"), 3},
                            {5, QStringLiteral("self"), 5}});
        for (int recNo : {1, 2, 3, 4, 5})
            QVERIFY(tree.indexOfRecNo(recNo).isValid());
        // An orphan whose parent 99 does not exist is placed at the top level.
        QVERIFY(!tree.indexOfRecNo(2).parent().isValid());
        // Top level: a(1), the orphan(2), self(5), which is its own parent, and one of the pair 3
        // and 4 that point at each other.
        QCOMPARE(tree.model()->rowCount(), 4); // 1, 2, 5 and one of the cycle
        // Expanded nodes and the current one survive a reload.
        tree.setCategories(
            {{1, QStringLiteral("a"), 0}, {6, QStringLiteral("b"), 1}, {7, QStringLiteral("c"), 6}});
        // The spy counts change signals to show a reload that keeps the current category emits
        // none.
        QSignalSpy changed(&tree, &CategoryTreeView::currentCategoryChanged);
        tree.expand(tree.indexOfRecNo(1));
        QVERIFY(tree.selectRecNo(6));
        QCOMPARE(changed.count(), 1);
        tree.setCategories(
            {{1, QStringLiteral("a"), 0}, {6, QStringLiteral("b2"), 1}, {8, QStringLiteral("d"), 0}});
        // After the reload 6 is still current under its new name, and its parent 1 stays expanded.
        QCOMPARE(tree.currentRecNo(), 6);
        QCOMPARE(tree.currentName(), QStringLiteral("b2"));
        QVERIFY(tree.isExpanded(tree.indexOfRecNo(1)));
        QCOMPARE(changed.count(), 1);
        // The current category 6 is gone, so nothing is current and one more change signal is
        // emitted.
        tree.setCategories({{8, QStringLiteral("d"), 0}});
        QCOMPARE(tree.currentRecNo(), 0);
        QCOMPARE(changed.count(), 2);
    }

    // With the categories table dropped, opening the window reports an error and the window closes
    // itself.
    void missingTablesCloseTheWindow()
    {
        exec(QStringLiteral("DROP TABLE `orv_templates`"));
        ServiceRecorder rec;
        TfrmTemplates w(db());
        w.show();
        // The window hides itself after show; QTRY waits for that.
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(rec.texts(),
                 QStringList{QStringLiteral("Не найдены требуемые таблицы или обнаружены ошибки")});
    }
};

QTEST_MAIN(TestFrmTemplates)
#include "tst_frmtemplates.moc"
