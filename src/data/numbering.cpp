#include "numbering.h"

#include "frmuniversal.h"

std::optional<int> claimNumber(TfrmUniversal &db, const QString &series, int atLeast)
{
    // LAST_INSERT_ID(expr) hands the value written back to this connection alone, so a claim
    // made on another connection in between cannot be taken for ours.
    const QString claim = QStringLiteral("INSERT INTO `orv_numbers` (`series`,`value`) VALUES (:series, LAST_INSERT_ID(:least)) "
                                         "ON DUPLICATE KEY UPDATE `value`=LAST_INSERT_ID(GREATEST(`value`+1, :least))");
    const QVariantMap binds{{QStringLiteral("series"), series}, {QStringLiteral("least"), atLeast}};
    // A claim that lost to another node's changed nothing: it is tried again (the connection has
    // already repeated it once) while many workstations claim from the same series.
    int rows = -1;
    for (int attempt = 0; attempt < 5 && rows < 0; ++attempt) {
        rows = db.execute(claim, binds);
        if (rows < 0 && db.lastNativeError() != TfrmUniversal::ER_LOCK_DEADLOCK)
            break;
    }
    if (rows < 0)
        return std::nullopt;
    const QVariant claimed = db.scalar(QStringLiteral("SELECT LAST_INSERT_ID()"));
    if (!claimed.isValid())
        return std::nullopt;
    return claimed.toInt();
}
