#include "application.h"
#include "childof.h"
#include "frmabout.h"
#include "frmimportfromxls.h"
#include "frmmain.h"
#include "frmreccontrol.h"
#include "frmsettings.h"
#include "frmstyleselector.h"
#include "frmuserlogin.h"
#include "login.h"
#include "mailsettings.h"
#include "modal.h"
#include "passwordvault.h"
#include "servicerecorder.h"
#include "session.h"
#include "styles.h"
#include "testdb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QTabWidget>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QTableView>
#include <QtTest>

namespace {


class Thrower : public QObject
{
public:
    bool event(QEvent *) override { throw std::runtime_error("сбой при обработке"); }
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;
    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<ServiceRecorder> rec;
    MemoryVault vault;
    QString account; // a database account of the test, logged in under a Cyrillic name
    QString cyrillicName;
    const QString password = QStringLiteral("pw-1");

    QString serverText() const { return QStringLiteral("127.0.0.1:%1").arg(t->params().Port); }

    // Logs in through "Сменить пользователя" and the dialog; returns what the recorder saw.
    QStringList loginThroughDialog(const QString &user, const QString &pw, bool autologon = false)
    {
        onModal(main->frmUserLogin(), [=, this] {
            TfrmUserLogin *d = main->frmUserLogin();
            childOf<QComboBox>(d, "cbUser")->setEditText(user);
            childOf<QLineEdit>(d, "edPassword")->setText(pw);
            childOf<QLineEdit>(d, "edServer")->setText(serverText());
            childOf<QLineEdit>(d, "edDatabase")->setText(t->name());
            if (childOf<QCheckBox>(d, "chkAutoLogon")->isChecked() != autologon)
                childOf<QCheckBox>(d, "chkAutoLogon")->click();
            childOf<QPushButton>(d, "btnOk")->click();
            if (d->isVisible())
                d->reject();
        });
        main->actChangeUser->trigger();
        return rec->texts();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        PasswordVault::setInstance(&vault);
        cyrillicName = QStringLiteral("Тестов%1").arg(QCoreApplication::applicationPid());
        account = QStringLiteral("testov%1").arg(QCoreApplication::applicationPid());
    }

    void init()
    {
        QSettings().clear();
        vault.passwords.clear();
        session() = Session();
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        QVERIFY(t->db().execute(QStringLiteral("CREATE USER IF NOT EXISTS '%1'@'%' IDENTIFIED BY '%2'").arg(account, password)) >= 0);
        QVERIFY(t->db().execute(QStringLiteral("GRANT ALL ON `%1`.* TO '%2'@'%'").arg(t->name(), account)) >= 0);
        main = std::make_unique<TfrmMain>(t->db());
    }

    void cleanup()
    {
        main.reset();
        if (t) {
            t->db().setParams(t->params());
            t->db().execute(QStringLiteral("DROP USER IF EXISTS '%1'@'%'").arg(account));
        }
        t.reset();
        rec.reset();
        applyStyle(QString());
    }

