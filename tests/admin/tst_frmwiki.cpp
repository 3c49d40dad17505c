/*
 * Tests the knowledge base window against a live database: the article tree, the commands by
 * access level, and how the editor's text is stored in the rtf column. init inserts five articles
 * in two top-level branches, the first stored as RTF and the last as plain text. The helpers read
 * the database through scalar queries and drive the editor with key events. The saves under test
 * happen when another article is selected and when the window closes, and tests also check that an
 * unchanged text is not rewritten and that a failed save keeps the text and the selection.
 */
#include "childof.h"
#include "frmcategorydialogs.h"
#include "frmuniversal.h"
#include "frmwiki.h"
#include "modal.h"
#include "servicerecorder.h"
#include "session.h"
#include "testdb.h"
#include "testhost.h"
#include "uicategorytree.h"
#include "uirichedit.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextList>
#include <QtTest>

// The knowledge base window on the real server: the tree and its commands with their levels,
// texts stored as RTF when another article is chosen or the window closes.
class TestFrmWiki : public QObject
{
    Q_OBJECT

    TestHost host;
    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<ServiceRecorder> rec;
    TfrmUniversal &db() { return t->db(); }
    // Each helper returns the first column of the first row as a string.
    QString text(const QString &sql) { return db().scalar(sql).toString(); }
    QString stored(int recNo) { return text(QStringLiteral("SELECT `rtf` FROM `orv_wiki` WHERE `rec_no`=%1").arg(recNo)); }
    // Comma-separated record numbers in ascending order, such as "1,3,5".
    QString keys() { return text(QStringLiteral("SELECT GROUP_CONCAT(`rec_no` ORDER BY `rec_no`) FROM `orv_wiki`")); }

    std::unique_ptr<TfrmWiki> open()
    {
        auto w = std::make_unique<TfrmWiki>(db());
        w->show();
        // Warns instead of failing, since QVERIFY can only be used in a function returning void.
        if (!QTest::qWaitForWindowExposed(w.get()))
            qWarning("the window did not show");
        return w;
    }
    static void choose(TfrmWiki &w, int recNo)
    {
        // Checks that the window's current article follows the tree's selection, which is the
        // moment a changed text is saved.
        QVERIFY(treeOf(w)->selectRecNo(recNo));
        QCOMPARE(w.currentArticle(), recNo);
    }
    static CategoryTreeView *treeOf(TfrmWiki &w) { return childOf<CategoryTreeView>(&w, "CatalogTree"); }
    static QTextEdit *editorOf(TfrmWiki &w) { return childOf<QTextEdit>(&w, "edit"); }
    static QString editorText(TfrmWiki &w) { return editorOf(w)->toPlainText(); }
    // Types as the keyboard does, Cyrillic included (QTest::keyClicks knows ASCII only).
    static void type(QWidget *w, const QString &text)
    {
        for (const QChar c : text) {
            // Key code 0 with the character as the event text, so the editor inserts the text as
            // typed input. sendEvent delivers each event before the next character.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(w, &release);
        }
    }

private Q_SLOTS:
    void init()
    {
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        session().username = QStringLiteral("Соколов");
        session().useractive = 2;
        // The first article as the other workstations' rich-text control stored it.
        QVERIFY(db().execute(QStringLiteral(
                    "INSERT INTO `orv_wiki` (`rec_no`,`parent`,`name`,`rtf`) VALUES "
                    "(1,0,'Работа с проектами','{\\\\rtf1\\\\ansi\\\\ansicpg1251\\\\deff0{\\\\fonttbl{\\\\f0\\\\fswiss\\\\fcharset204 Arial;}}"
                    "\\\\uc1\\\\pard\\\\b\\\\f0\\\\fs28 \\\\u1055?\\\\u1088?\\\\u1086?\\\\u1077?\\\\u1082?\\\\u1090?\\\\b0\\\\fs20\\\\par "
                    "\\\\bullet  \\\\''cf\\\\''e5\\\\''f0\\\\''e2\\\\''fb\\\\''e9\\\\par}'),"
                    "(2,1,'КП',''),(3,1,'Торги',''),(4,2,'Скидки',''),(5,0,'Сервис','Просто текст')")) == 5);
    }
    void cleanup()
    {
        t.reset();
        rec.reset();
    }

