#include "catalogsearch.h"

#include "frmuniversal.h"
#include "queryrunner.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

namespace {

// A gap in the log's sequence is a change still being written by a transaction, or one that was
// rolled back. Once an entry after it is this old, the gap is taken as rolled back.
constexpr int GapPatienceSeconds = 10 * 60;
// Entries older than this are deleted by the next build; an index that has not looked at the log
// for a day builds anew instead of reading on.
constexpr qint64 StaleIndexMs = 24 * 60 * 60 * 1000;
constexpr int PageRows = 20000;
constexpr int RowsPerRead = 1000;

const QString LogTriggers[] = {QStringLiteral("orv_hardware_log_insert"), QStringLiteral("orv_hardware_log_update"),
                               QStringLiteral("orv_hardware_log_delete")};

// A database as the index knows it: rows read from one cannot answer for another.
QString databaseIdentity(const QSqlDatabase &db)
{
    return db.hostName() + QLatin1Char(':') + QString::number(db.port()) + QLatin1Char('/') + db.databaseName();
}

QString numbers(const QList<int> &keys, qsizetype from, qsizetype count)
{
    QString out;
    for (qsizetype i = from; i < from + count && i < keys.size(); ++i) {
        if (i > from)
            out += QLatin1Char(',');
        out += QString::number(keys.at(i));
    }
    return out;
}

CatalogItem itemFrom(const QSqlQuery &q)
{
    const auto text = [&q](int column) {
        const QVariant v = q.value(column);
        return v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
    };
    CatalogItem item;
    item.rec_no = q.value(0).toInt();
    if (!q.value(1).isNull())
        item.kind = q.value(1).toInt();
    item.article = text(2);
    item.name = text(3);
    item.comment = text(4);
    item.developer = text(5);
    return item;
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

const QString LogSince = QStringLiteral("SELECT `seq`,`rec_no`,`changed`<NOW()-INTERVAL %1 SECOND FROM `orv_hardwarelog` "
                                        "WHERE `seq`>%2");

const QString ItemColumns = QStringLiteral("SELECT `rec_no`,`kind`,`article`,`name`,`comment`,`developer` FROM `orv_hardware` ");

// The server's classes of the BMP characters under a collation: characters of equal weight that
// the server's LIKE also finds equal share the smallest code point of their group; a character
// the weights group wrongly (LIKE compares some by code point) keeps its own.
std::optional<std::vector<char16_t>> readClasses(QSqlDatabase &db, const QString &collation, QString *error)
{
    QString digits = QStringLiteral("SELECT 0 AS d");
    for (int i = 1; i < 16; ++i)
        digits += QStringLiteral(" UNION ALL SELECT %1").arg(i);
    const QString codes = QStringLiteral("SELECT a.d*4096+b.d*256+c.d*16+e.d AS cp FROM (%1) a,(%1) b,(%1) c,(%1) e").arg(digits);
    const QString ch = QStringLiteral("CONVERT(CHAR(%1 USING utf32) USING utf8mb4)");
    // A trailing letter keeps the space's weight (trailing spaces are not weighed).
    const QString sql =
        QStringLiteral("SELECT cp, rep FROM (SELECT cp, rep, %1 COLLATE %3 LIKE IF(rep IN (37,92,95), "
                       "CONCAT(CHAR(92 USING utf8mb4), %2), %2) AS same FROM (SELECT cp, MIN(cp) OVER (PARTITION BY w) AS rep "
                       "FROM (SELECT cp, WEIGHT_STRING(CONCAT(%1, 'a') COLLATE %3) AS w FROM (%4) s "
                       "WHERE cp < 55296 OR cp > 57343) t) u) v WHERE same AND cp <> rep")
            .arg(ch.arg(QStringLiteral("cp")), ch.arg(QStringLiteral("rep")), collation, codes);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        *error = sqlErrorText(q.lastError());
        return std::nullopt;
    }
    std::vector<char16_t> rep(0x10000);
    for (uint32_t cp = 0; cp < 0x10000; ++cp)
        rep[cp] = char16_t(cp);
    while (q.next())
        rep[q.value(0).toUInt()] = char16_t(q.value(1).toUInt());
    return rep;
}

// How the server's LIKE takes characters above U+FFFF under the collation.
std::optional<CollationFold::Supplementary> readSupplementary(QSqlDatabase &db, const QString &collation, bool *queried)
{
    // Two different emoji, an emoji and U+FFFD, and MATHEMATICAL BOLD CAPITAL A and "A".
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT _utf8mb4 X'F09F9880' LIKE _utf8mb4 X'F09F9881' COLLATE %1, "
                               "_utf8mb4 X'F09F9880' LIKE _utf8mb4 X'EFBFBD' COLLATE %1, "
                               "_utf8mb4 X'F09D9080' LIKE _utf8mb4 'A' COLLATE %1")
                    .arg(collation)) ||
        !q.next())
        return std::nullopt;
    *queried = true;
    const bool emojiEqual = q.value(0).toBool(), asReplacement = q.value(1).toBool(), mathAsLetter = q.value(2).toBool();
    if (mathAsLetter)
        return std::nullopt;
    if (!emojiEqual && !asReplacement)
        return CollationFold::Supplementary::ByCodePoint;
    if (emojiEqual && asReplacement)
        return CollationFold::Supplementary::AsReplacement;
    return std::nullopt;
}

} // namespace

