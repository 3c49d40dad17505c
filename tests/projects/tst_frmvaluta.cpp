/*
 * Tests the currency list window, its add and edit dialog and the project's currency dialog
 * against a test database and a local server that answers rate requests the way the central bank's
 * daily service does. Each test gets a fresh TestDatabase in init, which cleanup drops. Widgets
 * are found by object name through childOf. A modal dialog is answered by an onModal callback
 * registered before the action that opens it. ServiceRecorder collects the message boxes shown and
 * hands out queued answers, and table() flattens orv_valuta into one string for exact comparison.
 */
#include "cbrtestserver.h"
#include "childof.h"
#include "frmuniversal.h"
#include "formats.h"
#include "frmvaluta.h"
#include "frmvalutaadd.h"
#include "frmvalutaproject.h"
#include "servicerecorder.h"
#include "modal.h"
#include "testdb.h"
#include "testhost.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QNetworkProxy>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {


// findText gives -1 for text the box does not list, so picking an unlisted code clears the
// selection rather than keeping the old one.
void pick(QComboBox *box, const QString &text)
{
    box->setCurrentIndex(box->findText(text));
}

// The project's currency dialog as the user sees it.
struct PaymentView
{
    explicit PaymentView(const TfrmValutaProject &d)
        : newcursusd(childOf<QDoubleSpinBox>(&d, "newcursusd")), newcurseur(childOf<QDoubleSpinBox>(&d, "newcurseur")),
          CBRDate(childOf<QDateEdit>(&d, "CBRDate")), editUSD(childOf<QLineEdit>(&d, "editUSD")),
          editEUR(childOf<QLineEdit>(&d, "editEUR")), btnCopy(childOf<QPushButton>(&d, "btnCopy")),
          btnOk(childOf<QPushButton>(&d, "btnOk")), editPaymentHow(childOf<QComboBox>(&d, "editPaymentHow")),
          lblCbrState(childOf<QLabel>(&d, "lblCbrState"))
    {
    }
    QDoubleSpinBox *newcursusd, *newcurseur;
    QDateEdit *CBRDate;
    QLineEdit *editUSD, *editEUR;
    QPushButton *btnCopy, *btnOk;
    QComboBox *editPaymentHow;
    QLabel *lblCbrState;
};

// These helpers look the child up again on every call, so a test always reaches the window's
// current grid, dialog, button or label.
ShortGrid *grid(const TfrmValuta &w) { return childOf<ShortGrid>(&w, "TemplateGrid"); }
TfrmValutaAdd *dialog(const TfrmValuta &w) { return childOf<TfrmValutaAdd>(&w, "frmValutaAdd"); }
QPushButton *refresh(const TfrmValuta &w) { return childOf<QPushButton>(&w, "btnRefresh"); }
QLabel *status(const TfrmValuta &w) { return childOf<QLabel>(&w, "lblStatus"); }

} // namespace

class TestFrmValuta : public QObject
{
    Q_OBJECT

    TestHost host; // owns the dialogs made once, as the main window does
    // initTestCase points QSettings at this directory, so settings the windows save stay out of
    // the user's real settings and go when the test object does.
    QTemporaryDir settingsDir;
    std::unique_ptr<TestDatabase> t;

    TfrmUniversal &db() { return t->db(); }
    // Rows are joined in rec_no order with '|', and fields with a space. CONCAT_WS skips NULL
    // fields but keeps empty strings, so a row saved with an empty symbol ends in a space, as in
    // "USD 1.00000000 1.00000000 ".
    QString table()
    {
        return db()
            .scalar(
                QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(' ',`valuta_code`,`valuta_buy`,`valuta_sale`,"
                               "`valuta_HTML`) ORDER BY `rec_no` SEPARATOR '|') FROM `orv_valuta`"))
            .toString();
    }
    // Column 0 is hidden (checked in addEditDelete), so the currency code is read from column 1.
    static QString cell(TfrmValuta &w, int row, int column)
    {
        return grid(w)->model()->index(row, column).data().toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        // Without this, requests to the local test server could be sent through a system proxy and
        // never reach it.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }
    void init()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
    }
    void cleanup() { t.reset(); }

