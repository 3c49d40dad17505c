/*
 * Runs SQL key queries on a worker thread over a connection of its own and keeps only the latest
 * result. BackgroundKeys emits run across threads to KeysWorker. The worker opens its connection
 * lazily under a unique name and sends back the first column of each row as an int. finished then
 * either starts the one waiting request or, if its generation is still the latest, emits ready.
 */
#include "backgroundkeys.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

// Lives in the worker thread and owns the connection there.
class KeysWorker final : public QObject
{
    Q_OBJECT

public:
    explicit KeysWorker(const ConnectionParams &params)
        : m_params(params), m_name(QStringLiteral("keys-") + QUuid::createUuid().toString(QUuid::Id128))
    {
    }
    ~KeysWorker() override
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }

    void run(int generation, const QString &sql)
    {
        QList<int> keys;
        QString error;
        bool ok = open(error);
        if (ok) {
            QSqlQuery q(QSqlDatabase::database(m_name, false));
            q.setForwardOnly(true);
            ok = q.exec(sql);
            if (!ok) {
                error = sqlErrorText(q.lastError());
                // A dropped link: reopen for the next request.
                QSqlDatabase::database(m_name, false).close();
            }
            while (ok && q.next())
                keys.append(q.value(0).toInt());
        }
        Q_EMIT done(generation, sql, keys, ok, error);
    }

Q_SIGNALS:
    void done(int generation, const QString &sql, const QList<int> &keys, bool ok, const QString &error);

private:
    bool open(QString &error)
    {
        if (!QSqlDatabase::contains(m_name))
            QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            return true;
        db.setHostName(m_params.Server);
        db.setPort(m_params.Port > 0 ? m_params.Port : 3306);
        db.setUserName(m_params.User_Name);
        db.setPassword(m_params.Password);
        db.setDatabaseName(m_params.Database);
        db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(TfrmUniversal::ConnectTimeoutSeconds));
        if (!db.open()) {
            error = sqlErrorText(db.lastError());
            return false;
        }
        return true;
    }

    ConnectionParams m_params;
    QString m_name;
};

} // namespace

BackgroundKeys::BackgroundKeys(const ConnectionParams &params, QObject *parent) : QObject(parent)
{
    auto *worker = new KeysWorker(params);
    worker->moveToThread(&m_thread);
    m_worker = worker;
    connect(&m_thread, &QThread::finished, worker, &QObject::deleteLater);
    // worker lives in m_thread, so this connection is queued and run executes there.
    connect(this, &BackgroundKeys::run, worker, &KeysWorker::run);
    connect(worker, &KeysWorker::done, this, &BackgroundKeys::finished);
    m_thread.start();
}

BackgroundKeys::~BackgroundKeys()
{
    m_thread.quit();
    // The finished connection deletes the worker as the thread ends, and wait keeps this object
    // alive until then.
    m_thread.wait();
}

void BackgroundKeys::request(const QString &sql)
{
    if (m_running) {
        // Only the newest waiting request is kept; a second one arriving while a query runs
        // overwrites the first.
        m_pending = sql;
        m_hasPending = true;
        return;
    }
    m_running = true;
    Q_EMIT busyChanged(true);
    Q_EMIT run(++m_generation, sql);
}

void BackgroundKeys::finished(int generation, const QString &sql, const QList<int> &keys, bool ok, const QString &error)
{
    m_running = false;
    if (m_hasPending) {
        m_hasPending = false;
        // The waiting request starts at once, so busy stays true and no busyChanged(false) is sent
        // in between.
        request(m_pending);
        return; // this result is already out of date
    }
    if (generation == m_generation)
        Q_EMIT ready(sql, keys, ok, error);
    Q_EMIT busyChanged(false);
}

#include "backgroundkeys.moc"