struct CatalogSearchCore
{
    using State = CatalogSearch::State;

    ~CatalogSearchCore()
    {
        stopping = true;
        std::lock_guard lock(builderMutex);
        if (builder.joinable())
            builder.join();
    }

    // Guards everything below it up to the builder.
    mutable std::mutex mutex;
    std::unique_ptr<CatalogIndex> index;
    QString identity;
    qint64 low = 0;            // every log entry up to here is taken in
    std::set<qint64> seen;     // entries above low taken in
    QElapsedTimer clock;
    qint64 lastLook = 0;
    State state = State::Idle;
    QString reason;
    std::shared_ptr<const CollationFold> fold;
    QString foldCollation;
    qint64 buildMs = 0;
    mutable std::condition_variable built;

    std::mutex builderMutex;
    std::thread builder;
    std::atomic<bool> stopping{false};

    void startBuild(const ConnectionParams &params);
    void build(const ConnectionParams &params);
    bool buildOn(QSqlDatabase &db, QString *why, bool *unavailable);

    enum class Refresh { Ok, Failed, Rebuild };
    Refresh refresh(RunnerContext &c);
    bool keys(RunnerContext &c, const CatalogSearchQuery &q, QList<int> &out, bool *usedIndex);
};

void CatalogSearchCore::startBuild(const ConnectionParams &params)
{
    {
        std::lock_guard lock(mutex);
        if (state != State::Idle)
            return;
        state = State::Building;
    }
    std::lock_guard lock(builderMutex);
    if (stopping)
        return;
    if (builder.joinable())
        builder.join(); // the last build has ended: its state said so
    builder = std::thread([this, params] { build(params); });
}

void CatalogSearchCore::build(const ConnectionParams &params)
{
    const QString name = QStringLiteral("catalog-index-") + QUuid::createUuid().toString(QUuid::Id128);
    QString why;
    bool unavailable = false;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        QueryRunner::configure(db, params);
        if (db.open())
            ok = buildOn(db, &why, &unavailable);
        else
            why = sqlErrorText(db.lastError());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    std::lock_guard lock(mutex);
    if (!ok) {
        // Without a change log the index could not follow other workstations: the server answers.
        // A failed read is tried again by the next window that asks.
        index.reset();
        state = unavailable ? State::Unavailable : State::Idle;
        reason = why;
    }
    built.notify_all();
}

