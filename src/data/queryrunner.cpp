#include "queryrunner.h"

#include "failuretext.h"
#include "mysqllink.h"
#include "sqltext.h"
#include "statementcount.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>

namespace {

// Server error number of our own KILL QUERY (ER_QUERY_INTERRUPTED).
constexpr int QueryInterrupted = 1317;

} // namespace

bool RunnerContext::exec(QSqlQuery &query, const QString &sql, const QVariantMap &binds)
{
    const bool ok = runStatement(query, db, sql, binds);
    if (!ok) {
        error = sqlErrorText(query.lastError());
        nativeError = query.lastError().nativeErrorCode().toInt();
    }
    return ok;
}

bool RunnerContext::readColumn(const QString &sql, QStringList *out)
{
    QSqlQuery q(db);
    if (!exec(q, sql))
        return false;
    while (q.next())
        *out << q.value(0).toString();
    return true;
}

QString RunnerContext::q(const QString &text) const { return sqlQuote(text, backslashEscapes); }

struct QueryRunner::Ticket
{
    QueryRunner::Job job;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> running{false};
};

// Lives in the worker thread and owns the connection there.
class QueryRunner::Worker final : public QObject
{
public:
    Worker() : m_name(QStringLiteral("runner-") + QUuid::createUuid().toString(QUuid::Id128)) {}
    ~Worker() override
    {
        m_context.db = QSqlDatabase();
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }

    std::atomic<qint64> connectionId{0};

    // The server the connection is on: a KILL must go to that server, where the id is its.
    ServerAddress server() const
    {
        std::lock_guard lock(m_serverMutex);
        return m_server;
    }

    // Runs the ticket's job; the result goes back to the runner on its thread.
    void run(QueryRunner *runner, const QString &tag, const ConnectionParams &params,
             const std::shared_ptr<Ticket> &ticket, const Done &done)
    {
        bool ok = true;
        QString error;
        ticket->running = true;
        if (!ticket->cancelled) {
            // A link that waited among the spares may have been closed by the server meanwhile.
            if (linkClosedByServer(QSqlDatabase::database(m_name, false)))
                close();
            ok = open(params, &error);
            // A KILL meant for the job before can hit this one: a job that was not replaced runs again.
            for (int attempt = 0; ok && attempt < 2; ++attempt) {
                m_context.error.clear();
                m_context.nativeError = 0;
                m_context.m_cancelled = &ticket->cancelled;
                ok = ticket->job(m_context);
                if (ok || ticket->cancelled || m_context.nativeError != QueryInterrupted)
                    break;
            }
            if (!ok && error.isEmpty()) {
                // In the user's words: the list shows it.
                error = failureText(m_context.nativeError, m_context.error);
                if (isServerUnavailable(m_context.nativeError)) {
                    // Reopened for the next job, on another server of the list first.
                    m_lost = server();
                    close();
                }
            }
        }
        m_context.m_cancelled = nullptr;
        ticket->running = false;
        QMetaObject::invokeMethod(
            runner, [runner, tag, ticket, ok, error, done] { runner->finish(tag, ticket, ok, error, done); },
            Qt::QueuedConnection);
    }

    // Opens the link ahead of the first job; a failure is left for that job to meet.
    void warm(const ConnectionParams &params)
    {
        QString error;
        static_cast<void>(open(params, &error));
    }

    bool isOpen() const { return connectionId != 0; }

private:
    bool open(const ConnectionParams &params, QString *error)
    {
        if (!QSqlDatabase::contains(m_name))
            QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen() && params == m_params)
            return true;
        close();
        const bool moveOn = m_lost && sameServer(*m_lost, {params.Server, params.Port});
        bool opened = false;
        for (const ServerAddress &a : serverOrder(params, moveOn)) {
            ConnectionParams p = params;
            p.Server = a.host;
            p.Port = a.port;
            QString why;
            if ((opened = openReading(db, p, &why))) {
                std::lock_guard lock(m_serverMutex);
                m_server = a;
                break;
            }
            if (error->isEmpty())
                *error = why;
            if (!isServerUnavailable(db.lastError().nativeErrorCode().toInt()))
                break;
        }
        if (!opened)
            return false;
        error->clear();
        m_lost.reset();
        m_params = params;
        m_context.db = db;
        QSqlQuery q(db);
        if (execCounted(q, QStringLiteral("SELECT CONNECTION_ID(), @@SESSION.sql_mode")) && q.next()) {
            connectionId = q.value(0).toLongLong();
            m_context.backslashEscapes = !q.value(1).toString().contains(QLatin1String("NO_BACKSLASH_ESCAPES"));
        }
        return true;
    }

    void close()
    {
        connectionId = 0;
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }

    QString m_name;
    ConnectionParams m_params;
    RunnerContext m_context;
    mutable std::mutex m_serverMutex;
    ServerAddress m_server;
    std::optional<ServerAddress> m_lost; // the server whose link broke last
};

bool QueryRunner::openReading(QSqlDatabase &db, const ConnectionParams &params, QString *error)
{
    db.setHostName(params.Server);
    db.setPort(params.Port > 0 ? params.Port : 3306);
    db.setUserName(params.User_Name);
    db.setPassword(params.Password);
    db.setDatabaseName(params.Database);
    QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2")
                          .arg(TfrmUniversal::ConnectTimeoutSeconds)
                          .arg(ReadTimeoutSeconds);
    if (!appendTlsOptions(params, options, error))
        return false;
    db.setConnectOptions(options);
    statementcount::linkOpened();
    if (!db.open()) {
        *error = failureText(db.lastError());
        return false;
    }
    return keepsTls(params, db, error);
}