    // Covers the full life of rows through the UI: which actions are enabled on an empty and a
    // filled grid, how the menu is wired, add, edit by double click, a cancelled edit, and delete
    // with a declined and an accepted confirmation.
    void addEditDelete()
    {
        ServiceRecorder rec;
        TfrmValuta w(db());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.rowCount(), 0);
        QVERIFY(w.actAdd->isEnabled());
        QVERIFY(!w.actEdit->isEnabled());
        QVERIFY(!w.actDelete->isEnabled());
        const QMenu *menu = childOf<QMenu>(&w, "menuValuta");
        QCOMPARE(menu->parent(), &w);
        // The menu is parented to the window and flagged for merging into the main menu. The
        // grid's context actions come in a different order from the menu's.
        QVERIFY(menu->property("mergeIntoMainMenu").toBool());
        QCOMPARE(menu->title(), QStringLiteral("Валюта"));
        QCOMPARE(menu->actions(), (QList<QAction *>{w.actAdd, w.actEdit, w.actDelete}));
        QCOMPARE(grid(w)->actions(), (QList<QAction *>{w.actAdd, w.actDelete, w.actEdit}));
        QVERIFY(grid(w)->isColumnHidden(0));

        // Registered before trigger because the dialog blocks in its own event loop; the callback
        // fills the dialog and clicks Ok from inside that loop.
        onModal(dialog(w), [&] {
            TfrmValutaAdd *d = dialog(w);
            pick(childOf<QComboBox>(d, "valuta_code"), QStringLiteral("CHF"));
            childOf<QDoubleSpinBox>(d, "valuta_buy")->setValue(101.5);
            childOf<QDoubleSpinBox>(d, "valuta_sale")->setValue(102.25);
            childOf<QLineEdit>(d, "Valuta_HTML")->setText(QStringLiteral("₣"));
            childOf<QPushButton>(d, "btnOk")->click();
        });
        w.actAdd->trigger();
        // The columns keep eight decimals, so 101.5 comes back as 101.50000000.
        QCOMPARE(table(), QStringLiteral("CHF 101.50000000 102.25000000 ₣"));
        QCOMPARE(w.rowCount(), 1);
        QCOMPARE(cell(w, 0, 1), QStringLiteral("CHF"));
        QVERIFY(w.actEdit->isEnabled());
        QVERIFY(w.actDelete->isEnabled());

