/*
 * Exercises the users window and its add/edit dialog against a live database server, checking both
 * the screen and the rows and server accounts that result. init prepares the access roles, signs
 * the session in as an administrator at level 10 and inserts three users at levels 2, 10 and 1.
 * Every account a test creates on the server is recorded in accounts so that cleanup can drop it.
 * Dialogs are answered through onModal, and questions through answers queued on the recorder,
 * whose messages and questions the tests then compare.
 */
#include "childof.h"
#include "frmuniversal.h"
#include "frmuseradd.h"
#include "frmusers.h"
#include "modal.h"
#include "servicerecorder.h"
#include "session.h"
#include "testdb.h"
#include "testhost.h"
#include "userstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

// The users window with its dialog, on the real server: what the user sees and what the
// database then holds, rows and accounts.
class TestFrmUsers : public QObject
{
    Q_OBJECT

    TestHost host;
    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<ServiceRecorder> rec;
    // Names of the server accounts this test created. Each is added before the account exists, so
    // a test that fails halfway still has it dropped in cleanup.
    QStringList accounts;
    TfrmUniversal &db() { return t->db(); }
    QVariant scalar(const QString &sql) { return db().scalar(sql); }

    // Waits up to 5 s for the first list load. It only warns on timeout, because QVERIFY returns
    // from the function and so can only be used in one that returns void; the callers' row-count
    // checks catch a list that never loaded.
    std::unique_ptr<TfrmUsers> open()
    {
        auto w = std::make_unique<TfrmUsers>(db());
        QSignalSpy ready(w.get(), &TfrmUsers::listReady);
        w->show();
        if (!ready.wait(5000))
            qWarning("the list did not load");
        return w;
    }
    // Waits for the next listReady, for use after a command that starts a reload.
    static void waitList(TfrmUsers *w)
    {
        QSignalSpy ready(w, &TfrmUsers::listReady);
        QVERIFY(ready.wait(5000));
    }
    // Fails at once if the key is not in the list, rather than letting a later edit act on the
    // wrong row.
    void select(TfrmUsers *w, int key)
    {
        w->list()->setCurrentKey(key);
        QCOMPARE(w->list()->currentKey(), key);
    }

private Q_SLOTS:
    void init()
    {
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        accounts.clear();
        // Creates the roles that the window grants to accounts, and stops the test with the
        // setup's errors if any step failed.
        const RoleSetup setup = setupAccessRoles(db());
        QVERIFY2(setup.ok(), qPrintable(setup.errors.join('\n')));
        session().username = QStringLiteral("admin");
        session().usergroup = QStringLiteral("Администратор");
        // Level 10 with the administrator group opens every user command. listSearchAndRights
        // lowers the level to show the rule.
        session().useractive = 10;
        // Levels 2, 10 and 1. User 2 has a level that the dialog offers only as an extra entry,
        // and only user 1 has a last login date.
        QVERIFY(db().execute(QStringLiteral(
                    "INSERT INTO `orv_users` (`rec_no`,`username`,`usergroup`,`active`,`user_fio`,`email`,`phone_1`,`lastlogin`) VALUES "
                    "(1,'Соколов','Администратор',2,'Соколов Андрей','a.sokolov@szmk-med.ru','+7 812 336-41-01','2024-03-05'),"
                    "(2,'Петрова','Менеджер',10,'Петрова Светлана','s.petrova@szmk-med.ru','',NULL),"
                    "(3,'orlov','Инженер',1,'Орлов Павел','p.orlov@szmk-med.ru','+7 981 716-03-92',NULL)")) == 3);
    }
    void cleanup()
    {
        // DROP USER IF EXISTS also passes for an account that was never created. The drop is
        // skipped when the database never came up.
        if (t && t->isReady())
            for (const QString &a : std::as_const(accounts))
                QVERIFY(db().execute(QStringLiteral("DROP USER IF EXISTS ") + db().q(a) + QStringLiteral("@'%'")) >= 0);
        t.reset();
        rec.reset();
    }

