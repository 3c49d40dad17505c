/*
 * Checks that the catalogue search kept in the program returns the same `rec_no` keys, in the same
 * order, as the server running the equivalent LIKE statement on `orv_hardware`. Each test gets a
 * fresh TestDatabase in init, which cleanup drops. The helpers insert rows, build the statement a
 * list would send, and run it on the server (serverKeys). They also run the same query through
 * CatalogSearch (indexKeys), which reports whether the index or the server answered. The tests
 * cover folding against utf8mb4_unicode_ci, other connections' changes and open transactions, a
 * rebuild over TLS, a missing change-log trigger, the index kept on disk, searches during a build,
 * and a randomized check of CatalogIndex against a plain scan.
 */
#include "catalogsearch.h"
#include "queryrunner.h"
#include "sqltext.h"
#include "testdb.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

// The catalogue search kept in the program must give exactly what the server's LIKE gives.
class TestCatalogSearch : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> t;
    // Valid only between init and cleanup, since cleanup resets t.
    TfrmUniversal &db() { return t->db(); }

    // Copies both the connection and its backslash-escape setting, so the search escapes its
    // patterns the way the server does for this connection.
    RunnerContext context()
    {
        RunnerContext c;
        c.db = db().database();
        c.backslashEscapes = db().backslashEscapes();
        return c;
    }

    // Any value may be a null QVariant, which stores NULL. The check fails unless exactly one row
    // was inserted, and reports the connection's last error.
    void addItem(TfrmUniversal &on, int recNo, const QVariant &kind, const QVariant &article, const QVariant &name,
                 const QVariant &comment, const QVariant &developer)
    {
        QVERIFY2(on.execute(QStringLiteral("INSERT INTO `orv_hardware` (`rec_no`,`kind`,`article`,`name`,`comment`,`developer`) "
                                           "VALUES (:r,:k,:a,:n,:c,:d)"),
                            {{QStringLiteral("r"), recNo},
                             {QStringLiteral("k"), kind},
                             {QStringLiteral("a"), article},
                             {QStringLiteral("n"), name},
                             {QStringLiteral("c"), comment},
                             {QStringLiteral("d"), developer}}) == 1,
                 qPrintable(on.lastError()));
    }

    // The lists' statement: the text in article, name (developer) and comment, kinds, manufacturer.
    static SqlStatement statement(const CatalogSearchQuery &q)
    {
        // Every present condition is joined with AND. For example, text "мон" with withDeveloper
        // and kinds {1,3} gives WHERE (`article` LIKE p OR `name` LIKE p OR `developer` LIKE p OR
        // `comment` LIKE p) AND `kind` IN (1,3) ORDER BY `rec_no`.
        SqlStatement s;
        QStringList where;
        if (!q.text.isEmpty()) {
            // The pattern is bound once; its placeholder p is repeated in every LIKE, so every
            // column is matched against the same value.
            const QString p = s.bind(likeContainsPattern(q.text));
            where << QStringLiteral("(`article` LIKE %1 OR `name` LIKE %1%2 OR `comment` LIKE %1)")
                         .arg(p, q.withDeveloper ? QStringLiteral(" OR `developer` LIKE ") + p : QString());
        }
        // Kinds are integers, so they are written into the text rather than bound.
        if (q.kinds) {
            QStringList k;
            for (int n : *q.kinds)
                k << QString::number(n);
            where << QStringLiteral("`kind` IN (") + k.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        // An engaged but empty developer still adds the condition, comparing against the empty
        // string; the "developer empty" mode relies on this.
        if (q.developer)
            where << QStringLiteral("`developer`=") + s.bind(*q.developer);
        // A given order is appended verbatim and must start with a space. Otherwise rows come
        // ascending by `rec_no`, the order every expected list in these tests is written in.
        s.sql = QStringLiteral("SELECT `rec_no` FROM `orv_hardware`") +
                (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))) +
                (q.order.isEmpty() ? QStringLiteral(" ORDER BY `rec_no`") : q.order);
        return s;
    }

    // A failed exec leaves the list empty.
    QList<int> serverKeys(const CatalogSearchQuery &q)
    {
        QList<int> keys;
        QSqlQuery query;
        const SqlStatement s = statement(q);
        if (db().exec(query, s.sql, s.binds))
            while (query.next())
                keys << query.value(0).toInt();
        return keys;
    }

    // Keys from the index; fails the test when the server had to answer.
    QList<int> indexKeys(CatalogSearchQuery q, bool expectIndex = true)
    {
        // Gives the search the very statement that serverKeys runs.
        q.statement = statement(q);
        RunnerContext c = context();
        QList<int> keys;
        bool usedIndex = false;
        // A failed search only warns; the keys then compare against the server's and fail there.
        if (!CatalogSearch::of(db())->keys(c, q, keys, &usedIndex))
            qWarning() << "search failed:" << c.error;
        // Returns {-1} when the wrong side answered. No expected list in these tests is {-1}, so
        // the caller's comparison fails and names the mismatch.
        if (usedIndex != expectIndex)
            qWarning() << "answered by" << (usedIndex ? "the index" : "the server");
        return expectIndex == usedIndex ? keys : QList<int>{-1};
    }

    // prepare starts the build; waitForIndex waits for it to end and returns false when the index
    // is unusable, with unavailableReason saying why.
    void buildIndex()
    {
        CatalogSearch *s = CatalogSearch::of(db());
        s->prepare();
        QVERIFY2(s->waitForIndex(), qPrintable(s->unavailableReason()));
    }

