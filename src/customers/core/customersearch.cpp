#include "customersearch.h"

#include "customerindex.h"
#include "frmuniversal.h"
#include "queryrunner.h"
#include "statementcount.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// A gap in the log's sequence is a change still being written by a transaction, or one that was
// rolled back. Once an entry after it is this old, the gap is taken as rolled back.
constexpr int GapPatienceSeconds = 10 * 60;
// Entries older than this are deleted by the next build; an index that has not looked at the log
// for a day is read anew instead of reading on.
constexpr qint64 StaleIndexMs = 24 * 60 * 60 * 1000;
// Pages small enough that a search finds the build between two of them soon.
constexpr int PageRows = 5000;
constexpr int RowsPerRead = 1000;

const IndexedTable Tables[] = {IndexedTable::Customers, IndexedTable::Contacts, IndexedTable::Projects};

QString databaseIdentity(const QSqlDatabase &db)
{
    return db.hostName() + QLatin1Char(':') + QString::number(db.port()) + QLatin1Char('/') + db.databaseName();
}

QString identityOf(const ConnectionParams &p)
{
    return p.Server + QLatin1Char(':') + QString::number(p.Port > 0 ? p.Port : 3306) + QLatin1Char('/') + p.Database;
}

QString numbers(const std::vector<int> &keys, size_t from, size_t count)
{
    QStringList out;
    for (size_t i = from; i < from + count && i < keys.size(); ++i)
        out << QString::number(keys[i]);
    return out.join(QLatin1Char(','));
}

FoldedRow rowFrom(const QSqlQuery &q, int columns)
{
    FoldedRow row;
    row.key = q.value(0).toInt();
    if (!q.value(1).isNull())
        row.link = q.value(1).toInt();
    row.columns.reserve(size_t(columns));
    for (int i = 0; i < columns; ++i) {
        const QVariant v = q.value(2 + i);
        row.columns.push_back(v.isNull() ? std::nullopt : std::optional<QString>(v.toString()));
    }
    return row;
}

int columnCount(IndexedTable table)
{
    int n = 0;
    for (int c : indexedColumns(table).columnsPerGroup())
        n += c;
    return n;
}

// Moves `low` over the entries taken in, and over gaps older than the patience (below `oldTop`,
// the last entry written that long ago).
void advance(qint64 &low, std::set<qint64> &seen, qint64 oldTop)
{
    while (!seen.empty()) {
        const qint64 next = low + 1;
        if (seen.erase(next) || next <= oldTop)
            low = next;
        else
            break;
    }
}

const QString LogSince = QStringLiteral("SELECT `seq`,`tbl`,`rec_no`,`changed`<NOW()-INTERVAL %1 SECOND FROM `orv_customerlog` "
                                        "WHERE `seq`>%2");

using ExecSql = std::function<bool(QSqlQuery &query, const QString &sql)>;
enum class CatchUp { Ok, Failed, TooMany };

// Reads the log entries after `low` not taken in yet and the rows they name into the index.
CatchUp catchUp(const ExecSql &exec, CustomerIndex &index, qint64 &low, std::set<qint64> &seen)
{
    QSqlQuery q;
    if (!exec(q, LogSince.arg(GapPatienceSeconds).arg(low)))
        return CatchUp::Failed;
    std::map<int, std::vector<int>> changed; // by table
    std::vector<qint64> fresh;
    qint64 oldTop = 0;
    size_t count = 0;
    while (q.next()) {
        const qint64 seq = q.value(0).toLongLong();
        if (!seen.count(seq)) {
            fresh.push_back(seq);
            changed[q.value(1).toInt()].push_back(q.value(2).toInt());
            ++count;
        }
        if (q.value(3).toBool())
            oldTop = std::max(oldTop, seq);
    }
    if (count > size_t(CustomerSearch::IncrementalLimit))
        return CatchUp::TooMany;
    for (const IndexedTable table : Tables) {
        const auto keys = changed.find(int(table));
        if (keys == changed.end())
            continue;
        std::vector<int> &k = keys->second;
        std::sort(k.begin(), k.end());
        k.erase(std::unique(k.begin(), k.end()), k.end());
        const int columns = columnCount(table);
        std::vector<FoldedRow> rows;
        for (size_t from = 0; from < k.size(); from += RowsPerRead) {
            if (!exec(q, indexedColumns(table).select() + QStringLiteral("WHERE `rec_no` IN (") + numbers(k, from, RowsPerRead) +
                             QLatin1Char(')')))
                return CatchUp::Failed;
            while (q.next())
                rows.push_back(rowFrom(q, columns));
        }
        index.rows(table).apply(k, rows);
    }
    seen.insert(fresh.begin(), fresh.end());
    advance(low, seen, oldTop);
    return CatchUp::Ok;
}

