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

// Encryption of the link to the server: none; required (the server must speak TLS); required
// and the server's certificate checked against a CA file.
enum class TlsMode { Off = 0, Required = 1, VerifyServer = 2 };

struct ConnectionParams
{
    QString Server = QStringLiteral("localhost");
    int Port = 0; // 0: the driver's default, 3306
    QString User_Name;
    QString Password;
    QString Database = QStringLiteral("orv");
    TlsMode Tls = TlsMode::Off;
    QString TlsCaFile; // PEM; used with VerifyServer

    bool operator==(const ConnectionParams &) const = default;
};

// The encrypted-link choice kept with the user's other connection values.
void readStoredTls(ConnectionParams &params);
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

    // Makes sure the connection is open and alive; never throws, never shows anything.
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
    // is reopened; a statement without side effects is then run again, any other fails and the next
    // one runs on the new link. On failure lastError() holds the server's text.
    // prepared forces a server-side prepared statement even without parameters: its rows come in
    // binary form, so a DOUBLE read back is the exact value stored.
    bool exec(QSqlQuery &query, const QString &sql, const QVariantMap &binds = {}, bool prepared = false);
    // The same for statements whose rows are not needed; returns the rows affected, -1 on failure.
    int execute(const QString &sql, const QVariantMap &binds = {});
    // First column of the first row, or an invalid QVariant (no row or failure).
    QVariant scalar(const QString &sql, const QVariantMap &binds = {});

    // The columns of a table, read once per connection: they do not change while the program runs,
    // except by UpgradeColumns, which reads them again.
    QSqlRecord tableRecord(const QString &table);

    // Adds the columns and the catalogue change log older databases lack; errors (the column
    // exists) are ignored.
    void UpgradeColumns();

    // Called with true before a statement runs and false after it; nested calls are counted.
    static void setBusyHook(std::function<void(bool)> hook);

    static constexpr int ConnectTimeoutSeconds = 5;
    // Two workstations on two cluster nodes wrote the same rows at once and this one lost
    // (MariaDB error 1213, also a plain deadlock on one server).
    static constexpr int ER_LOCK_DEADLOCK = 1213;
    // The words the user sees for such a conflict, before the server's text.
    static QString conflictText();

private:
    bool open();
    bool checkTls();
    void afterConnect();
    bool runOnce(QSqlQuery &query, const QString &sql, const QVariantMap &binds, bool prepared);
    static bool isLinkLost(int nativeError);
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
    bool m_backslashEscapes = true;
    QString m_lastError;
    int m_lastNativeError = 0;
    QElapsedTimer m_sinceLastUse;
};

// Runs a statement on a connection, forward only and with DECIMALs as exact text; with binds (or
// prepared) as a prepared statement.
bool runStatement(QSqlQuery &query, const QSqlDatabase &db, const QString &sql, const QVariantMap &binds = {},
                  bool prepared = false);

// The text of a database error with the server's message decoded as the UTF-8 it is.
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
