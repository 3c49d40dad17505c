/*
 * Reads and edits a category tree kept in `orv_templates`, together with each category's fields in
 * `orv_templatesfields`, through TfrmUniversal. The helpers walk the tree by asking for one node's
 * children at a time. subtreeNodes turns this into a parents-first list, which deleting, moving
 * and copying a branch all build on. Single-row writes are sorted into failed, matched nothing, or
 * done by matchedOne. Inserts get their new `rec_no` from LAST_INSERT_ID, so that call must come
 * right after its INSERT. copyStructure does all its inserts in one transaction handed to
 * `db.repeatOnConflict`.
 */
#include "templatestore.h"

#include "frmuniversal.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace {

// Gives nullopt when the query fails, and an empty list for a node with no children, so callers
// can tell a leaf from an error.
std::optional<QList<int>> children(TfrmUniversal &db, int recNo)
{
    QSqlQuery q;
    if (!db.exec(q, childrenQuery(recNo)))
        return std::nullopt;
    QList<int> out;
    while (q.next())
        out << q.value(0).toInt();
    return out;
}

// One tree node with the number of its parent. The root of a walk is given parent 0.
struct Node
{
    int rec_no;
    int parent;
};

// Parents before children, level by level. A node met twice (a cycle in the data) is skipped.
std::optional<QList<Node>> subtreeNodes(TfrmUniversal &db, int root)
{
    // `nodes` grows while the loop reads it, so `i` visits the tree level by level. Indexing
    // rather than iterating is needed because `append` can reallocate. Example: root 5 with
    // children 7 and 9, where 7 has child 11, yields 5, 7, 9, 11.
    QList<Node> nodes{{root, 0}};
    QSet<int> seen{root};
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const auto kids = children(db, nodes.at(i).rec_no);
        // One failed child query drops the whole walk, so no caller ever acts on part of a branch.
        if (!kids)
            return std::nullopt;
        for (int kid : *kids) {
            if (seen.contains(kid))
                continue;
            seen.insert(kid);
            nodes.append({kid, nodes.at(i).rec_no});
        }
    }
    return nodes;
}

// Makes `1,2,3` from {1,2,3}, for use in an `IN (...)` list.
QString joined(const QList<int> &numbers)
{
    QStringList parts;
    parts.reserve(numbers.size());
    for (int n : numbers)
        parts << QString::number(n);
    return parts.join(QLatin1Char(','));
}

StoreResult<int> lastInsertId(TfrmUniversal &db)
{
    const QVariant id = db.scalar(QStringLiteral("SELECT LAST_INSERT_ID();"));
    // A missing or non-positive id is treated as a failed insert and reported as a database error.
    if (!id.isValid() || id.toInt() <= 0)
        return StoreError::fromDb(db);
    return id.toInt();
}

// A single write: failed, matched nothing (changed or deleted elsewhere), or done.
StoreResult<> matchedOne(TfrmUniversal &db, int matched)
{
    // `execute` returns the number of rows matched, or a negative number when the statement
    // failed.
    if (matched < 0)
        return StoreError::fromDb(db);
    if (matched == 0)
        return StoreError::conflict();
    return {};
}

// Holds only the four shared binds; callers add `parent`, and for an edit `rec_no`.
QVariantMap fieldBinds(const TemplateFieldInput &in)
{
    return {{QStringLiteral("name"), in.name},
            {QStringLiteral("description"), in.description},
            {QStringLiteral("defaultvalues"), in.defaultvalues},
            {QStringLiteral("defaultvalue"), in.defaultvalue}};
}

} // namespace

QString categoriesQuery(bool orderedByName)
{
    return orderedByName ? QStringLiteral("SELECT * FROM `orv_templates` ORDER BY `name`;")
                         : QStringLiteral("SELECT * FROM `orv_templates`;");
}

StoreResult<QList<Category>> readCategories(TfrmUniversal &db, bool orderedByName)
{
    QSqlQuery q;
    if (!db.exec(q, categoriesQuery(orderedByName)))
        return StoreError::fromDb(db);
    // Columns are found by name, so the column order of `SELECT *` does not matter. A missing
    // column is reported as a database error.
    const QSqlRecord r = q.record();
    const int recNo = r.indexOf(QStringLiteral("rec_no"));
    const int name = r.indexOf(QStringLiteral("name"));
    const int parent = r.indexOf(QStringLiteral("parent"));
    if (recNo < 0 || name < 0 || parent < 0)
        return StoreError::fromDb(db);
    QList<Category> out;
    while (q.next())
        out.append({q.value(recNo).toInt(), q.value(name).toString(), q.value(parent).toInt()});
    return out;
}

StoreResult<int> addCategory(TfrmUniversal &db, const QString &name, int parent)
{
    if (db.execute(QStringLiteral("INSERT INTO `orv_templates` (`name`,`parent`) VALUES (:name,:parent);"),
                   {{QStringLiteral("name"), name}, {QStringLiteral("parent"), std::max(parent, 0)}}) < 0)
        return StoreError::fromDb(db);
    return lastInsertId(db);
}

