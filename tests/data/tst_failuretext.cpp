/*
 * Checks how server failures are worded for users: failureText and failureParts map a native error
 * number and the server's text to a fixed reason, with the server's text as a bracketed detail.
 * Any trailing " QMYSQL: ..." driver suffix is dropped from the detail. A trigger's message and
 * text that is already worded pass through unchanged, and empty text gives the reason alone. The
 * same wording must come from StoreError, from a second pass over the result, and from a real
 * connection with a wrong password or a killed link. windowClosedText adds a line naming the
 * closed window.
 */
#include "failuretext.h"
#include "frmuniversal.h"
#include "storeresult.h"
#include "testdb.h"

#include <QtTest>

// What a user reads when the server failed: a reason in words, the server's text as the detail.
class TestFailureText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void worded_data()
    {
        QTest::addColumn<int>("native");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("expected");
        // The driver suffix after the server's text does not reach the detail.
        QTest::newRow("lost link") << 2013 << "Lost connection to server during query QMYSQL: Unable to execute query"
                                   << "Нет соединения с сервером (Lost connection to server during query)";
        QTest::newRow("killed") << 1927 << "Connection was killed" << "Нет соединения с сервером (Connection was killed)";
        // With the number 0 the server's text alone decides the reason.
        QTest::newRow("number lost on the way") << 0 << "MySQL server has gone away"
                                                << "Нет соединения с сервером (MySQL server has gone away)";
        QTest::newRow("password") << 1045 << "Access denied for user 'a'@'localhost' (using password: YES) QMYSQL: Unable to connect"
                                  << "Неверное имя пользователя или пароль (Access denied for user 'a'@'localhost' (using password: YES))";
        QTest::newRow("rights") << 1142 << "UPDATE command denied to user 'a'@'localhost' for table `orv_hardware`"
                                << "Недостаточно прав (UPDATE command denied to user 'a'@'localhost' for table `orv_hardware`)";
        QTest::newRow("lock wait") << 1205 << "Lock wait timeout exceeded; try restarting transaction"
                                   << "Данные заняты другим пользователем; повторите действие позже (Lock wait timeout exceeded; "
                                      "try restarting transaction)";
        // A trigger's message is the reason itself; our own words stay as they are.
        QTest::newRow("trigger") << 1644 << "boom refused QMYSQL: Unable to execute query" << "boom refused";
        QTest::newRow("ours") << 2006 << "Нет соединения с сервером: изменения не сохранены"
                              << "Нет соединения с сервером: изменения не сохранены";
        // Empty server text leaves the reason without brackets.
        QTest::newRow("no text") << 2003 << "" << "Нет соединения с сервером";
    }
    void worded()
    {
        QFETCH(int, native);
        QFETCH(QString, server);
        QFETCH(QString, expected);
        QCOMPARE(failureText(native, server), expected);
        // A store's error keeps the two parts apart and words them alike.
        const FailureParts parts = failureParts(native, server);
        // A StoreError built from the separated reason and detail must print the same text as
        // failureText.
        QCOMPARE(StoreError(StoreStatus::Failed, parts.reason, parts.detail).text(), expected);
        // Wording twice changes nothing.
        QCOMPARE(failureText(native, expected), expected);
    }

    // The failures of a real connection: a wrong password, a link killed inside a transaction.
    void realConnection()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        TfrmUniversal db(QStringLiteral("failuretext"));
        ConnectionParams wrong = t.params();
        wrong.Password += QStringLiteral("-wrong");
        db.setParams(wrong);
        QVERIFY(!db.DBConnected());
        // connectionFailureText words the wrapper's last connection error.
        const QString denied = connectionFailureText(db);
        QVERIFY2(denied.startsWith(QStringLiteral("Неверное имя пользователя или пароль (Access denied")), qPrintable(denied));

        db.setParams(t.params());
        QVERIFY(db.DBConnected());
        const QVariant id = db.scalar(QStringLiteral("SELECT CONNECTION_ID()"));
        Transaction tx(db);
        // The KILL is sent through the fixture's own connection, a different link from db, while
        // db's transaction is open.
        QVERIFY(t.db().execute(QStringLiteral("KILL CONNECTION %1").arg(id.toLongLong())) >= 0);
        QCOMPARE(db.execute(QStringLiteral("INSERT INTO `orv_customers` (`name`) VALUES ('a')")), -1);
        QVERIFY(!tx.commit());
        // The transaction's error is worded through the connection it ran on; fromTransaction must
        // give the same text and the Failed kind.
        const QString lost = failureText(db, tx.error());
        const StoreError failed = StoreError::fromTransaction(db, tx);
        QCOMPARE(failed.kind(), StoreStatus::Failed);
        QCOMPARE(failed.text(), lost);
        // Inside a transaction the link lost says what became of the changes.
        QVERIFY2(lost.startsWith(QStringLiteral("Связь с сервером прервалась. Изменения не сохранены. (Lost connection")), qPrintable(lost));
        // The failing statement is not part of what the user reads.
        QVERIFY2(!lost.contains(QLatin1String("INSERT")), qPrintable(lost));
    }

    void windowClosed()
    {
        // Only the part of a title after " / " names the window; a title without it is used whole.
        QCOMPARE(windowClosedText(QStringLiteral("Сольвера / Проекты"), QStringLiteral("Нет соединения с сервером")),
                 QStringLiteral("Нет соединения с сервером\nОкно «Проекты» закрыто."));
        QCOMPARE(windowClosedText(QStringLiteral("Импорт из Excel в базу оборудования"), QStringLiteral("Нет соединения")),
                 QStringLiteral("Нет соединения\nОкно «Импорт из Excel в базу оборудования» закрыто."));
    }
};

// GUI-less main: nothing here needs widgets.
QTEST_GUILESS_MAIN(TestFailureText)
#include "tst_failuretext.moc"
