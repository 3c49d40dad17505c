/*
 * Builds and runs the SQL behind the hardware catalogue: the filter and key query of its list,
 * reading one item into a HardwareRow, the item's named characteristics in `orv_attachment`, and
 * the insert, update and per-key commands on `orv_hardware`. A save enters through
 * saveHardwareItem, which repeats saveHardwareOnce on a lost conflict. That function opens a
 * Transaction, claims a generated article for a new item, inserts or updates the item, writes its
 * characteristics, drops the missing ones only for an edit, stores the pictures, and commits last.
 * updateHardware re-reads the row through hardwareRow and compares it with the caller's snapshot,
 * so that snapshot must come from hardwareRow or hardwareRowFrom.
 */
#include "hardwarestore.h"

#include "articlecode.h"
#include "filestore.h"
#include "formats.h"
#include "frmuniversal.h"
#include "sqltext.h"
#include "hardwarefields.h"
#include "roweditor.h"

#include <QSqlQuery>

#include <QSqlRecord>

#include <algorithm>
#include <cmath>

namespace {

// Joins the filter's parts with AND, each value passed through c.bind rather than pasted into the
// text. For example, a search "abc" with the category selected and developer "X" gives "(`article`
// LIKE … OR … `comment` LIKE …) AND  `kind`=… AND `developer`=…". An empty search, no selected
// category and an empty developer give empty sql.
SqlStatement condition(const HardwareListFilter &f)
{
    SqlStatement c;
    if (!f.search.isEmpty()) {
        // One bound placeholder serves all four LIKE tests, so the same contains-pattern is
        // matched against each column.
        const QString like = c.bind(likeContainsPattern(f.search));
        c.sql = QStringLiteral("(`article` LIKE ") + like + QStringLiteral(" OR `name` LIKE ") + like +
                QStringLiteral(" OR `developer` LIKE ") + like + QStringLiteral(" OR `comment` LIKE ") + like +
                QLatin1Char(')');
    }
    if (f.selectedCategory) {
        if (!c.sql.isEmpty())
            c.sql += QStringLiteral(" AND ");
        c.sql += QStringLiteral(" `kind`=") + c.bind(f.category);
    }
    if (!f.developer.isEmpty()) {
        if (!c.sql.isEmpty())
            c.sql += QStringLiteral(" AND ");
        c.sql += QStringLiteral("`developer`=") + c.bind(f.developer);
    }
    return c;
}

// WHERE is added only when condition produced text. order is appended exactly as given, so it must
// bring its own leading space or be empty.
SqlStatement withTail(const QString &head, const HardwareListFilter &f, const QString &order)
{
    SqlStatement s = condition(f);
    s.sql = head + (s.sql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + s.sql) + order;
    return s;
}

// A NULL column becomes empty text rather than "0". The price fields of HardwareRow keep this
// exact text, so updateHardware compares the stored digits and not rounded doubles.
QString decimalText(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

} // namespace

// The column helper appends a column and returns a pointer to it, so that display or toolTip can
// be set before the next append; the pointer is not meant to be kept past that.
ListSpec hardwareListSpec()
{
    ListSpec spec;
    spec.table = QStringLiteral("orv_hardware");
    spec.layoutGroup = QStringLiteral("Hardware");
    const auto column = [&spec](const char *field, const char *title, int width, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        spec.columns.append({QString::fromLatin1(field), QString::fromUtf8(title), width, align});
        return &spec.columns.last();
    };
    column("article", "Артикул", 135);
    column("name", "Наименование", 199);
    ListColumn *details = column("details", "Описание", 166);
    // The cell collapses line breaks and runs of spaces, so that a multi-line description fits one
    // row; the tooltip keeps the text as stored.
    details->display = [](const ListRecord &r) { return r.text(QStringLiteral("details")).simplified(); };
    details->toolTip = [](const ListRecord &r) { return r.text(QStringLiteral("details")); };
    column("comment", "Примечание", 111);
    column("price", "Стоимость", 92, Qt::AlignRight | Qt::AlignVCenter)->display = [](const ListRecord &r) {
        const QString price = decimalText(r.value(QStringLiteral("price")));
        return price.isEmpty() ? QString() : formatMoney(price.toDouble()) + QLatin1Char(' ') + r.text(QStringLiteral("valuta"));
    };
    column("developer", "Производитель", 111, Qt::AlignCenter);
    return spec;
}

// Selects only the `rec_no` keys under the same filter as the list, in the given order.
SqlStatement hardwareKeysQuery(const HardwareListFilter &f, const QString &order)
{
    return withTail(QStringLiteral("SELECT `rec_no` FROM `orv_hardware` "), f, order);
}

// Reads every column by name. A NULL `lastupdate` becomes an invalid QDate, and NULL decimals
// become empty text through decimalText.
HardwareRow hardwareRowFrom(const ListRecord &r)
{
    HardwareRow h;
    h.rec_no = r.value(QStringLiteral("rec_no")).toInt();
    h.kind = r.value(QStringLiteral("kind")).toInt();
    h.article = r.text(QStringLiteral("article"));
    h.name = r.text(QStringLiteral("name"));
    h.details = r.text(QStringLiteral("details"));
    h.comment = r.text(QStringLiteral("comment"));
    h.developer = r.text(QStringLiteral("developer"));
    h.valuta = r.text(QStringLiteral("valuta"));
    h.price = decimalText(r.value(QStringLiteral("price")));
    h.pricebuy = decimalText(r.value(QStringLiteral("pricebuy")));
    h.discount = decimalText(r.value(QStringLiteral("discount")));
    h.nds = r.value(QStringLiteral("nds")).toInt();
    const QVariant update = r.value(QStringLiteral("lastupdate"));
    h.lastupdate = update.isNull() ? QDate() : update.toDate();
    h.imagepath = r.text(QStringLiteral("imagepath"));
    h.thumbpath = r.text(QStringLiteral("thumbpath"));
    h.file = r.text(QStringLiteral("file"));
    return h;
}

// Wraps the single result row in a ListRecord, mapping each field name to its index, so that
// hardwareRowFrom reads it the same way as a list row. A missing row is reported as a conflict,
// and updateHardware relies on this when the item was deleted meanwhile.
StoreResult<HardwareRow> hardwareRow(TfrmUniversal &db, int recNo)
{
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT * FROM `orv_hardware` WHERE `rec_no`=:n"), {{QStringLiteral("n"), recNo}}))
        return StoreError::fromDb(db);
    if (!q.next())
        return StoreError::conflict();
    const QSqlRecord rec = q.record();
    auto index = std::make_shared<QHash<QString, int>>();
    QVariantList values;
    for (int i = 0; i < rec.count(); ++i) {
        index->insert(rec.fieldName(i), i);
        values << q.value(i);
    }
    return hardwareRowFrom(ListRecord(index, values));
}

// GROUP BY yields each developer once; SkipTexts::Blank leaves the blank ones out.
StoreResult<QStringList> hardwareDevelopers(TfrmUniversal &db)
{
    return readTexts(db, QStringLiteral("SELECT `developer` FROM `orv_hardware` GROUP BY `developer`;"), {}, SkipTexts::Blank);
}

// The item key is an int and is appended as digits. The two column indexes are looked up once,
// before the rows are walked.
StoreResult<QList<Characteristic>> loadCharacteristics(TfrmUniversal &db, int item)
{
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("SELECT * FROM `orv_attachment` WHERE parent=") + QString::number(item) + QLatin1Char(';')))
        return StoreError::fromDb(db);
    QList<Characteristic> rows;
    const int cName = q.record().indexOf(QStringLiteral("name"));
    const int cContent = q.record().indexOf(QStringLiteral("content"));
    while (q.next())
        rows.append({q.value(cName).toString(), q.value(cContent).toString()});
    return rows;
}

