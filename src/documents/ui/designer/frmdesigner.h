#pragma once

#include "commandset.h"
#include "reportedit.h"
#include "reportengine.h"

#include <QMainWindow>

#include <functional>
#include <optional>

class DataTree;
class DesignScene;
class DesignView;
class PropertyPanel;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTabBar;
class TemplateDocument;

// The visual designer of a document template: the page at its paper size with margins and
// rulers, bands in their order, objects placed, moved, resized, aligned, copied and deleted,
// every edit undoable; a property panel, a data tree to drag fields, variables and functions
// from, bands of every kind the engine prints, and the report's variables. It neither creates a
// report nor previews one: it edits the definition it is given and hands it back to be stored.
class TfrmDesigner final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmDesigner)

public:
    // A plain save: stores the definition as the template's. True when it was stored; otherwise
    // error may say why.
    using SaveHandler = std::function<bool(const QByteArray &definition, QString *error)>;
    // The template's definition as stored now, for a save under another name; nullopt with a
    // message when it cannot be read.
    using StoredReader = std::function<std::optional<QByteArray>(QString *error)>;

    explicit TfrmDesigner(QWidget *parent = nullptr);
    ~TfrmDesigner() override;

    // The template's stored definition (empty: an empty A4 page) and its name for the caption.
    // False with a message when the bytes are not a report definition.
    bool open(const QByteArray &definition, const QString &templateName, QString *error = nullptr);
    void setSaveHandler(SaveHandler handler) { m_save = std::move(handler); }
    // Without a reader, a save under another name writes what was opened or last saved here.
    void setStoredReader(StoredReader reader) { m_stored = std::move(reader); }
    // What the data tree and the property panel offer; the report data's by default.
    void setData(const QList<std::pair<QString, QStringList>> &datasets, const QList<HostFunction> &functions);

    bool save();
    // Writes the stored definition, without the changes not yet saved, to a file the user chooses.
    bool saveAs();

    TemplateDocument &document() { return *m_document; }
    DesignScene *scene() const { return m_scene; }
    DesignView *view() const { return m_view; }
    PropertyPanel *panel() const { return m_panel; }
    DataTree *dataTree() const { return m_tree; }
    QTabBar *pageTabs() const { return m_pages; }

    QAction *actSave, *actSaveAs, *actClose, *actUndo, *actRedo;
    QAction *actCut, *actCopy, *actPaste, *actDelete, *actSelectAll;
    QAction *actInsertText, *actInsertLine, *actInsertRectangle, *actInsertEllipse, *actInsertPicture, *actInsertRich;
    QAction *actDeleteBand, *actVariables;
    QAction *actAlignLeft, *actAlignHCenter, *actAlignRight, *actAlignTop, *actAlignVCenter, *actAlignBottom;
    QAction *actSameWidth, *actSameHeight, *actSpaceHorizontally, *actSpaceVertically;
    QAction *actSnapToGrid, *actShowGrid, *actZoomIn, *actZoomOut, *actZoomActual, *actZoomWidth;
    // One per band kind, with the element name as data.
    QList<QAction *> bandActions;

    // Commands, also for the tests.
    NodePath addBand(const QString &type);
    void copy();
    void paste();
    void deleteSelection();
    void align(int how); // a design::Align
    void editVariables();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildActions();
    void buildMenus();
    void onDocumentChanged();
    void onSelectionChanged();
    void updateActions();
    void updatePages();
    void chooseData(const QByteArray &payload);
    NodePath pasteTarget() const;

    TemplateDocument *m_document;
    DesignScene *m_scene;
    DesignView *m_view;
    PropertyPanel *m_panel;
    DataTree *m_tree;
    QTabBar *m_pages;
    QLabel *m_status;
    QComboBox *cmbGrid;
    QString m_name;
    SaveHandler m_save;
    StoredReader m_stored;
    bool m_updatingPages = false;
    bool m_shown = false;
    CommandSet m_commands;
};
