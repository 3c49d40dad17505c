/*
 * Widget tests of the project form's equipment grid against a fresh test database. init seeds two
 * projects with rates of 90 USD and 100 EUR, and three lines on project 1. It also adds a trigger
 * that logs every row update of orv_projects into `upd`, so a test can count writes of the stored
 * total. Each test opens the form through open and flips options through named child widgets. It
 * edits cells through the grid's real editor, then compares cell texts, total labels, the
 * clipboard and stored columns with hand-worked figures. rec gathers the messages raised
 * meanwhile.
 */
#include "equipmentmodel.h"
#include "childof.h"
#include "frmproject.h"
#include "servicerecorder.h"
#include "session.h"
#include "testdb.h"
#include "valuelabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>

class TestFrmEquipment : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    // Tests expect it to stay empty, or to hold exactly the expected message.
    std::unique_ptr<ServiceRecorder> rec;
    TfrmUniversal &db() { return t->db(); }
    QVariant scalar(const QString &sql) { return db().scalar(sql); }
    // Cells and labels are compared as text, so expected numbers go through the same locale
    // formatting with two places.
    static QString money(double v) { return QLocale().toString(v, 'f', 2); }

    // storedCost is the total the form is told is already stored. When the computed total matches
    // it, nothing is written, as storedTotalUnchangedWritesNothing checks. The form is returned
    // after Loading, with its figures computed.
    std::unique_ptr<TfrmProject> open(int recNo, double storedCost)
    {
        ProjectOpening opening{recNo, QStringLiteral("1-SP"), QStringLiteral("ГКБ №1")};
        opening.cost = storedCost;
        auto p = std::make_unique<TfrmProject>(db(), opening);
        p->show();
        p->Loading();
        return p;
    }
    QString cell(TfrmProject *p, int row, int column) { return p->equipment()->index(row, column).data().toString(); }
    // Each row update of orv_projects adds one row through the count_upd trigger.
    int updatesOfProjects() { return scalar(QStringLiteral("SELECT COUNT(*) FROM `upd`")).toInt(); }

