/*
 * Tests the form that lists the report templates stored in `orv_docparts`, driving it the way a
 * user would. The window is opened through the test host. Dialogs are answered by handlers armed
 * with onModal before the action that shows them. Messages, questions and file choices are caught
 * by the service recorder, which the tests read and fill ahead of time. The database is checked
 * directly through stored() and scalar queries. Every test starts from the two rows inserted in
 * init(): only the project-0 row counts as a template. Each test ends by tearing down the host,
 * the database and the recorder in that order.
 */
#include "childof.h"
#include "frmdesigner.h"
#include "frmtemplatesfr.h"
#include "modal.h"
#include "reportdata.h"
#include "servicerecorder.h"
#include "session.h"
#include "templatedocument.h"
#include "testdb.h"
#include "testfiles.h"
#include "testhost.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

class TestFrmTemplatesFR : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    // Created in init() after the database, so windows opened through it can use the test
    // database.
    std::unique_ptr<TestHost> host;
    // Collects message texts, questions and file-dialog answers; tests queue answers here before
    // triggering an action and read what was shown afterwards.
    std::unique_ptr<ServiceRecorder> rec;
    TfrmUniversal &db() { return t->db(); }

    // Builds the form inside the host's child-window call and returns it only after its first list
    // has arrived, so rowCount() and grid() are filled.
    TfrmTemplatesFR *open()
    {
        TfrmTemplatesFR *w = nullptr;
        // The lambda writes the new window into w by reference; the host decides when it runs, and
        // w stays null if it is never called.
        host->openChildWithCaption(QStringLiteral(" / ") + TfrmTemplatesFR::title(), [&] {
            w = new TfrmTemplatesFR(db());
            return w;
        });
        // The spy in waitFor is only set up here, after construction, so this relies on listReady
        // arriving later from the list's own query.
        waitFor(w);
        return w;
    }
    // Waits for the answer of the list's query, which comes from its own connection.
    static void waitFor(TfrmTemplatesFR *w, std::function<void()> start = {})
    {
        // The spy is connected before start() runs, so a listReady emitted during the action
        // itself is still counted.
        QSignalSpy ready(w, &TfrmTemplatesFR::listReady);
        if (start)
            start();
        // Passes at once if the signal already came; otherwise it waits at most five seconds, and
        // a timeout fails the test.
        QVERIFY(ready.count() > 0 || ready.wait(5000));
    }
    static void select(TfrmTemplatesFR *w, const QString &name)
    {
        // Scans every row and matches on column 1. With duplicate names the last match becomes
        // current; with no match the selection is left as it was.
        for (int r = 0; r < w->rowCount(); ++r)
            if (w->grid()->model()->index(r, 1).data().toString() == name)
                w->grid()->setCurrentIndex(w->grid()->model()->index(r, 1));
        // Refreshes which actions are enabled, since the asserts on actLoad, actSave and actDelete
        // read their state right after selection.
        w->updateCommands();
    }
    QVariant stored(const QString &name)
    {
        // Returns an invalid QVariant when no row has that name; the tests use isValid() to check
        // whether a template still exists.
        return db().scalar(QStringLiteral("SELECT `store` FROM `orv_docparts` WHERE `name`=:n"), {{QStringLiteral("n"), name}});
    }

