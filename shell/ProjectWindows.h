#pragma once

#include <QString>
#include <functional>

class MdiClient;
class QMdiSubWindow;
class TFormProjectProperties;

// What the main window's controllers may ask of it about its project windows.
// The main window fills it in; the controllers never reach for the main window itself.
struct ProjectWindows
{
    // The MDI area holding the project windows.
    MdiClient *Area = nullptr;
    // Save's command on the active project window (a project never saved goes to Save As).
    std::function<void()> SaveActive;
    // The file opened in a new window, the message naming the file when it cannot be; true when opened.
    std::function<bool(const QString &fileName)> OpenInNewWindow;

    // The active project window, or null when none is open.
    TFormProjectProperties *Active() const;
    // The window that has fileName open (the same file by its canonical path),
    // and its frame in frame when asked; null when none has.
    TFormProjectProperties *WindowOf(const QString &fileName, QMdiSubWindow **frame = nullptr) const;
};
