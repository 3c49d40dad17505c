#include "numbering.h"

#include "frmuniversal.h"

#include <QSqlQuery>

#include <algorithm>

StoreResult<int> claimNumber(TfrmUniversal &db, const QString &series, int atLeast)
{
    // Read, then move the series from that value to the next only if it still holds it: whoever
    // moved it first (on this server, or on another node, whose change wins certification) makes
    // the other's UPDATE match nothing, and that one reads again. No session value is trusted:
    // a cluster node that repeats a statement after losing a conflict may leave one behind.
    const QVariantMap key{{QStringLiteral("series"), series}};
    for (int attempt = 0; attempt < 100; ++attempt) {
        QSqlQuery q;
        if (!db.exec(q, QStringLiteral("SELECT `value` FROM `orv_numbers` WHERE `series`=:series"), key))
            return StoreError::fromDb(db);
        if (!q.next()) {
            // The series' first number: the row is made (once, whoever makes it) and read again.
            if (db.execute(QStringLiteral("INSERT IGNORE INTO `orv_numbers` (`series`,`value`) VALUES (:series, :value)"),
                           {{QStringLiteral("series"), series}, {QStringLiteral("value"), atLeast - 1}}) < 0 &&
                db.lastNativeError() != TfrmUniversal::ER_LOCK_DEADLOCK)
                return StoreError::fromDb(db);
            continue;
        }
        const int last = q.value(0).toInt();
        const int next = std::max(last + 1, atLeast);
        const int moved = db.execute(QStringLiteral("UPDATE `orv_numbers` SET `value`=:next WHERE `series`=:series AND `value`=:last"),
                                     {{QStringLiteral("series"), series}, {QStringLiteral("next"), next},
                                      {QStringLiteral("last"), last}});
        if (moved == 1)
            return next;
        if (moved < 0 && db.lastNativeError() != TfrmUniversal::ER_LOCK_DEADLOCK)
            return StoreError::fromDb(db);
    }
    return StoreError::failed(QStringLiteral("Номер не получен: другие рабочие места занимают номера этого ряда."));
}
