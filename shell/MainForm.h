#pragma once

#include "FileDialogs.h"
#include "HtmlHelp.h"
#include "KELTDlg.h"
#include "ProjectDefinition.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>

class IssueLicenseDialog;
class KeyRing;
class LicenseIssuer;
class MdiClient;
class ProjectsDock;
class QMenu;
class QSessionManager;
class QTimer;
class QToolBar;
class QToolButton;
class StatusPanel;
class TFormProjectProperties;
class UnlockedKey;

extern TStartupRequest StartupRequest;
// Set until the end of the main window's first showing.
extern bool FirstShow;
// Projects named on the command line: the first showing opens them, and the
// welcome dialog is not shown for that start.
extern QStringList StartupFiles;

// The MDI frame: menu, tool bar, actions, status-bar clock and the two file
// dialogs; every License Project window opens inside it.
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

    // The Licenses menu (MainFormLicenseCommands.cpp).
    void ActionNewKeyExecute();
    void ActionImportKeyExecute();
    void ActionExportKeyExecute();
    void ActionExportPublicKeyExecute();
    void ActionChangePassphraseExecute();
    void ActionLockKeysExecute();
    void ActionIssueLicenseExecute();
    void ActionIssuedLicensesExecute();
    void ActionVerifyLicenseExecute();
    void ActionExportKitExecute();
    // Issue License and Issued Licenses follow the active project window.
    void ActionLicensesUpdate();
    // The signing keys of this run, made on the first licence command.
    KeyRing &Keys();

    // The Window menu (MainFormWindowCommands.cpp).
    void ActionCascadeExecute();
    void ActionTileExecute();
    void ActionNextWindowExecute();
    void ActionPreviousWindowExecute();
    // Closes every project window after the same questions as closing the
    // main window asks; when a save fails, every window stays open.
    void ActionCloseAllExecute();
    // The arranging and switching commands need a project window.
    void ActionWindowUpdate();
    // The Projects list (MainFormProjectsList.cpp). The dock is made on its
    // first showing: a start without it makes nothing of it.
    void ShowProjectsList(bool show);
    // The window that has fileName open (the same file by its canonical path)
    // brought to the front, else the file opened in a new window; null when it could not be opened.
    TFormProjectProperties *OpenOrActivateProject(const QString &fileName);
    // Issues a licence from each project file with one set of terms and one
    // passphrase, and reports on each file.
    void IssueLicensesFor(const QStringList &files);
    // The dock, or null while it was never shown.
    ProjectsDock *ProjectsList() const { return m_projectsDock; }
    // Issues every licence of the windows (the Issue License dialog, the
    // Projects list's Issue Licenses); its Issued signal refreshes the list.
    LicenseIssuer &Issuer();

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
    QAction *ActionNewKey = nullptr;
    QAction *ActionImportKey = nullptr;
    QAction *ActionExportKey = nullptr;
    QAction *ActionExportPublicKey = nullptr;
    QAction *ActionChangePassphrase = nullptr;
    QAction *ActionLockKeys = nullptr;
    QAction *ActionIssueLicense = nullptr;
    QAction *ActionIssuedLicenses = nullptr;
    QAction *ActionVerifyLicense = nullptr;
    QAction *ActionExportKit = nullptr;
    QAction *ActionProjectsList = nullptr;
    QMenu *File2 = nullptr;
    QMenu *Licenses1 = nullptr;
    QAction *ActionCascade = nullptr;
    QAction *ActionTile = nullptr;
    QAction *ActionNextWindow = nullptr;
    QAction *ActionPreviousWindow = nullptr;
    QAction *ActionCloseAll = nullptr;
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
    void createLicenseActions();
    void createWindowActions();
    void createWindowMenu();
    // The Window menu's numbered list of project windows, made as it opens.
    void fillWindowList();
    void createProjectsListAction();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void createTimers();
    void createRecentProjectItems();
    void updateRecentProjectItems();
    void setUpTips();
    // The Save commands' enabled state follows the active project window.
    void followActiveProjectWindow();
    // The key a command works on: the only one, or the user's choice; empty
    // when there is none (the user is told) or the user cancelled.
    QString chooseKey(const QString &purpose);
    // The names of the signing keys; none when there are none (the user is told).
    QStringList signingKeyNames();
    // Runs the issue dialog and unlocks the key it names, which is proposed
    // again next time; null when the user stopped.
    const UnlockedKey *askTermsAndUnlock(IssueLicenseDialog &dialog);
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
    QList<QAction *> m_windowListItems;
    std::unique_ptr<KeyRing> m_keyRing;
    // The key last used to issue, proposed again in this run.
    QString m_lastIssueKey;
    ProjectsDock *m_projectsDock = nullptr;
    LicenseIssuer *m_issuer = nullptr;
};

extern TFormMain *FormMain;
