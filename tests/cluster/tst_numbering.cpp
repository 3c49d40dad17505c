#include "articlecode.h"
#include "filestore.h"
#include "hardwarefields.h"
#include "hardwarestore.h"
#include "projectstore.h"
#include "reportdata.h"
#include "reportmodel.h"
#include "testdb.h"

#include <QtTest>

#include <thread>

// Numbers read as MAX()+1 stay unique when two workstations create at the same moment: new
// projects of one manager, outgoing document numbers and generated article codes. The two-node
// case runs when the test server is a cluster (scripts/test.sh --cluster).
class TestNumbering : public QObject
{
    Q_OBJECT

    static constexpr int Rounds = 25;

    struct Made
    {
        QList<int> projectNumbers;
        QStringList documentNumbers;
        QStringList articles;
        QStringList errors;
        // What each save reported as stored: "table key: what it holds".
        QStringList reported;
    };

    // As the item dialog does: a code generated for an empty "Артикул", then the item saved.
    static std::optional<QString> addGeneratedItem(TfrmUniversal &db, const QString &name, Made &made)
    {
        int autoId = 1;
        HardwareFields f;
        f.article = generateArticle(db, autoId);
        f.name = name;
        // With a characteristic: its row editor reads the table's columns inside the transaction.
        HardwareSave save{0, &f, {{QStringLiteral("Вес"), name}}};
        save.articleGenerated = true;
        int recNo = 0;
        if (f.article.isEmpty())
            return std::nullopt;
        const StoreResult<> w = saveHardwareItem(db, std::nullopt, save, &recNo);
        if (!w.ok()) {
            made.errors << QStringLiteral("item: ") + w.errorText();
            return QString();
        }
        made.reported << QStringLiteral("item %1: %2").arg(recNo).arg(name)
                      << QStringLiteral("characteristic %1: %2").arg(recNo).arg(name);
        return db.scalar(QStringLiteral("SELECT `article` FROM `orv_hardware` WHERE `rec_no`=%1").arg(recNo)).toString();
    }

    // Every save reported as stored is there, as it was reported.
    static QStringList missing(TfrmUniversal &db, const QStringList &reported)
    {
        QStringList lost;
        for (const QString &r : reported) {
            const QString kind = r.section(QLatin1Char(' '), 0, 0);
            const QString key = r.section(QLatin1Char(' '), 1, 1).chopped(1);
            const QString sql = kind == QLatin1String("item")       ? QStringLiteral("SELECT `name` FROM `orv_hardware` WHERE `rec_no`=%1")
                                : kind == QLatin1String("project") ? QStringLiteral("SELECT CONCAT(`pnum`,' ',`name`) FROM `orv_projects` WHERE `rec_no`=%1")
                                : kind == QLatin1String("characteristic")
                                    ? QStringLiteral("SELECT `content` FROM `orv_attachment` WHERE `parent`=%1")
                                    : QStringLiteral("SELECT `num` FROM `orv_files` WHERE `filename`='%1'");
            if (db.scalar(sql.arg(key)).toString() != r.section(QStringLiteral(": "), 1))
                lost << r;
        }
        return lost;
    }

