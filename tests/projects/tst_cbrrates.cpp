/*
 * Tests the client for the central bank's daily rates and the currency table those rates feed. It
 * covers parsing of rate documents, building the request address, and fetching through
 * CbrTestServer with its redirect. It also covers failures, replacing a running fetch, writing
 * rates into currency rows, and guarding edits against changes made from another connection. The
 * helpers daily and valute build rate documents in a chosen encoding, and record gathers the
 * client's finished signal into an Outcome that the tests poll with QTRY macros. Settings and
 * locale are fixed in initTestCase before any client is made.
 */
#include "cbrrates.h"
#include "cbrtestserver.h"
#include "currencystore.h"
#include "servicerecorder.h"
#include "testdb.h"

#include <QNetworkProxy>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Without an encoding, no XML declaration is written and the text goes out as UTF-8. With one, the
// declaration names it and the bytes are produced in it, so the parser must honour the
// declaration. The Date attribute is always 05.03.2024.
QByteArray daily(const QString &valutes, const char *encoding = nullptr)
{
    QString xml;
    if (encoding)
        xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(QLatin1String(encoding));
    xml += QStringLiteral("<ValCurs Date=\"05.03.2024\" name=\"Foreign Currency Market\">") + valutes +
           QStringLiteral("</ValCurs>");
    if (!encoding)
        return xml.toUtf8();
    QStringEncoder encoder(encoding);
    return encoder.encode(xml);
}

// A null nominal leaves the Nominal element out, while an empty but non-null one still writes it
// with no text.
QString valute(const QString &code, const QString &value, const QString &nominal = {})
{
    QString v = QStringLiteral("<Valute ID=\"R0\"><NumCode>000</NumCode><CharCode>%1</CharCode>").arg(code);
    if (!nominal.isNull())
        v += QStringLiteral("<Nominal>%1</Nominal>").arg(nominal);
    return v + QStringLiteral("<Name>Валюта</Name><Value>%1</Value></Valute>").arg(value);
}

// count is the number of finished signals seen; the other fields hold the last one.
struct Outcome
{
    int count = 0;
    QDate day;
    QList<CbrRate> rates;
    QString error;
};

void record(CbrRatesClient &client, Outcome &out)
{
    // The client is the connection's context, so the lambda goes away with it. out must outlive
    // the client.
    QObject::connect(&client, &CbrRatesClient::finished, &client,
                     [&out](const QDate &day, const CbrParseResult &answer) {
                         out = {out.count + 1, day, answer.rates, answer.error};
                     });
}

} // namespace

