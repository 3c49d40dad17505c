/*
 * Hands out "ORV" article codes. It reads the stored codes that begin with ORV and moves autoId
 * past each candidate already taken.
 */
#include "articlecode.h"

#include "frmuniversal.h"

#include <QSet>

QString articleCandidate(int autoId)
{
    return QStringLiteral("ORV") + QStringLiteral("%1").arg(autoId, 5, 10, QLatin1Char('0'));
}

QString nextFreeArticle(const QStringList &existing, int &autoId)
{
    // The set makes each candidate check constant time instead of a scan of the list.
    const QSet<QString> taken(existing.cbegin(), existing.cend());
    for (;;) {
        const QString candidate = articleCandidate(autoId);
        if (!taken.contains(candidate))
            return candidate;
        // The last candidate tried is ORV10000000. If that is taken, autoId becomes 10000001,
        // which passes the limit, and the function gives up.
        if (++autoId > MaxArticleAutoId)
            return {};
    }
}

StoreResult<QStringList> readGeneratedArticles(TfrmUniversal &db)
{
    QSqlQuery query;
    if (!db.exec(query, QStringLiteral("SELECT `article` FROM `orv_hardware` WHERE `article` LIKE \"ORV%\" ORDER BY `article` DESC"))) {
        // Under ANSI_QUOTES a double-quoted pattern is a column name; the single-quoted form
        // means the same in every mode.
        if (!db.exec(query, QStringLiteral("SELECT `article` FROM `orv_hardware` WHERE `article` LIKE 'ORV%' ORDER BY `article` DESC")))
            return StoreError::fromDb(db);
    }
    QStringList codes;
    while (query.next())
        codes.append(query.value(0).toString());
    return codes;
}

QString generateArticle(TfrmUniversal &db, int &autoId)
{
    const StoreResult<QStringList> existing = readGeneratedArticles(db);
    // A failed read gives an empty code and leaves autoId unchanged.
    if (!existing)
        return {};
    return nextFreeArticle(*existing, autoId);
}
