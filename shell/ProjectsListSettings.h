#pragma once

#include <QStringList>

// The projects list's folders and whether it was shown, kept in the settings
// store under a key of its own beside the options, read when the program
// starts and written when it ends (only what this run changed).
class TProjectsListSettings
{
public:
    QStringList Folders;
    bool Shown = false;

    // Reads the key; a missing or damaged key gives no folders, not shown. Never throws.
    void Load();
    // Writes the values this run changed, or that the store no longer holds.
    // A failure while writing is thrown.
    void Save();

private:
    QStringList m_storedFolders;
    bool m_storedShown = false;
    bool m_fromStore = false;
};

extern TProjectsListSettings ProjectsListSettings;

namespace ProjectsListKeys {
inline const char *const Key = "Software\\Brimvale\\LicenseManager\\ProjectsList";
inline const char *const Folders = "Folders";
inline const char *const Shown = "Shown";
}
