/*
 * Copies equipment lines between projects and sets with INSERT … SELECT statements that run on the
 * server, so rows never pass through the client. The read functions map rows into SystemRow and
 * SystemLine values and return an empty optional on failure. Making a set, deleting a set and
 * importing a set each build their Transaction inside the lambda passed to db.repeatOnConflict, so
 * every attempt it runs opens its own transaction. exportToSystem and deleteSystemLine run a
 * single statement without one. Errors come back as db.lastError() text, and an empty string means
 * success.
 */
#include "setstore.h"

#include "frmuniversal.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The columns a set line keeps of a project line, in the order of both statements.
const QString SetColumns = QStringLiteral("`name`,`kinddesc`,`article`,`comment`,`developer`,`file`,`price`,`valuta`,`count`,`modules`");

// SetColumns appears in both column lists, so each set column pairs with the project column at the
// same position. A project with no lines inserts nothing and still returns an empty string.
QString copyLines(TfrmUniversal &db, int projectNo, int systemNo)
{
    // In the project's order, so that the set lists its lines as the project showed them.
    if (db.execute(QStringLiteral("INSERT INTO `orv_systemsdetail` (`system_no`,") + SetColumns + QStringLiteral(") SELECT :s,") +
                       SetColumns + QStringLiteral(" FROM `orv_projecthardware` WHERE `project_no`=:p ORDER BY `orderby`,`rec_no`"),
                   {{QStringLiteral("s"), systemNo}, {QStringLiteral("p"), projectNo}}) < 0)
        return db.lastError();
    return {};
}

} // namespace

// Reads every set, ordered by key.
std::optional<QList<SystemRow>> readSystems(TfrmUniversal &db)
{
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT * FROM `orv_systems` ORDER BY `rec_no`")))
        return std::nullopt;
    const QSqlRecord r = q.record();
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

// price and count are kept as the raw QVariant, with no conversion, so NULL stays distinct from
// zero.
std::optional<QList<SystemLine>> readSystemLines(TfrmUniversal &db, int systemNo)
{
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT * FROM `orv_systemsdetail` WHERE system_no=:s ORDER BY `rec_no`"),
                 {{QStringLiteral("s"), systemNo}}))
        return std::nullopt;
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

NewSystem exportToNewSystem(TfrmUniversal &db, int projectNo, const QString &name)
{
    return db.repeatOnConflict([&]() -> NewSystem {
        NewSystem out;
        const auto failed = [&](const QString &error) {
            out.result = NewSystem::Result::Failed;
            out.error = error;
            return out;
        };
        // The set and its lines together: a failed copy leaves no empty set behind.
        Transaction tx(db);
        QSqlQuery q;
        // The name is compared through a binary cast, so the test is byte for byte. It runs inside
        // the same transaction as the insert that follows.
        if (!db.exec(q, QStringLiteral("SELECT COUNT(*) FROM `orv_systems` WHERE CAST(`name` AS BINARY)=CAST(:n AS BINARY)"),
                     {{QStringLiteral("n"), name}}) ||
            !q.next())
            return failed(db.lastError());
        // Returns before commit, so the transaction opened above is not committed.
        if (q.value(0).toInt() > 0) {
            out.result = NewSystem::Result::NameUsed;
            return out;
        }
        if (db.execute(QStringLiteral("INSERT INTO `orv_systems` (`name`) VALUES (:n)"), {{QStringLiteral("n"), name}}) < 0)
            return failed(db.lastError());
        // The key of the row just made on this connection: names may repeat, the key cannot.
        const QVariant id = db.scalar(QStringLiteral("SELECT LAST_INSERT_ID()"));
        if (!id.isValid() || id.toInt() <= 0)
            return failed(db.lastError());
        const QString copied = copyLines(db, projectNo, id.toInt());
        if (!copied.isEmpty())
            return failed(copied);
        if (!tx.commit())
            return failed(tx.error());
        out.result = NewSystem::Result::Made;
        out.rec_no = id.toInt();
        return out;
    });
}

// Runs without a transaction. The project's lines are appended after the set's existing lines,
// which read back in key order.
QString exportToSystem(TfrmUniversal &db, int projectNo, int systemNo)
{
    return copyLines(db, projectNo, systemNo);
}

// The set row and its lines are deleted in one transaction. If either delete fails, the error is
// returned and nothing is committed. A key with no set deletes nothing and still returns an empty
// string.
QString deleteSystem(TfrmUniversal &db, int systemNo)
{
    return db.repeatOnConflict([&]() -> QString {
        Transaction tx(db);
        const QVariantMap binds{{QStringLiteral("s"), systemNo}};
        if (db.execute(QStringLiteral("DELETE FROM `orv_systems` WHERE `rec_no`=:s"), binds) < 0 ||
            db.execute(QStringLiteral("DELETE FROM `orv_systemsdetail` WHERE `system_no`=:s;"), binds) < 0)
            return db.lastError();
        if (!tx.commit())
            return tx.error();
        return {};
    });
}

QString deleteSystemLine(TfrmUniversal &db, int lineRecNo)
{
    // A key that matches no line deletes nothing and returns an empty string.
    if (db.execute(QStringLiteral("DELETE FROM `orv_systemsdetail` WHERE `rec_no`=:r"), {{QStringLiteral("r"), lineRecNo}}) < 0)
        return db.lastError();
    return {};
}

std::optional<int> importSystem(TfrmUniversal &db, int systemNo, int projectNo, QString *error)
{
    return db.repeatOnConflict([&]() -> std::optional<int> {
        const auto failed = [&]() {
            if (error)
                *error = db.lastError();
            return std::nullopt;
        };
        Transaction tx(db);
        const QVariantMap binds{{QStringLiteral("s"), systemNo}, {QStringLiteral("p"), projectNo}};
        QSqlQuery q;
        // COALESCE gives 0 for a project with no lines, so the set's lines then take ordering
        // values 1, 2, 3 and so on.
        if (!db.exec(q, QStringLiteral("SELECT COALESCE(MAX(`orderby`),0) FROM `orv_projecthardware` WHERE `project_no`=:p"),
                     {{QStringLiteral("p"), projectNo}}) ||
            !q.next())
            return failed();
        const int after = q.value(0).toInt();
        // ROW_NUMBER over the set lines' keys continues the project's numbering. For example, a
        // largest orderby of 7 and three set lines give 8, 9 and 10. This needs a server with
        // window functions. system_no is copied from the set lines' own column. added is the
        // number of rows execute reports as inserted.
        const int added = db.execute(
            QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`system_no`,`orderby`,`salediscount`,`buydiscount`,") +
                SetColumns + QStringLiteral(") SELECT :p,`system_no`,") + QString::number(after) +
                QStringLiteral("+ROW_NUMBER() OVER (ORDER BY `rec_no`),0,0,") + SetColumns +
                QStringLiteral(" FROM `orv_systemsdetail` WHERE `system_no`=:s ORDER BY `rec_no`"),
            binds);
        if (added < 0)
            return failed();
        // A failed commit reports the transaction's error rather than the connection's last error.
        if (!tx.commit()) {
            if (error)
                *error = tx.error();
            return std::nullopt;
        }
        return added;
    });
}