    void treeTextsAndLevels()
    {
        auto w = open();
        QCOMPARE(TfrmWiki::title(), QStringLiteral("База знаний"));
        QVERIFY(w->isOpen());
        // Only the top level, 1 and 5, counts as rows of the root.
        QCOMPARE(treeOf(*w)->model()->rowCount(), 2); // two articles at the top
        QCOMPARE(w->currentArticle(), 1);
        QCOMPARE(editorText(*w), QStringLiteral("Проект\n\u2022 Первый"));
        QCOMPARE(editorOf(*w)->document()->begin().begin().fragment().charFormat().fontWeight(),
                 int(QFont::Bold));
        choose(*w, 5);
        QCOMPARE(editorText(*w), QStringLiteral("Просто текст"));
        QVERIFY(!editorOf(*w)->isReadOnly());
        QVERIFY(w->actTreeAdd->isEnabled() && w->actTreeAdd2->isEnabled() && w->actTreeEdit->isEnabled()
                && w->actTreeDelete->isEnabled());

        // Level 1 reads and changes texts, but adds, renames and deletes no article.
        session().useractive = 1;
        w->updateCommands();
        QVERIFY(!w->actTreeAdd->isEnabled() && !w->actTreeAdd2->isEnabled() && !w->actTreeEdit->isEnabled()
                && !w->actTreeDelete->isEnabled());
        // trigger() does nothing on a disabled QAction, so every article remains.
        w->actTreeDelete->trigger();
        QCOMPARE(keys(), QStringLiteral("1,2,3,4,5"));
        editorOf(*w)->moveCursor(QTextCursor::End);
        type(editorOf(*w), QStringLiteral(" и ещё"));
        choose(*w, 1);
        // Article 5 was plain text; selecting another article after typing stored it again, now in
        // RTF.
        QVERIFY(stored(5).startsWith(QStringLiteral("{\\rtf1")));
        choose(*w, 5);
        QCOMPARE(editorText(*w), QStringLiteral("Просто текст и ещё"));
    }

