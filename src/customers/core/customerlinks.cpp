/*
 * Builds outgoing URLs: a map search on a configurable service address, and a website link from a
 * free-text web field.
 */
#include "customerlinks.h"

#include <QSettings>

QString defaultMapService()
{
    return QStringLiteral("https://maps.yandex.ru/");
}

QString mapService()
{
    // A blank or whitespace-only setting falls back to the built-in default service.
    const QString service = QSettings().value(QStringLiteral("customers/mapUrl")).toString().trimmed();
    return service.isEmpty() ? defaultMapService() : service;
}

QUrl mapSearchUrl(const QString &service, const QString &town, const QString &address)
{
    QByteArray url = service.trimmed().toUtf8();
    if (!url.contains('?') && !url.endsWith('/') && QUrl(service).path().isEmpty())
        url += '/';
    url += url.contains('?') ? "&text=" : "?text=";
    // Town and address are joined with ", " and percent-encoded as UTF-8. StrictMode turns a
    // malformed service into an invalid QUrl.
    url += QUrl::toPercentEncoding(town + QStringLiteral(", ") + address);
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}

QUrl websiteUrl(const QString &web)
{
    const QString text = web.trimmed();
    if (text.isEmpty())
        return {};
    const bool hasScheme = text.contains(QStringLiteral("://"));
    const QUrl url(hasScheme ? text : QStringLiteral("http://") + text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
        return {};
    return url;
}
