/*
 * Runs the solvera-render executable as a separate process and judges it by exit status, standard
 * error and the files it writes. render() starts the binary named by SOLVERA_RENDER, waits up to a
 * minute and collects both streams. connection() adds the test database arguments, with the
 * password read from the file named by SOLVERA_TEST_PASSWORD_FILE. Expected statuses are 2 for a
 * bad command line, 1 for a failure while working and 0 for a written document, and errors are
 * single lines. Slots that need data go through REQUIRE_DB and load db/demo.sql first.
 */
#include "testdb.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The command line: arguments, exit status, one-line errors, and a document that reads back.
class TestSolveraRender : public QObject
{
    Q_OBJECT

    struct Run
    {
        int status = -1;
        QString out, err;
    };

    static Run render(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral(SOLVERA_RENDER), args);
        p.waitForFinished(60000);
        // The exit code and both streams decoded as UTF-8.
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    static QStringList connection(const TestDatabase &t)
    {
        const ConnectionParams p = t.params();
        // Host and port go in one --server argument as host:port.
        return {QStringLiteral("--server"), QStringLiteral("%1:%2").arg(p.Server).arg(p.Port), QStringLiteral("--database"),
                p.Database, QStringLiteral("--user"), p.User_Name, QStringLiteral("--password-file"),
                qEnvironmentVariable("SOLVERA_TEST_PASSWORD_FILE")};
    }

private Q_SLOTS:
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // No row gives connection arguments, so each error must come from argument checking alone.
        QTest::newRow("no project") << QStringList{"--template", "x.fr3", "-o", "x.pdf"} << "не указан проект";
        // Giving both --template and --stored breaks the rule of exactly one template.
        QTest::newRow("two templates") << QStringList{"--project", "P", "--template", "x", "--stored", "y", "-o", "x.pdf"}
                                       << "ровно один шаблон";
        QTest::newRow("no output") << QStringList{"--project", "P", "--stored", "y"} << "не указан файл результата";
        QTest::newRow("unknown format") << QStringList{"--project", "P", "--stored", "y", "-o", "x", "--format", "xls"}
                                        << "неизвестный формат «xls»";
        QTest::newRow("bad currency") << QStringList{"--project", "P", "--stored", "y", "-o", "x", "--currency", "GBP"}
                                      << "RUB, USD или EUR";
        // The unknown option's name appears in the message.
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "bogus";
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run r = render(args);
        // Status 2, and the trimmed standard error must be a single line.
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(r.err.trimmed().count(QLatin1Char('\n')), 0);
    }

    void rendersAStoredTemplate()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        QVERIFY(t.loadScript(QStringLiteral("db/demo.sql")));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("offer.pdf"));
        // --var sets the number printed; --currency and --koef change the amounts.
        Run r = render(connection(t) + QStringList{"--project", "12-ИВ", "--stored", "Коммерческое предложение", "-o", pdf,
                                                   "--var", "Номер=77/0124", "--currency", "USD", "--koef", "1.02"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QProcess text;
        // With "-" as output, pdftotext writes the text to standard output, which is read here.
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        text.waitForFinished(30000);
        const QString content = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY(content.contains(QStringLiteral("77/0124")));
        QVERIFY(content.contains(QStringLiteral("Центр закупок Ленинградской области")));
        // The total line names the currency chosen with --currency.
        QVERIFY(content.contains(QStringLiteral("Итого usd")));

        // Any format of the list, named in any case.
        const QString docx = dir.filePath(QStringLiteral("offer.docx"));
        r = render(connection(t) + QStringList{"--project", "12-ИВ", "--stored", "Коммерческое предложение", "-o", docx,
                                               "--format", "DOCX"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QFile written(docx);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // A DOCX file is a ZIP archive, so its first two bytes are "PK".
        QVERIFY(written.read(2) == "PK");

        r = render(connection(t) + QStringList{"--project", "нет такого", "--stored", "Договор", "-o", pdf});
        // An unknown project and an unknown stored template are working failures with status 1,
        // not usage errors.
        QCOMPARE(r.status, 1);
        QVERIFY(r.err.contains(QStringLiteral("Проект не найден")));
        r = render(connection(t) + QStringList{"--project", "12-ИВ", "--stored", "Нет шаблона", "-o", pdf});
        QCOMPARE(r.status, 1);
        QVERIFY(r.err.contains(QStringLiteral("Ошибка. Отчет не найден в базе данных")));
    }

    // An outgoing number is used up only by a document that is written: an output that cannot be
    // written is found out first, and a number given with --var is not claimed at all.
    void outgoingNumberOnlyForAWrittenDocument()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        QVERIFY(t.loadScript(QStringLiteral("db/demo.sql")));
        const auto claimed = [&t] {
            // The 'outgoing' series counter, or −1 when it has no row yet, so "before" is defined
            // either way.
            return t.db().scalar(QStringLiteral("SELECT COALESCE((SELECT `value` FROM `orv_numbers` WHERE `series`='outgoing'), -1)"))
                .toInt();
        };
        const int before = claimed();
        const QStringList offer{"--project", "12-ИВ", "--stored", "Коммерческое предложение", "-o"};
        QTemporaryDir dir;
        // The folder does not exist, so the document cannot be written.
        const QString nowhere = dir.filePath(QStringLiteral("нет такой папки/offer.pdf"));
        Run r = render(connection(t) + offer + QStringList{nowhere});
        QCOMPARE(r.status, 1);
        // The message gives the program name, then the path, then the reason after a colon.
        QVERIFY2(r.err.startsWith(QStringLiteral("solvera-render: не удалось записать ") + nowhere + QStringLiteral(": ")),
                 qPrintable(r.err));
        // The counter has not moved, so the unwritable path was found before any number was taken.
        QCOMPARE(claimed(), before);

        const QString pdf = dir.filePath(QStringLiteral("offer.pdf"));
        // A number given with --var: the document is written, but the counter stays where it was.
        r = render(connection(t) + offer + QStringList{pdf, "--var", "номер=5/0124"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(claimed(), before);
        r = render(connection(t) + offer + QStringList{pdf});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        // Only the plain run claims a number.
        QVERIFY(claimed() > before);
    }

    void connectionFailureInWords()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("offer.pdf"));
        // Port 1 on the local host is expected to refuse the connection.
        const Run r = render({"--server", "127.0.0.1:1", "--user", "admin", "--project", "P", "--stored", "Договор", "-o", pdf});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.startsWith(QStringLiteral("solvera-render: нет подключения к базе данных: Нет соединения с сервером (")),
                 qPrintable(r.err));
        // A failed connection leaves nothing in the output folder.
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // A template nested deeper than any reader follows is refused in a line; a text whose
    // expression is too deep is one warning line, and the document is still made.
    void hostileTemplates()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        QVERIFY(t.loadScript(QStringLiteral("db/demo.sql")));
        QTemporaryDir dir;
        // Returns true only when the whole XML was written.
        const auto write = [&](const QString &name, const QByteArray &xml) {
            QFile f(dir.filePath(name));
            return f.open(QIODevice::WriteOnly) && f.write(xml) == xml.size();
        };
        // 100000 nested TfrxReportPage elements, far beyond the 256-level limit named in the
        // expected message.
        QVERIFY(write(QStringLiteral("deep.fr3"), "<TfrxReport>" + QByteArray("<TfrxReportPage>").repeated(100000)
                                                       + QByteArray("</TfrxReportPage>").repeated(100000) + "</TfrxReport>"));
        // 10000 nested parentheses inside one bracketed expression in a memo's Text.
        const QByteArray expression = "[" + QByteArray(10000, '(') + "1" + QByteArray(10000, ')') + "]";
        QVERIFY(write(QStringLiteral("expression.fr3"),
                      "<TfrxReport><TfrxReportPage Name=\"Page1\"><TfrxReportTitle Name=\"Title\" Height=\"20\" Width=\"700\">"
                      "<TfrxMemoView Name=\"Memo\" Width=\"700\" Height=\"20\" Text=\"" + expression + "\"/>"
                      "</TfrxReportTitle></TfrxReportPage></TfrxReport>"));
        const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
        const QStringList args = connection(t) + QStringList{"--project", "12-ИВ", "-o", pdf, "--template"};

        Run r = render(args + QStringList{dir.filePath(QStringLiteral("deep.fr3"))});
        QCOMPARE(r.status, 1);
        // The whole error is exactly this line, with the line number where the reader stopped.
        QCOMPARE(r.err.trimmed(), QStringLiteral("solvera-render: шаблон не читается: Строка 1: элементы вложены глубже 256 уровней"));
        // A refused template leaves no PDF behind.
        QVERIFY(!QFile::exists(pdf));

        r = render(args + QStringList{dir.filePath(QStringLiteral("expression.fr3"))});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err.trimmed().count(QLatin1Char('\n')), 0);
        QVERIFY2(r.err.contains(QStringLiteral("Выражение слишком сложное: более 256 уровней вложенности")), qPrintable(r.err));
        // Under 300 characters, so the 10000-parenthesis expression is not echoed back in full.
        QVERIFY(r.err.size() < 300);
        QVERIFY(QFileInfo(pdf).size() > 0);
    }
};

QTEST_GUILESS_MAIN(TestSolveraRender)
#include "tst_solverarender.moc"