StoreResult<> renameCategory(TfrmUniversal &db, int recNo, const QString &name)
{
    return matchedOne(db, db.execute(QStringLiteral("UPDATE `orv_templates` SET `name`=:name WHERE `rec_no`=:rec_no;"),
                                     {{QStringLiteral("name"), name}, {QStringLiteral("rec_no"), recNo}}));
}

StoreResult<QList<int>> categorySubtree(TfrmUniversal &db, int recNo)
{
    const auto nodes = subtreeNodes(db, recNo);
    if (!nodes)
        return StoreError::fromDb(db);
    QList<int> out;
    for (const Node &n : *nodes)
        out << n.rec_no;
    return out;
}

StoreResult<int> deleteCategoryTree(TfrmUniversal &db, int recNo)
{
    // A number of 0 or less names no stored category, so it is refused before any query runs.
    if (recNo <= 0)
        return StoreError::conflict();
    const auto subtree = categorySubtree(db, recNo);
    if (!subtree)
        return StoreError::fromDb(db);
    // One statement: either the whole branch goes or nothing does.
    const int n = db.execute(QStringLiteral("DELETE FROM `orv_templates` WHERE `rec_no` IN (") +
                             joined(*subtree) + QStringLiteral(");"));
    // `n` is the number of rows actually deleted. It can be smaller than the subtree if rows were
    // removed elsewhere meanwhile.
    if (n < 0)
        return StoreError::fromDb(db);
    return n;
}

StoreResult<> moveCategory(TfrmUniversal &db, int recNo, int newParent)
{
    if (recNo <= 0)
        return StoreError::conflict();
    newParent = std::max(newParent, 0);
    const auto subtree = categorySubtree(db, recNo);
    if (!subtree)
        return StoreError::fromDb(db);
    // The subtree includes `recNo` itself, so moving a category under itself or under any of its
    // descendants is refused, as that would make a cycle.
    if (subtree->contains(newParent))
        return StoreError::refused(QStringLiteral("Нельзя переместить категорию в нее саму"));
    return matchedOne(db, db.execute(QStringLiteral("UPDATE `orv_templates` SET `parent`=:parent WHERE `rec_no`=:rec_no;"),
                                     {{QStringLiteral("parent"), newParent}, {QStringLiteral("rec_no"), recNo}}));
}

QString templateFieldsQuery(int category, bool unquotedParent)
{
    // The flag only changes the quoting of `parent`; both forms select the same rows.
    return (unquotedParent ? QStringLiteral("SELECT * FROM `orv_templatesfields` WHERE parent=")
                           : QStringLiteral("SELECT * FROM `orv_templatesfields` WHERE `parent`=")) +
           QString::number(category) + QLatin1Char(';');
}

StoreResult<QList<TemplateField>> readTemplateFields(TfrmUniversal &db, int category, bool unquotedParent)
{
    QSqlQuery q;
    if (!db.exec(q, templateFieldsQuery(category, unquotedParent)))
        return StoreError::fromDb(db);
    const QSqlRecord r = q.record();
    // The order of these indexes must match the field order of TemplateField, because the rows
    // below are built positionally from `c[0]`…`c[6]`.
    const int c[] = {r.indexOf(QStringLiteral("rec_no")),       r.indexOf(QStringLiteral("parent")),
                     r.indexOf(QStringLiteral("kind")),         r.indexOf(QStringLiteral("name")),
                     r.indexOf(QStringLiteral("description")),  r.indexOf(QStringLiteral("defaultvalue")),
                     r.indexOf(QStringLiteral("defaultvalues"))};
    for (int i : c)
        if (i < 0)
            return StoreError::fromDb(db);
    QList<TemplateField> out;
    while (q.next())
        out.append({q.value(c[0]).toInt(), q.value(c[1]).toInt(), q.value(c[2]).toString(),
                    q.value(c[3]).toString(), q.value(c[4]).toString(), q.value(c[5]).toString(),
                    q.value(c[6]).toString()});
    return out;
}

QList<ParameterTemplate> parameterTemplates(TfrmUniversal &db, int category)
{
    QList<ParameterTemplate> out;
    // A read error is swallowed here and gives an empty list of parameters.
    for (const TemplateField &f : readTemplateFields(db, category, true).valueOr(QList<TemplateField>()))
        out.append({f.name, f.defaultvalue});
    return out;
}

StoreResult<int> addTemplateField(TfrmUniversal &db, int category, const TemplateFieldInput &input)
{
    QVariantMap binds = fieldBinds(input);
    binds.insert(QStringLiteral("parent"), category);
    // Every field is stored with kind `TEXT`; the input carries no kind.
    if (db.execute(QStringLiteral("INSERT INTO `orv_templatesfields` "
                                  "(`parent`,`name`,`kind`,`description`,`defaultvalues`,`defaultvalue`) "
                                  "VALUES (:parent,:name,'TEXT',:description,:defaultvalues,:defaultvalue);"),
                   binds) < 0)
        return StoreError::fromDb(db);
    return lastInsertId(db);
}

