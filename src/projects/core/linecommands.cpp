/*
 * Reads a project's equipment lines as small references, works out reorderings and article merges
 * from them, and writes such plans back to `orv_projecthardware`. The planning functions
 * (moveLine, sequenceOrder, joinByArticle) touch no database and only return values. storeOrder
 * and storeJoin apply those values inside a transaction run through repeatOnConflict, and each
 * write is conditioned on the value read, so a change made elsewhere comes back as a conflict.
 * restoreLine and addCatalogueLine insert through INSERT … SELECT, so a vanished project or
 * catalogue item inserts zero rows, and that is reported as a conflict.
 */
#include "linecommands.h"

#include "equipmentmodel.h"
#include "frmuniversal.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The caller chooses what a NULL value means: 0 for ordering values, 1 for counts.
int number(const QVariant &v, int empty)
{
    return v.isNull() ? empty : v.toInt();
}

} // namespace

StoreResult<QList<LineRef>> readLineRefs(TfrmUniversal &db, int projectNo)
{
    QSqlQuery q;
    // The lines are read with the model's own statement, so the row indexes passed to moveLine
    // match the grid's rows.
    if (!db.exec(q, EquipmentModel::selectText(projectNo)))
        return StoreError::fromDb(db);
    const QSqlRecord r = q.record();
    // Column positions are looked up once by name and reused for every row.
    const int recNo = r.indexOf(QStringLiteral("rec_no")), orderby = r.indexOf(QStringLiteral("orderby")),
              article = r.indexOf(QStringLiteral("article")), count = r.indexOf(QStringLiteral("count")),
              name = r.indexOf(QStringLiteral("name"));
    QList<LineRef> lines;
    while (q.next())
        lines.append({q.value(recNo).toInt(), q.value(orderby), q.value(article).toString(), q.value(count),
                      q.value(name).toString()});
    return lines;
}

QList<OrderChange> moveLine(const QList<LineRef> &lines, int row, bool up)
{
    const int other = up ? row - 1 : row + 1;
    // A row moving up from index 0 gives other = -1, and the last row moving down gives other =
    // size; both return no changes.
    if (row < 0 || row >= lines.size() || other < 0 || other >= lines.size())
        return {};
    const LineRef &line = lines.at(row), &neighbour = lines.at(other);
    const int a = number(line.orderby, 0);
    int b = number(neighbour.orderby, 0);
    if (a == b)
        b += up ? -1 : 1;
    // Each change carries the value read as `before`, which storeOrder compares against when
    // writing.
    return {{neighbour.rec_no, neighbour.orderby, a}, {line.rec_no, line.orderby, b}};
}

QList<OrderChange> sequenceOrder(const QList<LineRef> &lines, const QList<int> &order)
{
    QList<OrderChange> out;
    for (const LineRef &line : lines) {
        // A rec_no absent from `order` gets no change and keeps its value; the key at index 0 gets
        // 2, at index 1 gets 3.
        const qsizetype at = order.indexOf(line.rec_no);
        if (at >= 0)
            out.append({line.rec_no, line.orderby, int(at) + 2});
    }
    return out;
}

JoinPlan joinByArticle(const QList<LineRef> &lines)
{
    JoinPlan plan;
    QList<int> total(lines.size());
    QList<bool> gone(lines.size(), false);
    for (qsizetype i = 0; i < lines.size(); ++i)
        total[i] = number(lines.at(i).count, 1);
    // Running from the end, `removed` lists the duplicates from the last line upward.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const LineRef &line = lines.at(i);
        if (line.article.isEmpty())
            continue;
        qsizetype first = 0;
        // This search always stops, at i at the latest, since line i matches itself; QString
        // equality makes the match exact and case-sensitive.
        while (lines.at(first).article != line.article)
            ++first;
        if (first == i)
            continue;
        // Only a first line's total grows, so total[i] of a duplicate is still its own count when
        // it is added.
        total[first] += total[i];
        gone[i] = true;
        plan.removed.append({line.rec_no, line.count, line.article});
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!gone[i] && total[i] != number(lines.at(i).count, 1))
            plan.survivors.append({lines.at(i).rec_no, lines.at(i).count, total[i]});
    }
    return plan;
}

QString characteristicsText(const QList<CharacteristicText> &rows)
{
    QString out;
    // The CR LF also follows the last row; no rows give an empty string.
    for (const CharacteristicText &r : rows)
        out += r.name + QStringLiteral(": ") + r.content + QStringLiteral("\r\n");
    return out;
}

StoreResult<> storeOrder(TfrmUniversal &db, const QList<OrderChange> &changes, bool compare)
{
    return db.repeatOnConflict([&]() -> StoreResult<> {
        // The transaction is opened inside the lambda, so each repeat starts a fresh one.
        Transaction tx(db);
        for (const OrderChange &c : changes) {
            const QVariantMap expected = compare ? QVariantMap{{QStringLiteral("orderby"), c.before}} : QVariantMap();
            // With compare, any result other than ok aborts the run; without it, only Failed does.
            const StoreResult<> w = updateIfUnchanged(db, QStringLiteral("orv_projecthardware"), QStringLiteral("rec_no"), c.rec_no,
                                                      expected, {{QStringLiteral("orderby"), c.after}});
            // A line deleted elsewhere has no place to take in a new order: it is left out.
            if (w.status() == StoreStatus::Failed || (compare && !w.ok()))
                return w;
        }
        if (!tx.commit())
            return StoreError::fromTransaction(db, tx);
        return {};
    });
}

