// Screenshots of the main window, the catalogue and a project window over the demo data, at the
// scale the environment asks for (QT_SCALE_FACTOR), for looking at: desk_screenshots OUTDIR.
// Runs against the test server as the tests do; not a test itself.
#include "frmhardware.h"
#include "frmmain.h"
#include "frmorderselect.h"
#include "frmproject.h"
#include "frmuseradd.h"
#include "frmusers.h"
#include "keyboard.h"
#include "servicerecorder.h"
#include "session.h"
#include "styles.h"
#include "testdb.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTextStream>
#include <QTimer>

namespace {

void save(QWidget &main, const QString &dir, const QString &name)
{
    QTest::qWait(300);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    main.grab().save(path);
    QTextStream(stdout) << path << Qt::endl;
}

template <class W> W *active(TfrmMain &main)
{
    QMdiSubWindow *sub = main.findChild<QMdiArea *>()->activeSubWindow();
    return sub ? qobject_cast<W *>(sub->widget()) : nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setOrganizationName(QStringLiteral("brindlex"));
    QApplication::setApplicationName(QStringLiteral("solvera"));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    useProgramStyle();
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    ServiceRecorder recorder;
    KeyboardHelper keyboard;

    TestDatabase t;
    if (!t.isReady() || !t.loadScript(QStringLiteral("db/demo.sql"))) {
        QTextStream(stderr) << "database: " << t.error() << t.db().lastError() << Qt::endl;
        return 1;
    }
    session().username = QStringLiteral("admin");
    session().usergroup = QStringLiteral("Полный доступ");
    session().useractive = 2;

    TfrmMain main(t.db());
    // Logged in as the command line does it: no login dialog.
    main.setStartLogon(t.params(), t.params().User_Name);
    main.show();
    main.resize(1280, 860); // after show: the offscreen screen is smaller
    main.updateActions();
    save(main, out, QStringLiteral("main"));

    main.actUnits->trigger();
    if (auto *w = active<TfrmHardware>(main)) {
        QSignalSpy ready(w->list(), &ListController::listReady);
        w->rbAll->setChecked(true); // every category, to show items
        ready.wait(5000);
        w->parentWidget()->showMaximized();
    }
    save(main, out, QStringLiteral("catalogue"));

    main.actProjectSelect->trigger();
    if (auto *w = active<TfrmOrderSelect>(main)) {
        QSignalSpy ready(w->list(), &ListController::listReady);
        if (w->rowCount() == 0)
            ready.wait(5000);
        w->parentWidget()->showMaximized();
        save(main, out, QStringLiteral("projects"));
        w->actProjectShow->trigger();
        if (QTest::qWaitFor([&main] { return active<TfrmProject>(main) != nullptr; }, 5000))
            active<TfrmProject>(main)->parentWidget()->showMaximized();
    }
    save(main, out, QStringLiteral("project"));

    // The users, with an account that has rights on the database but no user, and the
    // administrator's own row in the user dialog.
    t.db().execute(QStringLiteral("CREATE USER IF NOT EXISTS 'screenshot_stray'@'%' IDENTIFIED BY 'x'"));
    t.db().execute(QStringLiteral("GRANT `%1_manager` TO 'screenshot_stray'@'%'").arg(t.name()));
    main.actUsers->trigger();
    if (auto *w = active<TfrmUsers>(main)) {
        QSignalSpy ready(w, &TfrmUsers::listReady);
        if (w->rowCount() == 0)
            ready.wait(5000);
        w->parentWidget()->showMaximized();
        save(main, out, QStringLiteral("users"));
        w->list()->setCurrentKey(1);
        TfrmUserAdd *d = TfrmUserAdd::shared();
        QTimer::singleShot(500, d, [d, &out] {
            save(*d, out, QStringLiteral("user-own"));
            d->reject();
        });
        w->actUsersEdit->trigger();
    }
    t.db().execute(QStringLiteral("DROP USER IF EXISTS 'screenshot_stray'@'%'"));
    return 0;
}
