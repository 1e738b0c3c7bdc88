#pragma once

#include "FileDialogs.h"
#include "HtmlHelp.h"
#include "KELTDlg.h"
#include "ProjectDefinition.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>

class LicenseController;
class MdiClient;
class ProjectsListController;
class QMenu;
class QSessionManager;
class QTimer;
class QToolBar;
class QToolButton;
class StatusPanel;
class TFormProjectProperties;
class WindowMenuController;

extern TStartupRequest StartupRequest;
// Set until the end of the main window's first showing.
extern bool FirstShow;
// Projects named on the command line: the first showing opens them, and the
// welcome dialog is not shown for that start.
extern QStringList StartupFiles;

// The MDI frame: menu, tool bar, actions, status-bar clock and the two file
// dialogs; every License Project window opens inside it. The Licenses menu,
// the Projects list and the Window menu have controllers of their own, which
// the frame makes and whose actions it places.
class TFormMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFormMain(QWidget *parent = nullptr);
    ~TFormMain() override;

    FileDialog OpenDialog1{FileDialog::Kind::Open};
    FileDialog SaveDialog1{FileDialog::Kind::Save};

    TKELTipDlg KELTipDlg1;

    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormDestroy();
    void TimerStatusNowTimer();
    void ActionOptionsExecute();
    void Exit2Click();
    void About1Click();
    void TipTimerTimer();

    // Help: the contents or the active page's topic, and the tool buttons' pop-ups.
    void ActionHelpExecute();
    // Fills popup for string textId, hanging from the top centre of control.
    void MakeHelpPopup(HH_POPUP &popup, int textId, QWidget *control);
    // Shows the pop-up text textId at the top centre of control.
    void ShowHelpPopup(int textId, QWidget *control);
    void ToolButtonNewContextPopup();
    void ToolButtonOpenContextPopup();
    void ToolButtonSaveContextPopup();
    void ToolButtonOptionsContextPopup();
    void ToolButtonHelpContextPopup();
    void ActionTipsExecute();

    // Project file commands.
    void ActionNewExecute();
    void ActionOpenExecute();
    void ActionOpenLastExecute();
    void ActionSaveProjectExecute();
    void ActionSaveProjectAsExecute();
    void ActionSaveProjectUpdate();
    void ActionSaveProjectAsUpdate();
    // The prompt for every changed project; true when the main window may close.
    bool FormClose();
    // The desktop session is ending: the same prompt, then the settings are
    // written. False when the user cancelled a save, and the session should stay.
    bool CommitData(bool mayAsk);

    // The Licenses menu's commands, the signing keys of the run and the issuer.
    LicenseController &Licenses() const { return *m_licenses; }
    // The Projects list's commands and its dock.
    ProjectsListController &ProjectsListCommands() const { return *m_projectsList; }
    // The Window menu's commands.
    WindowMenuController &WindowMenu() const { return *m_windowMenu; }

    // A new, empty project window, made the active MDI child.
    TFormProjectProperties *CreateProjectWindow();
    // Open's steps after its dialog: a new window, the file loaded into it, or
    // "Open Failed" and the window left empty. True when the file was opened.
    enum class FailureText { Plain, NamingTheFile };
    bool OpenProjectInNewWindow(const QString &fileName, FailureText text = FailureText::Plain);
    // A project from the File menu's recent list; one that cannot be opened leaves the list.
    void OpenRecentProject(const QString &fileName);
    // The active MDI child, or null when no project window is open.
    TFormProjectProperties *ActiveProjectWindow() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // One action per command: the menu item is the action itself, with the
    // item's caption and shortcut, and the tool button runs it and follows
    // its enabled state.
    QAction *ActionNew = nullptr;
    QAction *ActionOpen = nullptr;
    QAction *ActionOpenLast = nullptr;
    QAction *ActionSaveProject = nullptr;
    QAction *ActionSaveProjectAs = nullptr;
    QAction *ActionOptions = nullptr;
    QAction *ActionHelp = nullptr;
    QAction *ActionTips = nullptr;
    QAction *Exit2 = nullptr;
    QAction *About1 = nullptr;
    QMenu *File2 = nullptr;
    QMenu *Licenses1 = nullptr;
    QMenu *Window1 = nullptr;
    QMenu *Help1 = nullptr;

    MdiClient *MdiArea = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QToolButton *ToolButtonNew = nullptr;
    QToolButton *ToolButtonOpen = nullptr;
    QToolButton *ToolButtonSave = nullptr;
    QToolButton *ToolButtonOptions = nullptr;
    QToolButton *ToolButtonHelp = nullptr;
    StatusPanel *StatusPanel0 = nullptr;
    StatusPanel *StatusPanel1 = nullptr;
    QTimer *TipTimer = nullptr;
    QTimer *TimerStatusNow = nullptr;

    void createActions();
    // The controllers, with what they may use of this window.
    void createControllers();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void createTimers();
    void createRecentProjectItems();
    void updateRecentProjectItems();
    void setUpTips();
    // The Save commands' enabled state follows the active project window.
    void followActiveProjectWindow();
    // Runs the tip of the day and keeps the state of its check box.
    void showTips();
    // Where the next project window goes: one step down and right of the last.
    QPoint nextCascadePosition(const QSize &size);

    int m_cascadeIndex = 0;
    // The first showing waits for the window to be exposed on the screen.
    bool m_firstShowPending = false;
    // The restored bounds are the window's outer bounds, frame included; the
    // frame is known once the window manager has put it around the window
    // in its restored state. Tries left to place it so; none once it stands there.
    int m_restoredBoundsTries = 4;
    void keepRestoredBounds(QEvent *event);
    QList<QAction *> m_recentItems;
    QAction *m_recentSeparator = nullptr;
    LicenseController *m_licenses = nullptr;
    ProjectsListController *m_projectsList = nullptr;
    WindowMenuController *m_windowMenu = nullptr;
};

extern TFormMain *FormMain;
