// The road of an offer without a mouse: the project list by its shortcut, a project found by
// typing its number and opened with Enter, a header value changed through its caption's letter
// and a dialog accepted with Enter, a line's quantity typed into the grid, a catalogue item found
// in the project's catalogue pane and added with Enter, and the offer made from its template as a PDF
// stored with the project. Each step is checked in the database.
#include "childof.h"
#include "equipmentmodel.h"
#include "frmcataloguepane.h"
#include "frmmain.h"
#include "frmorderselect.h"
#include "frmproject.h"
#include "keyboard.h"
#include "listwindow.h"
#include "servicerecorder.h"
#include "session.h"
#include "styles.h"
#include "uiprojectreports.h"
#include "testdb.h"
#include "valuelabel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

template <class W> W *activeChild(TfrmMain &main)
{
    QMdiSubWindow *sub = main.findChild<QMdiArea *>()->activeSubWindow();
    return sub ? qobject_cast<W *>(sub->widget()) : nullptr;
}

// The widget with the focus; after a dialog closes its window takes the focus back a moment later.
QWidget *focused()
{
    if (!QApplication::focusWidget())
        (void)QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 2000);
    return QApplication::focusWidget();
}

void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *w = focused();
    QVERIFY(w);
    QTest::keyClick(w, Qt::Key(k), modifiers);
}

// Types a text as keys, Cyrillic included (QTest::keyClicks knows Latin letters only).
void type(const QString &text)
{
    for (QChar c : text) {
        QWidget *w = focused();
        QVERIFY(w);
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

// Tab from the focus until `reached` holds; false when the focus chain never gets there.
bool tabTo(const std::function<bool(QWidget *)> &reached)
{
    for (int i = 0; i < 60; ++i) {
        QWidget *w = focused();
        if (!w)
            return false;
        if (reached(w))
            return true;
        QTest::keyClick(w, Qt::Key_Tab);
    }
    return false;
}

// Alt and the letter a caption or tab shows underlined.
void pressMnemonic(const QString &text)
{
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    QVERIFY2(at >= 0 && at + 1 < text.size(), qPrintable(text));
    const QChar letter = text.at(at + 1).toLower();
    QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key(letter.toUpper().unicode()), QString(letter), Qt::AltModifier);
}

} // namespace

class TestWalkthrough : public QObject
{
    Q_OBJECT

    QTemporaryDir config;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QApplication::setOrganizationName(QStringLiteral("brindlex"));
        QApplication::setApplicationName(QStringLiteral("solvera"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
        useProgramStyle();
    }

    void offerWithoutMouse()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        QVERIFY2(t.loadScript(QStringLiteral("db/demo.sql")), qPrintable(t.db().lastError()));
        session().username = QStringLiteral("admin");
        session().usergroup = QStringLiteral("Полный доступ");
        session().useractive = 2;
        ServiceRecorder rec;
        KeyboardHelper keyboard;
        TfrmMain main(t.db());
        // Logged in as the command line does it: no login dialog.
        main.setStartLogon(t.params(), t.params().User_Name);
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        main.updateActions();

        // Ctrl+O: the project list.
        QTest::keyClick(&main, Qt::Key_O, Qt::ControlModifier);
        TfrmOrderSelect *projects = activeChild<TfrmOrderSelect>(main);
        QVERIFY(projects);
        QTRY_VERIFY(projects->rowCount() > 0);

        // Its number typed into "Номер проекта", reached with Tab; the list narrows to it.
        const QComboBox *name = childOf<QComboBox>(projects, "_Name");
        QVERIFY(tabTo([name](QWidget *w) { return w == name || w->parentWidget() == name; }));
        QSignalSpy ready(projects->list(), &ListController::listReady);
        type(QStringLiteral("12-ИВ"));
        QVERIFY(ready.wait(5000));
        QCOMPARE(projects->rowCount(), 1);

        // Tab to the grid, Enter opens the project.
        QVERIFY(tabTo([projects](QWidget *w) { return w == projects->grid(); }));
        key(Qt::Key_Return);
        TfrmProject *project = nullptr;
        QTRY_VERIFY((project = activeChild<TfrmProject>(main)) != nullptr);
        QCOMPARE(project->projectName(), QStringLiteral("12-ИВ"));
        QTRY_VERIFY(project->equipmentGrid()->model()->rowCount() > 0);

        // The contract number: Alt and the caption's letter, Enter opens the dialog, the number
        // typed over the old one, Enter accepts.
        QLabel *caption = nullptr;
        for (QLabel *l : project->findChildren<QLabel *>())
            if (l->buddy() == childOf<ValueLabel>(project, "lblDogovorNo"))
                caption = l;
        QVERIFY(caption);
        pressMnemonic(caption->text());
        QCOMPARE(focused(), childOf<ValueLabel>(project, "lblDogovorNo"));
        bool typed = false;
        QTimer::singleShot(0, [&typed] {
            const auto typeInto = [&typed] {
                QTRY_VERIFY(QApplication::activeModalWidget()
                            && QApplication::activeWindow() == QApplication::activeModalWidget());
                key(Qt::Key_A, Qt::ControlModifier);
                type(QStringLiteral("ДГ-15/2026"));
                key(Qt::Key_Return);
                typed = true;
            };
            typeInto();
            if (QWidget *left = QApplication::activeModalWidget()) // never hang on a failed step
                left->close();
        });
        key(Qt::Key_Return);
        QTRY_VERIFY(typed);
        // A window manager gives the focus back to the main window; offscreen there is none.
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QCOMPARE(focused(), childOf<ValueLabel>(project, "lblDogovorNo"));
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT `dogovor_no` FROM `orv_projects` WHERE `rec_no`=3")).toString(),
                 QStringLiteral("ДГ-15/2026"));

