#include "frmuniversal.h"

#include "mysqllink.h"
#include "sqltext.h"
#include "statementcount.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <cmath>

#include <mysql.h>

namespace {

std::function<void(bool)> g_busyHook;
int g_busyDepth = 0;

// Client error codes that mean the link is gone.
constexpr int CR_SERVER_GONE_ERROR = 2006;
constexpr int CR_SERVER_LOST = 2013;
constexpr int CR_CONN_HOST_ERROR = 2003;
constexpr int ER_CONNECTION_KILLED = 1927;
// Server errors after which another server may answer: too many connections, a cluster node
// that is not ready (its statement did not run), a server shutting down.
constexpr int ER_CON_COUNT_ERROR = 1040;
constexpr int ER_UNKNOWN_COM_ERROR = 1047;
constexpr int ER_SERVER_SHUTDOWN = 1053;
// Client errors of a link that could not be made or broke.
constexpr int CR_CONNECTION_ERROR = 2002;
constexpr int CR_UNKNOWN_HOST = 2005;
constexpr int CR_SERVER_LOST_EXTENDED = 2055;

// A link idle for longer than this is checked before the next statement, so that a connection
// dropped by the server overnight does not cost the user a failed save.
constexpr qint64 IdleCheckMs = 30000;

bool isTransactionControl(const QString &sql)
{
    const QString head = sql.trimmed().left(17).toUpper();
    return head.startsWith(QLatin1String("COMMIT")) || head.startsWith(QLatin1String("ROLLBACK")) ||
           head.startsWith(QLatin1String("START TRANSACTION")) || head.startsWith(QLatin1String("BEGIN"));
}

// Certification conflicts repeated (a statement, or "transaction"), for the figures of a cluster
// run (SOLVERA_CONFLICT_LOG).
void noteRetry(const QString &sql)
{
    const QString path = qEnvironmentVariable("SOLVERA_CONFLICT_LOG");
    if (path.isEmpty())
        return;
    QFile f(path);
    if (f.open(QIODevice::Append))
        f.write(sql.simplified().left(120).toUtf8() + '\n');
}

} // namespace

std::optional<QList<ServerAddress>> parseServerList(const QString &text)
{
    QList<ServerAddress> out;
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString &part : text.split(separators)) {
        const QString entry = part.trimmed();
        if (entry.isEmpty())
            continue;
        ServerAddress a;
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        a.host = colon >= 0 ? entry.left(colon) : entry;
        if (colon >= 0) {
            bool ok = false;
            a.port = entry.mid(colon + 1).toInt(&ok);
            if (!ok)
                return std::nullopt;
        }
        out << a;
    }
    return out;
}

QString serverListText(const QList<ServerAddress> &servers)
{
    QStringList parts;
    for (const ServerAddress &a : servers)
        parts << (a.port <= 0 || a.port == 3306 ? a.host : a.host + QLatin1Char(':') + QString::number(a.port));
    return parts.join(QStringLiteral(", "));
}

void setServers(ConnectionParams &params, const QList<ServerAddress> &servers)
{
    if (servers.isEmpty())
        return;
    params.Server = servers.first().host;
    params.Port = servers.first().port;
    params.Servers = servers.size() > 1 ? servers : QList<ServerAddress>();
}

bool sameServer(const ServerAddress &a, const ServerAddress &b)
{
    return a.host == b.host && (a.port > 0 ? a.port : 3306) == (b.port > 0 ? b.port : 3306);
}

QList<ServerAddress> serverOrder(const ConnectionParams &params, bool moveOn)
{
    QList<ServerAddress> order = params.Servers;
    const ServerAddress current{params.Server, params.Port};
    auto at = std::find_if(order.begin(), order.end(), [&](const ServerAddress &a) { return sameServer(a, current); });
    if (at == order.end()) {
        order.prepend(current);
        at = order.begin();
    }
    std::rotate(order.begin(), at, order.end());
    if (moveOn)
        std::rotate(order.begin(), order.begin() + 1, order.end());
    return order;
}

