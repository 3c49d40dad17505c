#pragma once

#include "frmuniversal.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

// What a job of a QueryRunner works with on the worker thread: the open connection and a way to
// run statements with bound values that keeps the server's error.
class RunnerContext
{
public:
    QSqlDatabase db;
    bool backslashEscapes = true; // this connection's own SQL mode
    QString error;
    int nativeError = 0;

    // Runs a statement, prepared when it has binds; on failure keeps the error and returns false.
    bool exec(QSqlQuery &query, const QString &sql, const QVariantMap &binds = {});
    // The first column of every row as text, in the statement's order.
    bool readColumn(const QString &sql, QStringList *out);
    // The text quoted for this connection (see sqlQuote).
    QString q(const QString &text) const;
    // Whether the job was replaced meanwhile: a job of several statements stops early.
    bool isCancelled() const { return m_cancelled && *m_cancelled; }

private:
    friend class QueryRunner;
    const std::atomic<bool> *m_cancelled = nullptr;
};

// Runs the reads of one window on a connection of its own in a worker thread, so that a slow
// search or a reconnect never stops the interface. The connection follows the login of the main
// connection (a user change reopens it) and the server it moved to; when its own server cannot
// be reached it takes the next of the list. It reads with a timeout and has its own SQL mode.
//
// A job with a tag replaces the earlier jobs of that tag: one still waiting is dropped, one
// running is stopped on the server (KILL QUERY, sent over the main connection when that is on
// the same server). The destructor
// stops a running statement the same way before it waits for the worker. Results come back on
// the interface thread; a failure is reported through failed(), a replaced job reports nothing.
class QueryRunner final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QueryRunner)

public:
    // Runs on the worker thread; returns false with the context's error set on failure.
    using Job = std::function<bool(RunnerContext &context)>;
    // Runs on the interface thread when the job ended, unless it was replaced.
    using Done = std::function<void(bool ok, const QString &error)>;

    explicit QueryRunner(TfrmUniversal &main, QObject *parent = nullptr);
    ~QueryRunner() override;

    void submit(const QString &tag, Job job, Done done);
    bool isBusy() const { return m_pending > 0; }
    // The worker connection's id on the server; 0 while it is not connected.
    qint64 connectionId() const;

    static constexpr int ReadTimeoutSeconds = 60;

    // Opens a reading connection of its own to the server of params, as the runner's: with the
    // login's TLS, a read timeout and no CLIENT_FOUND_ROWS. False with the reason on failure.
    [[nodiscard]] static bool openReading(QSqlDatabase &db, const ConnectionParams &params, QString *error);

    // A runner's worker and its open connection outlive the runner: the next runner takes them
    // up, so a window opened from another office does not wait for a new link (TCP, TLS and the
    // login are several round trips). Opens `lanes` spare ones in the background, as after a login.
    static void warmUp(const ConnectionParams &params, int lanes);
    // Closes the spare workers and their links.
    static void closeSpares();
    static int spareCount();

Q_SIGNALS:
    void failed(const QString &error);
    void busyChanged(bool busy);

private:
    struct Ticket;
    class Worker;
    struct Lane;
    class Spares;
    Lane &lane();
    void stop(const std::shared_ptr<Ticket> &ticket);
    void finish(const QString &tag, const std::shared_ptr<Ticket> &ticket, bool ok, const QString &error,
                const Done &done);

    TfrmUniversal &m_main;
    std::unique_ptr<Lane> m_lane; // taken at the first query
    QHash<QString, std::shared_ptr<Ticket>> m_latest;
    QList<std::weak_ptr<Ticket>> m_open;
    int m_pending = 0;
};