private Q_SLOTS:
    void init()
    {
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        session().username = QStringLiteral("admin");
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_projects` (`rec_no`,`name`,`owner_customer`,`cursUSD`,`cursEUR`) "
                                            "VALUES (1,'1-SP','ГКБ №1',90,100),(2,'2-SP','ГКБ №1',90,100)")) == 2);
        QVERIFY(db().execute(QStringLiteral(
                    "INSERT INTO `orv_projecthardware` (`rec_no`,`project_no`,`orderby`,`name`,`price`,`valuta`,`count`,`salediscount`,"
                    "`buydiscount`) VALUES (11,1,1,'УЗИ сканер',100,'USD',2,10,30),(12,1,2,'Датчик',10,'EUR',1,0,0),"
                    "(13,1,3,'Кабель',10.5,'RUB',3,0,0)")) == 3);
        QVERIFY(db().execute(QStringLiteral("CREATE TABLE `upd` (`n` INT)")) >= 0);
        // The trigger fires per row before each update, so the count shows writes even when the
        // values do not change.
        QVERIFY(db().execute(QStringLiteral("CREATE TRIGGER `count_upd` BEFORE UPDATE ON `orv_projects` FOR EACH ROW "
                                            "INSERT INTO `upd` VALUES (1)")) >= 0);
    }
    void cleanup()
    {
        // The database is dropped first and the recorder released last.
        t.reset();
        rec.reset();
    }

    void figuresFollowOptionsAndEdits()
    {
        auto p = open(1, 0);
        // Rubles, +2 %, rounded: the sale is that of the lines shown, 16524 + 1020 + 30 (10.5 is
        // shown as 10, half to even) = 17574; the cost is what the lines cost, 12852 + 1020 + 31.50
        // (the rounding does not make the cable cheaper to buy); the profit is their difference.
        QCOMPARE(p->equipment()->headerData(EquipmentModel::ColPrice2, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Прайс, ₽"));
        // 100 USD × 90 × 1.02 = 9180. Less 10 % it is 8262, and two units make 16524.
        QCOMPARE(cell(p.get(), 0, EquipmentModel::ColPrice2), money(9180));
        QCOMPARE(cell(p.get(), 0, EquipmentModel::ColFinalPrice), money(8262));
        QCOMPARE(cell(p.get(), 0, EquipmentModel::ColTotal), money(16524));
        // The cost is 9180 × 0.7 × 2 = 12852, so the profit is 16524 - 12852 = 3672.
        QCOMPARE(cell(p.get(), 0, EquipmentModel::ColProfit), money(3672));
        QCOMPARE(cell(p.get(), 2, EquipmentModel::ColFinalPrice), money(10));
        QCOMPARE(cell(p.get(), 2, EquipmentModel::ColNum), QStringLiteral("3"));
        QCOMPARE(childOf<ValueLabel>(p.get(), "editSumma")->text(), money(17574));
        QCOMPARE(childOf<ValueLabel>(p.get(), "editSebe")->text(), money(13903.5));
        QCOMPARE(childOf<ValueLabel>(p.get(), "editDiff")->text(), money(3670.5));
        QCOMPARE(scalar(QStringLiteral("SELECT `cost` FROM `orv_projects` WHERE `rec_no`=1")).toString(), QStringLiteral("17574.00"));
        // The stored ruble price is 100 × 90 = 9000, without the 2 % or any discount.
        QCOMPARE(scalar(QStringLiteral("SELECT `price_rub` FROM `orv_projecthardware` WHERE `rec_no`=11")).toDouble(), 9000.0);
        QVERIFY(p->equipmentGrid()->isEnabled());

        // Final currency USD: the line shows dollars; the totals stay in rubles.
        childOf<QRadioButton>(p.get(), "rbUSD")->setChecked(true);
        QCOMPARE(p->equipment()->headerData(EquipmentModel::ColTotal, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Итого, $"));
        // In dollars the price shows 100, without the 2 %. The total is 100 × 0.9 × 2 = 180.
        QCOMPARE(cell(p.get(), 0, EquipmentModel::ColPrice2), money(100));
        QCOMPARE(cell(p.get(), 0, EquipmentModel::ColTotal), money(180));
        QCOMPARE(childOf<ValueLabel>(p.get(), "editSumma")->text(), money(17574));

        // Plain rate: 16200 + 1000 + 30 = 17230.
        childOf<QRadioButton>(p.get(), "valutaconvertcurs")->setChecked(true);
        QCOMPARE(childOf<ValueLabel>(p.get(), "editSumma")->text(), money(17230));
        QCOMPARE(scalar(QStringLiteral("SELECT `cost` FROM `orv_projects` WHERE `rec_no`=1")).toString(), QStringLiteral("17230.00"));
        // Without rounding the cable counts at 3 × 10.50, so the total rises by 1.50.
        childOf<QCheckBox>(p.get(), "RoundPrice")->setChecked(false);
        QCOMPARE(childOf<ValueLabel>(p.get(), "editSumma")->text(), money(17231.5));

        // A discount typed into the grid is stored, and the totals and the stored total follow.
        const QModelIndex discount = p->equipment()->index(0, EquipmentModel::ColSaleDiscount);
        p->equipmentGrid()->setCurrentIndex(discount);
        p->equipmentGrid()->edit(discount);
        auto *editor = p->equipmentGrid()->findChild<QDoubleSpinBox *>();
        QVERIFY(editor);
        editor->setValue(20);
        QTest::keyClick(editor, Qt::Key_Enter); // the delegate commits on the next turn of the loop
        // The editor's commit lands later, so the check polls until the stored discount changes.
        QTRY_COMPARE(scalar(QStringLiteral("SELECT `salediscount` FROM `orv_projecthardware` WHERE `rec_no`=11")).toString(),
                 QStringLiteral("20.00"));
        // rbUSD is still checked, so the cell shows 100 less 20 % = 80 dollars.
        QCOMPARE(cell(p.get(), 0, EquipmentModel::ColFinalPrice), money(80));
        QCOMPARE(childOf<ValueLabel>(p.get(), "editSumma")->text(), money(160.0 * 90 + 1000 + 31.5));
        QCOMPARE(scalar(QStringLiteral("SELECT `cost` FROM `orv_projects` WHERE `rec_no`=1")).toString(), QStringLiteral("15431.50"));
        // Saving the total also stamps today's date.
        QCOMPARE(scalar(QStringLiteral("SELECT `dateupdate` FROM `orv_projects` WHERE `rec_no`=1")).toDate(), QDate::currentDate());

        QApplication::clipboard()->clear();
        // Clicking the total copies its formatted value to the clipboard.
        Q_EMIT childOf<ValueLabel>(p.get(), "editSumma")->clicked();
        QCOMPARE(QApplication::clipboard()->text(), money(15431.5));
        QVERIFY(rec->messages.isEmpty());
    }

    // The rates show every digit the lines are computed with: checked by hand with 92,51, a line
    // of 7 900 dollars at +2 % would be 7 900 x 0.004 x 1.02 = 32,23 ₽ off.
    void ratesShownAsComputed()
    {
        QCOMPARE(db().execute(QStringLiteral("UPDATE `orv_projects` SET `cursUSD`=92.5140,`cursEUR`=100.3125 WHERE `rec_no`=2")), 1);
        QCOMPARE(db().execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`price`,`valuta`,`count`) "
                                             "VALUES (2,100,'USD',1)")),
                 1);
        auto p = open(2, 0);
        childOf<QCheckBox>(p.get(), "RoundPrice")->setChecked(false);
        QCOMPARE(childOf<ValueLabel>(p.get(), "infoUSD")->text(), QLocale().toString(92.514, 'f', 4));
        QCOMPARE(childOf<ValueLabel>(p.get(), "infoEUR")->text(), QLocale().toString(100.3125, 'f', 4));
        // 100 × 92.514 × 1.02 = 9436.4280, shown as 9436.43 because rounding is off.
        QCOMPARE(cell(p.get(), 0, EquipmentModel::ColPrice2), money(100 * 92.514 * 1.02));
    }

    void editConflictKeepsOtherWorkstationsValue()
    {
        auto p = open(1, 0);
        auto other = t->secondConnection();
        QCOMPARE(other->execute(QStringLiteral("UPDATE `orv_projecthardware` SET `count`=5 WHERE `rec_no`=11")), 1);
        // The edit is refused and the message reports the record as changed or deleted. The stored
        // row keeps the other connection's count and the old 10 % discount, and the grid now shows
        // count 5.
        QVERIFY(!p->equipment()->setData(p->equipment()->index(0, EquipmentModel::ColSaleDiscount), 50.0, Qt::EditRole));
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Запись была изменена или удалена другим пользователем")});
        QCOMPARE(scalar(QStringLiteral("SELECT CONCAT(`count`,' ',`salediscount`) FROM `orv_projecthardware` WHERE `rec_no`=11")).toString(),
                 QStringLiteral("5 10.00"));
        QCOMPARE(cell(p.get(), 0, EquipmentModel::ColCount), QStringLiteral("5"));
    }

    // Half kopecks on screen and in the stored total go to the even neighbour, as computed
    // exactly (in double, 1 084 854.745 shows .75 and 1 076 570.775 shows .77); the total is the
    // sum of the lines as shown: 1 084 854.74 + 2 153 141.55.
    void halfKopecksToEven()
    {
        // 11050 × 98.1769 = 1084854.745 and 12937.50 × 83.2132 = 1076570.775. Both are exact ties
        // at the kopeck.
        QCOMPARE(db().execute(QStringLiteral("UPDATE `orv_projects` SET `cursUSD`=98.1769,`cursEUR`=83.2132 WHERE `rec_no`=2")), 1);
        QCOMPARE(db().execute(QStringLiteral(
                     "INSERT INTO `orv_projecthardware` (`project_no`,`orderby`,`price`,`valuta`,`count`,`salediscount`,`buydiscount`) "
                     "VALUES (2,1,11050.00,'USD',1,0,0),(2,2,12937.50,'EUR',2,0,0)")),
                 2);
        auto p = open(2, 0);
        childOf<QRadioButton>(p.get(), "valutaconvertcurs")->setChecked(true);
        childOf<QCheckBox>(p.get(), "RoundPrice")->setChecked(false);
        QCOMPARE(cell(p.get(), 0, EquipmentModel::ColPrice2), money(1084854.74));
        QCOMPARE(cell(p.get(), 1, EquipmentModel::ColFinalPrice), money(1076570.78));
        // The line total is the exact 2 × 1076570.775, rounded once. That gives .55, not twice the
        // shown .78.
        QCOMPARE(cell(p.get(), 1, EquipmentModel::ColTotal), money(2153141.55));
        QCOMPARE(childOf<ValueLabel>(p.get(), "editSumma")->text(), money(3237996.29));
        // With a plain rate and no buy discounts, cost equals sale, so the difference is zero.
        QCOMPARE(childOf<ValueLabel>(p.get(), "editDiff")->text(), money(0));
        QCOMPARE(scalar(QStringLiteral("SELECT `cost` FROM `orv_projects` WHERE `rec_no`=2")).toString(),
                 QStringLiteral("3237996.29"));
        QVERIFY(rec->messages.isEmpty());
    }

    // A rebate or correction line: a negative price typed into the grid is stored and lowers the total.
    void rebateLine()
    {
        auto p = open(1, 0);
        // The price is replaced with -500 by typing, so the line total becomes 3 × -500 = -1500.
        const QModelIndex price = p->equipment()->index(2, EquipmentModel::ColPrice); // 3 × 10.50 RUB
        p->equipmentGrid()->setCurrentIndex(price);
        p->equipmentGrid()->edit(price);
        auto *editor = p->equipmentGrid()->findChild<QDoubleSpinBox *>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("-500"));
        QTest::keyClick(editor, Qt::Key_Enter);
        QTRY_COMPARE(scalar(QStringLiteral("SELECT `price` FROM `orv_projecthardware` WHERE `rec_no`=13")).toString(),
                     QStringLiteral("-500.00"));
        QCOMPARE(cell(p.get(), 2, EquipmentModel::ColTotal), money(-1500));
        // 16524 + 1020 - 1500: the ruble line gets no 2 % and is not rounded away.
        QCOMPARE(childOf<ValueLabel>(p.get(), "editSumma")->text(), money(16524 + 1020 - 1500));
    }

    void storedTotalUnchangedWritesNothing()
    {
        { auto first = open(1, 0); }
        QCOMPARE(updatesOfProjects(), 1); // the first opening stored the total
        const double cost = scalar(QStringLiteral("SELECT `cost` FROM `orv_projects` WHERE `rec_no`=1")).toDouble();
        // Passing the stored total tells the form nothing changed, so the update count stays at 1.
        auto again = open(1, cost);
        QCOMPARE(updatesOfProjects(), 1);

        // No lines: the grid stays on (its menu brings lines in) and a total of 0 equals the stored 0.
        auto empty = open(2, 0);
        QVERIFY(empty->equipmentGrid()->isEnabled());
        QCOMPARE(childOf<ValueLabel>(empty.get(), "editSumma")->text(), money(0));
        QCOMPARE(updatesOfProjects(), 1);
    }
};

// QTEST_MAIN creates a full QApplication, which the widgets and the clipboard need.
QTEST_MAIN(TestFrmEquipment)
#include "tst_frmequipment.moc"
