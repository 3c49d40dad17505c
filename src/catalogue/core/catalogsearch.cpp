#include "catalogsearch.h"

#include "frmuniversal.h"
#include "queryrunner.h"
#include "statementcount.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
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
// for a day builds anew instead of reading on.
constexpr qint64 StaleIndexMs = 24 * 60 * 60 * 1000;
// Pages small enough that the driver's copy of one stays small, and that a search finds the
// build between two of them soon.
constexpr int PageRows = 5000;
constexpr int RowsPerRead = 1000;
// A kept index is brought up to date from the log, which keeps seven days: a day's margin.
constexpr qint64 KeptMaxAgeSeconds = 6 * 24 * 60 * 60;
// A kept index is written anew after this many changes or this long, so that the next start
// has little to read and the file does not age out while the program is used every day.
constexpr int ResaveAfterChanges = 2000;
constexpr qint64 ResaveAfterSeconds = 24 * 60 * 60;
// Kept files of other databases (or other servers' copies) beyond this many go.
constexpr int KeptFiles = 8;
// A search waits for a build expected to end within this long, at most the second figure.
constexpr qint64 NearlyDoneMs = 1000;
constexpr int WaitForBuildMs = 2500;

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

// Reads the log entries after `low` that are not taken in yet and the rows they name, and
// applies them to the index.
enum class CatchUp { Ok, Failed, TooMany };
using ExecSql = std::function<bool(QSqlQuery &query, const QString &sql)>;

CatchUp catchUp(const ExecSql &exec, CatalogIndex &index, qint64 &low, std::set<qint64> &seen, int *applied = nullptr)
{
    QSqlQuery q;
    if (!exec(q, LogSince.arg(GapPatienceSeconds).arg(low)))
        return CatchUp::Failed;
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
        return CatchUp::TooMany;
    if (!changed.isEmpty()) {
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        std::vector<CatalogItem> rows;
        for (qsizetype from = 0; from < changed.size(); from += RowsPerRead) {
            if (!exec(q, ItemColumns + QStringLiteral("WHERE `rec_no` IN (") + numbers(changed, from, RowsPerRead) +
                             QLatin1Char(')')))
                return CatchUp::Failed;
            while (q.next())
                rows.push_back(itemFrom(q));
        }
        index.apply(std::vector<int>(changed.begin(), changed.end()), rows);
    }
    if (applied)
        *applied = int(changed.size());
    seen.insert(fresh.begin(), fresh.end());
    advance(low, seen, oldTop);
    return CatchUp::Ok;
}

// --- the index kept between runs -------------------------------------------------------------

const char KeptMagic[] = "solvera catalogue index";
constexpr quint32 KeptVersion = 1;
constexpr quint32 ByteOrderMark = 0x01020304;

struct KeptIndex
{
    qint64 savedAt = 0; // the server's clock, seconds
    qint64 low = 0;
    std::set<qint64> seen;
    std::shared_ptr<const CollationFold> fold;
    std::unique_ptr<CatalogIndex> index;
};

QString keptPath(const QString &folder, const QString &identity)
{
    return folder + QStringLiteral("/catalog-index-") +
           QString::fromLatin1(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha1).toHex().left(16)) +
           QStringLiteral(".bin");
}

// The kept index when the file is there, whole, and made for this database as it is (`key`).
std::optional<KeptIndex> readKept(const QString &path, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_4);
    QByteArray magic;
    quint32 version = 0, mark = 0;
    QString storedKey;
    in >> magic >> version;
    if (magic != KeptMagic || version != KeptVersion || in.readRawData(reinterpret_cast<char *>(&mark), 4) != 4 ||
        mark != ByteOrderMark)
        return std::nullopt;
    in >> storedKey;
    if (storedKey != key)
        return std::nullopt;
    KeptIndex kept;
    quint64 seenCount = 0;
    in >> kept.savedAt >> kept.low >> seenCount;
    if (in.status() != QDataStream::Ok || seenCount > quint64(file.bytesAvailable()) / 8)
        return std::nullopt;
    for (quint64 i = 0; i < seenCount; ++i) {
        qint64 seq = 0;
        in >> seq;
        kept.seen.insert(seq);
    }
    if (in.status() != QDataStream::Ok || !(kept.fold = CollationFold::read(in)) ||
        !(kept.index = CatalogIndex::read(in, kept.fold)) || !file.atEnd())
        return std::nullopt;
    return kept;
}

