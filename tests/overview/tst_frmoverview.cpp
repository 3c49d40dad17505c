#include "frmorderselect.h"
#include "frmoverview.h"
#include "overviewfixture.h"
#include "servicerecorder.h"
#include "session.h"
#include "testdb.h"
#include "testhost.h"

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QMimeData>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

class TestFrmOverview : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<ServiceRecorder> rec;

    // Opens the overview on the fixture's half year and waits for its charts.
    TfrmOverview *open()
    {
        auto *w = static_cast<TfrmOverview *>(
            host->openChildWithCaption(TfrmOverview::title(), [this] { return new TfrmOverview(t->db()); }));
        QSignalSpy ready(w, &TfrmOverview::chartsReady);
        if (!ready.wait(10000))
            return nullptr;
        ready.clear();
        w->findChild<QDateEdit *>(QStringLiteral("_dateFrom"))->setDate(QDate(2026, 1, 1));
        w->findChild<QDateEdit *>(QStringLiteral("_dateTo"))->setDate(QDate(2026, 6, 30));
        return ready.wait(10000) ? w : nullptr;
    }
    static QStringList stageRows(const TfrmOverview *w)
    {
        QStringList out;
        for (const OverviewRow &r : w->data(OverviewChart::Stages).rows)
            out << QStringLiteral("%1 %2 %3").arg(r.category).arg(r.count).arg(r.sum.toString(2));
        return out;
    }
    // Clicks the bar of a chart whose label starts with the text.
    static bool clickBar(TfrmOverview *w, OverviewChart chart, const QString &label)
    {
        QChart *c = w->chartView(chart)->chart();
        auto *series = qobject_cast<QAbstractBarSeries *>(c->series().value(0));
        auto *axis = qobject_cast<QBarCategoryAxis *>(c->axes(Qt::Vertical).value(0));
        if (!series || !axis)
            return false;
        const QStringList categories = axis->categories();
        for (int i = 0; i < categories.size(); ++i)
            if (categories.at(i).startsWith(label)) {
                Q_EMIT series->barSets().first()->clicked(i);
                return true;
            }
        return false;
    }
    QStringList listed(TfrmOrderSelect *list)
    {
        QStringList names;
        for (int r = 0; r < list->rowCount(); ++r)
            names << list->grid()->model()->index(r, 0).data().toString();
        names.sort();
        return names;
    }