// The searched columns of the three tables, with the tables' link columns: the index answers
// for these only.
QString searchedColumnsCondition()
{
    QStringList tables;
    for (const IndexedTable table : Tables) {
        const IndexedColumns &c = indexedColumns(table);
        QStringList names;
        for (const QStringList &group : c.groups)
            for (const QString &column : group)
                names << QLatin1Char('\'') + column + QLatin1Char('\'');
        tables << QStringLiteral("(`TABLE_NAME`='%1' AND `COLUMN_NAME` IN (%2))").arg(c.table, names.join(QLatin1Char(',')));
    }
    return tables.join(QStringLiteral(" OR "));
}

} // namespace

struct CustomerSearchCore
{
    using State = CustomerSearch::State;

    ~CustomerSearchCore()
    {
        stopping = true;
        std::lock_guard lock(builderMutex);
        if (builder.joinable())
            builder.join();
    }

    // Guards everything below it up to the builder.
    mutable std::mutex mutex;
    std::unique_ptr<CustomerIndex> index;
    QString identity;
    ConnectionParams params; // of the last build: a rebuild connects the same way (TLS too)
    qint64 low = 0;          // every log entry up to here is taken in
    std::set<qint64> seen;   // entries above low taken in
    QElapsedTimer clock;
    qint64 lastLook = 0;
    State state = State::Idle;
    QString reason;
    QString unavailableFor;
    qint64 buildMs = 0;
    std::function<void()> notify;
    mutable std::condition_variable built;

    std::mutex builderMutex;
    std::thread builder;
    std::atomic<bool> stopping{false};
    // Searches running on the server now: a build reading the tables waits for them.
    std::atomic<int> serverSearches{0};

    void setState(State s)
    {
        state = s;
        if (notify)
            notify();
    }
    void startBuild(const ConnectionParams &params);
    void build(const ConnectionParams &params);
    bool buildOn(QSqlDatabase &db, QString *why, bool *unavailable);
    bool readTable(QSqlQuery &q, IndexedTable table, FoldedRows &rows);
    bool keys(RunnerContext &c, const CustomerSearchQuery &q, QList<int> &out, bool *usedIndex);
    bool indexKeys(RunnerContext &c, const CustomerSearchQuery &q, std::optional<CustomerHits> &hits);
};

void CustomerSearchCore::startBuild(const ConnectionParams &p)
{
    {
        std::lock_guard lock(mutex);
        const QString wanted = identityOf(p);
        // Another database since the last login: what was read or found there does not hold.
        if (state == State::Ready && identity != wanted) {
            index.reset();
            state = State::Idle;
        }
        if (state == State::Unavailable && unavailableFor != wanted)
            state = State::Idle;
        if (state != State::Idle)
            return;
        params = p;
        setState(State::Building);
    }
    std::lock_guard lock(builderMutex);
    if (stopping)
        return;
    if (builder.joinable())
        builder.join(); // the last build has ended: its state said so
    builder = std::thread([this, p] { build(p); });
}

void CustomerSearchCore::build(const ConnectionParams &p)
{
    const QString name = QStringLiteral("customer-index-") + QUuid::createUuid().toString(QUuid::Id128);
    QString why;
    bool unavailable = false;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        if (QueryRunner::openReading(db, p, &why))
            ok = buildOn(db, &why, &unavailable);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    {
        std::lock_guard lock(mutex);
        if (!ok) {
            // Without a change log the index could not follow other workstations: the server
            // answers. A failed read is tried again by the next window that asks.
            index.reset();
            reason = why;
            unavailableFor = identityOf(p);
            setState(unavailable ? State::Unavailable : State::Idle);
        }
        built.notify_all();
    }
#ifdef __GLIBC__
    // The pages read went back to the heap in pieces this thread's arena keeps.
    malloc_trim(0);
#endif
}