        // The first line's quantity: Tab to the grid, arrows to "Кол-во", the number typed, Enter.
        QTableView *grid = project->equipmentGrid();
        QVERIFY(tabTo([grid](QWidget *w) { return w == grid; }));
        key(Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < EquipmentModel::ColumnCount && grid->currentIndex().column() != EquipmentModel::ColCount; ++i)
            key(Qt::Key_Right);
        QCOMPARE(grid->currentIndex().column(), int(EquipmentModel::ColCount));
        const int line = t.db().scalar(QStringLiteral("SELECT `rec_no` FROM `orv_projecthardware` WHERE `project_no`=3 "
                                                      "ORDER BY `orderby` LIMIT 1")).toInt();
        key(Qt::Key_F2);
        key(Qt::Key_A, Qt::ControlModifier);
        type(QStringLiteral("4"));
        key(Qt::Key_Return);
        QTRY_COMPARE(t.db().scalar(QStringLiteral("SELECT `count` FROM `orv_projecthardware` WHERE `rec_no`=%1").arg(line)).toInt(), 4);

        // A line from the catalogue: Alt and the letter of the tab "База оборудования", then of
        // "Поиск:", the article typed, Tab to the found item, Enter adds it to the project.
        QTabWidget *tabs = childOf<QTabWidget>(project, "tabs");
        for (int tab : {1, 0}) {
            pressMnemonic(tabs->tabText(tab));
            QCOMPARE(tabs->currentIndex(), tab);
        }
        TfrmCataloguePane *pane = project->cataloguePane();
        const QLabel *searchCaption = nullptr;
        for (const QLabel *l : pane->findChildren<QLabel *>())
            if (l->buddy() == childOf<QLineEdit>(pane, "_Search"))
                searchCaption = l;
        QVERIFY(searchCaption);
        pressMnemonic(searchCaption->text());
        QCOMPARE(focused(), childOf<QLineEdit>(pane, "_Search"));
        QSignalSpy found(pane, &TfrmCataloguePane::listReady);
        type(QStringLiteral("IN-KT07-01"));
        QVERIFY(found.wait(5000));
        QCOMPARE(pane->list()->rowCount(), 1);
        QVERIFY(tabTo([pane](QWidget *w) { return w == childOf<QTableView>(pane, "GridTemplate"); }));
        QCOMPARE(pane->currentArticle(), QStringLiteral("IN-KT07-01"));
        const auto added = [&t] {
            return t.db().scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projecthardware` WHERE `project_no`=3 "
                                                "AND `article`='IN-KT07-01'")).toInt();
        };
        QCOMPARE(added(), 0);
        key(Qt::Key_Return);
        QTRY_COMPARE(added(), 1);

        // The offer: Alt and the letters of "Отчеты" and of "Выбор отчета:", the template found by
        // typing its name, Alt and the letter of "Сформировать"; Enter takes PDF and the proposed
        // number. The document is stored with the project and opened.
        pressMnemonic(tabs->tabText(1));
        QCOMPARE(tabs->currentIndex(), 1);
        auto *reports = qobject_cast<ProjectReportsTab *>(project->reportsTab());
        const QLabel *reportCaption = nullptr;
        for (const QLabel *l : reports->findChildren<QLabel *>())
            if (l->buddy() == childOf<QListWidget>(reports, "ListReports"))
                reportCaption = l;
        QVERIFY(reportCaption);
        pressMnemonic(reportCaption->text());
        QCOMPARE(focused(), childOf<QListWidget>(reports, "ListReports"));
        QTRY_VERIFY(childOf<QListWidget>(reports, "ListReports")->count() > 0);
        type(QStringLiteral("Коммерческое"));
        QVERIFY(childOf<QListWidget>(reports, "ListReports")->currentItem());
        QCOMPARE(childOf<QListWidget>(reports, "ListReports")->currentItem()->text(),
                 QStringLiteral("Коммерческое предложение"));
        // The button is pressed a moment after its letter, and its dialog then runs its own loop:
        // Enter is pressed from a timer once that dialog is active.
        bool accepted = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || QApplication::activeWindow() != dialog)
                return;
            poll.stop();
            key(Qt::Key_Return);
            accepted = true;
        });
        poll.start(50);
        pressMnemonic(childOf<QPushButton>(reports, "btnReportSave")->text());
        QTRY_VERIFY_WITH_TIMEOUT(accepted, 15000);
        QTRY_COMPARE(t.db().scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_files` WHERE `project_no`=3 "
                                                  "AND `fileinfo`='Коммерческое предложение' AND `filename` LIKE '%.pdf'"))
                         .toInt(),
                     1);
        QTRY_COMPARE(rec.openedUrls.size(), 1);
        QVERIFY2(rec.messages.isEmpty(), qPrintable(rec.texts().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestWalkthrough)
#include "tst_walkthrough.moc"
