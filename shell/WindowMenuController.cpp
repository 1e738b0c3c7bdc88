// The Window menu: arranging and switching the project windows, closing them
// all, and the list of open windows.
#include "WindowMenuController.h"

#include "Application.h"
#include "MdiClient.h"
#include "MessageBoxes.h"
#include "Options.h"
#include "ProjectProperties.h"

#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <tuple>

WindowMenuController::WindowMenuController(QWidget *owner, ProjectWindows windows)
    : QObject(owner), m_windows(std::move(windows))
{
    setObjectName(QStringLiteral("WindowMenuController"));
    // Each row gives the member to fill, the object name, the menu text with its mnemonic, the
    // shortcut (Ctrl+F6 and Ctrl+Shift+F6 for switching) and the handler.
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
        // The shortcuts work only while the owner window is active.
        action->setShortcutContext(Qt::WindowShortcut);
        // The commands start disabled, and followActiveProject below sets them to match the
        // current windows.
        action->setEnabled(false);
        connect(action, &QAction::triggered, this, Application::Guarded(this, handler));
        *member = action;
    }
    // This runs again each time the active sub-window changes, including when the last one closes
    // and none is active.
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
    // Only the items from the last opening are deleted; the command actions above them stay in the
    // menu.
    qDeleteAll(m_windowListItems);
    m_windowListItems.clear();
    const QList<QMdiSubWindow *> frames = m_windows.Area->subWindowList();
    // With no windows open, not even the separator is added.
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
        // Doubling '&' shows a caption's ampersand as itself instead of turning it into a
        // mnemonic.
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The first nine are chosen by their digit.
        const QString text = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(caption)
                                         : QStringLiteral("%1 %2").arg(number).arg(caption);
        QAction *item = m_menu->addAction(text);
        item->setCheckable(true);
        item->setChecked(frame == m_windows.Area->activeSubWindow());
        // The QPointer becomes null if the frame is destroyed, so choosing the item then does
        // nothing.
        connect(item, &QAction::triggered, this, [this, frame = QPointer<QMdiSubWindow>(frame)] {
            if (frame)
                m_windows.Area->setActiveSubWindow(frame);
        });
        m_windowListItems.append(item);
    }
}

void WindowMenuController::followActiveProject()
{
    // All five commands, Close All among them, depend only on whether some sub-window is active.
    const bool any = m_windows.Area->activeSubWindow() != nullptr;
    for (QAction *action : {m_cascade, m_tile, m_nextWindow, m_previousWindow, m_closeAll})
        action->setEnabled(any);
}

void WindowMenuController::cascade() { m_windows.Area->cascadeSubWindows(); }

void WindowMenuController::tile() { m_windows.Area->tileSubWindows(); }

void WindowMenuController::nextWindow() { m_windows.Area->activateNextSubWindow(); }

void WindowMenuController::previousWindow() { m_windows.Area->activatePreviousSubWindow(); }

// One question for all the changed projects, listed by file; Cancel is the
// default, so that a Close All chosen by mistake loses nothing.
WindowMenuController::Answer WindowMenuController::askAboutChanged(const QList<TFormProjectProperties *> &changed)
{
    QStringList names;
    for (const TFormProjectProperties *window : changed)
        names << (window->ProjectFileName().isEmpty() ? QStringLiteral("A new project, not saved yet")
                                                      : QFileInfo(window->ProjectFileName()).fileName());
    QMessageBox box(QMessageBox::Question, Application::Title(),
                    QStringLiteral("These projects have changes that are not saved:\n\n%1\n\n"
                                   "Save them before closing every project window?")
                        .arg(names.join(QLatin1Char('\n'))),
                    QMessageBox::SaveAll | QMessageBox::Discard | QMessageBox::Cancel,
                    qobject_cast<QWidget *>(parent()));
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::SaveAll)->setText(QStringLiteral("&Save All"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("&Discard All"));
    box.setDefaultButton(QMessageBox::Cancel);
    // Enter and Escape both give Cancel.
    box.setEscapeButton(QMessageBox::Cancel);
    MessageBoxes::Dress(box);
    switch (box.exec()) {
    case QMessageBox::SaveAll:
        return Answer::SaveAll;
    case QMessageBox::Discard:
        return Answer::DiscardAll;
    // Any other result, such as closing the box, counts as Cancel.
    default:
        return Answer::Cancel;
    }
}

void WindowMenuController::closeAll()
{
    QList<TFormProjectProperties *> changed;
    // Only project windows whose Dirty flag is set are asked about; other frames are simply closed
    // below.
    for (QMdiSubWindow *frame : m_windows.Area->subWindowList())
        if (auto *window = qobject_cast<TFormProjectProperties *>(frame->widget()); window && window->Dirty())
            changed << window;
    // When PromptDirty is off, no question is asked and the changed projects close without being
    // saved.
    if (!changed.isEmpty() && Options.PromptDirty) {
        const Answer answer = askAboutChanged(changed);
        if (answer == Answer::Cancel)
            return;
        // A save cancelled in its dialog, or one that fails (it throws, and
        // the error is shown), keeps every window open.
        if (answer == Answer::SaveAll)
            for (TFormProjectProperties *window : changed)
                if (!window->Save())
                    return;
    }
    // Every question has been asked: the changes the user chose not to save
    // close without asking again.
    const QList<QMdiSubWindow *> frames = m_windows.Area->subWindowList();
    for (QMdiSubWindow *frame : frames) {
        if (auto *window = qobject_cast<TFormProjectProperties *>(frame->widget()))
            window->SetDirty(false);
        // Frames that hold no project window are closed as they are.
        frame->close();
    }
}