bool CustomerSearchCore::readTable(QSqlQuery &q, IndexedTable table, FoldedRows &rows)
{
    const QString select = indexedColumns(table).select();
    const int columns = columnCount(table);
    qint64 last = std::numeric_limits<int>::min();
    for (;;) {
        // A search the server answers meanwhile has the server to itself.
        while (serverSearches > 0 && !stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (stopping || !execCounted(q, select + QStringLiteral("WHERE `rec_no`>%1 ORDER BY `rec_no` LIMIT %2").arg(last).arg(PageRows)))
            return false;
        int read = 0;
        while (q.next()) {
            const FoldedRow row = rowFrom(q, columns);
            rows.append(row);
            last = row.key;
            ++read;
        }
        if (read < PageRows)
            return true;
    }
}

bool CustomerSearchCore::buildOn(QSqlDatabase &db, QString *why, bool *unavailable)
{
    QElapsedTimer timer;
    timer.start();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const auto failed = [&] {
        *why = sqlErrorText(q.lastError());
        return false;
    };

    // Every searched column in one utf8mb4 collation whose LIKE the fold can follow.
    if (!execCounted(q, QStringLiteral("SELECT DISTINCT `CHARACTER_SET_NAME`,`COLLATION_NAME` FROM information_schema.COLUMNS "
                               "WHERE `TABLE_SCHEMA`=DATABASE() AND (") +
                searchedColumnsCondition() + QLatin1Char(')')))
        return failed();
    QStringList collations;
    QString charset;
    while (q.next()) {
        charset = q.value(0).toString();
        collations << q.value(1).toString();
    }
    if (collations.size() != 1 || !foldableCollation(charset, collations.first())) {
        *why = QStringLiteral("the customers' text columns are in %1").arg(collations.join(QLatin1Char(',')));
        *unavailable = true;
        return false;
    }
    const QString collation = collations.first();

    // The log and its nine triggers (three on each table).
    if (!execCounted(q, QStringLiteral("SELECT (SELECT COUNT(*) FROM information_schema.TABLES WHERE `TABLE_SCHEMA`=DATABASE() "
                               "AND `TABLE_NAME`='orv_customerlog'), COUNT(*) FROM information_schema.TRIGGERS "
                               "WHERE `TRIGGER_SCHEMA`=DATABASE() AND `TRIGGER_NAME` IN ('orv_customers_log_insert',"
                               "'orv_customers_log_update','orv_customers_log_delete','orv_customerdetail_log_insert',"
                               "'orv_customerdetail_log_update','orv_customerdetail_log_delete','orv_projects_log_insert',"
                               "'orv_projects_log_update','orv_projects_log_delete')")) ||
        !q.next())
        return failed();
    if (q.value(0).toInt() != 1 || q.value(1).toInt() != 9) {
        *why = QStringLiteral("the customers' change log is not installed");
        *unavailable = true;
        return false;
    }

    const std::shared_ptr<const CollationFold> fold = readCollationFold(db, collation, why, unavailable);
    if (!fold)
        return false;

    // The log as it stands before the rows are read: what is in it is in the rows; what is
    // missing below the top may still be written, and is looked for by the searches.
    if (!execCounted(q, QStringLiteral("SELECT COALESCE(MAX(`seq`),0) FROM `orv_customerlog`")) || !q.next())
        return failed();
    const qint64 top = q.value(0).toLongLong();
    qint64 low = std::max<qint64>(0, top - 100000);
    std::set<qint64> seen;
    qint64 oldTop = 0;
    if (!execCounted(q, LogSince.arg(GapPatienceSeconds).arg(low)))
        return failed();
    while (q.next()) {
        seen.insert(q.value(0).toLongLong());
        if (q.value(3).toBool())
            oldTop = q.value(0).toLongLong();
    }
    advance(low, seen, oldTop);
    // Pruning is housekeeping: a user without the right to delete still gets the index.
    QSqlQuery prune(db);
    (void)execCounted(prune, QStringLiteral("DELETE FROM `orv_customerlog` WHERE `seq`<%1 AND `changed`<NOW()-INTERVAL 7 DAY").arg(top));

    auto index = std::make_unique<CustomerIndex>(fold);
    for (const IndexedTable table : Tables)
        if (!readTable(q, table, index->rows(table)))
            return stopping ? false : failed();
    index->finish();

    std::lock_guard lock(mutex);
    this->index = std::move(index);
    identity = databaseIdentity(db);
    this->low = low;
    this->seen = std::move(seen);
    if (!clock.isValid())
        clock.start();
    lastLook = clock.elapsed();
    buildMs = timer.elapsed();
    setState(State::Ready);
    return true;
}

// The text condition answered by the index (hits), or nothing when the server must answer.
bool CustomerSearchCore::indexKeys(RunnerContext &c, const CustomerSearchQuery &query, std::optional<CustomerHits> &hits)
{
    bool rebuild = false;
    {
        std::lock_guard lock(mutex);
        if (state != State::Ready || !index)
            return true;
        if (identity != databaseIdentity(c.db)) {
            // Logged in to another database since: its login reads the index anew.
        } else if (clock.elapsed() - lastLook > StaleIndexMs) {
            rebuild = true; // the log may have been pruned past what was seen
        } else {
            const ExecSql exec = [&c](QSqlQuery &q, const QString &sql) { return c.exec(q, sql); };
            switch (catchUp(exec, *index, low, seen)) {
            case CatchUp::Failed:
                return true; // what changed is not known: the server answers
            case CatchUp::TooMany:
                rebuild = true;
                break;
            case CatchUp::Ok:
                lastLook = clock.elapsed();
                hits = index->search(query.filter.searchKind, query.filter.search, [&c] { return c.isCancelled(); });
                return true;
            }
        }
        index.reset(); // read anew below; the server answers meanwhile
        setState(State::Idle);
    }
    if (rebuild) {
        ConnectionParams p;
        {
            std::lock_guard lock(mutex);
            p = params;
        }
        startBuild(p);
    }
    return true;
}

bool CustomerSearchCore::keys(RunnerContext &c, const CustomerSearchQuery &query, QList<int> &out, bool *usedIndex)
{
    std::optional<CustomerHits> hits;
    if (!query.filter.search.isEmpty() && !indexKeys(c, query, hits))
        return false;
    if (c.isCancelled())
        return true; // the answer is not wanted any more
    const auto answered = [usedIndex](bool fromIndex) {
        if (usedIndex)
            *usedIndex = fromIndex;
        return true;
    };
    QSqlQuery q;
    if (hits && hits->customers.size() + hits->projects.size() <= size_t(CustomerSearch::OrderedByServerLimit)) {
        QList<int> found(hits->customers.begin(), hits->customers.end());
        if (!hits->projects.empty()) {
            // Projects name their customer: the server decides which names are equal.
            if (!c.exec(q, customersNamedByProjects(QList<int>(hits->projects.begin(), hits->projects.end()))))
                return false;
            while (q.next())
                found.append(q.value(0).toInt());
            std::sort(found.begin(), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
        }
        if (found.isEmpty())
            return answered(true);
        if (found.size() <= CustomerSearch::OrderedByServerLimit) {
            const SqlStatement among = customerKeysAmong(query.filter, found, query.order);
            if (!c.exec(q, among.sql, among.binds))
                return false;
            while (q.next())
                out.append(q.value(0).toInt());
            return answered(true);
        }
    }
    // A build reading the tables pauses meanwhile.
    ++serverSearches;
    const bool read = c.exec(q, query.statement.sql, query.statement.binds);
    --serverSearches;
    if (!read)
        return false;
    while (q.next())
        out.append(q.value(0).toInt());
    return answered(false);
}

CustomerSearch::CustomerSearch(TfrmUniversal &db) : QObject(&db), m_db(db), m_core(std::make_shared<CustomerSearchCore>())
{
    setObjectName(QStringLiteral("CustomerSearch"));
    std::lock_guard lock(m_core->mutex);
    // Called with the core's lock held by whichever thread changes the state; the signal is sent
    // on this object's thread. The destructor takes the call away under the same lock.
    m_core->notify = [this] { QMetaObject::invokeMethod(this, &CustomerSearch::stateChanged, Qt::QueuedConnection); };
}

CustomerSearch::~CustomerSearch()
{
    std::lock_guard lock(m_core->mutex);
    m_core->notify = nullptr;
}

CustomerSearch *CustomerSearch::of(TfrmUniversal &db)
{
    if (auto *s = db.findChild<CustomerSearch *>(QStringLiteral("CustomerSearch"), Qt::FindDirectChildrenOnly))
        return s;
    return new CustomerSearch(db);
}

void CustomerSearch::prepare()
{
    m_core->startBuild(m_db.params());
}

CustomerSearch::State CustomerSearch::state() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->state;
}

QString CustomerSearch::unavailableReason() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->reason;
}

bool CustomerSearch::waitForIndex(int timeoutMs) const
{
    std::unique_lock lock(m_core->mutex);
    m_core->built.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_core->state != State::Building; });
    return m_core->state == State::Ready;
}

KeyedListModel::KeysSource CustomerSearch::source(const CustomerSearchQuery &query) const
{
    return [core = m_core, query](RunnerContext &c, QList<int> &out) { return core->keys(c, query, out, nullptr); };
}

bool CustomerSearch::keys(RunnerContext &context, const CustomerSearchQuery &query, QList<int> &keys, bool *usedIndex) const
{
    return m_core->keys(context, query, keys, usedIndex);
}

CustomerSearch::Figures CustomerSearch::figures() const
{
    std::lock_guard lock(m_core->mutex);
    Figures f;
    if (m_core->index) {
        f.customers = m_core->index->customerCount();
        f.memoryBytes = m_core->index->memoryBytes();
    }
    f.buildMs = m_core->buildMs;
    return f;
}