    void loginWithCyrillicName()
    {
        QVERIFY(t->db().execute(QStringLiteral("INSERT INTO `orv_users` (`username`,`usergroup`,`active`) VALUES ('%1','Менеджер',1)")
                                    .arg(cyrillicName)) == 1);
        // A wrong password first, then a port that is not a number (no message), then the right one.
        onModal(main->frmUserLogin(), [=, this] {
            TfrmUserLogin *d = main->frmUserLogin();
            childOf<QComboBox>(d, "cbUser")->setEditText(cyrillicName);
            childOf<QLineEdit>(d, "edPassword")->setText(QStringLiteral("wrong"));
            childOf<QLineEdit>(d, "edServer")->setText(serverText());
            childOf<QLineEdit>(d, "edDatabase")->setText(t->name());
            childOf<QPushButton>(d, "btnOk")->click();
            childOf<QLineEdit>(d, "edPassword")->setText(password);
            childOf<QLineEdit>(d, "edServer")->setText(QStringLiteral("127.0.0.1:abc"));
            childOf<QPushButton>(d, "btnOk")->click();
            QVERIFY(d->isVisible());
            childOf<QLineEdit>(d, "edServer")->setText(serverText());
            d->findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
        });
        main->actChangeUser->trigger();
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Не удалось подключиться")});

        QCOMPARE(session().username, cyrillicName);
        QCOMPARE(session().usergroup, QStringLiteral("Менеджер"));
        QCOMPARE(session().useractive, 1);
        QCOMPARE(t->db().scalar(QStringLiteral("SELECT CURRENT_USER()")).toString(), account + QStringLiteral("@%"));
        QCOMPARE(main->statusText(0), cyrillicName + QStringLiteral(" (Менеджер)"));
        QCOMPARE(main->statusText(1), QStringLiteral("Пользователь: ") + cyrillicName + QStringLiteral(" (Менеджер)"));
        main->updateActions();
        QVERIFY(main->actProjectSelect->isEnabled());

        QSettings s;
        QCOMPARE(s.value(QStringLiteral("server")).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(s.value(QStringLiteral("port")).toString(), QString::number(t->params().Port));
        QCOMPARE(s.value(QStringLiteral("userlogin")).toString(), cyrillicName);
        QCOMPARE(s.value(QStringLiteral("database")).toString(), t->name());
        QCOMPARE(s.value(QStringLiteral("autologon")).toInt(), 0);
        QCOMPARE(s.value(QStringLiteral("userpass")).toString(), QString());
        QVERIFY(vault.passwords.isEmpty());

        // A change of user given up after a failed try has let go of the login: nobody is named.
        rec->clear();
        QCOMPARE(loginThroughDialog(cyrillicName, QStringLiteral("wrong")), QStringList{QStringLiteral("Не удалось подключиться")});
        QCOMPARE(main->statusText(0), QStringLiteral("Сервер не подключен"));
        QCOMPARE(main->statusText(1), QString());
        QCOMPARE(session().username, QString());
        QCOMPARE(session().useractive, 0);
        main->updateActions();
        QVERIFY(!main->actProjectSelect->isEnabled());
    }

    void rightsFromUsersTable()
    {
        // No row: an account that is nobody's does not log in. A row with level 0: connected, but
        // every gated command stays off.
        QCOMPARE(loginThroughDialog(cyrillicName, password),
                 QStringList{QStringLiteral("Учетная запись %1 не принадлежит ни одному пользователю программы. "
                                            "Обратитесь к администратору.")
                                 .arg(account)});
        QCOMPARE(session().useractive, 0);
        QVERIFY(!t->db().database().isOpen());
        rec->clear();
        t->db().setParams(t->params()); // the administrator makes the row

        QVERIFY(t->db().execute(QStringLiteral("INSERT INTO `orv_users` (`username`,`usergroup`,`active`) VALUES ('%1','Инженер',0)")
                                    .arg(cyrillicName)) == 1);
        QVERIFY(loginThroughDialog(cyrillicName, password, true).isEmpty());
        QCOMPARE(session().useractive, 0);
        main->updateActions();
        QVERIFY(t->db().database().isOpen());
        for (QAction *a : {main->actProjectSelect, main->actUnits, main->actCustomers, main->actSkladIn, main->actValuta,
                           main->actProjectChange, main->actProjectSave})
            QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        QVERIFY(main->actChangeUser->isEnabled());
        QVERIFY(main->actCompanies->isEnabled());
        // Automatic logon on: the password went to the keychain, not the settings.
        QCOMPARE(vault.passwords.value(cyrillicName), password);
        QCOMPARE(QSettings().value(QStringLiteral("userpass")).toString(), QString());
    }

    void autologonWithUnreachableServer()
    {
        QSettings s;
        s.setValue(QStringLiteral("autologon"), 1);
        s.setValue(QStringLiteral("server"), QStringLiteral("127.0.0.1"));
        s.setValue(QStringLiteral("port"), QStringLiteral("1"));
        s.setValue(QStringLiteral("userlogin"), cyrillicName);
        s.setValue(QStringLiteral("database"), t->name());
        vault.write(cyrillicName, password);
        main->show();
        QTRY_COMPARE(main->statusText(0), QStringLiteral("Сервер не подключен"));
        QVERIFY(!main->frmUserLogin()->isVisible());
        QCOMPARE(session().username, cyrillicName);
        main->updateActions();
        QVERIFY(!main->actProjectSelect->isEnabled());
        QVERIFY(rec->messages.isEmpty());
    }

    void autologonWithReachableServerAndNoKeychain()
    {
        QSettings s;
        s.setValue(QStringLiteral("autologon"), 1);
        s.setValue(QStringLiteral("server"), QStringLiteral("127.0.0.1"));
        s.setValue(QStringLiteral("port"), QString::number(t->params().Port));
        s.setValue(QStringLiteral("userlogin"), cyrillicName);
        s.setValue(QStringLiteral("database"), t->name());
        // Nothing in the keychain: the dialog opens preset instead of logging in.
        QString presetUser, presetServer;
        bool presetAuto = false;
        onModal(main->frmUserLogin(), [&, this] {
            presetUser = childOf<QComboBox>(main->frmUserLogin(), "cbUser")->currentText();
            presetServer = childOf<QLineEdit>(main->frmUserLogin(), "edServer")->text();
            presetAuto = childOf<QCheckBox>(main->frmUserLogin(), "chkAutoLogon")->isChecked();
            main->frmUserLogin()->reject();
        });
        main->show();
        QTRY_COMPARE(presetUser, cyrillicName);
        QCOMPARE(presetServer, serverText());
        QVERIFY(presetAuto);

        // With the password kept, the next start logs in without the dialog; an account that is
        // nobody's is told so and gets the dialog.
        vault.write(cyrillicName, password);
        main.reset();
        main = std::make_unique<TfrmMain>(t->db());
        bool dialog = false;
        onModal(main->frmUserLogin(), [&, this] {
            dialog = true;
            main->frmUserLogin()->reject();
        });
        main->show();
        QTRY_VERIFY(dialog);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Учетная запись %1 не принадлежит ни одному пользователю "
                                                          "программы. Обратитесь к администратору.")
                                               .arg(account)});
        t->db().setParams(t->params());
        QVERIFY(t->db().execute(QStringLiteral("INSERT INTO `orv_users` (`username`,`usergroup`,`active`) VALUES ('%1','Инженер',1)")
                                    .arg(cyrillicName)) == 1);
        main.reset();
        main = std::make_unique<TfrmMain>(t->db());
        main->show();
        QTRY_COMPARE(main->statusText(0), cyrillicName + QStringLiteral(" (Инженер)"));
    }

    // The nodes of a cluster in the server box: the first is down, the login goes on with the
    // next, and the next start logs in automatically from the list kept.
    void loginWithServerList()
    {
        const QString list = QStringLiteral("127.0.0.1:1, ") + serverText();
        // The account must be a user's to log in.
        QVERIFY(t->db().execute(QStringLiteral("INSERT INTO `orv_users` (`username`,`usergroup`,`active`) SELECT '%1','Инженер',1 "
                                               "FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM `orv_users` WHERE `username`='%1')")
                                    .arg(cyrillicName)) >= 0);
        onModal(main->frmUserLogin(), [=, this] {
            TfrmUserLogin *d = main->frmUserLogin();
            childOf<QComboBox>(d, "cbUser")->setEditText(cyrillicName);
            childOf<QLineEdit>(d, "edPassword")->setText(password);
            childOf<QLineEdit>(d, "edServer")->setText(list);
            childOf<QLineEdit>(d, "edDatabase")->setText(t->name());
            childOf<QCheckBox>(d, "chkAutoLogon")->click();
            d->findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
            if (d->isVisible())
                d->reject();
        });
        main->actChangeUser->trigger();
        QVERIFY2(rec->texts().isEmpty(), qPrintable(rec->texts().join(QLatin1Char('|'))));
        QCOMPARE(t->db().params().Port, t->params().Port);
        QSettings s;
        QCOMPARE(s.value(QStringLiteral("servers")).toString(), list);
        QCOMPARE(s.value(QStringLiteral("server")).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(s.value(QStringLiteral("port")).toString(), QStringLiteral("1"));

        t->db().close();
        main.reset();
        main = std::make_unique<TfrmMain>(t->db());
        main->show();
        QTRY_COMPARE(main->statusText(0), cyrillicName + QStringLiteral(" (Инженер)"));
        QCOMPARE(t->db().params().Port, t->params().Port);
        // The dialog offers the list again.
        main->frmUserLogin()->loadStored();
        QCOMPARE(childOf<QLineEdit>(main->frmUserLogin(), "edServer")->text(), list);
    }

    void childWindowsByCaption()
    {
        session().useractive = 1;
        main->updateActions();
        QVERIFY(main->actStyleChange->isEnabled());
        main->actSkladIn->trigger();
        main->actSkladIn->trigger();
        QMdiArea *mdi = main->mdiArea();
        QCOMPARE(mdi->subWindowList().size(), 1);
        QMdiSubWindow *w = mdi->subWindowList().first();
        // Without a project name the title stands alone.
        QCOMPARE(w->windowTitle(), QStringLiteral("Поступление"));
        main->updateActions();
        QVERIFY(!main->actStyleChange->isEnabled());
        QVERIFY(main->actCloseChild->isEnabled());

        w->showMinimized();
        QVERIFY(main->MDIExists(QStringLiteral("Поступление")));
        QVERIFY(!w->isMinimized());
        QVERIFY(!main->MDIExists(QStringLiteral(" / Поступление")));

        // The empty warehouse window says what it is.
        const QList<QLabel *> labels = w->widget()->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](const QLabel *l) {
            return l->text().contains(QStringLiteral("не входит в эту версию программы"));
        }));

        // Only the caption identifies a window: a renamed one is not found again.
        w->setWindowTitle(QStringLiteral("другое"));
        main->actSkladIn->trigger();
        QCOMPARE(mdi->subWindowList().size(), 2);

        SettingsValues named = main->frmSettings()->values();
        named.Projectname = QStringLiteral("Сольвера");
        main->frmSettings()->setValues(named);
        main->actBron->trigger();
        QCOMPARE(mdi->subWindowList().last()->windowTitle(), QStringLiteral("Сольвера / Бронь"));
        main->actProjectSelect->trigger();
        QCOMPARE(mdi->subWindowList().last()->windowTitle(), QStringLiteral("Сольвера / Проекты"));
        main->actValuta->trigger();
        QCOMPARE(mdi->subWindowList().last()->windowTitle(), QStringLiteral("Сольвера / Валюта"));
        main->actSystemsOpt->trigger();
        QCOMPARE(mdi->subWindowList().last()->windowTitle(), QStringLiteral("Сольвера / Шаблоны документов"));
    }

    // A child window's menu named as a main menu joins that menu while the window is active,
    // instead of standing beside it a second time.
    void childMenusJoinMainMenus()
    {
        main->setLogonAtFirstShow(false);
        main->show();
        session().useractive = 2;
        main->updateActions();
        const auto units = [this] {
            QList<QMenu *> out;
            for (QAction *a : main->menuBar()->actions())
                if (a->menu() && a->text().remove(QLatin1Char('&')) == QStringLiteral("Оборудование"))
                    out << a->menu();
            return out;
        };
        const auto captions = [](QMenu *m) {
            QStringList out;
            for (QAction *a : m->actions())
                out << (a->isSeparator() ? QStringLiteral("—") : a->text().remove(QLatin1Char('&')));
            return out;
        };
        const QStringList before = captions(units().first());
        main->actUnits->trigger();
        QTRY_COMPARE(main->mdiArea()->subWindowList().size(), 1);
        QTRY_VERIFY(captions(units().first()).size() > before.size());
        QCOMPARE(units().size(), 1);
        const QStringList joined = before + QStringList{QStringLiteral("—"), QStringLiteral("Добавить"),
                                                        QStringLiteral("Добавить как копию текущего"),
                                                        QStringLiteral("Редактировать"), QStringLiteral("Удалить")};
        QCOMPARE(captions(units().first()), joined);
        main->mdiArea()->closeAllSubWindows();
        QTRY_COMPARE(captions(units().first()), before);
    }

    // "Каскадом" leaves every window big enough to work in, inside the area, each title in reach.
    void cascadeKeepsWindowsUsable()
    {
        main->setLogonAtFirstShow(false);
        main->show();
        session().useractive = 1;
        main->updateActions();
        for (QAction *a : {main->actSkladIn, main->actSkladOut, main->actBron})
            a->trigger();
        main->actCascade->trigger();
        const QRect area = main->mdiArea()->viewport()->rect();
        const QList<QMdiSubWindow *> windows = main->mdiArea()->subWindowList(QMdiArea::StackingOrder);
        QCOMPARE(windows.size(), 3);
        for (int i = 0; i < windows.size(); ++i) {
            const QRect r = windows.at(i)->geometry();
            QVERIFY2(area.contains(r), qPrintable(QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
            QVERIFY(r.width() >= area.width() * 3 / 4 && r.height() >= area.height() * 3 / 4);
            if (i > 0)
                QVERIFY(r.top() > windows.at(i - 1)->geometry().top());
        }
        QCOMPARE(main->mdiArea()->activeSubWindow(), windows.last());
    }

    // Started from the command line, nothing stored: the login dialog offers the connection in
    // force and waits for the password.
    void loginDialogOffersConnectionInForce()
    {
        main->setStartLogon(t->params(), t->params().User_Name);
        main->show();
        QTRY_COMPARE(session().username, t->params().User_Name);
        TfrmUserLogin *d = main->frmUserLogin();
        QStringList shown;
        bool passwordFocused = false;
        onModal(d, [&] {
            passwordFocused =
                QTest::qWaitFor([d] { return childOf<QLineEdit>(d, "edPassword")->hasFocus(); }, 2000);
            shown << childOf<QComboBox>(d, "cbUser")->currentText()
                  << childOf<QLineEdit>(d, "edServer")->text() << childOf<QLineEdit>(d, "edDatabase")->text();
            d->reject();
        });
        main->actChangeUser->trigger();
        QCOMPARE(shown, (QStringList{t->params().User_Name, serverText(), t->name()}));
        QVERIFY(passwordFocused);
    }

    void settingsDialog()
    {
        session().useractive = 1;
        main->updateActions();
        TfrmSettings *s = main->frmSettings();
        bool stayedOpen = false;
        // Nothing entered yet: the connection in force, not empty boxes and port 0; no password.
        QStringList shown;
        onModal(s, [&] {
            shown << childOf<QLineEdit>(s, "edServer")->text() << childOf<QLineEdit>(s, "edPort")->text()
                  << childOf<QLineEdit>(s, "edDatabase")->text()
                  << childOf<QLineEdit>(s, "edUsername")->text()
                  << childOf<QLineEdit>(s, "edPassword")->text();
            s->reject();
        });
        main->actProjectChange->trigger();
        const ConnectionParams inForce = t->db().params();
        QCOMPARE(shown, (QStringList{inForce.Server, QString::number(inForce.Port > 0 ? inForce.Port : 3306),
                                     inForce.Database, inForce.User_Name, QString()}));
        onModal(s, [&] {
            childOf<QLineEdit>(s, "edServer")->setText(QStringLiteral("http://db.example.ru/mysql"));
            childOf<QLineEdit>(s, "edDatabase")->clear();
            childOf<QLineEdit>(s, "edProjectUrl")->setText(QStringLiteral("site.ru///"));
            childOf<QLineEdit>(s, "edPort")->setText(QStringLiteral("abc"));
            s->accept();
            stayedOpen = s->isVisible();
            childOf<QLineEdit>(s, "edDatabase")->setText(QStringLiteral("orv"));
            s->accept();
        });
        QTemporaryDir dir;
        main->setProjectPath(dir.filePath(QStringLiteral("kelvast.ini")));
        main->actProjectChange->trigger();
        QVERIFY(stayedOpen);
        QCOMPARE(s->values().Server, QStringLiteral("db.example.ru"));
        QCOMPARE(s->values().ProjectUrl, QStringLiteral("http://site.ru"));
        QCOMPARE(s->values().Port, 3306);
        QVERIFY(!QFile::exists(main->projectPath())); // written only over an existing file

        // Cancel puts the stored values back into the boxes.
        onModal(s, [&] {
            childOf<QLineEdit>(s, "edServer")->setText(QStringLiteral("другой"));
            s->reject();
        });
        main->actProjectChange->trigger();
        QCOMPARE(childOf<QLineEdit>(s, "edServer")->text(), QStringLiteral("db.example.ru"));

        // The encrypted link is kept with the logon values, which the next login reads.
        onModal(s, [&] {
            QVERIFY(!childOf<QLineEdit>(s, "edTlsCa")->isEnabled());
            childOf<QComboBox>(s, "cbTls")->setCurrentIndex(int(TlsMode::VerifyServer));
            QVERIFY(childOf<QLineEdit>(s, "edTlsCa")->isEnabled());
            childOf<QLineEdit>(s, "edTlsCa")->setText(QStringLiteral(" /etc/solvera/ca.pem "));
            s->accept();
        });
        main->actProjectChange->trigger();
        const auto login = loginParams({QStringLiteral("admin"), QString(), QStringLiteral("db:3306"), QStringLiteral("orv")});
        QVERIFY(login);
        QCOMPARE(login->Tls, TlsMode::VerifyServer);
        QCOMPARE(login->TlsCaFile, QStringLiteral("/etc/solvera/ca.pem"));

        QFile(main->projectPath()).open(QIODevice::WriteOnly);
        onModal(s, [&] { s->accept(); });
        main->actProjectChange->trigger();
        QVERIFY(QFileInfo(main->projectPath()).size() > 0);

        // Ctrl+S: a chosen file, ".orv" added, remembered as the settings path.
        rec->fileAnswers << dir.filePath(QStringLiteral("проект"));
        main->actProjectSave->trigger();
        const QString saved = dir.filePath(QStringLiteral("проект.orv"));
        QVERIFY(QFile::exists(saved));
        QCOMPARE(main->projectPath(), saved);
        QCOMPARE(QSettings().value(QStringLiteral("project")).toString(), saved);
    }

    // "Почта": the mail server kept in the settings, its password in the keychain only.
    void mailSettings()
    {
        session().useractive = 1;
        main->updateActions();
        TfrmSettings *s = main->frmSettings();
        const QString secret = QStringLiteral("Пароль-почты-7");
        onModal(s, [&] {
            s->findChild<QTabWidget *>()->setCurrentWidget(childOf<QWidget>(s, "mailPage"));
            childOf<QGroupBox>(s, "grpMailServer")->setChecked(true);
            childOf<QLineEdit>(s, "edMailHost")->setText(QStringLiteral("smtp.medtech-spb.ru"));
            childOf<QComboBox>(s, "cbMailSecurity")->setCurrentIndex(1);
            childOf<QLineEdit>(s, "edMailUser")->setText(QStringLiteral("d.sokolov"));
            childOf<QLineEdit>(s, "edMailPassword")->setText(secret);
            childOf<QLineEdit>(s, "edMailSender")->setText(QStringLiteral("d.sokolov@medtech-spb.ru"));
            s->accept();
        });
        main->actProjectChange->trigger();
        const MailServerSettings mail = readMailServerSettings();
        QVERIFY(mail.usable());
        QCOMPARE(mail.port, 465); // the usual port followed the mode
        QCOMPARE(vault.passwords.value(QStringLiteral("smtp:d.sokolov@smtp.medtech-spb.ru")), secret);
        QCOMPARE(mailServerPassword(mail), std::optional<QString>(secret));
        QSettings().sync();
        int files = 0;
        for (QDirIterator it(settingsDir.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext(); ++files) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray text = f.readAll();
            QVERIFY(!text.contains(secret.toUtf8()) && !text.contains("\\x41f\\x430\\x440"));
        }
        QVERIFY(files > 0);

        // Opened again: the password is not shown, only that one is kept; an empty box keeps it.
        QString placeholder;
        onModal(s, [&] {
            placeholder = childOf<QLineEdit>(s, "edMailPassword")->placeholderText();
            QVERIFY(childOf<QLineEdit>(s, "edMailPassword")->text().isEmpty());
            s->accept();
        });
        main->actProjectChange->trigger();
        QVERIFY(placeholder.startsWith(QStringLiteral("сохранен")));
        QCOMPARE(mailServerPassword(readMailServerSettings()), std::optional<QString>(secret));
    }

    void styleSelector()
    {
        const QString before = QApplication::style()->name();
        TfrmStyleSelector *sel = main->frmStyleSelector();
        QListWidget *styles = childOf<QListWidget>(sel, "ListStyles");
        sel->SetCurrent();
        const int count = styles->count();
        QVERIFY(count >= 3);
        sel->SetCurrent();
        QCOMPARE(styles->count(), count);
        QVERIFY(!styles->currentItem());

        QStringList previewed;
        onModal(sel, [&] {
            for (int i = 0; i < 3; ++i) {
                QListWidgetItem *item = styles->item(i);
                QTest::mouseClick(styles->viewport(), Qt::LeftButton, {},
                                  styles->visualItemRect(item).center());
                previewed << sel->chosenStyle();
            }
            QCOMPARE(previewed.last(), styles->item(2)->data(Qt::UserRole).toString());
            // Qt's own styles in Russian; their names are what is stored.
            for (int i = 0; i < styles->count(); ++i)
                if (styles->item(i)->data(Qt::UserRole).toString() == QStringLiteral("Fusion"))
                    QCOMPARE(styles->item(i)->text(), QStringLiteral("Современная"));
            sel->reject();
        });
        main->actStyleChange->trigger();
        QCOMPARE(previewed.size(), 3);
        QCOMPARE(QApplication::style()->name(), before);

        const QString dark = QStringLiteral("Тёмная");
        onModal(sel, [&] {
            styles->setCurrentItem(styles->findItems(dark, Qt::MatchExactly).first());
            childOf<QPushButton>(sel, "bSave")->click();
        });
        main->actStyleChange->trigger();
        QCOMPARE(main->styleName(), dark);
        QCOMPARE(QSettings().value(QStringLiteral("style")).toString(), dark);
        QCOMPARE(QApplication::palette().color(QPalette::Window).lightness() < 100, true);
        sel->SetCurrent();
        QCOMPARE(styles->currentItem()->text(), dark);
        QVERIFY(!applyStyle(QStringLiteral("нет такого стиля")));
    }

    void logViewerFromMenu()
    {
        QVERIFY(t->db().execute(QStringLiteral(
                    "INSERT INTO `orv_logs` (`dt`,`table`,`table_rec_no`,`action`,`user`,`hostname`) VALUES "
                    "(NOW() - INTERVAL 2 HOUR,'customers',7,'EDIT','ivanov','127.0.0.1 (LocalComputerName)'),"
                    "(NOW() - INTERVAL 1 HOUR,'projects',3,'INSERT','petrov',NULL),"
                    "(NOW() - INTERVAL 13 MONTH,'projects',3,'DELETE','petrov',NULL)")) == 3);
        TfrmRecControl *log = main->frmRecControl();
        log->setFilters(QStringLiteral("customers"), 7, QStringLiteral("x"), QStringLiteral("EDIT"));
        QStringList seen;
        // The list is read on the dialog's own connection: wait for each answer.
        const auto shows = [log](const QString &text) {
            return QTest::qWaitFor([&] { return childOf<QLabel>(log, "statusRecords")->text() == text; },
                                   5000);
        };
        onModal(log, [&] {
            if (shows(QStringLiteral("Записей: 2")))
                seen << childOf<QLabel>(log, "statusRecords")->text()
                     << childOf<QComboBox>(log, "_table")->currentText();
            // The action as the list offers it, in words; the stored value is what is asked for.
            childOf<QComboBox>(log, "_act")
                ->setCurrentIndex(childOf<QComboBox>(log, "_act")->findText(QStringLiteral("Изменение")));
            if (shows(QStringLiteral("Записей: 1"))) {
                seen << childOf<QLabel>(log, "statusRecords")->text();
                const QAbstractItemModel *m = childOf<QTableView>(log, "grid")->model();
                seen << m->index(0, 1).data().toString() << m->index(0, 3).data().toString()
                     << m->index(0, 5).data().toString();
            }
            seen << QString::number(childOf<QComboBox>(log, "_username")->count());
            log->reject();
        });
        main->actLogs->trigger();
        QCOMPARE(seen, (QStringList{QStringLiteral("Записей: 2"), QString(), QStringLiteral("Записей: 1"),
                                    QStringLiteral("Заказчики"), QStringLiteral("Изменение"),
                                    QStringLiteral("127.0.0.1 (имя не записано)"), QStringLiteral("2")}));
        // The customer window's history asks for its table by the stored name and shows it in words.
        log->setFilters(QStringLiteral("customers"), 7);
        QCOMPARE(childOf<QComboBox>(log, "_table")->currentText(), QStringLiteral("Заказчики"));
        QCOMPARE(log->filter().table, QStringLiteral("customers"));
        childOf<QComboBox>(log, "_act")->setEditText(QStringLiteral("EDIT")); // the stored value typed in
        QCOMPARE(log->filter().action, QStringLiteral("EDIT"));
        log->setFilters({}, 0);

        // An entry written after the dialog was made is listed, also when the server's clock runs
        // ahead: the end follows now until the user sets it, and then it holds.
        QVERIFY(t->db().execute(QStringLiteral("INSERT INTO `orv_logs` (`dt`,`action`) VALUES (NOW() + INTERVAL 1 MINUTE,'EDIT')")) == 1);
        log->setFilters({}, 0);
        log->RefreshLog();
        QVERIFY(shows(QStringLiteral("Записей: 3")));
        QVERIFY(
            qAbs(childOf<QDateTimeEdit>(log, "_dateEnd")->dateTime().secsTo(QDateTime::currentDateTime())) <
            5);
        childOf<QDateTimeEdit>(log, "_dateEnd")->setDateTime(QDateTime::currentDateTime().addSecs(-90 * 60));
        QVERIFY(shows(QStringLiteral("Записей: 1")));
        QVERIFY(t->db().execute(QStringLiteral("INSERT INTO `orv_logs` (`dt`,`action`) VALUES (NOW() - INTERVAL 3 HOUR,'EDIT')")) == 1);
        log->RefreshLog();
        QVERIFY(shows(QStringLiteral("Записей: 2")));
        QVERIFY(childOf<QDateTimeEdit>(log, "_dateEnd")->dateTime() <
                QDateTime::currentDateTime().addSecs(-80 * 60));
    }

    // A busy period is listed whole, its last entry too, read as the view scrolls.
    void logViewerLongPeriod()
    {
        QVERIFY(t->db().execute(QStringLiteral(
                    "INSERT INTO `orv_logs` (`dt`,`table`,`table_rec_no`,`action`,`user`) SELECT NOW() - INTERVAL 1 DAY + "
                    "INTERVAL (seq DIV 2) SECOND, 'projects', seq, 'EDIT', 'ivanov' FROM seq_1_to_150000")) == 150000);
        TfrmRecControl *log = main->frmRecControl();
        log->setFilters({}, 0);
        QString last;
        onModal(log, [&] {
            if (QTest::qWaitFor(
                    [&] {
                        return childOf<QLabel>(log, "statusRecords")->text() ==
                               QStringLiteral("Записей: 150000");
                    },
                    20000)) {
                childOf<QTableView>(log, "grid")->scrollToBottom();
                const QModelIndex bottom = childOf<QTableView>(log, "grid")->model()->index(149999, 2);
                (void)QTest::qWaitFor([&] { return !bottom.data().toString().isEmpty(); }, 10000);
                last = bottom.data().toString();
            }
            log->reject();
        });
        main->actLogs->trigger();
        QCOMPARE(last, QStringLiteral("150000"));
    }

    void importFromMenu()
    {
        session().useractive = 1;
        main->updateActions();
        QString shown;
        onModal(main->frmImportFromXLS(), [&] {
            shown = main->frmImportFromXLS()->windowTitle();
            main->frmImportFromXLS()->reject();
        });
        main->actImportExcel->trigger();
        QCOMPARE(shown, QStringLiteral("Импорт из Excel в базу оборудования"));
    }

    // The server went away: a window opened from the menu says why, names itself and closes,
    // instead of closing without a word.
    void windowsWithoutServer_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("window");
        QTest::newRow("projects") << "Список проектов" << "Проекты";
        QTest::newRow("catalogue") << "База оборудования" << "Оборудование";
        QTest::newRow("categories") << "Типы оборудования" << "Типы оборудования";
        QTest::newRow("customers") << "Заказчики" << "Заказчики";
        QTest::newRow("users") << "Пользователи" << "Пользователи";
        QTest::newRow("companies") << "Наши компании" << "Наши компании";
        QTest::newRow("currencies") << "Валюты" << "Валюта";
        QTest::newRow("templates") << "Шаблоны документов" << "Шаблоны документов";
        QTest::newRow("customer kinds") << "Типы заказчиков" << "Типы заказчиков";
        QTest::newRow("import dialog") << "Импорт из Microsoft Excel ..." << "Импорт из Excel в базу оборудования";
    }
    void windowsWithoutServer()
    {
        QFETCH(QString, command);
        QFETCH(QString, window);
        main->setLogonAtFirstShow(false); // no logon: the windows are shown in the shown main window
        main->show();
        session().useractive = 10;
        main->updateActions();
        ConnectionParams gone = t->params();
        gone.Port = 1; // nothing listens there
        t->db().setParams(gone);
        QAction *action = nullptr;
        for (QAction *a : main->findChildren<QAction *>())
            if (a->text().remove(QLatin1Char('&')) == command)
                action = a;
        QVERIFY(action);
        action->trigger();
        QTRY_VERIFY(!rec->texts().isEmpty());
        QTRY_VERIFY(main->mdiArea()->subWindowList().isEmpty());
        QVERIFY(!main->frmImportFromXLS()->isVisible());
        QCOMPARE(rec->texts().size(), 1);
        const QString text = rec->texts().constFirst();
        QVERIFY2(text.startsWith(QStringLiteral("Нет соединения с сервером (")), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("\nОкно «%1» закрыто.").arg(window)), qPrintable(text));
    }

    // The About box only shows itself: the schema is upgraded at an administrator's login.
    void aboutChangesNoSchema()
    {
        QVERIFY(t->db().execute(QStringLiteral("ALTER TABLE `orv_files` DROP COLUMN `num`, DROP COLUMN `numint`")) >= 0);
        onModal(main->frmAbout(), [this] { main->frmAbout()->accept(); });
        main->actAbout->trigger();
        QCOMPARE(t->db().execute(QStringLiteral("INSERT INTO `orv_files` (`num`,`numint`) VALUES ('1/0326', 1)")), -1);
        QString texts;
        onModal(main->frmAbout(), [&] {
            for (const QLabel *l : main->frmAbout()->findChildren<QLabel *>())
                texts += l->text() + QLatin1Char('\n');
            main->frmAbout()->accept();
        });
        main->actAbout->trigger();
        QVERIFY(rec->messages.isEmpty());
        // The version of the build and real addresses, not examples.
        QVERIFY2(texts.contains(QStringLiteral("Версия ") + TfrmAbout::version()), qPrintable(texts));
        QVERIFY(!TfrmAbout::version().isEmpty());
        QVERIFY(!texts.contains(QStringLiteral(".example")));
    }

    void hideToTrayAndErrors()
    {
        main->setLogonAtFirstShow(false); // no logon for this one
        main->show();
        main->mHideToTray->trigger();
        QCOMPARE(QSettings().value(QStringLiteral("HideToTray")).toInt(), 1);
        QVERIFY(!main->close());
        QVERIFY(!main->isVisible());

        // An uncaught error is shown and the program goes on.
        Thrower thrower;
        QEvent ev(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &ev);
        QVERIFY(rec->texts().contains(QStringLiteral("сбой при обработке")));
    }
};

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    SolveraApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("brindlex"));
    QApplication::setApplicationName(QStringLiteral("solvera-test"));
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
