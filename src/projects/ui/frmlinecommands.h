#pragma once

#include "commandset.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

class QAction;
class QMenu;
class QMimeData;
class QTableView;
class TfrmCataloguePane;
class TfrmProject;
class TfrmUniversal;

// The commands on the project window's equipment lines: the lines grid's context menu with its
// shortcuts, double click and drag and drop between the lines and the catalogue pane, the sets,
// the reordering and characteristics dialogs and the HTML page of the lines. Each command checks
// its own enabling rule again before it runs.
class ProjectLineCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectLineCommands)

public:
    ProjectLineCommands(TfrmProject &project, TfrmUniversal &universal, TfrmCataloguePane *pane);

    QAction *actDetailsEdit = nullptr, *actAddFromLibrary = nullptr, *actSystemsImport = nullptr,
            *actSystemsExport = nullptr, *actDelete = nullptr, *actSequence = nullptr, *actJoin = nullptr,
            *actUp = nullptr, *actDown = nullptr, *actActiveToPrinter = nullptr, *actPrHardwareUpdate = nullptr,
            *actUndelete = nullptr;

    void updateActions();

    // What a drag carries: a catalogue item of this window's pane, a line of this window.
    QMimeData *catalogueItemData(int item) const;
    QMimeData *lineData(int line) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addFromLibrary(int item);
    void deleteLine();
    // Brings back the line deleted last (Ctrl+Z): deleting asks nothing, so it can be undone.
    void undeleteLine();
    void detailsEdit();
    void join();
    void moveUp() { move(true); }
    void moveDown() { move(false); }
    void sequence();
    void systemsImport();
    void systemsExport();
    void activeToPrinter();
    // Reads the lines again, keeping the line of `keep` (or the current one) current, and the totals.
    void refresh(int keep = 0);
    // Whether the grid takes such a drop, and what it does with it.
    bool acceptsOnLines(const QMimeData *data) const;
    bool acceptsOnCatalogue(const QMimeData *data) const;
    void dropOnLines(const QMimeData *data);
    void dropOnCatalogue(const QMimeData *data);
    int currentRow() const;
    int lineRow(int recNo) const;
    bool guard(QAction *action);
    void move(bool up);
    void startDrag(QTableView *grid, QMimeData *data);
    void linesChanged(int keep);

    QMenu *menu = nullptr;
    TfrmProject &m_project;
    TfrmUniversal &m_db;
    TfrmCataloguePane *m_pane;
    QList<QVariantMap> m_deleted; // lines deleted in this window, the last one last
    CommandSet m_commands;
};
