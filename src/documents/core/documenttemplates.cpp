/*
 * Reads and writes the document templates in orv_docparts. Every statement also requires
 * project_no 0, so rows belonging to projects are never read or changed. Single-row reads go
 * through firstTemplate(), which lets each caller choose the error for a missing row, and
 * templateFrom(), which takes columns by name from SELECT *. Adding runs in a transaction repeated
 * on conflict. Renaming writes only the changed fields, and only while the row still matches what
 * the user saw. Replacing the definition reports Conflict when no row matched.
 */
#include "documenttemplates.h"

#include "failuretext.h"
#include "frmuniversal.h"
#include "reportexport.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

DocumentTemplate templateFrom(const QSqlQuery &q)
{
    const QSqlRecord r = q.record();
    DocumentTemplate t;
    // Columns are looked up by name because SELECT * returns the table's own order; a column
    // absent from the result reads as an invalid value, hence 0 or empty.
    t.rec_no = q.value(r.indexOf(QStringLiteral("rec_no"))).toInt();
    t.kind = q.value(r.indexOf(QStringLiteral("kind"))).toString();
    t.name = q.value(r.indexOf(QStringLiteral("name"))).toString();
    t.defaultext = q.value(r.indexOf(QStringLiteral("defaultext"))).toString();
    t.store = q.value(r.indexOf(QStringLiteral("store"))).toByteArray();
    return t;
}

StoreResult<DocumentTemplate> firstTemplate(TfrmUniversal &db, const QString &sql, const QVariantMap &binds,
                                            const StoreError &none)
{
    QSqlQuery q;
    if (!db.exec(q, sql, binds))
        return StoreError::fromDb(db);
    // No row is not a server failure: the caller's none decides, Refused for the name lookup and
    // Conflict for the key lookup.
    if (!q.next())
        return none;
    return templateFrom(q);
}

} // namespace

QStringList templateKinds()
{
    return {QStringLiteral("Документ"), QStringLiteral("Договор"), QStringLiteral("КП")};
}

QStringList templateExtensions()
{
    return {QStringLiteral("PDF"), QStringLiteral("HTML"), QStringLiteral("RTF"), QStringLiteral("ODS"),
            QStringLiteral("ODT"), QStringLiteral("XLS"), QStringLiteral("XLSX"), QStringLiteral("DOCX"),
            QStringLiteral("TIFF")};
}

ListSpec templateListSpec()
{
    ListSpec spec;
    spec.table = QStringLiteral("orv_docparts");
    spec.read = QStringLiteral("`rec_no`,`kind`,`name`,`defaultext`");
    spec.layoutGroup = QStringLiteral("TemplatesFR");
    spec.columns = {{QStringLiteral("kind"), QStringLiteral("Тип"), 140},
                    {QStringLiteral("name"), QStringLiteral("Наименование"), 693},
                    {QStringLiteral("defaultext"), QStringLiteral("Формат"), 70}};
    return spec;
}

SqlStatement templateKeysQuery(const QString &order)
{
    // The list's key query, limited to templates; order is passed through unchanged.
    return templateListSpec().keys({QStringLiteral("WHERE `project_no`=0"), {}}, order);
}

StoreResult<QStringList> templateNames(TfrmUniversal &db)
{
    return readTexts(db, QStringLiteral("SELECT `name` FROM `orv_docparts` WHERE `project_no`=0 ORDER BY `rec_no`;"));
}

StoreResult<DocumentTemplate> findTemplate(TfrmUniversal &db, const QString &name)
{
    return firstTemplate(db, QStringLiteral("SELECT * FROM `orv_docparts` WHERE `project_no`=0 AND `name`=:name;"),
                         {{QStringLiteral("name"), name}},
                         StoreError::refused(QStringLiteral("Шаблона «%1» нет в базе данных").arg(name)));
}

StoreResult<DocumentTemplate> templateByKey(TfrmUniversal &db, int recNo)
{
    return firstTemplate(db, QStringLiteral("SELECT * FROM `orv_docparts` WHERE `rec_no`=:k AND `project_no`=0;"),
                         {{QStringLiteral("k"), recNo}}, StoreError::conflict());
}

