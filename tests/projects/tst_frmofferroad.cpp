// The road of a typical offer, end to end against the demo company: a new project for a customer,
// three catalogue items, a discount, the "КП" template, a numbered PDF in the project's files.
#include "childof.h"
#include "equipmentmodel.h"
#include "filestore.h"
#include "frmordernew.h"
#include "frmproject.h"
#include "frmreportkind.h"
#include "modal.h"
#include "projectdocuments.h"
#include "russiantext.h"
#include "servicerecorder.h"
#include "session.h"
#include "testdb.h"
#include "testfiles.h"
#include "testhost.h"
#include "uiprojectreports.h"
#include "valuelabel.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

const QString Customer = QStringLiteral("Городская больница № 15");
const QString Manager = QStringLiteral("Иванов Игорь");
const QString Offer = QStringLiteral("Коммерческое предложение");

void screenshot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("SOLVERA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + QLatin1Char('/') + name);
}

// Halves to the even neighbour, as prices are rounded.
double R(double x)
{
    return std::nearbyint(x);
}

} // namespace

class TestFrmOfferRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<ServiceRecorder> rec;
    TfrmUniversal &db() { return t->db(); }

    // "Новый проект" of the customer window: the new-project dialog with the customer, then the
    // new project's window. (The customer window is not on this branch yet; this is what its
    // command does.)
    TfrmProject *newProjectFromCustomer(const QString &customer)
    {
        TfrmOrderNew *d = TfrmOrderNew::shared(db());
        onModal(d, [d] {
            childOf<QComboBox>(d, "_Managers")->setEditText(Manager);
            childOf<QLineEdit>(d, "_description")->setText(QStringLiteral("Оснащение кабинета УЗИ"));
            childOf<QPushButton>(d, "actNew")->click();
        });
        const std::optional<ProjectOpening> made = d->ask(customer);
        return made ? openProject(db(), *made) : nullptr;
    }

    // "Добавить из библиотеки" of the catalogue pane: the item's fields, its characteristics as
    // details, count 1, no sale discount. (The pane is not on this branch yet.)
    void addFromCatalogue(TfrmProject *w, const QString &article)
    {
        QVERIFY(db().execute(
                    QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`article`,`kinddesc`,`name`,`comment`,`price`,"
                                   "`valuta`,`file`,`developer`,`imagepath`,`buydiscount`,`count`,`salediscount`,`details`) "
                                   "SELECT :p,h.`article`,h.`kinddesc`,h.`name`,h.`comment`,h.`price`,h.`valuta`,h.`file`,"
                                   "h.`developer`,h.`imagepath`,h.`discount`,1,0,"
                                   "IFNULL((SELECT GROUP_CONCAT(CONCAT(a.`name`,': ',a.`content`,'\\r\\n') ORDER BY a.`rec_no` SEPARATOR '') "
                                   "FROM `orv_attachment` a WHERE a.`parent`=h.`rec_no`),'') "
                                   "FROM `orv_hardware` h WHERE h.`article`=:a"),
                    {{QStringLiteral("p"), w->projectNo()}, {QStringLiteral("a"), article}})
                == 1);
        w->UpdateProject();
        w->Loading();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The program's number and date format on a machine without a locale.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void init()
    {
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        QVERIFY2(t->loadScript(QStringLiteral("db/demo.sql")), qPrintable(db().lastError()));
        host = std::make_unique<TestHost>();
        ProjectReportsTab::install(*host);
        session() = Session();
        session().username = QStringLiteral("admin");
        session().usergroup = QStringLiteral("Администратор");
        session().useractive = 10;
        ProjectReportsTab::setPdfInProgramSetting(false);
    }
    void cleanup()
    {
        host.reset();
        t.reset();
        rec.reset();
    }

    void offerFromCustomerToNumberedPdf()
    {
        QTemporaryDir tmp;
        qputenv("TMPDIR", tmp.path().toUtf8());

        TfrmProject *w = newProjectFromCustomer(Customer);
        QVERIFY(w);
        QVERIFY(w->projectNo() > 0);
        QCOMPARE(childOf<ValueLabel>(w, "lblCustomer")->text(), Customer);
        // The customer's legal entity, as the project window's chooser writes it.
        QVERIFY(db().execute(QStringLiteral("UPDATE `orv_projects` SET `owner_customer_jur`="
                                            "(SELECT `name_uri` FROM `orv_customers` WHERE `name`=:c LIMIT 1) WHERE rec_no=:n"),
                             {{QStringLiteral("c"), Customer}, {QStringLiteral("n"), w->projectNo()}})
                == 1);
        w->Loading();

        // Three items in three currencies, a discount of 10 % on the first line typed in the grid.
        const QStringList articles = {QStringLiteral("MR-M9-01"), QStringLiteral("SH-JUN-01"), QStringLiteral("AX-EK1T-01")};
        for (const QString &a : articles)
            addFromCatalogue(w, a);
        QCOMPARE(w->equipment()->rowCount(), 3);
        QVERIFY(w->equipment()->setData(w->equipment()->index(0, EquipmentModel::ColSaleDiscount), 10, Qt::EditRole));

        // What the offer must total: each line's price in rubles at the project's rates +2 %, to
        // kopecks and then to whole rubles, less its discount, rounded.
        QStringList names;
        double total = 0;
        for (int i = 0; i < 3; ++i) {
            const QString valuta = w->equipment()->stored(i, QStringLiteral("valuta")).toString();
            const double rate = valuta == QLatin1String("USD") ? w->pricingOptions().cursUSD.toDouble()
                                 : valuta == QLatin1String("EUR") ? w->pricingOptions().cursEUR.toDouble()
                                                                  : 1;
            double x = w->equipment()->stored(i, QStringLiteral("price")).toDouble() * rate;
            if (valuta != QLatin1String("RUB"))
                x *= 1.02;
            x = R(R(x * 100) / 100);
            total += R(x * (100 - w->equipment()->stored(i, QStringLiteral("salediscount")).toDouble()) / 100);
            names << w->equipment()->stored(i, QStringLiteral("name")).toString();
        }
        const QString words = propis(QString::number(total, 'f', 2))->trimmed();

        // "Отчеты": the template list fills when the tab is brought forward.
        auto *tab = qobject_cast<ProjectReportsTab *>(w->reportsTab());
        childOf<QTabWidget>(w, "tabs")->setCurrentWidget(tab->parentWidget());
        const QList<QListWidgetItem *> kp =
            childOf<QListWidget>(tab, "ListReports")->findItems(Offer, Qt::MatchExactly);
        QCOMPARE(kp.size(), 1);
        childOf<QListWidget>(tab, "ListReports")->setCurrentItem(kp.first());

        const QString number = QStringLiteral("1/") + QDate::currentDate().toString(QStringLiteral("MMyy"));
        TfrmReportKind *d = TfrmReportKind::shared(db());
        onModal(d, [&] {
            QCOMPARE(childOf<QListWidget>(d, "formats")->selectedItems().first()->text(),
                     QStringLiteral("PDF"));
            QCOMPARE(d->numberField()->text(), number);
            screenshot(d, QStringLiteral("reportkind.png"));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        childOf<QPushButton>(tab, "btnReportSave")->click();
        QVERIFY2(rec->messages.isEmpty(), qPrintable(rec->texts().join(QLatin1Char('\n'))));

        // In the project's files, newest first, and in the file store.
        QCOMPARE(tab->files().size(), 1);
        const ProjectFile f = tab->files().first();
        QCOMPARE(f.num, number);
        QCOMPARE(f.fileinfo, Offer);
        QVERIFY(f.filename.endsWith(QStringLiteral(".pdf")));
        const QByteArray pdf = FileStore(db()).FileGetByName(f.filename).valueOr({});
        QCOMPARE(FileStore::fileBaseName(pdf, QStringLiteral(".pdf")), f.filename);
        QCOMPARE(db().scalar(QStringLiteral("SELECT `numint` FROM `orv_files` WHERE `project_no`=:n"),
                             {{QStringLiteral("n"), w->projectNo()}})
                     .toInt(),
                 1);
        // Opened with the system's program from the temporary copy.
        QCOMPARE(rec->openedUrls.size(), 1);
        QCOMPARE(rec->openedUrls.first().toLocalFile(), documentTempFolder() + QLatin1Char('/') + f.filename);

        if (const QString dir = qEnvironmentVariable("SOLVERA_SCREENSHOT_DIR"); !dir.isEmpty()) {
            QFile out(dir + QStringLiteral("/offer.pdf"));
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(pdf) == pdf.size());
        }
        // The text of the PDF names the customer, the three items and the total in words.
        const QString text = pdfText(pdf);
        const QString legal = db().scalar(QStringLiteral("SELECT `name_uri` FROM `orv_customers` WHERE `name`=:c"),
                                          {{QStringLiteral("c"), Customer}})
                                  .toString();
        QVERIFY2(text.contains(legal), qPrintable(text));
        QVERIFY(text.contains(number + QStringLiteral(" от ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
        for (const QString &n : names)
            QVERIFY2(text.contains(n.simplified()), qPrintable(n));
        QVERIFY2(text.contains(QStringLiteral("Итого к оплате: ") + words + QStringLiteral(" руб.")), qPrintable(text));
        QVERIFY2(text.contains(QLocale(QLocale::Russian).toString(total, 'f', 2).replace(QChar(0xA0), QLatin1Char(' '))),
                 qPrintable(text));
        const QString dir = qEnvironmentVariable("SOLVERA_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            host->area.resize(1500, 900);
            w->parentWidget()->showMaximized();
            screenshot(w, QStringLiteral("project-reports.png"));
        }
        qunsetenv("TMPDIR");
    }
};

QTEST_MAIN(TestFrmOfferRoad)
#include "tst_frmofferroad.moc"