StoreResult<> storeJoin(TfrmUniversal &db, const JoinPlan &plan)
{
    return db.repeatOnConflict([&]() -> StoreResult<> {
        Transaction tx(db);
        for (const JoinPlan::Removed &r : plan.removed) {
            // The row is deleted only while its count and article still equal those read: `<=>` is
            // MySQL's NULL-safe equality, and the BINARY casts make the article match byte for
            // byte, with case and trailing spaces counting.
            const int deleted = db.execute(QStringLiteral("DELETE FROM `orv_projecthardware` WHERE `rec_no`=:r AND "
                                                          "`count` <=> :c AND CAST(`article` AS BINARY) <=> CAST(:a AS BINARY)"),
                                           {{QStringLiteral("r"), r.rec_no}, {QStringLiteral("c"), r.count}, {QStringLiteral("a"), r.article}});
            if (deleted < 0)
                return StoreError::fromDb(db);
            // No row deleted means the line was deleted or changed elsewhere.
            if (deleted == 0)
                return StoreError::conflict();
        }
        for (const JoinPlan::Survivor &s : plan.survivors) {
            const StoreResult<> w = updateIfUnchanged(db, QStringLiteral("orv_projecthardware"), QStringLiteral("rec_no"), s.rec_no,
                                                      {{QStringLiteral("count"), s.before}}, {{QStringLiteral("count"), s.after}});
            if (!w.ok())
                return w;
        }
        if (!tx.commit())
            return StoreError::fromTransaction(db, tx);
        return {};
    });
}

StoreResult<> restoreLine(TfrmUniversal &db, const QVariantMap &line)
{
    // An empty map yields Failed with an empty message.
    if (line.isEmpty())
        return StoreError::failed(QString());
    QStringList columns, values;
    QVariantMap binds;
    for (auto it = line.constBegin(); it != line.constEnd(); ++it) {
        // Bind names are positional (c0, c1, …), so a column name never has to be a valid
        // placeholder.
        const QString bind = QStringLiteral("c%1").arg(columns.size());
        // Each column name is quoted in backticks, with any backtick inside doubled as MySQL
        // escapes identifiers.
        columns << QLatin1Char('`') + QString(it.key()).replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
        values << QLatin1Char(':') + bind;
        binds.insert(bind, it.value());
    }
    binds.insert(QStringLiteral("project"), line.value(QStringLiteral("project_no")));
    // Only into a project that is still there: a line of a deleted project would be nobody's.
    const QString sql = QStringLiteral("INSERT INTO `orv_projecthardware` (") + columns.join(QLatin1Char(',')) +
                        QStringLiteral(") SELECT ") + values.join(QLatin1Char(',')) +
                        QStringLiteral(" FROM `orv_projects` WHERE `rec_no`=:project");
    // The statement is built once; only its execution is repeated.
    return db.repeatOnConflict([&]() -> StoreResult<> {
        const int inserted = db.execute(sql, binds);
        if (inserted < 0)
            return StoreError::fromDb(db);
        if (inserted == 0)
            return StoreError::conflict();
        return {};
    });
}

StoreResult<int> addCatalogueLine(TfrmUniversal &db, int projectNo, int item)
{
    QList<CharacteristicText> rows;
    {
        // The item's characteristic rows are read in `rec_no` order to become the new line's
        // `details` text.
        QSqlQuery q;
        if (!db.exec(q, QStringLiteral("SELECT `name`,`content` FROM `orv_attachment` WHERE `parent`=:p ORDER BY `rec_no`"),
                     {{QStringLiteral("p"), item}}))
            return StoreError::fromDb(db);
        while (q.next())
            rows.append({q.value(0).toString(), q.value(1).toString()});
    }
    // The item's columns as stored now, copied by the server: prices stay exact.
    const int inserted =
        db.execute(QStringLiteral("INSERT INTO `orv_projecthardware` (`project_no`,`system_no`,`article`,`kinddesc`,`name`,"
                                  "`comment`,`price`,`valuta`,`file`,`developer`,`imagepath`,`buydiscount`,`count`,"
                                  "`salediscount`,`details`) SELECT :project,0,`article`,`kinddesc`,`name`,`comment`,`price`,"
                                  "`valuta`,`file`,`developer`,`imagepath`,`discount`,1,0,:details FROM `orv_hardware` "
                                  "WHERE `rec_no`=:item"),
                   {{QStringLiteral("project"), projectNo},
                    {QStringLiteral("details"), characteristicsText(rows)},
                    {QStringLiteral("item"), item}});
    if (inserted < 0)
        return StoreError::fromDb(db);
    // Zero rows inserted means no catalogue row has that `rec_no`.
    if (inserted == 0)
        return StoreError::conflict();
    // MySQL keeps LAST_INSERT_ID per connection, so it gives the key of the insert just made on
    // this connection.
    const QVariant id = db.scalar(QStringLiteral("SELECT LAST_INSERT_ID()"));
    if (!id.isValid())
        return StoreError::fromDb(db);
    return id.toInt();
}
