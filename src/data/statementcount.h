#pragma once

#include <QtGlobal>

class QSqlQuery;
class QString;

// What this process has sent the database server, on every connection it opens (the main one,
// the query runners', the catalogue index's): each costs a workstation at least one round trip,
// which from another office is 20–80 ms. Counted always, with relaxed atomics; benches and tests
// read it around an operation (take a tally before and subtract it from one after).
struct StatementTally
{
    // Statements sent: a query, a prepared statement's execution, a transaction's START
    // TRANSACTION, COMMIT or ROLLBACK, a link check, a session option; a batch of several
    // statements in one query counts once, as it travels once.
    qint64 statements = 0;
    // Statements prepared on the server first (with bound values): two more round trips each,
    // the preparation and the driver's reset of the statement before it runs.
    qint64 prepares = 0;
    // Links opened: the handshake, TLS and the login are several round trips of their own.
    qint64 connects = 0;

    // The round trips of the statements; a link's own (TCP, TLS, login, character set, database)
    // are several more each.
    qint64 roundTrips() const { return statements + 2 * prepares; }

    StatementTally operator-(const StatementTally &before) const
    {
        return {statements - before.statements, prepares - before.prepares, connects - before.connects};
    }
    bool operator==(const StatementTally &) const = default;
};

namespace statementcount {

StatementTally tally();
void reset();

// Called where a statement leaves for the server.
void statementSent();
void prepareSent();
void linkOpened();

} // namespace statementcount

// QSqlQuery::exec(sql), counted: for the queries run straight on a connection of their own.
bool execCounted(QSqlQuery &query, const QString &sql);
