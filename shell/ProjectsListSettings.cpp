/*
 * Loads and saves the global ProjectsListSettings object's folders and shown flag under the
 * current user's registry key. Load resets to no folders and not shown, then takes the stored
 * values and keeps copies in m_storedFolders and m_storedShown. Save compares against those
 * copies, so it writes only values that changed or that have gone from the key. m_fromStore
 * records whether the key was read or written.
 */
#include "ProjectsListSettings.h"

#include "Registry.h"

TProjectsListSettings ProjectsListSettings;

void TProjectsListSettings::Load()
{
    using namespace ProjectsListKeys;
    Folders.clear();
    Shown = false;
    m_fromStore = false;
    try {
        Registry registry(RegRoot::CurrentUser, Registry::Access::Read);
        if (!registry.OpenKey(QLatin1String(Key), false))
            return;
        QStringList folders;
        if (registry.ValueExists(QLatin1String(ProjectsListKeys::Folders)))
            folders = registry.ReadMultiString(QLatin1String(ProjectsListKeys::Folders));
        const bool shown = registry.ValueExists(QLatin1String(ProjectsListKeys::Shown))
                           && registry.ReadBool(QLatin1String(ProjectsListKeys::Shown));
        registry.CloseKey();
        // Empty entries and repeats are dropped before the stored copy is kept, so Save compares
        // against the cleaned list and does not rewrite the key just to clean it.
        folders.removeAll(QString());
        folders.removeDuplicates();
        Folders = m_storedFolders = folders;
        Shown = m_storedShown = shown;
        m_fromStore = true;
    } catch (...) {
        Folders.clear();  // a damaged key is no list
        Shown = false;
    }
}

void TProjectsListSettings::Save()
{
    using namespace ProjectsListKeys;
    // A run that never had the list and found no key leaves the store alone.
    if (!m_fromStore && Folders.isEmpty() && !Shown)
        return;
    if (m_fromStore && Folders == m_storedFolders && Shown == m_storedShown)
        return;
    Registry registry(RegRoot::CurrentUser, Registry::Access::Full);
    if (!registry.OpenKey(QLatin1String(Key), true))
        return;
    // A value is written when the key was never read, when it changed, or when it has been removed
    // from the key since it was read.
    if (!m_fromStore || Folders != m_storedFolders || !registry.ValueExists(QLatin1String(ProjectsListKeys::Folders))) {
        registry.WriteMultiString(QLatin1String(ProjectsListKeys::Folders), Folders);
        m_storedFolders = Folders;
    }
    if (!m_fromStore || Shown != m_storedShown || !registry.ValueExists(QLatin1String(ProjectsListKeys::Shown))) {
        registry.WriteBool(QLatin1String(ProjectsListKeys::Shown), Shown);
        m_storedShown = Shown;
    }
    registry.CloseKey();
    m_fromStore = true;
}