class TestCbrRates : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("brindlex"));
        QCoreApplication::setApplicationName(QStringLiteral("solvera"));
        // Settings of both formats go to a temporary directory, so writing cbr/url never touches
        // the workstation's real settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        // The workstation's number format must not change how the service's numbers read.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // No proxy, so requests to the loopback server are never sent through a system proxy.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QList<double>>("rates");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QStringList>("skipped");

        QTest::newRow("decimal comma")
            << daily(valute("USD", "92,5100")) << QStringList{"USD"} << QList<double>{92.51} << false << QStringList{};
        QTest::newRow("decimal point, blanks")
            << daily(valute("EUR", " 100.2 ")) << QStringList{"EUR"} << QList<double>{100.2} << false << QStringList{};
        // The nominal divides the value, so 61,2300 per 100 units gives 0.6123.
        QTest::newRow("nominal divides")
            << daily(valute("JPY", "61,2300", "100") + valute("USD", "92,51", "1"))
            << QStringList{"JPY", "USD"} << QList<double>{0.6123, 92.51} << false << QStringList{};
        // Rows are skipped for a value that is not a number or is empty, for a nominal that is not
        // a number, and for a nominal of 0. The skipped list keeps the input order.
        QTest::newRow("not a number skipped")
            << daily(valute("USD", "н/д") + valute("XDR", "") + valute("EUR", "100,1") +
                     valute("KZT", "20,1", "x") + valute("UZS", "70", "0"))
            << QStringList{"EUR"} << QList<double>{100.1} << false << QStringList{"USD", "XDR", "KZT", "UZS"};
        QTest::newRow("a rate of zero skipped")
            << daily(valute("USD", "0,0000") + valute("GBP", "-1") + valute("EUR", "100,1"))
            << QStringList{"EUR"} << QList<double>{100.1} << false << QStringList{"USD", "GBP"};
        // Valute elements nested deeper, and a lowercase valute, are ignored. Only direct children
        // of the root with exactly that name count.
        QTest::newRow("only the root's Valute children, in order")
            << daily(valute("EUR", "100") +
                     "<Info><Valute><CharCode>GBP</CharCode><Value>1</Value></Valute></Info>" +
                     "<valute><CharCode>CHF</CharCode><Value>1</Value></valute>" + valute("USD", "90"))
            << QStringList{"EUR", "USD"} << QList<double>{100, 90} << false << QStringList{};
        QTest::newRow("a Valute without a code is skipped")
            << daily(valute("USD", "90") + "<Valute><Value>5</Value></Valute>") << QStringList{"USD"}
            << QList<double>{90} << false << QStringList{};
        // The code text only comes out right when the bytes are read in the declared encoding.
        QTest::newRow("windows-1251") << daily(valute("ДОЛ", "1,5"), "windows-1251") << QStringList{"ДОЛ"}
                                      << QList<double>{1.5} << false << QStringList{};
        QTest::newRow("utf-8 without declaration")
            << daily(valute("ЕВР", "2,5")) << QStringList{"ЕВР"} << QList<double>{2.5} << false << QStringList{};
        QTest::newRow("utf-8 with BOM") << QByteArray("\xEF\xBB\xBF") + daily(valute("USD", "3"))
                                        << QStringList{"USD"} << QList<double>{3} << false << QStringList{};
        // This row and the ones after it must fail with the common error prefix and no rates.
        QTest::newRow("html page") << QByteArray("<html><body><p>Сервис недоступен<br></body></html>")
                                   << QStringList{} << QList<double>{} << true << QStringList{};
        QTest::newRow("empty") << QByteArray() << QStringList{} << QList<double>{} << true << QStringList{};
        QTest::newRow("cut off") << daily(valute("USD", "92,51")).left(150) << QStringList{}
                                 << QList<double>{} << true << QStringList{};
        QTest::newRow("unknown encoding") << QByteArray("<?xml version=\"1.0\" encoding=\"x-nonsense\"?><a/>")
                                          << QStringList{} << QList<double>{} << true << QStringList{};
    }
    void parse()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, codes);
        QFETCH(QList<double>, rates);
        QFETCH(bool, failed);
        QFETCH(QStringList, skipped);

        const CbrParseResult r = parseCbrDaily(body);
        QCOMPARE(r.skipped, skipped);
        QCOMPARE(!r.ok(), failed);
        if (!failed)
            QCOMPARE(r.date, QDate(2024, 3, 5)); // the answer's own day
        if (failed)
            QVERIFY(r.error.startsWith(QStringLiteral("Не удалось получить курсы ЦБ РФ: ")));
        QStringList gotCodes;
        for (const CbrRate &rate : r.rates)
            gotCodes << rate.code;
        QCOMPARE(gotCodes, codes);
        for (int i = 0; i < rates.size(); ++i)
            QCOMPARE(r.rates.at(i).rate, rates.at(i));
        // Confirms every row ran under a decimal-comma locale, so the rows written with a decimal
        // point show that the parser does not follow the locale.
        QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
    }

    void requestUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("url");
        // The fixed path and query are appended to the base's path. A trailing slash is not
        // doubled, and a folder in the base is kept.
        QTest::newRow("host") << "http://www.cbr.ru"
                              << "http://www.cbr.ru/scripts/XML_daily.asp?date_req=05.03.2024";
        QTest::newRow("slash") << "http://h:8080/"
                               << "http://h:8080/scripts/XML_daily.asp?date_req=05.03.2024";
        QTest::newRow("folder") << "http://h/cbr/"
                                << "http://h/cbr/scripts/XML_daily.asp?date_req=05.03.2024";
    }
    void requestUrl()
    {
        QFETCH(QString, base);
        QFETCH(QString, url);
        QCOMPARE(CbrRatesClient::requestUrl(QUrl(base), QDate(2024, 3, 5)).toString(), url);
    }

    // The address comes from the settings; the service's redirect to another path is followed
    // and its Windows-1251 answer read.
    void fetchFollowsRedirect()
    {
        CbrTestServer server;
        QVERIFY(server.isListening());
        QCOMPARE(CbrRatesClient::defaultBaseUrl(), QUrl(QStringLiteral("http://www.cbr.ru")));
        // The address is stored only while the client is constructed, yet the requests below reach
        // the test server, so the client reads it at construction.
        QSettings().setValue(QStringLiteral("cbr/url"), server.baseUrl().toString());
        CbrRatesClient client;
        QSettings().remove(QStringLiteral("cbr/url"));

        Outcome out;
        record(client, out);
        // An invalid day is refused at once, with no request and no busy state.
        QVERIFY(!client.fetch(QDate()));
        QVERIFY(!client.isBusy());
        QVERIFY(client.fetch(QDate(2024, 3, 5)));
        QVERIFY(client.isBusy());
        QTRY_COMPARE_WITH_TIMEOUT(out.count, 1, 10000);
        QVERIFY(!client.isBusy());
        QCOMPARE(out.error, QString());
        QCOMPARE(out.day, QDate(2024, 3, 5));
        // Exactly two requests are expected: the service path, then the redirected path with the
        // same query.
        QCOMPARE(server.requests, (QList<QByteArray>{"/scripts/XML_daily.asp?date_req=05.03.2024",
                                                     "/archive/daily.xml?date_req=05.03.2024"}));
        // Rates arrive in document order, with JPY divided by its nominal of 100.
        QCOMPARE(out.rates,
                 (QList<CbrRate>{{"USD", 92.51}, {"EUR", 100.2}, {"GBP", 117.2}, {"JPY", 0.6123}}));
    }

    void fetchFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hang");
        QTest::addColumn<QString>("contains");
        QTest::newRow("server error") << 500 << QByteArray("oops") << false << "HTTP 500";
        QTest::newRow("not found") << 404 << QByteArray() << false << "HTTP 404";
        QTest::newRow("not xml") << 200 << QByteArray("<html><body>Сервис недоступен<br></body></html>")
                                 << false << "XML";
        QTest::newRow("no answer") << 0 << QByteArray() << true << "не ответил";
    }
    void fetchFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hang);
        QFETCH(QString, contains);

        CbrTestServer server;
        // The handler answers every path, so no redirect happens in these rows.
        server.handler = [&](const QByteArray &) {
            CbrTestServer::Reply r;
            r.status = status;
            r.reason = "Reason";
            r.body = body;
            r.hang = hang;
            return r;
        };
        CbrRatesClient client;
        client.setBaseUrl(server.baseUrl());
        // A 300 ms transfer timeout ends the hanging row quickly; its status of 0 is never sent.
        client.setTransferTimeout(300);
        Outcome out;
        record(client, out);
        client.fetch(QDate(2024, 3, 5));
        QTRY_COMPARE_WITH_TIMEOUT(out.count, 1, 10000);
        QVERIFY2(out.error.contains(contains), qPrintable(out.error));
        QVERIFY(out.error.startsWith(QStringLiteral("Не удалось получить курсы ЦБ РФ: ")));
        QVERIFY(out.rates.isEmpty());
        QVERIFY(!client.isBusy());
    }

    void unreachableServer()
    {
        QUrl closed;
        {
            // The server is destroyed at the end of this block, so its port no longer accepts
            // connections when the client fetches.
            CbrTestServer gone;
            closed = gone.baseUrl();
        }
        CbrRatesClient client;
        client.setBaseUrl(closed);
        Outcome out;
        record(client, out);
        client.fetch(QDate(2024, 3, 5));
        QTRY_COMPARE_WITH_TIMEOUT(out.count, 1, 10000);
        QVERIFY(!out.error.isEmpty());
    }

    // A second fetch replaces a running one: only the second day is reported.
    void fetchReplacesRunning()
    {
        CbrTestServer server;
        // Requests for 4 March hang; all other requests get rates.
        server.handler = [](const QByteArray &target) {
            CbrTestServer::Reply r;
            r.hang = target.contains("04.03.2024");
            r.body = CbrTestServer::dailyXml(QStringLiteral("90"), QStringLiteral("99"));
            return r;
        };
        CbrRatesClient client;
        client.setBaseUrl(server.baseUrl());
        QList<QDate> days;
        QSignalSpy busy(&client, &CbrRatesClient::busyChanged);
        connect(&client, &CbrRatesClient::finished, this,
                [&days](const QDate &day, const CbrParseResult &) { days << day; });
        client.fetch(QDate(2024, 3, 4));
        // Waiting for the first request makes sure the second fetch replaces one that is already
        // on the wire.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 10000);
        client.fetch(QDate(2024, 3, 5));
        QTRY_COMPARE_WITH_TIMEOUT(days.size(), 1, 10000);
        // A short wait lets a late signal for the abandoned day show up, should one be sent.
        QTest::qWait(50);
        QCOMPARE(days, QList<QDate>{QDate(2024, 3, 5)});
        // Two busyChanged signals, on and then off, show that the replacement did not end and
        // restart the busy state.
        QCOMPARE(busy.size(), 2); // one busy period
    }

    // Rates land in the first row carrying exactly the code; nothing else changes.
    void refreshTable()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        // Eight rows: one differs from USD only in case and one repeats it, so the matching rules
        // can be seen.
        QCOMPARE(
            t.db().execute(QStringLiteral(
                "INSERT INTO `orv_valuta` (`valuta_code`,`valuta_buy`,`valuta_sale`,`valuta_HTML`) VALUES "
                "('usd',1,1,'$'),('USD',2,3,'&#36;'),('USD',5,5,NULL),('GBP',1,1,''),('EUR',4,4,''),"
                "('JPY',1,1,''),('KRW',1,1,''),('UZS',1,1,'')")),
            8);
        CurrencyStore store(t.db());
        QVERIFY(store.load());
        // XYZ and Usd match no row exactly and are counted neither as updated nor as failed. The
        // five updates are the first USD row, GBP, JPY, KRW and UZS.
        const CurrencyStore::RefreshResult r = store.refreshFromRates(
            {{"USD", 92.51}, {"GBP", 117.2}, {"XYZ", 3}, {"JPY", 61.23 / 100}, {"Usd", 7},
             {"KRW", 65.1023 / 1000}, {"UZS", 72.391 / 10000}});
        QCOMPARE(r.updated, 5);
        QCOMPARE(r.failed, 0);

        QStringList got;
        for (const CurrencyRow &row : store.rows())
            got << row.valuta_code + QLatin1Char(' ') + row.valuta_buy + QLatin1Char(' ') + row.valuta_sale;
        // The lowercase usd row, the second USD row and EUR keep their values. Values read back
        // with eight decimals.
        QCOMPARE(got, (QStringList{"usd 1.00000000 1.00000000", "USD 92.51000000 92.51000000", "USD 5.00000000 5.00000000",
                                   "GBP 117.20000000 117.20000000", "EUR 4.00000000 4.00000000", "JPY 0.61230000 0.61230000",
                                   // quoted per 1 000 and 10 000 units: every digit of the quote stays
                                   "KRW 0.06510230 0.06510230", "UZS 0.00723910 0.00723910"}));
        // The updated USD row keeps its HTML sign.
        QCOMPARE(store.row(1).valuta_HTML, QStringLiteral("&#36;"));
    }

    // An edit or a delete of a row another workstation changed meanwhile overwrites nothing.
    void editConflict()
    {
        TestDatabase t;
        REQUIRE_DB(t);
        // The recorder must catch no messages; a conflict is reported through the result only.
        ServiceRecorder recorder;
        CurrencyStore store(t.db());
        QVERIFY(store.load());
        // The table starts empty, which the single-row queries below and the final count of 0 rely
        // on. A failed add gives 0 and fails the check.
        const int recNo = store.add({"CHF", 101.1234, 102.5, "&#8355;"}).valueOr(0);
        QVERIFY(recNo > 0);
        QCOMPARE(store.row(store.rowOfRecNo(recNo)).valuta_buy, QStringLiteral("101.12340000"));

        // A second connection changes the sale price after the store has loaded the row.
        auto other = t.secondConnection();
        QCOMPARE(
            other->execute(
                QStringLiteral("UPDATE `orv_valuta` SET `valuta_sale`=110 WHERE `rec_no`=%1").arg(recNo)),
            1);
        // Both the edit and the delete find that the row no longer matches what was loaded, and
        // they write nothing, so the other connection's 110 stays.
        QCOMPARE(store.edit(store.rowOfRecNo(recNo), {"CHF", 1, 1, ""}).status(), StoreStatus::Conflict);
        const StoreResult<> removed = store.remove(store.rowOfRecNo(recNo));
        QCOMPARE(removed.status(), StoreStatus::Conflict);
        QCOMPARE(removed.errorText(), RowEditor::conflictText());
        QVERIFY(recorder.messages.isEmpty());
        QCOMPARE(t.db()
                     .scalar(QStringLiteral(
                         "SELECT CONCAT_WS(' ',`valuta_buy`,`valuta_sale`,`valuta_HTML`) FROM `orv_valuta`"))
                     .toString(),
                 QStringLiteral("101.12340000 110.00000000 &#8355;"));

        // After reloading, the store holds the current row, and both changes go through.
        QVERIFY(store.load());
        QVERIFY(store.edit(store.rowOfRecNo(recNo), {"CHF", 1, 2, "Fr"}).ok());
        QCOMPARE(t.db()
                     .scalar(QStringLiteral(
                         "SELECT CONCAT_WS(' ',`valuta_buy`,`valuta_sale`,`valuta_HTML`) FROM `orv_valuta`"))
                     .toString(),
                 QStringLiteral("1.00000000 2.00000000 Fr"));
        QVERIFY(store.remove(store.rowOfRecNo(recNo)).ok());
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT COUNT(*) FROM `orv_valuta`")).toInt(), 0);
    }

    void isoCodes()
    {
        const QStringList &codes = CurrencyStore::isoCodes();
        // 181 distinct codes, sorted from AED to ZWL.
        QCOMPARE(codes.size(), 181);
        QCOMPARE(codes.first(), QStringLiteral("AED"));
        QCOMPARE(codes.last(), QStringLiteral("ZWL"));
        QStringList sorted = codes;
        sorted.sort();
        QCOMPARE(codes, sorted);
        QCOMPARE(QSet<QString>(codes.begin(), codes.end()).size(), 181);
    }
};

QTEST_GUILESS_MAIN(TestCbrRates)
#include "tst_cbrrates.moc"
