#pragma once

#include "priceimport.h"
#include "storeresult.h"
#include "templatestore.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class TfrmUniversal;

// Writing the preview of a price list into the catalogue: updating prices by article code in
// batches, adding and updating items of a category, the catalogue's current prices for the
// preview, the categories named by a column and the audit entry.

// "SELECT * FROM `orv_templates` ORDER BY `parent`,`name`;": the import's category tree.
[[nodiscard]] QString importCategoriesQuery();
[[nodiscard]] StoreResult<QList<Category>> readImportCategories(TfrmUniversal &db);

// Finds a category by its exact name, or by a path of names "Parent/Child" read from the end
// (as much of the path as is given must match). Nothing when none or several match.
class CategoryResolver
{
public:
    explicit CategoryResolver(QList<Category> categories);
    std::optional<int> find(const QString &nameOrPath) const;

private:
    QList<Category> m_categories;
    QHash<int, int> m_index; // rec_no → position
};

// The statement that updates one row's items by article code: the mapped fields and the update
// date (the mapped one, otherwise today).
QString articleUpdateStatement(TfrmUniversal &db, const PreviewRow &row, const ImportSettings &settings);

// Fills catalogueItems and the price range of every row from the catalogue (articles compared as
// the server compares them). False when the catalogue could not be read.
[[nodiscard]] bool lookupCataloguePrices(TfrmUniversal &db, QList<PreviewRow> &rows, const std::function<bool()> &keepGoing = {});

struct SaveHooks
{
    std::function<void(const QString &)> status; // progress text for the panel
    std::function<bool()> keepGoing;            // lets pending events run; false stops saving
};

// The audit entry of a save: the file's name and the rows read. It is written in the transaction
// of each batch with the items stored so far, so that a save that breaks off (a lost server)
// leaves the entry of what its committed batches stored. Without a name nothing is logged.
struct ImportAudit
{
    QString fileName;
    int rowsRead = 0;
};

// A row the server refused; it is left out and not tried again.
struct RowFailure
{
    int sheetRow = 0;
    QString article;
    QString error;
};

struct SaveResult
{
    int changed = 0;    // by article: items updated
    int notFound = 0;   // by article: rows whose article no item has
    int added = 0;      // into a category
    int updated = 0;    // into a category
    int noCategory = 0; // category in a column: rows whose category was not found
    QList<RowFailure> failures;
    bool stopped = false; // the user stopped; what was committed before stays
    std::optional<StoreError> error; // the save broke off (the link, a deadlock); committed batches stay
    QString logError;     // the audit entry could not be written: the message for the user

    int total() const { return changed + added + updated; }
};

// Updates by article code, up to 500 rows a batch, each batch one transaction: through a
// temporary table and one UPDATE … JOIN, or where that cannot be (no right to make the table,
// rows sharing an article, a value the server refuses) each row's statement, all sent in one
// round trip. A refused row is left out of its batch; nothing of it stays.
// Errors and refused rows are worded for the user (failuretext.h).
[[nodiscard]] SaveResult saveByArticle(TfrmUniversal &db, const QList<PreviewRow> &rows, const ImportSettings &settings,
                                       const SaveHooks &hooks = {}, const ImportAudit &audit = {});
// Adds or updates each row's item in the category (or, with category 0, in the category its row
// names), matched by article code within that category; 500 rows a transaction.
[[nodiscard]] SaveResult saveIntoCategory(TfrmUniversal &db, const QList<PreviewRow> &rows, const ImportSettings &settings,
                                          int category, const SaveHooks &hooks = {}, const ImportAudit &audit = {});

// The closing messages.
[[nodiscard]] QString articleSaveMessage(const SaveResult &result);
[[nodiscard]] QString categorySaveMessage(const SaveResult &result, bool categoryFromColumn);
// The error shown for refused rows: the headline, then the rows.
[[nodiscard]] QString rowFailuresMessage(const QString &headline, const QList<RowFailure> &failures);

// One audit entry per import: table "hardware", the file name, rows read and rows changed. Empty
// when written, otherwise the message for the user. The saves write it themselves (ImportAudit).
[[nodiscard]] StoreResult<> writeImportLog(TfrmUniversal &db, const QString &fileName, int rowsRead, int rowsChanged);
