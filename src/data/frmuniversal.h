#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// Encryption of the link to the server: none; required (the server must speak TLS); required
// and the server's certificate checked against a CA file.
enum class TlsMode { Off = 0, Required = 1, VerifyServer = 2 };

// One server a workstation may use; port 0 is the default, 3306.
struct ServerAddress
{
    QString host;
    int port = 0;

    bool operator==(const ServerAddress &) const = default;
};

struct ConnectionParams
{
    // The server in use.
    QString Server = QStringLiteral("localhost");
    int Port = 0; // 0: the driver's default, 3306
    // The servers of the database in the order given (the nodes of a cluster): when the one in
    // use cannot be reached, the next of the list is taken. Empty: Server alone.
    QList<ServerAddress> Servers;
    QString User_Name;
    QString Password;
    QString Database = QStringLiteral("orv");
    TlsMode Tls = TlsMode::Off;
    QString TlsCaFile; // PEM; used with VerifyServer
    // A server that does not answer for this long is taken as lost (a frozen node): long enough
    // for the longest statement the program sends and a lock wait the server ends itself (50 s).
    int ReadTimeout = 120;

    bool operator==(const ConnectionParams &) const = default;
};

// A list of servers as typed: "host[:port]" entries separated by "," or ";" (no port: 0, the
// default). Nothing when an entry's port is not a number; empty for a blank text.
std::optional<QList<ServerAddress>> parseServerList(const QString &text);
// The list as the login dialog shows it; the default port is left out.
QString serverListText(const QList<ServerAddress> &servers);
// Uses the first server of the list first; a single server needs no list.
void setServers(ConnectionParams &params, const QList<ServerAddress> &servers);
// The servers to try, the one in use first and then the rest of the list in its order; moveOn
// puts the one in use last (it has just failed, but may be the only one that comes back).
QList<ServerAddress> serverOrder(const ConnectionParams &params, bool moveOn);
bool sameServer(const ServerAddress &a, const ServerAddress &b);

// The encrypted-link choice kept with the user's other connection values.
void readStoredTls(ConnectionParams &params);
// Appends the driver's TLS options for params to options; false, with the reason, when the CA
// file cannot be handed to the driver. Every connection of the program goes through it.
bool appendTlsOptions(const ConnectionParams &params, QString &options, QString *error);
// Whether an open connection asked to use TLS really does; a server without TLS would otherwise
// be talked to in the clear without a word. Closes it when not.
bool keepsTls(const ConnectionParams &params, QSqlDatabase &db, QString *error);
void writeStoredTls(TlsMode mode, const QString &caFile);

// Owns the process's database connection: opening and checking it, the statement run after each
// connect, getting the link back after the server dropped it, and running statements with the
// wait cursor shown. It has no widgets; the program installs the cursor hook.
class TfrmUniversal final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmUniversal)

public:
    // The program makes one, its main connection, and hands it to the windows.
    explicit TfrmUniversal(const QString &connectionName = QStringLiteral("DatabaseConnection"),
                           QObject *parent = nullptr);
    ~TfrmUniversal() override;

    ConnectionParams params() const { return m_params; }
    // A change while connected closes the connection; the next DBConnected opens it again.
    void setParams(const ConnectionParams &params);

    // Makes sure the connection is open and alive; never throws, never shows anything. A server
    // that cannot be reached gives way to the next of the list. Inside a transaction it only
    // checks: the link cannot be replaced there.
    bool DBConnected();
    void close();

    QSqlDatabase database() const;
    QString connectionName() const { return m_name; }
    QString lastError() const { return m_lastError; }
    int lastNativeError() const { return m_lastNativeError; }

    // Quotes a text for this session (see sqlQuote).
    QString q(const QString &text) const;
    // The quoted pattern of a LIKE '%text%' search for this session (see sqlLikeContains).
    QString qLike(const QString &text) const;
    bool backslashEscapes() const { return m_backslashEscapes; }

    // Runs a statement, with named parameters when binds is not empty. When the link was lost it
    // is reopened, to the next server of the list when there is one; a statement without side
    // effects is then run again, any other fails and the next one runs on the new link. Inside a
    // transaction a lost link or a lost conflict fails the whole transaction. On failure
    // lastError() names the reason, with the server's text.
    // prepared forces a server-side prepared statement even without parameters: its rows come in
    // binary form, so a DOUBLE read back is the exact value stored.
    bool exec(QSqlQuery &query, const QString &sql, const QVariantMap &binds = {}, bool prepared = false);
    // The same for statements whose rows are not needed; returns the rows affected, -1 on failure.
    int execute(const QString &sql, const QVariantMap &binds = {});
    // First column of the first row, or an invalid QVariant (no row or failure).
    QVariant scalar(const QString &sql, const QVariantMap &binds = {});
    // The key the last statement on the link generated (an INSERT into a table with an
    // AUTO_INCREMENT key), as the client library keeps it: no round trip. 0 when it made none, so
    // it is asked right after the INSERT.
    qint64 insertedKey() const;

    // The columns of a table, read once per connection: they do not change while the program runs,
    // except by a schema upgrade, after which they are read again. Read as a statement, so that a
    // failure inside a transaction fails the transaction; empty on failure.
    QSqlRecord tableRecord(const QString &table);

    bool inTransaction() const { return m_transactionDepth > 0; }
    // Runs write, a function that opens its own Transaction and returns its result, once more
    // when that transaction lost a conflict: the server undid all of it, so it runs again on what
    // the winner stored (an edit over what the user saw then finds the row changed and says so).
    // At most TransactionAttempts times; inside an open transaction once, since that whole
    // transaction has lost.
    template <typename Write>
    auto repeatOnConflict(Write &&write) -> decltype(write());

    // Reads the tables' columns anew at their next use (after the schema changed).
    void forgetTableRecords() { m_tableRecords.clear(); }

    // Called with true before a statement runs and false after it; nested calls are counted.
    static void setBusyHook(std::function<void(bool)> hook);

    static constexpr int ConnectTimeoutSeconds = 5;
    static constexpr int TransactionAttempts = 5;
    // Two workstations on two cluster nodes wrote the same rows at once and this one lost
    // (MariaDB error 1213, also a plain deadlock on one server).
    static constexpr int ER_LOCK_DEADLOCK = 1213;
    // The words the user sees for such a conflict, before the server's text.
    static QString conflictText();
    // The words for a link that broke, before the server's text.
    static QString linkLostText();

