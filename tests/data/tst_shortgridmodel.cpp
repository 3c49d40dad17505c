/*
 * Exercises GridModel, the in-memory table behind short grids, and RecordListModel, which builds
 * its columns and key from a ListSpec. A local Item row type and itemColumns() describe two
 * columns: an editable name whose setter refuses multi-line text and cuts length, and a hidden,
 * right-aligned note with a tool tip. Each test builds a fresh model, loads rows with setRows()
 * and reads them back through the item-model interface, the key lookups and the open or closed
 * state. Where attached, QAbstractItemModelTester checks the model's index and signal contract
 * throughout.
 */
#include "recordlistmodel.h"
#include "shortgridmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Row type for the tests; id is the key in keys(), and items() derives the name and note texts
// from it.
struct Item
{
    int id = 0;
    QString name;
    QString note;
};

// Column 0 has a setter, so it is the only editable column; column 1 has none but carries a tool
// tip, an alignment and the hidden flag, each checked in cellsAndEditing().
QList<GridColumn<Item>> itemColumns()
{
    return {
        {.title = QStringLiteral("Наименование"), .width = 150, .display = cellOf(&Item::name),
         // One line, at most five characters, or as many as the name had.
         .set = [](Item &i, const QVariant &v) {
             const QString text = v.toString();
             if (text.contains(QLatin1Char('\n')))
                 return false;
             // Worked example: the name "n7" has 2 characters, so max(5, 2) gives 5 and "abcdefgh"
             // is stored as "abcde"; a name already longer than 5 keeps its own length as the
             // limit.
             i.name = text.left(std::max<qsizetype>(5, i.name.size()));
             return true;
         }},
        {.title = QStringLiteral("Примечание"), .alignment = Qt::AlignRight | Qt::AlignVCenter,
         .display = cellOf(&Item::note), .toolTip = [](const Item &i) { return QStringLiteral("tip ") + i.note; },
         .hidden = true},
    };
}

// Builds one Item per id in the given order, e.g. 7 gives {7, "n7", "c7"}; the tests compare
// against these derived texts.
QList<Item> items(const QList<int> &ids)
{
    QList<Item> out;
    for (int id : ids)
        out.append({id, QStringLiteral("n%1").arg(id), QStringLiteral("c%1").arg(id)});
    return out;
}

} // namespace

