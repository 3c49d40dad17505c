// Every window and dialog of the program, opened as the gallery opens them on the demo database
// at 1280×800: each fits the screen, shows its own texts whole, opens a dialog with its input
// focused, has a clean title and speaks no English of ours (gallery_words.txt lists what may).
#include "celltips.h"
#include "frmmain.h"
#include "gallery.h"
#include "gallerychecks.h"
#include "guiservices.h"
#include "keyboard.h"
#include "program.h"
#include "testdb.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestGallery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyWindow()
    {
        // QTest installed its own message handler.
        quietOffscreenPlatform();
        TestDatabase t;
        REQUIRE_DB(t);
        QVERIFY2(t.loadScript(QStringLiteral("db/demo.sql")), qPrintable(t.error()));
        GalleryWords words;
        QString error;
        QVERIFY2(words.load(TestDatabase::sourcePath(QString()),
                            TestDatabase::sourcePath(QStringLiteral("tests/desk/gallery_words.txt")), &error),
                 qPrintable(error));
        QTemporaryDir work;
        words.addName(t.params().User_Name);
        words.addData(work.path());
        words.addData(QDir::homePath());
        words.addData(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));

        installGuiServices();
        KeyboardHelper keyboard;
        CellTips cellTips;
        TfrmMain main(t.db());
        installGuiServices(&main);
        main.setStartLogon(t.params(), t.params().User_Name);
        main.show();
        QStringList faults;
        int shots = 0;
        const QStringList problems = runGallery(main, work.path(), [&](const GalleryShot &shot) {
            ++shots;
            for (const QString &f : checkShot(shot, words))
                faults << shot.name + QStringLiteral(": ") + f;
        });
        installGuiServices(nullptr);
        main.close();
        faults += problems;
        QVERIFY2(shots > 40, qPrintable(QString::number(shots)));
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n") + faults.join(QLatin1Char('\n'))));
    }
};

int main(int argc, char *argv[])
{
    // Settings of a user of its own, the screen of the gallery.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    useGalleryScreen(1);
    QApplication app(argc, argv);
    prepareApplication();
    TestGallery test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_gallery.moc"
