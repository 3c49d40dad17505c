#include "equipmentmodel.h"
#include "frmproject.h"
#include "servicerecorder.h"
#include "session.h"
#include "testdb.h"

#include <QtTest>

// Two program instances (two connections, on a cluster two nodes) with the same project window
// open edit the same lines: the second writer is told and sees the first one's value, nothing
// is written into another line.
class TestTwoWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<TfrmUniversal> second;
    ServiceRecorder rec;

    std::unique_ptr<TfrmProject> open(TfrmUniversal &db)
    {
        auto p = std::make_unique<TfrmProject>(db, ProjectOpening{1, QStringLiteral("1-SP"), QStringLiteral("ГКБ №1")});
        p->show();
        p->Loading();
        return p;
    }
    static QString cell(TfrmProject *p, int row, int column) { return p->equipment()->index(row, column).data().toString(); }
    static bool edit(TfrmProject *p, int row, int column, const QVariant &value)
    {
        return p->equipment()->setData(p->equipment()->index(row, column), value, Qt::EditRole);
    }
    QString stored()
    {
        return t->db().scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(`rec_no`,':',`count`,':',`salediscount`) ORDER BY `rec_no`) "
                                             "FROM `orv_projecthardware`")).toString();
    }

private Q_SLOTS:
    void init()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        second = t->secondConnection(QStringLiteral("instance-b"));
        session().username = QStringLiteral("admin");
        session().useractive = 2;
        QCOMPARE(t->db().execute(QStringLiteral("INSERT INTO `orv_projects` (`rec_no`,`name`,`owner_customer`,`cursUSD`,`cursEUR`) "
                                                "VALUES (1,'1-SP','ГКБ №1',90,100),(2,'2-SP','ГКБ №1',90,100)")), 2);
        QCOMPARE(t->db().execute(QStringLiteral(
                     "INSERT INTO `orv_projecthardware` (`rec_no`,`project_no`,`orderby`,`name`,`price`,`valuta`,`count`,"
                     "`salediscount`) VALUES (11,1,1,'УЗИ сканер',100,'USD',2,10),(12,1,2,'Датчик',10,'EUR',1,0),"
                     "(21,2,1,'УЗИ сканер',100,'USD',2,10)")), 3);
    }
    void cleanup()
    {
        second.reset();
        t.reset();
        rec.clear();
    }

    void sameLineTwice()
    {
        auto a = open(t->db());
        auto b = open(*second);
        QVERIFY(edit(a.get(), 0, EquipmentModel::ColSaleDiscount, 20.0));
        QVERIFY(rec.texts().isEmpty());
        // B still shows the line as it was: its change is refused and it is told.
        QVERIFY(!edit(b.get(), 0, EquipmentModel::ColCount, 3));
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("Запись была изменена или удалена другим пользователем")});
        QCOMPARE(stored(), QStringLiteral("11:2:20.00,12:1:0.00,21:2:10.00"));
        // It now shows A's value and its next edit of the line goes in.
        QCOMPARE(cell(b.get(), 0, EquipmentModel::ColSaleDiscount), a->equipment()->index(0, EquipmentModel::ColSaleDiscount).data().toString());
        rec.clear();
        QVERIFY(edit(b.get(), 0, EquipmentModel::ColCount, 3));
        // Other lines of the same project are no conflict.
        QVERIFY(edit(a.get(), 1, EquipmentModel::ColCount, 4));
        QVERIFY(rec.texts().isEmpty());
        QCOMPARE(stored(), QStringLiteral("11:3:20.00,12:4:0.00,21:2:10.00"));
    }
};

QTEST_MAIN(TestTwoWindows)
#include "tst_twowindows.moc"