    static void workstation(const ConnectionParams &params, const QString &name, int project, Made &made)
    {
        const QString manager = QStringLiteral("Иванов И.И.");
        const auto definition =
            Report::fromXml("<TfrxReport><Variables><item Name=\"Номер\" Value=\"number\"/></Variables></TfrxReport>");
        for (int i = 0; i < Rounds; ++i) {
            // A connection of its own each round: its first transactions read the tables' columns.
            TfrmUniversal db(QStringLiteral("%1-%2").arg(name).arg(i));
            db.setParams(params);
            if (!TestDatabase::connectWhenThere(db)) {
                made.errors << db.lastError();
                continue;
            }
            // As the new-project dialog does: propose, then create.
            const NumberProposal proposal = proposeProjectNumber(db, manager);
            const QDateTime now = QDateTime::currentDateTime();
            const CreatedProject created =
                createProject(db, NewProject{proposal.name, QString(), manager, QString(), proposal.pnum, now, now, now, {}, -1});
            if (created.Project_no < 0) {
                made.errors << QStringLiteral("project: ") + created.messages.join(QLatin1Char(' '));
            } else {
                made.projectNumbers << created.pnum;
                made.reported << QStringLiteral("project %1: %2 %3").arg(created.Project_no).arg(created.pnum).arg(created.name);
            }
            // As a document is made: the number proposed, then registered with the file.
            TData data(db);
            data.proposeParameters(*definition);
            const auto number = FileStore::acceptOutgoingNumber(data.VarValues.value(0), {});
            const QString file = QStringLiteral("%1-%2.pdf").arg(name).arg(i);
            if (const StoreResult<> registered = FileStore(db).registerDocument(project, file, QString(), number); !registered) {
                made.errors << QStringLiteral("document: ") + registered.errorText();
            } else {
                made.documentNumbers << number.num;
                made.reported << QStringLiteral("document %1: %2").arg(file, number.num);
            }
            if (const auto article = addGeneratedItem(db, QStringLiteral("%1 %2").arg(name).arg(i), made)) {
                if (!article->isEmpty())
                    made.articles << *article;
            } else {
                made.errors << db.lastError();
            }
        }
    }

private Q_SLOTS:
    // Two new-project dialogs proposed the same number; the one created second gets the next,
    // and its name follows when it began with the number.
    void proposalTakenMeanwhile()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        auto other = t.secondConnection();
        const QString manager = QStringLiteral("Петров П.П.");
        const NumberProposal first = proposeProjectNumber(t.db(), manager);
        const NumberProposal second = proposeProjectNumber(*other, manager);
        QCOMPARE(second.pnum, first.pnum);
        const QDateTime now = QDateTime::currentDateTime();
        const auto create = [&](TfrmUniversal &db, const NumberProposal &p, const QString &name) {
            return createProject(db, NewProject{name, QString(), manager, QString(), p.pnum, now, now, now, {}, -1});
        };
        const CreatedProject a = create(t.db(), first, first.name);
        const CreatedProject b = create(*other, second, second.name);
        const CreatedProject c = create(*other, second, QStringLiteral("Особое имя"));
        QVERIFY(a.Project_no > 0 && b.Project_no > 0 && c.Project_no > 0);
        QCOMPARE(a.name, QStringLiteral("1-NN"));
        QCOMPARE(b.name, QStringLiteral("2-NN"));
        QCOMPARE(b.pnum, 2);
        QCOMPARE(c.name, QStringLiteral("Особое имя"));
        QCOMPARE(c.pnum, 3);
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(`pnum`,' ',`name`) ORDER BY `pnum`) FROM `orv_projects`"))
                     .toString(),
                 QStringLiteral("1 1-NN,2 2-NN,3 Особое имя"));
    }

    // Two item dialogs generated the same code: the item saved second takes the next free one; a
    // code typed by hand is stored as typed, even when another item has it.
    void articleTakenMeanwhile()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        auto other = t.secondConnection();
        QCOMPARE(t.db().execute(QStringLiteral("INSERT INTO `orv_hardware` (`article`,`name`) VALUES ('ORV00002','b')")), 1);
        int idA = 1, idB = 1;
        HardwareFields a, b, typed;
        a.article = generateArticle(t.db(), idA);
        b.article = generateArticle(*other, idB);
        QCOMPARE(a.article, QStringLiteral("ORV00001"));
        QCOMPARE(b.article, a.article);
        a.name = QStringLiteral("первый");
        b.name = QStringLiteral("второй");
        typed.article = a.article;
        typed.name = QStringLiteral("набранный");
        const auto save = [](TfrmUniversal &db, const HardwareFields &f, bool generated) {
            HardwareSave s{0, &f, {}};
            s.articleGenerated = generated;
            return saveHardwareItem(db, std::nullopt, s).ok();
        };
        QVERIFY(save(t.db(), a, true));
        QVERIFY(save(*other, b, true));
        QVERIFY(save(*other, typed, false));
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(`article`,' ',`name`) ORDER BY `rec_no`) FROM `orv_hardware`"))
                     .toString(),
                 QStringLiteral("ORV00002 b,ORV00001 первый,ORV00003 второй,ORV00001 набранный"));
    }

    void twoNodesAtOnce()
    {
        if (qEnvironmentVariable("SOLVERA_TEST_PORT").split(QLatin1Char(','), Qt::SkipEmptyParts).size() < 2)
            QSKIP("needs a cluster: scripts/test.sh --cluster");
        TestDatabase t;
        REQUIRE_DB(t);
        QCOMPARE(t.db().execute(QStringLiteral("INSERT INTO `orv_projects` (`name`) VALUES ('документы')")), 1);
        const int project = t.db().scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
        // Two nodes.
        const ConnectionParams first = t.params(), second = t.secondConnection()->params();
        QVERIFY(first.Port != second.Port);

        Made a, b;
        std::thread ta(workstation, first, QStringLiteral("node-a"), project, std::ref(a));
        std::thread tb(workstation, second, QStringLiteral("node-b"), project, std::ref(b));
        ta.join();
        tb.join();
        // Nothing reported as stored is missing, and nothing failed: a lost conflict is made again.
        const QStringList lost = missing(t.db(), a.reported + b.reported);
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("reported as stored, missing: ") + lost.join(QStringLiteral("; "))));
        QVERIFY2(a.errors.isEmpty() && b.errors.isEmpty(), qPrintable((a.errors + b.errors).join(QLatin1Char('\n'))));

        const QList<int> numbers = a.projectNumbers + b.projectNumbers;
        QCOMPARE(numbers.size(), 2 * Rounds);
        QCOMPARE(QSet<int>(numbers.cbegin(), numbers.cend()).size(), numbers.size());
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT COUNT(DISTINCT `pnum`) FROM `orv_projects` WHERE `pnum` IS NOT NULL")).toInt(),
                 2 * Rounds);
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT COUNT(DISTINCT `name`) FROM `orv_projects`")).toInt(), 2 * Rounds + 1);
        const QStringList documents = a.documentNumbers + b.documentNumbers;
        QCOMPARE(QSet<QString>(documents.cbegin(), documents.cend()).size(), 2 * Rounds);
        // (A document registered takes the integer from the entries above it: the texts are the numbers.)
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT COUNT(DISTINCT `num`) FROM `orv_files`")).toInt(), 2 * Rounds);
        const QStringList articles = a.articles + b.articles;
        QCOMPARE(QSet<QString>(articles.cbegin(), articles.cend()).size(), 2 * Rounds);
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT COUNT(DISTINCT BINARY `article`) FROM `orv_hardware`")).toInt(), 2 * Rounds);
    }
};

QTEST_MAIN(TestNumbering)
#include "tst_numbering.moc"
