/*
 * Brings the database's schema up to the newest migration built into the program and reports the
 * outcome. upgradeSchema first claims the version row in `orv_schema` with a random token. It then
 * runs each missing migration statement by statement under a strict session sql_mode and raises
 * the stored version after each one. Every return after the claim gives the claim back and
 * restores the former mode. checkSchemaAtLogin turns that outcome, or a bare version check, into
 * what the login shows.
 */
#include "schemaupgrade.h"

#include "frmuniversal.h"
#include "sqlscript.h"
#include "sqltext.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

namespace {

// The server's error for a missing table; storedSchemaVersion reads it as version 0, not as a
// failure.
constexpr int ER_NO_SUCH_TABLE = 1146;

// A claim older than this belongs to a workstation that went away (an ALTER of a big catalogue
// takes minutes, not this long).
constexpr int ClaimLapseMinutes = 30;

// Whatever the workstation's session runs with: a column that would be cut is an error, and a
// table never silently gets another engine than InnoDB (a cluster replicates only InnoDB).
const QString UpgradeMode =
    QStringLiteral("STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION");

QString newerText(int stored, int target)
{
    return QStringLiteral("База данных новее программы (версия базы %1, программа знает версию %2). "
                          "Установите новую версию программы.")
        .arg(stored)
        .arg(target);
}

// Number 7 named add_index gives "0007 (add_index)".
QString stepText(const SchemaMigration &m)
{
    return QStringLiteral("%1 (%2)").arg(m.number, 4, 10, QLatin1Char('0')).arg(m.name);
}

} // namespace

QList<SchemaMigration> schemaMigrations()
{
    // Built on the first call and shared by every later one; the resource list is sorted by name,
    // so the four-digit prefix gives the order of the migrations.
    static const QList<SchemaMigration> all = [] {
        static const QRegularExpression fileName(QStringLiteral("^(\\d{4})_(.+)\\.sql$"));
        QList<SchemaMigration> list;
        const QStringList files = QDir(QStringLiteral(":/migrations")).entryList(QDir::Files, QDir::Name);
        for (const QString &file : files) {
            const QRegularExpressionMatch m = fileName.match(file);
            // Names without the prefix or the .sql ending are skipped, and so are files that
            // cannot be opened; "0003_add_index.sql" gives number 3 and name add_index.
            if (!m.hasMatch())
                continue;
            QFile f(QStringLiteral(":/migrations/") + file);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            list.append({m.captured(1).toInt(), m.captured(2), QString::fromUtf8(f.readAll())});
        }
        return list;
    }();
    return all;
}

int schemaProgramVersion()
{
    const QList<SchemaMigration> all = schemaMigrations();
    return all.isEmpty() ? 0 : all.last().number;
}

std::optional<int> storedSchemaVersion(TfrmUniversal &db, QString *error)
{
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT `version` FROM `orv_schema` WHERE `id` = 1"))) {
        // Only a missing table counts as 0; any other failure gives no version and leaves the
        // reason in error.
        if (db.lastNativeError() == ER_NO_SUCH_TABLE)
            return 0;
        if (error)
            *error = db.lastError();
        return std::nullopt;
    }
    return q.next() ? q.value(0).toInt() : 0;
}

