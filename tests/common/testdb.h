#pragma once

#include "frmuniversal.h"

#include <QString>

#include <memory>

// A fresh database made from db/schema.sql on the test server for the lifetime of the object,
// with the process's main connection open on it. The server comes from the environment that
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

    // Another workstation on the same database.
    std::unique_ptr<TfrmUniversal> secondConnection(const QString &connectionName = QStringLiteral("second"));

    // Runs a script of the source tree, e.g. "db/demo.sql".
    bool loadScript(const QString &relativePath);

    static ConnectionParams serverParams();
    static QString sourcePath(const QString &relativePath);

private:
    std::unique_ptr<TfrmUniversal> m_db;
    QString m_name;
    QString m_error;
    bool m_ready = false;
};

// Fails the test function at once when the database could not be made.
#define REQUIRE_DB(t) \
    do { \
        if (!(t).isReady()) \
            QFAIL(qPrintable(QStringLiteral("test database: ") + (t).error())); \
    } while (false)
