/*
 * Turns an error number and the server's message into the text shown to the user: a reason looked
 * up by number, joined with the server's message as a bracketed detail. parts() makes the one
 * decision. Every failureText variant, failureParts and connectionFailureText go through it,
 * differing only in where the number and text come from and in the fallback reason.
 */
#include "failuretext.h"

#include "frmuniversal.h"

#include <QSqlError>

#include <array>

namespace {

// Used for a lost link whose number is missing, and as the fallback reason when connecting.
const QString NoConnection = QStringLiteral("Нет соединения с сервером");

struct Reason
{
    int code;
    const char *text;
};

// The failures a user can act on, by the number the server or the client library gives.
constexpr std::array Reasons{
    // The link: refused, dropped, killed, timed out, the server shutting down.
    Reason{1053, "Нет соединения с сервером"}, Reason{1927, "Нет соединения с сервером"},
    Reason{2002, "Нет соединения с сервером"}, Reason{2003, "Нет соединения с сервером"},
    Reason{2006, "Нет соединения с сервером"}, Reason{2013, "Нет соединения с сервером"},
    Reason{2055, "Нет соединения с сервером"}, Reason{4031, "Нет соединения с сервером"},
    Reason{2005, "Сервер не найден"},
    Reason{1040, "Слишком много подключений к серверу"}, Reason{1203, "Слишком много подключений к серверу"},
    Reason{1045, "Неверное имя пользователя или пароль"},
    Reason{4151, "Учетная запись заблокирована"},
    Reason{1044, "Недостаточно прав"}, Reason{1142, "Недостаточно прав"}, Reason{1143, "Недостаточно прав"},
    Reason{1227, "Недостаточно прав"}, Reason{1370, "Недостаточно прав"},
    Reason{1049, "База данных не найдена"},
    Reason{1146, "В базе данных нет нужной таблицы"},
    Reason{1205, "Данные заняты другим пользователем; повторите действие позже"},
    Reason{1969, "Сервер не успел выполнить запрос"},
    Reason{1062, "Такая запись уже есть"},
    Reason{1406, "Значение не помещается в поле"},
    Reason{1264, "Число вне допустимого диапазона"},
    Reason{1153, "Слишком большой объем данных для сервера"},
};

// Only the first non-space character decides: inside U+0400–U+04FF means the text is already
// worded by us. "  Нет соединения" gives true, "Lost connection" gives false, and an empty or
// all-space text gives false.
bool beginsWithOurWords(const QString &text)
{
    for (QChar c : text) {
        if (c.isSpace())
            continue;
        return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF;
    }
    return false;
}

// The server's text without the driver's own words appended to it ("QMYSQL: Unable to execute
// query"), which add nothing.
QString serverPart(const QString &text)
{
    // lastIndexOf cuts at the last " QMYSQL". driver > 0 keeps the whole text when the match is at
    // position 0, since cutting there would leave nothing. "Table 'x' doesn't exist QMYSQL: Unable
    // to execute query" gives "Table 'x' doesn't exist".
    const qsizetype driver = text.lastIndexOf(QLatin1String(" QMYSQL"));
    return driver > 0 ? text.left(driver).trimmed() : text.trimmed();
}

// A caller that lost the number still has the client library's text of a broken link.
bool looksLikeLostLink(const QString &text)
{
    // A case-insensitive substring test on the detail, used only when the number found no reason.
    for (const char *words : {"Lost connection", "gone away", "Can't connect", "Connection was killed"})
        if (text.contains(QLatin1String(words), Qt::CaseInsensitive))
            return true;
    return false;
}

// The reason is chosen in order: an already-worded detail becomes the reason alone; otherwise the
// table's reason for the number; otherwise NoConnection when the text reads like a lost link;
// otherwise the fallback. Number 0 with "Lost connection to server during query" gives
// NoConnection with that text as the detail.
FailureParts parts(int nativeError, const QString &serverText, const QString &fallback)
{
    const QString detail = serverPart(serverText);
    if (beginsWithOurWords(detail))
        return {detail, {}};
    QString reason = failureReason(nativeError);
    if (reason.isEmpty() && looksLikeLostLink(detail))
        reason = NoConnection;
    if (reason.isEmpty())
        reason = fallback;
    if (reason.isEmpty())
        return {{}, detail};
    return {reason, detail};
}

QString worded(int nativeError, const QString &serverText, const QString &fallback)
{
    return joinedFailureText(parts(nativeError, serverText, fallback));
}

} // namespace

FailureParts failureParts(int nativeError, const QString &serverText)
{
    return parts(nativeError, serverText, {});
}

QString joinedFailureText(const FailureParts &parts)
{
    // When either part is empty the other is returned alone, so no empty brackets appear. When
    // both are empty the result is empty.
    if (parts.reason.isEmpty() || parts.detail.isEmpty())
        return parts.reason.isEmpty() ? parts.detail : parts.reason;
    return parts.reason + QStringLiteral(" (") + parts.detail + QLatin1Char(')');
}

QString failureReason(int nativeError)
{
    // The deadlock number takes the same conflict words that exec() uses. It is trimmed because
    // conflictText() ends with a space.
    if (nativeError == TfrmUniversal::ER_LOCK_DEADLOCK)
        return TfrmUniversal::conflictText().trimmed();
    for (const Reason &r : Reasons)
        if (r.code == nativeError)
            return QString::fromUtf8(r.text);
    return {};
}

QString failureText(int nativeError, const QString &serverText) { return worded(nativeError, serverText, {}); }

QString failureText(const QSqlError &error)
{
    // The native code is text in QSqlError. toInt() gives 0 when that text is empty or not a
    // number.
    return failureText(error.nativeErrorCode().toInt(), sqlErrorText(error));
}

QString failureText(const TfrmUniversal &db) { return failureText(db.lastNativeError(), db.lastError()); }

QString failureText(const TfrmUniversal &db, const QString &transactionError)
{
    return transactionError.isEmpty() ? failureText(db) : failureText(db.lastNativeError(), transactionError);
}

QString connectionFailureText(const TfrmUniversal &db)
{
    return worded(db.lastNativeError(), db.lastError(), NoConnection);
}

QString windowClosedText(const QString &caption, const QString &reason)
{
    // section(-1) keeps what follows the last " / ": "A / B" gives "B". A caption without " / " is
    // kept whole.
    const QString title = caption.section(QStringLiteral(" / "), -1).trimmed();
    return reason + (title.isEmpty() ? QStringLiteral("\nОкно закрыто.") : QStringLiteral("\nОкно «%1» закрыто.").arg(title));
}