// Writes the file anew (a crash meanwhile leaves the old one), readable by this user only; of
// the other kept files (other databases) the most recently used few stay.
bool writeKept(const QString &path, const QString &key, CatalogIndex &index, const CollationFold &fold, qint64 savedAt,
               qint64 low, const std::set<qint64> &seen)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_4);
    out << QByteArray(KeptMagic) << KeptVersion;
    out.writeRawData(reinterpret_cast<const char *>(&ByteOrderMark), 4);
    out << key << savedAt << low << quint64(seen.size());
    for (qint64 seq : seen)
        out << seq;
    fold.write(out);
    index.write(out);
    if (out.status() != QDataStream::Ok || !file.commit())
        return false;
    QFileInfoList others = QDir(QFileInfo(path).absolutePath())
                               .entryInfoList({QStringLiteral("catalog-index-*.bin")}, QDir::Files, QDir::Time);
    for (qsizetype i = KeptFiles; i < others.size(); ++i)
        QFile::remove(others.at(i).absoluteFilePath());
    return true;
}

} // namespace

struct CatalogSearchCore
{
    using State = CatalogSearch::State;
    // What a build is doing, for a search deciding whether to wait for it.
    enum class Phase { Checking, Loading, Reading };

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
    QString unavailableFor; // the database the reason is about
    ConnectionParams params; // of the last build: a rebuild connects the same way (TLS too)
    std::shared_ptr<const CollationFold> fold;
    QString foldCollation;
    qint64 buildMs = 0;
    bool fromKept = false;
    QString keptFolder;
    int keptFrom = CatalogSearch::KeptFromItems;
    std::function<void()> notify; // tells the CatalogSearch of a new state
    mutable std::condition_variable built;

    std::mutex builderMutex;
    std::thread builder;
    std::atomic<bool> stopping{false};
    // Progress of a build, read by searches without the lock.
    std::atomic<Phase> phase{Phase::Checking};
    std::atomic<qint64> buildStart{0}; // steady clock, ms
    std::atomic<qint64> firstKey{0}, lastKeyRead{0}, endKey{0};
    // Searches running on the server now: a build reading the catalogue waits for them.
    std::atomic<int> serverSearches{0};

    void setState(State s)
    {
        state = s;
        if (notify)
            notify();
    }
    void startBuild(const ConnectionParams &p);
    void build(const ConnectionParams &p);
    bool buildOn(QSqlDatabase &db, QString *why, bool *unavailable);
    std::unique_ptr<CatalogIndex> readWhole(const std::shared_ptr<const CollationFold> &fold, QSqlQuery &q);
    bool nearlyDone() const;

    enum class Refresh { Ok, Failed, Rebuild };
    Refresh refresh(RunnerContext &c);
    bool keys(RunnerContext &c, const CatalogSearchQuery &q, QList<int> &out, bool *usedIndex);
};

namespace {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The database a connection made from these parameters names (as databaseIdentity).
QString identityOf(const ConnectionParams &p)
{
    return p.Server + QLatin1Char(':') + QString::number(p.Port > 0 ? p.Port : 3306) + QLatin1Char('/') + p.Database;
}

} // namespace

void CatalogSearchCore::startBuild(const ConnectionParams &p)
{
    {
        std::lock_guard lock(mutex);
        const QString wanted = identityOf(p);
        // Another database since the last login: what was built or found there does not hold.
        if (state == State::Ready && identity != wanted) {
            index.reset();
            state = State::Idle;
        }
        if (state == State::Unavailable && unavailableFor != wanted)
            state = State::Idle;
        if (state != State::Idle)
            return;
        params = p;
        phase = Phase::Checking;
        buildStart = steadyMs();
        setState(State::Building);
    }
    std::lock_guard lock(builderMutex);
    if (stopping)
        return;
    if (builder.joinable())
        builder.join(); // the last build has ended: its state said so
    builder = std::thread([this, p] { build(p); });
}

