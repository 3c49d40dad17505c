#pragma once

#include "catalogindex.h"
#include "keyedlistmodel.h"
#include "sqlstatement.h"

#include <QObject>
#include <QSqlDatabase>

#include <memory>
#include <optional>
#include <vector>

class RunnerContext;
class TfrmUniversal;
struct CatalogSearchCore;

// One search of the catalogue lists: the condition
//   (`article` LIKE '%text%' OR `name` LIKE … [OR `developer` LIKE …] OR `comment` LIKE …)
//   AND `kind` IN (…) AND `developer`=d
// in the list's order, and the list's own keys statement that says the same to the server.
struct CatalogSearchQuery
{
    QString text;               // empty: no text condition
    bool withDeveloper = false; // the text is also looked for in `developer`
    std::optional<std::vector<int>> kinds;
    std::optional<QString> developer;
    QString order;          // the list's " ORDER BY …" (ListSpec::orderBy); empty: by `rec_no`
    SqlStatement statement; // SELECT `rec_no` … with the same condition and order
};

// The catalogue's search for the catalogue window and the project window's pane. It answers a
// search from an index kept in the program (CatalogIndex), with exactly the rows the server's LIKE
// gives under the table's collation: the index folds characters into the classes the server
// itself reports for that collation.
//
// The index is built in the background the first time a window asks (prepare()). Until it is
// ready, and whenever it cannot answer (no change log in the database, a collation it does not
// know, an ORDER BY over many rows), the list's statement runs on the server instead, so the
// answer is always the same. Other workstations' changes reach the index before every search:
// triggers on `orv_hardware` write each changed key to `orv_hardwarelog`, and the search reads
// the entries it has not seen and the rows they name.
class CatalogSearch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CatalogSearch)

public:
    enum class State { Idle, Building, Ready, Unavailable };

    // The search of this connection's database, made on first use.
    static CatalogSearch *of(TfrmUniversal &db);
    ~CatalogSearch() override;

    // Starts building the index in the background unless it is built or being built.
    void prepare();
    State state() const;
    // Why the index cannot be used (State::Unavailable).
    QString unavailableReason() const;
    // Waits for a build to end (tests and measurements); true when the index is ready.
    bool waitForIndex(int timeoutMs = 60000) const;

    // The keys of a search for a KeyedListModel; runs on the model's runner thread.
    KeyedListModel::KeysSource source(const CatalogSearchQuery &query) const;
    // The same, at once on a runner's connection. usedIndex tells which way the keys came.
    bool keys(RunnerContext &context, const CatalogSearchQuery &query, QList<int> &keys, bool *usedIndex = nullptr) const;

    struct Figures
    {
        int items = 0;
        size_t memoryBytes = 0;
        qint64 buildMs = 0;
    };
    Figures figures() const;

    // The server's character classes of LIKE under a collation of utf8mb4; nothing (and why) when
    // they cannot be read, or (*unsupported) when the collation compares characters above U+FFFF
    // in a way the fold does not follow.
    static std::shared_ptr<const CollationFold> readFold(QSqlDatabase &db, const QString &collation, QString *error,
                                                         bool *unsupported = nullptr);

    // Keys changed since the last search are applied in one go up to this many; more start a new
    // build and the server answers meanwhile.
    static constexpr int IncrementalLimit = 20000;
    // An ORDER BY is left to the server for the keys the index found, up to this many.
    static constexpr int OrderedByServerLimit = 20000;

private:
    explicit CatalogSearch(TfrmUniversal &db);

    TfrmUniversal &m_db;
    std::shared_ptr<CatalogSearchCore> m_core;
};