SchemaUpgradeResult upgradeSchema(TfrmUniversal &db, std::chrono::milliseconds wait)
{
    using Status = SchemaUpgradeResult::Status;
    SchemaUpgradeResult r;
    const int target = schemaProgramVersion();
    QString error;
    std::optional<int> stored = storedSchemaVersion(db, &error);
    // Returns a copy of r marked Failed, keeping whatever from, to and failedStep hold at that
    // point.
    const auto failed = [&](const QString &what, const QString &why) {
        r.status = Status::Failed;
        r.message = what + why;
        return r;
    };
    if (!stored)
        return failed(QStringLiteral("Не удалось прочитать версию базы данных: "), error);
    r.from = r.to = *stored;
    const auto settled = [&] {
        r.status = r.to > target ? Status::Newer : Status::Current;
        if (r.status == Status::Newer)
            r.message = newerText(r.to, target);
        return r;
    };
    // With stored 12 and target 12 this returns Current without touching the table.
    if (*stored >= target)
        return settled();

    // The version row is claimed, not locked: a lock of the server is not seen by the other nodes
    // of a cluster, the row's change is (one of two claims at once loses certification and is
    // made again, finding the row taken). A claim left by a workstation that went away lapses.
    if (db.execute(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS `orv_schema` (`id` TINYINT NOT NULL, `version` INT NOT NULL, "
            "`claimed_by` VARCHAR(64) NULL, `claimed_at` DATETIME NULL, PRIMARY KEY (`id`)) "
            "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci")) < 0 ||
        db.execute(QStringLiteral("INSERT IGNORE INTO `orv_schema` (`id`, `version`) VALUES (1, 0)")) < 0)
        return failed(QStringLiteral("Не удалось записать версию базы данных: "), db.lastError());
    // The token marks this call's claim, so the release clears only its own; the INSERT IGNORE
    // above keeps a row that already exists.
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QVariantMap claim{{QStringLiteral("t"), token}, {QStringLiteral("target"), target}};
    QElapsedTimer waited;
    waited.start();
    // The UPDATE changes the row only while the version is below target and the row is unclaimed
    // or its claim is older than ClaimLapseMinutes, so it reports one row to the winner and none
    // to the rest.
    for (;;) {
        const int claimed = db.execute(
            QStringLiteral("UPDATE `orv_schema` SET `claimed_by` = :t, `claimed_at` = NOW() WHERE `id` = 1 "
                           "AND `version` < :target AND (`claimed_by` IS NULL OR `claimed_at` < NOW() - "
                           "INTERVAL %1 MINUTE)")
                .arg(ClaimLapseMinutes),
            claim);
        if (claimed < 0)
            return failed(QStringLiteral("Не удалось записать версию базы данных: "), db.lastError());
        // Read after every try, so r.to follows another workstation's progress and, once this call
        // holds the claim, marks where its own run starts.
        if (!(stored = storedSchemaVersion(db, &error)))
            return failed(QStringLiteral("Не удалось прочитать версию базы данных: "), error);
        r.to = *stored;
        if (claimed > 0)
            break;
        // Another workstation upgrades: its work is this one's when it is done.
        if (*stored >= target)
            return settled();
        if (waited.elapsed() >= wait.count()) {
            r.status = Status::Busy;
            r.message =
                QStringLiteral("Базу данных обновляет другое рабочее место; обновление отсюда не выполнено. "
                               "Войдите в программу еще раз, когда оно закончит.");
            return r;
        }
        QThread::msleep(200);
    }
    // Runs on every return from here on: it clears the claim only where the row still holds this
    // token, then calls forgetTableRecords.
    const auto release = qScopeGuard([&] {
        (void)db.execute(QStringLiteral("UPDATE `orv_schema` SET `claimed_by` = NULL, `claimed_at` = NULL "
                                        "WHERE `id` = 1 AND `claimed_by` = :t"),
                         {{QStringLiteral("t"), token}});
        db.forgetTableRecords();
    });
    // restoreMode is declared after release, so it runs first, while the claim is still held.
    const QString mode = db.scalar(QStringLiteral("SELECT @@SESSION.sql_mode")).toString();
    if (db.execute(QStringLiteral("SET SESSION sql_mode = '%1'").arg(UpgradeMode)) < 0)
        return failed(QStringLiteral("Не удалось обновить базу данных: "), db.lastError());
    const auto restoreMode = qScopeGuard(
        [&] { (void)db.execute(QStringLiteral("SET SESSION sql_mode = ") + sqlQuote(mode, true)); });

    // With 9 stored and migrations 1 to 12, only 10, 11 and 12 run, in that order.
    for (const SchemaMigration &m : schemaMigrations()) {
        if (m.number <= r.to)
            continue;
        const QStringList statements = splitSqlScript(m.sql);
        for (const QString &sql : statements) {
            // The first refused statement stops the run; r.to still names the last version
            // recorded, and the message reports it.
            if (db.execute(sql) < 0) {
                r.failedStep = m.number;
                return failed(
                    QStringLiteral("Не удалось обновить базу данных: шаг %1 не выполнен.\n").arg(stepText(m)),
                    db.lastError() + QStringLiteral("\nБаза данных осталась в версии %1.").arg(r.to));
            }
        }
        // `version < :v` keeps the stored version from ever going down.
        if (db.execute(
                QStringLiteral("UPDATE `orv_schema` SET `version` = :v WHERE `id` = 1 AND `version` < :v"),
                {{QStringLiteral("v"), m.number}}) < 0) {
            r.failedStep = m.number;
            return failed(
                QStringLiteral("Не удалось записать версию базы данных после шага %1.\n").arg(stepText(m)),
                db.lastError() + QStringLiteral("\nБаза данных осталась в версии %1.").arg(r.to));
        }
        r.to = m.number;
    }
    r.status = Status::Upgraded;
    r.message = QStringLiteral("База данных обновлена: версия %1 вместо %2.").arg(r.to).arg(r.from);
    return r;
}

SchemaLoginCheck checkSchemaAtLogin(TfrmUniversal &db, bool mayChangeSchema)
{
    SchemaLoginCheck c;
    const int target = schemaProgramVersion();
    // Refused only for a newer database; a warning for Failed, Busy or Newer, and information or
    // nothing for Current and Upgraded.
    if (mayChangeSchema) {
        const SchemaUpgradeResult r = upgradeSchema(db);
        c.refuse = r.status == SchemaUpgradeResult::Status::Newer;
        c.warning = !r.ok();
        c.message = r.message;
        return c;
    }
    QString error;
    const std::optional<int> stored = storedSchemaVersion(db, &error);
    // Here only the version is compared: every outcome but an equal version warns, and only a
    // newer database refuses the login.
    c.warning = true;
    if (!stored) {
        c.message = QStringLiteral("Не удалось прочитать версию базы данных: ") + error;
    } else if (*stored > target) {
        c.refuse = true;
        c.message = newerText(*stored, target);
    } else if (*stored < target) {
        c.message =
            QStringLiteral(
                "База данных устарела (версия %1, программе нужна версия %2). "
                "Обновить ее может администратор сервера: для этого ему достаточно войти в программу. "
                "До тех пор часть команд может не работать.")
                .arg(*stored)
                .arg(target);
    } else {
        c.warning = false;
    }
    return c;
}