private:
    // Opens the link to the server in use, or when it cannot be reached to the others of the
    // list in turn; moveOn starts with the one after it (the one in use has just failed).
    bool open(bool moveOn = false);
    bool openOne();
    bool checkTls();
    bool afterConnect();
    bool runOnce(QSqlQuery &query, const QString &sql, const QVariantMap &binds, bool prepared);
    bool serverInTransaction() const;
    bool endedUnseen(QSqlQuery &query);
    bool begin();
    void endTransaction(bool lostConflict);
    static void pauseBeforeRepeat(int attempt);
    static bool isReadOnly(const QString &sql);

    friend class Transaction;

    QString m_name;
    ConnectionParams m_params;
    int m_transactionDepth = 0;
    QHash<QString, QSqlRecord> m_tableRecords;
    bool m_transactionFailed = false;
    // The server ended the open transaction (a conflict or a lost link): its later statements
    // would run outside it, so they are refused until the scope ends.
    bool m_transactionAborted = false;
    QString m_abortError;
    // The open transaction lost a conflict; the last one ended so.
    bool m_transactionConflict = false;
    bool m_lostConflict = false;
    bool m_backslashEscapes = true;
    QString m_lastError;
    int m_lastNativeError = 0;
    QElapsedTimer m_sinceLastUse;
};

template <typename Write>
auto TfrmUniversal::repeatOnConflict(Write &&write) -> decltype(write())
{
    const bool nested = inTransaction();
    for (int attempt = 1;; ++attempt) {
        m_lostConflict = false;
        auto result = write();
        if (nested || !m_lostConflict || attempt >= TransactionAttempts)
            return result;
        pauseBeforeRepeat(attempt);
    }
}

// Whether a server error means the server cannot serve this link (down, lost, refusing, or a
// cluster node not ready): another server of the list may.
bool isServerUnavailable(int nativeError);

// Runs a statement on a connection, forward only and with DECIMALs as exact text. Its binds are
// written into the text as literals by the client library's quoting for the link (boundText);
// with prepared, or bytes too large to travel as text, as a prepared statement.
bool runStatement(QSqlQuery &query, const QSqlDatabase &db, const QString &sql, const QVariantMap &binds = {},
                  bool prepared = false);

// sql with each placeholder :name outside quotes and comments replaced by its value from binds,
// as a literal quoted for this link. Nothing, with the reason, for a placeholder without a value.
std::optional<QString> boundText(const QSqlDatabase &db, const QString &sql, const QVariantMap &binds, QString *error);

// The text of a database error: the server's message, decoded as the UTF-8 it is; the driver's
// words only when the server gave none.
QString sqlErrorText(const QSqlError &error);

// Writes that belong together: the scope begins a transaction, commit() makes it last, and the
// destructor rolls back whatever was not committed; the owner leaves without commit() when a
// step failed. A scope opened inside another joins it; an inner scope left without commit makes
// the whole transaction roll back. While it is open the connection is never silently replaced:
// a lost link fails the transaction.
class Transaction
{
public:
    explicit Transaction(TfrmUniversal &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // True when everything since the start is stored; false (and rolled back) otherwise.
    bool commit();
    void rollback();
    QString error() const { return m_error; }

private:
    TfrmUniversal &m_db;
    QString m_error;
    bool m_done = false;
};

// Shows the wait cursor for its lifetime through the hook installed by the program.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};
