/*
 * Checks the program's access levels against a live database server. Before each test, `init`
 * makes a fresh test database, an administrator connection that sets up the access roles, three
 * users and a few seeded rows, and a main window that does not log in on its own. Each test then
 * acts as a user in one of two ways: through the login dialog and the windows (`login`,
 * `openWindow`, `openProject`), or over a bare client connection (`client`) sending SQL by hand.
 * Results are read back over the administrator connection with `scalar`, and the messages the user
 * saw come from the `ServiceRecorder`. `cleanup` tears things down in a set order: the main window
 * first, then every account recorded in `accounts`, then the administrator connection and the
 * database.
 */
#include "childof.h"
#include "companystore.h"
#include "contactstore.h"
#include "customerkindstore.h"
#include "customerstore.h"
#include "documenttemplates.h"
#include "frmmain.h"
#include "frmproject.h"
#include "frmtemplatesfr.h"
#include "frmuseradd.h"
#include "frmuserlogin.h"
#include "frmusers.h"
#include "linecommands.h"
#include "modal.h"
#include "passwordvault.h"
#include "priceimportstore.h"
#include "projectdocuments.h"
#include "projectstore.h"
#include "schemaupgrade.h"
#include "servicerecorder.h"
#include "session.h"
#include "setstore.h"
#include "templatestore.h"
#include "testdb.h"
#include "uicustomerprojects.h"
#include "userstore.h"
#include "wikistore.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// The ways into the data that the access levels close, each tried as the person who would try it:
// at a second workstation through the program's login, or with a plain client connection as the
// mariadb client makes one. The test's own account is the server's administrator: it sets up
// the database's roles and makes the users, as the company's administrator would.
class TestRights : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;
    // Installed as the process-wide `PasswordVault` in `initTestCase`. As a member it lives
    // exactly as long as the test object.
    MemoryVault vault;
    // Recreated in each `init` and reset last in `cleanup`. Every other connection here takes its
    // server parameters and database name from it.
    std::unique_ptr<TestDatabase> t;
    // Runs the role setup, the seeding and every read-back through `scalar`, so the checks do not
    // depend on the rights of whoever is logged in.
    std::unique_ptr<TfrmUniversal> adminDb; // the administrator's workstation
    // Built on `t->db()` in `init` and destroyed first in `cleanup`, before the accounts its
    // connection used are dropped.
    std::unique_ptr<TfrmMain> main;         // the workstation the users log in at
    // Tests queue replies in `answers` before a command that asks a question, then read `messages`
    // and `questions` after it.
    std::unique_ptr<ServiceRecorder> rec;
    // The password for every user made by `makeUser`, and the default for `client` when no
    // password is passed.
    const QString password = QStringLiteral("Пароль-1");
    // The process id is appended to every user and account name, so runs sharing one server do not
    // collide on account names.
    QString pid = QString::number(QCoreApplication::applicationPid());
    // Set once in `initTestCase`. The seeded projects store `manager` as the bare name but `other`
    // as his full name (`name + " Фамилия"`, as `makeUser` builds it).
    QString manager, other, admin; // users: two managers and a user administrator
    // Row keys returned by `storeUser` in `init`. A key of 0 means the store failed, which `init`
    // turns into a test failure.
    int managerKey = 0, otherKey = 0, adminKey = 0;
    // Project 1 belongs to `manager`; project 2 belongs to `other` (by his full name).
    int ownProject = 0, othersProject = 0;
    // Account names made during the current test. `cleanup` drops each one at host '%' and `init`
    // empties the list.
    QStringList accounts;

    // Runs over the administrator connection. Named binds go in as a map, e.g. `{{"u", name}}` for
    // `:u`.
    QVariant scalar(const QString &sql, const QVariantMap &binds = {}) { return adminDb->scalar(sql, binds); }
    // Warnings and errors the user saw (questions aside).
    QStringList problems() const
    {
        QStringList out;
        // Questions are not in `messages`; they are kept apart in `rec->questions`, so only shown
        // messages are filtered here.
        for (const ServiceRecorder::Shown &m : rec->messages)
            if (m.kind != Messages::Kind::Information)
                out << m.text;
        return out;
    }

    // Stores a new user over the administrator connection; `std::nullopt` stands for "no existing
    // row". `level` goes into `active`: `init` uses 1 for managers and 2 for the user
    // administrator, and test 4 sets 0 for an inactive user. On failure the error is only printed
    // and the key stays 0.
    int makeUser(const QString &name, const QString &group, int level)
    {
        UserFields f;
        f.username = name;
        f.password = password;
        f.usergroup = group;
        // The full name is what the seeded projects of `other` carry as their owner.
        f.user_fio = name + QStringLiteral(" Фамилия");
        f.active = level;
        int key = 0;
        const StoreResult<> w = storeUser(*adminDb, std::nullopt, f, &key);
        if (!w.ok())
            qWarning("%s", qPrintable(w.errorText()));
        // The account name is recorded even when the store failed, so `cleanup` drops whatever
        // account was made.
        accounts << accountName(name);
        return key;
    }
    // "Сменить пользователя" with the login dialog, as a user at his workstation does; returns
    // what the user was told.
    QStringList login(const QString &user, const QString &pw)
    {
        // Clearing first makes `problems()` below return only what this login showed.
        rec->clear();
        // The handler is set up before `actChangeUser` is triggered below, because the dialog is
        // shown from within that trigger. The lambda captures `user` and `pw` by copy.
        onModal(main->frmUserLogin(), [=, this] {
            TfrmUserLogin *d = main->frmUserLogin();
            childOf<QComboBox>(d, "cbUser")->setEditText(user);
            childOf<QLineEdit>(d, "edPassword")->setText(pw);
            // The server is the loopback address on the test database's port.
            childOf<QLineEdit>(d, "edServer")->setText(QStringLiteral("127.0.0.1:%1").arg(t->params().Port));
            childOf<QLineEdit>(d, "edDatabase")->setText(t->name());
            childOf<QPushButton>(d, "btnOk")->click();
            // A refused login leaves the dialog open. Rejecting it ends the modal loop so the
            // trigger returns.
            if (d->isVisible())
                d->reject();
        });
        main->actChangeUser->trigger();
        // Refreshes enabled states, such as that of `actUsers`, for the new session before the
        // test checks them.
        main->updateActions();
        // An empty list means a clean login. An information-only notice still yields an empty
        // list.
        return problems();
    }
    // A plain client connection under the account.
    std::unique_ptr<TfrmUniversal> client(const QString &account, const QString &pw = {})
    {
        auto c = std::make_unique<TfrmUniversal>(QStringLiteral("client-") + account);
        ConnectionParams p = t->params();
        p.User_Name = account;
        // An empty `pw` means the shared `password`, so this helper never connects with an empty
        // password.
        p.Password = pw.isEmpty() ? password : pw;
        c->setParams(p);
        // The connection is returned even when it was refused. Callers check `database().isOpen()`
        // and `lastError()` or `lastNativeError()`.
        c->DBConnected();
        return c;
    }
    // Looks up the project's name, customer and manager over the administrator connection, then
    // opens the project on the logged-in user's connection `t->db()`. It returns the MDI window
    // whose `projectNo()` matches, or `nullptr` if there is no such row or no such window.
    TfrmProject *openProject(int recNo)
    {
        QSqlQuery q;
        if (!adminDb->exec(q, QStringLiteral("SELECT `name`,`owner_customer`,`owner_manager` FROM `orv_projects` WHERE `rec_no`=%1")
                                  .arg(recNo)) ||
            !q.next())
            return nullptr;
        // As the customer window's "Открыть проект" opens it.
        ::openProject(t->db(), {recNo, q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
        for (QMdiSubWindow *w : main->mdiArea()->subWindowList())
            if (auto *p = qobject_cast<TfrmProject *>(w->widget()); p && p->projectNo() == recNo)
                return p;
        return nullptr;
    }
    // Triggers the command, then returns the first sub-window in `subWindowList()` order whose
    // widget is a `W`. If a `W` window is already open it may be returned instead of a new one,
    // which is why test 5 closes its templates window before logging in again.
    template <class W> W *openWindow(QAction *command)
    {
        command->trigger();
        for (QMdiSubWindow *w : main->mdiArea()->subWindowList())
            if (auto *found = qobject_cast<W *>(w->widget()))
                return found;
        return nullptr;
    }

private Q_SLOTS:
    // Runs once before all tests. Settings of both formats are redirected to the temporary
    // directory, and the three user names are built with the process id appended.
    void initTestCase()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        PasswordVault::setInstance(&vault);
        manager = QStringLiteral("Тестов") + pid;
        other = QStringLiteral("Петрова") + pid;
        admin = QStringLiteral("Соколов") + pid;
    }

    void init()
    {
        // Each test starts with empty settings in the temporary directory.
        QSettings().clear();
        // No session survives from the previous test.
        session() = Session();
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        // The server administrator's own connection to the same server. It creates the roles and
        // the users, as the company's administrator would.
        adminDb = t->sameServerConnection(QStringLiteral("administrator"));
        // Any role setup errors are joined into the failure message.
        const RoleSetup setup = setupAccessRoles(*adminDb);
        QVERIFY2(setup.ok(), qPrintable(setup.errors.join('\n')));
        accounts.clear();
        // The two managers get level 1 in group "Менеджер"; the user administrator gets level 2 in
        // group "Администратор".
        managerKey = makeUser(manager, QStringLiteral("Менеджер"), 1);
        otherKey = makeUser(other, QStringLiteral("Менеджер"), 1);
        adminKey = makeUser(admin, QStringLiteral("Администратор"), 2);
        QVERIFY(managerKey && otherKey && adminKey);
        // Seeds three projects: project 1 owned by `manager`, projects 2 and 3 by `other` under
        // his full name. The statement must insert exactly 3 rows.
        QVERIFY(adminDb->execute(QStringLiteral(
                    "INSERT INTO `orv_projects` (`rec_no`,`name`,`owner_customer`,`owner_manager`) VALUES "
                    "(1,'1-ТЕ','Клиника',:m),(2,'1-ПЕ','Клиника',:o),(3,'2-ПЕ','Клиника',:o)"),
                                 {{QStringLiteral("m"), manager}, {QStringLiteral("o"), other + QStringLiteral(" Фамилия")}}) == 3);
        // The record numbers match the `rec_no` values inserted just above.
        ownProject = 1;
        othersProject = 2;
        // Project 2 gets two hardware lines. Test 5 checks they survive a refused delete.
        QVERIFY(adminDb->execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`name`,`count`) VALUES "
                                                "(1,'Монитор',1),(2,'Дефибриллятор',1),(2,'Кабель',2)")) == 3);
        // The single template "Договор поставки" that the templates window lists in test 5.
        QVERIFY(adminDb->execute(QStringLiteral("INSERT INTO `orv_docparts` (`project_no`,`kind`,`name`,`store`) VALUES "
                                                "(0,'Договор','Договор поставки','<report/>')")) == 1);
        // Test 1 expects this main window's connection to stay closed after a refused login.
        main = std::make_unique<TfrmMain>(t->db());
        // Tests call `login` themselves, and the login dialog must not pop up when the window is
        // first shown.
        main->setLogonAtFirstShow(false); // each test logs in itself
        // The window is shown so that its MDI sub-windows and dialogs behave as at a workstation.
        main->show();
    }

    // The main window goes first so its connection is gone before the accounts are dropped. `DROP
    // USER IF EXISTS` makes no error for accounts already removed by the test, such as a deleted
    // user's.
    void cleanup()
    {
        main.reset();
        if (adminDb)
            for (const QString &a : std::as_const(accounts))
                adminDb->execute(QStringLiteral("DROP USER IF EXISTS ") + adminDb->q(a) + QStringLiteral("@'%'"));
        adminDb.reset();
        t.reset();
        rec.reset();
    }

    // 1. The account name is the user: "testov" logs in as "Тестов" with his level and group, and
    // an account that belongs to no user does not log in at all.
    void accountNameLogsInAsItsUser()
    {
        // Logs in with the account name derived from the user, not with the user name itself.
        QCOMPARE(login(accountName(manager), password), QStringList());
        QCOMPARE(session().username, manager);
        QCOMPARE(session().usergroup, QStringLiteral("Менеджер"));
        QCOMPARE(session().useractive, 1);
        QCOMPARE(main->statusText(1), QStringLiteral("Пользователь: %1 (Менеджер)").arg(manager));
        // A manager has no way to the users window.
        QVERIFY(!main->actUsers->isEnabled());

        // An account with rights on the database but no user, as accounts were made before.
        const QString stray = QStringLiteral("stray") + pid;
        // The account is recorded before it is created, so `cleanup` drops it even if a check
        // below fails.
        accounts << stray;
        // A return value of 0 or more counts as success; a negative result means the statement
        // failed.
        QVERIFY(adminDb->execute(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY 'pw'").arg(stray)) >= 0);
        QVERIFY(adminDb->execute(QStringLiteral("GRANT ALL ON `%1`.* TO '%2'@'%'").arg(t->name(), stray)) >= 0);
        // The refusal names the account as it was typed.
        QCOMPARE(login(stray, QStringLiteral("pw")),
                 QStringList{QStringLiteral("Учетная запись %1 не принадлежит ни одному пользователю программы. "
                                            "Обратитесь к администратору.")
                                 .arg(stray)});
        // A refused login has let go of the previous one: nobody is logged in, and the refused
        // account is not connected.
        QVERIFY(session().username.isEmpty());
        // Status field 0 shows the connection state, while field 1 (checked above) shows the user.
        QCOMPARE(main->statusText(0), QStringLiteral("Сервер не подключен"));
        QVERIFY(!t->db().database().isOpen());
        // `DBConnected()` is called again here and must still leave the connection closed.
        QVERIFY(!t->db().DBConnected()); // and no window opens it again

        // The server's administrator without a user row has full access.
        QCOMPARE(login(t->params().User_Name, t->params().Password), QStringList());
        QCOMPARE(session().usergroup, QStringLiteral("Полный доступ"));
        QCOMPARE(session().useractive, 2);
        QVERIFY(main->actUsers->isEnabled());
    }

    // 2. A deleted user's account goes with him; a renamed user keeps his password and level
    // under the new name, and the old name logs in no more.
    void deletedAndRenamedUsers()
    {
        // Here the user name is typed as it is, where test 1 typed the derived account name.
        QVERIFY(login(admin, password).isEmpty());
        QCOMPARE(session().useractive, 2);
        auto *users = openWindow<TfrmUsers>(main->actUsers);
        QVERIFY(users);
        // Waits until the list has loaded all three users. On a timeout the window's status text
        // becomes the failure message.
        QTRY_VERIFY2(users->rowCount() == 3, qPrintable(users->statusMessage()->text()));

        users->list()->setCurrentKey(managerKey);
        // The queued "Yes" answers the delete confirmation.
        rec->answers << Messages::Answer::Yes;
        users->actUsersDelete->trigger();
        // Waits until the users table holds 2 rows (3 seeded minus the one deleted).
        QTRY_COMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_users`")).toInt(), 2);
        QVERIFY2(problems().isEmpty(), qPrintable(problems().join('\n')));

        users->list()->setCurrentKey(otherKey);
        // One shared dialog instance serves both adding and editing. Its handler is set before
        // `actUsersEdit` opens it.
        TfrmUserAdd *d = TfrmUserAdd::shared();
        const QString renamed = QStringLiteral("Петрова-Иванова") + pid;
        // The new account is recorded before the rename, so `cleanup` drops it too.
        accounts << accountName(renamed);
        onModal(d, [&] {
            childOf<QLineEdit>(d, "editUsername")->setText(renamed);
            childOf<QPushButton>(d, "btnOk")->click();
        });
        users->actUsersEdit->trigger();
        QVERIFY2(problems().isEmpty(), qPrintable(problems().join('\n')));

        // The deleted manager's account is gone, so his login fails at the connection.
        QCOMPARE(login(manager, password), QStringList{QStringLiteral("Не удалось подключиться")});
        // The old name of the renamed user no longer logs in.
        QCOMPARE(login(other, password), QStringList{QStringLiteral("Не удалось подключиться")});
        QCOMPARE(login(renamed, password), QStringList());
        QCOMPARE(session().username, renamed);
        QCOMPARE(session().useractive, 1);
        // The renamed user's connection runs under the manager role of this database.
        QCOMPARE(t->db().scalar(QStringLiteral("SELECT CURRENT_ROLE()")).toString(), accessRoles(t->name()).manager);
    }

    // 3. A manager has no way to the users window, nor to the users table; a user administrator
    // changes neither his own level nor his group, but another's.
    void levelsAreTheAdministrators()
    {
        QVERIFY(login(manager, password).isEmpty());
        QVERIFY(!main->actUsers->isEnabled());
        // The window is built straight on the manager's connection because `actUsers` is disabled.
        // `updateCommands()` sets its actions from the session.
        TfrmUsers users(t->db());
        users.updateCommands();
        QVERIFY(!users.actUsersAdd->isEnabled() && !users.actUsersEdit->isEnabled() && !users.actUsersDelete->isEnabled());
        // What the dialog would store, sent by hand over his own connection.
        std::optional<UserRow> own = userRow(t->db(), managerKey).toOptional();
        QVERIFY(own);
        UserFields raised = own->fields;
        raised.active = 2;
        // The store refuses the raised level on the manager's own connection.
        QVERIFY(!storeUser(t->db(), own, raised).ok());
        // The bare UPDATE is refused as well, seen as a negative result.
        QVERIFY(t->db().execute(QStringLiteral("UPDATE `orv_users` SET `active`=2 WHERE `rec_no`=%1").arg(managerKey)) < 0);
        // Read back as the administrator: the level is still 1.
        QCOMPARE(scalar(QStringLiteral("SELECT `active` FROM `orv_users` WHERE `rec_no`=%1").arg(managerKey)).toInt(), 1);

        // The administrator sees his own level and group but cannot change them.
        QVERIFY(login(admin, password).isEmpty());
        auto *window = openWindow<TfrmUsers>(main->actUsers);
        QVERIFY(window);
        QTRY_VERIFY(window->rowCount() == 3);
        window->list()->setCurrentKey(adminKey);
        TfrmUserAdd *d = TfrmUserAdd::shared();
        // The controls' states can only be read while the dialog is shown, so the handler copies
        // them into these flags.
        bool levelLocked = false, groupLocked = false, explained = false;
        onModal(d, [&] {
            levelLocked = !childOf<QComboBox>(d, "comboAccess")->isEnabled();
            groupLocked = !childOf<QComboBox>(d, "comboGroup")->isEnabled();
            explained = childOf<QLabel>(d, "lblOwn")->isVisible();
            // A phone change shows that the rest of his own row can still be saved.
            childOf<QLineEdit>(d, "editPhone1")->setText(QStringLiteral("+7 812 000-00-00"));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        window->actUsersEdit->trigger();
        QVERIFY(levelLocked && groupLocked && explained);
        QVERIFY2(problems().isEmpty(), qPrintable(problems().join('\n')));
        QCOMPARE(scalar(QStringLiteral("SELECT `phone_1` FROM `orv_users` WHERE `rec_no`=%1").arg(adminKey)).toString(),
                 QStringLiteral("+7 812 000-00-00"));
        // Over the same connection, now the user administrator's.
        own = userRow(t->db(), adminKey).toOptional();
        raised = own->fields;
        // A level above his own 2.
        raised.active = 10;
        QCOMPARE(storeUser(t->db(), own, raised).errorText(),
                 QStringLiteral("Свой уровень доступа, группу и учетную запись меняет другой администратор"));
        // A hand-written UPDATE is refused with the same wording.
        QVERIFY(t->db().execute(QStringLiteral("UPDATE `orv_users` SET `active`=10 WHERE `rec_no`=%1").arg(adminKey)) < 0);
        QVERIFY(t->db().lastError().contains(QStringLiteral("меняет другой администратор")));
        // He cannot delete his own row either.
        QVERIFY(t->db().execute(QStringLiteral("DELETE FROM `orv_users` WHERE `rec_no`=%1").arg(adminKey)) < 0);

        // Another user's level he changes, role and all.
        std::optional<UserRow> theirs = userRow(t->db(), otherKey).toOptional();
        raised = theirs->fields;
        raised.active = 2;
        const StoreResult<> w = storeUser(t->db(), theirs, raised);
        QVERIFY2(w.ok(), qPrintable(w.errorText()));
        // Raising `other` to level 2 also switches the default role of his account, read from
        // `mysql.global_priv`, to the administrator role.
        QCOMPARE(scalar(QStringLiteral("SELECT JSON_VALUE(`Priv`, '$.default_role') FROM mysql.global_priv WHERE `User`=:u"),
                        {{QStringLiteral("u"), accountName(other)}})
                     .toString(),
                 accessRoles(t->name()).admin);
    }

    // 4. With the mariadb client a manager reads, and writes what the program lets him write:
    // not the users, the templates, the audit log's past or another's projects. Deleted users
    // and inactive ones do not get in.
    void plainClient_data()
    {
        // Each row gives who connects ("manager" or "admin"), one SQL statement, and whether it
        // must succeed. Every row runs against a fresh database from `init`, so allowed changes do
        // not carry over.
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("allowed");
        // The manager's rows cover reading, deleting and taking projects; the users table; the
        // audit log; templates; the catalogue; account procedures; the knowledge base; and
        // triggers.
        QTest::newRow("manager reads the projects") << "manager" << "SELECT COUNT(*) FROM `orv_projects`" << true;
        QTest::newRow("manager deletes every project") << "manager" << "DELETE FROM `orv_projects`" << false;
        // Allowed because project 1 is the manager's own, while the unqualified DELETE above is
        // refused.
        QTest::newRow("manager deletes his own project") << "manager" << "DELETE FROM `orv_projects` WHERE `rec_no`=1" << true;
        QTest::newRow("manager takes another's project")
            << "manager" << "UPDATE `orv_projects` SET `owner_manager`='x' WHERE `rec_no`=2" << false;
        QTest::newRow("manager raises his level") << "manager" << "UPDATE `orv_users` SET `active`=2" << false;
        QTest::newRow("manager adds a user") << "manager" << "INSERT INTO `orv_users` (`username`,`active`) VALUES ('x',10)"
                                             << false;
        // Adding log entries is allowed, while editing or deleting them is not.
        QTest::newRow("manager writes the log") << "manager"
                                                << "INSERT INTO `orv_logs` (`table`,`action`,`user`) VALUES ('projects','EDIT','x')"
                                                << true;
        QTest::newRow("manager edits the log") << "manager" << "UPDATE `orv_logs` SET `user`='x'" << false;
        QTest::newRow("manager clears the log") << "manager" << "DELETE FROM `orv_logs`" << false;
        QTest::newRow("manager replaces a template") << "manager" << "UPDATE `orv_docparts` SET `store`='<x/>'" << false;
        QTest::newRow("manager deletes a template") << "manager" << "DELETE FROM `orv_docparts`" << false;
        QTest::newRow("manager deletes catalogue items") << "manager" << "DELETE FROM `orv_hardware`" << false;
        QTest::newRow("manager makes an account") << "manager" << "CALL `orv_account_save`('', 'x', 'pw', 2)" << false;
        QTest::newRow("manager renames a knowledge article") << "manager" << "UPDATE `orv_wiki` SET `name`='x'" << false;
        QTest::newRow("manager drops a trigger") << "manager" << "DROP TRIGGER `orv_projects_own_delete`" << false;
        // The administrator's rows: clearing the log and deleting another's project are allowed;
        // raising himself, taking over the server's account and granting himself server rights are
        // not.
        QTest::newRow("administrator clears the log") << "admin" << "DELETE FROM `orv_logs`" << true;
        QTest::newRow("administrator deletes another's project") << "admin" << "DELETE FROM `orv_projects` WHERE `rec_no`=2"
                                                                  << true;
        QTest::newRow("administrator raises himself") << "admin" << "UPDATE `orv_users` SET `active`=10 WHERE `active`=2"
                                                      << false;
        // `SERVER` is a placeholder that `plainClient` replaces with the server administrator's
        // account name.
        QTest::newRow("administrator takes the server's account")
            << "admin" << "CALL `orv_account_save`('', 'SERVER', 'pw', 2)" << false;
        QTest::newRow("administrator grants himself the server") << "admin" << "GRANT ALL ON *.* TO CURRENT_USER" << false;
    }
    void plainClient()
    {
        QFETCH(QString, who);
        QFETCH(QString, sql);
        QFETCH(bool, allowed);
        // The data rows are fixed strings, so the server account's name is put in only at run
        // time.
        sql.replace(QStringLiteral("SERVER"), t->params().User_Name);
        // The connection uses the account derived from the user, with the shared password.
        auto c = client(accountName(who == QLatin1String("admin") ? admin : manager));
        QVERIFY2(c->database().isOpen(), qPrintable(c->lastError()));
        // The row counts of projects and logs summed, read as the administrator. After a refused
        // statement the sum must not change: with 3 seeded projects and L log rows it stays at 3 +
        // L. A refused UPDATE leaves counts unchanged anyway, so for those rows only `done ==
        // allowed` checks anything.
        const int before = scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM `orv_projects`) + (SELECT COUNT(*) FROM `orv_logs`)"))
                               .toInt();
        const bool done = c->execute(sql) >= 0;
        // Both directions are checked: an allowed statement must succeed, and a forbidden one must
        // fail.
        QVERIFY2(done == allowed, qPrintable(c->lastError()));
        if (!allowed)
            QCOMPARE(scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM `orv_projects`) + (SELECT COUNT(*) FROM `orv_logs`)"))
                         .toInt(),
                     before);
    }
    // A user administrator's account procedures reach no account of the server's own.
    void serverAccountsOutOfReach()
    {
        // An account of the server's own for one host, with no privileges (as a monitor's).
        const QString probe = QStringLiteral("probe") + pid;
        // An account made directly on the server for host `localhost` only, with no user row.
        QVERIFY(adminDb->execute(QStringLiteral("CREATE USER '%1'@'localhost' IDENTIFIED BY 'x'").arg(probe)) >= 0);
        // The scope guard drops the probe account even when a check below returns early.
        const auto dropProbe = qScopeGuard(
            [&] { adminDb->execute(QStringLiteral("DROP USER IF EXISTS '%1'@'localhost'").arg(probe)); });
        // The user administrator's bare client connection.
        auto c = client(accountName(admin));
        const QString server = t->params().User_Name;
        // The accounts named below only: other tests make accounts of their own meanwhile.
        const auto accounts = [&] {
            // Counts the `mysql.global_priv` rows of these four names only. An unchanged count
            // after the calls below shows that none of these accounts was dropped.
            return scalar(QStringLiteral("SELECT COUNT(*) FROM mysql.global_priv WHERE `User` IN (:s,'mariadb.sys',:d,:p)"),
                          {{QStringLiteral("s"), server}, {QStringLiteral("d"), accessRoles(t->name()).definer}, {QStringLiteral("p"), probe}})
                .toInt();
        };
        const int before = accounts();
        // The refusal for the server account carries this exact wording.
        QVERIFY(c->execute(QStringLiteral("CALL `orv_account_save`('', :u, 'x', 2)"), {{QStringLiteral("u"), server}}) < 0);
        QVERIFY2(c->lastError().contains(QStringLiteral("ее меняет администратор сервера")), qPrintable(c->lastError()));
        QVERIFY(c->execute(QStringLiteral("CALL `orv_account_save`('', 'mariadb.sys', 'x', 2)")) < 0);
        // Tries to drop each of the four accounts at `localhost`. The results are discarded on
        // purpose: only the count afterwards matters.
        for (const auto &[user, host] : {std::pair{server, QStringLiteral("localhost")},
                                         std::pair{QStringLiteral("mariadb.sys"), QStringLiteral("localhost")},
                                         std::pair{accessRoles(t->name()).definer, QStringLiteral("localhost")},
                                         std::pair{probe, QStringLiteral("localhost")}})
            (void)c->execute(QStringLiteral("CALL `orv_account_drop`(:u, :h)"), {{QStringLiteral("u"), user}, {QStringLiteral("h"), host}});
        QCOMPARE(accounts(), before);
        // Saving over the probe account is refused as well, even though it holds no privileges.
        QVERIFY(c->execute(QStringLiteral("CALL `orv_account_save`('', :u, 'x', 2)"), {{QStringLiteral("u"), probe}}) < 0);
        // The server administrator still logs in with his own password.
        QCOMPARE(login(server, t->params().Password), QStringList());
    }

    void noWayInWithoutAUser()
    {
        // Deleted in the users window: the account is gone.
        std::optional<UserRow> row = userRow(*adminDb, managerKey).toOptional();
        // Removes the user as the users window does, over the administrator connection.
        QVERIFY(removeUser(*adminDb, *row).ok());
        auto gone = client(accountName(manager));
        QVERIFY(!gone->database().isOpen());
        // 1045 is the server's "access denied" for an account that does not exist or a wrong
        // password.
        QCOMPARE(gone->lastNativeError(), 1045);
        // "Не активен": the account is there, the database is not for it.
        row = userRow(*adminDb, otherKey).toOptional();
        UserFields off = row->fields;
        // Level 0 is what the code uses for an inactive user.
        off.active = 0;
        // The inactive user's row is stored over the administrator connection.
        QVERIFY(storeUser(*adminDb, row, off).ok());
        auto inactive = client(accountName(other));
        QVERIFY(!inactive->database().isOpen());
        // 1044 is the server's "access denied to database": the account still exists, but has no
        // access to this database.
        QCOMPARE(inactive->lastNativeError(), 1044);
    }

    // 5. A manager deletes neither another manager's project nor templates; a template is
    // deleted only after a question.
    void destructiveCommands()
    {
        // Log in as the manager before opening the projects.
        QVERIFY(login(manager, password).isEmpty());
        TfrmProject *others = openProject(othersProject);
        QVERIFY(others);
        others->updateCommands();
        // On another manager's project, delete is disabled while change stays enabled.
        QVERIFY(!others->actOrderDelete->isEnabled());
        QVERIFY(others->actOrderChange->isEnabled());
        // Triggering the disabled command anyway must not even ask a question.
        others->actOrderDelete->trigger();
        QVERIFY(rec->questions.isEmpty());
        // The store's own statements, as a changed program would send them, are refused too.
        const QString refused = deleteProject(t->db(), othersProject).errorText();
        QVERIFY2(refused.startsWith(QStringLiteral("Не удалось удалить проект: Проект другого менеджера удаляет администратор")),
                 qPrintable(refused));
        // Both hardware lines of project 2 are still there.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projecthardware` WHERE `project_no`=2")).toInt(), 2);

        TfrmProject *own = openProject(ownProject);
        QVERIFY(own);
        own->updateCommands();
        QVERIFY(own->actOrderDelete->isEnabled());
        // The queued "Yes" confirms deleting his own project.
        rec->answers << Messages::Answer::Yes;
        own->actOrderDelete->trigger();
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_projects` WHERE `rec_no`=1")).toInt(), 0);

        // `actSystemsOpt` opens the templates window.
        auto *templates = openWindow<TfrmTemplatesFR>(main->actSystemsOpt);
        QVERIFY(templates);
        QTRY_COMPARE(templates->rowCount(), 1);
        // Selects the only row, the seeded "Договор поставки".
        templates->list()->setCurrentKey(templates->list()->model()->keyAt(0));
        templates->updateCommands();
        // A manager may not add, rename, delete or load templates; saving and editing stay
        // enabled.
        for (QAction *a : {templates->actAdd, templates->actRename, templates->actDelete, templates->actLoad})
            QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        QVERIFY(templates->actSave->isEnabled() && templates->actEdit->isEnabled());
        // The store calls are refused too when made directly on his connection.
        QVERIFY(!deleteTemplate(t->db(), templates->list()->currentKey()).ok());
        QVERIFY(!setTemplateStore(t->db(), templates->list()->currentKey(), "<report/>").ok());
        // Closed so that the next `openWindow` finds a window on the administrator's session
        // instead of this one.
        templates->closeWindow();

        // The administrator is asked first.
        QVERIFY(login(admin, password).isEmpty());
        templates = openWindow<TfrmTemplatesFR>(main->actSystemsOpt);
        QTRY_COMPARE(templates->rowCount(), 1);
        templates->list()->setCurrentKey(templates->list()->model()->keyAt(0));
        // First answer "No": the question's text and its "No" default are checked, and the
        // template must stay.
        rec->answers << Messages::Answer::No;
        templates->actDelete->trigger();
        QCOMPARE(rec->questions.last().text, QStringLiteral("Удалить шаблон «Договор поставки»?"));
        QVERIFY(!rec->questions.last().yesIsDefault);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_docparts`")).toInt(), 1);
        // Then "Yes" deletes it.
        rec->answers << Messages::Answer::Yes;
        templates->actDelete->trigger();
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_docparts`")).toInt(), 0);
    }

    // 6. Names and passwords that could never log in are refused as they are typed; a login is
    // recorded as the user's last activity.
    void typedAccountsAndLastLogin()
    {
        // Log in as the user administrator, who may add users.
        QVERIFY(login(admin, password).isEmpty());
        auto *users = openWindow<TfrmUsers>(main->actUsers);
        QTRY_VERIFY(users->rowCount() == 3);
        TfrmUserAdd *d = TfrmUserAdd::shared();
        QStringList told;
        // Cleared so that the two refusals below are `problems()` entries 0 and 1.
        rec->clear();
        // Both attempts happen within one showing of the dialog. After each click the refusal is
        // collected, and the dialog must still be open.
        onModal(d, [&] {
            childOf<QLineEdit>(d, "editUsername")->setText(QStringLiteral("Аппарат 🩺 УЗИ"));
            childOf<QLineEdit>(d, "editPassword")->setText(QStringLiteral("pw"));
            childOf<QPushButton>(d, "btnOk")->click();
            told << problems().value(0);
            childOf<QLineEdit>(d, "editUsername")->setText(QStringLiteral("Аппарат УЗИ ") + pid);
            // The password "pw " ends with a space, which is refused while the dialog stays open.
            childOf<QLineEdit>(d, "editPassword")->setText(QStringLiteral("pw "));
            childOf<QPushButton>(d, "btnOk")->click();
            told << problems().value(1);
            QVERIFY(d->isVisible());
            // Cancel closes the dialog without adding a user.
            childOf<QPushButton>(d, "btnCancel")->click();
        });
        users->actUsersAdd->trigger();
        QCOMPARE(told.size(), 2);
        // The message shows the account name as derived from the typed name, and rejects the
        // characters it contains.
        QVERIFY2(told.at(0).startsWith(QStringLiteral("Имя учетной записи «apparat 🩺 uzi» содержит знаки")), qPrintable(told.at(0)));
        QVERIFY2(told.at(1).startsWith(QStringLiteral("Пароль начинается или кончается пробелом")), qPrintable(told.at(1)));
        // Still the three users from `init`: neither attempt added one.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_users`")).toInt(), 3);

        // `lastlogin` is NULL before the manager's first login.
        QVERIFY(scalar(QStringLiteral("SELECT `lastlogin` FROM `orv_users` WHERE `rec_no`=%1").arg(managerKey)).isNull());
        QVERIFY(login(manager, password).isEmpty());
        // After a login, `lastlogin` is today's date.
        QCOMPARE(scalar(QStringLiteral("SELECT `lastlogin` FROM `orv_users` WHERE `rec_no`=%1").arg(managerKey)).toDate(),
                 QDate::currentDate());
    }

    // What the windows let a manager do still works with his role's privileges.
    void managersWorkingDay()
    {
        // Seeds catalogue item 7, wiki article 1 and customer group 1 as the administrator, for
        // the manager's steps below.
        QVERIFY(adminDb->execute(QStringLiteral("INSERT INTO `orv_hardware` (`rec_no`,`kind`,`article`,`name`,`price`,`valuta`) "
                                                "VALUES (7,1,'A-1','Монитор',100.00,'RUB')")) == 1);
        QVERIFY(adminDb->execute(QStringLiteral("INSERT INTO `orv_wiki` (`rec_no`,`parent`,`name`,`rtf`) VALUES (1,0,'Статья','')")) == 1);
        QVERIFY(adminDb->execute(QStringLiteral("INSERT INTO `orv_customertree` (`rec_no`,`parent`,`name`) VALUES (1,0,'Клиники')")) == 1);
        // Every store call below runs on the manager's connection `t->db()`.
        QVERIFY(login(manager, password).isEmpty());
        TfrmUniversal &db = t->db();
        // Turns a result into an empty string on success, so a failing `QCOMPARE` prints the error
        // text.
        const auto ok = [](const StoreResult<> &w) { return w.ok() ? QString() : w.errorText(); };

        NewProject p;
        p.name = QStringLiteral("2-ТЕ");
        p.customer = QStringLiteral("Клиника");
        p.manager = manager;
        p.pnum = 2;
        p.rates = {90, 100};
        p.datestart = p.dateend = p.dateprotect = QDateTime::currentDateTime();
        // A failed creation leaves `Project_no` at 0 or below, and its messages become the failure
        // text.
        const CreatedProject created = createProject(db, p);
        QVERIFY2(created.Project_no > 0, qPrintable(created.messages.join('\n')));
        const StoreResult<int> line = addCatalogueLine(db, created.Project_no, 7);
        QVERIFY2(line.ok(), qPrintable(line.errorText()));
        QCOMPARE(ok(updateProjectHeader(db, created.Project_no, {}, {{QStringLiteral("state"), QStringLiteral("В работе")}})),
                 QString());
        QCOMPARE(ok(UpdateProject(db, created.Project_no, 0)), QString());
        const StoreResult<DocumentRegistration> doc = registerGeneratedDocument(db, created.Project_no, "%PDF-1.6", QStringLiteral("pdf"),
                                                                   QStringLiteral("КП"), {});
        QVERIFY2(doc.ok() && doc->status == DocumentRegistration::Status::Stored, qPrintable(doc.errorText()));
        const StoreResult<int> set = exportToNewSystem(db, created.Project_no, QStringLiteral("Набор ") + pid);
        QVERIFY2(set.ok(), qPrintable(set.errorText()));

        // Makes sure the trash group exists; the manager's own connection must be able to do this.
        const int trash = ensureTrashGroup(db);
        QVERIFY(trash > 0);
        CustomerFields c;
        c.name = QStringLiteral("Больница №1");
        const StoreResult<int> customer = insertCustomer(db, c, 1);
        QVERIFY2(customer.ok(), qPrintable(customer.errorText()));
        ContactFields person;
        person.name = QStringLiteral("Иванова Анна");
        const StoreResult<int> contact = insertContact(db, *customer, person);
        QVERIFY2(contact.ok(), qPrintable(contact.errorText()));
        QVERIFY(addCustomerKind(db, QStringLiteral("Госпиталь")));
        // A deleted customer is moved to the trash group. `valueOr(Deleted)` turns a failed result
        // into a value that compares unequal.
        QCOMPARE(deleteCustomer(db, *customer, 1, trash).valueOr(DeleteOutcome::Deleted), DeleteOutcome::MovedToTrash);

        QCOMPARE(ok(storeWikiText(db, 1, QStringLiteral("{\\rtf1 текст}"))), QString());
        CompanyFields company;
        company.name = QStringLiteral("ООО Медтехника");
        QCOMPARE(ok(saveCompany(db, std::nullopt, company, manager)), QString());
        QVERIFY(addCategory(db, QStringLiteral("Мониторы"), 0));

        PreviewRow priced;
        priced.Article = QStringLiteral("A-1");
        priced.Price = 12345;
        ImportSettings prices;
        prices[ImportField::Article] = QStringLiteral("A");
        prices[ImportField::Price] = QStringLiteral("B");
        // Updates catalogue prices by article, with the article and price taken from columns A and
        // B. Exactly 1 row must change, with no error and no failures.
        const SaveResult imported = saveByArticle(db, {priced}, prices);
        QVERIFY2(!imported.error && imported.failures.isEmpty() && imported.changed == 1,
                 qPrintable(imported.error ? imported.error->text() : QString()));

        // The log holds exactly these four actions, in `rec_no` order, after the manager's steps.
        QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(`action` ORDER BY `rec_no`) FROM `orv_logs`")).toString(),
                 QStringLiteral("INSERT,INSERT,INSERT,EDIT"));
        // The imported price 12345 is stored as 123.45, i.e. divided by 100.
        QCOMPARE(scalar(QStringLiteral("SELECT `price` FROM `orv_hardware` WHERE `rec_no`=7")).toString(), QStringLiteral("123.45"));
    }

    // 9. An older database is upgraded at the login of a server administrator; a manager and a
    // user administrator, who may not change tables, are told and work on; a database newer than
    // the program lets nobody in.
    void schemaVersionAtLogin()
    {
        // The schema version this program expects.
        const int latest = schemaProgramVersion();
        // Marks the database as one version older.
        QVERIFY(adminDb->execute(QStringLiteral("UPDATE `orv_schema` SET `version` = %1").arg(latest - 1)) == 1);
        const QString told = QStringLiteral("База данных устарела (версия %1, программе нужна версия %2). Обновить ее может "
                                            "администратор сервера: для этого ему достаточно войти в программу. До тех пор "
                                            "часть команд может не работать.")
                                 .arg(latest - 1)
                                 .arg(latest);
        // Both the manager and the user administrator get this notice and stay logged in.
        for (const QString &user : {manager, admin}) {
            QCOMPARE(login(user, password), QStringList{told});
            QCOMPARE(session().username, user);
        }
        // Their logins left the schema version unchanged.
        QCOMPARE(scalar(QStringLiteral("SELECT `version` FROM `orv_schema`")).toInt(), latest - 1);

        // The server administrator's login upgrades the database. The upgrade notice is not among
        // the warnings, yet it is in `texts()`.
        QCOMPARE(login(t->params().User_Name, t->params().Password), QStringList());
        QVERIFY(rec->texts().contains(QStringLiteral("База данных обновлена: версия %1 вместо %2.").arg(latest).arg(latest - 1)));
        QCOMPARE(scalar(QStringLiteral("SELECT `version` FROM `orv_schema`")).toInt(), latest);

        // Marks the database as one version newer than the program.
        QVERIFY(adminDb->execute(QStringLiteral("UPDATE `orv_schema` SET `version` = %1").arg(latest + 1)) == 1);
        const QString newer = QStringLiteral("База данных новее программы (версия базы %1, программа знает версию %2). "
                                             "Установите новую версию программы.")
                                  .arg(latest + 1)
                                  .arg(latest);
        // Both the manager and the server administrator are refused, and the connection is left
        // closed.
        for (const QString &user : {manager, t->params().User_Name}) {
            QCOMPARE(login(user, user == manager ? password : t->params().Password), QStringList{newer});
            QVERIFY(!t->db().database().isOpen());
        }
    }
};

// `QTEST_MAIN` builds the application object and runs every private slot above, in declaration
// order, with `init` and `cleanup` around each test.
QTEST_MAIN(TestRights)
#include "tst_rights.moc"
