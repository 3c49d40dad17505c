#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

class TfrmUniversal;
class Transaction;

// What every store call gives back: a value, or why there is none. A store never shows anything;
// the window hands a failure to showStoreError() (widgets/storefailure.h).
enum class StoreStatus {
    Ok,
    Conflict, // the rows the user saw were changed or deleted elsewhere meanwhile; nothing was written
    Refused,  // the program's own rule said no (a right, a rule of the data); nothing was written
    Failed,   // the server or the link failed
};

class StoreError
{
public:
    StoreError() = default;
    StoreError(StoreStatus kind, QString message, QString serverText = {});

    // The connection's last failure (Failed), worded by failureText()'s rules.
    static StoreError fromDb(const TfrmUniversal &db);
    // A failure the server reported by its number and text.
    static StoreError fromServer(int nativeError, const QString &serverText);
    // A failed transaction: its error, else the connection's last.
    static StoreError fromTransaction(const TfrmUniversal &db, const Transaction &transaction);
    // The row was changed or deleted elsewhere (RowEditor::conflictText()).
    static StoreError conflict();
    static StoreError refused(const QString &message) { return {StoreStatus::Refused, message}; }
    // A failure of our own (a file, a picture) with the user's words only.
    static StoreError failed(const QString &message, const QString &detail = {})
    {
        return {StoreStatus::Failed, message, detail};
    }

    StoreStatus kind() const { return m_kind; }
    // Our words for the user; empty when the server's text is the reason itself.
    QString message() const { return m_message; }
    // The server's (or the system's) own text, for whoever looks into it.
    QString serverText() const { return m_serverText; }
    // What the user reads: the message, then the server's text in brackets.
    QString text() const;

private:
    StoreStatus m_kind = StoreStatus::Failed;
    QString m_message;
    QString m_serverText;
};

// A value of T, or a StoreError. StoreResult<> carries no value.
template <typename T = void>
class [[nodiscard]] StoreResult
{
public:
    StoreResult(T value) : m_value(std::move(value)) {}
    StoreResult(StoreError error) : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    StoreStatus status() const { return ok() ? StoreStatus::Ok : m_error.kind(); }

    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    const T &operator*() const { return *m_value; }
    const T *operator->() const { return &*m_value; }
    T valueOr(T fallback) const { return m_value.value_or(std::move(fallback)); }
    // For a callee that takes "nothing" as its own case (a new row rather than one read before).
    const std::optional<T> &toOptional() const { return m_value; }

    const StoreError &error() const { return m_error; }
    // The failure's text for the user; empty when ok.
    QString errorText() const { return ok() ? QString() : m_error.text(); }

private:
    std::optional<T> m_value;
    StoreError m_error;
};

template <>
class [[nodiscard]] StoreResult<void>
{
public:
    StoreResult() = default;
    StoreResult(StoreError error) : m_ok(false), m_error(std::move(error)) {}

    bool ok() const { return m_ok; }
    explicit operator bool() const { return ok(); }
    StoreStatus status() const { return ok() ? StoreStatus::Ok : m_error.kind(); }
    const StoreError &error() const { return m_error; }
    QString errorText() const { return ok() ? QString() : m_error.text(); }

private:
    bool m_ok = true;
    StoreError m_error;
};

// Ok unless the connection's last statement failed: for the stores' single statements.
inline StoreResult<> storeOk(bool done, const TfrmUniversal &db)
{
    if (done)
        return {};
    return StoreError::fromDb(db);
}

// Which texts readTexts() leaves out.
enum class SkipTexts {
    None,
    Empty, // ""
    Blank, // "" and spaces only
};

// The first column of every row as text, in the statement's order: the names and suggestions
// that fill lists and filters.
[[nodiscard]] StoreResult<QStringList> readTexts(TfrmUniversal &db, const QString &sql, const QVariantMap &binds = {},
                                                 SkipTexts skip = SkipTexts::None);
