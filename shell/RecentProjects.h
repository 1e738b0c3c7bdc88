#pragma once

#include <QObject>
#include <QStringList>

// The projects opened or saved last, newest first, as the File menu lists
// them. Kept in the settings store under its own key, read when the program
// starts and written when it ends, as the options are.
class TRecentProjects : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxCount = 8;

    const QStringList &Files() const { return m_files; }
    // Puts fileName first, once.
    void Add(const QString &fileName);
    void Remove(const QString &fileName);
    void Clear();

    // Reads the list; a missing or damaged key gives an empty list. Never throws.
    void Load();
    // Writes the list when this run changed it. A failure while writing is thrown.
    void Save();

signals:
    void changed();

private:
    void set(const QStringList &files);

    QStringList m_files;
    bool m_changed = false;
};

extern TRecentProjects RecentProjects;

namespace RecentProjectsKeys {
inline const char *const Key = "Software\\Brimvale\\LicenseManager\\Recent";
inline const char *const Files = "Files";
}
