// The statements a project window sends while it opens, counted on every connection: from an
// office 40 ms away each is a round trip, so their number must not grow with the project's lines.
#include "equipmentmodel.h"
#include "frmproject.h"
#include "session.h"
#include "statementcount.h"
#include "testdb.h"

#include <QtTest>

class TestFrmProjectStatements : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    TfrmUniversal &db() { return t->db(); }

    // Adds project recNo with `lines` lines in the three currencies; the projects differ in
    // nothing else.
    void addProject(int recNo, int lines)
    {
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_projects` (`rec_no`,`name`,`owner_customer`,`cursUSD`,`cursEUR`) "
                                            "VALUES (%1,'%1-SP','ГКБ №1',90,100)")
                                 .arg(recNo)) == 1);
        QStringList values;
        for (int i = 1; i <= lines; ++i)
            values << QStringLiteral("(%1,%2,'Позиция %2',%3,'%4',%5,%6)")
                          .arg(recNo)
                          .arg(i)
                          .arg(100 + i)
                          .arg(QLatin1String(i % 3 == 0 ? "RUB" : i % 3 == 1 ? "USD" : "EUR"))
                          .arg(1 + i % 4)
                          .arg(i % 15);
        QCOMPARE(db().execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`orderby`,`name`,`price`,"
                                             "`valuta`,`count`,`salediscount`) VALUES ") +
                              values.join(QLatin1Char(','))),
                 lines);
    }

    // What opening the project sends, up to its window shown with its lines and totals and every
    // read it started answered.
    StatementTally opening(int recNo, int lines)
    {
        const StatementTally before = statementcount::tally();
        {
            TfrmProject p(db(), {recNo, QStringLiteral("%1-SP").arg(recNo), QStringLiteral("ГКБ №1")});
            p.show();
            p.Loading();
            [&] { QTRY_COMPARE(p.equipment()->rowCount(), lines); }();
            // Reads the window may have handed to a worker answer within this.
            QTest::qWait(300);
        }
        return statementcount::tally() - before;
    }

private Q_SLOTS:
    void init()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        session().username = QStringLiteral("admin");
    }
    void cleanup() { t.reset(); }

    // Today both open with 7 statements, 2 of them prepared first (11 round trips).
    void openingSendsTheSameStatementsForFewAndManyLines()
    {
        addProject(1, 5);
        addProject(2, 60);
        addProject(3, 5);
        // The first window of the process reads what every later one finds at hand (the tables'
        // columns): opened once before counting.
        opening(3, 5);
        const StatementTally few = opening(1, 5);
        const StatementTally many = opening(2, 60);
        qInfo("opening a project: %lld statements (%lld prepared first), %lld links opened",
              few.statements, few.prepares, few.connects);
        QVERIFY2(few.statements > 0, "nothing was counted");
        const auto roundTrips = [](const StatementTally &s) { return s.roundTrips() + s.connects; };
        // A statement or a preparation per line would add 55 here.
        QVERIFY2(roundTrips(many) <= roundTrips(few) + 2,
                 qPrintable(QStringLiteral("5 lines: %1 round trips, 60 lines: %2")
                                .arg(roundTrips(few))
                                .arg(roundTrips(many))));
    }
};

QTEST_MAIN(TestFrmProjectStatements)
#include "tst_frmprojectstatements.moc"
