#pragma once

#include "ProjectScan.h"

#include <QDockWidget>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class ProjectFilterModel;
class ProjectTableModel;
class QAction;
class QFileSystemWatcher;
class QLineEdit;
class QProgressBar;
class QTableView;
class QThread;

// The projects list: every License Project in the folders the user added and
// their subfolders, one row each, searched as the user types. The folders are
// read off the GUI thread, and the list follows them: a folder that changes
// is read again on its own, a moment after its last change.
class ProjectsDock : public QDockWidget
{
    Q_OBJECT
public:
    explicit ProjectsDock(QWidget *parent);
    ~ProjectsDock() override;  // stops the readings under way

    const QStringList &Folders() const { return m_folders; }
    // Lists folder and its subfolders, and follows them; a folder listed already is left as it is.
    void AddFolder(const QString &folder);
    void RemoveFolder(const QString &folder);
    // The files of the selected rows in the order shown, folders that could not be listed left out.
    QStringList SelectedFiles() const;
    // True while a folder is read.
    bool IsReading() const;
    // Reads the history of issued licences again, for the Latest Expiry column.
    void ReloadHistory();
    // Puts the keyboard in the search field, its text selected.
    void FocusSearch();
    // Writes the selected rows, or every row shown when none is selected, to fileName as CSV.
    // The number of rows written; throws Exception naming the file when it cannot be written.
    int ExportCsv(const QString &fileName) const;

    ProjectTableModel *Model() const { return m_model; }
    // The folders and files followed for changes.
    QStringList WatchedFolders() const;
    QStringList WatchedFiles() const;

signals:
    void OpenRequested(const QStringList &files);
    void IssueRequested(const QStringList &files);
    void FoldersChanged(const QStringList &folders);

private:
    void createActions();
    void addFolderClick();
    void removeFolderClick();
    void openClick();
    void openRow(const QModelIndex &index);
    void issueClick();
    void exportClick();
    void importClick();
    void searchReturn();
    void rowsFound(const QList<ProjectEntry> &rows);
    void scanFinished();
    void watchNewRoots();
    void folderChanged(const QString &folder);
    void readChangedFolders();
    // What a folder read again holds; applied in the GUI thread.
    struct FolderState
    {
        QString Folder;
        bool Gone = false;             // a subfolder that no longer exists
        ProjectScan::Batch Rows;       // its own projects, and those of new subfolders
        QStringList Subfolders;        // directly below it
        QStringList NewFolders;        // new subfolders and every folder below them
    };
    void applyFolder(const FolderState &state);
    void removeRowsUnder(const QString &folder);
    void watch(const QStringList &folders);
    void watchFiles(const QList<ProjectEntry> &rows);
    void unwatchFiles(const QStringList &files);
    QFileSystemWatcher *watcher();
    void applyExpiry(ProjectEntry &entry) const;
    QString rootOf(const QString &file) const;
    // Runs work in a thread of its own; the function it returns runs in this
    // object's thread, unless this object is gone by then.
    void runAside(std::function<std::function<void()>()> work);

    ProjectTableModel *m_model;
    ProjectFilterModel *m_filter;
    QTableView *m_view;
    QLineEdit *m_search;
    QProgressBar *m_progress;
    QAction *m_addFolder, *m_removeFolder, *m_open, *m_issue, *m_export, *m_import;
    ProjectScan *m_scan;
    QFileSystemWatcher *m_watcher = nullptr;
    QSet<QString> m_watchedFiles;  // as given to m_watcher, which is slow to ask
    QTimer m_debounce;
    QSet<QString> m_changed;
    bool m_reading = false;  // a changed folder is being read again
    QStringList m_folders;
    QStringList m_scanning;  // roots whose listing is under way
    QStringList m_toWatch;   // roots listed or being listed, not yet followed
    QHash<QString, QString> m_expiry;  // project id -> latest expiry as shown
    std::shared_ptr<std::atomic_bool> m_stop;
    QList<QThread *> m_threads;
};