private Q_SLOTS:
    // A new database per test, so no test sees another's rows, triggers or kept index.
    void init()
    {
        t = std::make_unique<TestDatabase>();
        REQUIRE_DB(*t);
    }
    void cleanup() { t.reset(); }

    // Letters, case, "ё", blanks, ligatures, expansions, combining marks, ignorables, emoji and
    // the wildcards, in every column and in the search text, against the server's LIKE.
    void sameRowsAsServerLike()
    {
        // Each column takes NULL in some row. The last row is all NULL and must still be listed
        // when no text is given.
        const QVariant null;
        const struct
        {
            QVariant kind, article, name, comment, developer;
        } items[] = {
            {1, "ART-001", "Ёлочная гирлянда", "Примечание", "Philips"},
            {1, "art-002", "ЕЛОЧНАЯ игрушка", null, "PHILIPS "},
            {2, "X\\Y", "Кабель 50% скидка", "под_заказ", "Dräger"},
            {2, null, "Straße", "STRASSE", "Siemens"},
            {null, "", "naïve café", "NAIVE CAFE", null},
            {3, "ß1", QString::fromUtf8("Монитор\u00a0пациента"), QString::fromUtf8("emoji \U0001F600 here"), "GE Healthcare"},
            {3, "Æ", QString::fromUtf8("\ufb01le"), QString::fromUtf8("e\u0301 combining"), "Mindray"},
            {4, QString::fromUtf8("soft\u00adhyphen"), QString::fromUtf8("zero\u200bwidth"), "Tab\there", "Армед"},
            {4, QString::fromUtf8("\u0130stanbul"), QString::fromUtf8("\u01c5 titlecase"), QString::fromUtf8("\u0661\u0662 digits"),
             "Armed"},
            {5, "%", "_", "\\", "x"},
            {5, "ёЁеЕ", "ЙИйи", "ШЩ", "Ъ"},
            {6, QString::fromUtf8("\uff21\uff22\uff23"), QString::fromUtf8("\u216b roman"), QString::fromUtf8("\U0001D400 math"), ""},
            {6, "trailing  ", "  leading", "  ", " "},
            {null, null, null, null, null},
        };
        // With 14 items, the keys are 3, 6, …, 42.
        int recNo = 1;
        for (const auto &i : items)
            addItem(db(), recNo++ * 3, i.kind, i.article, i.name, i.comment, i.developer);
        // Built after every insert, so the index is read from the full table.
        buildIndex();

        // The texts probe case, "ё", wildcards, backslash, blanks, expansions such as "ß"/"ss",
        // ligatures, combining and ignorable marks, emoji, digits from other scripts and a text
        // found nowhere.
        const QStringList texts = {
            "ёлоч", "ЕЛОЧ", "елоч", "Ё", "е", "art-00", "ART", "x\\y", "\\", "50%", "50%ск", "под_", "_", "%", "__", "%%",
            " ", "  ", "strasse", "straße", "ss", "ß", "SS", "naive", "café", "cafe", QString::fromUtf8("e\u0301"),
            "монитор пациента", QString::fromUtf8("\U0001F600"), QString::fromUtf8("\U0001F601"), QString::fromUtf8("\ufffd"),
            QString::fromUtf8("\ufb01"), "fi", "æ", "ae", "AE", "softhyphen", QString::fromUtf8("soft\u00adhyphen"),
            QString::fromUtf8("\u200b"), "zerowidth", "tab", "\t", "istanbul", QString::fromUtf8("\u0130"), "i",
            QString::fromUtf8("\u01c4"), "dz", "12", QString::fromUtf8("\u0661"), "abc", QString::fromUtf8("\uff41"), "xii",
            QString::fromUtf8("\U0001D400"), "A", "й", "и", "щ", "ъ", "philips", "philips ", "g_", "a%e", "n_i", "x",
            QString::fromUtf8("\u00a0"), "trailing ", " leading", "нет такого",
        };
        // Each mode mirrors one kind of list query. The developer values differ in case from the
        // stored ones, so the index must compare them as the server's = does.
        struct Mode
        {
            const char *name;
            bool withDeveloper;
            std::optional<std::vector<int>> kinds;
            std::optional<QString> developer;
        };
        const Mode modes[] = {
            {"pane", false, std::nullopt, std::nullopt},
            {"window", true, std::nullopt, std::nullopt},
            {"kinds 1,3,5", false, std::vector<int>{1, 3, 5}, std::nullopt},
            {"developer philips", true, std::nullopt, QStringLiteral("philips")},
            {"developer armed, kind 4", false, std::vector<int>{4}, QStringLiteral("ARMED")},
            {"developer empty", true, std::nullopt, QString()},
        };
        // Requiring more than 300 comparisons keeps the loops from passing while running empty.
        int compared = 0;
        for (const Mode &m : modes) {
            for (const QString &text : texts) {
                CatalogSearchQuery q;
                q.text = text;
                q.withDeveloper = m.withDeveloper;
                q.kinds = m.kinds;
                q.developer = m.developer;
                const QList<int> expected = serverKeys(q);
                QCOMPARE_NE(expected, QList<int>{-1});
                const QList<int> found = indexKeys(q);
                // The failure names the mode, the text and both key lists.
                if (found != expected)
                    QFAIL(qPrintable(QStringLiteral("%1, \"%2\": index %3, server %4")
                                         .arg(QLatin1String(m.name), text, QString::fromLatin1(QTest::toString(found)),
                                              QString::fromLatin1(QTest::toString(expected)))));
                ++compared;
            }
        }
        // No text: the whole catalogue, or the conditions alone.
        CatalogSearchQuery all;
        // With no text and no condition, the whole catalogue is expected, all-NULL row included,
        // hence the size check against the item count.
        QCOMPARE(indexKeys(all), serverKeys(all));
        QCOMPARE(indexKeys(all).size(), int(std::size(items)));
        QVERIFY(compared > 300);
    }

    // Character by character, the fold's classes against the server's LIKE of one character.
    void foldFollowsServerCharacters()
    {
        // Each code point is stored in a row of its own; the set mixes letters the collation
        // groups together with ones it keeps apart.
        const QString chars = QString::fromUtf8("aAáàäÄåÅæÆßsSẞеёЕЁиийЙьъЪы \u00a0\u2007\u202f\u00ad\u200b\u200d\t0٠０1¹₁①ﬁfIıİiΩωΩKkK-‐–—_%\\'\"«»"
                                                "€čcçǅǄǆ\U0001F600\U0001F601\ufffd\U0001D400中⼀一");
        // The temporary table uses the collation that readFold is asked about, so the server
        // compares under the same rules.
        QVERIFY(db().execute(QStringLiteral("CREATE TEMPORARY TABLE `ch` (`i` INT, `c` VARCHAR(2)) CHARSET utf8mb4 "
                                            "COLLATE utf8mb4_unicode_ci")) >= 0);
        // A code point's index in points equals its row's `i`, which maps query results back to
        // characters.
        QList<char32_t> points;
        for (char32_t cp : chars.toUcs4()) {
            QVERIFY(db().execute(QStringLiteral("INSERT INTO `ch` VALUES (:i,:c)"),
                                 {{QStringLiteral("i"), int(points.size())}, {QStringLiteral("c"), QString::fromUcs4(&cp, 1)}}) == 1);
            points << cp;
        }
        QString error;
        QSqlDatabase raw = db().database();
        const auto fold = CatalogSearch::readFold(raw, QStringLiteral("utf8mb4_unicode_ci"), &error);
        QVERIFY2(fold, qPrintable(error));
        QSqlQuery q;
        // The cross join yields every ordered pair. When b is %, _ or backslash (CHAR(92)), a
        // backslash is put before it, so LIKE takes it literally. Without wildcards, LIKE is
        // equality under the collation, which means same class.
        QVERIFY(db().exec(q, QStringLiteral("SELECT a.`i`, b.`i`, a.`c` LIKE IF(b.`c` IN ('%','_',CHAR(92)), "
                                            "CONCAT(CHAR(92), b.`c`), b.`c`) FROM `ch` a, `ch` b")));
        int pairs = 0;
        while (q.next()) {
            const char32_t a = points.at(q.value(0).toInt()), b = points.at(q.value(1).toInt());
            const bool server = q.value(2).toBool();
            // Two characters must share a fold class exactly when the server's LIKE matches them.
            if ((fold->classOf(a) == fold->classOf(b)) != server)
                QFAIL(qPrintable(QStringLiteral("U+%1 and U+%2: server says %3")
                                     .arg(uint(a), 4, 16, QLatin1Char('0'))
                                     .arg(uint(b), 4, 16, QLatin1Char('0'))
                                     .arg(server)));
            ++pairs;
        }
        // n×n pairs proves no row was lost from the join.
        QCOMPARE(pairs, points.size() * points.size());
        // The frequent letters fit in one byte of the folded text.
        QCOMPARE(fold->fold(u"Ёлка Zz 09").size(), size_t(10));
    }

    // Other workstations' inserts, changes and deletes show at the next search, also when their
    // transaction was open while the index read on.
    void followsOtherWorkstations()
    {
        // Only row 10's name contains "монитор" before the other connection works.
        addItem(db(), 10, 1, "M-10", "Монитор пациента", "", "Mindray");
        addItem(db(), 20, 1, "D-20", "Дефибриллятор", "", "Philips");
        addItem(db(), 30, 2, "C-30", "Кардиограф", "", "Schiller");
        buildIndex();
        CatalogSearchQuery q;
        q.text = QStringLiteral("монитор");
        QCOMPARE(indexKeys(q), QList<int>{10});

        // A separate connection stands in for another workstation.
        auto other = t->secondConnection();
        addItem(*other, 25, 1, "M-25", "Монитор фетальный", "", "Sonicaid"); // between others
        addItem(*other, 40, 2, "M-40", "Прикроватный МОНИТОР", "", "Mindray");
        QVERIFY(other->execute(QStringLiteral("UPDATE `orv_hardware` SET `name`='Кардиомонитор' WHERE `rec_no`=30")) == 1);
        QVERIFY(other->execute(QStringLiteral("DELETE FROM `orv_hardware` WHERE `rec_no`=10")) == 1);
        // 25 is new, 30 is now "Кардиомонитор", 40 matches despite upper case, and 10 is deleted.
        QCOMPARE(indexKeys(q), (QList<int>{25, 30, 40}));
        QCOMPARE(indexKeys(q), serverKeys(q));

        // A change in a transaction still open is not there; once committed it is, although
        // later changes were read in the meantime.
        auto third = t->secondConnection(QStringLiteral("third"));
        // The third connection's update stays uncommitted and invisible to others until COMMIT.
        QVERIFY(third->execute(QStringLiteral("START TRANSACTION")) >= 0);
        QVERIFY(third->execute(QStringLiteral("UPDATE `orv_hardware` SET `comment`='монитор в комплекте' WHERE `rec_no`=20")) == 1);
        addItem(*other, 50, 2, "M-50", "Монитор транспортный", "", "Mindray");
        // Row 50, committed after the open update, is already seen, while row 20's change is not.
        QCOMPARE(indexKeys(q), (QList<int>{25, 30, 40, 50}));
        QVERIFY(third->execute(QStringLiteral("COMMIT")) >= 0);
        // After the commit, row 20 appears through its comment, although row 50 was read in
        // between.
        QCOMPARE(indexKeys(q), (QList<int>{20, 25, 30, 40, 50}));

        // A manufacturer typed in another case, and an order the server gives.
        q.developer = QStringLiteral("MINDRAY");
        // Only rows 40 and 50 are both Mindray and still present; 25 is Sonicaid and 10 was
        // deleted.
        QCOMPARE(indexKeys(q), (QList<int>{40, 50}));
        q.developer.reset();
        // Articles M-50, M-40, M-25, D-20, C-30 sorted descending give 50, 40, 25, 20, 30.
        q.order = QStringLiteral(" ORDER BY `article` DESC");
        QCOMPARE(indexKeys(q), (QList<int>{50, 40, 25, 20, 30}));
        QCOMPARE(indexKeys(q), serverKeys(q));

        // A key that changed: the old one is gone, the new one found.
        QVERIFY(other->execute(QStringLiteral("UPDATE `orv_hardware` SET `rec_no`=5 WHERE `rec_no`=50")) == 1);
        q.order.clear();
        QCOMPARE(indexKeys(q), (QList<int>{5, 20, 25, 30, 40}));
    }

    // Too many changes to apply start a new build; its connection is made as the login's was,
    // TLS too (here the account is refused without it).
    void rebuildConnectsAsTheLoginDid()
    {
        if (qEnvironmentVariableIsEmpty("SOLVERA_TEST_TLS_CA"))
            QSKIP("the test server has no TLS (scripts/test.sh starts it with --tls)");
        // The user name is built from the test database's name.
        const QString user = QStringLiteral("tls_") + t->name().right(20);
        // REQUIRE SSL makes the server refuse this account on any connection without TLS.
        QVERIFY(db().execute(QStringLiteral("CREATE OR REPLACE USER '%1'@'%' IDENTIFIED BY 'Tls-only-1' REQUIRE SSL").arg(user)) >= 0);
        QVERIFY(db().execute(QStringLiteral("GRANT ALL ON `%1`.* TO '%2'@'%'").arg(t->name(), user)) >= 0);
        addItem(db(), 1, 1, "A-1", "Монитор", "", "Mindray");
        {
            ConnectionParams p = t->params();
            p.User_Name = user;
            p.Password = QStringLiteral("Tls-only-1");
            p.Tls = TlsMode::Required;
            TfrmUniversal tls(QStringLiteral("tls-only"));
            tls.setParams(p);
            QVERIFY2(tls.DBConnected(), qPrintable(tls.lastError()));
            CatalogSearch *s = CatalogSearch::of(tls);
            s->prepare();
            QVERIFY2(s->waitForIndex(), qPrintable(s->unavailableReason()));
            // The seq_1_to_N table yields IncrementalLimit+1 change-log rows, more than the search
            // may apply one by one. The next search must therefore start a new build, whose
            // connection has to use TLS.
            QVERIFY(db().execute(QStringLiteral("INSERT INTO `orv_hardwarelog` (`rec_no`) SELECT 1 FROM seq_1_to_%1")
                                     .arg(CatalogSearch::IncrementalLimit + 1)) > CatalogSearch::IncrementalLimit);
            CatalogSearchQuery q;
            q.text = QStringLiteral("мон");
            q.statement = statement(q);
            RunnerContext c;
            c.db = tls.database();
            c.backslashEscapes = tls.backslashEscapes();
            QList<int> keys;
            // The search still returns key 1 while the rebuild is due.
            QVERIFY(s->keys(c, q, keys));
            QCOMPARE(keys, QList<int>{1});
            // Waits for the rebuild, which can only succeed if its connection was made with TLS
            // like the login's.
            QVERIFY2(s->waitForIndex(), qPrintable(s->unavailableReason()));
            QCOMPARE(s->state(), CatalogSearch::State::Ready);
        }
        // Runs after the block, once the tls connection and its search are gone.
        QVERIFY(db().execute(QStringLiteral("DROP USER '%1'@'%'").arg(user)) >= 0);
    }

    // Without the change log the index could not follow other workstations: the server answers.
    void serverAnswersWithoutChangeLog()
    {
        addItem(db(), 1, 1, "A-1", "Монитор", "", "Mindray");
        // Without the delete trigger, deletions would not reach the change log, so prepare must
        // refuse to build.
        QVERIFY(db().execute(QStringLiteral("DROP TRIGGER `orv_hardware_log_delete`")) >= 0);
        CatalogSearch *s = CatalogSearch::of(db());
        s->prepare();
        QVERIFY(!s->waitForIndex());
        QCOMPARE(s->state(), CatalogSearch::State::Unavailable);
        CatalogSearchQuery q;
        q.text = QStringLiteral("мон");
        // The server must answer (expectIndex false) and still find the row.
        QCOMPARE(indexKeys(q, false), QList<int>{1});
    }

    // The index kept between runs is read back and brought up to date with what other
    // workstations changed meanwhile; a damaged file is passed over and the catalogue read whole.
    void keptBetweenRuns()
    {
        // Holds the kept index file across the simulated program starts.
        QTemporaryDir kept;
        addItem(db(), 10, 1, "M-10", "Монитор пациента", "", "Mindray");
        addItem(db(), 20, 1, "D-20", "Дефибриллятор", "монитор в комплекте", "Philips");
        addItem(db(), 30, 2, "C-30", "Кардиограф", "", "Schiller");
        // A program started anew: its search made at login.
        const auto start = [&] {
            // Deleting the connection's search makes the next of() call create a fresh one, as at
            // a new login.
            delete CatalogSearch::of(db());
            CatalogSearch *s = CatalogSearch::of(db());
            s->setKeptIndex(kept.path(), 0);
            s->prepare();
            return s->waitForIndex() ? s : nullptr;
        };
        QList<CatalogSearchQuery> queries;
        // The queries cover plain text, empty text with a manufacturer, a text ordered by name, a
        // text with the _ wildcard, and a text found only in `developer`.
        for (const char *text : {"монитор", "", "M-", "ка_д", "PHILIPS"}) {
            CatalogSearchQuery q;
            q.text = QString::fromUtf8(text);
            q.withDeveloper = true;
            queries << q;
        }
        queries[1].developer = QStringLiteral("MINDRAY");
        queries[2].order = QStringLiteral(" ORDER BY `name`");
        const auto sameAsServer = [&] {
            for (const CatalogSearchQuery &q : std::as_const(queries))
                if (indexKeys(q) != serverKeys(q))
                    return false;
            return true;
        };
        QVERIFY(start());
        // The first start finds no file, so it reads the catalogue from the server and writes one
        // file.
        QVERIFY(!CatalogSearch::of(db())->figures().fromKept);
        const QStringList files = QDir(kept.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString file = kept.filePath(files.first());
        // The kept file must be unreadable by group and others.
        QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());

        auto other = t->secondConnection();
        addItem(*other, 25, 1, "M-25", "Монитор фетальный", "", "Mindray");
        addItem(*other, 40, 2, "K-40", "Кабель", "", "Philips");
        QVERIFY(other->execute(QStringLiteral("UPDATE `orv_hardware` SET `name`='Кардиомонитор' WHERE `rec_no`=30")) == 1);
        QVERIFY(other->execute(QStringLiteral("DELETE FROM `orv_hardware` WHERE `rec_no`=10")) == 1);
        // This start reads the file and must then apply the other connection's inserts, update and
        // delete.
        QVERIFY(start());
        QVERIFY(CatalogSearch::of(db())->figures().fromKept);
        QVERIFY(sameAsServer());

        // A byte changed inside, or the file cut short.
        QFile f(file);
        // Flips one bit of the byte two thirds into the file; the start must notice and read the
        // catalogue from the server instead.
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        QVERIFY(f.seek(size - size / 3));
        char byte = 0;
        QVERIFY(f.getChar(&byte));
        QVERIFY(f.seek(size - size / 3));
        QVERIFY(f.putChar(char(byte ^ 0x10)));
        f.close();
        QVERIFY(start());
        QVERIFY(!CatalogSearch::of(db())->figures().fromKept);
        QVERIFY(sameAsServer());
        // Cutting the file to half its size must likewise be passed over.
        QVERIFY(QFile::resize(file, QFileInfo(file).size() / 2));
        QVERIFY(start());
        QVERIFY(!CatalogSearch::of(db())->figures().fromKept);
        QVERIFY(sameAsServer());
        // The build wrote it anew.
        QVERIFY(start());
        QVERIFY(CatalogSearch::of(db())->figures().fromKept);
        QVERIFY(sameAsServer());
    }

    // A search while the index is being built is not held up by the build: the server answers
    // it at once with its own rows, and the index answers the same once it is there.
    void searchWhileBuilding()
    {
        addItem(db(), 1, 1, "A-1", "Монитор", "", "Mindray");
        addItem(db(), 2, 1, "A-2", "Кабель монитора", "", "Philips");
        addItem(db(), 3, 1, "A-3", "Дефибриллятор", "", "Philips");
        // A second connection to the same server holds the lock.
        auto other = t->sameServerConnection();
        // The build stops at the change log until it is let go.
        QVERIFY(other->execute(QStringLiteral("LOCK TABLES `orv_hardwarelog` WRITE")) >= 0);
        CatalogSearch *s = CatalogSearch::of(db());
        s->setKeptIndex({});
        s->prepare();
        QCOMPARE(s->state(), CatalogSearch::State::Building);
        CatalogSearchQuery q;
        q.text = QStringLiteral("монитор");
        // The server answers at once (expectIndex false) with rows 1 and 2, and the build is still
        // waiting.
        QCOMPARE(indexKeys(q, false), (QList<int>{1, 2}));
        QCOMPARE(s->state(), CatalogSearch::State::Building);
        // Releasing the lock lets the build finish; the index must then give the same keys.
        QVERIFY(other->execute(QStringLiteral("UNLOCK TABLES")) >= 0);
        QVERIFY2(s->waitForIndex(), qPrintable(s->unavailableReason()));
        QCOMPARE(indexKeys(q), (QList<int>{1, 2}));
    }

    // Many changes in any order against a plain reading of the same rows: the index's own
    // bookkeeping (records replaced, keys inserted between others, compaction).
    void indexKeepsUpWithChanges()
    {
        // The fold table maps each BMP code unit to QChar's lower case, so the index works without
        // a server.
        std::vector<char16_t> identity(0x10000);
        for (uint32_t cp = 0; cp < 0x10000; ++cp)
            identity[cp] = char16_t(QChar(char16_t(cp)).toLower().unicode());
        const auto fold = CollationFold::make(identity, CollationFold::Supplementary::ByCodePoint);
        CatalogIndex index(fold);
        // A fixed seed of 7 makes every run repeat the same changes.
        QRandomGenerator random(7);
        const QStringList words = {"монитор", "кабель", "Датчик", "ART", "x_y", "50%", "", "ёж"};
        // One text in eight is null; otherwise it is a word plus 0..29, for example "кабель29".
        const auto randomText = [&]() -> std::optional<QString> {
            if (random.bounded(8) == 0)
                return std::nullopt;
            return words.at(random.bounded(words.size())) + QString::number(random.bounded(30));
        };
        // The kind is set in five cases out of six, with values 0..3.
        const auto randomItem = [&](int key) {
            CatalogItem item;
            item.rec_no = key;
            if (random.bounded(6))
                item.kind = random.bounded(4);
            item.article = randomText();
            item.name = randomText();
            item.comment = randomText();
            item.developer = randomText();
            return item;
        };
        // std::map keeps keys ascending, the order naive returns and search is compared in.
        std::map<int, CatalogItem> truth;
        // Even keys 2..398 are appended in ascending order before finish; later odd keys land
        // between them.
        for (int key = 2; key < 400; key += 2) {
            truth[key] = randomItem(key);
            index.append(truth[key]);
        }
        index.finish();
        // The plain reading applies each condition row by row. The kind must be listed, and the
        // folded text must match article, name, comment, or developer when withDeveloper is set.
        // Empty text matches every row.
        const auto naive = [&](const CatalogFilter &f) {
            const LikeNeedle needle(*fold, f.text);
            const auto hit = [&](const std::optional<QString> &s) {
                if (!s)
                    return false;
                const std::string b = fold->fold(*s);
                const auto *p = reinterpret_cast<const unsigned char *>(b.data());
                return needle.matches(p, p + b.size());
            };
            std::vector<int> out;
            for (const auto &[key, item] : truth) {
                if (f.kinds && (!item.kind || std::find(f.kinds->begin(), f.kinds->end(), *item.kind) == f.kinds->end()))
                    continue;
                if (!f.text.isEmpty() && !hit(item.article) && !hit(item.name) && !hit(item.comment) &&
                    !(f.withDeveloper && hit(item.developer)))
                    continue;
                out.push_back(key);
            }
            return out;
        };
        const QStringList searches = {"мон", "МОНИТОР1", "x_y", "x%1", "_", "%", "50%", "ёж2", "Ё", "9", "кабель29"};
        for (int round = 0; round < 40; ++round) {
            std::vector<int> changed;
            std::vector<CatalogItem> rows;
            // Each round makes 1..59 changes to keys 1..479. One in four erases the key, possibly
            // one that is absent. A key drawn twice is listed twice.
            for (int n = random.bounded(1, 60); n > 0; --n) {
                const int key = random.bounded(1, 480);
                changed.push_back(key);
                if (random.bounded(4) == 0) {
                    truth.erase(key);
                } else {
                    truth[key] = randomItem(key);
                }
            }
            // Only keys still present get a row, holding their final state. Changed keys without a
            // row must disappear from the index.
            for (int key : changed)
                if (truth.count(key))
                    rows.push_back(truth[key]);
            index.apply(changed, rows);
            // After every apply, the index's count of items must equal the surviving rows.
            QCOMPARE(index.itemCount(), int(truth.size()));
            for (const QString &text : searches) {
                CatalogFilter f;
                f.text = text;
                // withDeveloper alternates between rounds, and every third round also filters
                // kinds {1,3}.
                f.withDeveloper = round % 2;
                if (round % 3 == 0)
                    f.kinds = std::vector<int>{1, 3};
                QCOMPARE(index.search(f), naive(f));
            }
        }
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestCatalogSearch)
#include "tst_catalogsearch.moc"
