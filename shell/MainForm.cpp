#include "MainForm.h"

#include "AboutDlg.h"
#include "Application.h"
#include "DateTimeToStr.h"
#include "Fonts.h"
#include "LicenseController.h"
#include "MdiClient.h"
#include "OptionsDlg.h"
#include "Pictures.h"
#include "Options.h"
#include "Files.h"
#include "ProjectsListController.h"
#include "ProjectsListSettings.h"
#include "RecentProjects.h"
#include "StatusPanel.h"
#include "WindowFrame.h"
#include "WindowMenuController.h"
#include "ProjectDefinition.h"

#include <QAction>
#include <QApplication>
#include <QSessionManager>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

namespace {
// Restored bounds, frame included.
const QRect kRestoredBounds(433, 222, 513, 342);
}

TStartupRequest StartupRequest = srNone;
bool FirstShow = true;
QStringList StartupFiles;
TFormMain *FormMain = nullptr;

namespace {
// Our own pictures, not the desktop theme's: looking a name up in the icon
// themes costs a fifth of the start-up, and the pictures should look the same everywhere.
QIcon picture(const char *name)
{
    return Pictures::Icon(QLatin1String(name));
}

void onTriggered(QAction *action, TFormMain *form, void (TFormMain::*handler)())
{
    QObject::connect(action, &QAction::triggered, form, Application::Guarded(form, handler));
}
}

TFormMain::TFormMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Brimvale License Manager"));
    setWindowIcon(picture("app"));
    // Until the window manager has framed the window its frame is not known:
    // the client area takes the bounds, and keepRestoredBounds() takes the
    // frame off once it is there.
    setGeometry(kRestoredBounds);
    setContextMenuPolicy(Qt::NoContextMenu);
    // The window on the display is made now, while the font thread is still
    // filling the font database: making it needs no font, and the menus, tool
    // bar and status bar after this wait for the fonts. Showing the window
    // then only maps it. BRIMVALE_LATE_WINDOW=1 leaves it to the first show.
    if (qEnvironmentVariableIntValue("BRIMVALE_LATE_WINDOW") != 1)
        winId();

    MdiArea = new MdiClient(this);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    setCentralWidget(MdiArea);

    createActions();
    createMenus();
    createToolBar();
    createStatusBar();
    createTimers();
    setUpTips();
    OpenDialog1.Filter = QStringLiteral("License Projects (*.lpj)|*.lpj|Any File (*.*)|*.*");
    SaveDialog1.Filter = QStringLiteral("Any File (*.*)|*.*");
    SaveDialog1.DefaultExt = QStringLiteral("ini");
    followActiveProjectWindow();
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        const bool mayAsk = manager.allowsInteraction();
        const bool stay = !CommitData(mayAsk);
        if (mayAsk) {
            if (stay)
                manager.cancel();
            manager.release();
        }
    });

    Application::Guard([this] { FormCreate(); });
}

TFormMain::~TFormMain()
{
    Application::Guard([this] { FormDestroy(); });
    // Before the base class takes the dock down, which no choice of the user's is.
    delete m_projectsList;
    m_projectsList = nullptr;
    delete m_windowMenu;
    m_windowMenu = nullptr;
    // Unlocked keys are wiped here at the latest.
    delete m_licenses;
    m_licenses = nullptr;
    if (FormMain == this)
        FormMain = nullptr;
}

