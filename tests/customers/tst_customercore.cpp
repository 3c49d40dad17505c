// The customer window's rules that need no database: liveliness colours, the stored group path,
// the descendant list, the web addresses and the suggestion lists.
#include "customerlinks.h"
#include "customerpath.h"
#include "customerstore.h"
#include "towns.h"

#include <QUrlQuery>
#include <QtTest>

using Links = QList<std::pair<int, int>>; // rec_no, parent

// Pure functions only; the test builds each input in memory.
class TestCustomerCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A negative secondsAgo stands for no date at all. The rows mark the limits: Fresh under 90
    // days, Yellow from 90, Red from 180, and Old by 270.
    void liveliness_data()
    {
        QTest::addColumn<qint64>("secondsAgo"); // -1: empty
        QTest::addColumn<int>("expected");
        constexpr qint64 day = 24 * 3600;
        QTest::newRow("empty") << qint64(-1) << int(Liveliness::Empty);
        QTest::newRow("today") << qint64(0) << int(Liveliness::Fresh);
        QTest::newRow("90 days less a second") << 90 * day - 1 << int(Liveliness::Fresh);
        QTest::newRow("exactly 90 days") << 90 * day << int(Liveliness::Yellow);
        QTest::newRow("180 days less a second") << 180 * day - 1 << int(Liveliness::Yellow);
        QTest::newRow("exactly 180 days") << 180 * day << int(Liveliness::Red);
        QTest::newRow("exactly 270 days") << 270 * day << int(Liveliness::Old);
        // secondsAgo is chosen so that d lands exactly on that old date. A real date, however old,
        // reads as Old, never as Empty.
        QTest::newRow("30.12.1899")
            << QDateTime(QDate(1899, 12, 30), QTime(0, 0)).secsTo(QDateTime(QDate(2024, 6, 1), QTime(12, 0)))
            << int(Liveliness::Old);
    }
    void liveliness()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(int, expected);
        // A day without a change of clock, so that 90 days are 90 × 24 hours.
        const QDateTime now(QDate(2024, 6, 1), QTime(12, 0));
        // Past dates counted back from the fixed moment; QDateTime() is the empty date.
        const QDateTime d = secondsAgo < 0 ? QDateTime() : now.addSecs(-secondsAgo);
        QCOMPARE(int(livelinessOf(d, now)), expected);
    }

    // Each expected value is the key reached by walking the path. For example,
    // "Госпитали;Стоматология" first picks 1, then the "Стоматология" under 1, which is 11, not
    // the later 21.
    void pathChoice_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << QStringLiteral("Частные;Стоматология") << 21;
        QTest::newRow("the later of two top groups") << QStringLiteral("Дубль") << 3;
        QTest::newRow("the branch of the path, not the later node")
            << QStringLiteral("Госпитали;Стоматология") << 11;
        QTest::newRow("first name gone: first node, then on from there")
            << QStringLiteral("Удалённая;Стоматология") << 11;
        QTest::newRow("unknown name later: the first node") << QStringLiteral("Госпитали;Нет такой") << 1;
        QTest::newRow("empty name") << QString() << 0;
    }
    // Each name is looked up relative to the previous choice, starting from 0. A name that is not
    // found leaves the earlier result, as the "unknown name" rows show.
    void pathChoice()
    {
        QFETCH(QString, path);
        QFETCH(int, expected);
        // Display order; both branches opened, so both "Стоматология" nodes exist.
        const QList<PathNode> nodes{
            {1, 0, QStringLiteral("Госпитали")}, {11, 1, QStringLiteral("Стоматология")},
            {2, 0, QStringLiteral("Частные")},   {21, 2, QStringLiteral("Стоматология")},
            {4, 0, QStringLiteral("Дубль")},     {3, 0, QStringLiteral("Дубль")}};
        int chosen = 0;
        for (const QString &name : splitPath(path))
            chosen = choosePathNode(nodes, name, chosen);
        QCOMPARE(chosen, expected);
        // With no nodes nothing can be chosen, and the result is 0.
        QCOMPARE(choosePathNode({}, QStringLiteral("x"), 0), 0);
    }

    // The expected order for group 5: first its children 7 and 9, then 7's descendants 11 and 13,
    // then 9's child 12. A cycle or a group that is its own parent still lists each group once.
    void subgroups_data()
    {
        QTest::addColumn<Links>("rows");
        QTest::addColumn<int>("group");
        QTest::addColumn<QList<int>>("expected");
        const Links tree{{5, 0}, {7, 5}, {9, 5}, {11, 7}, {12, 9}, {13, 11}, {20, 0}};
        QTest::newRow("children first, then each child's") << tree << 5 << QList<int>{5, 7, 9, 11, 13, 12};
        QTest::newRow("leaf") << tree << 12 << QList<int>{12};
        QTest::newRow("two-group cycle") << Links{{1, 2}, {2, 1}} << 1 << QList<int>{1, 2};
        QTest::newRow("own parent") << Links{{4, 4}, {6, 4}} << 4 << QList<int>{4, 6};
    }
    void subgroups()
    {
        QFETCH(Links, rows);
        QFETCH(int, group);
        QFETCH(QList<int>, expected);
        QCOMPARE(subgroupList(rows, group), expected);
    }

    // The town is put before the address as "Москва, " and the text is percent-encoded as UTF-8.
    // "&", "=", "#", "+" and "%" are encoded, so they cannot split the query. A service's own
    // query is kept, and text is appended after it.
    void mapSearch_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Cyrillic and blanks")
            << defaultMapService() << QStringLiteral("ул. Ленина, 5")
            << QStringLiteral("https://maps.yandex.ru/?text=%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0%2C%20"
                              "%D1%83%D0%BB.%20%D0%9B%D0%B5%D0%BD%D0%B8%D0%BD%D0%B0%2C%205");
        QTest::newRow("characters of a query stay data")
            << QStringLiteral("https://maps.example.org") << QStringLiteral("a&b=c#d+e%")
            << QStringLiteral("https://maps.example.org/?text=%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0%2C%20"
                              "a%26b%3Dc%23d%2Be%25");
        QTest::newRow("a service with its own query")
            << QStringLiteral("https://maps.example.org/search?lang=ru") << QStringLiteral("x")
            << QStringLiteral("https://maps.example.org/"
                              "search?lang=ru&text=%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0%2C%20x");
    }
    void mapSearch()
    {
        QFETCH(QString, service);
        QFETCH(QString, address);
        QFETCH(QString, expected);
        const QUrl url = mapSearchUrl(service, QStringLiteral("Москва"), address);
        QVERIFY(url.isValid());
        QCOMPARE(QString::fromLatin1(url.toEncoded()), expected);
        // Decoded again, the text item holds the town and the address exactly, so nothing was lost
        // in the encoding.
        QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
                 QStringLiteral("Москва, ") + address);
    }

    void website_data()
    {
        QTest::addColumn<QString>("web");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare host") << QStringLiteral(" www.gb15.spb.ru ")
                                   << QStringLiteral("http://www.gb15.spb.ru");
        QTest::newRow("https") << QStringLiteral("https://clinic.example/ru")
                               << QStringLiteral("https://clinic.example/ru");
        QTest::newRow("a file is no web site") << QStringLiteral("file:///etc/passwd") << QString();
        QTest::newRow("nor a program") << QStringLiteral("smb://server/share/run.exe") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void website()
    {
        QFETCH(QString, web);
        QFETCH(QString, expected);
        // An empty QUrl turns into an empty string, which the refused rows expect.
        QCOMPARE(websiteUrl(web).toString(), expected);
    }

    // The counts pin the whole lists. Same-named towns are kept: "Советск" three times and four
    // names twice. "Республика Крым" stands second to last, just before the last region, out of
    // alphabetical order.
    void suggestionLists()
    {
        const QStringList towns = townList();
        QCOMPARE(towns.size(), 1121);
        QCOMPARE(towns.mid(0, 3), (QStringList{QStringLiteral("Абаза"), QStringLiteral("Абакан"),
                                               QStringLiteral("Абдулино")}));
        QCOMPARE(towns.mid(1118), (QStringList{QStringLiteral("Ясногорск"), QStringLiteral("Ясный"),
                                               QStringLiteral("Яхрома")}));
        QCOMPARE(towns.count(QStringLiteral("Советск")), 3);
        for (const char *twice : {"Арзамас", "Балахна", "Нижний Новгород", "Саров"})
            QCOMPARE(towns.count(QString::fromUtf8(twice)), 2);
        const QStringList regions = regionList();
        QCOMPARE(regions.size(), 85);
        QCOMPARE(regions.first(), QStringLiteral("Алтайский край"));
        QCOMPARE(regions.at(83), QStringLiteral("Республика Крым"));
        QCOMPARE(regions.last(), QStringLiteral("Ярославская область"));
    }
};

QTEST_GUILESS_MAIN(TestCustomerCore)
#include "tst_customercore.moc"
