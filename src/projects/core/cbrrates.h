#pragma once

#include <QDate>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// One currency of the central bank's daily answer: rubles for one unit of the currency.
struct CbrRate
{
    QString code;
    double rate = 0;

    bool operator==(const CbrRate &) const = default;
};

// The central bank's XML_daily answer turned into rates, in document order; error is set (and
// rates empty) when the bytes are not an XML document.
struct CbrParseResult
{
    QList<CbrRate> rates;
    // Codes whose rate or unit count is not a number above zero, in document order: left out of
    // rates, named to the user.
    QStringList skipped;
    QString error;
    QDate date; // the day the answer gives its rates for (its `Date`); invalid when it names none

    bool ok() const { return error.isEmpty(); }
};

// Decodes the bytes from the encoding their XML declaration names (UTF-8 when none) and reads
// every `Valute` under the root. The service quotes some currencies per 10 or 100 units
// (`Nominal`); the rate returned is always per one unit. A currency whose value is not a number
// above zero is left out and listed in skipped.
CbrParseResult parseCbrDaily(const QByteArray &body);

// The rate of a code in a parsed answer (the last one when the answer repeats it).
std::optional<double> cbrRateFor(const QList<CbrRate> &rates, const QString &code);

// Fetches the central bank's daily rates for a day without blocking: the answer comes back
// through finished(). A new fetch while one is running replaces it; the replaced one reports
// nothing.
class CbrRatesClient final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CbrRatesClient)

public:
    explicit CbrRatesClient(QObject *parent = nullptr);
    ~CbrRatesClient() override;

    // The service's address from the setting "cbr/url", "http://www.cbr.ru" when not set.
    static QUrl defaultBaseUrl();
    // <base>/scripts/XML_daily.asp?date_req=dd.MM.yyyy
    static QUrl requestUrl(const QUrl &base, const QDate &day);

    QUrl baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QUrl &url) { m_baseUrl = url; }
    int transferTimeout() const { return m_timeoutMs; }
    void setTransferTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    bool isBusy() const { return m_reply != nullptr; }
    QDate busyDay() const { return m_day; }

    // Starts the request for the day; false (and nothing sent) when the day is not valid.
    bool fetch(const QDate &day);
    // Drops a running request; it reports nothing.
    void cancel();

    static constexpr int DefaultTimeoutMs = 15000;

Q_SIGNALS:
    void busyChanged(bool busy);
    // The answer for the requested day: its error is empty on success; otherwise it holds a text
    // for the user and no rates.
    void finished(const QDate &day, const CbrParseResult &answer);

private:
    void onFinished(QNetworkReply *reply);

    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QDate m_day;
    QUrl m_baseUrl;
    int m_timeoutMs = DefaultTimeoutMs;
};