    void listSearchAndRights()
    {
        auto w = open();
        QCOMPARE(TfrmUsers::title(), QStringLiteral("Пользователи"));
        QCOMPARE(w->rowCount(), 3);
        QCOMPARE(w->statusRecords()->text(), QStringLiteral("Записей: 3"));
        // By name, the columns of the list; the phones only searched.
        QCOMPARE(w->grid()->model()->index(0, 0).data().toString(), QStringLiteral("orlov"));
        QStringList titles;
        for (int c = 0; c < w->grid()->model()->columnCount(); ++c)
            if (!w->grid()->isColumnHidden(c))
                titles << w->grid()->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{QStringLiteral("Имя пользователя"), QStringLiteral("EMail"), QStringLiteral("Фамилия Имя"),
                                      QStringLiteral("Группа"), QStringLiteral("Активность")}));
        // With the list sorted by name, row 2 is user 1, the only one with a last login. Column 6
        // is hidden, but the model still gives that date in the short locale format.
        QCOMPARE(w->grid()->model()->index(2, 6).data().toString(), QLocale().toString(QDate(2024, 3, 5), QLocale::ShortFormat));
        QList<QAction *> commands = childOf<QMenu>(w.get(), "menuUsers")->actions();
        // Separators are dropped so that only the order of the four commands is compared.
        commands.removeIf([](QAction *a) { return a->isSeparator(); });
        QCOMPARE(commands, (QList<QAction *>{w->actUsersAdd, w->actUsersEdit, w->actUsersDelete, w->actUsersOrphans}));

        childOf<QLineEdit>(w.get(), "_Search")->setText(QStringLiteral("716"));
        waitList(w.get());
        QCOMPARE(w->rowCount(), 1);
        // The text occurs only in a phone_1 value, yet the query must also search phone_2.
        QVERIFY(w->lastQuery().contains(QStringLiteral("`phone_2` LIKE '%716%'")));
        childOf<QLineEdit>(w.get(), "_Search")->clear();
        waitList(w.get());
        QCOMPARE(w->rowCount(), 3);

        // Users are a user administrator's: level 1 opens none of the commands, whatever its group.
        session().useractive = 1;
        // The commands do not follow the session by themselves: updateCommands must be called
        // after the level changes.
        w->updateCommands();
        QVERIFY(!w->actUsersAdd->isEnabled() && !w->actUsersEdit->isEnabled() && !w->actUsersDelete->isEnabled());
        session().useractive = 2;
        w->updateCommands();
        QVERIFY(w->actUsersAdd->isEnabled() && w->actUsersEdit->isEnabled() && w->actUsersDelete->isEnabled());
    }

    // "Иванов" with "Активен": the row, and an account that logs in to this database.
    void addUser()
    {
        auto w = open();
        // The process id keeps the names of this run apart from those of other runs and from
        // accounts left on the server.
        const QString name = QStringLiteral("Иванов%1").arg(QCoreApplication::applicationPid());
        const QString account = QStringLiteral("ivanov%1").arg(QCoreApplication::applicationPid());
        accounts << account;
        TfrmUserAdd *d = TfrmUserAdd::shared();
        onModal(d, [&] {
            QCOMPARE(d->windowTitle(), QStringLiteral("Пользователь"));
            QCOMPARE(childOf<QComboBox>(d, "comboAccess")->currentText(), QStringLiteral("Не активен"));
            QCOMPARE(childOf<QComboBox>(d, "comboAccess")->count(), 3);
            QCOMPARE(childOf<QLineEdit>(d, "editPassword")->echoMode(), QLineEdit::Password);
            childOf<QCheckBox>(d, "ShowPass")->click();
            QCOMPARE(childOf<QLineEdit>(d, "editPassword")->echoMode(), QLineEdit::Normal);
            // With an empty name, and with a name of spaces only, OK keeps the dialog open.
            childOf<QPushButton>(d, "btnOk")->click(); // no account name: nothing happens
            QVERIFY(d->isVisible());
            childOf<QLineEdit>(d, "editUsername")->setText(QStringLiteral("   "));
            childOf<QPushButton>(d, "btnOk")->click();
            QVERIFY(d->isVisible());
            childOf<QLineEdit>(d, "editUsername")->setText(name);
            // The account name is derived while the name is typed; a typed name of the test prefix
            // plus the pid gives an account of that pid after the prefix in lower case, on host %.
            QCOMPARE(childOf<QLabel>(d, "lblAccount")->text(),
                     QStringLiteral("Учетная запись базы данных: %1@%").arg(account));
            // The quote and backslash check that the password is escaped on its way into the
            // server's account statement, since the login below must succeed with exactly this
            // text.
            childOf<QLineEdit>(d, "editPassword")->setText(QStringLiteral("Пароль'\\1"));
            // Index 1 is "Активен", stored as active 1.
            childOf<QComboBox>(d, "comboAccess")->setCurrentIndex(1);
            childOf<QComboBox>(d, "comboGroup")->setEditText(QStringLiteral("Менеджер"));
            childOf<QLineEdit>(d, "editFio")->setText(QStringLiteral("Иванов Игорь"));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        w->actUsersAdd->trigger();
        waitList(w.get());
        QVERIFY2(rec->messages.isEmpty(), qPrintable(rec->texts().join('\n')));
        QCOMPARE(w->rowCount(), 4);
        const int key = scalar(QStringLiteral("SELECT `rec_no` FROM `orv_users` WHERE `user_fio`='Иванов Игорь'")).toInt();
        QCOMPARE(w->list()->currentKey(), key);
        // IFNULL would show NULL, so the expected empty value after the last bar means userpass
        // holds an empty string and not the password.
        QCOMPARE(scalar(QStringLiteral("SELECT CONCAT(`username`,'|',`usergroup`,'|',`active`,'|',IFNULL(`userpass`,'NULL')) "
                                       "FROM `orv_users` WHERE `rec_no`=%1").arg(key)).toString(),
                 name + QStringLiteral("|Менеджер|1|"));

        ConnectionParams p = t->params();
        p.User_Name = account;
        p.Password = QStringLiteral("Пароль'\\1");
        TfrmUniversal login(QStringLiteral("ivanov"));
        login.setParams(p);
        // The new account must be able to log in and read orv_users, which now has 4 rows.
        QVERIFY2(login.DBConnected(), qPrintable(login.lastError()));
        QCOMPARE(login.scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_users`")).toInt(), 4);
    }

    // A level set in the database (10) shows as such and stays when "Доступ" is left alone. A
    // user without an account on the server who gets another level is stored, and the
    // administrator told to give him a password.
    void levelTenIsKept()
    {
        auto w = open();
        select(w.get(), 2);
        TfrmUserAdd *d = TfrmUserAdd::shared();
        onModal(d, [&] {
            QCOMPARE(childOf<QLineEdit>(d, "editUsername")->text(), QStringLiteral("Петрова"));
            // An empty password with this placeholder means the account's password is left alone.
            QCOMPARE(childOf<QLineEdit>(d, "editPassword")->text(), QString());
            QCOMPARE(childOf<QLineEdit>(d, "editPassword")->placeholderText(),
                     QStringLiteral("без изменений"));
            // Three standard levels plus the extra entry for the level 10 found in the row.
            QCOMPARE(childOf<QComboBox>(d, "comboAccess")->count(), 4);
            QCOMPARE(childOf<QComboBox>(d, "comboAccess")->currentText(),
                     QStringLiteral("Уровень 10 (задан в базе данных)"));
            childOf<QLineEdit>(d, "editEmail")->setText(QStringLiteral("petrova@szmk-med.ru"));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        w->actUsersEdit->trigger();
        QVERIFY2(rec->messages.isEmpty(), qPrintable(rec->texts().join('\n')));
        // Only the e-mail changed; the level, left alone, is still 10.
        QCOMPARE(scalar(QStringLiteral("SELECT CONCAT(`active`,'|',`email`) FROM `orv_users` WHERE `rec_no`=2")).toString(),
                 QStringLiteral("10|petrova@szmk-med.ru"));
        select(w.get(), 2);
        onModal(d, [&] {
            childOf<QComboBox>(d, "comboAccess")->setCurrentIndex(1);
            childOf<QPushButton>(d, "btnOk")->click();
        });
        w->actUsersEdit->trigger();
        // The row is saved even though the server has no account for this user, and one message
        // says so.
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Пользователь сохранен, но учетная запись базы данных не изменена:\n"
                                                          "Учетной записи petrova на сервере нет: задайте пароль, чтобы ее создать")});
        QCOMPARE(scalar(QStringLiteral("SELECT `active` FROM `orv_users` WHERE `rec_no`=2")).toInt(), 1);

        // The next user opens without the extra entry.
        select(w.get(), 3);
        onModal(d, [&] {
            // The extra entry is rebuilt for each user and is gone for a user at level 1.
            QCOMPARE(childOf<QComboBox>(d, "comboAccess")->count(), 3);
            QCOMPARE(childOf<QComboBox>(d, "comboAccess")->currentText(), QStringLiteral("Активен"));
            childOf<QPushButton>(d, "btnCancel")->click();
        });
        w->actUsersEdit->trigger();
    }

    // An edit of a user deleted meanwhile is not written anywhere; the user is told.
    void editOfDeletedUser()
    {
        auto w = open();
        select(w.get(), 3);
        // A separate connection deletes the row while the dialog is open, so the save finds it
        // gone.
        auto other = t->secondConnection();
        TfrmUserAdd *d = TfrmUserAdd::shared();
        onModal(d, [&] {
            QVERIFY(other->execute(QStringLiteral("DELETE FROM `orv_users` WHERE `rec_no`=3")) == 1);
            childOf<QLineEdit>(d, "editFio")->setText(QStringLiteral("Чужой"));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        w->actUsersEdit->trigger();
        // Exactly one message, no row carrying the new name, and the dialog closed.
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Запись была изменена или удалена другим пользователем")});
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_users` WHERE `user_fio`='Чужой'")).toInt(), 0);
        QVERIFY(!d->isVisible());
    }

    // An account with rights on the database and no user is shown and removed on request.
    void orphanAccounts()
    {
        const QString stray = QStringLiteral("stray%1").arg(QCoreApplication::applicationPid());
        accounts << stray;
        // An account with no row in orv_users, given rights on this database through the manager
        // role below.
        QVERIFY(db().execute(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY 'pw'").arg(stray)) >= 0);
        QVERIFY(db().execute(QStringLiteral("GRANT `%1_manager` TO '%2'@'%'").arg(t->name(), stray)) >= 0);
        auto w = open();
        QVERIFY(childOf<QLabel>(w.get(), "lblOrphans")->isVisible());
        QCOMPARE(
            childOf<QLabel>(w.get(), "lblOrphans")->text(),
            QStringLiteral("Учетные записи с правами на эту базу данных без пользователя программы: %1@%")
                .arg(stray));
        QVERIFY(w->actUsersOrphans->isEnabled());
        // Answers the confirmation that the command asks.
        rec->answers << Messages::Answer::Yes;
        w->actUsersOrphans->trigger();
        QCOMPARE(rec->questions.last().text,
                 QStringLiteral("У этих учетных записей есть права на базу данных, но нет пользователя программы:\n"
                                "%1@%\n\nУдалить их?").arg(stray));
        // The account is gone from the server's account table, and the label and command are
        // cleared without reopening the window.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM mysql.global_priv WHERE `User`='%1'").arg(stray)).toInt(), 0);
        QVERIFY(!childOf<QLabel>(w.get(), "lblOrphans")->isVisible());
        QVERIFY(!w->actUsersOrphans->isEnabled());
    }

    void deleteUser()
    {
        auto w = open();
        select(w.get(), 1);
        // The first question is answered No and nothing is deleted; the question's texts and
        // default button are checked from that call.
        rec->answers << Messages::Answer::No;
        w->actUsersDelete->trigger();
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_users`")).toInt(), 3);
        const Messages::Question q = rec->questions.last();
        QCOMPARE(q.caption, QStringLiteral("Удаление"));
        QCOMPARE(q.text, QStringLiteral("Удалить пользователя?"));
        QCOMPARE(q.yesText, QStringLiteral("OK"));
        QCOMPARE(q.noText, QStringLiteral("Отмена"));
        QVERIFY(q.yesIsDefault);
        rec->answers << Messages::Answer::Yes;
        w->actUsersDelete->trigger();
        waitList(w.get());
        // Only user 1 is gone, and the reloaded list shows the other two.
        QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(`rec_no` ORDER BY `rec_no`) FROM `orv_users`")).toString(), QStringLiteral("2,3"));
        QCOMPARE(w->rowCount(), 2);
    }
};

// Generates main() for this test class.
QTEST_MAIN(TestFrmUsers)
#include "tst_frmusers.moc"
