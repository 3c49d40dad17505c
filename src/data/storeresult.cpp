/*
 * Builds the StoreError values the stores return and reads one column of texts for lists. A server
 * failure's number and text are split by failureParts() into a reason for the user and a detail.
 * The kind then tells the window what happened: Failed for the server or link, Conflict with
 * RowEditor's wording.
 */
#include "storeresult.h"

#include "failuretext.h"
#include "frmuniversal.h"
#include "roweditor.h"

#include <QSqlQuery>

StoreError::StoreError(StoreStatus kind, QString message, QString serverText)
    : m_kind(kind), m_message(std::move(message)), m_serverText(std::move(serverText))
{
}

// A transaction that lost to another workstation even after its repeats is a failure too: the
// user repeats the action, there is no row to look at again.
StoreError StoreError::fromServer(int nativeError, const QString &serverText)
{
    const FailureParts parts = failureParts(nativeError, serverText);
    return {StoreStatus::Failed, parts.reason, parts.detail};
}

StoreError StoreError::fromDb(const TfrmUniversal &db) { return fromServer(db.lastNativeError(), db.lastError()); }

StoreError StoreError::fromTransaction(const TfrmUniversal &db, const Transaction &transaction)
{
    // The native error number is always the connection's; only the text comes from the
    // transaction, when it recorded one.
    return transaction.error().isEmpty() ? fromDb(db) : fromServer(db.lastNativeError(), transaction.error());
}

StoreError StoreError::conflict() { return {StoreStatus::Conflict, RowEditor::conflictText()}; }

QString StoreError::text() const { return joinedFailureText({m_message, m_serverText}); }

StoreResult<QStringList> readTexts(TfrmUniversal &db, const QString &sql, const QVariantMap &binds, SkipTexts skip)
{
    QSqlQuery q;
    if (!db.exec(q, sql, binds))
        return StoreError::fromDb(db);
    QStringList out;
    while (q.next()) {
        const QString v = q.value(0).toString();
        // Empty drops only "", while Blank also drops "  "; None keeps every row in the
        // statement's order.
        if ((skip == SkipTexts::Empty && v.isEmpty()) || (skip == SkipTexts::Blank && v.trimmed().isEmpty()))
            continue;
        out << v;
    }
    return out;
}
