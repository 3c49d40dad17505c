#pragma once

#include "childhost.h"
#include "commandset.h"
#include "keyedlistmodel.h"
#include "rights.h"

#include <QElapsedTimer>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QStatusBar;
class QTableView;

// Drives one long list in a grid: the keyed model with its own query runner, the statement built
// by the owner from its filters (re-queried after a pause in typing), sorting by column title,
// the current row kept by key across queries, the row count and errors in the status line, the
// grid's layout kept per user, and the commands that act on the list.
class ListController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListController)

public:
    // statement: the keys statement of the list as the filters and the order ask for it now.
    ListController(TfrmUniversal &db, ListSpec spec, QTableView *grid, QObject *parent = nullptr);
    ~ListController() override;

    KeyedListModel *model() const { return m_model; }
    QTableView *grid() const { return m_grid; }

    void setStatement(std::function<SqlStatement()> statement) { m_statement = std::move(statement); }
    // Where the keys of the statement come from when not from the server (an index in the program
    // that answers the same statement); a source that is null leaves the statement to the server.
    void setKeysSource(std::function<KeyedListModel::KeysSource(const SqlStatement &statement)> source)
    {
        m_keysSource = std::move(source);
    }
    // When this says so, the statement's keys are read whole before the first screen (see
    // KeyedListModel::queryWhole).
    void setReadWhole(std::function<bool()> whole) { m_readWhole = std::move(whole); }
    // The statement of the latest query with its values spliced in, as a person reads it.
    QString lastQuery() const { return m_lastQuery; }
    // Milliseconds from sending the query of the list shown to its answer; -1 before one.
    qint64 lastQueryMs() const { return m_lastQueryMs; }

    // Re-query this long after the last change of a filter.
    void setFilterDelay(int ms) { m_filterTimer.setInterval(ms); }
    QTimer &filterTimer() { return m_filterTimer; }
    void watch(QLineEdit *edit);
    void watch(QComboBox *box);
    void watch(QAbstractButton *button);
    void watch(QDateTimeEdit *edit);
    void scheduleRequery() { m_filterTimer.start(); }
    // Queries the list again; the current row stays current, or the row of `current` when given.
    void requery(int current = 0);

    // Sorting by a column title: the first click ascending, the next descending; -1 is none.
    int sortColumn() const { return m_sortColumn; }
    bool descending() const { return m_descending; }
    QString orderBy() const { return m_model->spec().orderBy(m_sortColumn, m_descending); }
    void sortBy(int column);

    // The status line's count ("Записей: N" unless told otherwise) and message labels.
    void setStatusLabels(QLabel *count, QLabel *message, const QString &countFormat = QStringLiteral("Записей: %1"));

    int rowCount() const { return m_model->rowCount(); }
    int currentKey() const;
    ListRecord currentRecord() const;
    void setCurrentKey(int key);
    // The selected rows' keys, or the current one when none is selected.
    QList<int> chosenKeys() const;
    // Reads a row again after it was changed.
    void refresh(int key) { m_model->refresh(key); }

    QAction *addCommand(QWidget *owner, const Command &command);
    void updateCommands();

    void restoreLayout();
    void saveLayout() const;

Q_SIGNALS:
    // The grid shows the result of the latest query.
    void listReady();

private:
    void onListReady();
    void showCount();
    void placeKeptRow();

    KeyedListModel *m_model;
    QTableView *m_grid;
    std::function<SqlStatement()> m_statement;
    std::function<KeyedListModel::KeysSource(const SqlStatement &)> m_keysSource;
    std::function<bool()> m_readWhole;
    TfrmUniversal &m_db;
    QTimer m_filterTimer;
    QString m_lastQuery;
    QElapsedTimer m_queryClock;
    qint64 m_lastQueryMs = -1;
    int m_sortColumn = -1;
    bool m_descending = false;
    int m_keepKey = 0;
    int m_placedKey = 0; // the row made current when the list came, while m_keepKey is awaited
    bool m_columnsFitted = false;
    QPointer<QLabel> m_count, m_message;
    QString m_countFormat;
    CommandSet m_commands;
};

// The base of every list window: a grid over a ListController with a status line, the
// connection checked on first show (without one the user is told why and the window closes),
// and one closeWindow().
class ListWindow : public QWidget, public ChildWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListWindow)

public:
    ~ListWindow() override;

    QTableView *grid() const { return m_list->grid(); }
    QStatusBar *statusBar() const { return m_statusBar; }
    QLabel *statusRecords() const { return m_statusRecords; }
    QLabel *statusMessage() const { return m_statusMessage; }

    ListController *list() const { return m_list; }
    int rowCount() const { return m_list->rowCount(); }
    QString lastQuery() const { return m_list->lastQuery(); }
    void requery(int current = 0) { m_list->requery(current); }

    void updateCommands() override { m_list->updateCommands(); }
    void closeWindow();

protected:
    ListWindow(TfrmUniversal &db, ListSpec spec, QWidget *parent);

    // Runs once, on the first show with a live connection; the default queries the list.
    virtual void firstShow();
    // The first show found the connection; until then (or when it did not) the window is about
    // to close and reads nothing.
    bool opened() const { return m_opened; }
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    TfrmUniversal &m_universal;

private:
    ListController *m_list = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QLabel *m_statusRecords = nullptr;
    QLabel *m_statusMessage = nullptr;
    bool m_shown = false;
    bool m_opened = false;
};

// The column widths and order of a grid that is not a long list, kept per user in settings.ini
// beside the lists' layouts (key: "SystemsExport/sets" and the like).
bool restoreGridLayout(QTableView *grid, const QString &key);
void saveGridLayout(const QTableView *grid, const QString &key);

// The file that keeps grid layouts per user: settings.ini beside the other settings.
QString gridLayoutFile();
