/*
 * Drives the import tool in-process through runImportTool with captured text streams, and once as
 * a separate program. initTestCase writes the fixture workbooks into a temporary directory that
 * all slots share. Slots that need a database create a TestDatabase themselves and cleanup
 * releases it, so dry runs and argument errors run without a server. connection() turns the test
 * database's parameters into command-line options, and fullMap() supplies a mapping for every
 * catalogue field plus --first 3. The slots check JSON output, exit statuses 0, 1 and 2, one-line
 * error messages, and what the real runs leave in the hardware and log tables.
 */
#include "frmuniversal.h"
#include "importfixtures.h"
#include "importtool.h"
#include "testdb.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

// solvera-import: the dry run's JSON Lines, the real run in both modes, and its errors.
class TestImportTool : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Set only by the slots that write to a database.
    std::unique_ptr<TestDatabase> t;
    QString file(const QString &name) const { return dir.filePath(name); }
    QString value(const QString &sql) { return t->db().scalar(sql).toString(); }

    struct Run
    {
        int status;
        QStringList out;
        QString err;
    };
    // Puts the program name in front, as argv[0] would be, and returns the status, the output
    // split into non-empty lines and the whole error text.
    static Run run(const QStringList &args)
    {
        QString out, err;
        QTextStream o(&out), e(&err);
        const int status = runImportTool(QStringList{QStringLiteral("solvera-import")} + args, o, e);
        // QTextStream buffers its writes, so both streams are flushed before the strings are read;
        // otherwise trailing text could be missing.
        o.flush();
        e.flush();
        // SkipEmptyParts drops the empty piece after the last newline, so out.size() counts
        // records, not newline characters.
        return {status, out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), err};
    }
    QStringList connection() const
    {
        const ConnectionParams p = t->params();
        return {QStringLiteral("--server"), QStringLiteral("%1:%2").arg(p.Server).arg(p.Port), QStringLiteral("--database"),
                p.Database, QStringLiteral("--user"), p.User_Name, QStringLiteral("--password-file"),
                QProcessEnvironment::systemEnvironment().value(QStringLiteral("SOLVERA_TEST_PASSWORD_FILE"))};
    }
    static QStringList fullMap()
    {
        return {QStringLiteral("--map"),
                QStringLiteral("developer=A,article=B,name=C,details=D,price=E,valuta=F,discount=G,lastupdate=H,nds=20"),
                QStringLiteral("--first"), QStringLiteral("3")};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const QString error = makeImportFixtures(dir.path());
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanup() { t.reset(); }

    void dryRun()
    {
        // A dry run prints one JSON object per data row and touches no database: 6 rows from this
        // sheet.
        const Run r = run(QStringList{file(QStringLiteral("pricelist.ods"))} + fullMap() + QStringList{QStringLiteral("--dry-run")});
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out.size(), 6);
        // The first line pins key order and value types. The price is a two-decimal string, the
        // discount a number and the date in ISO form, and the unmapped comment is an empty string.
        QCOMPARE(r.out.first(), QStringLiteral("{\"Developer\":\"Dräger\",\"Article\":\"100234\",\"Name\":\"Монитор пациента "
                                               "Vista 120\",\"details\":\"12 отведений\",\"Comment\":\"\",\"Price\":\"686.75\","
                                               "\"valuta\":\"RUB\",\"discount\":5,\"lastupdate\":\"2024-01-31\",\"nds\":20}"));
        for (const QString &line : r.out)
            QVERIFY2(QJsonDocument::fromJson(line.toUtf8()).isObject(), qPrintable(line));
        // The quote in the article passes through unchanged, the price comes out as "0.00", and
        // lastupdate is JSON null rather than an empty string.
        const QJsonObject oneil = QJsonDocument::fromJson(r.out.at(3).toUtf8()).object();
        QCOMPARE(oneil.value(QStringLiteral("Article")).toString(), QStringLiteral("Q'1"));
        QCOMPARE(oneil.value(QStringLiteral("Price")).toString(), QStringLiteral("0.00"));
        QVERIFY(oneil.value(QStringLiteral("lastupdate")).isNull());
        const QJsonObject mindray = QJsonDocument::fromJson(r.out.at(1).toUtf8()).object();
        // This row's price is the text "1 234,50 руб." and its discount the text "2,5"; the space
        // grouping, decimal comma and currency word are read into 1234.50 and 2.5.
        QCOMPARE(mindray.value(QStringLiteral("Price")).toString(), QStringLiteral("1234.50"));
        QCOMPARE(mindray.value(QStringLiteral("discount")).toDouble(), 2.5);

        // A static value may hold commas; the category of a static "column" rides along.
        const Run s = run({file(QStringLiteral("pricelist.xls")), QStringLiteral("--map"),
                           QStringLiteral("article=B, price=E,developer=ACME, Inc."), QStringLiteral("--first"),
                           QStringLiteral("3"), QStringLiteral("--category-column"), QStringLiteral("Мониторы"),
                           QStringLiteral("--dry-run")});
        // The leading space before "price=E" is accepted, and the comma inside "ACME, Inc." does
        // not start a new map entry.
        QCOMPARE(s.status, 0);
        const QJsonObject row = QJsonDocument::fromJson(s.out.first().toUtf8()).object();
        QCOMPARE(row.value(QStringLiteral("Developer")).toString(), QStringLiteral("ACME, Inc."));
        QCOMPARE(row.value(QStringLiteral("category")).toString(), QStringLiteral("Мониторы"));
    }

    void errors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        const QString xls = QStringLiteral("pricelist.xls");
        // Each row gives the arguments and a piece of text that must appear in the one error line.
        QTest::newRow("no file") << QStringList{} << "укажите один файл";
        QTest::newRow("unknown field") << QStringList{xls, "--map", "article=B,cost=E", "--dry-run"} << "неизвестное поле в «cost=E»";
        QTest::newRow("no article") << QStringList{xls, "--map", "price=E", "--dry-run"} << "Неободимо указать поле артикула";
        QTest::newRow("missing sheet") << QStringList{xls, "--map", "article=B", "--sheet", "9", "--dry-run"} << "нет листа 9";
        QTest::newRow("not a workbook") << QStringList{"notes.xls", "--map", "article=B", "--dry-run"}
                                        << "Не удалось открыть файл. Сохраните в формате Office 2003 или ниже (";
        QTest::newRow("two category options") << QStringList{xls, "--map", "article=B", "--category", "1", "--category-column", "K"}
                                              << "вместе не используются";
        // Without --dry-run the tool needs connection options, and none are given here.
        QTest::newRow("no connection") << QStringList{xls, "--map", "article=B"} << "укажите подключение";
        // Port 1 on the loopback address gives a refused connection without waiting on a remote
        // host.
        QTest::newRow("server gone") << QStringList{xls, "--map", "article=B", "--server", "127.0.0.1:1", "--user", "x"}
                                     << "не удалось подключиться к базе: Нет соединения с сервером (";
        QTest::newRow("unknown option") << QStringList{xls, "--bogus"} << "bogus";
    }
    void errors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        // Fixture names are made absolute; "notes.xls" also ends in .xls, so it resolves to its
        // fixture too.
        if (!args.isEmpty() && args.first().endsWith(QLatin1String(".xls")))
            args.first() = file(args.first());
        const Run r = run(args);
        QCOMPARE(r.status, 1);
        QVERIFY(r.out.isEmpty());
        // Each failure here means status 1, nothing on standard output, and exactly one line on
        // standard error with the program's prefix.
        QVERIFY2(r.err.startsWith(QStringLiteral("solvera-import: ")) && r.err.count(QLatin1Char('\n')) == 1, qPrintable(r.err));
        QVERIFY2(r.err.contains(error), qPrintable(r.err));
    }

    void saveByArticle()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        // Two items whose articles appear in the sheet; without a category option only such
        // matches are updated.
        QVERIFY(t->db().execute(QStringLiteral("INSERT INTO `orv_hardware` (`kind`,`article`,`price`) VALUES "
                                               "(1,'100234','1.00'),(1,'X-200','1.00')")) == 2);
        Run r = run(QStringList{file(QStringLiteral("pricelist.xls"))} + fullMap() + connection());
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(r.status, 0);
        // 6 rows read, 2 items updated, and the other 4 articles are counted as absent rather than
        // added.
        QCOMPARE(r.out, QStringList{QStringLiteral("Прочитано строк: 6, обновлено записей: 2, артикулов нет в каталоге: 4")});
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|',`price`,`valuta`,`nds`,`lastupdate`) ORDER BY `rec_no`) "
                                      "FROM `orv_hardware`")),
                 QStringLiteral("686.75|RUB|20|2024-01-31,1234.50|USD|10|2024-02-15"));
        // Each run leaves one log row naming the table, the file with its counts, and the
        // connecting user.
        QCOMPARE(value(QStringLiteral("SELECT CONCAT_WS('|',`table`,`action`,`user`) FROM `orv_logs`")),
                 QStringLiteral("hardware|IMPORT pricelist.xls: прочитано 6, изменено 2|") + t->params().User_Name);

        // A refused row: exit status 2 and one line about it; the rest is saved.
        QVERIFY(t->db().execute(QStringLiteral("CREATE TRIGGER `no_x` BEFORE UPDATE ON `orv_hardware` FOR EACH ROW "
                                               "IF NEW.`article`='X-200' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='locked'; END IF")) >= 0);
        // The trigger refuses updating X-200. The run still saves the other row and ends with
        // status 2, and the single error line gives the count of unsaved rows, the first sheet row
        // and article, and the server's message.
        r = run(QStringList{file(QStringLiteral("pricelist.xls"))} + fullMap() + connection());
        QCOMPARE(r.status, 2);
        QCOMPARE(r.err, QStringLiteral("строк не сохранено: 1; первая — строка 4, артикул «X-200»: locked\n"));
    }

    void saveIntoCategory()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        // Category 2 sits under category 1, so the path "Мониторы/Кардио" names key 2.
        QVERIFY(t->db().execute(QStringLiteral("INSERT INTO `orv_templates` (`rec_no`,`name`,`parent`) VALUES "
                                               "(1,'Мониторы',0),(2,'Кардио',1)")) == 2);
        const QStringList args = QStringList{file(QStringLiteral("pricelist.xlsx"))} + fullMap() + connection() +
                                 QStringList{QStringLiteral("--category"), QStringLiteral("Мониторы/Кардио")};
        Run r = run(args);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        // From an empty category, 6 rows give 5 additions and 1 update, so a later row with an
        // article already added updates that item instead of adding it.
        QCOMPARE(r.out, QStringList{QStringLiteral("Прочитано строк: 6, добавлено: 5, обновлено: 1")});
        r = run(args);
        // A second run finds every article and updates all 6 rows, and the category still holds 5
        // items.
        QCOMPARE(r.out, QStringList{QStringLiteral("Прочитано строк: 6, добавлено: 0, обновлено: 6")});
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM `orv_hardware` WHERE `kind`=2")), QStringLiteral("5"));

        r = run(QStringList{file(QStringLiteral("pricelist.xlsx"))} + fullMap() + connection() +
                QStringList{QStringLiteral("--category"), QStringLiteral("Нет такой")});
        // A category path that matches nothing stops the run with status 1.
        QCOMPARE(r.status, 1);
        QVERIFY(r.err.contains(QStringLiteral("категория «Нет такой» не найдена")));
    }

    // The program itself: its streams and exit status.
    void program()
    {
        QProcess p;
        // SOLVERA_IMPORT_PROGRAM is the path of the built program, which runs here as its own
        // process.
        p.start(QStringLiteral(SOLVERA_IMPORT_PROGRAM), {QStringLiteral("--help")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("--dry-run")));

        p.start(QStringLiteral(SOLVERA_IMPORT_PROGRAM), {file(QStringLiteral("pricelist.xls")), QStringLiteral("--map"),
                                                          QStringLiteral("article=B"), QStringLiteral("--dry-run")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        // Mapping only the article and giving no --first, the dry run prints 7 lines.
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).count(QLatin1Char('\n')), 7);

        p.start(QStringLiteral(SOLVERA_IMPORT_PROGRAM), {file(QStringLiteral("gone.xls")), QStringLiteral("--map"),
                                                          QStringLiteral("article=B"), QStringLiteral("--dry-run")});
        QVERIFY(p.waitForFinished(30000));
        // A missing file gives exit status 1, empty standard output and exactly one message line
        // on standard error.
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardOutput().isEmpty());
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()),
                 QStringLiteral("solvera-import: Файл не удалось загрузить. Попробуйте скопировать на локальный диск и "
                                "повторить операцию\n"));
    }
};

QTEST_GUILESS_MAIN(TestImportTool)
#include "tst_importtool.moc"