        // A second row, then the first edited by a double click: it comes preset and stays current.
        onModal(dialog(w), [&] {
            // The dialog keeps the last row's values unless it is emptied, so this checks that
            // adding starts with no code picked.
            QCOMPARE(childOf<QComboBox>(dialog(w), "valuta_code")->currentIndex(), -1); // emptied before adding
            pick(childOf<QComboBox>(dialog(w), "valuta_code"), QStringLiteral("USD"));
            childOf<QPushButton>(dialog(w), "btnOk")->click();
        });
        w.actAdd->trigger();
        // The newly added row becomes current: row 1 of two.
        QCOMPARE(w.currentRow(), 1);
        // Filled inside the callback because the dialog's fields are only known to hold the edited
        // row while it is open. QString::number(101.5) yields "101.5".
        CurrencyRow seen;
        onModal(dialog(w), [&] {
            TfrmValutaAdd *d = dialog(w);
            seen = {0, childOf<QComboBox>(d, "valuta_code")->currentText(),
                    QString::number(childOf<QDoubleSpinBox>(d, "valuta_buy")->value()),
                    QString::number(childOf<QDoubleSpinBox>(d, "valuta_sale")->value()),
                    childOf<QLineEdit>(d, "Valuta_HTML")->text()};
            childOf<QDoubleSpinBox>(d, "valuta_sale")->setValue(103);
            childOf<QPushButton>(d, "btnOk")->click();
        });
        // This callback is answered by the double click below, not by an action. The single click
        // first moves the current row from 1 to 0, so that the double click edits CHF.
        const QRect first = grid(w)->visualRect(grid(w)->model()->index(0, 1));
        QVERIFY(first.isValid());
        QTest::mouseClick(grid(w)->viewport(), Qt::LeftButton, {}, first.center());
        QTest::mouseDClick(grid(w)->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(seen.valuta_code + QLatin1Char(' ') + seen.valuta_buy + QLatin1Char(' ') + seen.valuta_sale +
                     QLatin1Char(' ') + seen.valuta_HTML,
                 QStringLiteral("CHF 101.5 102.25 ₣"));
        // The USD row was saved with the dialog's defaults: 1 for buy and sale and an empty
        // symbol.
        QCOMPARE(table(), QStringLiteral("CHF 101.50000000 103.00000000 ₣|USD 1.00000000 1.00000000 "));
        QCOMPARE(w.currentRow(), 0);

        // Cancelled edit changes nothing.
        onModal(dialog(w), [&] {
            childOf<QDoubleSpinBox>(dialog(w), "valuta_sale")->setValue(5);
            // reject() closes the dialog unaccepted, so the raised sale of 5 must not reach the
            // table.
            dialog(w)->reject();
        });
        w.actEdit->trigger();
        QCOMPARE(table(), QStringLiteral("CHF 101.50000000 103.00000000 ₣|USD 1.00000000 1.00000000 "));

        // Answers are consumed in order, one per confirmation. No keeps both rows; each Yes
        // removes the current row.
        rec.answers << Messages::Answer::No;
        w.actDelete->trigger();
        QCOMPARE(w.rowCount(), 2);
        rec.answers << Messages::Answer::Yes;
        w.actDelete->trigger();
        QCOMPARE(table(), QStringLiteral("USD 1.00000000 1.00000000 "));
        // After CHF at row 0 is deleted, the remaining USD row is current.
        QCOMPARE(cell(w, w.currentRow(), 1), QStringLiteral("USD"));
        rec.answers << Messages::Answer::Yes;
        w.actDelete->trigger();
        QCOMPARE(w.rowCount(), 0);
        QVERIFY(!w.actEdit->isEnabled());
        QVERIFY(!w.actDelete->isEnabled());
        // The confirmation is asked all three times, including the one that was declined.
        QCOMPARE(rec.texts(), QStringList(3, QStringLiteral("Удалить данный тип валюты?")));
    }

    // A row another workstation changed is not overwritten; the grid then shows its values.
    void editConflict()
    {
        ServiceRecorder rec;
        QCOMPARE(
            db().execute(QStringLiteral("INSERT INTO `orv_valuta` (`valuta_code`,`valuta_buy`,`valuta_sale`) "
                                        "VALUES ('EUR',100,101)")),
            1);
        TfrmValuta w(db());
        w.show();
        auto other = t->secondConnection();
        QCOMPARE(other->execute(QStringLiteral("UPDATE `orv_valuta` SET `valuta_sale`=105")), 1);
        onModal(dialog(w), [&] {
            childOf<QDoubleSpinBox>(dialog(w), "valuta_buy")->setValue(1);
            childOf<QPushButton>(dialog(w), "btnOk")->click();
        });
        w.actEdit->trigger();
        QCOMPARE(rec.texts(), QStringList{RowEditor::conflictText()});
        QCOMPARE(table(), QStringLiteral("EUR 100.00000000 105.00000000"));
        QCOMPARE(w.row(0).valuta_sale, QStringLiteral("105.00000000"));
    }