bool isServerUnavailable(int nativeError)
{
    switch (nativeError) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_UNKNOWN_HOST:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case ER_CONNECTION_KILLED:
    case ER_CON_COUNT_ERROR:
    case ER_UNKNOWN_COM_ERROR:
    case ER_SERVER_SHUTDOWN:
        return true;
    default:
        return false;
    }
}

void readStoredTls(ConnectionParams &params)
{
    QSettings s;
    const int mode = s.value(QStringLiteral("tls"), 0).toInt();
    params.Tls = mode == 1 ? TlsMode::Required : mode == 2 ? TlsMode::VerifyServer : TlsMode::Off;
    params.TlsCaFile = s.value(QStringLiteral("tlsca")).toString();
}

void writeStoredTls(TlsMode mode, const QString &caFile)
{
    QSettings s;
    s.setValue(QStringLiteral("tls"), int(mode));
    s.setValue(QStringLiteral("tlsca"), caFile);
}

QString TfrmUniversal::conflictText()
{
    return QStringLiteral("Другой пользователь одновременно изменил те же данные; изменения не сохранены, "
                          "повторите действие. ");
}

// Our reason first, then the server's own text in brackets, as failureText() words it.
static QString withServerText(const QString &reason, const QString &serverText)
{
    const QString detail = serverText.trimmed();
    return detail.isEmpty() ? reason : reason + QStringLiteral(" (") + detail + QLatin1Char(')');
}

QString TfrmUniversal::linkLostText()
{
    return QStringLiteral("Связь с сервером прервалась.");
}

BusyCursor::BusyCursor()
{
    if (g_busyDepth++ == 0 && g_busyHook)
        g_busyHook(true);
}

BusyCursor::~BusyCursor()
{
    if (--g_busyDepth == 0 && g_busyHook)
        g_busyHook(false);
}

TfrmUniversal::TfrmUniversal(const QString &connectionName, QObject *parent)
    : QObject(parent), m_name(connectionName)
{
}

TfrmUniversal::~TfrmUniversal()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

void TfrmUniversal::setBusyHook(std::function<void(bool)> hook) { g_busyHook = std::move(hook); }

QSqlDatabase TfrmUniversal::database() const
{
    // The driver is loaded on first use, not while the program starts.
    if (!QSqlDatabase::contains(m_name))
        return QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
    return QSqlDatabase::database(m_name, false);
}

void TfrmUniversal::setParams(const ConnectionParams &params)
{
    if (params == m_params)
        return;
    close();
    m_params = params;
}

void TfrmUniversal::close()
{
    QSqlDatabase db = database();
    if (db.isOpen())
        db.close();
}

QString TfrmUniversal::q(const QString &text) const { return sqlQuote(text, m_backslashEscapes); }
QString TfrmUniversal::qLike(const QString &text) const { return sqlLikeContains(text, m_backslashEscapes); }

QString sqlErrorText(const QSqlError &error)
{
    // The driver hands the server's UTF-8 message over as Latin-1; Cyrillic names in it would
    // show as mojibake.
    QString server = error.databaseText();
    bool latin1 = true;
    for (QChar c : std::as_const(server))
        latin1 = latin1 && c.unicode() < 0x100;
    if (latin1) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded = utf8(server.toLatin1());
        if (!utf8.hasError())
            server = decoded;
    }
    // The driver's own words ("QMYSQL: Unable to execute query") add nothing to the server's.
    return server.isEmpty() ? error.driverText() : server;
}

bool TfrmUniversal::open(bool moveOn)
{
    const ServerAddress current{m_params.Server, m_params.Port};
    const QList<ServerAddress> order = serverOrder(m_params, moveOn);
    QString firstError;
    int firstNative = 0;
    for (const ServerAddress &a : std::as_const(order)) {
        m_params.Server = a.host;
        m_params.Port = a.port;
        if (openOne())
            return true;
        if (firstError.isEmpty()) {
            firstError = m_lastError;
            firstNative = m_lastNativeError;
        }
        // A refused account or a missing database is the same on every server: that is told.
        if (!isServerUnavailable(m_lastNativeError))
            return false;
    }
    if (order.size() > 1) {
        // Nothing answers: the server in use stays, and the error of the first one tried is told.
        m_params.Server = current.host;
        m_params.Port = current.port;
        m_lastError = firstError;
        m_lastNativeError = firstNative;
    }
    return false;
}

