#pragma once

#include "frmuniversal.h"

#include <QString>

#include <memory>

// A fresh database made from db/schema.sql on the test server for the lifetime of the object,
// with the process's main connection open on it. The database's server roles, when a test made
// them, go with it. The server comes from the environment that
// scripts/test.sh sets: SOLVERA_TEST_HOST, SOLVERA_TEST_PORT, SOLVERA_TEST_USER,
// SOLVERA_TEST_PASSWORD_FILE.
class TestDatabase
{
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }
    QString name() const { return m_name; }

    TfrmUniversal &db() { return *m_db; }
    ConnectionParams params() const;

    // Another workstation on the same database (on a cluster, on the next node).
    std::unique_ptr<TfrmUniversal> secondConnection(const QString &connectionName = QStringLiteral("second"));
    // Another connection to the server of the main one: on a cluster, KILL and the process list
    // reach only the node's own connections.
    std::unique_ptr<TfrmUniversal> sameServerConnection(const QString &connectionName = QStringLiteral("same"));

    // Connects db, waiting (on a cluster) until its node has the database; false when it fails.
    static bool connectWhenThere(TfrmUniversal &db);

    // Runs a script of the source tree, e.g. "db/demo.sql".
    bool loadScript(const QString &relativePath);

    // The server; on a cluster the node given (counted round the nodes), or the next in turn.
    static ConnectionParams serverParams(int node = -1);
    static QString sourcePath(const QString &relativePath);

private:
    std::unique_ptr<TfrmUniversal> m_db;
    QString m_name;
    QString m_error;
    bool m_ready = false;
    int m_node = 0;
};

// Fails the test function at once when the database could not be made.
#define REQUIRE_DB(t) \
    do { \
        if (!(t).isReady()) \
            QFAIL(qPrintable(QStringLiteral("test database: ") + (t).error())); \
    } while (false)
