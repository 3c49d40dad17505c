#pragma once

#include "characteristics.h"
#include "listspec.h"
#include "roweditor.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TfrmUniversal;
struct HardwareFields;

// The statements of the catalogue window: the item list, item writes, characteristics, moves,
// deletes and certificates.

struct HardwareListFilter
{
    QString search;
    bool selectedCategory = true;
    int category = 0;
    QString developer;
};

// The catalogue's list: its columns, and the row of a list record.
ListSpec hardwareListSpec();
// The list's keys in its order (the list's ORDER BY, or none): a long list shows at once and reads
// its rows by screen (ListSpec::rows).
SqlStatement hardwareKeysQuery(const HardwareListFilter &filter, const QString &order = {});

struct HardwareRow
{
    int rec_no = 0;
    int kind = 0;
    QString article, name, details, comment, developer, valuta;
    QString price, pricebuy, discount; // exact DECIMAL text, empty when NULL
    int nds = 0;
    QDate lastupdate;
    QString imagepath, thumbpath, file;
};
HardwareRow hardwareRowFrom(const ListRecord &record);
[[nodiscard]] StoreResult<HardwareRow> hardwareRow(TfrmUniversal &db, int recNo);

// Manufacturers for the filters (the catalogue's and the project pane's), blanks left out.
[[nodiscard]] StoreResult<QStringList> hardwareDevelopers(TfrmUniversal &db);

// Characteristic rows of an item.
[[nodiscard]] StoreResult<QList<Characteristic>> loadCharacteristics(TfrmUniversal &db, int item);
// Writes the rows: an existing row of the same name takes the value, a named new one is inserted.
// Every row is tried; the first failure is the result.
[[nodiscard]] StoreResult<> saveCharacteristics(TfrmUniversal &db, int item, const QList<Characteristic> &rows);
// Deletes the stored rows whose names the dialog no longer has.
[[nodiscard]] StoreResult<> deleteMissingCharacteristics(TfrmUniversal &db, int item, const QList<Characteristic> &rows);

// Inserts a new item with every field of its dialog and the stored pictures it takes over (a copy's);
// answers its key.
[[nodiscard]] StoreResult<int> insertHardware(TfrmUniversal &db, int kind, const HardwareFields &fields,
                                              const QString &imagepath = {}, const QString &thumbpath = {});
// Updates the item, comparing every column with the values read before the dialog opened, so
// that an item changed on another workstation is not overwritten. The date of the last change is
// today's unless the dialog's date was changed.
[[nodiscard]] StoreResult<> updateHardware(TfrmUniversal &db, const HardwareRow &before, int kind, const HardwareFields &fields);
[[nodiscard]] StoreResult<> setHardwarePictures(TfrmUniversal &db, int recNo, const QString &imagepath, const QString &thumbpath);

// An item as its dialog returns it. A changed picture comes as the two prepared files (image and
// thumbnail); both empty remove the picture.
struct HardwareSave
{
    int kind = 0;
    const HardwareFields *fields = nullptr;
    QList<Characteristic> characteristics;
    bool pictureChanged = false;
    QString imageFile, thumbFile;
    // The stored picture a new item takes over while its picture was not changed (a copy's).
    QString imagepath, thumbpath;
    // The article is the code the dialog generated: when another workstation has stored it
    // meanwhile, the new item takes the next free one.
    bool articleGenerated = false;
};
// Stores a new item (before empty) or the changes of one, with its characteristics and picture,
// in one transaction: a failure at any step leaves the database as it was; a save that lost a
// conflict to another writer is made once more on what that one stored. A new item's key goes to
// *recNo.
[[nodiscard]] StoreResult<> saveHardwareItem(TfrmUniversal &db, const std::optional<HardwareRow> &before, const HardwareSave &item,
                          int *recNo = nullptr);
// The texts the item dialog offers while typing: every article, name or developer of the
// catalogue once, empty ones left out.
enum class HardwareText { Article, Name, Developer };
[[nodiscard]] StoreResult<QStringList> readHardwareTexts(TfrmUniversal &db, HardwareText column);

// The item commands, one item at a time; the first failure is the result.
[[nodiscard]] StoreResult<> deleteHardware(TfrmUniversal &db, const QList<int> &recNos);
// Moves items to another category; how many were moved.
[[nodiscard]] StoreResult<int> moveHardware(TfrmUniversal &db, const QList<int> &recNos, int category);
[[nodiscard]] StoreResult<> setHardwareFile(TfrmUniversal &db, const QList<int> &recNos, const QString &file);