// Each incoming row is matched by exact name against the stored rows. A match takes the new
// content; an unmatched row with a name is appended with parent, name and content; an unnamed new
// row is skipped. Each touched row is posted on its own.
StoreResult<> saveCharacteristics(TfrmUniversal &db, int item, const QList<Characteristic> &rows)
{
    RowEditor stored(db, QStringLiteral("orv_attachment"));
    if (!stored.load(QStringLiteral("SELECT * FROM `orv_attachment` WHERE parent=") + QString::number(item) + QLatin1Char(';')))
        return stored.error();
    StoreResult<> result;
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
            continue;
        }
        // `&& result` keeps the first error, while the later rows are still tried.
        if (stored.post(found) != StoreStatus::Ok && result)
            result = stored.error();
    }
    return result;
}

// Every stored row whose name is absent from rows is removed. Each removal is attempted, and the
// first error becomes the result.
StoreResult<> deleteMissingCharacteristics(TfrmUniversal &db, int item, const QList<Characteristic> &rows)
{
    RowEditor stored(db, QStringLiteral("orv_attachment"));
    if (!stored.load(QStringLiteral("SELECT * FROM `orv_attachment` WHERE parent=") + QString::number(item) + QLatin1Char(';')))
        return stored.error();
    StoreResult<> result;
    // Walks from the last row down, so the rows still to visit all sit below any removed index.
    for (int r = stored.rowCount() - 1; r >= 0; --r) {
        const QString name = stored.value(r, QStringLiteral("name")).toString();
        const bool kept = std::any_of(rows.begin(), rows.end(), [&name](const Characteristic &c) { return c.attname == name; });
        if (!kept && stored.remove(r) != StoreStatus::Ok && result)
            result = stored.error();
    }
    return result;
}

