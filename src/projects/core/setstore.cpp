/*
 * Reads, makes, fills and deletes equipment sets on the server. `orv_systems` holds one row per
 * set and `orv_systemsdetail` holds its lines, joined by `system_no`. Lines move between a
 * project's `orv_projecthardware` and a set through INSERT ... SELECT over the shared SetColumns
 * list, so no line passes through the client. Operations with more than one step run inside
 * db.repeatOnConflict with a Transaction, and a failed step returns a StoreError built from that
 * transaction.
 */
#include "setstore.h"

#include "frmuniversal.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The columns a set line keeps of a project line, in the order of both statements.
const QString SetColumns = QStringLiteral("`name`,`kinddesc`,`article`,`comment`,`developer`,`file`,`price`,`valuta`,`count`,`modules`");

// Copies every line of project projectNo into set systemNo in one server statement. A project with
// no lines adds nothing and still succeeds, because only a negative count from execute is treated
// as a failure.
StoreResult<> copyLines(TfrmUniversal &db, int projectNo, int systemNo)
{
    // In the project's order, so that the set lists its lines as the project showed them.
    if (db.execute(QStringLiteral("INSERT INTO `orv_systemsdetail` (`system_no`,") + SetColumns + QStringLiteral(") SELECT :s,") +
                       SetColumns + QStringLiteral(" FROM `orv_projecthardware` WHERE `project_no`=:p ORDER BY `orderby`,`rec_no`"),
                   {{QStringLiteral("s"), systemNo}, {QStringLiteral("p"), projectNo}}) < 0)
        return StoreError::fromDb(db);
    return {};
}

} // namespace

// Reads every set, lowest key first. Columns are found by name in the record, so the column order
// of SELECT * does not matter.
StoreResult<QList<SystemRow>> readSystems(TfrmUniversal &db)
{
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT * FROM `orv_systems` ORDER BY `rec_no`")))
        return StoreError::fromDb(db);
    const QSqlRecord r = q.record();
    // A column missing from the result gives indexOf -1, hence an invalid value, which reads as an
    // empty string.
    const auto text = [&](const char *column) { return q.value(r.indexOf(QLatin1String(column))).toString(); };
    QList<SystemRow> rows;
    while (q.next()) {
        SystemRow s;
        s.rec_no = q.value(r.indexOf(QStringLiteral("rec_no"))).toInt();
        s.name = text("name");
        s.construction = text("construction");
        s.kind = text("kind");
        s.voltage = text("voltage");
        s.current = text("current");
        s.protection = text("protection");
        s.entries = text("entries");
        s.voltage_secondary = text("voltage_secondary");
        s.strength = text("strength");
        rows.append(s);
    }
    return rows;
}

// Reads one set's lines in key order. Price and count stay QVariant, so a NULL stays distinct from
// zero.
StoreResult<QList<SystemLine>> readSystemLines(TfrmUniversal &db, int systemNo)
{
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT * FROM `orv_systemsdetail` WHERE system_no=:s ORDER BY `rec_no`"),
                 {{QStringLiteral("s"), systemNo}}))
        return StoreError::fromDb(db);
    const QSqlRecord r = q.record();
    const auto value = [&](const char *column) { return q.value(r.indexOf(QLatin1String(column))); };
    QList<SystemLine> rows;
    while (q.next()) {
        SystemLine l;
        l.rec_no = value("rec_no").toInt();
        l.article = value("article").toString();
        l.name = value("name").toString();
        l.developer = value("developer").toString();
        l.file = value("file").toString();
        l.price = value("price");
        l.count = value("count");
        rows.append(l);
    }
    return rows;
}

