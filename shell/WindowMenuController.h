#pragma once

#include "ProjectWindows.h"

#include <QList>
#include <QObject>

class QAction;
class QMenu;
class QWidget;

// The Window menu's commands: arranging and switching the project windows,
// closing them all, and the numbered list of open windows.
class WindowMenuController : public QObject
{
    Q_OBJECT
public:
    // owner: the window whose menu shows the actions and whose shortcuts they are.
    WindowMenuController(QWidget *owner, ProjectWindows windows);

    // The menu's commands in groups, a separator between two groups.
    QList<QList<QAction *>> MenuGroups() const;
    // Puts the numbered list of project windows at the end of menu, made
    // afresh each time the menu opens.
    void ListWindowsIn(QMenu *menu);

private:
    void cascade();
    void tile();
    void nextWindow();
    void previousWindow();
    // Closes every project window after the same questions as closing the
    // main window asks; when a save fails, every window stays open.
    void closeAll();
    // The arranging and switching commands need a project window.
    void followActiveProject();
    void fillWindowList();

    ProjectWindows m_windows;
    QAction *m_cascade = nullptr;
    QAction *m_tile = nullptr;
    QAction *m_nextWindow = nullptr;
    QAction *m_previousWindow = nullptr;
    QAction *m_closeAll = nullptr;
    QMenu *m_menu = nullptr;
    QList<QAction *> m_windowListItems;
};
