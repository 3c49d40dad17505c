#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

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

[[nodiscard]] std::optional<QList<SystemRow>> readSystems(TfrmUniversal &db);
[[nodiscard]] std::optional<QList<SystemLine>> readSystemLines(TfrmUniversal &db, int systemNo);

// "Добавить с наименованием:": a new set of this name with the project's lines, both or neither.
struct NewSystem
{
    enum class Result { Made, NameUsed, Failed };
    Result result = Result::Failed;
    int rec_no = 0;
    QString error;
};
// A name counts as used only when it is stored exactly so (letter case counts).
[[nodiscard]] NewSystem exportToNewSystem(TfrmUniversal &db, int projectNo, const QString &name);
// "Добавить к существующему набору": the project's lines added to the set's own. Empty when done,
// otherwise the server's error.
[[nodiscard]] QString exportToSystem(TfrmUniversal &db, int projectNo, int systemNo);

// The set and its lines; empty when done, otherwise the error.
[[nodiscard]] QString deleteSystem(TfrmUniversal &db, int systemNo);
[[nodiscard]] QString deleteSystemLine(TfrmUniversal &db, int lineRecNo);

// Brings a set into a project: its lines after the project's own (ordering values following the
// largest there), with count, price, currency and the other columns a set keeps, no discounts.
// How many lines were added, or nothing (error set).
[[nodiscard]] std::optional<int> importSystem(TfrmUniversal &db, int systemNo, int projectNo, QString *error = nullptr);