private Q_SLOTS:
    void init()
    {
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        QVERIFY(loadOverviewFixture(t->db()));
        session() = Session{QStringLiteral("admin"), QStringLiteral("Администратор"), QStringLiteral("Администратор"), 2};
        host = std::make_unique<TestHost>();
    }
    void cleanup()
    {
        host.reset();
        t.reset();
        rec.reset();
    }

    // The charts follow the filters; a read replaced by a newer one reports nothing, so the
    // figures shown are those of the last filters.
    void filtersReadAgain()
    {
        TfrmOverview *w = open();
        QVERIFY(w);
        QCOMPARE(stageRows(w), (QStringList{"Сработало 2 290000.25", "В работе 2 130000.50", "Отправлено 1 70000.00", " 1 0.00"}));
        // Largest on top, in thousands.
        QChart *c = w->chartView(OverviewChart::Stages)->chart();
        const QBarSet *set = qobject_cast<QAbstractBarSeries *>(c->series().value(0))->barSets().first();
        QCOMPARE(set->count(), 4);
        QCOMPARE(set->at(3), 290.00025);
        QVERIFY(w->chartError(OverviewChart::Items).isEmpty());
        QCOMPARE(w->data(OverviewChart::Items).rows.size(), 2);

        QSignalSpy ready(w, &TfrmOverview::chartsReady);
        auto *manager = w->findChild<QComboBox *>(QStringLiteral("_Manager"));
        manager->setCurrentIndex(manager->findText(QStringLiteral("Петрова Светлана")));
        auto *group = w->findChild<QComboBox *>(QStringLiteral("_Group"));
        QCOMPARE(group->itemText(1), QStringLiteral("Москва"));
        QCOMPARE(group->itemText(2).trimmed(), QStringLiteral("ЛПУ"));
        group->setCurrentIndex(1); // Москва with ЛПУ below it
        QVERIFY(ready.wait(10000));
        QCOMPARE(stageRows(w), (QStringList{"Сработало 1 40000.25"}));
        QCOMPARE(w->data(OverviewChart::Customers).rows.size(), 1);

        ready.clear();
        group->setCurrentIndex(0);
        w->requery();
        w->requery();
        QVERIFY(ready.wait(10000));
        QTest::qWait(300);
        QCOMPARE(ready.size(), 1);
        QCOMPARE(stageRows(w), (QStringList{"Отправлено 1 70000.00", "Сработало 1 40000.25", " 1 0.00"}));
    }

    // A bar opens the project list on exactly the projects it counts; the next bar shows its own
    // in the same list.
    void barOpensList()
    {
        TfrmOverview *w = open();
        QVERIFY(w);
        QVERIFY(clickBar(w, OverviewChart::Stages, QStringLiteral("Сработало")));
        QCOMPARE(host->windows<TfrmOrderSelect>().size(), 1);
        TfrmOrderSelect *list = host->windows<TfrmOrderSelect>().first();
        QTRY_COMPARE(listed(list), (QStringList{"2-ИИ", "3-ПС"}));
        QVERIFY(list->selection());
        QVERIFY(list->findChild<QLabel *>(QStringLiteral("lblSelection"))->text().contains(QStringLiteral("Сработало")));

        QVERIFY(clickBar(w, OverviewChart::Customers, QStringLiteral("Вита")));
        QCOMPARE(host->windows<TfrmOrderSelect>().size(), 1);
        QTRY_COMPARE(listed(list), (QStringList{"4-ПС", "6-ПС"}));
        // Back to the usual list.
        list->findChild<QPushButton *>(QStringLiteral("btnClearSelection"))->click();
        QTRY_VERIFY(!list->selection() && listed(list).isEmpty()); // the usual list looks at recent changes
    }

    // A manager sees his own projects, named by login or full name, in the charts and the list.
    void managerSeesOwn()
    {
        session() = Session{QStringLiteral("ivanov"), QStringLiteral("Иванов Игорь"), QStringLiteral("Менеджер"), 1};
        TfrmOverview *w = open();
        QVERIFY(w);
        auto *manager = w->findChild<QComboBox *>(QStringLiteral("_Manager"));
        QVERIFY(!manager->isEnabled());
        QCOMPARE(manager->currentText(), QStringLiteral("Иванов Игорь"));
        QCOMPARE(stageRows(w), (QStringList{"Сработало 1 250000.00", "В работе 2 130000.50"}));
        QStringList customers;
        for (const OverviewRow &r : w->data(OverviewChart::Customers).rows)
            customers << r.category;
        QCOMPARE(customers, (QStringList{"Клиника Альфа", "ГКБ №1"}));
        QVERIFY(clickBar(w, OverviewChart::Stages, QStringLiteral("Сработало")));
        TfrmOrderSelect *list = host->windows<TfrmOrderSelect>().value(0);
        QVERIFY(list);
        QTRY_COMPARE(listed(list), QStringList{"2-ИИ"});
    }

    // Labels take the room they need, on two lines when a bar has the height, and never lose
    // the count; the whole text is in the tip. The arrows walk a focused chart's bars and Enter
    // opens the projects of the bar, as a click does.
    void labelsAndKeyboard()
    {
        const QString customer = QStringLiteral("Городская клиническая больница имени Н. И. Пирогова & <филиал>");
        QVERIFY(t->db().execute(QStringLiteral("INSERT INTO `orv_projects` (`rec_no`,`name`,`datestart`,`dateupdate`,`owner_customer`,"
                                               "`owner_manager`,`state`,`cost`) VALUES (90,'90-ДЛ','2026-03-03','2026-03-03','%1',"
                                               "'Иванов Игорь','Согласование с клиентом',900000)")
                                    .arg(customer)) >= 0);
        TfrmOverview *w = open();
        QVERIFY(w);
        w->parentWidget()->showMaximized(); // in the area of 1400 × 900
        QTRY_VERIFY(w->chartView(OverviewChart::Stages)->height() > 350);
        const auto labels = [w](OverviewChart chart) {
            auto *axis = qobject_cast<QBarCategoryAxis *>(w->chartView(chart)->chart()->axes(Qt::Vertical).value(0));
            return axis ? axis->categories() : QStringList();
        };
        // Top rows are drawn last (on top); the long stage is whole, on one line or two.
        QTRY_COMPARE(labels(OverviewChart::Stages).last().replace(QStringLiteral("<br>"), QStringLiteral(" ")),
                     QStringLiteral("Согласование с клиентом (1)"));
        const QString top = labels(OverviewChart::Customers).last();
        QVERIFY2(top.startsWith(QStringLiteral("Городская")) && top.endsWith(QStringLiteral(" (1)")), qPrintable(top));
        QVERIFY2(!top.contains(QLatin1Char('<') + QStringLiteral("филиал")), qPrintable(top)); // text, not markup

        QChartView *view = w->chartView(OverviewChart::Customers);
        view->setFocus();
        QCOMPARE(w->currentRow(OverviewChart::Customers), -1);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(w->currentRow(OverviewChart::Customers), 0);
        QVERIFY(view->toolTip().startsWith(customer + QLatin1Char('\n')));
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(w->currentRow(OverviewChart::Customers), 2);
        QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(w->currentRow(OverviewChart::Customers), 0);
        QTest::keyClick(view, Qt::Key_Return);
        TfrmOrderSelect *list = host->windows<TfrmOrderSelect>().value(0);
        QVERIFY(list);
        QTRY_COMPARE(listed(list), QStringList{"90-ДЛ"});

        // The monthly chart: month by month, each manager's bar in turn; an empty month is passed.
        QChartView *months = w->chartView(OverviewChart::Months);
        months->setFocus();
        QTest::keyClick(months, Qt::Key_End);
        const int last = w->currentRow(OverviewChart::Months);
        QVERIFY(last >= 0);
        QTest::keyClick(months, Qt::Key_Right);
        QCOMPARE(w->currentRow(OverviewChart::Months), last);
    }

    // A chart goes to the clipboard as a picture and as numbers, to a PNG, and to CSV or XLSX.
    void copyAndSave()
    {
        TfrmOverview *w = open();
        QVERIFY(w);
        w->copyChart(OverviewChart::Customers);
        const QMimeData *mime = QApplication::clipboard()->mimeData();
        QVERIFY(mime->hasImage());
        QCOMPARE(mime->text().section(QLatin1Char('\n'), 1, 1), QStringLiteral("Клиника Альфа\t2\t280000,00"));

        QTemporaryDir dir;
        rec->fileAnswers = {dir.filePath(QStringLiteral("заказчики")), dir.filePath(QStringLiteral("заказчики.csv")),
                            dir.filePath(QStringLiteral("стадии"))};
        w->saveNumbers(OverviewChart::Customers);
        w->saveNumbers(OverviewChart::Customers);
        w->savePicture(OverviewChart::Stages);
        QVERIFY2(rec->messages.isEmpty(), qPrintable(rec->texts().join(QLatin1Char('\n'))));
        QFile xlsx(dir.filePath(QStringLiteral("заказчики.xlsx")));
        QVERIFY(xlsx.open(QIODevice::ReadOnly) && xlsx.read(2) == "PK");
        QFile csv(dir.filePath(QStringLiteral("заказчики.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(csv.readAll()).contains(QStringLiteral("ГКБ №1;2;140000,75\r\n")));
        QVERIFY(!QImage(dir.filePath(QStringLiteral("стадии.png"))).isNull());

        // A folder that cannot be written to: told, nothing reported as saved.
        rec->fileAnswers = {QStringLiteral("/nonexistent/folder/x.csv")};
        w->saveNumbers(OverviewChart::Customers);
        QCOMPARE(rec->messages.size(), 1);
        QVERIFY(rec->messages.first().text.startsWith(QStringLiteral("Не удалось сохранить данные")));
    }
};

QTEST_MAIN(TestFrmOverview)
#include "tst_frmoverview.moc"
