// The Window menu: arranging and switching the project windows, closing them
// all, and the list of open windows.
#include "WindowMenuController.h"

#include "Application.h"
#include "MdiClient.h"
#include "ProjectProperties.h"

#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <tuple>

WindowMenuController::WindowMenuController(QWidget *owner, ProjectWindows windows)
    : QObject(owner), m_windows(std::move(windows))
{
    setObjectName(QStringLiteral("WindowMenuController"));
    const std::tuple<QAction **, const char *, const char *, QKeySequence, void (WindowMenuController::*)()> commands[] = {
        {&m_cascade, "ActionCascade", "&Cascade", {}, &WindowMenuController::cascade},
        {&m_tile, "ActionTile", "&Tile", {}, &WindowMenuController::tile},
        {&m_nextWindow, "ActionNextWindow", "Ne&xt", QKeySequence(Qt::CTRL | Qt::Key_F6), &WindowMenuController::nextWindow},
        {&m_previousWindow, "ActionPreviousWindow", "Pre&vious", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6),
         &WindowMenuController::previousWindow},
        {&m_closeAll, "ActionCloseAll", "Close &All", {}, &WindowMenuController::closeAll},
    };
    for (const auto &[member, name, text, shortcut, handler] : commands) {
        auto *action = new QAction(QString::fromUtf8(text), this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setEnabled(false);
        connect(action, &QAction::triggered, this, Application::Guarded(this, handler));
        *member = action;
    }
    connect(m_windows.Area, &MdiClient::subWindowActivated, this,
            [this] { Application::Guard([this] { followActiveProject(); }); });
    followActiveProject();
}

QList<QList<QAction *>> WindowMenuController::MenuGroups() const
{
    return {{m_cascade, m_tile}, {m_nextWindow, m_previousWindow}, {m_closeAll}};
}

void WindowMenuController::ListWindowsIn(QMenu *menu)
{
    m_menu = menu;
    connect(menu, &QMenu::aboutToShow, this, &WindowMenuController::fillWindowList);
}

void WindowMenuController::fillWindowList()
{
    qDeleteAll(m_windowListItems);
    m_windowListItems.clear();
    const QList<QMdiSubWindow *> frames = m_windows.Area->subWindowList();
    if (frames.isEmpty())
        return;
    m_windowListItems.append(m_menu->addSeparator());
    int number = 0;
    for (QMdiSubWindow *frame : frames) {
        if (frame->isHidden())
            continue;
        ++number;
        const auto *window = qobject_cast<TFormProjectProperties *>(frame->widget());
        QString caption = window ? window->Caption() : frame->windowTitle();
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The first nine are chosen by their digit.
        const QString text = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(caption)
                                         : QStringLiteral("%1 %2").arg(number).arg(caption);
        QAction *item = m_menu->addAction(text);
        item->setCheckable(true);
        item->setChecked(frame == m_windows.Area->activeSubWindow());
        connect(item, &QAction::triggered, this, [this, frame = QPointer<QMdiSubWindow>(frame)] {
            if (frame)
                m_windows.Area->setActiveSubWindow(frame);
        });
        m_windowListItems.append(item);
    }
}

void WindowMenuController::followActiveProject()
{
    const bool any = m_windows.Area->activeSubWindow() != nullptr;
    for (QAction *action : {m_cascade, m_tile, m_nextWindow, m_previousWindow, m_closeAll})
        action->setEnabled(any);
}

void WindowMenuController::cascade() { m_windows.Area->cascadeSubWindows(); }

void WindowMenuController::tile() { m_windows.Area->tileSubWindows(); }

void WindowMenuController::nextWindow() { m_windows.Area->activateNextSubWindow(); }

void WindowMenuController::previousWindow() { m_windows.Area->activatePreviousSubWindow(); }

void WindowMenuController::closeAll()
{
    if (!m_windows.MayCloseAll())
        return;
    // Every question has been asked: a changed project the user chose not to
    // save closes without asking again.
    const QList<QMdiSubWindow *> frames = m_windows.Area->subWindowList();
    for (QMdiSubWindow *frame : frames) {
        if (auto *window = qobject_cast<TFormProjectProperties *>(frame->widget()))
            window->SetDirty(false);
        frame->close();
    }
}
