/*
 * Tests the dialog DocumentMaker shows before it makes a document from a stored template: the
 * proposed outgoing number "N/MMyy", the date and parameter fields, the list of output formats,
 * and how the made files are registered in orv_files. init gives each test a fresh database with
 * one user, one customer, a project with one hardware line and the "КП" template. doReport fills
 * the maker's data, runs a test's checks inside the modal dialog and returns the stored file
 * names; row flattens a registration so one comparison checks project, number, integer and kind.
 * Numbers are counted across all projects, so rows a test inserts for project 99 move the next
 * proposal.
 */
#include "childof.h"
#include "filestore.h"
#include "frmpreview.h"
#include "frmreportkind.h"
#include "modal.h"
#include "projectdocuments.h"
#include "reportdata.h"
#include "servicerecorder.h"
#include "testdb.h"
#include "testfiles.h"
#include "testhost.h"
#include "uidocumentmaker.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QtTest>

namespace {

// A template of one title band printing its parameters; variables as given.
QByteArray parameterTemplate(const QString &variables)
{
    // The memo prints Номер, Дата and Кому; the variables given decide which parameters the dialog
    // offers, so a template without Номер shows no number field.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport><Variables>%1</Variables>"
                          "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\">"
                          "<TfrxReportTitle Name=\"T\" Top=\"0\" Height=\"20\" Width=\"700\">"
                          "<TfrxMemoView Name=\"Line\" Width=\"700\" Height=\"20\" Text=\"Исх. [Номер] от [Дата], [Кому]\"/>"
                          "</TfrxReportTitle></TfrxReportPage></TfrxReport>")
        .arg(variables)
        .toUtf8();
}

QString mmyy()
{
    // The four-digit month-and-year suffix every proposed number carries, taken from today so the
    // tests do not depend on when they run.
    return QDate::currentDate().toString(QStringLiteral("MMyy"));
}

} // namespace

