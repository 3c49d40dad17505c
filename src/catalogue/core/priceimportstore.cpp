#include "priceimportstore.h"

#include "auditlog.h"
#include "failuretext.h"
#include "frmuniversal.h"
#include "mysqllink.h"
#include "sqltext.h"
#include "statementcount.h"

#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <mysql.h>

#include <cmath>
#include <utility>

namespace {

constexpr int BatchRows = 500;
constexpr int MaxBatchRows = 10000; // by article
constexpr qsizetype MaxBatchText = 1'000'000; // characters: at most 3 MB of UTF-8, under an older server's 4 MB packet

// Server errors after which the rest of a save cannot go on: the link is gone or the server
// rolled the whole transaction back.
bool isFatal(int nativeError)
{
    switch (nativeError) {
    case 1213: // deadlock
    case 1927: // connection killed
    case 2003:
    case 2006:
    case 2013:
    case 2055:
        return true;
    default:
        return false;
    }
}

// The import's use of the connection for the length of a save. Its transactions (the
// connection's Transaction scopes) read committed rows: no gap locks, so other workstations can
// add items while a long price list is saved.
class ImportChannel
{
public:
    struct Outcome
    {
        QList<int> affected;               // rows matched by each statement that ran, in order
        QList<QList<QVariantList>> rows;   // the rows each of them answered (a SELECT's)
        bool ok = false;
        QString error;
        int nativeError = 0;
    };

    // Several statements a text for the whole save (send()), so that a workstation far from the
    // server pays a round trip per text, not per statement: the session is set up in one, with
    // setUp last, and put back in one, with tearDown (one statement and its ";") first.
    // setUpDone() tells whether setUp ran.
    ImportChannel(TfrmUniversal &db, const QString &setUp, const QString &tearDown) : m_db(db), m_tearDown(tearDown)
    {
        for (const char *variable : {"@@SESSION.tx_isolation", "@@SESSION.transaction_isolation"}) {
            const Outcome out = send(QStringLiteral("SELECT ") + QLatin1String(variable) +
                                     QStringLiteral(";SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED;") + setUp);
            if (out.affected.isEmpty() && out.nativeError != UnknownVariable)
                break; // the link refused: the save's first statement fails in words
            if (out.affected.isEmpty())
                continue;
            knownLevel(out.rows.value(0).value(0).value(0));
            m_setUpDone = out.ok;
            break;
        }
    }
    ~ImportChannel()
    {
        QString back;
        if (!m_previous.isEmpty() && m_previous != QLatin1String("READ-COMMITTED"))
            back = QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL ") + QString(m_previous).replace(QLatin1Char('-'), QLatin1Char(' '));
        if (m_multi && !(m_tearDown + back).isEmpty()) {
            send(m_tearDown + back);
        } else {
            if (!m_tearDown.isEmpty())
                m_db.execute(m_tearDown);
            if (!back.isEmpty())
                m_db.execute(back);
        }
        single();
    }
    ImportChannel(const ImportChannel &) = delete;
    ImportChannel &operator=(const ImportChannel &) = delete;

    bool setUpDone() const { return m_setUpDone; }

    // Runs the statements of one text in order, inside the caller's transaction if one is open;
    // the server stops at the first that fails.
    Outcome send(const QString &statements)
    {
        Outcome out;
        MYSQL *link = handle();
        if (!link || link != m_multi) {
            statementcount::statementSent(); // the option is a round trip of its own
            if (!link || mysql_set_server_option(link, MYSQL_OPTION_MULTI_STATEMENTS_ON) != 0) {
                out.error = link ? QString::fromUtf8(mysql_error(link)) : QStringLiteral("Нет соединения с сервером");
                out.nativeError = link ? int(mysql_errno(link)) : 2006;
                return out;
            }
            m_multi = link;
        }
        QSqlQuery q;
        if (m_db.exec(q, statements)) {
            do {
                out.affected << q.numRowsAffected();
                QList<QVariantList> rows;
                if (q.isSelect()) {
                    const int columns = q.record().count();
                    while (q.next()) {
                        QVariantList row;
                        for (int i = 0; i < columns; ++i)
                            row << q.value(i);
                        rows << row;
                    }
                }
                out.rows << rows;
            } while (q.nextResult());
            const int code = int(mysql_errno(link));
            out.ok = code == 0;
            if (!out.ok) {
                out.error = QString::fromUtf8(mysql_error(link));
                out.nativeError = code;
            }
        } else {
            out.error = m_db.lastError();
            out.nativeError = m_db.lastNativeError();
        }
        return out;
    }

private:
    // One statement a text again, as everywhere else.
    void single()
    {
        if (MYSQL *now = handle(); now && now == m_multi) {
            statementcount::statementSent();
            mysql_set_server_option(now, MYSQL_OPTION_MULTI_STATEMENTS_OFF);
        }
        m_multi = nullptr;
    }

