#include "fuzzdrivers.h"
#include "testdb.h"

#include <QDir>
#include <QtTest>

// The fuzzers' seeds and every input that once broke a reader (fuzz/regressions/TARGET/), run
// through the same drivers as under the fuzzer: none may crash, hang or run away with memory.
class TestFuzzCases : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void input_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("path");
        for (const QString &target : fuzzdrivers::targets()) {
            for (const char *folder : {"fuzz/corpus/", "fuzz/regressions/"}) {
                const QDir dir(TestDatabase::sourcePath(QLatin1String(folder) + target));
                for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
                    QTest::addRow("%s/%s", qPrintable(target), qPrintable(name)) << target << dir.filePath(name);
            }
        }
    }

    void input()
    {
        QFETCH(QString, target);
        QFETCH(QString, path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(fuzzdrivers::run(target, f.readAll()));
    }

    // The harness's own zip maker, which the two zip readers' cases depend on.
    void entriesBecomeAZip()
    {
        const QByteArray zip = fuzzdrivers::zipFromEntries("@@ mimetype\napplication/vnd.oasis.opendocument.spreadsheet\n"
                                                           "@@ content.xml\n<x/>");
        QVERIFY(zip.startsWith("PK"));
        QVERIFY(zip.contains("content.xml"));
        QCOMPARE(fuzzdrivers::zipFromEntries("PK\x03\x04rest"), QByteArray("PK\x03\x04rest"));
    }
};

QTEST_MAIN(TestFuzzCases)
#include "tst_fuzzcases.moc"