// A worker thread with its connection.
struct QueryRunner::Lane
{
    QThread thread;
    Worker *worker = new Worker;

    Lane()
    {
        worker->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        thread.start();
    }
    ~Lane()
    {
        thread.quit();
        thread.wait();
    }
    Q_DISABLE_COPY_MOVE(Lane)
};

// The lanes no runner holds, with their links open, the most recently used last. Few are kept:
// each is a connection on the shared server.
class QueryRunner::Spares
{
public:
    static constexpr size_t Kept = 3;

    static Spares &instance()
    {
        static Spares spares;
        return spares;
    }

    std::unique_ptr<Lane> take()
    {
        std::lock_guard lock(m_mutex);
        if (m_lanes.empty())
            return std::make_unique<Lane>();
        std::unique_ptr<Lane> lane = std::move(m_lanes.back());
        m_lanes.pop_back();
        return lane;
    }

    void give(std::unique_ptr<Lane> lane)
    {
        std::unique_ptr<Lane> dropped;
        {
            std::lock_guard lock(m_mutex);
            if (m_closed) {
                dropped = std::move(lane);
            } else {
                // The threads must end before the application does.
                if (!std::exchange(m_routineAdded, true))
                    qAddPostRoutine([] { Spares::instance().close(true); });
                m_lanes.push_back(std::move(lane));
                if (m_lanes.size() > Kept) {
                    dropped = std::move(m_lanes.front());
                    m_lanes.pop_front();
                }
            }
        }
        // Closed outside the lock: its thread ends first.
    }

    // For good when the application ends: a lane given back after that is closed at once.
    void close(bool forGood = false)
    {
        std::deque<std::unique_ptr<Lane>> lanes;
        {
            std::lock_guard lock(m_mutex);
            lanes.swap(m_lanes);
            m_closed = m_closed || forGood;
        }
    }

    int count()
    {
        std::lock_guard lock(m_mutex);
        return int(m_lanes.size());
    }

private:
    std::mutex m_mutex;
    std::deque<std::unique_ptr<Lane>> m_lanes;
    bool m_routineAdded = false;
    bool m_closed = false;
};

void QueryRunner::warmUp(const ConnectionParams &params, int lanes)
{
    for (int i = 0; i < lanes; ++i) {
        auto lane = std::make_unique<Lane>();
        Worker *worker = lane->worker;
        QMetaObject::invokeMethod(worker, [worker, params] { worker->warm(params); }, Qt::QueuedConnection);
        Spares::instance().give(std::move(lane));
    }
}

void QueryRunner::closeSpares() { Spares::instance().close(); }

int QueryRunner::spareCount() { return Spares::instance().count(); }

QueryRunner::QueryRunner(TfrmUniversal &main, QObject *parent) : QObject(parent), m_main(main)
{
    // The lane is taken with the first query: a list that is never searched (a project window's
    // catalogue pane) holds none.
}

QueryRunner::~QueryRunner()
{
    // Whatever still runs is stopped on the server first, so that closing never waits for it.
    for (const std::weak_ptr<Ticket> &t : std::as_const(m_open)) {
        if (const std::shared_ptr<Ticket> ticket = t.lock())
            stop(ticket);
    }
    if (!m_lane)
        return;
    // The jobs still queued are dropped (cancelled above) before the lane serves another runner;
    // their answers to this one are dropped with it.
    QMetaObject::invokeMethod(m_lane->worker, [] {}, Qt::BlockingQueuedConnection);
    if (m_lane->worker->isOpen())
        Spares::instance().give(std::move(m_lane));
}

QueryRunner::Lane &QueryRunner::lane()
{
    if (!m_lane)
        m_lane = Spares::instance().take();
    return *m_lane;
}

qint64 QueryRunner::connectionId() const { return m_lane ? m_lane->worker->connectionId.load() : 0; }

void QueryRunner::submit(const QString &tag, Job job, Done done)
{
    auto ticket = std::make_shared<Ticket>();
    ticket->job = std::move(job);
    if (!tag.isEmpty()) {
        if (const std::shared_ptr<Ticket> old = m_latest.value(tag))
            stop(old);
        m_latest.insert(tag, ticket);
    }
    m_open.removeIf([](const std::weak_ptr<Ticket> &t) { return t.expired(); });
    m_open.append(ticket);
    if (++m_pending == 1)
        Q_EMIT busyChanged(true);
    const ConnectionParams params = m_main.params();
    Worker *worker = lane().worker;
    QMetaObject::invokeMethod(
        worker, [this, worker, tag, params, ticket, done] { worker->run(this, tag, params, ticket, done); },
        Qt::QueuedConnection);
}

void QueryRunner::stop(const std::shared_ptr<Ticket> &ticket)
{
    ticket->cancelled = true;
    if (!ticket->running)
        return;
    // Sent over the main connection, and only when that is on the same server: on another node
    // of a cluster the id would name someone else's connection there.
    const ConnectionParams main = m_main.params();
    if (const qint64 id = connectionId(); id && sameServer(m_lane->worker->server(), {main.Server, main.Port}))
        m_main.execute(QStringLiteral("KILL QUERY %1").arg(id));
}

void QueryRunner::finish(const QString &tag, const std::shared_ptr<Ticket> &ticket, bool ok, const QString &error,
                         const Done &done)
{
    if (!tag.isEmpty() && m_latest.value(tag) == ticket)
        m_latest.remove(tag);
    const bool last = --m_pending == 0;
    if (!ticket->cancelled) {
        if (done)
            done(ok, error);
        if (!ok)
            Q_EMIT failed(error);
    }
    if (last)
        Q_EMIT busyChanged(false);
}
