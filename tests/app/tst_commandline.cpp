#include "commandline.h"

#include <QTemporaryDir>
#include <QtTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void connectionOptions()
    {
        QTemporaryDir dir;
        const QString pw = dir.filePath(QStringLiteral("pw"));
        QFile f(pw);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("s3cr'et\n");
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        CommandLine cl = parseCommandLine({QStringLiteral("solvera"), QStringLiteral("--server"), QStringLiteral("db.local:3307"),
                                           QStringLiteral("--database"), QStringLiteral("orv2"), QStringLiteral("--user"),
                                           QStringLiteral("Иванов"), QStringLiteral("--password-file"), pw});
        QVERIFY(cl.error.isEmpty());
        QVERIFY(cl.connect);
        QCOMPARE(cl.params.Server, QStringLiteral("db.local"));
        QCOMPARE(cl.params.Port, 3307);
        QCOMPARE(cl.params.Database, QStringLiteral("orv2"));
        QCOMPARE(cl.params.User_Name, QStringLiteral("Иванов"));
        QCOMPARE(cl.params.Password, QStringLiteral("s3cr'et"));

        // A password others can read is refused rather than used.
        QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ReadOther));
        cl = parseCommandLine({QStringLiteral("solvera"), QStringLiteral("--password-file"), pw});
        QVERIFY(cl.error.contains(QStringLiteral("доступен другим")));
        QVERIFY(cl.params.Password.isEmpty());

        cl = parseCommandLine({QStringLiteral("solvera"), QStringLiteral("--server"), QStringLiteral("localhost")});
        QCOMPARE(cl.params.Server, QStringLiteral("localhost"));
        QCOMPARE(cl.params.Port, 0);
        QVERIFY(!cl.connect);

        // The nodes of a cluster: the first used first; --port for those that name none.
        cl = parseCommandLine({QStringLiteral("solvera"), QStringLiteral("--server"), QStringLiteral("db1,db2:3307"),
                               QStringLiteral("--port"), QStringLiteral("3310")});
        QVERIFY(cl.error.isEmpty());
        QCOMPARE(cl.params.Server, QStringLiteral("db1"));
        QCOMPARE(cl.params.Port, 3310);
        QCOMPARE(serverListText(cl.params.Servers), QStringLiteral("db1:3310, db2:3307"));
        cl = parseCommandLine({QStringLiteral("solvera"), QStringLiteral("--server"), QStringLiteral("db1:x")});
        QCOMPARE(cl.error, QStringLiteral("Неверный сервер: db1:x"));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
