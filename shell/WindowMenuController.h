#pragma once

#include "ProjectWindows.h"

#include <QList>
#include <QObject>

class QAction;
class QMenu;
class TFormProjectProperties;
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
    // Closes every project window after one question about the changed
    // projects (none when the options say not to ask): Save All, Discard All
    // or Cancel. When a save fails or is cancelled, every window stays open.
    void closeAll();
    enum class Answer { SaveAll, DiscardAll, Cancel };
    Answer askAboutChanged(const QList<TFormProjectProperties *> &changed);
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