namespace {

// A date the dialog left empty is stored as none.
QVariant dateOrNull(const QDate &date)
{
    // A typed null QVariant, so that the bound column receives NULL rather than an invalid date.
    return date.isValid() ? QVariant(date) : QVariant(QMetaType(QMetaType::QDate));
}

} // namespace

// Texts are trimmed, and nds is rounded to the nearest integer (19.5 gives 20). Empty picture
// paths are bound as NULL strings. A negative execute result counts as failure.
StoreResult<int> insertHardware(TfrmUniversal &db, int kind, const HardwareFields &f, const QString &imagepath,
                                const QString &thumbpath)
{
    if (db.execute(QStringLiteral("INSERT INTO `orv_hardware` (`kind`,`article`,`name`,`comment`,`details`,`developer`,"
                                  "`price`,`pricebuy`,`discount`,`nds`,`valuta`,`lastupdate`,`imagepath`,`thumbpath`) "
                                  "VALUES (:kind,:article,:name,:comment,:details,:developer,:price,:pricebuy,:discount,"
                                  ":nds,:valuta,:lastupdate,:imagepath,:thumbpath)"),
                   {{QStringLiteral("kind"), kind},
                    {QStringLiteral("article"), f.article.trimmed()},
                    {QStringLiteral("name"), f.name.trimmed()},
                    {QStringLiteral("comment"), f.comment.trimmed()},
                    {QStringLiteral("details"), f.details.trimmed()},
                    {QStringLiteral("developer"), f.developer.trimmed()},
                    {QStringLiteral("price"), f.price},
                    {QStringLiteral("pricebuy"), f.pricebuy},
                    {QStringLiteral("discount"), f.discount},
                    {QStringLiteral("nds"), int(std::lround(f.nds))},
                    {QStringLiteral("valuta"), f.valuta},
                    {QStringLiteral("lastupdate"), dateOrNull(f.lastupdate)},
                    {QStringLiteral("imagepath"), imagepath.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : imagepath},
                    {QStringLiteral("thumbpath"), thumbpath.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : thumbpath}}) < 0)
        return StoreError::fromDb(db);
    // The new key is read back on the same connection. A key of zero or less is treated as a
    // failed insert.
    const int key = db.scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
    if (key <= 0)
        return StoreError::fromDb(db);
    return key;
}