void CatalogSearchCore::build(const ConnectionParams &p)
{
    const QString name = QStringLiteral("catalog-index-") + QUuid::createUuid().toString(QUuid::Id128);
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
            // Without a change log the index could not follow other workstations: the server answers.
            // A failed read is tried again by the next window that asks.
            index.reset();
            reason = why;
            unavailableFor = identityOf(p);
            setState(unavailable ? State::Unavailable : State::Idle);
        }
        built.notify_all();
    }
#ifdef __GLIBC__
    // The pages read and the file's buffers went back to the heap in pieces the allocator keeps
    // for this thread's arena; give them back to the system.
    malloc_trim(0);
#endif
}

bool CatalogSearchCore::nearlyDone() const
{
    if (phase == Phase::Loading)
        return true;
    if (phase != Phase::Reading)
        return false;
    const double span = double(endKey - firstKey);
    const double done = span > 0 ? double(lastKeyRead - firstKey) / span : 1.0;
    if (done < 0.05)
        return false;
    const double elapsed = double(steadyMs() - buildStart);
    return elapsed * (1.0 - done) / done <= NearlyDoneMs;
}

std::unique_ptr<CatalogIndex> CatalogSearchCore::readWhole(const std::shared_ptr<const CollationFold> &fold, QSqlQuery &q)
{
    if (!execCounted(q, QStringLiteral("SELECT COALESCE(MIN(`rec_no`),0),COALESCE(MAX(`rec_no`),0) FROM `orv_hardware`")) || !q.next())
        return nullptr;
    firstKey = q.value(0).toLongLong();
    endKey = q.value(1).toLongLong();
    lastKeyRead = firstKey.load();
    phase = Phase::Reading;
    auto whole = std::make_unique<CatalogIndex>(fold);
    qint64 last = std::numeric_limits<int>::min();
    for (;;) {
        // A search the server answers meanwhile has the server to itself.
        while (serverSearches > 0 && !stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (stopping)
            return nullptr;
        if (!execCounted(q, ItemColumns + QStringLiteral("WHERE `rec_no`>%1 ORDER BY `rec_no` LIMIT %2").arg(last).arg(PageRows)))
            return nullptr;
        int rows = 0;
        while (q.next()) {
            const CatalogItem item = itemFrom(q);
            whole->append(item);
            last = item.rec_no;
            ++rows;
        }
        lastKeyRead = last;
        if (rows < PageRows)
            break;
    }
    whole->finish();
    return whole;
}

bool CatalogSearchCore::buildOn(QSqlDatabase &db, QString *why, bool *unavailable)
{
    QElapsedTimer timer;
    timer.start();
    const QString identity = databaseIdentity(db);
    QString folder;
    int fromItems = 0;
    {
        std::lock_guard lock(mutex);
        folder = keptFolder;
        fromItems = keptFrom;
    }
    const QString path = folder.isEmpty() ? QString() : keptPath(folder, identity);
    // A kept index is read in well under a second: a search waits for it rather than the server.
    if (!path.isEmpty() && QFileInfo::exists(path))
        phase = Phase::Loading;

    QSqlQuery q(db);
    q.setForwardOnly(true);
    const auto failed = [&](bool forGood) {
        *why = sqlErrorText(q.lastError());
        *unavailable = forGood;
        return false;
    };

    // All searched columns in one utf8mb4 collation whose LIKE the fold can follow.
    if (!execCounted(q, QStringLiteral("SELECT DISTINCT `CHARACTER_SET_NAME`,`COLLATION_NAME` FROM information_schema.COLUMNS "
                               "WHERE `TABLE_SCHEMA`=DATABASE() AND `TABLE_NAME`='orv_hardware' "
                               "AND `COLUMN_NAME` IN ('article','name','comment','developer')")))
        return failed(false);
    QStringList collations;
    QString charset;
    while (q.next()) {
        charset = q.value(0).toString();
        collations << q.value(1).toString();
    }
    if (collations.size() != 1 || !foldableCollation(charset, collations.first())) {
        *why = QStringLiteral("the catalogue's text columns are in %1").arg(collations.join(QLatin1Char(',')));
        *unavailable = true;
        return false;
    }
    const QString collation = collations.first();

    if (!execCounted(q, QStringLiteral("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE `TRIGGER_SCHEMA`=DATABASE() "
                               "AND `EVENT_OBJECT_TABLE`='orv_hardware' AND `TRIGGER_NAME` IN ('%1','%2','%3')")
                    .arg(LogTriggers[0], LogTriggers[1], LogTriggers[2])) ||
        !q.next())
        return failed(false);
    if (q.value(0).toInt() != 3) {
        *why = QStringLiteral("the catalogue's change log is not installed");
        *unavailable = true;
        return false;
    }

    // What a kept index must have been made for: this database with this table (made anew by a
    // restore), this collation and this server's LIKE.
    if (!execCounted(q, QStringLiteral("SELECT UNIX_TIMESTAMP(), VERSION(), (SELECT `CREATE_TIME` FROM information_schema.TABLES "
                               "WHERE `TABLE_SCHEMA`=DATABASE() AND `TABLE_NAME`='orv_hardware')")) ||
        !q.next())
        return failed(false);
    const qint64 serverNow = q.value(0).toLongLong();
    const QString key = QStringList{identity, collation, q.value(1).toString(),
                                    q.value(2).toDateTime().toString(Qt::ISODate)}
                            .join(QLatin1Char('\n'));
    const ExecSql exec = [&db](QSqlQuery &query, const QString &sql) {
        query = QSqlQuery(db);
        query.setForwardOnly(true);
        return execCounted(query, sql);
    };

    std::unique_ptr<CatalogIndex> index;
    std::shared_ptr<const CollationFold> fold;
    qint64 low = 0;
    std::set<qint64> seen;
    bool save = false;
    bool kept = false;
    if (!path.isEmpty()) {
        std::optional<KeptIndex> found = readKept(path, key);
        const qint64 age = found ? serverNow - found->savedAt : -1;
        if (found && age >= 0 && age < KeptMaxAgeSeconds) {
            int applied = 0;
            QSqlQuery top(db);
            switch (catchUp(exec, *found->index, found->low, found->seen, &applied)) {
            case CatchUp::Failed:
                return failed(false);
            case CatchUp::TooMany:
                break;
            case CatchUp::Ok:
                // A log that does not lead to the catalogue as it is (begun anew) is not followed.
                if (!execCounted(top, QStringLiteral("SELECT COALESCE(MAX(`rec_no`),0) FROM `orv_hardware`")) || !top.next())
                    return failed(false);
                if (top.value(0).toInt() == found->index->lastKey()) {
                    index = std::move(found->index);
                    fold = found->fold;
                    low = found->low;
                    seen = std::move(found->seen);
                    save = applied > ResaveAfterChanges || age > ResaveAfterSeconds;
                    kept = true;
                }
            }
        }
    }

    if (!index) {
        phase = Phase::Checking; // the kept index was no use: the whole catalogue is read
        {
            std::lock_guard lock(mutex);
            if (foldCollation == collation)
                fold = this->fold;
        }
        if (!fold && !(fold = CatalogSearch::readFold(db, collation, why, unavailable)))
            return false;

        // The log as it stands before the rows are read: what is in it is in the rows; what is
        // missing below the top may still be written, and is looked for by the searches.
        if (!execCounted(q, QStringLiteral("SELECT COALESCE(MAX(`seq`),0) FROM `orv_hardwarelog`")) || !q.next())
            return failed(false);
        const qint64 top = q.value(0).toLongLong();
        low = std::max<qint64>(0, top - 100000);
        qint64 oldTop = 0;
        if (!execCounted(q, LogSince.arg(GapPatienceSeconds).arg(low)))
            return failed(false);
        while (q.next()) {
            seen.insert(q.value(0).toLongLong());
            if (q.value(2).toBool())
                oldTop = q.value(0).toLongLong();
        }
        advance(low, seen, oldTop);
        QSqlQuery prune(db);
        execCounted(prune, QStringLiteral("DELETE FROM `orv_hardwarelog` WHERE `seq`<%1 AND `changed`<NOW()-INTERVAL 7 DAY").arg(top));

        if (!(index = readWhole(fold, q)))
            return stopping ? false : failed(false);
        save = index->itemCount() >= fromItems;
    }
    // A file that cannot be written only means the next start reads the catalogue again.
    if (save && !path.isEmpty())
        writeKept(path, key, *index, *fold, serverNow, low, seen);

    std::lock_guard lock(mutex);
    this->index = std::move(index);
    this->identity = identity;
    this->low = low;
    this->seen = std::move(seen);
    if (!clock.isValid())
        clock.start();
    lastLook = clock.elapsed();
    this->fold = fold;
    foldCollation = collation;
    buildMs = timer.elapsed();
    fromKept = kept;
    setState(State::Ready);
    return true;
}

CatalogSearchCore::Refresh CatalogSearchCore::refresh(RunnerContext &c)
{
    if (clock.elapsed() - lastLook > StaleIndexMs)
        return Refresh::Rebuild;
    const ExecSql exec = [&c](QSqlQuery &query, const QString &sql) { return c.exec(query, sql); };
    switch (catchUp(exec, *index, low, seen)) {
    case CatchUp::Failed:
        return Refresh::Failed;
    case CatchUp::TooMany:
        return Refresh::Rebuild;
    case CatchUp::Ok:
        break;
    }
    lastLook = clock.elapsed();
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
        // A build about to end is waited for: the server would take longer.
        if (state == State::Building) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitForBuildMs);
            while (state == State::Building && nearlyDone() && !c.isCancelled() && std::chrono::steady_clock::now() < until)
                built.wait_for(lock, std::chrono::milliseconds(50));
        }
        if (state == State::Ready && index && identity != databaseIdentity(c.db)) {
            // Logged in to another database since: built anew for this one.
            index.reset();
            setState(State::Idle);
            rebuild = true;
        } else if (state == State::Ready && index) {
            const Refresh r = refresh(c);
            if (r == Refresh::Rebuild) {
                index.reset(); // built anew below; the server answers meanwhile
                setState(State::Idle);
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
        ConnectionParams p;
        {
            std::lock_guard lock(mutex);
            p = params;
        }
        startBuild(p);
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
        // A build reading the catalogue pauses meanwhile.
        struct OnServer
        {
            std::atomic<int> &count;
            explicit OnServer(std::atomic<int> &c) : count(c) { ++count; }
            ~OnServer() { --count; }
        } onServer(serverSearches);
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
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    std::lock_guard lock(m_core->mutex);
    if (!cache.isEmpty())
        m_core->keptFolder = cache + QStringLiteral("/catalog-index");
    // Called with the core's lock held by whichever thread changes the state; the signal is
    // sent on this object's thread. The destructor takes the call away under the same lock.
    m_core->notify = [this] { QMetaObject::invokeMethod(this, &CatalogSearch::stateChanged, Qt::QueuedConnection); };
}

CatalogSearch::~CatalogSearch()
{
    std::lock_guard lock(m_core->mutex);
    m_core->notify = nullptr;
}

void CatalogSearch::setKeptIndex(const QString &folder, int fromItems)
{
    std::lock_guard lock(m_core->mutex);
    m_core->keptFolder = folder;
    m_core->keptFrom = fromItems;
}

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
    // Without a text the server answers from its indexes, a screen at a time; the index would hand
    // over every key of the catalogue first.
    if (query.text.isEmpty())
        return {};
    return [core = m_core, query](RunnerContext &c, QList<int> &out) { return core->keys(c, query, out, nullptr); };
}

bool CatalogSearch::keys(RunnerContext &context, const CatalogSearchQuery &query, QList<int> &keys, bool *usedIndex) const
{
    return m_core->keys(context, query, keys, usedIndex);
}

std::shared_ptr<const CollationFold> CatalogSearch::readFold(QSqlDatabase &db, const QString &collation, QString *error,
                                                             bool *unsupported)
{
    return readCollationFold(db, collation, error, unsupported);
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
    f.fromKept = m_core->fromKept;
    return f;
}