// The model of every short grid: rows held in memory shown through their columns.
class TestShortGridModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cellsAndEditing()
    {
        GridModel<Item> model(itemColumns());
        // The tester stays attached for the whole test and fails it through QtTest if a later
        // setRows, setData, append or removal breaks the model contract.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(items({7, 8}));

        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Примечание"));
        QCOMPARE(model.columns().at(0).width, 150);
        QVERIFY(model.columns().at(1).hidden && !model.columns().at(0).hidden);
        // Row 1, column 1 is the note of the second item, id 8, hence "c8".
        const QModelIndex note = model.index(1, 1);
        QCOMPARE(note.data().toString(), QStringLiteral("c8"));
        QCOMPARE(note.data(Qt::ToolTipRole).toString(), QStringLiteral("tip c8"));
        QCOMPARE(note.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        // Column 0 defines no toolTip, so the role gives an invalid QVariant, not an empty string.
        QVERIFY(!model.index(0, 0).data(Qt::ToolTipRole).isValid());

        // Only a column that takes values is editable; what it refuses leaves the row as it was.
        QVERIFY(model.isEditable());
        QVERIFY(!(note.flags() & Qt::ItemIsEditable));
        // The note column has no setter, so the edit is refused even though the model as a whole
        // reports itself editable.
        QVERIFY(!model.setData(note, QStringLiteral("x"), Qt::EditRole));
        const QModelIndex name = model.index(0, 0);
        QVERIFY(name.flags() & Qt::ItemIsEditable);
        QCOMPARE(name.data(Qt::EditRole).toString(), QStringLiteral("n7"));
        // The spy starts here so only the two name edits below count; the refused multi-line one
        // must emit nothing, which is why exactly one signal is expected.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(!model.setData(name, QStringLiteral("a\nb"), Qt::EditRole));
        QVERIFY(model.setData(name, QStringLiteral("abcdefgh"), Qt::EditRole));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model.rows().at(0).name, QStringLiteral("abcde"));
        QCOMPARE(model.at(1).note, QStringLiteral("c8"));
        QCOMPARE(model.at(2).id, 0); // out of range: an empty row

        // append() adds a default Item at the end, taking the count from 2 to 3.
        model.append();
        QCOMPARE(model.rowCount(), 3);
        model.removeAt(0);
        // Index 5 is past the end; the rows are expected to stay as they were, which the count of
        // 2 below confirms.
        model.removeAt(5);
        QCOMPARE(model.at(0).id, 8);
        QCOMPARE(model.rowCount(), 2);
    }

    // Each case gives the ids loaded, a row, and the key neighbourKey() must return: the next
    // row's key, else the previous row's, else 0.
    void keys_data()
    {
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("neighbour");
        QTest::newRow("middle: the next") << QList<int>{1, 2, 3} << 1 << 3;
        // Row 2 is last, so there is no next row and the key before it, 2, is expected.
        QTest::newRow("last: the one before") << QList<int>{1, 2, 3} << 2 << 2;
        QTest::newRow("first") << QList<int>{1, 2, 3} << 0 << 2;
        QTest::newRow("the only one") << QList<int>{5} << 0 << 0;
        // With no rows and row -1 there is no neighbour, and 0 is expected.
        QTest::newRow("no row") << QList<int>{} << -1 << 0;
    }
    void keys()
    {
        QFETCH(QList<int>, ids);
        QFETCH(int, row);
        QFETCH(int, neighbour);
        GridModel<Item> model(itemColumns());
        // The key function maps each row to its id; rowsWithoutKeys() shows what lookups return
        // without this call.
        model.setKey([](const Item &i) { return i.id; });
        model.setRows(items(ids));
        QCOMPARE(model.neighbourKey(row), neighbour);
        for (int r = 0; r < ids.size(); ++r) {
            QCOMPARE(model.keyAt(r), ids.at(r));
            QCOMPARE(model.rowOfKey(ids.at(r)), r);
        }
        QCOMPARE(model.rowOfKey(99), -1);
        // 0 is what keyAt gives where no key applies, yet no loaded row has id 0, so it must find
        // no row.
        QCOMPARE(model.rowOfKey(0), -1);
    }

    void rowsWithoutKeys()
    {
        GridModel<Item> model(itemColumns());
        model.setRows(items({4}));
        // No setKey call: keyAt falls back to 0 and rowOfKey finds nothing even for the id 4 that
        // is loaded.
        QCOMPARE(model.keyAt(0), 0);
        QCOMPARE(model.rowOfKey(4), -1);
    }

    // A list that could not be read is closed: no rows until it is read again.
    void closedList()
    {
        GridModel<Item> model(itemColumns());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model.isOpen());
        model.setRows(items({1, 2}));
        // close() drops the loaded rows, so rowCount is 0 while closed.
        model.close();
        QVERIFY(!model.isOpen());
        QCOMPARE(model.rowCount(), 0);
        // Loading rows, even an empty list, is what reopens the model.
        model.setRows({});
        QVERIFY(model.isOpen());
    }

    // A record list shows the columns of its ListSpec and finds rows by the ListSpec's key; nothing
    // is read when it is made.
    void recordList()
    {
        // The spec's key names the field "id", which keyAt and rowOfKey read at the end of the
        // test.
        ListSpec spec;
        spec.key = QStringLiteral("id");
        spec.columns = {ListColumn{QStringLiteral("name"), QStringLiteral("Имя"), 120},
                        ListColumn{QStringLiteral("comment"), QStringLiteral("Примечание"), 80}};
        // The display runs the text through simplified(), turning the line break into a space and
        // trimming the ends, while the tool tip keeps the raw text; row 0 checks both.
        spec.columns[1].display = [](const ListRecord &r) { return r.text(QStringLiteral("comment")).simplified(); };
        spec.columns[1].toolTip = [](const ListRecord &r) { return r.text(QStringLiteral("comment")); };
        RecordListModel model(spec);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Built from a spec, the model starts closed and has no setters, so it is neither open nor
        // editable until rows arrive.
        QVERIFY(!model.isOpen());
        QVERIFY(!model.isEditable());
        QCOMPARE(model.columns().at(0).width, 120);

        // Field-name to position map shared by every record: "id" at 0, "name" at 1, "comment" at
        // 2, matching the order of the value lists below.
        const auto index = std::make_shared<const QHash<QString, int>>(
            QHash<QString, int>{{QStringLiteral("id"), 0}, {QStringLiteral("name"), 1}, {QStringLiteral("comment"), 2}});
        model.setRows({ListRecord(index, {3, QStringLiteral("Анна"), QStringLiteral(" две\nстроки ")}),
                       ListRecord(index, {9, QStringLiteral("Олег"), QString()})});
        QVERIFY(model.isOpen());
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Анна"));
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("две строки"));
        QCOMPARE(model.index(0, 1).data(Qt::ToolTipRole).toString(), QStringLiteral(" две\nстроки "));
        QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Примечание"));
        // Key 9 is the id of the second record, so its row is 1; keyAt(0) reads the first record's
        // id, 3.
        QCOMPARE(model.rowOfKey(9), 1);
        QCOMPARE(model.keyAt(0), 3);
    }
};

QTEST_GUILESS_MAIN(TestShortGridModel)
#include "tst_shortgridmodel.moc"
