/*
 * Checks each TLS mode of a login against the test server. initTestCase reads the path of the CA
 * that signed the server's certificate from the environment and makes an unrelated one-day
 * self-signed CA with openssl. connect_data pairs each mode with a CA choice and the refusal text
 * expected. connect builds connection parameters from each row. An accepted login must then show a
 * non-empty session cipher exactly when TLS is on, both on its own connection and on the
 * connection a QueryRunner works through.
 */
#include "queryrunner.h"
#include "testdb.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The encrypted link: the test server of scripts/test.sh speaks TLS with a certificate of its own
// CA (SOLVERA_TEST_TLS_CA).
class TestTls : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    QString goodCa;
    QString otherCa;

private Q_SLOTS:
    void initTestCase()
    {
        // The variable is set only when the test server speaks TLS; an empty value skips the whole
        // test case, so connect never runs with an empty goodCa.
        goodCa = qEnvironmentVariable("SOLVERA_TEST_TLS_CA");
        if (goodCa.isEmpty())
            QSKIP("the test server has no TLS (scripts/test.sh starts it with --tls)");
        // A CA that did not sign the server's certificate.
        otherCa = tmp.filePath(QStringLiteral("other-ca.pem"));
        // The certificate and its key go into the temporary directory; openssl has 60 s, and a
        // timeout or non-zero exit fails the case.
        QProcess p;
        p.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                 QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=Someone else"), QStringLiteral("-keyout"), tmp.filePath(QStringLiteral("k.pem")),
                 QStringLiteral("-out"), otherCa});
        QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
    }

    void connect_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<QString>("refusal"); // empty: connects, encrypted
        QTest::newRow("off") << int(TlsMode::Off) << QString() << QString();
        QTest::newRow("required") << int(TlsMode::Required) << QString() << QString();
        QTest::newRow("verified") << int(TlsMode::VerifyServer) << QStringLiteral("good") << QString();
        QTest::newRow("another CA") << int(TlsMode::VerifyServer) << QStringLiteral("other")
                                    << QStringLiteral("Сертификат сервера не подтверждён");
        QTest::newRow("no CA file") << int(TlsMode::VerifyServer) << QStringLiteral("/nonexistent/ca.pem")
                                    << QStringLiteral("Файл сертификата центра сертификации не найден");
        QTest::newRow("CA path the driver would split") << int(TlsMode::VerifyServer) << QStringLiteral("a;b.pem")
                                                        << QStringLiteral("содержит «;» или «=»");
    }

    void connect()
    {
        QFETCH(int, mode);
        QFETCH(QString, ca);
        QFETCH(QString, refusal);
        ConnectionParams p = TestDatabase::serverParams();
        p.Tls = TlsMode(mode);
        // "good" and "other" stand for the two CA files; any other text, such as a missing path or
        // one holding ';', is passed on as it stands.
        p.TlsCaFile = ca == QLatin1String("good") ? goodCa : ca == QLatin1String("other") ? otherCa : ca;
        TfrmUniversal db(QStringLiteral("tls"));
        db.setParams(p);
        const bool connected = db.DBConnected();
        if (!refusal.isEmpty()) {
            QVERIFY(!connected);
            QVERIFY2(db.lastError().contains(refusal), qPrintable(db.lastError()));
            return;
        }
        QVERIFY2(connected, qPrintable(db.lastError()));
        QSqlQuery q;
        QVERIFY(db.exec(q, QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'")) && q.next());
        // Ssl_cipher is empty on an unencrypted session, so a non-empty value must match exactly
        // the rows whose mode is not Off.
        QCOMPARE(!q.value(1).toString().isEmpty(), TlsMode(mode) != TlsMode::Off);

        // A list's own connection follows the login's TLS: it carries the same password and rows.
        QueryRunner runner(db);
        // Starts non-empty, so an Off row passes only when the runner's query really read an empty
        // cipher.
        QString cipher = QStringLiteral("(not read)");
        bool done = false;
        runner.submit(
            QString(),
            [&cipher](RunnerContext &c) {
                QSqlQuery r;
                if (!c.exec(r, QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'")) || !r.next())
                    return false;
                cipher = r.value(1).toString();
                return true;
            },
            [&done](bool, const QString &) { done = true; });
        // The finish callback only sets done; QTRY processes events for up to 10 s so the runner's
        // report can arrive.
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(!cipher.isEmpty(), TlsMode(mode) != TlsMode::Off);
    }
};

QTEST_GUILESS_MAIN(TestTls)
#include "tst_tls.moc"
