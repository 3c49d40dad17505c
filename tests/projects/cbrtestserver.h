/*
 * Serves a fake daily rate service over plain HTTP on a loopback port picked by the system. Each
 * connection feeds onReadyRead, which buffers bytes on the socket until the headers end, records
 * the request target in requests, and answers with handler when set or defaultReply otherwise.
 * Tests may replace ratesForDay or handler before a fetch and read requests or requestsFor
 * afterwards. Each connection is answered once and then closed.
 */
#pragma once

#include <QByteArray>
#include <QDate>
#include <QHostAddress>
#include <QList>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

// A small HTTP server on the loopback standing in for the central bank's rate service. By default
// it answers the service's path with a redirect to another path on the same host, which serves
// the day's rates in Windows-1251 as the real service does. Every request target is recorded.
class CbrTestServer
{
public:
    struct Reply
    {
        // Status and reason form the status line. A non-empty location becomes a Location header,
        // and the body is sent with its length.
        int status = 200;
        QByteArray reason = "OK";
        QByteArray location;
        QByteArray body;
        bool hang = false; // never answers
    };

    // The rates served for a day; the default gives every day USD 92,5100 and EUR 100,2000.
    std::function<QPair<QString, QString>(const QDate &)> ratesForDay = [](const QDate &) {
        return qMakePair(QStringLiteral("92,5100"), QStringLiteral("100,2000"));
    };
    // Replaces the default answers when set.
    std::function<Reply(const QByteArray &target)> handler;
    // Request targets in arrival order, path and query as sent, for example
    // /scripts/XML_daily.asp?date_req=05.03.2024.
    QList<QByteArray> requests;

    CbrTestServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Parented to the server so that each socket is deleted with it, even when a test
                // ends while a connection is still open.
                socket->setParent(&m_server);
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { onReadyRead(socket); });
            }
        });
        // Port 0 lets the system pick a free port; baseUrl reads it back through serverPort.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return m_server.isListening(); }
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    int requestsFor(const QDate &day) const
    {
        // Counts only the service's own path with that day in dd.MM.yyyy form, so redirected
        // requests for the same day are not counted a second time.
        const QByteArray key = "date_req=" + day.toString(QStringLiteral("dd.MM.yyyy")).toLatin1();
        int n = 0;
        for (const QByteArray &r : requests)
            n += r.startsWith("/scripts/XML_daily.asp") && r.contains(key) ? 1 : 0;
        return n;
    }

    static QByteArray dailyXml(const QString &usd, const QString &eur)
    {
        // The Date attribute is fixed whatever day was asked for. Only the USD and EUR values
        // vary, and the JPY entry is quoted per 100 units.
        const QString xml =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                           "<ValCurs Date=\"05.03.2024\" name=\"Foreign Currency Market\">"
                           "<Valute ID=\"R01235\"><NumCode>840</NumCode><CharCode>USD</CharCode>"
                           "<Nominal>1</Nominal><Name>Доллар США</Name><Value>%1</Value></Valute>"
                           "<Valute ID=\"R01239\"><NumCode>978</NumCode><CharCode>EUR</CharCode>"
                           "<Nominal>1</Nominal><Name>Евро</Name><Value>%2</Value></Valute>"
                           "<Valute ID=\"R01035\"><NumCode>826</NumCode><CharCode>GBP</CharCode>"
                           "<Nominal>1</Nominal><Name>Фунт стерлингов Соединенного королевства</Name>"
                           "<Value>117,2000</Value></Valute>"
                           "<Valute ID=\"R01820\"><NumCode>392</NumCode><CharCode>JPY</CharCode>"
                           "<Nominal>100</Nominal><Name>Японских иен</Name><Value>61,2300</Value></Valute>"
                           "</ValCurs>")
                .arg(usd, eur);
        // Encoded as the declaration says, so a client that reads the bytes in another encoding
        // gets the Cyrillic names wrong.
        QStringEncoder encoder("windows-1251");
        return encoder.encode(xml);
    }

private:
    Reply defaultReply(const QByteArray &target) const
    {
        Reply r;
        const qsizetype q = target.indexOf('?');
        // The query is carried into the redirect as it is, so the date still reaches the second
        // request.
        const QByteArray query = q < 0 ? QByteArray() : target.mid(q + 1);
        if (target.startsWith("/scripts/XML_daily.asp")) {
            r.status = 302;
            r.reason = "Found";
            r.location = "/archive/daily.xml?" + query;
        } else if (target.startsWith("/archive/daily.xml")) {
            // A missing or unparsable date gives an invalid QDate, which ratesForDay still
            // receives.
            const QDate day = QDate::fromString(
                QUrlQuery(QString::fromLatin1(query)).queryItemValue(QStringLiteral("date_req")),
                QStringLiteral("dd.MM.yyyy"));
            const auto rates = ratesForDay(day);
            r.body = dailyXml(rates.first, rates.second);
        } else {
            r.status = 404;
            r.reason = "Not Found";
        }
        return r;
    }

    void onReadyRead(QTcpSocket *socket)
    {
        // Bytes are kept in a dynamic property of the socket, so a request split over several
        // reads is joined before it is looked at.
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        socket->setProperty("buffer", buffer);
        // Only the end of the headers is awaited; any request body is ignored.
        if (!buffer.contains("\r\n\r\n"))
            return;
        // The target is the second space-separated word of the request line, so "GET
        // /archive/daily.xml?date_req=05.03.2024 HTTP/1.1" gives the path with its query.
        const QByteArray target = buffer.left(buffer.indexOf("\r\n")).split(' ').value(1);
        socket->setProperty("buffer", QByteArray());
        requests << target;
        const Reply r = handler ? handler(target) : defaultReply(target);
        // A hung reply writes nothing and leaves the connection open, so the client sees no answer
        // until its own timeout.
        if (r.hang)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + r.reason + "\r\n";
        if (!r.location.isEmpty())
            head += "Location: " + r.location + "\r\n";
        // Every reply, error pages included, declares an XML body and closes the connection after
        // it.
        head += "Content-Type: application/xml\r\nContent-Length: " + QByteArray::number(r.body.size()) +
                "\r\nConnection: close\r\n\r\n";
        socket->write(head + r.body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
};