    // The stored code is matched to the list without regard to case. A code the list lacks, and an
    // empty one, leave no code picked.
    void editPresetsCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("picked");
        QTest::newRow("exact") << "USD"
                               << "USD";
        QTest::newRow("lower case") << "usd"
                                    << "USD";
        QTest::newRow("mixed case") << "Eur"
                                    << "EUR";
        QTest::newRow("not listed") << "ABC"
                                    << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void editPresetsCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, picked);
        TfrmValutaAdd d;
        // GBP is picked first so that the "not listed" and "empty" rows prove setRow clears an
        // earlier choice instead of keeping it.
        pick(childOf<QComboBox>(&d, "valuta_code"), QStringLiteral("GBP"));
        // Rates arrive as text; "92.5100" must show as 92.51 in the spin box.
        d.setRow({7, code, QStringLiteral("92.5100"), QStringLiteral("93.0000"), QStringLiteral("$")});
        QCOMPARE(childOf<QComboBox>(&d, "valuta_code")->currentText(), picked);
        QCOMPARE(childOf<QDoubleSpinBox>(&d, "valuta_buy")->value(), 92.51);
        QCOMPARE(childOf<QDoubleSpinBox>(&d, "valuta_sale")->value(), 93.0);
        QCOMPARE(childOf<QLineEdit>(&d, "Valuta_HTML")->text(), QStringLiteral("$"));
        // ClearData resets the dialog to no code, an empty symbol and rates of 1.
        d.ClearData();
        QCOMPARE(childOf<QComboBox>(&d, "valuta_code")->currentIndex(), -1);
        QCOMPARE(childOf<QLineEdit>(&d, "Valuta_HTML")->text(), QString());
        QCOMPARE(childOf<QDoubleSpinBox>(&d, "valuta_buy")->value(), 1.0);
        QCOMPARE(childOf<QDoubleSpinBox>(&d, "valuta_sale")->value(), 1.0);
    }

    // The code list has 181 fixed entries and cannot be typed into. Ok with no code picked shows
    // one message and keeps the dialog open and unaccepted; once JPY is picked, Ok accepts and
    // values() returns it.
    void dialogNeedsCode()
    {
        ServiceRecorder rec;
        TfrmValutaAdd d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Валюта"));
        QCOMPARE(childOf<QComboBox>(&d, "valuta_code")->count(), 181);
        QVERIFY(!childOf<QComboBox>(&d, "valuta_code")->isEditable());
        d.ClearData();
        d.show();
        childOf<QPushButton>(&d, "btnOk")->click();
        QVERIFY(d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(rec.texts().size(), 1);
        pick(childOf<QComboBox>(&d, "valuta_code"), QStringLiteral("JPY"));
        childOf<QPushButton>(&d, "btnOk")->click();
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.values().code, QStringLiteral("JPY"));
    }

    void refreshFromCbr()
    {
        ServiceRecorder rec;
        // 'usd' and 'USD' are both stored. Only 'USD' takes the bank's 92.51, GBP takes the
        // answer's 117.20, and CHF keeps 4 (see the table after refresh), giving "updated 2".
        QCOMPARE(
            db().execute(QStringLiteral(
                "INSERT INTO `orv_valuta` (`valuta_code`,`valuta_buy`,`valuta_sale`,`valuta_HTML`) VALUES "
                "('usd',1,1,''),('USD',2,2,'$'),('GBP',3,3,''),('CHF',4,4,'')")),
            4);
        CbrTestServer server;
        TfrmValuta w(db());
        w.bankRates()->setBaseUrl(server.baseUrl());
        w.show();
        // Row 3 is made current so the test can see that the reload after refresh moves the
        // current row back to 0.
        grid(w)->setCurrentIndex(grid(w)->model()->index(3, 1));

        refresh(w)->click();
        // The window goes on while the answer is awaited, and shows that it waits.
        QVERIFY(w.bankRates()->isBusy());
        QVERIFY(!refresh(w)->isEnabled());
        QVERIFY(childOf<QProgressBar>(&w, "busyBar")->isVisible());
        QVERIFY(!status(w)->text().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(refresh(w)->isEnabled(), 10000);
        QVERIFY(!childOf<QProgressBar>(&w, "busyBar")->isVisible());
        QCOMPARE(rec.texts(), QStringList());
        // One click sends exactly one request for today's date.
        QCOMPARE(server.requestsFor(QDate::currentDate()), 1);
        QCOMPARE(table(),
                 QStringLiteral(
                     "usd 1.00000000 1.00000000 |USD 92.51000000 92.51000000 $|GBP 117.20000000 117.20000000 |CHF 4.00000000 4.00000000 "));
        QCOMPARE(w.rowCount(), 4);
        QCOMPARE(w.row(1).valuta_buy, QStringLiteral("92.51000000"));
        QCOMPARE(w.currentRow(), 0);
        // The day of the rates is the one the bank answered with, and the text is whole.
        QCOMPARE(status(w)->text(),
                 QStringLiteral("Курсы ЦБ РФ на %1: обновлено валют 2").arg(formatDate(QDate(2024, 3, 5))));
        // The label is at least as wide as its text, so the status is not cut off.
        QVERIFY(status(w)->width() >= status(w)->fontMetrics().horizontalAdvance(status(w)->text()));
    }

    // The table's currencies whose rate the answer spoils keep theirs, and the status names them.
    void refreshNamesSkipped()
    {
        ServiceRecorder rec;
        QCOMPARE(db().execute(QStringLiteral("INSERT INTO `orv_valuta` (`valuta_code`,`valuta_buy`,`valuta_sale`) VALUES "
                                             "('GBP',3,3),('USD',2,2),('EUR',4,4)")),
                 3);
        CbrTestServer server;
        // dailyXml's first argument is the USD rate and its second the EUR rate. Here USD gets a
        // non-numeric rate and GBP's 117,2000 becomes "-", so only EUR takes its new rate of
        // 100.2.
        server.handler = [](const QByteArray &) {
            CbrTestServer::Reply r;
            r.body = CbrTestServer::dailyXml(QStringLiteral("н/д"), QStringLiteral("100,2000")).replace("117,2000", "-");
            return r;
        };
        TfrmValuta w(db());
        w.bankRates()->setBaseUrl(server.baseUrl());
        w.show();
        refresh(w)->click();
        QTRY_VERIFY_WITH_TIMEOUT(refresh(w)->isEnabled(), 10000);
        QCOMPARE(table(), QStringLiteral("GBP 3.00000000 3.00000000|USD 2.00000000 2.00000000|EUR 100.20000000 100.20000000"));
        QCOMPARE(status(w)->text(), QStringLiteral("Курсы ЦБ РФ на %1: обновлено валют 1; не обновлены USD, GBP: курс в ответе "
                                                     "ЦБ РФ не является числом")
                                          .arg(formatDate(QDate(2024, 3, 5))));
        // Skipped currencies are reported in the status line only, with no message box.
        QCOMPARE(rec.texts(), QStringList());
    }

    void refreshError()
    {
        ServiceRecorder rec;
        QCOMPARE(
            db().execute(QStringLiteral("INSERT INTO `orv_valuta` (`valuta_code`,`valuta_buy`,`valuta_sale`) "
                                        "VALUES ('USD',2,2)")),
            1);
        CbrTestServer server;
        // A 503 answer gives exactly one error message that names the HTTP status, and the stored
        // USD rate of 2 is kept.
        server.handler = [](const QByteArray &) {
            CbrTestServer::Reply r;
            r.status = 503;
            r.reason = "Service Unavailable";
            return r;
        };
        TfrmValuta w(db());
        w.bankRates()->setBaseUrl(server.baseUrl());
        w.show();
        refresh(w)->click();
        QTRY_VERIFY_WITH_TIMEOUT(refresh(w)->isEnabled(), 10000);
        QCOMPARE(rec.messages.size(), 1);
        QCOMPARE(rec.messages.at(0).kind, Messages::Kind::Error);
        QVERIFY2(rec.messages.at(0).text.contains(QStringLiteral("HTTP 503")),
                 qPrintable(rec.messages.at(0).text));
        QCOMPARE(table(), QStringLiteral("USD 2.00000000 2.00000000"));
    }

    // Closing the window while the answer is awaited drops the request quietly.
    void closeWhileFetching()
    {
        ServiceRecorder rec;
        CbrTestServer server;
        // The server never answers, so the window is deleted while its request is still open.
        server.handler = [](const QByteArray &) {
            CbrTestServer::Reply r;
            r.hang = true;
            return r;
        };
        auto *w = new TfrmValuta(db());
        w->bankRates()->setBaseUrl(server.baseUrl());
        w->show();
        refresh(*w)->click();
        QVERIFY(w->bankRates()->isBusy());
        // Waiting until the server has the request makes sure the deletion happens mid-request and
        // not before anything was sent.
        QTRY_COMPARE(server.requests.size(), 1);
        delete w;
        // Lets any queued network or error signals run, so a late report from the dropped request
        // would be recorded.
        QTest::qWait(50);
        QCOMPARE(rec.texts(), QStringList());
    }

    // Without a connection or without the table the window says why and closes, its frame in the
    // main window too.
    void closesWhenTableMissing_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("message");
        QTest::newRow("no connection") << false << QStringLiteral("Нет соединения с сервером (");
        QTest::newRow("no table") << true << QStringLiteral("Не найдена таблица с валютами");
    }
    void closesWhenTableMissing()
    {
        QFETCH(bool, connected);
        QFETCH(QString, message);
        ServiceRecorder rec;
        if (connected) {
            // DROP TABLE affects no rows, so 0 is success here.
            QVERIFY(db().execute(QStringLiteral("DROP TABLE `orv_valuta`")) >= 0);
        } else {
            ConnectionParams broken = t->params();
            // Port 1 makes the connection attempt fail.
            broken.Port = 1;
            db().setParams(broken);
        }
        QMdiArea area;
        area.show();
        auto *w = new TfrmValuta(db());
        // Both the window and its frame delete themselves on close, so the QPointer going null
        // proves the window closed itself and took its frame with it.
        w->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<QMdiSubWindow> frame = area.addSubWindow(w);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->show();
        QTRY_VERIFY(frame.isNull());
        QCOMPARE(rec.texts().size(), 1);
        QVERIFY2(rec.texts().constFirst().startsWith(message), qPrintable(rec.texts().constFirst()));
        // Puts the working connection parameters back on the shared database object.
        db().setParams(t->params());
    }

    // Built from the default locale at each call, so it follows the QLocale::setDefault call in
    // projectRatesMissing and matches the dialog's four-decimal text.
    static QString rate(double r) { return QLocale().toString(r, 'f', 4); }

    // The bank's side shows only the answer for the day in the picker: asked at each showing and
    // each change of day, empty while asked and after a failure, which it names. ">>" copies
    // what it shows.
    void projectRatesOfTheDayShown()
    {
        ServiceRecorder rec;
        const QDate today = QDate::currentDate();
        const QDate yesterday = today.addDays(-1);
        CbrTestServer server;
        // The request target carries the date as dd.MM.yyyy. Yesterday's date gets a 503; any
        // other date gets USD 92,51 and EUR 100,2.
        server.handler = [yesterday](const QByteArray &target) {
            CbrTestServer::Reply r;
            if (target.contains(yesterday.toString(QStringLiteral("dd.MM.yyyy")).toLatin1())) {
                r.status = 503;
                r.reason = "Service Unavailable";
            } else {
                r.body = CbrTestServer::dailyXml(QStringLiteral("92,5100"), QStringLiteral("100,2000"));
            }
            return r;
        };
        TfrmValutaProject d;
        const PaymentView v(d);
        d.bankRates()->setBaseUrl(server.baseUrl());
        v.newcursusd->setValue(90);
        v.newcurseur->setValue(100);
        QCOMPARE(d.windowTitle(), QStringLiteral("Валюта"));
        QVERIFY(v.editUSD->text().isEmpty());
        QVERIFY(!v.btnCopy->isEnabled());
        // While the dialog is hidden, changing the date sends nothing. Showing it resets the date
        // to today and asks then.
        v.CBRDate->setDate(QDate(2020, 1, 1));
        QVERIFY(!d.bankRates()->isBusy()); // nothing is asked while hidden

        d.show();
        QCOMPARE(v.CBRDate->date(), today);
        QCOMPARE(d.focusWidget(), v.newcursusd);
        QVERIFY(v.btnOk->isDefault());
        QVERIFY(d.bankRates()->isBusy());
        QCOMPARE(v.lblCbrState->text(), QStringLiteral("Загрузка курсов ЦБ РФ…"));
        // The date picker and copy button stay disabled until the answer arrives, so the user
        // cannot change the day or copy mid-request.
        QVERIFY(!v.CBRDate->isEnabled());
        QVERIFY(!v.btnCopy->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!d.bankRates()->isBusy(), 10000);
        QVERIFY(v.CBRDate->isEnabled());
        QCOMPARE(v.editUSD->text(), rate(92.51));
        QCOMPARE(v.editEUR->text(), rate(100.2));
        QVERIFY(v.editUSD->isReadOnly());
        // The bank answered with the rates of the last day it set them.
        QCOMPARE(v.lblCbrState->text(), QStringLiteral("Курсы ЦБ РФ на ") + formatDate(QDate(2024, 3, 5)));
        v.btnCopy->click();
        QCOMPARE(v.newcursusd->value(), 92.51);
        QCOMPARE(v.newcurseur->value(), 100.2);

        // Shown again the same day: asked again, not taken from the last showing.
        d.hide();
        d.show();
        QVERIFY(d.bankRates()->isBusy());
        QVERIFY(v.editUSD->text().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!d.bankRates()->isBusy(), 10000);
        // The hide and show asked again, so today now has two requests.
        QCOMPARE(server.requestsFor(today), 2);

        // Yesterday cannot be had: nothing of today's stays beside it, and ">>" copies nothing.
        v.CBRDate->setDate(yesterday);
        QTRY_VERIFY_WITH_TIMEOUT(!d.bankRates()->isBusy(), 10000);
        QVERIFY(v.editUSD->text().isEmpty());
        QVERIFY(v.editEUR->text().isEmpty());
        QVERIFY(!d.bankUSD());
        QVERIFY(!v.btnCopy->isEnabled());
        QVERIFY2(v.lblCbrState->text().contains(QStringLiteral("HTTP 503")), qPrintable(v.lblCbrState->text()));
        QVERIFY(v.lblCbrState->isVisible());
        v.newcursusd->setValue(91);
        d.copyRates();
        QCOMPARE(v.newcursusd->value(), 91.0);
        v.CBRDate->setDate(today);
        QTRY_VERIFY_WITH_TIMEOUT(!d.bankRates()->isBusy(), 10000);
        QCOMPARE(d.bankUSD(), std::optional<double>(92.51));
        QCOMPARE(server.requestsFor(yesterday), 1);
        // Going back to today asks a third time instead of reusing an earlier answer.
        QCOMPARE(server.requestsFor(today), 3);
        // Told in the dialog, not in a message box over it.
        QCOMPARE(rec.texts(), QStringList());
    }

    // Unreachable, or an answer without a usable dollar: the bank's side says why it is empty.
    void projectRatesMissing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("usd");
        QTest::addColumn<QString>("eur");
        QTest::addColumn<QString>("state");
        // The expected state texts use the dd.MM.yyyy form and the EUR field uses a comma,
        // matching the Russian locale the test sets.
        QTest::newRow("not XML") << QByteArray("<html><body>Сервис недоступен<br></body></html>") << "" << ""
                                 << "Не удалось получить курсы ЦБ РФ: ответ ЦБ РФ не является документом XML";
        QTest::newRow("no dollar") << CbrTestServer::dailyXml(QStringLiteral("1"), QStringLiteral("100,2000")).replace("USD", "XXX")
                                   << "" << "100,2000" << "Курсы ЦБ РФ на 05.03.2024; в ответе ЦБ РФ нет курса USD";
        QTest::newRow("a dollar that is no number")
            << CbrTestServer::dailyXml(QStringLiteral("-"), QStringLiteral("100,2000")) << "" << "100,2000"
            << "Курсы ЦБ РФ на 05.03.2024; курс USD в ответе ЦБ РФ не является числом";
    }
    void projectRatesMissing()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, usd);
        QFETCH(QString, eur);
        QFETCH(QString, state);
        ServiceRecorder rec;
        CbrTestServer server;
        server.handler = [body](const QByteArray &) {
            CbrTestServer::Reply r;
            r.body = body;
            return r;
        };
        const QLocale before;
        // Set before the dialog is built so its rates and dates are formatted the Russian way. It
        // is restored at the end so later tests see the old default.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        TfrmValutaProject d;
        const PaymentView v(d);
        d.bankRates()->setBaseUrl(server.baseUrl());
        v.newcursusd->setValue(90);
        v.newcurseur->setValue(100);
        d.show();
        QTRY_VERIFY_WITH_TIMEOUT(!d.bankRates()->isBusy(), 10000);
        QCOMPARE(v.editUSD->text(), usd);
        QCOMPARE(v.editEUR->text(), eur);
        QVERIFY2(v.lblCbrState->text().startsWith(state), qPrintable(v.lblCbrState->text()));
        // The copy button is enabled only when the bank's side has an EUR rate to copy.
        QCOMPARE(v.btnCopy->isEnabled(), !eur.isEmpty());
        d.copyRates();
        // With no usable dollar, copying must leave the typed 90. Only EUR is copied when present:
        // 100 becomes 100.2.
        QCOMPARE(v.newcursusd->value(), 90.0); // never an invented dollar
        QCOMPARE(v.newcurseur->value(), eur.isEmpty() ? 100.0 : 100.2);
        QCOMPARE(rec.texts(), QStringList());
        // Hidden before the locale is restored so that a request still open is dropped without a
        // report.
        d.hide(); // a closed dialog drops a request and reports nothing
        QLocale::setDefault(before);
    }

    void projectLimits()
    {
        TfrmValutaProject d;
        const PaymentView v(d);
        // A typed rate below the lower limit becomes the limit.
        v.newcursusd->selectAll();
        // Typing 0 and interpreting it clamps the value to the spin box's minimum of 0.0001.
        QTest::keyClicks(v.newcursusd, QStringLiteral("0"));
        v.newcursusd->interpretText();
        QCOMPARE(v.newcursusd->value(), 0.0001);

        // The payment terms offer four preset entries but accept free text.
        QCOMPARE(v.editPaymentHow->count(), 4);
        QVERIFY(v.editPaymentHow->isEditable());
        v.editPaymentHow->setEditText(QStringLiteral("50% предоплата"));
        QCOMPARE(v.editPaymentHow->currentText(), QStringLiteral("50% предоплата"));

        // shared() returns one instance on every call until it is deleted. After that it still
        // yields a non-null dialog, which the last line deletes.
        TfrmValutaProject *shared = TfrmValutaProject::shared();
        QCOMPARE(TfrmValutaProject::shared(), shared);
        delete shared;
        QVERIFY(TfrmValutaProject::shared() != nullptr);
        delete TfrmValutaProject::shared();
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot as a test.
QTEST_MAIN(TestFrmValuta)
#include "tst_frmvaluta.moc"