// Loads the row into a RowEditor, then reads it again through hardwareRow and compares eleven
// fields with before. `lastupdate`, the picture paths and `file` are not part of the comparison.
StoreResult<> updateHardware(TfrmUniversal &db, const HardwareRow &before, int kind, const HardwareFields &f)
{
    RowEditor row(db, QStringLiteral("orv_hardware"));
    if (!row.load(QStringLiteral("SELECT * FROM `orv_hardware` WHERE `rec_no`=") + QString::number(before.rec_no)))
        return row.error();
    // No row under that key means the item was deleted after the dialog read it.
    if (row.rowCount() == 0)
        return StoreError::conflict();
    // Compare with what the user saw: a change made elsewhere while the dialog was open is a conflict.
    const StoreResult<HardwareRow> read = hardwareRow(db, before.rec_no);
    if (!read)
        return read.error(); // deleted meanwhile: a conflict
    const HardwareRow &now = *read;
    if (now.article != before.article || now.name != before.name || now.price != before.price ||
        now.pricebuy != before.pricebuy || now.discount != before.discount || now.valuta != before.valuta ||
        now.developer != before.developer || now.comment != before.comment || now.details != before.details ||
        now.kind != before.kind || now.nds != before.nds)
        return StoreError::conflict();
    // All edits go to row 0, the only row the key query can load.
    row.setValue(0, QStringLiteral("kind"), kind);
    row.setValue(0, QStringLiteral("article"), f.article.trimmed());
    row.setValue(0, QStringLiteral("name"), f.name.trimmed());
    row.setValue(0, QStringLiteral("comment"), f.comment.trimmed());
    row.setValue(0, QStringLiteral("details"), f.details.trimmed());
    row.setValue(0, QStringLiteral("developer"), f.developer.trimmed());
    row.setValue(0, QStringLiteral("nds"), int(std::lround(f.nds)));
    row.setValue(0, QStringLiteral("price"), f.price);
    row.setValue(0, QStringLiteral("pricebuy"), f.pricebuy);
    row.setValue(0, QStringLiteral("discount"), f.discount);
    row.setValue(0, QStringLiteral("valuta"), f.valuta);
    // Today, unless the user set another date in the dialog.
    row.setValue(0, QStringLiteral("lastupdate"),
                 f.lastupdate != before.lastupdate ? dateOrNull(f.lastupdate) : QVariant(QDate::currentDate()));
    if (row.post(0) != StoreStatus::Ok)
        return row.error();
    return {};
}

// Writes both paths exactly as passed. storeOk turns a non-negative row count into success and
// anything else into the database error.
StoreResult<> setHardwarePictures(TfrmUniversal &db, int recNo, const QString &imagepath, const QString &thumbpath)
{
    return storeOk(db.execute(QStringLiteral("UPDATE `orv_hardware` SET `imagepath`=:i, `thumbpath`=:t WHERE `rec_no`=:n"),
                              {{QStringLiteral("i"), imagepath}, {QStringLiteral("t"), thumbpath}, {QStringLiteral("n"), recNo}}) >= 0,
                   db);
}

// Only these three literal column names can reach the %1 of the statement; every value other than
// Article and Name reads `developer`.
StoreResult<QStringList> readHardwareTexts(TfrmUniversal &db, HardwareText column)
{
    const QString name = column == HardwareText::Article ? QStringLiteral("article")
                         : column == HardwareText::Name  ? QStringLiteral("name")
                                                         : QStringLiteral("developer");
    return readTexts(db, QStringLiteral("SELECT `%1` FROM `orv_hardware` GROUP BY `%1`;").arg(name), {}, SkipTexts::Empty);
}

// The items are written one by one: one that fails does not keep the others from their change.
// The first failure is the result.
StoreResult<> deleteHardware(TfrmUniversal &db, const QList<int> &recNos)
{
    // Each key is appended as an integer. A key that deletes no row is not a failure, since only a
    // negative result counts.
    StoreResult<> result;
    for (int n : recNos)
        if (db.execute(QStringLiteral("DELETE FROM `orv_hardware` WHERE `rec_no`=") + QString::number(n)) < 0 && result)
            result = StoreError::fromDb(db);
    return result;
}

// Counts only the keys whose update changed a row. If any statement failed, the first error is
// returned instead of the count, even after some items were moved.
StoreResult<int> moveHardware(TfrmUniversal &db, const QList<int> &recNos, int category)
{
    int moved = 0;
    std::optional<StoreError> failure;
    for (int n : recNos) {
        const int changed = db.execute(QStringLiteral("UPDATE `orv_hardware` SET `kind`=") + QString::number(category) +
                                       QStringLiteral(" WHERE `rec_no`=") + QString::number(n));
        if (changed > 0)
            ++moved;
        else if (changed < 0 && !failure)
            failure = StoreError::fromDb(db);
    }
    if (failure)
        return *failure;
    return moved;
}

// Sets the same `file` text on every key, one statement per key, keeping the first error.
StoreResult<> setHardwareFile(TfrmUniversal &db, const QList<int> &recNos, const QString &file)
{
    StoreResult<> result;
    for (int n : recNos)
        if (db.execute(QStringLiteral("UPDATE `orv_hardware` SET `file`=:f WHERE `rec_no`=:n"),
                       {{QStringLiteral("f"), file}, {QStringLiteral("n"), n}}) < 0 &&
            result)
            result = StoreError::fromDb(db);
    return result;
}