bool CatalogSearchCore::buildOn(QSqlDatabase &db, QString *why, bool *unavailable)
{
    QElapsedTimer timer;
    timer.start();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const auto failed = [&](bool forGood) {
        *why = sqlErrorText(q.lastError());
        *unavailable = forGood;
        return false;
    };

    // All searched columns in one utf8mb4 collation whose LIKE the fold can follow.
    if (!q.exec(QStringLiteral("SELECT DISTINCT `CHARACTER_SET_NAME`,`COLLATION_NAME` FROM information_schema.COLUMNS "
                               "WHERE `TABLE_SCHEMA`=DATABASE() AND `TABLE_NAME`='orv_hardware' "
                               "AND `COLUMN_NAME` IN ('article','name','comment','developer')")))
        return failed(false);
    QStringList collations;
    QString charset;
    while (q.next()) {
        charset = q.value(0).toString();
        collations << q.value(1).toString();
    }
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (collations.size() != 1 || charset != QLatin1String("utf8mb4") || !plainName.match(collations.first()).hasMatch() ||
        collations.first().contains(QLatin1String("520")) || collations.first().contains(QLatin1String("0900")) ||
        collations.first().contains(QLatin1String("1400"))) {
        *why = QStringLiteral("the catalogue's text columns are in %1").arg(collations.join(QLatin1Char(',')));
        *unavailable = true;
        return false;
    }
    const QString collation = collations.first();

    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE `TRIGGER_SCHEMA`=DATABASE() "
                               "AND `EVENT_OBJECT_TABLE`='orv_hardware' AND `TRIGGER_NAME` IN ('%1','%2','%3')")
                    .arg(LogTriggers[0], LogTriggers[1], LogTriggers[2])) ||
        !q.next())
        return failed(false);
    if (q.value(0).toInt() != 3) {
        *why = QStringLiteral("the catalogue's change log is not installed");
        *unavailable = true;
        return false;
    }

    std::shared_ptr<const CollationFold> fold;
    {
        std::lock_guard lock(mutex);
        if (foldCollation == collation)
            fold = this->fold;
    }
    if (!fold && !(fold = CatalogSearch::readFold(db, collation, why, unavailable)))
        return false;

    // The log as it stands before the rows are read: what is in it is in the rows; what is
    // missing below the top may still be written, and is looked for by the searches.
    if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(`seq`),0) FROM `orv_hardwarelog`")) || !q.next())
        return failed(false);
    const qint64 top = q.value(0).toLongLong();
    qint64 low = std::max<qint64>(0, top - 100000);
    std::set<qint64> seen;
    qint64 oldTop = 0;
    if (!q.exec(LogSince.arg(GapPatienceSeconds).arg(low)))
        return failed(false);
    while (q.next()) {
        seen.insert(q.value(0).toLongLong());
        if (q.value(2).toBool())
            oldTop = q.value(0).toLongLong();
    }
    advance(low, seen, oldTop);
    QSqlQuery prune(db);
    prune.exec(QStringLiteral("DELETE FROM `orv_hardwarelog` WHERE `seq`<%1 AND `changed`<NOW()-INTERVAL 7 DAY").arg(top));

    auto index = std::make_unique<CatalogIndex>(fold);
    qint64 last = std::numeric_limits<int>::min();
    for (;;) {
        if (stopping)
            return false;
        if (!q.exec(ItemColumns + QStringLiteral("WHERE `rec_no`>%1 ORDER BY `rec_no` LIMIT %2").arg(last).arg(PageRows)))
            return failed(false);
        int rows = 0;
        while (q.next()) {
            const CatalogItem item = itemFrom(q);
            index->append(item);
            last = item.rec_no;
            ++rows;
        }
        if (rows < PageRows)
            break;
    }
    index->finish();

    std::lock_guard lock(mutex);
    this->index = std::move(index);
    identity = databaseIdentity(db);
    this->low = low;
    this->seen = std::move(seen);
    if (!clock.isValid())
        clock.start();
    lastLook = clock.elapsed();
    this->fold = fold;
    foldCollation = collation;
    buildMs = timer.elapsed();
    state = State::Ready;
    return true;
}

CatalogSearchCore::Refresh CatalogSearchCore::refresh(RunnerContext &c)
{
    if (clock.elapsed() - lastLook > StaleIndexMs)
        return Refresh::Rebuild;
    QSqlQuery q;
    if (!c.exec(q, LogSince.arg(GapPatienceSeconds).arg(low)))
        return Refresh::Failed;
    QList<int> changed;
    std::vector<qint64> fresh;
    qint64 oldTop = 0;
    while (q.next()) {
        const qint64 seq = q.value(0).toLongLong();
        if (!seen.count(seq)) {
            fresh.push_back(seq);
            changed << q.value(1).toInt();
        }
        if (q.value(2).toBool())
            oldTop = std::max(oldTop, seq);
    }
    if (changed.size() > CatalogSearch::IncrementalLimit)
        return Refresh::Rebuild;
    if (!changed.isEmpty()) {
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        std::vector<CatalogItem> rows;
        for (qsizetype from = 0; from < changed.size(); from += RowsPerRead) {
            if (!c.exec(q, ItemColumns + QStringLiteral("WHERE `rec_no` IN (") + numbers(changed, from, RowsPerRead) +
                               QLatin1Char(')')))
                return Refresh::Failed;
            while (q.next())
                rows.push_back(itemFrom(q));
        }
        index->apply(std::vector<int>(changed.begin(), changed.end()), rows);
    }
    seen.insert(fresh.begin(), fresh.end());
    advance(low, seen, oldTop);
    const qint64 now = clock.elapsed();
    lastLook = now;
    return Refresh::Ok;
}