StoreResult<> editTemplateField(TfrmUniversal &db, int recNo, int category, const TemplateFieldInput &input)
{
    QVariantMap binds = fieldBinds(input);
    binds.insert(QStringLiteral("parent"), category);
    binds.insert(QStringLiteral("rec_no"), recNo);
    return matchedOne(db, db.execute(QStringLiteral("UPDATE `orv_templatesfields` SET `parent`=:parent,`name`=:name,`kind`='TEXT',"
                                                    "`description`=:description,`defaultvalues`=:defaultvalues,"
                                                    "`defaultvalue`=:defaultvalue WHERE `rec_no`=:rec_no;"),
                                     binds));
}

StoreResult<> deleteTemplateField(TfrmUniversal &db, int recNo)
{
    // Unlike the edit, deleting a field that matches no row still counts as success; only a failed
    // statement is an error.
    return storeOk(db.execute(QStringLiteral("DELETE FROM `orv_templatesfields` WHERE `rec_no`=") + QString::number(recNo) +
                              QLatin1Char(';')) >= 0,
                   db);
}

QString childrenQuery(int recNo)
{
    return QStringLiteral("SELECT `rec_no` FROM `orv_templates` WHERE `parent`=") + QString::number(recNo) +
           QLatin1Char(';');
}

QString templateList(TfrmUniversal &db, int recNo)
{
    // Gives a comma list that starts with `recNo`, followed by every descendant in the order the
    // expansion reaches it.
    QString list = QString::number(recNo);
    // Expanding a number appends all its children, then expands each of them in turn: a stack
    // holding the children in reverse gives that order without deep recursion.
    QList<int> stack{recNo};
    QSet<int> seen{recNo};
    while (!stack.isEmpty()) {
        const auto kids = children(db, stack.takeLast());
        // A failed child query skips that node's branch rather than failing, so the list can come
        // back short without any error.
        if (!kids)
            continue;
        QList<int> fresh;
        for (int kid : *kids) {
            if (seen.contains(kid)) // a cycle in the data would never end
                continue;
            seen.insert(kid);
            list += QLatin1Char(',') + QString::number(kid);
            fresh << kid;
        }
        for (auto it = fresh.crbegin(); it != fresh.crend(); ++it)
            stack << *it;
    }
    return list;
}

StoreResult<int> copyStructure(TfrmUniversal &db, int source, int destination)
{
    if (source <= 0)
        return StoreError::conflict();
    // A destination of 0 or less copies the branch to the top level.
    destination = std::max(destination, 0);
    const auto nodes = subtreeNodes(db, source);
    if (!nodes)
        return StoreError::fromDb(db);
    // Copying into the branch being copied is refused; the node list was read once, before any
    // insert.
    for (const Node &n : *nodes)
        if (n.rec_no == destination)
            return StoreError::refused(QStringLiteral("Нельзя скопировать структуру в саму себя"));

    // The lambda starts from scratch on each run: a fresh transaction and an empty `copyOf` map of
    // old numbers to new ones.
    return db.repeatOnConflict([&]() -> StoreResult<int> {
        Transaction tx(db);
        QHash<int, int> copyOf;
        for (const Node &n : *nodes) {
            // Because nodes come parents-first, the parent's copy already exists. Example: copying
            // 5 under 3 gives 5's copy number 40, so 5's child 7 is inserted with parent 40.
            const int parent = n.rec_no == source ? destination : copyOf.value(n.parent);
            // Exactly one row must be inserted. If a source row was deleted meanwhile, the SELECT
            // yields none and the whole copy rolls back.
            if (db.execute(QStringLiteral(
                               "INSERT INTO `orv_templates` (`name`,`parent`,`unit_sizeimage`,`unit_sizethumb`,"
                               "`template_folders`,`template_units`) SELECT `name`,:parent,`unit_sizeimage`,"
                               "`unit_sizethumb`,`template_folders`,`template_units` FROM `orv_templates` "
                               "WHERE `rec_no`=:rec_no;"),
                           {{QStringLiteral("parent"), parent}, {QStringLiteral("rec_no"), n.rec_no}}) != 1)
                return StoreError::fromTransaction(db, tx);
            const StoreResult<int> id = lastInsertId(db);
            if (!id)
                return StoreError::fromTransaction(db, tx);
            copyOf.insert(n.rec_no, *id);
            // Fields are copied in `rec_no` order, so their new numbers keep the order of the
            // source's fields.
            if (db.execute(QStringLiteral("INSERT INTO `orv_templatesfields` (`parent`,`kind`,`name`,`description`,"
                                          "`defaultvalue`,`defaultvalues`) SELECT :parent,`kind`,`name`,`description`,"
                                          "`defaultvalue`,`defaultvalues` FROM `orv_templatesfields` "
                                          "WHERE `parent`=:source ORDER BY `rec_no`;"),
                           {{QStringLiteral("parent"), *id}, {QStringLiteral("source"), n.rec_no}}) < 0)
                return StoreError::fromTransaction(db, tx);
        }
        if (!tx.commit())
            return StoreError::fromTransaction(db, tx);
        // The result is the number of categories copied, the source included.
        return int(nodes->size());
    });
}
