/*
 * Drives the personal settings dialog through the main window and checks its effects. Each test
 * gets settings in a temporary directory, default colours, a fresh test database and a new main
 * window. The dialog is answered while it is open: onModal registers the steps before the command
 * that shows it, and chooseColor answers the colour chooser that a swatch button opens. The checks
 * then read the colours in force, the values under the QSettings keys, and the pixels the hardware
 * catalogue paints for its rows.
 */
#include "childof.h"
#include "frmcustomize.h"
#include "frmhardware.h"
#include "frmmain.h"
#include "frmuniversal.h"
#include "modal.h"
#include "servicerecorder.h"
#include "session.h"
#include "testdb.h"

#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// "Персональные настройки" from the main window: the colours kept, stored, read again at the
// next start, and the catalogue's rows drawn with them.
class TestFrmCustomize : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;
    // The main window is built on this database's connection, which is why cleanup resets main
    // before t.
    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<ServiceRecorder> rec;
    std::unique_ptr<TfrmMain> main;

    // Renders the button's icon at 48×18 and reads the centre pixel (24, 9), which is where the
    // swatch colour shows.
    static QColor swatchOf(QPushButton *button) { return button->icon().pixmap(48, 18).toImage().pixelColor(24, 9); }

    // Answers the colour chooser that a button opens.
    static void chooseColor(const QColor &c)
    {
        // Clicking the swatch button opens a modal chooser and does not return until it closes, so
        // this timer is started first and checks every 10 ms for an active QColorDialog. Once it
        // finds one, it stops and deletes itself, so only one chooser is answered.
        auto *timer = new QTimer(qApp);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, qApp, [timer, c] {
            auto *chooser = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
            if (!chooser)
                return;
            timer->stop();
            timer->deleteLater();
            chooser->setCurrentColor(c);
            chooser->accept();
        });
        timer->start();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // These names decide where a default-constructed QSettings reads and writes. The two
        // setPath calls send both the native and the INI user-scope stores into the temporary
        // directory.
        QCoreApplication::setOrganizationName(QStringLiteral("brindlex"));
        QCoreApplication::setApplicationName(QStringLiteral("solvera"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    }
    void init()
    {
        // Each test starts with no stored keys and default colours in memory, so a value that one
        // test stores cannot be read by the next.
        QSettings().clear();
        personalColors() = PersonalColors();
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        session().useractive = 2;
        main = std::make_unique<TfrmMain>(t->db());
    }
    void cleanup()
    {
        // Reverse order of creation: the window before the database it uses, the recorder last.
        main.reset();
        t.reset();
        rec.reset();
    }

    // The main window's commands of the administration open their windows.
    void mainWindowOpensThem()
    {
        // The enabled state is computed here, so the check below does not rely on whatever state
        // the window was built with.
        main->updateActions();
        QVERIFY(main->actCompanies->isEnabled() && main->actWiki->isEnabled() && main->actCustomize->isEnabled());
        for (QAction *a : {main->actUsers, main->actCompanies, main->actWiki})
            a->trigger();
        QStringList titles;
        for (QMdiSubWindow *w : main->mdiArea()->subWindowList())
            titles << w->windowTitle();
        QCOMPARE(titles, (QStringList{QStringLiteral("Пользователи"), QStringLiteral("Наши компании"),
                                      QStringLiteral("База знаний")}));
        main->actWiki->trigger(); // brought forward, not opened twice
        QCOMPARE(main->mdiArea()->subWindowList().size(), 3);
        QCOMPARE(main->mdiArea()->activeSubWindow()->windowTitle(), QStringLiteral("База знаний"));
    }

    void enterCancels()
    {
        TfrmCustomize *d = TfrmCustomize::shared();
        onModal(d, [d] {
            QCOMPARE(d->windowTitle(), QStringLiteral("Персональные настройки"));
            QCOMPARE(childOf<QPushButton>(d, "btnOk")->text(), QStringLiteral("ОК"));
            // The defaults: grey 0x808080 for a selected row without a picture, and green 0x008000
            // for a row with one.
            QCOMPARE(swatchOf(childOf<QPushButton>(d, "_ColorNoImageSelected")), QColor(0x80, 0x80, 0x80));
            QCOMPARE(swatchOf(childOf<QPushButton>(d, "_ColorWithImage")), QColor(0, 0x80, 0));
            QTest::keyClick(d, Qt::Key_Return);
        });
        main->actCustomize->trigger();
        // Return has closed the dialog without applying anything: the colours in memory are still
        // the defaults and no key was written.
        QVERIFY(!d->isVisible());
        QCOMPARE(personalColors(), PersonalColors());
        QVERIFY(!QSettings().contains(QStringLiteral("ColorWithImage")));
    }

    // A colour chosen and confirmed is in force, stored, and in force again after a restart,
    // where the dialog shows it.
    void chosenColorsAreStored()
    {
        TfrmCustomize *d = TfrmCustomize::shared();
        onModal(d, [d] {
            // Armed before the click, because the click opens the chooser modally.
            chooseColor(QColor(0, 0, 255));
            childOf<QPushButton>(d, "_ColorWithImage")->click();
            QCOMPARE(swatchOf(childOf<QPushButton>(d, "_ColorWithImage")), QColor(0, 0, 255));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        main->actCustomize->trigger();
        // Worked number: blue QColor(0, 0, 255) is stored as 0xFF0000, with blue in the top byte
        // of the three. The colour left untouched is written as well, as 0xFFFFFF.
        QCOMPARE(personalColors().ColorWithImage, 0xFF0000u);
        QCOMPARE(QSettings().value(QStringLiteral("ColorWithImage")).toUInt(), 0xFF0000u);
        QCOMPARE(QSettings().value(QStringLiteral("ColorNoImage")).toUInt(), 0xFFFFFFu);

        // The next start: the stored colours are read, and the dialog opens on them.
        main.reset();
        // Wiping the colours in memory means the value checked next can only have come from the
        // constructor reading QSettings.
        personalColors() = PersonalColors();
        main = std::make_unique<TfrmMain>(t->db());
        QCOMPARE(personalColors().ColorWithImage, 0xFF0000u);
        d = TfrmCustomize::shared(); // the dialog belongs to the main window
        onModal(d, [d] {
            QCOMPARE(swatchOf(childOf<QPushButton>(d, "_ColorWithImage")), QColor(0, 0, 255));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        main->actCustomize->trigger();
        // Confirming again without a change leaves the stored value as it was.
        QCOMPARE(QSettings().value(QStringLiteral("ColorWithImage")).toUInt(), 0xFF0000u);
    }

    // The catalogue draws rows of items with a picture and without one, normal and selected,
    // in the colours in force.
    void catalogueRows()
    {
        QVERIFY(t->db().execute(QStringLiteral("INSERT INTO `orv_templates` (`rec_no`,`name`,`parent`) VALUES (1,'Мониторы',0)")) == 1);
        // Row 1 has a picture path. Rows 2 and 3 have none, one as an empty string and one as
        // NULL, and both must be drawn as rows without a picture.
        QVERIFY(t->db().execute(QStringLiteral(
                    "INSERT INTO `orv_hardware` (`rec_no`,`kind`,`article`,`name`,`imagepath`) VALUES "
                    "(1,1,'A-1','С картинкой','0123456789ABCDEF0123456789ABCDEF.bmp'),(2,1,'A-2','Без картинки',''),"
                    "(3,1,'A-3','Тоже без',NULL)")) == 3);
        PersonalColors &c = personalColors();
        // The colours are set directly in memory and no dialog is used, so the catalogue must read
        // them when it paints.
        c.ColorNoImage = colorRefFrom(QColor(250, 240, 200));
        c.ColorNoImageSelected = colorRefFrom(QColor(40, 40, 160));
        c.ColorWithImage = colorRefFrom(QColor(200, 250, 200));
        c.ColorWithImageSelected = colorRefFrom(QColor(0, 100, 0));

        TfrmHardware w(t->db());
        QSignalSpy ready(&w, &TfrmHardware::listReady);
        w.show();
        QVERIFY(ready.wait(5000));
        QCOMPARE(w.rowCount(), 3);
        const auto rowColor = [&w](int row) {
            const QImage image = w.grid()->viewport()->grab().toImage();
            // Right in the first cell, away from its text.
            return image.pixelColor(w.grid()->columnWidth(0) - 6, w.grid()->rowViewportPosition(row) + w.grid()->rowHeight(row) / 2);
        };
        w.grid()->selectRow(0);
        // QTRY_COMPARE retries until the selection has been repainted. The checks after it can
        // compare at once.
        QTRY_COMPARE(rowColor(0), QColor(0, 100, 0));
        QCOMPARE(rowColor(1), QColor(250, 240, 200));
        QCOMPARE(rowColor(2), QColor(250, 240, 200));
        w.grid()->selectRow(1);
        // Moving the selection to row 1 puts row 0 back in the unselected colour for a row with a
        // picture, while row 1 takes the selected colour for a row without one.
        QCOMPARE(rowColor(0), QColor(200, 250, 200));
        QCOMPARE(rowColor(1), QColor(40, 40, 160));
    }
};

// Generates main(), which runs initTestCase once and then init, each test slot and cleanup in
// turn.
QTEST_MAIN(TestFrmCustomize)
#include "tst_frmcustomize.moc"
