#pragma once

#include "ProjectWindows.h"

#include <QObject>
#include <QStringList>

class LicenseController;
class ProjectsDock;
class QAction;
class QMainWindow;
class TFormProjectProperties;
class TProjectsListSettings;

// The Projects list's commands: showing it (the dock is made on its first
// showing, so a start without it makes nothing of it), opening its rows, and
// issuing licences for several of its projects at once.
class ProjectsListController : public QObject
{
    Q_OBJECT
public:
    // frame: the window the dock goes into; settings: the list's folders and
    // whether it was shown; licenses: the keys and the issuer the list's
    // licences are made with.
    ProjectsListController(QMainWindow *frame, ProjectWindows windows, TProjectsListSettings &settings,
                           LicenseController &licenses);
    ~ProjectsListController() override;

    // Window, Projects List: shows or hides the list.
    QAction *ToggleAction() const { return m_toggle; }
    void ShowProjectsList(bool show);
    // The dock, or null while it was never shown.
    ProjectsDock *ProjectsList() const { return m_dock; }
    // The window that has fileName open (the same file by its canonical path)
    // brought to the front, else the file opened in a new window; null when it could not be opened.
    TFormProjectProperties *OpenOrActivateProject(const QString &fileName);
    // Issues a licence from each project file with one set of terms and one
    // passphrase, and reports on each file.
    void IssueLicensesFor(const QStringList &files);

private:
    QMainWindow *m_frame;
    ProjectWindows m_windows;
    TProjectsListSettings &m_settings;
    LicenseController &m_licenses;
    QAction *m_toggle = nullptr;
    ProjectsDock *m_dock = nullptr;
};
