#pragma once

#include <QString>

class QSqlError;
class TfrmUniversal;

// The words a user reads when a database call failed: a reason of ours first ("Нет соединения с
// сервером"), then the server's own text in brackets as the detail for whoever looks into it.
// A statement's text is never part of it: it tells the user nothing and may carry data.

// Our reason for a server or client error number; empty when the server's text is the reason
// itself (a trigger's message, a number we have no words for).
[[nodiscard]] QString failureReason(int nativeError);

// The reason followed by the server's text: "Нет соединения с сервером (Lost connection to server
// during query)". A text that begins with words of ours (Cyrillic) already is such a text and
// comes back as it is, so wording twice changes nothing.
[[nodiscard]] QString failureText(int nativeError, const QString &serverText);
[[nodiscard]] QString failureText(const QSqlError &error);
// failureText() in its two parts: our reason (empty when the server's text is the reason itself,
// or is already worded by us) and the server's text without the driver's words.
struct FailureParts
{
    QString reason;
    QString detail;
};
[[nodiscard]] FailureParts failureParts(int nativeError, const QString &serverText);
// "reason (detail)", or whichever of the two there is.
[[nodiscard]] QString joinedFailureText(const FailureParts &parts);
// What the connection's last call failed with.
[[nodiscard]] QString failureText(const TfrmUniversal &db);
// A failed transaction (Transaction::error(), which may be empty when a statement in it failed):
// its error, else the connection's last.
[[nodiscard]] QString failureText(const TfrmUniversal &db, const QString &transactionError);

// Why DBConnected() failed: the reason the server gave, or "Нет соединения с сервером".
[[nodiscard]] QString connectionFailureText(const TfrmUniversal &db);

// The message of a window that closes because the server cannot be reached: the reason, then
// which window closed (the title part of its caption).
[[nodiscard]] QString windowClosedText(const QString &caption, const QString &reason);