StoreResult<bool> templateNameTaken(TfrmUniversal &db, const QString &name, int recNo)
{
    QSqlQuery q;
    // rec_no<>:k leaves out the template being renamed, so keeping its own name is no clash.
    if (!db.exec(q, QStringLiteral("SELECT COUNT(*) FROM `orv_docparts` WHERE `project_no`=0 AND `name`=:name AND `rec_no`<>:k;"),
                 {{QStringLiteral("name"), name}, {QStringLiteral("k"), recNo}})
        || !q.next())
        return StoreError::fromDb(db);
    return q.value(0).toInt() > 0;
}

StoreResult<int> addTemplate(TfrmUniversal &db, const DocumentTemplate &t)
{
    // repeatOnConflict may run the lambda more than once, so each attempt opens its own
    // Transaction and writes the row afresh.
    return db.repeatOnConflict([&]() -> StoreResult<int> {
        // The key comes from the same connection, inside one transaction with the row.
        Transaction tx(db);
        if (db.execute(QStringLiteral("INSERT INTO `orv_docparts` (`project_no`,`kind`,`name`,`defaultext`,`store`) "
                                      "VALUES(0,:kind,:name,:defaultext,:store);"),
                       {{QStringLiteral("kind"), t.kind},
                        {QStringLiteral("name"), t.name},
                        {QStringLiteral("defaultext"), t.defaultext},
                        {QStringLiteral("store"), t.store}})
            < 0)
            return StoreError::fromTransaction(db, tx);
        const int key = db.scalar(QStringLiteral("SELECT LAST_INSERT_ID();")).toInt();
        // A key of 0 or less is taken as a failure, as is a failed commit; either way the
        // transaction's error is reported, else the connection's.
        if (key <= 0 || !tx.commit())
            return StoreError::fromTransaction(db, tx);
        return key;
    });
}

StoreResult<> renameTemplate(TfrmUniversal &db, const DocumentTemplate &before, const DocumentTemplate &after)
{
    // expected holds the row as the user saw it, project_no 0 included, and changes holds only the
    // fields that differ. Example: editing only the name gives changes {name}, while kind, name
    // and default format are all still checked.
    const QVariantMap expected = {{QStringLiteral("project_no"), 0},
                                  {QStringLiteral("kind"), before.kind},
                                  {QStringLiteral("name"), before.name},
                                  {QStringLiteral("defaultext"), before.defaultext}};
    QVariantMap changes;
    if (after.kind != before.kind)
        changes.insert(QStringLiteral("kind"), after.kind);
    if (after.name != before.name)
        changes.insert(QStringLiteral("name"), after.name);
    if (after.defaultext != before.defaultext)
        changes.insert(QStringLiteral("defaultext"), after.defaultext);
    return updateIfUnchanged(db, QStringLiteral("orv_docparts"), QStringLiteral("rec_no"), before.rec_no, expected,
                             changes);
}

StoreResult<> deleteTemplate(TfrmUniversal &db, int recNo)
{
    // Because the test is >= 0, a delete that matched no row, a template already gone, still
    // counts as done.
    return storeOk(db.execute(QStringLiteral("DELETE FROM `orv_docparts` WHERE `rec_no`=:k AND `project_no`=0;"),
                              {{QStringLiteral("k"), recNo}}) >= 0,
                   db);
}

StoreResult<> setTemplateStore(TfrmUniversal &db, int recNo, const QByteArray &definition)
{
    const int rows = db.execute(QStringLiteral("UPDATE `orv_docparts` SET `store`=:store WHERE `rec_no`=:k AND `project_no`=0;"),
                                {{QStringLiteral("store"), definition}, {QStringLiteral("k"), recNo}});
    if (rows < 0)
        return StoreError::fromDb(db);
    // The connection reports matched rows: none means another workstation deleted the template.
    if (rows == 0)
        return StoreError::conflict();
    return {};
}

int defaultFormatRow(const QString &defaultext)
{
    // Compared trimmed and without regard to case, so a stored " pdf " selects an entry "PDF"; the
    // first match wins.
    const QStringList names = reportFormatNames();
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(defaultext.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