private Q_SLOTS:
    void init()
    {
        // The recorder is created first and destroyed last, so it outlives every window that might
        // report through it.
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        // Runs before anything else touches the database.
        REQUIRE_DB(*t);
        host = std::make_unique<TestHost>();
        // Session is reset before the user is set, so nothing from a previous test carries over.
        session() = Session();
        session().username = QStringLiteral("admin");
        session().useractive = 2;
        // Seeds one template (project 0) and one project row (project 5); the insert must affect
        // exactly two rows.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_docparts` (`project_no`,`kind`,`name`,`defaultext`,`store`) VALUES "
                                            "(0,'Договор','Договор поставки','DOCX','<TfrxReport/>'),"
                                            "(5,'КП','Шаблон проекта','PDF','')"))
                == 2);
    }
    void cleanup()
    {
        // The host and its windows go first, while the database they query is still alive.
        host.reset();
        t.reset();
        rec.reset();
    }

    void addRenameDelete()
    {
        TfrmTemplatesFR *w = open();
        QCOMPARE(w->rowCount(), 1); // project rows are not templates
        QCOMPARE(w->grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Тип"));
        QCOMPARE(w->grid()->columnWidth(1), 693);

        // The add dialog is shared: the handlers below and the later rename steps all act on this
        // one instance.
        TfrmTemplatesFRAdd *d = TfrmTemplatesFRAdd::shared();
        // The handler is armed before actAdd is triggered at the end of this block; it runs while
        // the dialog is modal.
        onModal(d, [&] {
            QVERIFY(childOf<QLineEdit>(d, "editName")->text().isEmpty());
            QCOMPARE(childOf<QComboBox>(d, "comboKind")->currentText(), QStringLiteral("Документ"));
            QCOMPARE(childOf<QComboBox>(d, "comboExt")->currentText(), QStringLiteral("PDF"));
            QTRY_VERIFY(childOf<QLineEdit>(d, "editName")->hasFocus()); // given once the dialog is up
            QVERIFY(childOf<QPushButton>(d, "btnOk")->isDefault());
            // One character keeps the dialog open, and says why.
            childOf<QLineEdit>(d, "editName")->setText(QStringLiteral("К"));
            childOf<QPushButton>(d, "btnOk")->click();
            QVERIFY(d->isVisible());
            QCOMPARE(rec->texts(), QStringList{QStringLiteral("Описание шаблона должно быть не короче двух символов")});
            // Cleared so the later check on rec->texts() sees only the duplicate-name message.
            rec->clear();
            // A name another template has is refused, and the dialog comes back.
            childOf<QLineEdit>(d, "editName")->setText(QStringLiteral("Договор поставки"));
            childOf<QComboBox>(d, "comboKind")->setEditText(QStringLiteral("КП"));
            if (const QString dir = qEnvironmentVariable("SOLVERA_SCREENSHOT_DIR"); !dir.isEmpty())
                d->grab().save(dir + QStringLiteral("/templates-add.png"));
            childOf<QPushButton>(d, "btnOk")->click();
            // Armed before OK is clicked: after the duplicate name is refused, the same dialog is
            // shown again with the entered name kept, and this handler then gives a new name.
            onModal(d, [d] {
                QCOMPARE(childOf<QLineEdit>(d, "editName")->text(), QStringLiteral("Договор поставки"));
                childOf<QLineEdit>(d, "editName")->setText(QStringLiteral("КП оборудование"));
                childOf<QPushButton>(d, "btnOk")->click();
            });
        });
        // The spy starts before actAdd runs the whole dialog sequence, and the test waits for the
        // list reload that follows the insert.
        waitFor(w, [w] { w->actAdd->trigger(); });
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Шаблон «Договор поставки» уже есть. Выберите другое наименование.")});
        QCOMPARE(w->rowCount(), 2);
        QCOMPARE(w->currentTemplate()->name, QStringLiteral("КП оборудование"));
        QCOMPARE(w->currentTemplate()->kind, QStringLiteral("КП"));
        // A freshly added template stores the seed definition, not an empty one.
        QCOMPARE(stored(QStringLiteral("КП оборудование")).toByteArray(), TData::seedTemplate());
        if (const QString dir = qEnvironmentVariable("SOLVERA_SCREENSHOT_DIR"); !dir.isEmpty())
            w->grab().save(dir + QStringLiteral("/templates.png"));

        // A template added and never edited renders the seed's commercial offer.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`name`,`price`,`count`) "
                                            "VALUES (1,'Аппарат ИВЛ',100,1)"))
                == 1);
        // Renders the stored bytes directly for project 1, the project the hardware line above was
        // inserted for.
        TData data(db());
        data.Project_no = 1;
        const auto pages = data.render(stored(QStringLiteral("КП оборудование")).toByteArray());
        QVERIFY(pages && pages->pages.size() == 1);
        QStringList texts;
        for (const PreparedObject &o : pages->pages.first().objects)
            texts << o.text;
        for (const char *caption : {"Коммерческое предложение", "Исх. №.", "Кому:", "Тема:", "От:", "№",
                                    "Наименование и технические характеристики", "К-во", "Цена/шт", "Сумма", "Аппарат ИВЛ"})
            QVERIFY2(texts.contains(QString::fromUtf8(caption)), caption);

        // Rename, over what another workstation changed meanwhile.
        onModal(d, [d] {
            QCOMPARE(childOf<QLineEdit>(d, "editName")->text(), QStringLiteral("КП оборудование"));
            QCOMPARE(childOf<QComboBox>(d, "comboExt")->currentText(), QStringLiteral("PDF"));
            childOf<QLineEdit>(d, "editName")->setText(QStringLiteral("КП 2024"));
            childOf<QComboBox>(d, "comboExt")->setEditText(QStringLiteral("ODT"));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        waitFor(w, [w] { w->actRename->trigger(); });
        QCOMPARE(db().scalar(QStringLiteral("SELECT CONCAT(`kind`,'|',`defaultext`) FROM `orv_docparts` WHERE `name`='КП 2024'")).toString(),
                 QStringLiteral("КП|ODT"));
        // A second connection stands in for another workstation; its change to kind makes the next
        // rename run into the row-conflict check.
        auto other = t->secondConnection();
        QVERIFY(other->execute(QStringLiteral("UPDATE `orv_docparts` SET `kind`='Документ' WHERE `name`='КП 2024'")) == 1);
        rec->clear();
        onModal(d, [d] {
            childOf<QLineEdit>(d, "editName")->setText(QStringLiteral("КП 2025"));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        // The second rename is refused with the conflict text, and the row keeps its name, as the
        // next check shows.
        waitFor(w, [w] { w->actRename->trigger(); });
        QCOMPARE(rec->texts(), QStringList{RowEditor::conflictText()});
        QVERIFY(stored(QStringLiteral("КП 2024")).isValid());

        // Deleted after a question whose default keeps it.
        select(w, QStringLiteral("КП 2024"));
        // No answer is queued yet, so the question is recorded and the default ("No") keeps the
        // row; exactly one question is expected.
        w->actDelete->trigger();
        QCOMPARE(rec->questions.size(), 1);
        QCOMPARE(rec->questions.first().text, QStringLiteral("Удалить шаблон «КП 2024»?"));
        QCOMPARE(rec->questions.first().caption, QStringLiteral("Удаление шаблона"));
        QVERIFY(!rec->questions.first().yesIsDefault);
        QVERIFY(stored(QStringLiteral("КП 2024")).isValid());
        // The queued Yes is consumed by the second trigger, which deletes the row; the list drops
        // back to the single seeded template.
        rec->answers << Messages::Answer::Yes;
        waitFor(w, [w] { w->actDelete->trigger(); });
        QCOMPARE(w->rowCount(), 1);
        QVERIFY(!stored(QStringLiteral("КП 2024")).isValid());
    }

    void loadSaveByteForByte()
    {
        TfrmTemplatesFR *w = open();
        select(w, QStringLiteral("Договор поставки"));
        QVERIFY(w->actLoad->isEnabled() && w->actSave->isEnabled());
        QTemporaryDir dir;
        // CR LF, a comment, attributes and elements the engine does not know, no trailing newline.
        const QByteArray file = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<!-- сделано вручную -->\r\n"
                                "<TfrxReport Version=\"6.0\" Unknown=\"1\"><Extra a='b'/>\r\n"
                                "<TfrxReportPage Name=\"P\"><TfrxReportTitle Name=\"T\" Height=\"20\"/></TfrxReportPage></TfrxReport>";
        const QString source = dir.filePath(QStringLiteral("договор.fr3"));
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
        f.close();
        // The recorder's file answer stands in for the open-file dialog picked by actLoad.
        rec->fileAnswers = {source};
        w->actLoad->trigger();
        QCOMPARE(stored(QStringLiteral("Договор поставки")).toByteArray(), file);

        // Saved under a name without extension: ".fr3" is added, the bytes are the ones loaded.
        rec->fileAnswers = {dir.filePath(QStringLiteral("копия"))};
        w->actSave->trigger();
        QCOMPARE(readFile(dir.filePath(QStringLiteral("копия.fr3"))), file);

        // A file that is not a report definition leaves the template as it was.
        const QString junk = dir.filePath(QStringLiteral("junk.fr3"));
        QFile j(junk);
        QVERIFY(j.open(QIODevice::WriteOnly));
        j.write("PK\x03\x04 not xml");
        j.close();
        rec->fileAnswers = {junk};
        w->actLoad->trigger();
        // No message is expected from the earlier load and save, so the single message is the
        // refusal of the bad file.
        QCOMPARE(rec->messages.size(), 1);
        QVERIFY(rec->texts().first().startsWith(QStringLiteral("Файл не является шаблоном отчета: ")));
        QCOMPARE(stored(QStringLiteral("Договор поставки")).toByteArray(), file);
    }

    void designerSavesIntoTheTemplate()
    {
        // The template is set to the seed first, so the designer opens a known definition that
        // later saves can be compared against.
        const QByteArray seed = TData::seedTemplate();
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_docparts` SET `store`=:s WHERE `name`='Договор поставки'"),
                             {{QStringLiteral("s"), seed}})
                == 1);
        TfrmTemplatesFR *w = open();
        select(w, QStringLiteral("Договор поставки"));
        TfrmDesigner *designer = w->editTemplate();
        QVERIFY(designer);
        // A top-level window with no parent: nothing owns it, which is why the test deletes it
        // itself at the end.
        QVERIFY(designer->isWindow() && !designer->parent());
        // A second request brings the same designer forward.
        QCOMPARE(w->editTemplate(), designer);

        designer->addBand(QStringLiteral("TfrxPageFooter"));
        QVERIFY(designer->document().isModified());
        // "Сохранить как..." writes the definition as stored, without the unsaved band.
        QTemporaryDir dir;
        rec->fileAnswers = {dir.filePath(QStringLiteral("как есть.fr3"))};
        // saveAs writes the stored definition, so the file equals the seed even though the
        // document has unsaved changes.
        QVERIFY(designer->saveAs());
        QCOMPARE(readFile(dir.filePath(QStringLiteral("как есть.fr3"))), seed);

        // save() writes the edited document into the template row, so the stored bytes now differ
        // from the seed and include the new band.
        QVERIFY(designer->save());
        const QByteArray saved = stored(QStringLiteral("Договор поставки")).toByteArray();
        QVERIFY(saved != seed);
        QVERIFY(saved.contains("TfrxPageFooter"));

        // Saving a template that another workstation deleted says so and keeps the changes.
        QVERIFY(db().execute(QStringLiteral("DELETE FROM `orv_docparts` WHERE `name`='Договор поставки'")) == 1);
        designer->addBand(QStringLiteral("TfrxPageHeader"));
        rec->clear();
        QVERIFY(!designer->save());
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Шаблон не сохранен: ") + RowEditor::conflictText()});
        // The failed save leaves the document marked modified, so the user's unsaved band is not
        // lost.
        QVERIFY(designer->document().isModified());
        delete designer;
    }
};

QTEST_MAIN(TestFrmTemplatesFR)
#include "tst_frmtemplatesfr.moc"
