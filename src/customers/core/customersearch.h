#pragma once

#include "customerstore.h"
#include "keyedlistmodel.h"
#include "sqlstatement.h"

#include <QObject>

#include <memory>

class RunnerContext;
class TfrmUniversal;
struct CustomerSearchCore;

// One search of the customer list: the filter with its text, the list's order and the list's own
// keys statement (customerKeysQuery), which says the same to the server.
struct CustomerSearchQuery
{
    CustomerFilter filter;
    QString order; // the list's " ORDER BY …"; empty: the list's own order
    SqlStatement statement;
};

// The customer list's "contains" search in its three modes, answered from an index kept in the
// program (CustomerIndex) with exactly the rows of the server's statement: the index folds
// characters into the classes the server reports for the tables' collation, finds the matching
// customers, contacts and projects, and the server then links projects to customers by name
// with its own equality and applies the list's other conditions and order to the keys found.
//
// The index is read in the background on a connection of its own after login (prepare()); a
// search the server answers meanwhile has the server to itself. Until it is ready, and whenever it
// cannot answer (no change log, a collation it does not follow, too many keys found), the list's
// statement runs on the server. Other workstations' changes reach the index before every search:
// triggers on `orv_customers`, `orv_customerdetail` and `orv_projects` write each changed key to
// `orv_customerlog`, and the search reads the entries it has not seen and the rows they name.
class CustomerSearch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerSearch)

public:
    enum class State { Idle, Building, Ready, Unavailable };

    // The search of this connection's database, made on first use.
    static CustomerSearch *of(TfrmUniversal &db);
    ~CustomerSearch() override;

    // Starts reading the index in the background unless it is read or being read for the
    // database logged in to.
    void prepare();
    State state() const;
    // Why the index cannot be used (State::Unavailable).
    QString unavailableReason() const;
    // Waits for a build to end (tests and measurements); true when the index is ready.
    bool waitForIndex(int timeoutMs = 60000) const;

    // The keys of a search for a KeyedListModel; runs on the model's runner thread.
    KeyedListModel::KeysSource source(const CustomerSearchQuery &query) const;
    // The same, at once on a runner's connection. usedIndex tells which way the keys came.
    bool keys(RunnerContext &context, const CustomerSearchQuery &query, QList<int> &keys, bool *usedIndex = nullptr) const;

    struct Figures
    {
        int customers = 0;
        size_t memoryBytes = 0;
        qint64 buildMs = 0;
    };
    Figures figures() const;

    // Keys changed since the last search are applied in one go up to this many; more start a new
    // build and the server answers meanwhile.
    static constexpr int IncrementalLimit = 20000;
    // The keys found are handed to the server for the list's conditions and order up to this
    // many; a search finding more is the server's.
    static constexpr int OrderedByServerLimit = 20000;

Q_SIGNALS:
    // The index became ready, or is being read, or cannot be used (see state()).
    void stateChanged();

private:
    explicit CustomerSearch(TfrmUniversal &db);

    TfrmUniversal &m_db;
    std::shared_ptr<CustomerSearchCore> m_core;
};
