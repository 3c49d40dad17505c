/*
 * Fetches one day's currency rates from the central bank's XML daily service and turns the answer
 * into the rate of one unit of each currency. parseCbrDaily decodes the bytes, walks each Valute
 * element and divides Value by Nominal. Rows without usable numbers are listed as skipped, and a
 * reading error voids the whole result. CbrRatesClient holds at most one reply in m_reply: fetch
 * replaces a running one and cancel drops it. onFinished ignores any reply that is no longer
 * current, then emits busyChanged(false) and finished with the day that was asked for.
 */
#include "cbrrates.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>
#include <QStringDecoder>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <cmath>

namespace {

// The encoding named by the XML declaration, empty when there is none.
QByteArray declaredEncoding(const QByteArray &body)
{
    // Only a declaration at the very start of the text counts, and only the encoding name is
    // captured. For example, <?xml version="1.0" encoding="windows-1251"?> yields windows-1251.
    static const QRegularExpression declaration(
        QStringLiteral(R"(^\s*<\?xml\s[^>]*?\bencoding\s*=\s*["']([A-Za-z0-9._:-]+)["'])"));
    // The declaration is ASCII in every encoding the service could use; only the start is needed.
    const QString head = QString::fromLatin1(body.left(200));
    const QRegularExpressionMatch m = declaration.match(head);
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

std::optional<QString> decode(const QByteArray &body, QString *error)
{
    // A byte-order mark outranks the declaration, since it shows how the bytes are really encoded.
    if (const auto bom = QStringConverter::encodingForData(body)) {
        QStringDecoder decoder(*bom);
        return QString(decoder.decode(body));
    }
    QByteArray name = declaredEncoding(body);
    if (name.isEmpty())
        name = QByteArrayLiteral("UTF-8");
    // XML defaults to UTF-8 when no encoding is declared. A name the decoder does not know fails
    // the parse instead of producing garbled text.
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid()) {
        *error = QStringLiteral("неизвестная кодировка ответа: ") + QString::fromLatin1(name);
        return std::nullopt;
    }
    return QString(decoder.decode(body));
}

// The service writes a decimal comma; the workstation's own number format must not matter.
std::optional<double> number(QString text)
{
    // With the comma replaced and the C locale used, "75,4321" reads as 75.4321 on any
    // workstation. Infinite and NaN values are refused just like unreadable ones.
    text = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString notXml(const QString &detail)
{
    return QStringLiteral("ответ ЦБ РФ не является документом XML (") + detail + QLatin1Char(')');
}

QString failure(const QString &detail)
{
    return QStringLiteral("Не удалось получить курсы ЦБ РФ: ") + detail;
}

} // namespace

CbrParseResult parseCbrDaily(const QByteArray &body)
{
    CbrParseResult result;
    QString error;
    const std::optional<QString> text = decode(body, &error);
    if (!text) {
        result.error = failure(error);
        return result;
    }

    QXmlStreamReader xml(*text);
    if (!xml.readNextStartElement()) {
        result.error =
            failure(notXml(xml.hasError() ? xml.errorString() : QStringLiteral("нет корневого элемента")));
        return result;
    }
    // A missing or malformed Date attribute on the root leaves result.date invalid; it is not
    // reported as an error.
    result.date = QDate::fromString(xml.attributes().value(QStringLiteral("Date")).toString(), QStringLiteral("dd.MM.yyyy"));
    // Only direct children of the root are walked. Anything other than Valute is skipped whole, so
    // its inner elements are never taken for currencies.
    while (xml.readNextStartElement()) {
        if (xml.name() != u"Valute") {
            xml.skipCurrentElement();
            continue;
        }
        QString code;
        QString value;
        // When the Nominal element is missing, the rate counts as the price of one unit.
        QString nominal = QStringLiteral("1");
        while (xml.readNextStartElement()) {
            const auto name = xml.name();
            if (name == u"CharCode")
                code = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            else if (name == u"Value")
                value = xml.readElementText(QXmlStreamReader::SkipChildElements);
            else if (name == u"Nominal")
                nominal = xml.readElementText(QXmlStreamReader::SkipChildElements);
            else
                xml.skipCurrentElement();
        }
        const std::optional<double> rate = number(value);
        const std::optional<double> units = number(nominal);
        // A currency without a code cannot be looked up, so it is dropped without being listed as
        // skipped.
        if (code.isEmpty())
            continue;
        // Without a unit count above zero the rate of one unit cannot be known; a rate of zero
        // would turn every price into nothing.
        if (!rate || *rate <= 0 || !units || *units <= 0) {
            result.skipped.append(code);
            continue;
        }
        // For example, Value "52,1234" with Nominal "10" stores 5.21234.
        result.rates.append({code, *rate / *units});
    }
    if (xml.hasError()) {
        // A cut-off answer is not trusted in part.
        result.rates.clear();
        result.skipped.clear();
        result.error =
            failure(notXml(QStringLiteral("%1, строка %2").arg(xml.errorString()).arg(xml.lineNumber())));
    }
    return result;
}

// The last match is returned, so when a code appears twice the later entry wins; the result is
// empty when the code is absent.
std::optional<double> cbrRateFor(const QList<CbrRate> &rates, const QString &code)
{
    std::optional<double> found;
    for (const CbrRate &r : rates) {
        if (r.code == code)
            found = r.rate;
    }
    return found;
}

CbrRatesClient::CbrRatesClient(QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_baseUrl(defaultBaseUrl())
{
}

CbrRatesClient::~CbrRatesClient()
{
    // The owner may be half destroyed by now: drop the request without a word.
    blockSignals(true);
    cancel();
}

QUrl CbrRatesClient::defaultBaseUrl()
{
    // The cbr/url setting can point the client at another server.
    return QUrl(QSettings().value(QStringLiteral("cbr/url"), QStringLiteral("http://www.cbr.ru")).toString());
}

QUrl CbrRatesClient::requestUrl(const QUrl &base, const QDate &day)
{
    QUrl url = base;
    QString path = base.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/scripts/XML_daily.asp"));
    QUrlQuery query;
    // QDate::toString with a format always writes ASCII digits.
    query.addQueryItem(QStringLiteral("date_req"), day.toString(QStringLiteral("dd.MM.yyyy")));
    url.setQuery(query);
    return url;
}

bool CbrRatesClient::fetch(const QDate &day)
{
    if (!day.isValid())
        return false;
    const bool wasBusy = isBusy();
    // The old reply is disconnected before abort, so the finished signal that abort raises never
    // reaches onFinished. Replacing a request emits no busyChanged, because the client stays busy
    // throughout.
    if (wasBusy) {
        QNetworkReply *old = m_reply;
        m_reply = nullptr;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    QNetworkRequest request(requestUrl(m_baseUrl, day));
    // Redirects are followed, except those from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(m_timeoutMs);
    // onFinished reports this day with the answer, since the reply does not carry it.
    m_day = day;
    m_reply = m_network->get(request);
    QNetworkReply *reply = m_reply;
    // Capturing the reply lets onFinished tell a stale reply from the current one.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
    if (!wasBusy)
        Q_EMIT busyChanged(true);
    return true;
}

void CbrRatesClient::cancel()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    // The reply is disconnected first so the abort's finished signal is not handled as an answer.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    Q_EMIT busyChanged(false);
}

void CbrRatesClient::onFinished(QNetworkReply *reply)
{
    // deleteLater comes before the staleness check, so stale replies are freed too.
    reply->deleteLater();
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    const QDate day = m_day;

    CbrParseResult answer;
    QString &error = answer.error;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The seconds in the message are rounded up, so a 1500 ms timeout reads as 2 s.
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        // Only the transfer timeout cancels a reply this object still holds.
        error = failure(QStringLiteral("сервер %1 не ответил за %2 с")
                            .arg(m_baseUrl.host())
                            .arg((m_timeoutMs + 999) / 1000));
    } else if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        // A status outside 2xx is reported before the generic network error, so the user sees the
        // server's own status. trimmed drops the trailing space when there is no reason phrase.
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        error =
            failure(QStringLiteral("сервер ответил HTTP %1 %2").arg(status.toInt()).arg(reason).trimmed());
    } else if (reply->error() != QNetworkReply::NoError) {
        error = failure(reply->errorString());
    } else {
        answer = parseCbrDaily(reply->readAll());
    }
    // m_reply is already cleared, and busyChanged(false) goes out before finished.
    Q_EMIT busyChanged(false);
    Q_EMIT finished(day, answer);
}