void TFormMain::createActions()
{
    auto make = [this](const char *name, const QString &text, const QKeySequence &shortcut = {}) {
        auto *action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        // Shortcuts work for the whole frame, MDI children included.
        action->setShortcutContext(Qt::WindowShortcut);
        return action;
    };
    // Where a menu item shows the command, the item's caption and shortcut are the action's.
    ActionNew = make("ActionNew", QStringLiteral("New License Project  ... "), QKeySequence(Qt::CTRL | Qt::Key_N));
    ActionOpen = make("ActionOpen", QStringLiteral("&Open License Project..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    ActionOpenLast = make("ActionOpenLast", QStringLiteral("Open last Project saved"));
    ActionSaveProject = make("ActionSaveProject", QStringLiteral("Save License Project"), QKeySequence(Qt::CTRL | Qt::Key_S));
    ActionSaveProject->setEnabled(false);
    ActionSaveProjectAs = make("ActionSaveProjectAs", QStringLiteral("Save License Project As..."));
    ActionOptions = make("ActionOptions", QStringLiteral("Options..."));
    ActionHelp = make("ActionHelp", QStringLiteral("&Contents"), QKeySequence(Qt::Key_F1));
    ActionTips = make("ActionTips", QStringLiteral("Tips..."));
    Exit2 = make("Exit2", QStringLiteral("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_X));
    About1 = make("About1", QStringLiteral("&About..."));

    onTriggered(ActionNew, this, &TFormMain::ActionNewExecute);
    onTriggered(ActionOpen, this, &TFormMain::ActionOpenExecute);
    onTriggered(ActionOpenLast, this, &TFormMain::ActionOpenLastExecute);
    onTriggered(ActionSaveProject, this, &TFormMain::ActionSaveProjectExecute);
    onTriggered(ActionSaveProjectAs, this, &TFormMain::ActionSaveProjectAsExecute);
    onTriggered(ActionOptions, this, &TFormMain::ActionOptionsExecute);
    onTriggered(ActionTips, this, &TFormMain::ActionTipsExecute);
    onTriggered(ActionHelp, this, &TFormMain::ActionHelpExecute);
    onTriggered(Exit2, this, &TFormMain::Exit2Click);
    onTriggered(About1, this, &TFormMain::About1Click);
    createControllers();
}

void TFormMain::createControllers()
{
    ProjectWindows windows;
    windows.Area = MdiArea;
    windows.SaveActive = [this] { ActionSaveProjectExecute(); };
    windows.OpenInNewWindow = [this](const QString &fileName) {
        return OpenProjectInNewWindow(fileName, FailureText::NamingTheFile);
    };
    m_licenses = new LicenseController(this, windows);
    m_projectsList = new ProjectsListController(this, windows, ProjectsListSettings, *m_licenses);
    m_windowMenu = new WindowMenuController(this, windows);
}

void TFormMain::createMenus()
{
    File2 = menuBar()->addMenu(QStringLiteral("&File"));
    File2->setObjectName(QStringLiteral("File2"));
    File2->addAction(ActionNew);
    File2->addAction(ActionOpen);
    File2->addSeparator()->setObjectName(QStringLiteral("N1"));
    File2->addAction(ActionSaveProject);
    File2->addAction(ActionSaveProjectAs);
    File2->addSeparator()->setObjectName(QStringLiteral("N2"));
    File2->addAction(ActionOptions);
    File2->addSeparator()->setObjectName(QStringLiteral("N6"));
    createRecentProjectItems();
    File2->addAction(Exit2);

    // The usual MDI key for closing the active project window; the Window menu
    // has the keys for cycling through them.
    auto *closeChild = new QAction(this);
    closeChild->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    closeChild->setShortcutContext(Qt::WindowShortcut);
    connect(closeChild, &QAction::triggered, MdiArea, &MdiClient::closeActiveSubWindow);
    addAction(closeChild);
    // F10 takes the keyboard to the menu bar, as on the desktops our users come from.
    auto *menuKey = new QAction(this);
    menuKey->setObjectName(QStringLiteral("MenuBarKey"));
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    menuKey->setShortcutContext(Qt::WindowShortcut);
    connect(menuKey, &QAction::triggered, this, [this] { menuBar()->setActiveAction(File2->menuAction()); });
    addAction(menuKey);

    // A controller's groups of commands, with the separators between them named.
    const auto place = [](QMenu *menu, const QList<QList<QAction *>> &groups, const QStringList &separators) {
        for (int i = 0; i < groups.size(); ++i) {
            if (i > 0)
                menu->addSeparator()->setObjectName(separators.value(i - 1));
            menu->addActions(groups[i]);
        }
    };
    Licenses1 = menuBar()->addMenu(QStringLiteral("&Licenses"));
    Licenses1->setObjectName(QStringLiteral("Licenses1"));
    place(Licenses1, m_licenses->MenuGroups(), {QStringLiteral("N8"), QStringLiteral("N9")});

    Window1 = menuBar()->addMenu(QStringLiteral("&Window"));
    Window1->setObjectName(QStringLiteral("Window1"));
    place(Window1, m_windowMenu->MenuGroups(), {QStringLiteral("N10"), QStringLiteral("N11")});
    Window1->addSeparator()->setObjectName(QStringLiteral("N12"));
    Window1->addAction(m_projectsList->ToggleAction());
    // The numbered list goes below, made afresh each time the menu opens.
    m_windowMenu->ListWindowsIn(Window1);

    Help1 = menuBar()->addMenu(QStringLiteral("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    Help1->addAction(ActionHelp);
    Help1->addAction(ActionTips);
    Help1->addSeparator()->setObjectName(QStringLiteral("N4"));
    Help1->addAction(About1);
}

void TFormMain::createRecentProjectItems()
{
    for (int i = 0; i < TRecentProjects::MaxCount; ++i) {
        QAction *item = File2->addAction(QString());
        item->setObjectName(QStringLiteral("RecentProject%1").arg(i + 1));
        item->setVisible(false);
        connect(item, &QAction::triggered, this,
                [this, item] { Application::Guard([&] { OpenRecentProject(item->data().toString()); }); });
        m_recentItems << item;
    }
    m_recentSeparator = File2->addSeparator();
    m_recentSeparator->setObjectName(QStringLiteral("N7"));
    m_recentSeparator->setVisible(false);
    connect(&RecentProjects, &TRecentProjects::changed, this, &TFormMain::updateRecentProjectItems);
}

void TFormMain::updateRecentProjectItems()
{
    const QStringList &files = RecentProjects.Files();
    for (int i = 0; i < m_recentItems.size(); ++i) {
        QAction *item = m_recentItems[i];
        item->setVisible(i < files.size());
        if (i >= files.size())
            continue;
        QString name = Files::ExtractFileName(files[i]);
        name.replace(QLatin1Char('&'), QLatin1String("&&"));
        item->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(name));
        item->setStatusTip(files[i]);
        item->setData(files[i]);
    }
    m_recentSeparator->setVisible(!files.isEmpty());
}

void TFormMain::createToolBar()
{
    // The title is what a screen reader announces for the bar.
    ToolBar1 = addToolBar(QStringLiteral("Tool Bar"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setFixedHeight(45);
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar1->toggleViewAction()->setVisible(false);

    auto button = [this](const char *name, const QIcon &icon, const QString &toolTip, const QString &accessibleName) {
        auto *b = new QToolButton(ToolBar1);
        b->setObjectName(QLatin1String(name));
        b->setIcon(icon);
        b->setIconSize(QSize(32, 32));
        b->setFixedSize(39, 38);
        b->setToolTip(toolTip);
        b->setAccessibleName(accessibleName);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        ToolBar1->addWidget(b);
        return b;
    };
    // A button bound to an action runs it and is enabled with it. It keeps its
    // own tool tip (Options and Help have none), which setDefaultAction would
    // replace with the action's caption.
    auto bind = [](QToolButton *button, QAction *action) {
        button->setEnabled(action->isEnabled());
        connect(action, &QAction::enabledChanged, button, &QToolButton::setEnabled);
        connect(button, &QToolButton::clicked, action, &QAction::trigger);
    };
    ToolButtonNew = button("ToolButtonNew", picture("new"), QStringLiteral("New Project File"),
                           QStringLiteral("New Project File"));
    bind(ToolButtonNew, ActionNew);
    ToolBar1->addSeparator();
    // Not bound: Open's button runs the command but is always enabled.
    ToolButtonOpen = button("ToolButtonOpen", picture("open"), QStringLiteral("Open a Project File"),
                            QStringLiteral("Open a Project File"));
    connect(ToolButtonOpen, &QToolButton::clicked, ActionOpen, &QAction::trigger);
    ToolButtonSave = button("ToolButtonSave", picture("save"), QStringLiteral("Save License Project"),
                            QStringLiteral("Save License Project"));
    bind(ToolButtonSave, ActionSaveProject);
    ToolBar1->addSeparator();
    ToolButtonOptions = button("ToolButtonOptions", picture("options"), QString(), QStringLiteral("Options"));
    bind(ToolButtonOptions, ActionOptions);
    ToolButtonHelp = button("ToolButtonHelp", picture("help"), QString(), QStringLiteral("Help"));
    bind(ToolButtonHelp, ActionHelp);
    ToolBar1->addSeparator();

    const std::pair<QToolButton *, void (TFormMain::*)()> popups[] = {
        {ToolButtonNew, &TFormMain::ToolButtonNewContextPopup},
        {ToolButtonOpen, &TFormMain::ToolButtonOpenContextPopup},
        {ToolButtonSave, &TFormMain::ToolButtonSaveContextPopup},
        {ToolButtonOptions, &TFormMain::ToolButtonOptionsContextPopup},
        {ToolButtonHelp, &TFormMain::ToolButtonHelpContextPopup},
    };
    for (const auto &[button, handler] : popups) {
        connect(button, &QWidget::customContextMenuRequested, this, Application::Guarded(this, handler));
        button->installEventFilter(this);
    }
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    if (m_firstShowPending && watched == windowHandle() && event->type() == QEvent::Expose
        && windowHandle()->isExposed()) {
        m_firstShowPending = false;
        windowHandle()->removeEventFilter(this);
        // Queued behind the expose, which paints the window first.
        QMetaObject::invokeMethod(this, [this] { Application::Guard([this] { FormShow(); }); }, Qt::QueuedConnection);
        return false;
    }
    // A disabled button asks for no context menu of its own; its pop-up text
    // still comes, so that Save can say why it is disabled.
    auto *button = qobject_cast<QToolButton *>(watched);
    if (button && event->type() == QEvent::ContextMenu && !button->isEnabled()) {
        emit button->customContextMenuRequested(static_cast<QContextMenuEvent *>(event)->pos());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFormMain::createStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    StatusPanel0 = new StatusPanel(500, bar);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setAccessibleDescription(QStringLiteral("Current date and time"));
    StatusPanel0->setAnnounced(false);
    StatusPanel1 = new StatusPanel(50, bar);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    bar->addWidget(StatusPanel0);
    bar->addWidget(StatusPanel1);
}

void TFormMain::createTimers()
{
    TipTimer = new QTimer(this);
    TipTimer->setObjectName(QStringLiteral("TipTimer"));
    TipTimer->setInterval(250);
    connect(TipTimer, &QTimer::timeout, this, Application::Guarded(this, &TFormMain::TipTimerTimer));

    TimerStatusNow = new QTimer(this);
    TimerStatusNow->setObjectName(QStringLiteral("TimerStatusNow"));
    TimerStatusNow->setInterval(1000);
    connect(TimerStatusNow, &QTimer::timeout, this, Application::Guarded(this, &TFormMain::TimerStatusNowTimer));
    TimerStatusNow->start();
}

void TFormMain::setUpTips()
{
    KELTipDlg1.DlgCaption = QStringLiteral("Brimvale License Manager Tips");
    KELTipDlg1.TipTitle = QStringLiteral("Did you know...");
    KELTipDlg1.SetTitleFont(Fonts::DialogFont());
    KELTipDlg1.SetTipFont(Fonts::DialogFont());
    KELTipDlg1.RegistryKey = QStringLiteral("\\Software\\Brimvale\\LicenseManager\\Tips");
    KELTipDlg1.PanelColor = palette().color(QPalette::Base);
    KELTipDlg1.CRLFSubstitute = QStringLiteral("nl;");
    KELTipDlg1.Position = posScreenCenter;
    KELTipDlg1.SetTipValues({
        QStringLiteral("Check out the example programs provided with Brimvale for simple templates to get you started."),
        QStringLiteral("Right-click on any tab in the License File Properties Dialog for pop-up help specific to that tab or area."),
        QStringLiteral("NEVER deploy License Project Files (.lpj) to your customers."),
    });
}

void TFormMain::followActiveProjectWindow()
{
    const auto update = [this] {
        Application::Guard([this] {
            ActionSaveProjectUpdate();
            ActionSaveProjectAsUpdate();
        });
    };
    connect(MdiArea, &MdiClient::subWindowActivated, this, update);
    update();
}

void TFormMain::FormCreate()
{
    try {
        Options.Load();
    } catch (...) {
        // The settings fall back to their defaults; a start never fails on them.
    }
    RecentProjects.Load();
    ProjectsListSettings.Load();
    if (ProjectsListSettings.Shown)
        m_projectsList->ShowProjectsList(true);
    // The welcome dialog is made only when it will be shown: a start without it
    // should cost no more than the main window itself. Files named on the
    // command line are this start's request: no welcome then.
    if (Options.ShowProjectDefinitionDialog && StartupFiles.isEmpty()) {
        const auto welcome = std::make_unique<TProjectDefinitionDlg>();
        RunWelcomeStep(*welcome);
    }
}

void TFormMain::FormShow()
{
    if (!FirstShow)
        return;
    struct ClearFirstShow {
        ~ClearFirstShow() { FirstShow = false; }
    } clearFirstShow;

    for (const QString &file : std::as_const(StartupFiles))
        OpenProjectInNewWindow(file, FailureText::NamingTheFile);
    switch (StartupRequest) {
    case srNewProject:
        ActionNewExecute();
        break;
    case srOpenProject:
        ActionOpenExecute();
        break;
    case srOpenLastProject:
        ActionOpenLastExecute();
        break;
    case srNone:
        break;
    }

    if (Options.ShowTips)
        TipTimer->start();
}

bool TFormMain::CommitData(bool mayAsk)
{
    bool mayEnd = !mayAsk;
    if (mayAsk)
        Application::Guard([&] { mayEnd = FormClose(); });
    Application::Guard([] { RecentProjects.Save(); });
    Application::Guard([] { ProjectsListSettings.Save(); });
    Application::Guard([] { Options.Save(); });
    return mayEnd;
}

void TFormMain::FormActivate() { Application::BringToFront(); }

void TFormMain::FormDestroy()
{
    Application::Guard([] { RecentProjects.Save(); });
    Application::Guard([] { ProjectsListSettings.Save(); });
    Options.Save();
}

void TFormMain::TimerStatusNowTimer()
{
    static ClockText clock(QLocale::system());
    StatusPanel0->setText(QStringLiteral("Your Systems Current Date And Time: ") + clock.Now());
}

void TFormMain::ActionOptionsExecute()
{
    FormOptions->OptionsToControls();
    if (FormOptions->exec() == QDialog::Accepted)
        FormOptions->ControlsToOptions();
}

// Exit asks about changed projects as closing the main window does: one
// key press must not throw away unsaved work.
void TFormMain::Exit2Click()
{
    if (FormClose())
        Application::Terminate();
}

void TFormMain::About1Click() { FormAbout->exec(); }

void TFormMain::TipTimerTimer()
{
    // Ticks go on arriving while the dialog's own loop runs.
    TipTimer->stop();
    showTips();
}

void TFormMain::ActionTipsExecute() { showTips(); }

void TFormMain::showTips()
{
    // The check box shows the setting as it is now, which the options dialog
    // may have changed since the dialog was last closed.
    KELTipDlg1.ShowAtStartup = Options.ShowTips;
    Options.ShowTips = KELTipDlg1.Execute();
}

void TFormMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!FirstShow) {
        Application::Guard([this] { FormShow(); });
        return;
    }
    // The start-up request waits until the window is on the screen, so that
    // the dialogs it opens come up over the main window, not over an empty desktop.
    if (!m_firstShowPending && windowHandle()) {
        m_firstShowPending = true;
        windowHandle()->installEventFilter(this);
    }
}

bool TFormMain::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    keepRestoredBounds(event);
    return handled;
}

void TFormMain::keepRestoredBounds(QEvent *event)
{
    if (m_restoredBoundsTries <= 0)
        return;
    const QEvent::Type type = event->type();
    if (type != QEvent::Move && type != QEvent::Resize && type != QEvent::WindowStateChange
        && type != WindowFrame::FrameChanged())
        return;
    QWindow *window = windowHandle();
    // Maximized (as it opens), minimized or full screen, the window has no
    // restored bounds on the screen; not yet framed, its frame is not known.
    if (!window || !isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        || WindowFrame::Extents(window).isNull())
        return;
    // Once it stands there the window manager keeps those bounds for it, and
    // a window the user has moved is the user's.
    if (WindowFrame::PlaceOuter(this, kRestoredBounds))
        --m_restoredBoundsTries;
    else
        m_restoredBoundsTries = 0;
}

void TFormMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Application::Guard([this] { FormActivate(); });
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    bool mayClose = false;
    Application::Guard([&] { mayClose = FormClose(); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    event->accept();
    Application::Terminate();
}
