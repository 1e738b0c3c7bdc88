/*
 * Answers questions about the project windows held in Area: which one is active, and which one
 * already has a given file open. Both look at each MDI frame's widget and skip frames that hold
 * something other than a TFormProjectProperties.
 */
#include "ProjectWindows.h"

#include "MdiClient.h"
#include "ProjectProperties.h"

#include <QFileInfo>
#include <QMdiSubWindow>

namespace {
// An existing file compares by its canonical path, so links and relative names meet; a file with
// no canonical path falls back to its absolute path.
QString canonical(const QString &fileName)
{
    const QString path = QFileInfo(fileName).canonicalFilePath();
    return path.isEmpty() ? QFileInfo(fileName).absoluteFilePath() : path;
}
}

TFormProjectProperties *ProjectWindows::Active() const
{
    QMdiSubWindow *frame = Area->activeSubWindow();
    return frame ? qobject_cast<TFormProjectProperties *>(frame->widget()) : nullptr;
}

TFormProjectProperties *ProjectWindows::WindowOf(const QString &fileName, QMdiSubWindow **frame) const
{
    const QString wanted = canonical(fileName);
    for (QMdiSubWindow *f : Area->subWindowList()) {
        auto *window = qobject_cast<TFormProjectProperties *>(f->widget());
        // Windows of never-saved projects have an empty file name and never match; the first match
        // in the area's list is returned.
        if (window && !window->ProjectFileName().isEmpty() && canonical(window->ProjectFileName()) == wanted) {
            if (frame)
                *frame = f;
            return window;
        }
    }
    return nullptr;
}
