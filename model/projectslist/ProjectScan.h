#pragma once

#include "LicFile.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace Aside {
class Pool;
}

// One row of the projects list: a project file, or a file or folder that
// could not be read, with the reason.
struct ProjectEntry
{
    QString File;          // the path as found, below the folder it was listed from
    TLicFile Project;      // empty when Error is set
    QString Error;         // why the file or folder could not be read; empty when it was
    bool IsFolder = false; // the entry is a folder that could not be listed
    QString LatestExpiry;  // filled by whoever knows the history of issued licences
};

// Lists every License Project (.lpj) in folders and their subfolders.
// Symbolic links to folders are followed, and a folder reached again (a link
// loop, or two links to one folder) is listed once, known by device and
// inode. Nothing waits on a FIFO or a device: they are listed with a reason.
class ProjectScan : public QObject
{
    Q_OBJECT
public:
    using Batch = QList<ProjectEntry>;

    // Lists in the calling thread, handing rows to batch as they are found;
    // stops early when cancel becomes true.
    static void Scan(const QStringList &folders, const std::function<void(const Batch &)> &batch,
                     const std::atomic_bool *cancel = nullptr);
    // Everything at once (for the command line and tests).
    static Batch ScanAll(const QStringList &folders);
    // The projects directly in folder, not in its subfolders, which go to
    // subfolders (links to folders included); a row with the reason when the
    // folder cannot be listed. For reading again just a folder that changed.
    static Batch ReadFolder(const QString &folder, QStringList *subfolders);
    // Every folder below roots, roots included, each reached once; nothing is
    // read but the folders (what a watcher of the folders needs).
    static QStringList Folders(const QStringList &roots, const std::atomic_bool *cancel = nullptr);

    explicit ProjectScan(QObject *parent = nullptr);
    ~ProjectScan() override;  // stops a listing under way and waits for it

    // Lists folders off this thread (Aside); a listing under way is stopped
    // first, and none of its rows arrive after Start returns.
    void Start(const QStringList &folders);
    void Cancel();
    bool IsRunning() const;

signals:
    // Rows in the order found, in batches, in this object's thread.
    void RowsFound(const QList<ProjectEntry> &rows);
    void Finished();

private:
    void rowsReady(int begin, int end);

    Aside::Pool *m_pool;
    QFutureWatcher<Batch> *m_watcher = nullptr;  // of the listing under way
    std::shared_ptr<std::atomic_bool> m_cancel;
};
