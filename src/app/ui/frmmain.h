#pragma once

#include "childhost.h"
#include "commandset.h"
#include "frmuniversal.h"
#include "personalcolors.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSystemTrayIcon;
class TfrmAbout;
class TfrmImportFromXLS;
class TfrmRecControl;
class TfrmSettings;
class TfrmStyleSelector;
class TfrmUserLogin;

// The main window: menus, tool bar and status bar, child windows found again by caption, the
// session's login and rights, per-user settings and hiding to the notification area.
class TfrmMain final : public QMainWindow, public ChildHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmMain)

public:
    explicit TfrmMain(TfrmUniversal &universal, QWidget *parent = nullptr);
    ~TfrmMain() override;

    static QString applicationTitle() { return QStringLiteral("Сольвера - Документооборот медицинской компании"); }

    // The settings file "Настройки" writes to and "Сохранить настройки как" chooses.
    QString projectPath() const { return projectpath; }
    void setProjectPath(const QString &path) { projectpath = path; }
    // The style in force by its name, stored with the user's settings.
    QString styleName() const { return style; }
    void setStyleName(const QString &name) { style = name; }
    // Off: the first show logs no one on, the caller does.
    void setLogonAtFirstShow(bool logon) { FirstActivate = logon; }

    // Dialogs made once, on first use, and reused, so they keep their fields between uses;
    // making them only when asked keeps them out of the start-up.
    TfrmUserLogin *frmUserLogin();
    TfrmSettings *frmSettings();
    TfrmAbout *frmAbout();
    TfrmStyleSelector *frmStyleSelector();
    TfrmRecControl *frmRecControl();
    TfrmImportFromXLS *frmImportFromXLS();

    QAction *actProjectSelect = nullptr, *actChangeUser = nullptr, *actExit = nullptr;
    QAction *actOverview = nullptr;
    QAction *actUnits = nullptr, *actImportExcel = nullptr, *actTemplates = nullptr;
    QAction *actCustomers = nullptr, *actUsers = nullptr, *actCompanies = nullptr;
    QAction *actSkladIn = nullptr, *actSkladOut = nullptr, *actBron = nullptr, *actInvent = nullptr;
    QAction *actWiki = nullptr, *actValuta = nullptr, *actSystemsOpt = nullptr;
    QAction *actCustomerKinds = nullptr, *actCustomize = nullptr, *actStyleChange = nullptr;
    QAction *mHideToTray = nullptr, *actProjectChange = nullptr, *actLogs = nullptr;
    QAction *actAbout = nullptr, *actProjectSave = nullptr;
    QAction *actCascade = nullptr, *actTileHorizontal = nullptr, *actTileVertical = nullptr;
    QAction *actMinimizeAll = nullptr, *actArrange = nullptr, *actCloseChild = nullptr;

    QMdiArea *mdiArea() const { return m_mdi; }
    QString statusText(int panel) const;
    TfrmUniversal &universal() { return m_universal; }

    // Brings every open child window with this caption forward (restoring a minimised one).
    bool MDIExists(const QString &FormCaption) override;
    // Project name of the settings, " / ", the window's title.
    QString childCaption(const QString &title) const override;
    QWidget *openChildWithCaption(const QString &caption, const std::function<QWidget *()> &create) override;
    QWidget *dialogParent() override { return this; }

    // Logs in from the command line at first show instead of the stored automatic logon.
    void setStartLogon(const ConnectionParams &params, const QString &user);
    void updateActions();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Opens a child window unless one with its caption is open; returns the new window or nullptr.
    QWidget *openChild(const QString &title, const std::function<QWidget *()> &create);
    void ReadSettings();
    void SaveSettings();
    // "Персональные настройки": the colours chosen are kept, stored and drawn at once.
    void customize();
    // The session's user, group and level from the connection's account; false when the account
    // belongs to no user (the connection is then closed and the user told).
    bool LoadUserRights();
    void changeUser();
    void scheduleUpdate();
    void cascade();
    void tileHorizontally();
    void tileVertically();
    void arrangeIcons();

    QString projectpath;
    QString style;
    // ColorNoImage, ColorNoImageSelected, ColorWithImage, ColorWithImageSelected: the catalogue's
    // row colours in force.
    PersonalColors &colors = personalColors();
    bool FirstActivate = true;
    // The overview fills the empty area after the login at start (personal settings).
    bool OverviewAtStart = false;

    QPointer<TfrmUserLogin> m_userLogin;
    QPointer<TfrmSettings> m_settings;
    QPointer<TfrmAbout> m_about;
    QPointer<TfrmStyleSelector> m_styleSelector;
    QPointer<TfrmRecControl> m_recControl;
    QPointer<TfrmImportFromXLS> m_importFromXLS;

    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void createTray();
    void logonAtStart();
    void logon();
    bool loginWith(const ConnectionParams &params, const QString &user);
    void saveSettingsAs();
    void fillWindowMenu();
    void setPanel(int panel, const QString &text);
    void showAllWindows();
    void childActivated(QMdiSubWindow *sub);
    void tile(Qt::Orientation stacking);

    TfrmUniversal &m_universal;
    QMdiArea *m_mdi = nullptr;
    QLabel *m_panels[3] = {};
    QMenu *m_windowMenu = nullptr;
    QList<QAction *> m_mergedMenus;
    // Commands of the active child added to a main menu of the same name, to take out again.
    QList<std::pair<QPointer<QMenu>, QList<QPointer<QAction>>>> m_joinedActions;
    QSystemTrayIcon *m_tray = nullptr;
    QTimer m_updateTimer;
    CommandSet m_commands;
    bool m_quitting = false;
    std::optional<std::pair<ConnectionParams, QString>> m_startLogon;
};
