#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

class TfrmUniversal;

// The database schema's version and the numbered migrations that bring an older database up to
// the program's (db/migrations, built into the program). The row of `orv_schema` holds the number
// of the last migration run (and which workstation is running them); a database made from
// db/schema.sql holds the newest, one from before the table existed counts as 0. Every migration
// can run again after it half ran, so a step stopped by a lost link or a refused statement is
// simply run once more.

struct SchemaMigration
{
    int number = 0;
    QString name; // the file name without its number and extension
    QString sql;
};

// The migrations in order of their numbers, 1 to schemaProgramVersion().
QList<SchemaMigration> schemaMigrations();
// The version of the newest migration this program knows.
int schemaProgramVersion();

// The version recorded in the database: 0 without the version table (a database from before
// it), nothing when it cannot be read (error names why).
std::optional<int> storedSchemaVersion(TfrmUniversal &db, QString *error = nullptr);

struct SchemaUpgradeResult
{
    enum class Status {
        Current,  // nothing to do
        Upgraded, // from -> to
        Failed,   // stopped at step `failedStep`; the steps before it are recorded
        Newer,    // the database is newer than the program: nothing changed
        Busy,     // another workstation is upgrading and did not finish in time
    };
    Status status = Status::Failed;
    int from = 0;
    int to = 0;
    int failedStep = 0;
    QString message; // the user's words, with the server's text where there is one
    bool ok() const { return status == Status::Current || status == Status::Upgraded; }
};

// Runs the migrations the database lacks, in order, while this workstation holds the claim on the
// version row, so that two workstations logging in at once do not run them side by side (the
// second waits up to `wait` for the first); the version is raised after each migration that ran
// whole. Needs the right to change the schema.
SchemaUpgradeResult upgradeSchema(TfrmUniversal &db,
                                  std::chrono::milliseconds wait = std::chrono::seconds(60));

// What the login does about the schema: an account that may change the schema upgrades an older
// database; any other account is told an administrator must. A database newer than the program
// is refused, since this program could write what the newer schema no longer means.
struct SchemaLoginCheck
{
    bool refuse = false;
    bool warning = false; // message is a warning (else information, when not empty)
    QString message;      // empty: nothing to say
};
SchemaLoginCheck checkSchemaAtLogin(TfrmUniversal &db, bool mayChangeSchema);
