#pragma once

#include "childhost.h"
#include "commandset.h"
#include "shortgrid.h"
#include "templatestore.h"

#include <QWidget>

class CategoryCommands;
class CategoryTreeView;
class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;
class TfrmUniversal;

// "Типы оборудования": the category tree with its commands, move mode and structure copy, and the
// parameter templates of the current category.
class TfrmTemplates final : public QWidget, public ChildWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmTemplates)

public:
    explicit TfrmTemplates(TfrmUniversal &db, QWidget *parent = nullptr);
    ~TfrmTemplates() override;

    static QString title() { return QStringLiteral("Типы оборудования"); }

    QAction *actMove = nullptr;
    QAction *actCopyStructure = nullptr;
    QAction *actParamAdd = nullptr;
    QAction *actParamEdit = nullptr;
    QAction *actParamDelete = nullptr;

    int currentRecNo() const;
    // The parameter rows the grid shows.
    QList<TemplateField> fields() const;
    int currentFieldRow() const;

    // Every activation in the main window: the parameter grid takes the focus.
    void childActivated() override;
    void updateCommands() override { updateActions(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateActions();
    void copyStructure();
    void addParameter();
    void editParameter();
    void deleteParameter();
    void categoryChanged(int recNo);
    void loadFields(int recNo, int selectRecNo = 0);
    void closeWindow();

    CategoryTreeView *tree = nullptr;
    CategoryCommands *commands = nullptr;
    QToolBar *toolBar = nullptr;
    ShortGrid *grid = nullptr;
    QStatusBar *statusBar = nullptr;
    QLabel *statusPanels[3] = {}; // named statusPanel0 …
    QMenu *menuTemplates = nullptr;
    QMenu *menuParams = nullptr;
    TfrmUniversal &m_db;
    GridModel<TemplateField> *m_fields = nullptr;
    CommandSet m_commands;
    bool m_shown = false;
};