bool TfrmUniversal::openOne()
{
    QSqlDatabase db = database();
    db.close();
    db.setHostName(m_params.Server);
    db.setPort(m_params.Port > 0 ? m_params.Port : 3306);
    db.setUserName(m_params.User_Name);
    db.setPassword(m_params.Password);
    db.setDatabaseName(m_params.Database);
    // CLIENT_FOUND_ROWS: an UPDATE reports the rows it matched, which is how a row edit tells
    // "changed elsewhere" from "nothing to change". The read and write timeouts end a wait on a
    // server that stopped answering (a frozen node) as a lost link.
    QString options = QStringLiteral("CLIENT_FOUND_ROWS;MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;"
                                     "MYSQL_OPT_WRITE_TIMEOUT=%2")
                          .arg(ConnectTimeoutSeconds)
                          .arg(std::max(1, m_params.ReadTimeout));
    if (!appendTlsOptions(m_params, options, &m_lastError)) {
        m_lastNativeError = 0;
        return false;
    }
    db.setConnectOptions(options);
    BusyCursor busy;
    statementcount::linkOpened();
    if (!db.open()) {
        m_lastError = sqlErrorText(db.lastError());
        m_lastNativeError = db.lastError().nativeErrorCode().toInt();
        if (m_params.Tls == TlsMode::VerifyServer && m_lastError.contains(QLatin1String("SSL"), Qt::CaseInsensitive))
            m_lastError = QStringLiteral("Сертификат сервера не подтверждён указанным центром сертификации: ") +
                          m_lastError;
        return false;
    }
    if (!checkTls())
        return false;
    if (!afterConnect())
        return false;
    m_sinceLastUse.start();
    return true;
}

bool TfrmUniversal::checkTls()
{
    QSqlDatabase db = database();
    if (keepsTls(m_params, db, &m_lastError))
        return true;
    m_lastNativeError = 0;
    return false;
}

bool appendTlsOptions(const ConnectionParams &params, QString &options, QString *error)
{
    if (params.Tls == TlsMode::VerifyServer) {
        // The driver splits its options at ";" and "=": such a path cannot be handed on intact.
        if (params.TlsCaFile.contains(QLatin1Char(';')) || params.TlsCaFile.contains(QLatin1Char('=')) ||
            !QFile::exists(params.TlsCaFile)) {
            *error = QStringLiteral("Файл сертификата центра сертификации не найден или его путь "
                                    "содержит «;» или «=»: ") + params.TlsCaFile;
            return false;
        }
        // With a CA the client library refuses a server whose certificate that CA did not sign.
        options += QStringLiteral(";SSL_CA=") + params.TlsCaFile;
    } else if (params.Tls == TlsMode::Required) {
        // Any TLS option turns encryption on in the client library; without a CA it does not
        // check the certificate. The list is OpenSSL's strong ciphers (TLS 1.3 has its own).
        options += QStringLiteral(";SSL_CIPHER=HIGH:!aNULL:!MD5");
    }
    return true;
}

