/*
 * Gives each TestDatabase a database of its own on the test server named by environment variables,
 * loads db/schema.sql into it, and on destruction drops it together with the roles and accounts
 * named after it. serverParams picks a port from a comma-separated list. Each instance keeps its
 * node, so params(), secondConnection and sameServerConnection all reach the same database, the
 * second one through the next node's port. A failed step leaves m_ready false with the reason in
 * m_error.
 */
#include "testdb.h"

#include "sqlscript.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QThread>

ConnectionParams TestDatabase::serverParams(int node)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    ConnectionParams p;
    p.Server = env.value(QStringLiteral("SOLVERA_TEST_HOST"), QStringLiteral("127.0.0.1"));
    // A cluster gives several ports: without a node named, each call takes the next in turn.
    const QStringList ports = env.value(QStringLiteral("SOLVERA_TEST_PORT")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Shared by every call in the process: with two ports and no node given, calls go to the
    // first, the second, then the first again.
    static int turn = 0;
    if (node < 0)
        node = turn++;
    // No ports configured gives Port 0, which the constructor reports as no test server.
    p.Port = ports.isEmpty() ? 0 : ports.at(node % ports.size()).toInt();
    p.User_Name = env.value(QStringLiteral("SOLVERA_TEST_USER"), QStringLiteral("admin"));
    QFile f(env.value(QStringLiteral("SOLVERA_TEST_PASSWORD_FILE")));
    if (f.open(QIODevice::ReadOnly))
        p.Password = QString::fromUtf8(f.readAll()).trimmed();
    // Left empty so the login reaches the server without a database; callers set the one they
    // need.
    p.Database.clear();
    return p;
}

QString TestDatabase::sourcePath(const QString &relativePath)
{
    return QStringLiteral(SOLVERA_SOURCE_DIR "/") + relativePath;
}

TestDatabase::TestDatabase()
{
    static int counter = 0;
    // Process id plus a per-process counter keeps names apart between test processes and within
    // one, e.g. solvera_test_4242_1, then _2.
    m_name = QStringLiteral("solvera_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    m_db = std::make_unique<TfrmUniversal>();
    // Each test database's main connection on the next node of a cluster.
    static int nodes = 0;
    m_node = nodes++;
    const ConnectionParams server = serverParams(m_node);
    if (server.Port == 0) {
        m_error = QStringLiteral("no test server configured; run scripts/test.sh");
        return;
    }
    m_db->setParams(server);
    if (!m_db->DBConnected()) {
        m_error = m_db->lastError();
        return;
    }
    // Created through the server-level login, before the parameters switch to the new database.
    if (m_db->execute(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci").arg(m_name)) < 0) {
        m_error = m_db->lastError();
        return;
    }
    m_db->setParams(params());
    if (!connectWhenThere(*m_db) || !runSqlScriptFile(*m_db, sourcePath(QStringLiteral("db/schema.sql")))) {
        m_error = m_db->lastError();
        return;
    }
    m_ready = true;
}

TestDatabase::~TestDatabase()
{
    // A test may have logged the connection in elsewhere.
    if (m_db)
        m_db->setParams(params());
    if (m_db && m_db->DBConnected()) {
        m_db->execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_name));
        // The database's roles and the account of its routines are the server's: they go too.
        QSqlQuery q;
        QStringList drops;
        // Looks up roles and accounts named after the database with these four suffixes; a row
        // with an empty Host is dropped as a role, any other as a user.
        if (m_db->exec(q, QStringLiteral("SELECT `User`, `Host` FROM mysql.global_priv WHERE `User` IN "
                                         "(:r, :m, :a, :d)"),
                       {{QStringLiteral("r"), m_name + QStringLiteral("_reader")},
                        {QStringLiteral("m"), m_name + QStringLiteral("_manager")},
                        {QStringLiteral("a"), m_name + QStringLiteral("_admin")},
                        {QStringLiteral("d"), m_name + QStringLiteral("_definer")}}))
            while (q.next())
                drops << (q.value(1).toString().isEmpty()
                              ? QStringLiteral("DROP ROLE IF EXISTS `%1`").arg(q.value(0).toString())
                              : QStringLiteral("DROP USER IF EXISTS '%1'@'%2'").arg(q.value(0).toString(), q.value(1).toString()));
        for (const QString &sql : std::as_const(drops))
            m_db->execute(sql);
    }
}

ConnectionParams TestDatabase::params() const
{
    ConnectionParams p = serverParams(m_node);
    p.Database = m_name;
    return p;
}

bool TestDatabase::connectWhenThere(TfrmUniversal &db)
{
    // On a cluster a new database reaches the other nodes a moment later; once connected, the
    // nodes' causal reads (wsrep_sync_wait) see its tables.
    for (int i = 0; i < 100 && !db.DBConnected() && db.lastNativeError() == 1049; ++i)
        QThread::msleep(100);
    return db.DBConnected();
}

std::unique_ptr<TfrmUniversal> TestDatabase::secondConnection(const QString &connectionName)
{
    auto second = std::make_unique<TfrmUniversal>(connectionName);
    ConnectionParams p = params();
    // Same database, next node's port; with a single port the modulo in serverParams gives the
    // same one back.
    p.Port = serverParams(m_node + 1).Port;
    second->setParams(p);
    connectWhenThere(*second);
    return second;
}

std::unique_ptr<TfrmUniversal> TestDatabase::sameServerConnection(const QString &connectionName)
{
    auto other = std::make_unique<TfrmUniversal>(connectionName);
    other->setParams(params());
    // The result is not checked here; the caller sees it through DBConnected or lastError.
    other->DBConnected();
    return other;
}

bool TestDatabase::loadScript(const QString &relativePath)
{
    return runSqlScriptFile(*m_db, sourcePath(relativePath));
}
