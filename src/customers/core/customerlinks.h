#pragma once

#include <QString>
#include <QUrl>

// The web addresses the customer window opens: the map search of a customer's address and the
// customer's own web site.

// The map service's search page unless the per-user setting customers/mapUrl names another.
QString defaultMapService();
QString mapService();
// The service's search page with the query key `text` := town + ", " + address, the value
// percent-encoded so that no character of the address changes the request.
QUrl mapSearchUrl(const QString &service, const QString &town, const QString &address);
// The customer's web site as an http or https address ("www.example.ru" is taken as http); an
// empty address for anything else, which is never handed to the desktop.
QUrl websiteUrl(const QString &web);
