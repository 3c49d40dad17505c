/*
 * Three process-wide counters, bumped where statements, preparations and links leave and read by
 * tally(). They are relaxed atomics: each is exact on its own, but a tally taken while another
 * thread sends need not match one moment for all three.
 */
#include "statementcount.h"

#include <QSqlQuery>

#include <atomic>

namespace {

std::atomic<qint64> g_statements{0};
std::atomic<qint64> g_prepares{0};
std::atomic<qint64> g_connects{0};

} // namespace

namespace statementcount {

StatementTally tally()
{
    return {g_statements.load(std::memory_order_relaxed), g_prepares.load(std::memory_order_relaxed),
            g_connects.load(std::memory_order_relaxed)};
}

void reset()
{
    g_statements.store(0, std::memory_order_relaxed);
    g_prepares.store(0, std::memory_order_relaxed);
    g_connects.store(0, std::memory_order_relaxed);
}

void statementSent() { g_statements.fetch_add(1, std::memory_order_relaxed); }
void prepareSent() { g_prepares.fetch_add(1, std::memory_order_relaxed); }
void linkOpened() { g_connects.fetch_add(1, std::memory_order_relaxed); }

} // namespace statementcount

bool execCounted(QSqlQuery &query, const QString &sql)
{
    // Counted before exec, so a statement that fails still counts.
    statementcount::statementSent();
    return query.exec(sql);
}