    static constexpr int UnknownVariable = 1193; // the variable's other name, on another server

    MYSQL *handle() const { return handleOf(m_db.database()); }
    // Keeps the session's level to put back; false when the answer is none.
    bool knownLevel(const QVariant &level)
    {
        static const QStringList levels = {QStringLiteral("READ-UNCOMMITTED"), QStringLiteral("READ-COMMITTED"),
                                           QStringLiteral("REPEATABLE-READ"), QStringLiteral("SERIALIZABLE")};
        if (!levels.contains(level.toString()))
            return false;
        m_previous = level.toString();
        return true;
    }

    TfrmUniversal &m_db;
    const QString m_tearDown;
    bool m_setUpDone = false;
    QString m_previous; // the session's isolation level before the save
    MYSQL *m_multi = nullptr; // the link that takes several statements a text now
};

qint64 kopecksOf(const QVariant &decimal) { return decimal.isNull() ? 0 : priceFromText(decimal.toString()); }

QString importLogAction(const QString &fileName, int rowsRead, int rowsChanged)
{
    // The action column holds 100 characters: the file name gives way to the counts.
    const QString counts = QStringLiteral(": прочитано %1, изменено %2").arg(rowsRead).arg(rowsChanged);
    const QString head = QStringLiteral("IMPORT ");
    return head + cutText(fileName, std::max(0, 100 - int(head.size() + counts.size()))) + counts;
}

// The import's audit entry, kept in step with the batches: each batch's transaction writes it
// (the first inserts it, the others update its count) before it commits, so the entry holds
// exactly what is stored, also when the server goes away between two batches.
class AuditEntry
{
public:
    AuditEntry(TfrmUniversal &db, const ImportAudit &audit) : m_db(db), m_audit(audit) {}