class TestFrmReportKind : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<ServiceRecorder> rec;
    // Id of the project inserted in init, read back with LAST_INSERT_ID.
    int project = 0;
    TfrmUniversal &db() { return t->db(); }

    void addTemplate(const QString &name, const QString &ext, const QByteArray &store)
    {
        // The template is stored under project 0 with kind КП; a failing QVERIFY here returns only
        // from this helper, not from the calling test.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_docparts` (`project_no`,`kind`,`name`,`defaultext`,`store`) "
                                            "VALUES (0,'КП',:n,:e,:s)"),
                             {{QStringLiteral("n"), name}, {QStringLiteral("e"), ext}, {QStringLiteral("s"), store}})
                == 1);
    }

    // DoReport for the project with the template; fill runs inside the dialog and must close it.
    // The stored names, one per format.
    QStringList doReport(const QString &name, const std::function<void(TfrmReportKind *)> &fill)
    {
        // The maker is fetched per database and its data set before DoReport, which reads them
        // when it builds the dialog and the document.
        DocumentMaker *maker = DocumentMaker::shared(db());
        TData &d = maker->data();
        d.reportname = name;
        d.Project_no = project;
        d.Project_manager = QStringLiteral("petrov");
        d.Project_customer_jur = QStringLiteral("ГБУЗ \"Больница № 1\"");
        d.valutafinal = QStringLiteral("RUB");
        d.cursUSD = 90;
        d.cursEUR = 100;
        TfrmReportKind *dialog = maker->dialog();
        bool ran = false;
        // fill runs once the dialog is shown modally and must close it, or DoReport does not
        // return.
        onModal(dialog, [&] {
            ran = true;
            fill(dialog);
        });
        const QStringList stored = maker->DoReport();
        // When DoReport returned without fill running but left the dialog visible, it is rejected
        // so the next test does not start under it.
        if (!ran && dialog->isVisible())
            dialog->reject();
        return stored;
    }

    QString row(const QString &filename)
    {
        // CONCAT_WS leaves out NULL columns, which is why a file registered without a number
        // compares as just project|fileinfo.
        return db().scalar(QStringLiteral("SELECT CONCAT_WS('|',`project_no`,`num`,`numint`,`fileinfo`) FROM `orv_files` "
                                          "WHERE `filename`=:f"),
                           {{QStringLiteral("f"), filename}})
            .toString();
    }
    int files() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_files`")).toInt(); }

    // A click on the name of a format, as the user gives it.
    static void clickFormat(TfrmReportKind *d, const QString &name)
    {
        const QList<QListWidgetItem *> items =
            childOf<QListWidget>(d, "formats")->findItems(name, Qt::MatchExactly);
        // An exact name must match one item, so a renamed or duplicated format fails here instead
        // of clicking the wrong row.
        QCOMPARE(items.size(), 1);
        // The click lands on the centre of the item in viewport coordinates, where a user's mouse
        // would go.
        QTest::mouseClick(childOf<QListWidget>(d, "formats")->viewport(), Qt::LeftButton, {},
                          childOf<QListWidget>(d, "formats")->visualItemRect(items.first()).center());
    }

private Q_SLOTS:
    void init()
    {
        // The recorder is made first and dropped last in cleanup, after the host and the database.
        rec = std::make_unique<ServiceRecorder>();
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
        host = std::make_unique<TestHost>();
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_users` (`username`,`user_fio`) VALUES ('petrov','Петров Пётр')")) == 1);
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_customers` (`name`,`name_uri`) VALUES ('Больница','ГБУЗ \"Больница № 1\"')")) == 1);
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_projects` (`name`,`owner_customer`,`cursUSD`,`cursEUR`) "
                                            "VALUES ('1-PP','Больница',90,100)"))
                == 1);
        project = db().scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`name`,`price`,`valuta`,`count`) "
                                            "VALUES (:p,'Монитор пациента',1500,'RUB',2)"),
                             {{QStringLiteral("p"), project}})
                == 1);
        // The КП template with default extension "pdf" is the one most tests make documents from.
        addTemplate(QStringLiteral("КП"), QStringLiteral("pdf"), TData::seedTemplate());
    }
    void cleanup()
    {
        host.reset();
        t.reset();
        rec.reset();
    }

    void proposedTypedAndUnreadableNumbers()
    {
        // With no numbered files yet the first proposal is 1.
        const QString proposal = QStringLiteral("1/") + mmyy();
        const QString first = doReport(QStringLiteral("КП"), [&](TfrmReportKind *d) {
            // defaultext "pdf" chooses "PDF" whatever its letter case.
            QCOMPARE(d->chosenFormats(), QList<ReportFormat>{ReportFormat::Pdf});
            QCOMPARE(childOf<QListWidget>(d, "formats")->currentItem()->text(), QStringLiteral("PDF"));
            QVERIFY(d->numberField());
            QCOMPARE(d->numberField()->text(), proposal);
            QCOMPARE(d->dateField(QStringLiteral("Дата"))->date(), QDate::currentDate());
            // A quoted literal shows as the text it prints.
            QCOMPARE(d->edit(QStringLiteral("Срок действия"))->text(), QStringLiteral("30 дней"));
            QCOMPARE(d->edit(QStringLiteral("Компания"))->text(), QStringLiteral("ООО \"Северо-Западная медицинская компания\""));
            d->edit(QStringLiteral("Срок действия"))->setText(QStringLiteral("10 дней"));
            childOf<QPushButton>(d, "btnOk")->click();
        }).value(0);
        QVERIFY(first.endsWith(QStringLiteral(".pdf")));
        // Registered with the proposed number, integer 1 and the template's kind as file info.
        QCOMPARE(row(first), QStringLiteral("%1|%2|1|КП").arg(project).arg(proposal));
        // The stored file is fetched by name to a path for pdftotext; a failed fetch gives an
        // empty path and the check below fails.
        const QString text = pdfText(FileStore(db()).FileGetByName(first).valueOr({}));
        QVERIFY2(text.contains(proposal) && text.contains(QStringLiteral("10 дней")) && text.contains(QStringLiteral("Монитор пациента")),
                 qPrintable(text));

        // 7/0124 typed while numbers up to 12 exist: registered as typed, the higher ones lose their integer.
        QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_files` (`project_no`,`filename`,`num`,`numint`) VALUES "
                                            "(99,'a','8/0124',8),(99,'b','12/0124',12)"))
                == 2);
        const QString typed = doReport(QStringLiteral("КП"), [](TfrmReportKind *d) {
            QCOMPARE(d->numberField()->text(), QStringLiteral("13/") + mmyy());
            // Surrounding spaces are dropped before the number is read, giving 7/0124 with integer
            // 7.
            d->numberField()->setText(QStringLiteral(" 7/0124 "));
            childOf<QPushButton>(d, "btnOk")->click();
        }).value(0);
        QCOMPARE(row(typed), QStringLiteral("%1|7/0124|7|КП").arg(project));
        // Files above the typed number lose their integers, so project 99's rows 8 and 12 both
        // read 0.
        QCOMPARE(db().scalar(QStringLiteral("SELECT GROUP_CONCAT(`numint` ORDER BY `rec_no`) FROM `orv_files` WHERE `project_no`=99")).toString(),
                 QStringLiteral("0,0"));

        // Text without "/" is printed as typed; the file is registered under the proposal.
        const QString unreadable = doReport(QStringLiteral("КП"), [](TfrmReportKind *d) {
            // After that reset the highest integer is 7, so the proposal becomes 8.
            QCOMPARE(d->numberField()->text(), QStringLiteral("8/") + mmyy());
            d->numberField()->setText(QStringLiteral("без номера"));
            childOf<QPushButton>(d, "btnOk")->click();
        }).value(0);
        QCOMPARE(row(unreadable), QStringLiteral("%1|8/%2|8|КП").arg(project).arg(mmyy()));
        // The unreadable text still reaches the printed parameters through VarValues.
        QVERIFY(DocumentMaker::shared(db())->data().VarValues.contains(QStringLiteral("без номера")));
        QVERIFY(rec->messages.isEmpty());
    }

    // One document in several formats at once: one outgoing number for all of its files.
    void severalFormatsOneNumber()
    {
        const QStringList stored = doReport(QStringLiteral("КП"), [](TfrmReportKind *d) {
            clickFormat(d, QStringLiteral("DOCX"));
            clickFormat(d, QStringLiteral("XLSX"));
            // The chosen formats come in list order, not click order: DOCX was clicked before XLSX
            // yet comes last.
            QCOMPARE(d->chosenFormats(), (QList<ReportFormat>{ReportFormat::Pdf, ReportFormat::Xlsx, ReportFormat::Docx}));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        QCOMPARE(stored.size(), 3);
        const QString number = QStringLiteral("1/") + mmyy();
        for (qsizetype i = 0; i < stored.size(); ++i) {
            // The stored names follow the same order, so index i matches the extension at i.
            QVERIFY(stored.at(i).endsWith(QStringList{".pdf", ".xlsx", ".docx"}.at(i)));
            QCOMPARE(row(stored.at(i)), QStringLiteral("%1|%2|1|КП").arg(project).arg(number));
        }
        QVERIFY(pdfText(FileStore(db()).FileGetByName(stored.first()).valueOr({})).contains(number));
        QCOMPARE(files(), 3);
        // The next document takes the next number.
        const QStringList next = doReport(QStringLiteral("КП"), [](TfrmReportKind *d) {
            // The three files above shared number 1, so only one number was used and the next is
            // 2.
            QCOMPARE(d->numberField()->text(), QStringLiteral("2/") + mmyy());
            // A double click on a name makes the document in the checked formats with that one.
            QListWidgetItem *odt = childOf<QListWidget>(d, "formats")
                                       ->findItems(QStringLiteral("ODT"), Qt::MatchExactly)
                                       .first();
            const QPoint at = childOf<QListWidget>(d, "formats")->visualItemRect(odt).center();
            // As the system gives it: a click, then the double click.
            QTest::mouseClick(childOf<QListWidget>(d, "formats")->viewport(), Qt::LeftButton, {}, at);
            // The result is two files, PDF and ODT, so the click before the double click leaves
            // ODT checked when the document is made.
            QTest::mouseDClick(childOf<QListWidget>(d, "formats")->viewport(), Qt::LeftButton, {}, at);
        });
        QCOMPARE(next.size(), 2);
        // The second stored name belongs to the ODT file and carries number 2 like the PDF.
        QCOMPARE(row(next.at(1)), QStringLiteral("%1|2/%2|2|КП").arg(project).arg(mmyy()));
        QVERIFY(rec->messages.isEmpty());
    }

    void formatChoice()
    {
        // The only variable is Кому, so the dialog has no number field and the file gets no
        // number.
        addTemplate(QStringLiteral("Старый"), QStringLiteral("XLS"), parameterTemplate(QStringLiteral("<item Name=\"Кому\" Value=\"'Главврачу'\"/>")));
        const QStringList stored = doReport(QStringLiteral("Старый"), [this](TfrmReportKind *d) {
            // "XLS" has no writer: nothing is chosen, and OK without a format keeps the dialog.
            QVERIFY(d->chosenFormats().isEmpty());
            QVERIFY(!d->numberField());
            childOf<QPushButton>(d, "btnOk")->click();
            QVERIFY(d->isVisible());
            // The refusal comes as one recorded message and leaves the dialog open for a choice.
            QCOMPARE(rec->texts(), QStringList{QStringLiteral("Выберите формат отчета")});
            // A click on a name checks the format, a second one unchecks it.
            clickFormat(d, QStringLiteral("ODT"));
            clickFormat(d, QStringLiteral("RTF"));
            clickFormat(d, QStringLiteral("RTF"));
            // ODT on, RTF on, RTF off: only ODT remains.
            QCOMPARE(d->chosenFormats(), QList<ReportFormat>{ReportFormat::Odt});
            // A click on the box itself checks it once, as a click on the name does.
            QListWidgetItem *html = childOf<QListWidget>(d, "formats")
                                        ->findItems(QStringLiteral("HTML"), Qt::MatchExactly)
                                        .first();
            // The option mirrors the HTML item so that the style reports where its check box is
            // drawn.
            QStyleOptionViewItem option;
            option.initFrom(childOf<QListWidget>(d, "formats")->viewport());
            option.rect = childOf<QListWidget>(d, "formats")->visualItemRect(html);
            option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
            option.text = html->text();
            const QPoint box = childOf<QListWidget>(d, "formats")
                                   ->style()
                                   ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option,
                                                    childOf<QListWidget>(d, "formats"))
                                   .center();
            QTest::mouseClick(childOf<QListWidget>(d, "formats")->viewport(), Qt::LeftButton, {}, box);
            // One click on the box toggles it once, giving HTML before ODT in list order.
            QCOMPARE(d->chosenFormats(), (QList<ReportFormat>{ReportFormat::Html, ReportFormat::Odt}));
            QTest::mouseClick(childOf<QListWidget>(d, "formats")->viewport(), Qt::LeftButton, {}, box);
            QCOMPARE(d->chosenFormats(), QList<ReportFormat>{ReportFormat::Odt});
            childOf<QPushButton>(d, "btnOk")->click();
        });
        QCOMPARE(stored.size(), 1);
        QVERIFY(stored.first().endsWith(QStringLiteral(".odt")));
        // No number field: registered without a number.
        QCOMPARE(row(stored.first()), QStringLiteral("%1|Старый").arg(project));

        // Cancel stores nothing, and the file count stays at the single ODT file.
        QCOMPARE(doReport(QStringLiteral("Старый"),
                          [](TfrmReportKind *d) { childOf<QPushButton>(d, "btnCancel")->click(); }),
                 QStringList());
        QCOMPARE(files(), 1);
    }

    // Another workstation registers the proposed number while the dialog is open.
    void numberTakenMeanwhile()
    {
        auto other = t->secondConnection();
        // Uses the second connection to take the next outgoing number and register a document for
        // project 99 under it, as another workstation would.
        const auto takeOne = [&] {
            const DocumentNumber n = *nextOutgoingNumber(*other);
            const StoreResult<DocumentRegistration> r =
                registerGeneratedDocument(*other, 99, QByteArray::number(n.numint), QStringLiteral("pdf"), QStringLiteral("Договор"), n);
            QVERIFY(r.ok() && r->status == DocumentRegistration::Status::Stored);
        };
        // Answering No to the offered next number stores nothing; the one file counted is the one
        // takeOne registered.
        rec->answers = {Messages::Answer::No};
        QCOMPARE(doReport(QStringLiteral("КП"), [&](TfrmReportKind *d) {
                     takeOne();
                     childOf<QPushButton>(d, "btnOk")->click();
                 }),
                 QStringList());
        QCOMPARE(files(), 1);
        QCOMPARE(rec->questions.size(), 1);
        QCOMPARE(rec->questions.first().text, QStringLiteral("Номер 1/%1 уже присвоен документу на другом рабочем месте.\n"
                                                             "Присвоить документу следующий свободный номер 2/%1?")
                                                  .arg(mmyy()));
        // Yes is the default button of the question.
        QVERIFY(rec->questions.first().yesIsDefault);

        rec->answers = {Messages::Answer::Yes};
        const QString stored = doReport(QStringLiteral("КП"), [&](TfrmReportKind *d) {
            // Number 1 is taken now, so the dialog proposes 2; takeOne then takes 2 as well, and
            // the Yes answer leads to 3.
            QCOMPARE(d->numberField()->text(), QStringLiteral("2/") + mmyy());
            takeOne();
            childOf<QPushButton>(d, "btnOk")->click();
        }).value(0);
        QCOMPARE(row(stored), QStringLiteral("%1|3/%2|3|КП").arg(project).arg(mmyy()));
        // The document prints the number it is registered with.
        QVERIFY(pdfText(FileStore(db()).FileGetByName(stored).valueOr({})).contains(QStringLiteral("3/") + mmyy()));
        // The dialog remembers the number the document was finally registered with, not the
        // proposed one.
        QCOMPARE(TfrmReportKind::shared(db())->lastNumber(), QStringLiteral("3/") + mmyy());
    }

    void failuresStoreNothing()
    {
        addTemplate(QStringLiteral("Пустой"), QStringLiteral("PDF"),
                    "<?xml version=\"1.0\"?><TfrxReport><Variables><item Name=\"Номер\" Value=\"number\"/></Variables></TfrxReport>");
        QCOMPARE(doReport(QStringLiteral("Пустой"),
                          [](TfrmReportKind *d) { childOf<QPushButton>(d, "btnOk")->click(); }),
                 QStringList());
        // A name with no stored template is reported as not found.
        QCOMPARE(doReport(QStringLiteral("Нет такого"),
                          [](TfrmReportKind *d) { childOf<QPushButton>(d, "btnOk")->click(); }),
                 QStringList());
        // Each failure gives one message, in order of the two calls.
        QCOMPARE(rec->texts(), (QStringList{QStringLiteral("Не удалось сформировать документ в формате PDF: В отчете нет страниц"),
                                            QStringLiteral("Ошибка. Отчет не найден в базе данных")}));
        QCOMPARE(files(), 0);
        // Besides no registrations in orv_files, no stored content reaches the files table.
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM `files`")).toInt(), 0);
    }

    // "Просмотр" shows the document with the parameters as typed and stores nothing.
    void previewBeforeStoring()
    {
        int pages = 0;
        QString title;
        const QStringList stored = doReport(QStringLiteral("КП"), [&](TfrmReportKind *d) {
            d->numberField()->setText(QStringLiteral("55/0124"));
            // Scheduled before the Preview click so it fires inside the preview's own modal loop;
            // whatever modal dialog is up is rejected, even without a preview in it, so the click
            // returns.
            QTimer::singleShot(200, [&] {
                auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                if (auto *preview = box ? box->findChild<TfrmPreview *>() : nullptr) {
                    pages = preview->pageCount();
                    title = box->windowTitle();
                    // The OutNo object's text on the first page is appended to the title so one
                    // check covers both the window title and the printed number.
                    for (const PreparedObject &o : preview->report().pages.first().objects)
                        if (o.name == QStringLiteral("OutNo"))
                            title += QStringLiteral(" | ") + o.text;
                }
                if (box)
                    box->reject();
            });
            childOf<QPushButton>(d, "btnPreview")->click();
            // Preview has stored nothing while the dialog is still open.
            QCOMPARE(files(), 0);
            childOf<QPushButton>(d, "btnCancel")->click();
        });
        QVERIFY(stored.isEmpty());
        QCOMPARE(pages, 1);
        QVERIFY2(title.startsWith(QStringLiteral("Просмотр: КП | 55/0124 от ")), qPrintable(title));
        QCOMPARE(files(), 0);
    }
};

QTEST_MAIN(TestFrmReportKind)
#include "tst_frmreportkind.moc"
