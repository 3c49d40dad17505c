#include "numbering.h"

#include "frmuniversal.h"

std::optional<int> claimNumber(TfrmUniversal &db, const QString &series, int atLeast)
{
    // LAST_INSERT_ID(expr) hands the value written back to this connection alone, so a claim
    // made on another connection in between cannot be taken for ours.
    if (db.execute(QStringLiteral("INSERT INTO `orv_numbers` (`series`,`value`) VALUES (:series, LAST_INSERT_ID(:least)) "
                                  "ON DUPLICATE KEY UPDATE `value`=LAST_INSERT_ID(GREATEST(`value`+1, :least))"),
                   {{QStringLiteral("series"), series}, {QStringLiteral("least"), atLeast}}) < 0)
        return std::nullopt;
    const QVariant claimed = db.scalar(QStringLiteral("SELECT LAST_INSERT_ID()"));
    if (!claimed.isValid())
        return std::nullopt;
    return claimed.toInt();
}