    // Formatted Cyrillic text goes into the database as RTF and comes back as it was typed.
    void formattedTextRoundTrip()
    {
        auto w = open();
        choose(*w, 2);
        RichTextEditor *e = childOf<RichTextEditor>(w.get(), "DBRichEdit1");
        QTextEdit *edit = editorOf(*w);
        type(edit, QStringLiteral("Скидка "));
        e->actBold->trigger();
        type(edit, QStringLiteral("до 15%"));
        e->actBold->trigger();
        QTest::keyPress(edit, Qt::Key_Return);
        e->actBullets->trigger();
        type(edit, QStringLiteral("для ЛПУ"));
        QTest::keyPress(edit, Qt::Key_Return);
        type(edit, QStringLiteral("для дилеров"));
        // Ctrl+E centres only the paragraph under the cursor, the last bullet.
        QTest::keyClick(edit, Qt::Key_E, Qt::ControlModifier); // centred
        // Selecting another article is what writes article 2.
        choose(*w, 3);

        const QString rtf = stored(2);
        QVERIFY2(rtf.contains(QStringLiteral("\\b \\u1076\\'e4\\u1086\\'ee 15%")), qPrintable(rtf));
        QVERIFY(rtf.contains(QStringLiteral("\\ls1\\ilvl0")));
        choose(*w, 2);
        const QTextDocument *doc = edit->document();
        QCOMPARE(doc->toPlainText(), QStringLiteral("Скидка до 15%\nдля ЛПУ\nдля дилеров"));
        const QTextBlock first = doc->begin();
        QStringList bold;
        for (auto it = first.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() >= QFont::Bold)
                bold << it.fragment().text();
        QCOMPARE(bold, QStringList{QStringLiteral("до 15%")});
        QVERIFY(first.next().textList());
        // Both bullet paragraphs must return in one list, not in two separate ones.
        QCOMPARE(first.next().textList(), first.next().next().textList());
        // Only the horizontal bits are compared, so a vertical flag in the alignment cannot fail
        // the check.
        QCOMPARE(first.next().next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        // Nothing typed, nothing written.
        const QString before = stored(2);
        choose(*w, 3);
        QCOMPARE(stored(2), before);
    }

    void closingStoresTheText()
    {
        auto w = open();
        // Article 4 starts empty, so the typed text is all of it.
        choose(*w, 4);
        type(editorOf(*w), QStringLiteral("Наценка 5%"));
        QVERIFY(w->close());
        // Closing writes the text even though no other article was selected.
        QVERIFY(stored(4).contains(QStringLiteral("\\u1053\\'cd\\u1072\\'e0")));
    }

    // A branch goes with its article; the next at the level is shown, else the previous, else
    // the parent.
    void deleteBranch()
    {
        auto w = open();
        choose(*w, 2);
        // Article 2 has article 4 under it; Cancel must leave all five rows.
        onModal(TfrmEffectDelete::shared(), [] { childOf<QPushButton>(TfrmEffectDelete::shared(), "btnCancel")->click(); });
        w->actTreeDelete->trigger();
        QCOMPARE(keys(), QStringLiteral("1,2,3,4,5"));
        onModal(TfrmEffectDelete::shared(), [] { childOf<QPushButton>(TfrmEffectDelete::shared(), "btnOk")->click(); });
        w->actTreeDelete->trigger();
        // 2 and its child 4 are deleted, and the next article at that level, 3, is shown.
        QCOMPARE(keys(), QStringLiteral("1,3,5"));
        QCOMPARE(w->currentArticle(), 3);
        onModal(TfrmEffectDelete::shared(), [] { childOf<QPushButton>(TfrmEffectDelete::shared(), "btnOk")->click(); });
        w->actTreeDelete->trigger();
        // With 3 gone, level 1 has no next or previous article left, so its parent, article 1, is
        // shown.
        QCOMPARE(w->currentArticle(), 1);
        QCOMPARE(editorText(*w), QStringLiteral("Проект\n\u2022 Первый"));
    }

    void addAndRename()
    {
        auto w = open();
        choose(*w, 3);
        onModal(TfrmTemplateAdd::shared(), [] {
            TfrmTemplateAdd::shared()->nameEdit()->setText(QStringLiteral("Аукционы"));
            TfrmTemplateAdd::shared()->okButton()->click();
        });
        // actTreeAdd creates an article beside the current one, with the same parent.
        w->actTreeAdd->trigger(); // beside "Торги", under "Работа с проектами"
        const int sibling = w->currentArticle();
        QCOMPARE(text(QStringLiteral("SELECT CONCAT(`parent`,'|',`name`) FROM `orv_wiki` WHERE `rec_no`=%1").arg(sibling)),
                 QStringLiteral("1|Аукционы"));
        onModal(TfrmTemplateAdd::shared(), [] {
            QCOMPARE(TfrmTemplateAdd::shared()->nameEdit()->text(), QStringLiteral("Аукционы")); // kept from last time
            TfrmTemplateAdd::shared()->nameEdit()->setText(QStringLiteral("44-ФЗ"));
            TfrmTemplateAdd::shared()->okButton()->click();
        });
        // actTreeAdd2 creates an article under the current one, here the new sibling.
        w->actTreeAdd2->trigger();
        QCOMPARE(text(QStringLiteral("SELECT `parent` FROM `orv_wiki` WHERE `rec_no`=%1").arg(w->currentArticle())).toInt(),
                 sibling);
        onModal(TfrmEffectEdit::shared(), [] {
            QCOMPARE(TfrmEffectEdit::shared()->nameEdit()->text(), QStringLiteral("44-ФЗ"));
            TfrmEffectEdit::shared()->nameEdit()->setText(QStringLiteral("Закон 44-ФЗ"));
            TfrmEffectEdit::shared()->okButton()->click();
        });
        w->actTreeEdit->trigger();
        QCOMPARE(treeOf(*w)->currentName(), QStringLiteral("Закон 44-ФЗ"));
        QVERIFY(rec->messages.isEmpty());

        // With no article at all a new one stands at the top.
        QVERIFY(db().execute(QStringLiteral("DELETE FROM `orv_wiki`")) > 0);
        // With the table emptied, the reload leaves no article selected (0) and the editor
        // read-only.
        w->reload();
        QCOMPARE(w->currentArticle(), 0);
        QVERIFY(editorOf(*w)->isReadOnly());
        onModal(TfrmTemplateAdd::shared(), [] { TfrmTemplateAdd::shared()->okButton()->click(); });
        // The dialog still has "44-ФЗ" from before, and with no current article the new one gets
        // parent 0.
        w->actTreeAdd->trigger();
        QCOMPARE(text(QStringLiteral("SELECT CONCAT(`parent`,'|',`name`) FROM `orv_wiki`")), QStringLiteral("0|44-ФЗ"));
    }

    // A text that cannot be stored stays in the editor, its article selected.
    void failedStoreKeepsTheText()
    {
        auto w = open();
        choose(*w, 5);
        type(editorOf(*w), QStringLiteral("!"));
        auto other = t->secondConnection();
        // The trigger rejects every UPDATE on orv_wiki, so saving article 5 fails.
        QVERIFY(other->execute(QStringLiteral("CREATE TRIGGER `wiki_locked` BEFORE UPDATE ON `orv_wiki` FOR EACH ROW "
                                              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='locked'")) >= 0);
        QVERIFY(treeOf(*w)->selectRecNo(1));
        // selectRecNo reports success, yet the window and the tree both go back to article 5.
        QCOMPARE(w->currentArticle(), 5);
        QCOMPARE(treeOf(*w)->currentRecNo(), 5);
        QVERIFY(rec->texts().value(0).startsWith(QStringLiteral("Не удалось сохранить статью: ")));
        // The typed character went in at the start, where the cursor was, and the text is still in
        // the editor.
        QCOMPARE(editorText(*w), QStringLiteral("!Просто текст"));
        // Closing asks; "Отмена" keeps the window.
        rec->answers << Messages::Answer::No;
        // close() returns false because the question was answered No, and the window stays open.
        QVERIFY(!w->close());
        QCOMPARE(rec->questions.last().text, QStringLiteral("Текст статьи не сохранен. Закрыть окно?"));
    }
};

// Generates main() for this test class.
QTEST_MAIN(TestFrmWiki)
#include "tst_frmwiki.moc"
