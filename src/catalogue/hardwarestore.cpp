/*
 * Builds and runs the SQL for the hardware catalogue table and for each item's characteristic rows
 * in the attachment table, all through the TfrmUniversal connection passed in. A list filter
 * becomes a WHERE/ORDER BY tail that both the full-row query and the key-only query share. Keys
 * read with queryHardwareKeys can later be turned into rows with queryHardwareByKeys, which
 * hardwareRow reuses for one record. Characteristics are saved and pruned through RowEditor: the
 * item's current rows are loaded first and matched by name. Failures come back as a null optional,
 * false, zero or a WriteResult.
 */
#include "hardwarestore.h"

#include "frmuniversal.h"
#include "hardwarefields.h"
#include "roweditor.h"

#include <QSqlQuery>

#include <algorithm>
#include <QSqlRecord>

namespace {

// Joins the active filter parts with AND, and an empty filter gives an empty string. The search
// text is quoted once by db.qLike and tested against article, name, developer and comment in one
// OR group. With a search and a category set, the result is "(… OR …) AND  `kind`=N".
QString condition(TfrmUniversal &db, const HardwareListFilter &f)
{
    QString c;
    if (!f.search.isEmpty()) {
        const QString like = db.qLike(f.search);
        c = QStringLiteral("(`article` LIKE ") + like + QStringLiteral(" OR `name` LIKE ") + like +
            QStringLiteral(" OR `developer` LIKE ") + like + QStringLiteral(" OR `comment` LIKE ") + like +
            QLatin1Char(')');
    }
    // The selectedCategory flag, not the category value, decides whether kind is filtered, so a
    // category of 0 can still be applied.
    if (f.selectedCategory) {
        if (!c.isEmpty())
            c += QStringLiteral(" AND ");
        c += QStringLiteral(" `kind`=") + QString::number(f.category);
    }
    if (!f.developer.isEmpty()) {
        if (!c.isEmpty())
            c += QStringLiteral(" AND ");
        c += QStringLiteral("`developer`=") + db.q(f.developer);
    }
    return c;
}

// Produces the text after the table name: WHERE only when a condition exists, and ORDER BY only
// when a sort field is given. sortField goes into the SQL as written, so it must already be a
// valid column expression.
QString tail(TfrmUniversal &db, const HardwareListFilter &f)
{
    QString out;
    const QString c = condition(db, f);
    if (!c.isEmpty())
        out += QStringLiteral(" WHERE ") + c;
    if (!f.sortField.isEmpty()) {
        out += QStringLiteral(" ORDER BY ") + f.sortField;
        if (f.descending)
            out += QStringLiteral(" DESC");
    }
    return out;
}

// Maps a NULL column to an empty string explicitly, so a missing price stays distinct from one
// stored as zero.
QString decimalText(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

} // namespace

// Shares tail() with hardwareKeysQuery, so both queries filter and order rows the same way.
QString hardwareListQuery(TfrmUniversal &db, const HardwareListFilter &f)
{
    return QStringLiteral("SELECT * FROM `orv_hardware` ") + tail(db, f);
}

QString hardwareKeysQuery(TfrmUniversal &db, const HardwareListFilter &f)
{
    return QStringLiteral("SELECT `rec_no` FROM `orv_hardware` ") + tail(db, f);
}

// Expects SQL whose first column is an integer key, such as the output of hardwareKeysQuery.
// nullopt means the query failed; an empty list means it matched nothing.
std::optional<QList<int>> queryHardwareKeys(TfrmUniversal &db, const QString &sql)
{
    QSqlQuery q;
    if (!db.exec(q, sql))
        return std::nullopt;
    QList<int> keys;
    // QSqlQuery::size() is -1 when the driver cannot report a row count, so the list reserves
    // space only when the count is known.
    if (q.size() > 0)
        keys.reserve(q.size());
    while (q.next())
        keys.append(q.value(0).toInt());
    return keys;
}

namespace {

// Column positions are looked up once by name from the result record, so the column order of
// SELECT * does not matter. nullopt is returned only when exec fails.
std::optional<QList<HardwareRow>> readRows(TfrmUniversal &db, const QString &sql)
{
    QSqlQuery q;
    if (!db.exec(q, sql))
        return std::nullopt;
    const QSqlRecord r = q.record();
    const auto col = [&r](const char *name) { return r.indexOf(QLatin1String(name)); };
    const int cRec = col("rec_no"), cKind = col("kind"), cArticle = col("article"), cName = col("name"),
              cDetails = col("details"), cComment = col("comment"), cDeveloper = col("developer"),
              cValuta = col("valuta"), cPrice = col("price"), cBuy = col("pricebuy"), cDiscount = col("discount"),
              cNds = col("nds"), cUpdate = col("lastupdate"), cImage = col("imagepath"), cThumb = col("thumbpath"),
              cFile = col("file");
    QList<HardwareRow> rows;
    while (q.next()) {
        HardwareRow h;
        h.rec_no = q.value(cRec).toInt();
        h.kind = q.value(cKind).toInt();
        h.article = q.value(cArticle).toString();
        h.name = q.value(cName).toString();
        h.details = q.value(cDetails).toString();
        h.comment = q.value(cComment).toString();
        h.developer = q.value(cDeveloper).toString();
        h.valuta = q.value(cValuta).toString();
        h.price = decimalText(q.value(cPrice));
        h.pricebuy = decimalText(q.value(cBuy));
        h.discount = decimalText(q.value(cDiscount));
        h.nds = q.value(cNds).toInt();
        // A NULL date becomes an invalid QDate instead of whatever toDate would make of it.
        h.lastupdate = q.value(cUpdate).isNull() ? QDate() : q.value(cUpdate).toDate();
        h.imagepath = q.value(cImage).toString();
        h.thumbpath = q.value(cThumb).toString();
        h.file = q.value(cFile).toString();
        rows.append(std::move(h));
    }
    return rows;
}

// Turns {3, 17, 42} into "3,17,42" for use inside an IN list.
QString keyList(const QList<int> &keys)
{
    QStringList list;
    for (int k : keys)
        list << QString::number(k);
    return list.join(QLatin1Char(','));
}

} // namespace

std::optional<QList<HardwareRow>> queryHardwareByKeys(TfrmUniversal &db, const QList<int> &keys)
{
    // An empty key list returns an empty result without running a query, since "IN ()" would be
    // empty.
    if (keys.isEmpty())
        return QList<HardwareRow>();
    // Rows come back in the database's order, not the order of keys. A duplicated key still yields
    // its row only once.
    return readRows(db, QStringLiteral("SELECT * FROM `orv_hardware` WHERE `rec_no` IN (") + keyList(keys) +
                            QStringLiteral(");"));
}

// nullopt covers both a failed query and a record that no longer exists.
std::optional<HardwareRow> hardwareRow(TfrmUniversal &db, int recNo)
{
    const auto rows = queryHardwareByKeys(db, {recNo});
    if (!rows || rows->isEmpty())
        return std::nullopt;
    return rows->first();
}

QStringList hardwareDevelopers(TfrmUniversal &db)
{
    QStringList out;
    QSqlQuery q;
    // GROUP BY gives one row per distinct developer. Blank or whitespace-only names are dropped,
    // and a failed query leaves the list empty.
    if (db.exec(q, QStringLiteral("SELECT `developer` FROM `orv_hardware` GROUP BY `developer`;"))) {
        while (q.next()) {
            const QString d = q.value(0).toString();
            if (!d.trimmed().isEmpty())
                out << d;
        }
    }
    return out;
}

QList<Characteristic> loadCharacteristics(TfrmUniversal &db, int item)
{
    QList<Characteristic> rows;
    QSqlQuery q;
    // A failed query gives an empty list, the same as an item that has no characteristics.
    if (db.exec(q, QStringLiteral("SELECT * FROM `orv_attachment` WHERE parent=") + QString::number(item) + QLatin1Char(';'))) {
        const int cName = q.record().indexOf(QStringLiteral("name"));
        const int cContent = q.record().indexOf(QStringLiteral("content"));
        while (q.next())
            rows.append({q.value(cName).toString(), q.value(cContent).toString()});
    }
    return rows;
}

// Upserts by name. Each incoming characteristic updates the content of the first stored row with
// that name; if the name is new and non-empty, a new row with parent, name and content is
// appended. Stored rows missing from the list are left alone; deleteMissingCharacteristics handles
// those. The result is false if the load fails or any post is not Ok.
bool saveCharacteristics(TfrmUniversal &db, int item, const QList<Characteristic> &rows)
{
    RowEditor stored(db, QStringLiteral("orv_attachment"));
    if (!stored.load(QStringLiteral("SELECT * FROM `orv_attachment` WHERE parent=") + QString::number(item) + QLatin1Char(';')))
        return false;
    bool ok = true;
    for (const Characteristic &c : rows) {
        int found = -1;
        for (int r = 0; r < stored.rowCount(); ++r) {
            if (stored.value(r, QStringLiteral("name")).toString() == c.attname) {
                found = r;
                break;
            }
        }
        if (found >= 0) {
            stored.setValue(found, QStringLiteral("content"), c.attvalue);
        } else if (!c.attname.isEmpty()) {
            found = stored.append();
            stored.setValue(found, QStringLiteral("parent"), item);
            stored.setValue(found, QStringLiteral("name"), c.attname);
            stored.setValue(found, QStringLiteral("content"), c.attvalue);
        } else {
            // A characteristic with an empty name that matches no stored row is neither stored nor
            // posted.
            continue;
        }
        // post is called before ok is tested, so every row is still posted after an earlier one
        // fails.
        ok = stored.post(found) == RowEditor::Status::Ok && ok;
    }
    return ok;
}

// Removes the stored rows whose name is absent from the list, so calling it with the list given to
// saveCharacteristics leaves exactly those names stored. The loop walks backward so that, if
// remove drops a row from the editor, the indices still to be visited are unaffected.
bool deleteMissingCharacteristics(TfrmUniversal &db, int item, const QList<Characteristic> &rows)
{
    RowEditor stored(db, QStringLiteral("orv_attachment"));
    if (!stored.load(QStringLiteral("SELECT * FROM `orv_attachment` WHERE parent=") + QString::number(item) + QLatin1Char(';')))
        return false;
    bool ok = true;
    for (int r = stored.rowCount() - 1; r >= 0; --r) {
        const QString name = stored.value(r, QStringLiteral("name")).toString();
        const bool kept = std::any_of(rows.begin(), rows.end(), [&name](const Characteristic &c) { return c.attname == name; });
        if (!kept)
            ok = stored.remove(r) == RowEditor::Status::Ok && ok;
    }
    return ok;
}

// Inserts with named parameters. Text fields are trimmed, prices are passed as given, and
// lastupdate is set to today. Returns 0 when execute reports a negative result, otherwise the new
// key.
int insertHardware(TfrmUniversal &db, int kind, const HardwareFields &f)
{
    if (db.execute(QStringLiteral("INSERT INTO `orv_hardware` (`kind`,`article`,`name`,`comment`,`developer`,`price`,"
                                  "`pricebuy`,`discount`,`valuta`,`lastupdate`) VALUES (:kind,:article,:name,:comment,"
                                  ":developer,:price,:pricebuy,:discount,:valuta,:lastupdate)"),
                   {{QStringLiteral("kind"), kind},
                    {QStringLiteral("article"), f.article.trimmed()},
                    {QStringLiteral("name"), f.name.trimmed()},
                    {QStringLiteral("comment"), f.comment.trimmed()},
                    {QStringLiteral("developer"), f.developer.trimmed()},
                    {QStringLiteral("price"), f.price},
                    {QStringLiteral("pricebuy"), f.pricebuy},
                    {QStringLiteral("discount"), f.discount},
                    {QStringLiteral("valuta"), f.valuta},
                    {QStringLiteral("lastupdate"), QDate::currentDate()}}) < 0)
        return 0;
    // In MySQL, LAST_INSERT_ID() is per connection, so it gives this insert's key only if db runs
    // both statements on the same connection.
    return db.scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
}

// Optimistic update. It loads the record, rereads it as a HardwareRow and compares the editable
// fields with before, the copy the dialog started from. A load failure is Failed. A vanished
// record or any difference is Conflict. Otherwise every editable field is set on row 0 and posted.
WriteResult updateHardware(TfrmUniversal &db, const HardwareRow &before, int kind, const HardwareFields &f)
{
    RowEditor row(db, QStringLiteral("orv_hardware"));
    if (!row.load(QStringLiteral("SELECT * FROM `orv_hardware` WHERE `rec_no`=") + QString::number(before.rec_no)))
        return WriteResult::Failed;
    // Zero rows means the record was deleted after the dialog read it.
    if (row.rowCount() == 0)
        return WriteResult::Conflict;
    // Compare with what the user saw: a change made elsewhere while the dialog was open is a conflict.
    const HardwareRow now = *hardwareRow(db, before.rec_no);
    // imagepath, thumbpath, file and lastupdate are not compared, so changes made to them
    // elsewhere do not block the save.
    if (now.article != before.article || now.name != before.name || now.price != before.price ||
        now.pricebuy != before.pricebuy || now.discount != before.discount || now.valuta != before.valuta ||
        now.developer != before.developer || now.comment != before.comment || now.details != before.details ||
        now.kind != before.kind || now.nds != before.nds)
        return WriteResult::Conflict;
    row.setValue(0, QStringLiteral("kind"), kind);
    row.setValue(0, QStringLiteral("article"), f.article.trimmed());
    row.setValue(0, QStringLiteral("name"), f.name.trimmed());
    row.setValue(0, QStringLiteral("comment"), f.comment.trimmed());
    row.setValue(0, QStringLiteral("details"), f.details.trimmed());
    row.setValue(0, QStringLiteral("developer"), f.developer.trimmed());
    row.setValue(0, QStringLiteral("nds"), int(f.nds));
    row.setValue(0, QStringLiteral("price"), f.price);
    row.setValue(0, QStringLiteral("pricebuy"), f.pricebuy);
    row.setValue(0, QStringLiteral("discount"), f.discount);
    row.setValue(0, QStringLiteral("valuta"), f.valuta);
    row.setValue(0, QStringLiteral("lastupdate"), QDate::currentDate());
    // A Conflict reported by post itself also maps to WriteResult::Conflict. Failed falls through
    // to the final return.
    switch (row.post(0)) {
    case RowEditor::Status::Ok:
        return WriteResult::Ok;
    case RowEditor::Status::Conflict:
        return WriteResult::Conflict;
    case RowEditor::Status::Failed:
        break;
    }
    return WriteResult::Failed;
}

bool setHardwarePictures(TfrmUniversal &db, int recNo, const QString &imagepath, const QString &thumbpath)
{
    // execute returns a negative value on error, so an update that matches no row still counts as
    // success.
    return db.execute(QStringLiteral("UPDATE `orv_hardware` SET `imagepath`=:i, `thumbpath`=:t WHERE `rec_no`=:n"),
                      {{QStringLiteral("i"), imagepath}, {QStringLiteral("t"), thumbpath}, {QStringLiteral("n"), recNo}}) >= 0;
}

// Runs one DELETE per key and tries every key. The result is false if any statement failed; a key
// that matches nothing is not a failure.
bool deleteHardware(TfrmUniversal &db, const QList<int> &recNos)
{
    bool ok = true;
    for (int n : recNos)
        ok = db.execute(QStringLiteral("DELETE FROM `orv_hardware` WHERE `rec_no`=") + QString::number(n)) >= 0 && ok;
    return ok;
}

// Counts only the statements whose execute result is above zero, so failed statements and ones
// reporting no affected row are not counted.
int moveHardware(TfrmUniversal &db, const QList<int> &recNos, int category)
{
    int moved = 0;
    for (int n : recNos)
        if (db.execute(QStringLiteral("UPDATE `orv_hardware` SET `kind`=") + QString::number(category) +
                       QStringLiteral(" WHERE `rec_no`=") + QString::number(n)) > 0)
            ++moved;
    return moved;
}

// Writes the same file value to every listed record, one parameterised UPDATE each. The result is
// false if any of them failed.
bool setHardwareFile(TfrmUniversal &db, const QList<int> &recNos, const QString &file)
{
    bool ok = true;
    for (int n : recNos)
        ok = db.execute(QStringLiteral("UPDATE `orv_hardware` SET `file`=:f WHERE `rec_no`=:n"),
                        {{QStringLiteral("f"), file}, {QStringLiteral("n"), n}}) >= 0 && ok;
    return ok;
}
