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
// The index is made in the background on a connection of its own right after login (prepare()):
// read back from the file where the last run kept it and brought up to date from the change log,
// or read whole from the catalogue when there is no such file or it cannot be used. Until it is
// ready, and whenever it cannot answer (no change log in the database, a collation it does not
// know, an ORDER BY over many rows), the list's statement runs on the server instead, so the
// answer is always the same; a build about to end is waited for, and a build reading the
// catalogue pauses while such a search runs. Other workstations' changes reach the index before
// every search: triggers on `orv_hardware` write each changed key to `orv_hardwarelog`, and the
// search reads the entries it has not seen and the rows they name.
class CatalogSearch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CatalogSearch)

public:
    enum class State { Idle, Building, Ready, Unavailable };

    // The search of this connection's database, made on first use.
    static CatalogSearch *of(TfrmUniversal &db);
    ~CatalogSearch() override;

    // Starts building the index in the background unless it is built or being built for the
    // database logged in to.
    void prepare();
    State state() const;
    // Why the index cannot be used (State::Unavailable).
    QString unavailableReason() const;
    // Waits for a build to end (tests and measurements); true when the index is ready.
    bool waitForIndex(int timeoutMs = 60000) const;

    // The keys of a search for a KeyedListModel; runs on the model's runner thread. Nothing for a
    // query without a text: the list's statement serves it better.
    KeyedListModel::KeysSource source(const CatalogSearchQuery &query) const;
    // The same, at once on a runner's connection. usedIndex tells which way the keys came.
    bool keys(RunnerContext &context, const CatalogSearchQuery &query, QList<int> &keys, bool *usedIndex = nullptr) const;

    struct Figures
    {
        int items = 0;
        size_t memoryBytes = 0;
        qint64 buildMs = 0;
        bool fromKept = false; // read back from the kept file, not from the whole catalogue
    };
    Figures figures() const;

    // Where the index is kept between runs (empty: not kept), and from how many items on: a
    // smaller catalogue is read anew in well under a second. By default the user's cache folder.
    void setKeptIndex(const QString &folder, int fromItems = KeptFromItems);
    static constexpr int KeptFromItems = 20000;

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

Q_SIGNALS:
    // The index became ready, or is being built, or cannot be used (see state()).
    void stateChanged();

private:
    explicit CatalogSearch(TfrmUniversal &db);

    TfrmUniversal &m_db;
    std::shared_ptr<CatalogSearchCore> m_core;
};