bool CatalogSearchCore::keys(RunnerContext &c, const CatalogSearchQuery &query, QList<int> &out, bool *usedIndex)
{
    const auto cancelled = [&c] { return c.isCancelled(); };
    std::vector<int> found;
    bool answered = false;
    bool rebuild = false;
    {
        std::unique_lock lock(mutex);
        if (state == State::Ready && index && identity == databaseIdentity(c.db)) {
            const Refresh r = refresh(c);
            if (r == Refresh::Rebuild) {
                state = State::Idle; // built anew below; the server answers meanwhile
                index.reset();
                rebuild = true;
            } else if (r == Refresh::Ok) {
                CatalogFilter filter;
                filter.text = query.text;
                filter.withDeveloper = query.withDeveloper;
                filter.kinds = query.kinds;
                bool developerRead = true;
                if (query.developer) {
                    // "=" as the server compares (trailing blanks, expansions): it names the
                    // stored values equal to the filter.
                    QSqlQuery q;
                    developerRead = c.exec(q, QStringLiteral("SELECT DISTINCT CAST(`developer` AS BINARY) FROM `orv_hardware` "
                                                             "WHERE `developer`=:d"),
                                           {{QStringLiteral("d"), *query.developer}});
                    QStringList stored;
                    while (developerRead && q.next())
                        stored << QString::fromUtf8(q.value(0).toByteArray());
                    filter.developers = index->developerIds(stored);
                }
                if (developerRead) {
                    found = index->search(filter, cancelled);
                    answered = true;
                }
            }
        }
    }
    if (rebuild) {
        ConnectionParams params;
        params.Server = c.db.hostName();
        params.Port = c.db.port();
        params.User_Name = c.db.userName();
        params.Password = c.db.password();
        params.Database = c.db.databaseName();
        startBuild(params);
    }
    if (c.isCancelled())
        return true; // the answer is not wanted any more
    if (answered && query.order.isEmpty()) {
        out = QList<int>(found.begin(), found.end());
        if (usedIndex)
            *usedIndex = true;
        return true;
    }
    if (answered && found.empty()) {
        if (usedIndex)
            *usedIndex = true;
        return true;
    }
    QSqlQuery q;
    if (answered && found.size() <= size_t(CatalogSearch::OrderedByServerLimit)) {
        // The server puts the few keys found in the list's order.
        const QList<int> keys(found.begin(), found.end());
        if (!c.exec(q, QStringLiteral("SELECT `rec_no` FROM `orv_hardware` WHERE `rec_no` IN (") +
                           numbers(keys, 0, keys.size()) + QStringLiteral(")") + query.order + QStringLiteral(", `rec_no`")))
            return false;
        if (usedIndex)
            *usedIndex = true;
    } else {
        if (!c.exec(q, query.statement.sql, query.statement.binds))
            return false;
        if (usedIndex)
            *usedIndex = false;
    }
    while (q.next())
        out.append(q.value(0).toInt());
    return true;
}

CatalogSearch::CatalogSearch(TfrmUniversal &db)
    : QObject(&db), m_db(db), m_core(std::make_shared<CatalogSearchCore>())
{
    setObjectName(QStringLiteral("CatalogSearch"));
}

CatalogSearch::~CatalogSearch() = default;

CatalogSearch *CatalogSearch::of(TfrmUniversal &db)
{
    if (auto *s = db.findChild<CatalogSearch *>(QStringLiteral("CatalogSearch"), Qt::FindDirectChildrenOnly))
        return s;
    return new CatalogSearch(db);
}

void CatalogSearch::prepare()
{
    m_core->startBuild(m_db.params());
}

CatalogSearch::State CatalogSearch::state() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->state;
}

QString CatalogSearch::unavailableReason() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->reason;
}

bool CatalogSearch::waitForIndex(int timeoutMs) const
{
    std::unique_lock lock(m_core->mutex);
    m_core->built.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_core->state != State::Building; });
    return m_core->state == State::Ready;
}

KeyedListModel::KeysSource CatalogSearch::source(const CatalogSearchQuery &query) const
{
    return [core = m_core, query](RunnerContext &c, QList<int> &out) { return core->keys(c, query, out, nullptr); };
}

bool CatalogSearch::keys(RunnerContext &context, const CatalogSearchQuery &query, QList<int> &keys, bool *usedIndex) const
{
    return m_core->keys(context, query, keys, usedIndex);
}

std::shared_ptr<const CollationFold> CatalogSearch::readFold(QSqlDatabase &db, const QString &collation, QString *error,
                                                             bool *unsupported)
{
    bool queried = false;
    const std::optional<CollationFold::Supplementary> supplementary = readSupplementary(db, collation, &queried);
    if (!supplementary) {
        *error = queried ? QStringLiteral("characters above U+FFFF compare under %1 in a way the index does not follow")
                               .arg(collation)
                         : QStringLiteral("the collation %1 could not be examined").arg(collation);
        if (unsupported)
            *unsupported = queried;
        return nullptr;
    }
    const std::optional<std::vector<char16_t>> classes = readClasses(db, collation, error);
    if (!classes)
        return nullptr;
    return CollationFold::make(*classes, *supplementary);
}

CatalogSearch::Figures CatalogSearch::figures() const
{
    std::lock_guard lock(m_core->mutex);
    Figures f;
    if (m_core->index) {
        f.items = m_core->index->itemCount();
        f.memoryBytes = m_core->index->memoryBytes();
    }
    f.buildMs = m_core->buildMs;
    return f;
}
