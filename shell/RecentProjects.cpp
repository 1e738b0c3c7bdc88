/*
 * Holds the global recent-projects list, newest first and at most MaxCount entries, and stores it
 * under the current user's registry key. Add, Remove and Clear build a new list and pass it to
 * set. set ignores a list equal to the current one; otherwise it marks the list changed and emits
 * changed. Save writes only a changed list, and Load clears the mark.
 */
#include "RecentProjects.h"

#include "Registry.h"

TRecentProjects RecentProjects;

void TRecentProjects::set(const QStringList &files)
{
    if (files == m_files)
        return;
    m_files = files;
    m_changed = true;
    emit changed();
}

void TRecentProjects::Add(const QString &fileName)
{
    QStringList files = m_files;
    // A file that is already listed moves to the front instead of appearing twice. With eight
    // files listed, adding a new one drops the oldest.
    files.removeAll(fileName);
    files.prepend(fileName);
    set(files.mid(0, MaxCount));
}

void TRecentProjects::Remove(const QString &fileName)
{
    QStringList files = m_files;
    files.removeAll(fileName);
    set(files);
}

void TRecentProjects::Clear() { set({}); }

void TRecentProjects::Load()
{
    QStringList files;
    try {
        Registry registry(RegRoot::CurrentUser, Registry::Access::Read);
        if (registry.OpenKey(QLatin1String(RecentProjectsKeys::Key), false)) {
            files = registry.ReadMultiString(QLatin1String(RecentProjectsKeys::Files));
            registry.CloseKey();
        }
    } catch (...) {
        files.clear();  // a damaged list is no list
    }
    files.removeAll(QString());
    files.removeDuplicates();
    m_files = files.mid(0, MaxCount);
    m_changed = false;
    emit changed();
}

void TRecentProjects::Save()
{
    if (!m_changed)
        return;
    Registry registry(RegRoot::CurrentUser, Registry::Access::Full);
    if (!registry.OpenKey(QLatin1String(RecentProjectsKeys::Key), true))
        return;
    registry.WriteMultiString(QLatin1String(RecentProjectsKeys::Files), m_files);
    registry.CloseKey();
    m_changed = false;
}