bool keepsTls(const ConnectionParams &params, QSqlDatabase &db, QString *error)
{
    if (params.Tls == TlsMode::Off)
        return true;
    QSqlQuery q(db);
    if (execCounted(q, QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'")) && q.next() && !q.value(1).toString().isEmpty())
        return true;
    db.close();
    *error = QStringLiteral("Сервер не поддерживает шифрованное соединение: подключение отменено");
    return false;
}

bool TfrmUniversal::afterConnect()
{
    QSqlDatabase db = database();
    {
        // Large files travel as one packet; a user without the right keeps the server's value.
        QSqlQuery q(db);
        execCounted(q, QStringLiteral("SET GLOBAL max_allowed_packet=1073741824;"));
    }
    QSqlQuery q(db);
    m_backslashEscapes = true;
    if (execCounted(q, QStringLiteral("SELECT @@SESSION.sql_mode")) && q.next()) {
        m_backslashEscapes = !q.value(0).toString().contains(QLatin1String("NO_BACKSLASH_ESCAPES"));
        return true;
    }
    // A cluster node that is not part of the cluster (yet) answers the login but no statement.
    const int native = q.lastError().nativeErrorCode().toInt();
    if (!isServerUnavailable(native))
        return true;
    m_lastError = sqlErrorText(q.lastError());
    m_lastNativeError = native;
    db.close();
    return false;
}

bool TfrmUniversal::DBConnected()
{
    QSqlDatabase db = database();
    if (m_transactionDepth > 0) {
        // A new link would lose the open transaction: only checked, and a failure fails it.
        QSqlQuery q;
        return db.isOpen() && exec(q, QStringLiteral("DO 1"));
    }
    if (db.isOpen()) {
        // Used a moment ago and not closed by the server since: asking would cost a round trip
        // (every window asks as it opens); a link lost unseen fails its next read, which is
        // repeated on a new one.
        if (m_sinceLastUse.isValid() && m_sinceLastUse.elapsed() <= IdleCheckMs && !linkClosedByServer(db))
            return true;
        QSqlQuery q(db);
        BusyCursor busy;
        if (execCounted(q, QStringLiteral("DO 1"))) {
            m_sinceLastUse.start();
            return true;
        }
        db.close();
        return open(isServerUnavailable(q.lastError().nativeErrorCode().toInt()));
    }
    return open();
}

qint64 TfrmUniversal::insertedKey() const
{
    MYSQL *link = handleOf(database());
    return link ? qint64(mysql_insert_id(link)) : 0;
}

bool TfrmUniversal::isReadOnly(const QString &sql)
{
    const QString head = sql.trimmed().left(8).toUpper();
    return head.startsWith(QLatin1String("SELECT")) || head.startsWith(QLatin1String("SHOW")) ||
           head.startsWith(QLatin1String("DO "));
}

bool TfrmUniversal::runOnce(QSqlQuery &query, const QString &sql, const QVariantMap &binds, bool prepared)
{
    const bool ok = runStatement(query, database(), sql, binds, prepared);
    if (ok) {
        m_lastError.clear();
        m_lastNativeError = 0;
    } else {
        m_lastError = sqlErrorText(query.lastError());
        m_lastNativeError = query.lastError().nativeErrorCode().toInt();
    }
    return ok;
}

bool TfrmUniversal::serverInTransaction() const
{
    unsigned int status = SERVER_STATUS_IN_TRANS;
    if (MYSQL *link = handleOf(database()))
        mariadb_get_infov(link, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return (status & SERVER_STATUS_IN_TRANS) != 0;
}

bool TfrmUniversal::endedUnseen(QSqlQuery &query)
{
    // The server ended the transaction without an error seen here (a call past these
    // statements; a cluster node that undid it for another node's change and then ran the next
    // statement on its own): nothing more may count as part of it.
    m_lastError = conflictText() + QStringLiteral("Сервер прервал транзакцию.");
    m_lastNativeError = 0;
    m_transactionFailed = m_transactionAborted = true;
    // On a cluster that is another node's change that won: the whole is made again like a
    // conflict that was told.
    m_transactionConflict = true;
    m_abortError = m_lastError;
    query = QSqlQuery(database());
    return false;
}

bool TfrmUniversal::exec(QSqlQuery &query, const QString &sql, const QVariantMap &binds, bool prepared)
{
    BusyCursor busy;
    QSqlDatabase db = database();
    const bool inside = m_transactionDepth > 0 && !isTransactionControl(sql);
    if (inside && m_transactionAborted) {
        // The server has ended the transaction: what follows would be stored on its own.
        m_lastError = m_abortError;
        query = QSqlQuery(db);
        return false;
    }
    if (m_transactionDepth > 0) {
        // A new link would silently lose the open transaction: a lost link fails it instead.
        if (!db.isOpen()) {
            m_lastError = linkLostText() + QStringLiteral(" Изменения не сохранены.");
            m_transactionFailed = m_transactionAborted = true;
            m_abortError = m_lastError;
            query = QSqlQuery(db);
            return false;
        }
        if (inside && !serverInTransaction())
            return endedUnseen(query);
    } else if (!db.isOpen() || (m_sinceLastUse.isValid() && m_sinceLastUse.elapsed() > IdleCheckMs)) {
        // A link idle for a while is checked before a write, which is not repeated when the link
        // turns out lost. A read is repeated on a new link below, so it goes straight out unless
        // the socket already shows the server closed it: a round trip saved from another office.
        const bool check = !db.isOpen() || !isReadOnly(sql) || linkClosedByServer(db);
        if (check && !DBConnected()) {
            query = QSqlQuery(db);
            return false;
        }
    }
    bool ok = runOnce(query, sql, binds, prepared);
    if (!ok && m_lastNativeError == ER_LOCK_DEADLOCK && m_transactionDepth == 0 && !isTransactionControl(sql)) {
        // A statement of its own that lost a conflict was undone whole: once more is safe, and
        // runs on the rows as the winner left them. Inside a transaction, or a COMMIT, the
        // server has rolled everything back: that is the owner's to report or repeat.
        noteRetry(sql);
        ok = runOnce(query, sql, binds, prepared);
    }
    if (inside) {
        if (!ok && (isServerUnavailable(m_lastNativeError) || m_lastNativeError == ER_LOCK_DEADLOCK)) {
            // The server has ended the transaction (or the link to it is gone): it fails whole.
            const bool conflict = m_lastNativeError == ER_LOCK_DEADLOCK;
            m_lastError = withServerText(conflict ? conflictText().trimmed() : linkLostText() + QStringLiteral(" Изменения не сохранены."),
                                         m_lastError);
            m_transactionFailed = m_transactionAborted = true;
            m_transactionConflict = m_transactionConflict || conflict;
            m_abortError = m_lastError;
        } else if (ok && !serverInTransaction()) {
            ok = endedUnseen(query);
        }
    } else if (!ok && m_lastNativeError == ER_LOCK_DEADLOCK) {
        m_lastError = withServerText(conflictText().trimmed(), m_lastError);
    } else if (!ok && m_transactionDepth == 0 && isServerUnavailable(m_lastNativeError)) {
        const QString error = m_lastError;
        const int native = m_lastNativeError;
        // A node that refused as not ready did not run the statement; after a lost link a
        // statement with effects may have reached the server: it is not repeated.
        const bool notRun = native == ER_UNKNOWN_COM_ERROR || native == ER_CON_COUNT_ERROR;
        if (open(true) && !isTransactionControl(sql) && (notRun || isReadOnly(sql))) {
            ok = runOnce(query, sql, binds, prepared);
        } else {
            m_lastError = withServerText(linkLostText(), error);
            m_lastNativeError = native;
        }
    }
    m_sinceLastUse.start();
    return ok;
}

int TfrmUniversal::execute(const QString &sql, const QVariantMap &binds)
{
    QSqlQuery query;
    if (!exec(query, sql, binds))
        return -1;
    return query.numRowsAffected();
}

QVariant TfrmUniversal::scalar(const QString &sql, const QVariantMap &binds)
{
    QSqlQuery query;
    if (exec(query, sql, binds) && query.next())
        return query.value(0);
    return {};
}

QSqlRecord TfrmUniversal::tableRecord(const QString &table)
{
    auto it = m_tableRecords.constFind(table);
    if (it == m_tableRecords.constEnd()) {
        // A statement, not the driver's own look-up: its failure (a lost conflict inside a
        // transaction) must be seen like any other.
        QSqlQuery q;
        if (!exec(q, QStringLiteral("SELECT * FROM `%1` LIMIT 0").arg(QString(table).replace(QLatin1Char('`'), QStringLiteral("``")))))
            return {}; // not there, or the link is down: asked again next time
        it = m_tableRecords.insert(table, q.record());
    }
    return *it;
}

bool TfrmUniversal::begin()
{
    // Begun on a live link: once the transaction is open the connection must not be replaced. No
    // check goes first: a START that fails (a link that died while idle) began nothing, so it is
    // sent once more on a new link.
    BusyCursor busy;
    if (!database().isOpen() && !open())
        return false;
    QSqlQuery query;
    bool ok = runOnce(query, QStringLiteral("START TRANSACTION"), {}, false);
    if (!ok) {
        // As a failed link check did: a new link, on the next server when this one is gone.
        database().close();
        if (open(isServerUnavailable(m_lastNativeError)))
            ok = runOnce(query, QStringLiteral("START TRANSACTION"), {}, false);
    }
    m_sinceLastUse.start();
    return ok;
}

void TfrmUniversal::endTransaction(bool lostConflict)
{
    m_lostConflict = lostConflict || m_transactionConflict;
    m_transactionConflict = false;
}

void TfrmUniversal::pauseBeforeRepeat(int attempt)
{
    noteRetry(QStringLiteral("transaction"));
    // Two workstations that collided would collide again at once; a short wait of a chance length
    // lets one of them through first.
    QThread::msleep(QRandomGenerator::global()->bounded(5, (25 << attempt) + 1));
}

Transaction::Transaction(TfrmUniversal &db) : m_db(db)
{
    if (m_db.m_transactionDepth++ > 0)
        return; // joins the transaction already open
    m_db.m_transactionFailed = false;
    m_db.m_transactionAborted = false;
    m_db.m_transactionConflict = false;
    if (!m_db.begin()) {
        m_db.m_transactionFailed = true;
        m_error = m_db.lastError();
    }
}

Transaction::~Transaction()
{
    if (!m_done)
        rollback();
}

bool Transaction::commit()
{
    if (m_done)
        return !m_db.m_transactionFailed;
    m_done = true;
    if (--m_db.m_transactionDepth > 0)
        return !m_db.m_transactionFailed; // the outer scope commits
    if (!m_db.m_transactionFailed && !m_db.serverInTransaction()) {
        // The server ended it without a word to us: a COMMIT now would store nothing and say yes.
        QSqlQuery unused;
        m_db.endedUnseen(unused);
        m_error = m_db.lastError();
    }
    if (m_db.m_transactionFailed) {
        if (m_error.isEmpty())
            m_error = m_db.lastError();
        m_db.execute(QStringLiteral("ROLLBACK"));
        m_db.endTransaction(false);
        return false;
    }
    if (m_db.execute(QStringLiteral("COMMIT")) < 0) {
        const int native = m_db.lastNativeError();
        m_error = m_db.lastError();
        // A link already gone before the COMMIT stored nothing; one lost during it may have.
        if (isServerUnavailable(native) && native != ER_UNKNOWN_COM_ERROR && !m_error.startsWith(TfrmUniversal::linkLostText()))
            m_error = withServerText(QStringLiteral("Связь с сервером прервалась во время сохранения; сохранены ли "
                                                    "изменения, неизвестно. Проверьте их."),
                                     m_error);
        m_db.endTransaction(native == TfrmUniversal::ER_LOCK_DEADLOCK);
        return false;
    }
    m_db.endTransaction(false);
    return true;
}

void Transaction::rollback()
{
    if (m_done)
        return;
    m_done = true;
    m_db.m_transactionFailed = true;
    if (--m_db.m_transactionDepth > 0)
        return; // the outer scope rolls back
    m_db.execute(QStringLiteral("ROLLBACK"));
    m_db.endTransaction(false);
}