namespace {

// Takes the generated article for a new item: the claim row of the codes is written first, so a
// second workstation creating at the same moment waits for this one (one server) or loses
// certification (a cluster) and reads the codes again. The code stays when it is still free,
// otherwise the next free one is taken. Empty when the codes could not be read.
QString claimGeneratedArticle(TfrmUniversal &db, const QString &proposed)
{
    // Bumping the counter row takes that row inside the open transaction before any code is read.
    // The one native error tested here lets the claim be skipped while the article is still
    // generated.
    if (db.execute(QStringLiteral("INSERT INTO `orv_numbers` (`series`,`value`) VALUES ('article', 1) "
                                  "ON DUPLICATE KEY UPDATE `value`=`value`+1")) < 0 &&
        db.lastNativeError() != 1146) // a database made before numbers were claimed
        return {};
    // Drops the first three characters and reads the rest as a number; "ABC0042" gives 42.
    // Non-numeric text or a value below 1 starts from 1.
    int autoId = std::max(1, proposed.mid(3).toInt());
    return generateArticle(db, autoId);
}

// Every early return leaves tx uncommitted, so nothing written so far in this attempt is
// committed.
StoreResult<> saveHardwareOnce(TfrmUniversal &db, const std::optional<HardwareRow> &before, const HardwareSave &item,
                               int *recNo)
{
    // Without text the error is the database's own; with text it is a plain failure, as for a
    // failed commit.
    const auto failed = [&db](const QString &text = {}) {
        return StoreResult<>(text.isEmpty() ? StoreError::fromDb(db) : StoreError::failed(text));
    };
    Transaction tx(db);
    // A copy, so the claimed article replaces only this attempt's value and never the caller's
    // fields.
    HardwareFields fields = *item.fields;
    // Only a new item with a dialog-generated article claims one; an edit keeps its article as
    // typed.
    if (!before && item.articleGenerated) {
        fields.article = claimGeneratedArticle(db, fields.article);
        if (fields.article.isEmpty())
            return failed();
    }
    int n = 0;
    if (before) {
        n = before->rec_no;
        if (StoreResult<> updated = updateHardware(db, *before, item.kind, fields); !updated)
            return updated;
    } else {
        // With a changed picture, the insert takes no paths, because setHardwarePictures writes
        // them below. Otherwise the item keeps the stored paths it took over.
        const StoreResult<int> inserted = insertHardware(db, item.kind, fields, item.pictureChanged ? QString() : item.imagepath,
                                                         item.pictureChanged ? QString() : item.thumbpath);
        if (!inserted)
            return inserted.error();
        n = *inserted;
    }
    if (StoreResult<> saved = saveCharacteristics(db, n, item.characteristics); !saved)
        return saved;
    // Only an edit can have stored characteristics that the dialog dropped; a new key has none
    // yet.
    if (before) {
        if (StoreResult<> deleted = deleteMissingCharacteristics(db, n, item.characteristics); !deleted)
            return deleted;
    }
    // Empty imageFile leaves image and thumb empty, so the stored picture is cleared.
    if (item.pictureChanged) {
        QString image, thumb;
        if (!item.imageFile.isEmpty()) {
            FileStore store(db);
            // The picture is stored before the thumbnail; either failure returns before the row is
            // touched.
            const StoreResult<QString> imageSaved = store.FileSaveToFB(item.imageFile);
            if (!imageSaved)
                return imageSaved.error();
            const StoreResult<QString> thumbSaved = store.FileSaveToFB(item.thumbFile);
            if (!thumbSaved)
                return thumbSaved.error();
            image = *imageSaved;
            thumb = *thumbSaved;
        }
        if (StoreResult<> pictures = setHardwarePictures(db, n, image, thumb); !pictures)
            return pictures;
    }
    if (!tx.commit())
        return failed(tx.error());
    // The key reaches the caller only after a successful commit, and for an edit it is the
    // existing rec_no.
    if (recNo)
        *recNo = n;
    return {};
}

} // namespace

// Each attempt starts again from item and before, so a generated article is claimed anew, and
// recNo is written only by the attempt that commits.
StoreResult<> saveHardwareItem(TfrmUniversal &db, const std::optional<HardwareRow> &before, const HardwareSave &item,
                               int *recNo)
{
    // A lost conflict rolled the whole save back; once more runs on what the winner stored (an
    // edit then finds the item changed and says so, a generated code is claimed again).
    return db.repeatOnConflict([&] { return saveHardwareOnce(db, before, item, recNo); });
}