    // In the open transaction, before its commit: `changed` items are stored with this batch.
    void stage(int changed)
    {
        const QString sql = statement(QString::number(changed));
        if (!sql.isEmpty())
            staged(m_db.execute(sql) >= 0, m_db.lastNativeError(), failureText(m_db));
    }
    // The same sent with the batch's own statements, last in their text: the statement (empty
    // when nothing is logged), then staged() with how it went. The count is the one in the
    // session variable `counted`, which the text set before: the file name is cut for each
    // length the count can have, as importLogAction() cuts it, and the server picks the one.
    QString statement(const QString &counted)
    {
        m_pending = 0;
        if (m_audit.fileName.isEmpty() || !m_error.isEmpty())
            return {};
        QString heads;
        qint64 sample = 1; // a count with so many digits
        for (int digits = 1; digits <= 10; ++digits, sample *= 10) {
            const QString action = importLogAction(m_audit.fileName, m_audit.rowsRead, int(sample));
            heads += QLatin1Char(',') + m_db.q(action.left(action.size() - digits));
        }
        const QString action = QStringLiteral("CONCAT(ELT(CHAR_LENGTH(") + counted + QLatin1Char(')') + heads +
                               QStringLiteral("),") + counted + QLatin1Char(')');
        if (m_id > 0)
            return QStringLiteral("UPDATE `orv_logs` SET `action`=") + action + QStringLiteral(" WHERE `rec_no`=") +
                   QString::number(m_id) + QLatin1Char(';');
        return addLogStatement(m_db, QStringLiteral("hardware"), 0, action);
    }
    void staged(bool ok, int nativeError, const QString &error)
    {
        if (ok) {
            if (m_id == 0)
                m_pending = int(m_db.insertedKey());
        } else if (!isFatal(nativeError)) {
            // A lost link or a conflict fails the batch itself, which the save reports.
            m_error = QStringLiteral("Ошибка записи в логи: ") + error;
        }
    }
    // The transaction of the last stage() committed.
    void committed()
    {
        if (m_pending > 0)
            m_id = m_pending;
        m_pending = 0;
    }
    // After the save. One that committed no batch still gets its entry, unless it broke off:
    // then nothing was stored. The message for the user when the entry is missing.
    QString finish(const SaveResult &result)
    {
        if (!m_audit.fileName.isEmpty() && m_id == 0 && m_error.isEmpty() && !result.error)
            m_error = writeImportLog(m_db, m_audit.fileName, m_audit.rowsRead, result.total()).errorText();
        return m_error;
    }

private:
    TfrmUniversal &m_db;
    const ImportAudit m_audit;
    int m_id = 0;      // the entry, once a batch that wrote it committed
    int m_pending = 0; // the entry inserted by the open transaction
    QString m_error;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Categories

QString importCategoriesQuery() { return QStringLiteral("SELECT * FROM `orv_templates` ORDER BY `parent`,`name`;"); }

StoreResult<QList<Category>> readImportCategories(TfrmUniversal &db)
{
    QSqlQuery q;
    if (!db.exec(q, importCategoriesQuery()))
        return StoreError::fromDb(db);
    const QSqlRecord r = q.record();
    const int recNo = r.indexOf(QStringLiteral("rec_no")), name = r.indexOf(QStringLiteral("name")),
              parent = r.indexOf(QStringLiteral("parent"));
    QList<Category> out;
    while (q.next())
        out.append({q.value(recNo).toInt(), q.value(name).toString(), q.value(parent).toInt()});
    return out;
}

CategoryResolver::CategoryResolver(QList<Category> categories) : m_categories(std::move(categories))
{
    for (qsizetype i = 0; i < m_categories.size(); ++i)
        m_index.insert(m_categories.at(i).rec_no, int(i));
}

std::optional<int> CategoryResolver::find(const QString &nameOrPath) const
{
    const QString wanted = nameOrPath.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    const auto unique = [](const QList<int> &found) -> std::optional<int> {
        if (found.size() == 1)
            return found.first();
        return std::nullopt;
    };
    QList<int> exact;
    for (const Category &c : m_categories)
        if (c.name == wanted)
            exact << c.rec_no;
    if (!exact.isEmpty() || !wanted.contains(QLatin1Char('/')))
        return unique(exact);

    QStringList path = wanted.split(QLatin1Char('/'));
    for (QString &p : path)
        p = p.trimmed();
    QList<int> found;
    for (const Category &c : m_categories) {
        if (c.name != path.last())
            continue;
        // Walk up as far as the path goes; a cycle in the data ends the walk.
        int parent = c.parent;
        bool ok = true;
        QSet<int> seen{c.rec_no};
        for (qsizetype i = path.size() - 2; i >= 0 && ok; --i) {
            const auto it = m_index.constFind(parent);
            ok = it != m_index.constEnd() && !seen.contains(parent) && m_categories.at(*it).name == path.at(i);
            if (ok) {
                seen.insert(parent);
                parent = m_categories.at(*it).parent;
            }
        }
        if (ok)
            found << c.rec_no;
    }
    return unique(found);
}

// ---------------------------------------------------------------------------------------------
// Statements

namespace {

// The mapped fields of a row as literals, the update date last (the mapped one, otherwise today).
QList<std::pair<QString, QString>> articleAssignments(TfrmUniversal &db, const PreviewRow &row, const ImportSettings &s)
{
    QList<std::pair<QString, QString>> out;
    if (s.mapped(ImportField::Name))
        out.append({QStringLiteral("name"), db.q(row.Name)});
    if (s.mapped(ImportField::Price))
        out.append({QStringLiteral("price"), priceText(row.Price)});
    if (s.mapped(ImportField::Developer))
        out.append({QStringLiteral("developer"), db.q(row.Developer)});
    if (s.mapped(ImportField::Discount))
        out.append({QStringLiteral("discount"), db.q(FloatToMySQL(row.discount))});
    if (s.mapped(ImportField::Valuta))
        out.append({QStringLiteral("valuta"), db.q(row.valuta)});
    if (s.mapped(ImportField::Nds))
        out.append({QStringLiteral("nds"), db.q(QString::number(row.nds))});
    if (s.mapped(ImportField::Details))
        out.append({QStringLiteral("details"), db.q(row.details)});
    if (s.mapped(ImportField::Comment))
        out.append({QStringLiteral("comment"), db.q(row.Comment)});
    if (s.mapped(ImportField::LastUpdate))
        out.append({QStringLiteral("lastupdate"),
                    db.q(DateTimeForSQL(row.lastupdate.isValid() ? row.lastupdate : QDate::currentDate()))});
    else
        out.append({QStringLiteral("lastupdate"), QStringLiteral("now()")});
    return out;
}

} // namespace

QString articleUpdateStatement(TfrmUniversal &db, const PreviewRow &row, const ImportSettings &s)
{
    // Every mapped field in one statement: the item is written, and its change logged, once.
    QStringList set;
    for (const auto &[column, value] : articleAssignments(db, row, s))
        set << QLatin1Char('`') + column + QStringLiteral("`=") + value;
    return QStringLiteral("UPDATE `orv_hardware` SET ") + set.join(QLatin1Char(',')) + QStringLiteral(" WHERE `article`=") +
           db.q(row.Article) + QLatin1Char(';');
}

bool lookupCataloguePrices(TfrmUniversal &db, QList<PreviewRow> &rows, const std::function<bool()> &keepGoing)
{
    QStringList articles;
    QHash<QString, int> indexOf;
    for (const PreviewRow &r : std::as_const(rows)) {
        if (!indexOf.contains(r.Article)) {
            indexOf.insert(r.Article, int(articles.size()));
            articles << r.Article;
        }
    }
    struct Found
    {
        int items = 0;
        qint64 min = 0, max = 0;
    };
    QList<Found> found(articles.size());
    constexpr int Chunk = 10000; // a long list in few round trips, each one statement
    for (qsizetype start = 0; start < articles.size(); start += Chunk) {
        if (keepGoing && !keepGoing())
            return false;
        // Numbered values, so that articles the server holds equal ("abc", "ABC") are answered
        // each for itself, compared exactly as the update compares them.
        QString values;
        const qsizetype end = std::min<qsizetype>(start + Chunk, articles.size());
        for (qsizetype i = start; i < end; ++i) {
            // The first row names the columns.
            values += i == start ? QStringLiteral("SELECT ") : QStringLiteral(" UNION ALL SELECT ");
            values += QString::number(i) + (i == start ? QStringLiteral(" AS `i`,") : QStringLiteral(",")) +
                      db.q(articles.at(i)) + (i == start ? QStringLiteral(" AS `a`") : QString());
        }
        QSqlQuery q;
        if (!db.exec(q, QStringLiteral("SELECT v.`i`,COUNT(h.`rec_no`),MIN(h.`price`),MAX(h.`price`) FROM (") + values +
                            QStringLiteral(") v LEFT JOIN `orv_hardware` h ON h.`article`=v.`a` GROUP BY v.`i`;")))
            return false;
        while (q.next()) {
            Found &f = found[q.value(0).toInt()];
            f.items = q.value(1).toInt();
            f.min = kopecksOf(q.value(2));
            f.max = kopecksOf(q.value(3));
        }
    }
    for (PreviewRow &r : rows) {
        const Found &f = found.at(indexOf.value(r.Article));
        r.catalogueItems = f.items;
        r.cataloguePriceMin = f.min;
        r.cataloguePriceMax = f.max;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Saving by article code

namespace {

struct Statement
{
    int row;       // index into the preview
    QString sql;   // the row's UPDATE
    QString tuple; // the row for the temporary table: (row + 1,article,values…)
};

// The session's temporary table shaped like the catalogue, which a batch goes through.
const QString BatchTable = QStringLiteral("`orv_import_rows`");

enum class Joined { Done, RowByRow, Again, Failed };

// The batch through the temporary table, in one text: its rows in one INSERT, whether their
// articles repeat, the items each row's article names, and all of them in one UPDATE … JOIN (so
// each item is written once) with the audit entry. The table keeps the save's earlier batches
// (each row is keyed by its place in the preview): a batch reads its own range.
// Rows that share an article (as the server compares them) are left to the statements row by
// row, where the later row wins; so is a batch the server refuses anything of, which finds the
// row. Items added meanwhile by another workstation make the counts differ. Either way the
// update already ran: Again, after a rollback.
Joined sendJoined(ImportChannel &channel, const QStringList &columns, const QList<Statement> &statements,
                  AuditEntry &audit, int changedBefore, QList<std::pair<int, int>> &matched, ImportChannel::Outcome &failure)
{
    const auto refused = [&failure](const ImportChannel::Outcome &out) {
        failure = out;
        return out.nativeError == 1213 || isFatal(out.nativeError) ? Joined::Failed : Joined::RowByRow;
    };
    QString text = QStringLiteral("INSERT INTO ") + BatchTable + QStringLiteral(" (`rec_no`,`article`");
    QString set;
    for (const QString &c : columns) {
        text += QStringLiteral(",`") + c + QLatin1Char('`');
        set += (set.isEmpty() ? QStringLiteral(" SET h.`") : QStringLiteral(",h.`")) + c + QStringLiteral("`=t.`") + c +
               QLatin1Char('`');
    }
    text += QStringLiteral(") VALUES ");
    for (qsizetype i = 0; i < statements.size(); ++i)
        text += (i > 0 ? QStringLiteral(",") : QString()) + statements.at(i).tuple;
    const QString range = QStringLiteral(" t.`rec_no` BETWEEN %1 AND %2").arg(statements.first().row + 1).arg(statements.last().row + 1);
    const QString counted = QStringLiteral("@solvera_import_changed");
    const QString log = audit.statement(counted);
    text += QStringLiteral(";SELECT COUNT(*) - COUNT(DISTINCT t.`article`) FROM ") + BatchTable + QStringLiteral(" t WHERE") + range +
            QStringLiteral(";SELECT t.`rec_no`, COUNT(h.`rec_no`) FROM ") + BatchTable +
            QStringLiteral(" t LEFT JOIN `orv_hardware` h ON h.`article`=t.`article` WHERE") + range +
            QStringLiteral(" GROUP BY t.`rec_no`;UPDATE `orv_hardware` h JOIN ") + BatchTable +
            QStringLiteral(" t ON h.`article`=t.`article`") + set + QStringLiteral(" WHERE") + range + QLatin1Char(';');
    if (!log.isEmpty())
        text += QStringLiteral("SET ") + counted + QStringLiteral("=") + QString::number(changedBefore) + QStringLiteral("+ROW_COUNT();") + log;
    const ImportChannel::Outcome out = channel.send(text);
    constexpr int Update = 3; // the UPDATE's place in the text
    if (out.affected.size() <= Update)
        return refused(out);
    if (!log.isEmpty()) {
        audit.staged(out.ok, out.nativeError, failureText(out.nativeError, out.error));
        if (!out.ok && (out.nativeError == 1213 || isFatal(out.nativeError))) {
            failure = out;
            return Joined::Failed;
        }
    }
    QHash<int, int> items; // preview row + 1 → items its article names
    for (const QVariantList &row : out.rows.value(2))
        items.insert(row.value(0).toInt(), row.value(1).toInt());
    int total = 0;
    for (const Statement &s : statements) {
        total += items.value(s.row + 1);
        matched.append({s.row, items.value(s.row + 1)});
    }
    const bool repeated = out.rows.value(1).value(0).value(0).toInt() != 0;
    return !repeated && out.affected.at(Update) == total ? Joined::Done : Joined::Again;
}

// One batch in one transaction: through the temporary table when there is one, otherwise (or
// when the table cannot take it) each row's statement, all sent in one round trip. A row whose
// statement is refused is left out (the statement wrote nothing) and the rest goes on in the
// same transaction. A deadlock costs the server the whole transaction: it is sent again without
// the refused rows.
bool sendBatch(TfrmUniversal &db, ImportChannel &channel, const QList<PreviewRow> &rows, const QStringList &joinedColumns,
               const QList<Statement> &statements, SaveResult &result, AuditEntry &audit)
{
    QSet<int> dropped; // statements refused
    int deadlocks = 0;
    bool rowByRow = joinedColumns.isEmpty();
    for (;;) {
        Transaction tx(db);
        if (!tx.error().isEmpty()) {
            result.error = StoreError::fromTransaction(db, tx);
            return false;
        }
        QList<std::pair<int, int>> matched; // row → items its statement matched
        bool again = false;
        bool logged = false; // the audit entry went with the batch's statements
        if (!rowByRow) {
            ImportChannel::Outcome failure;
            switch (sendJoined(channel, joinedColumns, statements, audit, result.changed, matched, failure)) {
            case Joined::Done:
                logged = true;
                break;
            case Joined::RowByRow:
                rowByRow = true;
                break;
            case Joined::Again:
                tx.rollback();
                rowByRow = true;
                continue;
            case Joined::Failed:
                tx.rollback();
                if (failure.nativeError == 1213 && ++deadlocks <= 3)
                    continue;
                result.error = StoreError::fromServer(failure.nativeError, failure.error);
                return false;
            }
        }
        qsizetype pos = rowByRow ? 0 : statements.size(); // the first statement not sent yet
        for (;;) {
            QString text;
            QList<qsizetype> sent; // what this text holds
            for (qsizetype i = pos; i < statements.size(); ++i) {
                if (dropped.contains(int(i)))
                    continue;
                text += statements.at(i).sql;
                sent << i;
            }
            if (sent.isEmpty())
                break;
            const ImportChannel::Outcome out = channel.send(text);
            for (qsizetype j = 0; j < out.affected.size() && j < sent.size(); ++j)
                matched.append({statements.at(sent.at(j)).row, out.affected.at(j)});
            if (out.ok)
                break;
            const qsizetype failed = out.affected.size();
            if (out.nativeError == 1213 && ++deadlocks <= 3) {
                tx.rollback();
                again = true;
                break;
            }
            if (failed >= sent.size() || isFatal(out.nativeError)) {
                tx.rollback();
                result.error = StoreError::fromServer(out.nativeError, out.error);
                return false;
            }
            const PreviewRow &row = rows.at(statements.at(sent.at(failed)).row);
            result.failures.append({row.sheetRow, row.Article, failureText(out.nativeError, out.error)});
            dropped.insert(int(sent.at(failed)));
            pos = sent.at(failed) + 1;
        }
        if (again)
            continue;
        int stored = 0;
        for (const auto &[row, items] : std::as_const(matched))
            stored += items;
        if (!logged)
            audit.stage(result.changed + stored);
        if (!tx.commit()) {
            result.error = StoreError::fromTransaction(db, tx);
            return false;
        }
        audit.committed();
        for (const auto &[row, items] : std::as_const(matched)) {
            result.changed += items;
            if (items == 0)
                ++result.notFound;
        }
        return true;
    }
}

} // namespace

SaveResult saveByArticle(TfrmUniversal &db, const QList<PreviewRow> &rows, const ImportSettings &settings,
                         const SaveHooks &hooks, const ImportAudit &audit)
{
    SaveResult result;
    const auto status = [&hooks](const QString &text) {
        if (hooks.status)
            hooks.status(text);
    };
    AuditEntry entry(db, audit);
    const auto done = [&] {
        result.logError = entry.finish(result);
        return result;
    };
    // The batches go through a temporary table when the session may make one.
    ImportChannel channel(db,
                          QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + BatchTable + QStringLiteral(";CREATE TEMPORARY TABLE ") +
                              BatchTable + QStringLiteral(" LIKE `orv_hardware`;"),
                          QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + BatchTable + QLatin1Char(';'));
    QStringList joined;
    if (channel.setUpDone()) {
        for (const auto &[column, value] : articleAssignments(db, PreviewRow(), settings))
            joined << column;
    }
    status(QStringLiteral("Обновление базы ..."));
    const qsizetype n = rows.size();
    QList<Statement> batch;
    qsizetype batchText = 0; // the characters the batch sends
    // The first batch is small, so that what the server refuses shows early; the rest go in large
    // ones, so that a workstation far from the server pays few round trips. A batch's text stays
    // well below the server's largest packet.
    qsizetype boundary = BatchRows; // the row that starts the next batch
    for (qsizetype k = 1; k <= n; ++k) {
        if (k == boundary || batchText > MaxBatchText) {
            boundary = k + MaxBatchRows;
            status(QStringLiteral("Обновление базы [%1 из %2]").arg(k).arg(n));
            if (hooks.keepGoing && !hooks.keepGoing()) {
                result.stopped = true;
                return done();
            }
            if (!sendBatch(db, channel, rows, joined, batch, result, entry))
                return done();
            batch.clear();
            batchText = 0;
        }
        const PreviewRow &row = rows.at(k - 1);
        QString tuple;
        if (!joined.isEmpty()) {
            tuple = QLatin1Char('(') + QString::number(k) + QLatin1Char(',') + db.q(row.Article); // 0 would be a new key
            for (const auto &[column, value] : articleAssignments(db, row, settings))
                tuple += QLatin1Char(',') + value;
            tuple += QLatin1Char(')');
        }
        batch.append({int(k - 1), articleUpdateStatement(db, row, settings), tuple});
        batchText += std::max(batch.last().sql.size(), tuple.size());
    }
    status(QStringLiteral("Сохранение ..."));
    if (!batch.isEmpty())
        sendBatch(db, channel, rows, joined, batch, result, entry);
    return done();
}

// ---------------------------------------------------------------------------------------------
// Saving into a category

namespace {

// The mapped fields of a row as bound values, in a fixed order. An empty text is written
// as one, not as NULL.
void bindFields(const PreviewRow &row, const ImportSettings &s, QStringList &columns, QVariantMap &binds)
{
    const auto add = [&](const char *column, const QVariant &value) {
        columns << QLatin1String(column);
        const bool nullText = value.typeId() == QMetaType::QString && value.toString().isNull();
        binds.insert(QLatin1String(column), nullText ? QVariant(QStringLiteral("")) : value);
    };
    if (s.mapped(ImportField::Name))
        add("name", row.Name);
    if (s.mapped(ImportField::Price))
        add("price", priceText(row.Price));
    if (s.mapped(ImportField::Developer))
        add("developer", row.Developer);
    if (s.mapped(ImportField::Comment))
        add("comment", row.Comment);
    if (s.mapped(ImportField::Discount))
        add("discount", FloatToMySQL(row.discount));
    if (s.mapped(ImportField::Valuta))
        add("valuta", row.valuta);
    if (s.mapped(ImportField::Details))
        add("details", row.details);
    if (s.mapped(ImportField::Nds))
        add("nds", row.nds);
}

// A row into a category in three statements, so that rows go many to a text: the item of that
// category with that article looked up into a session variable, updated when there is one,
// added when there is none. In order, as one row after another: a row finds what an earlier
// row of the same text added.
std::optional<QString> categoryRowStatements(TfrmUniversal &db, const PreviewRow &row, const ImportSettings &settings,
                                             int category, const QString &article, QString *error)
{
    QStringList columns;
    QVariantMap binds;
    bindFields(row, settings, columns, binds);
    const QDate date = settings.mapped(ImportField::LastUpdate) && row.lastupdate.isValid() ? row.lastupdate
                                                                                            : QDate::currentDate();
    binds.insert(QStringLiteral("lastupdate"), date);
    binds.insert(QStringLiteral("kind"), category);
    binds.insert(QStringLiteral("article"), article);
    QString set = QStringLiteral("`lastupdate`=:lastupdate");
    QString names = QStringLiteral("`kind`,`article`,`lastupdate`");
    QString values = QStringLiteral(":kind,:article,:lastupdate");
    for (const QString &col : std::as_const(columns)) {
        set += QStringLiteral(",`%1`=:%1").arg(col);
        names += QStringLiteral(",`%1`").arg(col);
        values += QStringLiteral(",:%1").arg(col);
    }
    return boundText(db.database(),
                     QStringLiteral("SET @solvera_import_item=(SELECT `rec_no` FROM `orv_hardware` WHERE `kind`=:kind AND "
                                    "`article`=:article LIMIT 1);UPDATE `orv_hardware` SET ") +
                         set + QStringLiteral(" WHERE `rec_no`=@solvera_import_item;INSERT INTO `orv_hardware` (") + names +
                         QStringLiteral(") SELECT ") + values + QStringLiteral(" FROM DUAL WHERE @solvera_import_item IS NULL;"),
                     binds, error);
}

struct CategoryRow
{
    int row;     // index into the preview
    QString article;
    QString sql; // its three statements
};
constexpr int CategoryRowStatements = 3;
constexpr int CategoryRowInsert = 2; // the INSERT's place among them: it added the item or found one

} // namespace

SaveResult saveIntoCategory(TfrmUniversal &db, const QList<PreviewRow> &rows, const ImportSettings &settings,
                            int category, const SaveHooks &hooks, const ImportAudit &audit)
{
    SaveResult result;
    const auto status = [&hooks](const QString &text) {
        if (hooks.status)
            hooks.status(text);
    };
    AuditEntry entry(db, audit);
    const auto done = [&] {
        result.logError = entry.finish(result);
        return result;
    };
    status(QStringLiteral("Сохранение в базу ..."));
    std::optional<CategoryResolver> resolver;
    if (category <= 0) {
        const auto categories = readImportCategories(db);
        if (!categories) {
            result.error = StoreError::fromDb(db);
            return done();
        }
        resolver.emplace(*categories);
    }

    ImportChannel channel(db, {}, {});
    std::optional<Transaction> tx(std::in_place, db);
    int added = 0, updated = 0; // in the open transaction
    QList<CategoryRow> pending;  // the batch's rows not sent yet
    const auto fail = [&](const StoreError &error) {
        tx.reset(); // rolls back what is not committed
        result.error = error;
        return done();
    };
    // The batch's rows, many to a text; a row the server refuses is reported and left out (its
    // statements wrote nothing), and the rest goes on in the same transaction.
    const auto send = [&]() -> std::optional<StoreError> {
        qsizetype pos = 0;
        while (pos < pending.size()) {
            // As many rows as the text's size allows, at least one.
            QString text;
            qsizetype end = pos;
            while (end < pending.size() && (end == pos || text.size() + pending.at(end).sql.size() <= MaxBatchText))
                text += pending.at(end++).sql;
            const ImportChannel::Outcome out = channel.send(text);
            const qsizetype whole = std::min<qsizetype>(out.affected.size() / CategoryRowStatements, end - pos);
            for (qsizetype i = 0; i < whole; ++i)
                ++(out.affected.at(i * CategoryRowStatements + CategoryRowInsert) > 0 ? added : updated);
            if (out.ok) {
                pos = end;
                continue;
            }
            if (isFatal(out.nativeError))
                return out.affected.isEmpty() ? StoreError::fromDb(db) : StoreError::fromServer(out.nativeError, out.error);
            if (pos + whole >= end)
                return StoreError::fromServer(out.nativeError, out.error);
            const CategoryRow &refused = pending.at(pos + whole);
            result.failures.append({rows.at(refused.row).sheetRow, refused.article, failureText(out.nativeError, out.error)});
            pos += whole + 1;
        }
        pending.clear();
        return std::nullopt;
    };
    // Writes the entry with the batch and commits it.
    const auto commit = [&] {
        entry.stage(result.added + result.updated + added + updated);
        if (!tx->commit())
            return false;
        entry.committed();
        result.added += std::exchange(added, 0);
        result.updated += std::exchange(updated, 0);
        return true;
    };
    if (!tx->error().isEmpty())
        return fail(StoreError::fromTransaction(db, *tx));
    const qsizetype n = rows.size();
    for (qsizetype k = 1; k <= n; ++k) {
        const PreviewRow &row = rows.at(k - 1);
        if (k % 100 == 0)
            status(QStringLiteral("Проверено: %1%").arg(int(std::nearbyint(double(k) / double(n) * 100))));
        if (k % BatchRows == 0) {
            if (const auto error = send())
                return fail(*error);
            if (!commit())
                return fail(StoreError::fromTransaction(db, *tx));
            tx.emplace(db);
            if (!tx->error().isEmpty())
                return fail(StoreError::fromTransaction(db, *tx));
        }
        int c = category;
        if (resolver) {
            const auto found = resolver->find(row.category);
            if (!found) {
                ++result.noCategory;
                continue;
            }
            c = *found;
        }
        const QString article = row.Article.trimmed();
        if (article.isEmpty())
            continue;
        QString error;
        if (const auto sql = categoryRowStatements(db, row, settings, c, article, &error))
            pending.append({int(k - 1), article, *sql});
        else
            result.failures.append({row.sheetRow, article, error});
        if (hooks.keepGoing && !hooks.keepGoing()) {
            // What this transaction holds is dropped: saving stops at the last whole batch.
            tx.reset();
            result.stopped = true;
            return done();
        }
    }
    status(QStringLiteral("Сохранение ..."));
    if (const auto error = send())
        return fail(*error);
    if (!commit())
        return fail(StoreError::fromTransaction(db, *tx));
    return done();
}

// ---------------------------------------------------------------------------------------------
// Messages and the audit entry

namespace {

QString interrupted(const SaveResult &r)
{
    return !r.error ? QStringLiteral("Сохранение прервано") : QStringLiteral("Сохранение прервано: ") + r.error->text();
}

QString failuresLine(const SaveResult &r)
{
    return r.failures.isEmpty() ? QString() : QStringLiteral("\nСтрок с ошибками: %1").arg(r.failures.size());
}

} // namespace

QString articleSaveMessage(const SaveResult &r)
{
    QString head;
    if (r.stopped || r.error)
        head = interrupted(r);
    else
        head = r.changed < 1 ? QStringLiteral("Ни одной записи не было добавлено или обновлено")
                             : QStringLiteral("Сохранение в базу выполнено");
    QString out = head + QStringLiteral("\nОбновлено записей: %1").arg(r.changed);
    if (r.notFound > 0)
        out += QStringLiteral("\nАртикулов нет в каталоге: %1").arg(r.notFound);
    return out + failuresLine(r);
}

QString categorySaveMessage(const SaveResult &r, bool categoryFromColumn)
{
    QString out;
    if (r.stopped || r.error)
        out = interrupted(r) + QStringLiteral("\nДобавлено: %1\nОбновлено: %2").arg(r.added).arg(r.updated);
    else if (r.added + r.updated > 0)
        out = QStringLiteral("Сохранение в базу выполнено\nДобавлено: %1\nОбновлено: %2").arg(r.added).arg(r.updated);
    else
        out = QStringLiteral("Ни одной записи не было добавлено");
    if (categoryFromColumn && r.noCategory > 0)
        out += QStringLiteral("\nПропущено строк (категория не найдена): %1").arg(r.noCategory);
    return out + failuresLine(r);
}

QString rowFailuresMessage(const QString &headline, const QList<RowFailure> &failures)
{
    QString out = headline;
    constexpr int Shown = 10;
    for (qsizetype i = 0; i < failures.size() && i < Shown; ++i)
        out += QStringLiteral("\nСтрока %1, артикул «%2»: %3")
                   .arg(failures.at(i).sheetRow)
                   .arg(failures.at(i).article, failures.at(i).error);
    if (failures.size() > Shown)
        out += QStringLiteral("\n… и ещё %1").arg(failures.size() - Shown);
    return out;
}

StoreResult<> writeImportLog(TfrmUniversal &db, const QString &fileName, int rowsRead, int rowsChanged)
{
    return AddLog(db, QStringLiteral("hardware"), 0, importLogAction(fileName, rowsRead, rowsChanged));
}
