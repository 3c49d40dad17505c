#pragma once

#include "decimal.h"
#include "pricing.h"
#include "storeresult.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <future>

class QSqlQuery;
class QSqlRecord;
class TfrmUniversal;

// Versions of an offer: what a generated document was made from (its header figures and its lines,
// kept with the document's row), the same taken from the project as it is now, the comparison of
// two versions, and putting a version's lines back into the project.

// A line as the document printed it. Stored values are kept as the server's exact text (empty for
// NULL), the printed figures as computed for the document.
struct VersionLine
{
    int pos = 0;       // the line's number in the document, from 1
    int lineRecNo = 0; // the project's line it was read from; 0 in a stored version
    QVariant systemNo, orderby;
    QString article, name, developer, comment, kinddesc;
    QString modules, count, price, valuta, buydiscount, salediscount;
    Decimal price2, finalprice, total;
};

struct VersionHeader
{
    QString valuta = QStringLiteral("RUB"); // the document's currency
    Decimal cursUSD, cursEUR, koef;
    bool roundPrice = false;
    Decimal totalSale, totalPurchase; // the lines' totals in the document's currency
    QString paymentHow, deliveryPeriod, deliveryHow, customer, customerJur;
};

struct OfferVersion
{
    int fileRecNo = 0; // the document's row; 0 for the project as it is now
    int projectNo = 0;
    QDateTime madeAt;
    QString madeBy;
    VersionHeader header;
    QList<VersionLine> lines;
    // The lines as writeVersion stores them, packed in the background while the document's files
    // are exported (packLinesAhead); writeVersion packs them itself when there is none.
    std::shared_future<QByteArray> packedLines;
};

// The project as a document made now with these options would print it: two statements whatever
// the number of lines. A project that is gone is a conflict.
[[nodiscard]] StoreResult<OfferVersion> readCurrentVersion(TfrmUniversal &db, int projectNo, const PricingOptions &options);

// The same built from rows the caller has read anyway (the document's own datasets), so that the
// document and its version come from one read: start with the options, take the project's texts
// from its row and each line from its row (columns found once by name), then finish with the
// figures the document printed for the lines, in their order.
struct VersionLineColumns
{
    std::array<int, 14> index{}; // rec_no, then the stored columns a version keeps; -1 when absent
    static VersionLineColumns of(const QSqlRecord &record);
};
OfferVersion versionStart(int projectNo, const PricingOptions &options);
void takeVersionTexts(VersionHeader &header, const QSqlQuery &projectRow);
// cells: the row's values by the record's column index, the columns' ones read at least.
VersionLine versionLineFrom(const QVariant *cells, const VersionLineColumns &columns, int pos);
void finishVersion(OfferVersion &version, const QList<LineValues> &printed);
// Starts packing the finished version's lines on another thread; its lines must not change after.
void packLinesAhead(OfferVersion &version);

// Stores the version with the document's row fileRecNo; runs inside the caller's transaction.
// The lines go packed into the version's row, so the round trips do not grow with their number.
[[nodiscard]] StoreResult<> writeVersion(TfrmUniversal &db, int fileRecNo, const OfferVersion &version);
// The same version for another file of the same document (another format), copied by the server.
[[nodiscard]] StoreResult<> copyVersion(TfrmUniversal &db, int fromFileRecNo, int toFileRecNo);

// The version stored with a document; a conflict when the document or its version is gone.
[[nodiscard]] StoreResult<OfferVersion> readVersion(TfrmUniversal &db, int fileRecNo);

// The comparison of an older version with a newer one.
enum class LineField { Name, Comment, Count, Price, Valuta, SaleDiscount, BuyDiscount, Price2, FinalPrice, Total };
QString lineFieldTitle(LineField field);
QString lineFieldText(const VersionLine &line, LineField field);
QList<LineField> comparedLineFields();

struct LineDiff
{
    enum Kind { Same, Added, Removed, Changed };
    Kind kind = Same;
    int before = -1, after = -1; // indexes into the versions' lines; -1 for none
    QList<LineField> changed;    // Changed: the fields that differ, in comparedLineFields() order
};

struct FieldChange
{
    QString title, before, after;
    bool operator==(const FieldChange &) const = default;
};

struct VersionComparison
{
    QList<LineDiff> rows; // in the newer version's order, a removed line after the one it followed
    QList<FieldChange> header;
    Decimal totalBefore, totalAfter;
    QString valutaBefore, valutaAfter;
    int added = 0, removed = 0, changed = 0;
    Decimal difference() const { return totalAfter - totalBefore; }
    bool linesEqual() const { return added == 0 && removed == 0 && changed == 0; }
};

VersionComparison compareVersions(const OfferVersion &before, const OfferVersion &after);

// Replaces the project's lines with the version's, in one transaction with an audit entry:
// lines paired with the version's (as the comparison pairs them) are updated in place and keep
// what the version does not hold (characteristics, picture), the others are deleted or added.
// current is the project as read when the user was asked: when its lines changed since, nothing
// is written and the result is a conflict. auditText names the version in the log.
[[nodiscard]] StoreResult<> restoreVersionLines(TfrmUniversal &db, const OfferVersion &current, const OfferVersion &version,
                                                const QString &auditText);

// A number as the user reads it: grouped, in the workstation's format, with the given decimals
// (the stored ones when decimals < 0); the text itself when it is no number.
QString versionNumberText(const QString &exact, int decimals = -1);
QString versionMoneyText(const Decimal &value);
