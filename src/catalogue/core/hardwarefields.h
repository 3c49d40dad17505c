#pragma once

#include <QDate>
#include <QString>

// The main data of a catalogue item as the item dialog shows and returns it. An invalid
// lastupdate is an empty date.
struct HardwareFields
{
    QString article;
    QString name;
    QString developer;
    QString details;
    QString comment;
    QString valuta;
    double price = 0;
    double pricebuy = 0;
    double discount = 0;
    double nds = 0;
    QDate lastupdate;

    bool operator==(const HardwareFields &) const = default;
};
