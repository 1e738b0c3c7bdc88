#pragma once

#include "ProjectScan.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>

class ProjectTableModel;
class QFileSystemWatcher;
namespace Aside {
class Pool;
}

// What the projects list shows, without the list: every License Project in
// the folders added and their subfolders, one row each in Model(), with the
// latest expiry of the licences issued from it. The folders are read off the
// GUI thread and followed: a folder that changes is read again on its own, a
// moment after its last change, and a file written in place is read again too.
class ProjectIndex : public QObject
{
    Q_OBJECT
public:
    // How long the index waits after a folder's last change before reading it again.
    static constexpr int kSettleMilliseconds = 200;

    // keyFolder: where the keys and the history of issued licences are
    // (empty: KeyStore's default folder).
    explicit ProjectIndex(QObject *parent = nullptr, const QString &keyFolder = QString());
    ~ProjectIndex() override;  // stops the readings under way and waits for them

    ProjectTableModel *Model() const { return m_model; }
    const QStringList &Folders() const { return m_folders; }
    // Lists folder and its subfolders, and follows them; false when it is listed already.
    bool AddFolder(const QString &folder);
    // Takes folder off the list with its rows; false when it was not listed.
    bool RemoveFolder(const QString &folder);
    // The folder of the list that file is in or below; empty when none.
    QString RootOf(const QString &file) const;
    // True while a folder is read.
    bool IsReading() const;
    // Reads the history of issued licences again, for the rows' latest expiry:
    // "Never", a date, or empty; only lines whose signatures verify count.
    void ReloadHistory();

    // Writes the model's rows (in that order) to fileName as CSV, rows that
    // could not be read left out. The number of rows written; throws
    // Exception naming the file when it cannot be written.
    int ExportCsv(const QString &fileName, const QList<int> &rows) const;

    // The folders and files followed for changes.
    QStringList WatchedFolders() const;
    QStringList WatchedFiles() const;

signals:
    void FoldersChanged(const QStringList &folders);
    // The first listing of added folders started or ended.
    void ListingChanged(bool listing);
    // The history was read again and the rows' expiry follows it.
    void HistoryReloaded();

private:
    // What a folder read again holds; applied in the index's thread.
    struct FolderState
    {
        QString Folder;
        bool Gone = false;        // a subfolder that no longer exists
        ProjectScan::Batch Rows;  // its own projects, and those of new subfolders
        QStringList Subfolders;   // directly below it
        QStringList NewFolders;   // new subfolders and every folder below them
    };
    static QList<FolderState> readFolders(const QStringList &folders, const QSet<QString> &known,
                                          const QStringList &roots, const std::atomic_bool *stop);
    void rowsFound(const QList<ProjectEntry> &rows);
    void scanFinished();
    void watchNewRoots();
    void folderChanged(const QString &folder);
    void readChangedFolders();
    void applyFolder(const FolderState &state);
    void removeRowsUnder(const QString &folder);
    void watch(const QStringList &folders);
    void watchFiles(const QList<ProjectEntry> &rows);
    void unwatchFiles(const QStringList &files);
    QFileSystemWatcher *watcher();
    void applyExpiry(ProjectEntry &entry) const;

    QString m_keyFolder;
    ProjectTableModel *m_model;
    ProjectScan *m_scan;
    Aside::Pool *m_pool;
    QFileSystemWatcher *m_watcher = nullptr;
    QSet<QString> m_watchedFiles;  // as given to m_watcher, which is slow to ask
    QTimer m_debounce;
    QSet<QString> m_changed;
    bool m_reading = false;  // a changed folder is being read again
    bool m_listing = false;  // as ListingChanged last said
    QStringList m_folders;
    QStringList m_scanning;  // roots whose listing is under way
    QStringList m_toWatch;   // roots listed or being listed, not yet followed
    QHash<QString, QString> m_expiry;  // project id -> latest expiry as shown
    std::shared_ptr<std::atomic_bool> m_stop;
};
