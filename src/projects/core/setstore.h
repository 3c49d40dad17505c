#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include "storeresult.h"

class TfrmUniversal;

// Equipment sets ("наборы"): named lists of lines kept apart from any project, made from a
// project's lines and brought into other projects. Sets are copied by the server.

struct SystemRow
{
    int rec_no = 0;
    QString name;
    // The set's technical parameters, carried but not shown.
    QString construction, kind, voltage, current, protection, entries, voltage_secondary, strength;
};

struct SystemLine
{
    int rec_no = 0;
    QString article, name, developer, file;
    QVariant price; // exact DECIMAL text; NULL when empty
    QVariant count;
};

[[nodiscard]] StoreResult<QList<SystemRow>> readSystems(TfrmUniversal &db);
[[nodiscard]] StoreResult<QList<SystemLine>> readSystemLines(TfrmUniversal &db, int systemNo);

// "Добавить с наименованием:": a new set of this name with the project's lines, both or neither;
// its key. A name already used is Refused (systemNameUsedText()); it counts as used only when it
// is stored exactly so (letter case counts).
[[nodiscard]] StoreResult<int> exportToNewSystem(TfrmUniversal &db, int projectNo, const QString &name);
QString systemNameUsedText();
// "Добавить к существующему набору": the project's lines added to the set's own.
[[nodiscard]] StoreResult<> exportToSystem(TfrmUniversal &db, int projectNo, int systemNo);

// The set and its lines.
[[nodiscard]] StoreResult<> deleteSystem(TfrmUniversal &db, int systemNo);
[[nodiscard]] StoreResult<> deleteSystemLine(TfrmUniversal &db, int lineRecNo);

// Brings a set into a project: its lines after the project's own (ordering values following the
// largest there), with count, price, currency and the other columns a set keeps, no discounts.
// How many lines were added.
[[nodiscard]] StoreResult<int> importSystem(TfrmUniversal &db, int systemNo, int projectNo);