StoreResult<int> exportToNewSystem(TfrmUniversal &db, int projectNo, const QString &name)
{
    return db.repeatOnConflict([&]() -> StoreResult<int> {
        // The set and its lines together: a failed copy leaves no empty set behind.
        Transaction tx(db);
        QSqlQuery q;
        // The name test compares as binary, so letter case counts: "Щит" and "щит" are two
        // different names.
        if (!db.exec(q, QStringLiteral("SELECT COUNT(*) FROM `orv_systems` WHERE CAST(`name` AS BINARY)=CAST(:n AS BINARY)"),
                     {{QStringLiteral("n"), name}}) ||
            !q.next())
            return StoreError::fromTransaction(db, tx);
        // Refused rather than a database error, so the caller can show systemNameUsedText()
        // instead of a server message.
        if (q.value(0).toInt() > 0)
            return StoreError::refused(systemNameUsedText());
        if (db.execute(QStringLiteral("INSERT INTO `orv_systems` (`name`) VALUES (:n)"), {{QStringLiteral("n"), name}}) < 0)
            return StoreError::fromTransaction(db, tx);
        // The key of the row just made on this connection: names may repeat, the key cannot.
        const QVariant id = db.scalar(QStringLiteral("SELECT LAST_INSERT_ID()"));
        // A missing or non-positive key means no usable row was made. Returning here, before
        // commit, leaves the transaction uncommitted.
        if (!id.isValid() || id.toInt() <= 0)
            return StoreError::fromTransaction(db, tx);
        // copyLines' own error is passed on unchanged rather than rebuilt from tx.
        if (StoreResult<> copied = copyLines(db, projectNo, id.toInt()); !copied)
            return copied.error();
        if (!tx.commit())
            return StoreError::fromTransaction(db, tx);
        return id.toInt();
    });
}

QString systemNameUsedText() { return QStringLiteral("Данное наименование используется"); }

// This is a single INSERT ... SELECT, so no Transaction is opened here. The lines are appended
// after the set's existing ones, in key order.
StoreResult<> exportToSystem(TfrmUniversal &db, int projectNo, int systemNo)
{
    return copyLines(db, projectNo, systemNo);
}

StoreResult<> deleteSystem(TfrmUniversal &db, int systemNo)
{
    return db.repeatOnConflict([&]() -> StoreResult<> {
        Transaction tx(db);
        const QVariantMap binds{{QStringLiteral("s"), systemNo}};
        // The set row and its lines go together. If either DELETE or the commit fails, the error
        // comes from the transaction.
        if (db.execute(QStringLiteral("DELETE FROM `orv_systems` WHERE `rec_no`=:s"), binds) < 0 ||
            db.execute(QStringLiteral("DELETE FROM `orv_systemsdetail` WHERE `system_no`=:s;"), binds) < 0 || !tx.commit())
            return StoreError::fromTransaction(db, tx);
        return {};
    });
}

StoreResult<> deleteSystemLine(TfrmUniversal &db, int lineRecNo)
{
    // Deleting a line that is already gone affects no row and still counts as success, since only
    // a negative result fails.
    return storeOk(db.execute(QStringLiteral("DELETE FROM `orv_systemsdetail` WHERE `rec_no`=:r"),
                              {{QStringLiteral("r"), lineRecNo}}) >= 0,
                   db);
}

StoreResult<int> importSystem(TfrmUniversal &db, int systemNo, int projectNo)
{
    return db.repeatOnConflict([&]() -> StoreResult<int> {
        Transaction tx(db);
        const QVariantMap binds{{QStringLiteral("s"), systemNo}, {QStringLiteral("p"), projectNo}};
        QSqlQuery q;
        // Reads the project's largest `orderby` (0 when it has no lines) inside the same
        // transaction, so the new lines number on from it.
        if (!db.exec(q, QStringLiteral("SELECT COALESCE(MAX(`orderby`),0) FROM `orv_projecthardware` WHERE `project_no`=:p"),
                     {{QStringLiteral("p"), projectNo}}) ||
            !q.next())
            return StoreError::fromTransaction(db, tx);
        const int after = q.value(0).toInt();
        // Each set line gets orderby after+n, numbered by its set key. Example: the project's
        // lines end at orderby 7 and the set's lines have keys 12, 15 and 20, so they get 8, 9 and
        // 10. Both discounts are 0. `system_no` is copied from the set line.
        const int added = db.execute(
            QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`system_no`,`orderby`,`salediscount`,`buydiscount`,") +
                SetColumns + QStringLiteral(") SELECT :p,`system_no`,") + QString::number(after) +
                QStringLiteral("+ROW_NUMBER() OVER (ORDER BY `rec_no`),0,0,") + SetColumns +
                QStringLiteral(" FROM `orv_systemsdetail` WHERE `system_no`=:s ORDER BY `rec_no`"),
            binds);
        if (added < 0 || !tx.commit())
            return StoreError::fromTransaction(db, tx);
        // The number of rows the INSERT made; 0 for an empty set.
        return added;
    });
}
