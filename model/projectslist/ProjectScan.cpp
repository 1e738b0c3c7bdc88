/*
 * Finds .lpj project files below folders using POSIX directory calls, so that links are followed,
 * folders are known by device and inode, and nothing blocks on a FIFO. A Walker holds the state of
 * one walk: the folders already reached, the batch being filled and the callback it is flushed to.
 * Scan, ScanAll, ReadFolder and Folders set up a Walker differently, to list whole trees, a single
 * folder, or folders only. A ProjectScan object runs Scan in its own pool behind a QFutureWatcher,
 * turning each batch the job adds into a RowsFound signal in its own thread.
 */
#include "ProjectScan.h"

#include "Aside.h"
#include "Exception.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPromise>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {
// Rows go out in batches, so the list fills while the folders are read but
// is not redrawn for every row.
constexpr int kBatchRows = 256;
// A batch goes out at 256 rows or once 50 ms have passed since the last flush, whichever comes
// first.
constexpr qint64 kBatchMilliseconds = 50;

bool isProjectName(const QString &name)
{
    // The length check refuses a file named only ".lpj"; "a.LPJ" passes, the case being ignored.
    return name.endsWith(QLatin1String(".lpj"), Qt::CaseInsensitive) && name.size() > 4;
}

struct Walker
{
    // A reference, so the callback must outlive the Walker; each caller keeps it alive for the
    // whole walk.
    const std::function<void(const ProjectScan::Batch &)> &emitBatch;
    const std::atomic_bool *cancel;
    // Device and inode of every folder listed, so a folder reached again through a link is
    // skipped.
    QSet<QPair<quint64, quint64>> seen;
    ProjectScan::Batch batch;
    QElapsedTimer sinceFlush;
    QStringList *visited = nullptr;  // when set: the folders listed, and no project is read

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }

    void add(ProjectEntry entry)
    {
        batch.append(std::move(entry));
        // Time is checked only when a row arrives, so a part-filled batch waits for the next row
        // or the final flush.
        if (batch.size() >= kBatchRows || sinceFlush.elapsed() >= kBatchMilliseconds)
            flush();
    }
    void flush()
    {
        if (!batch.isEmpty())
            emitBatch(batch);
        batch.clear();
        sinceFlush.restart();
    }
    void folderError(const QString &folder, int code)
    {
        ProjectEntry entry;
        entry.File = folder;
        entry.IsFolder = true;
        // The folder becomes a row of its own with the system's reason, so a folder that cannot be
        // read shows in the list.
        entry.Error = QStringLiteral("Cannot list folder \"%1\". %2").arg(folder, qt_error_string(code));
        add(std::move(entry));
    }

    // O_NONBLOCK: a FIFO put where a folder was is refused, not waited on.
    static int openFolder(const QString &folder)
    {
        return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    }

    void walk(const QString &root)
    {
        QStringList pending{root};
        // Cancellation is checked once per folder, and per project inside listFolder.
        while (!pending.isEmpty() && !cancelled()) {
            const QString folder = pending.takeFirst();
            const int fd = openFolder(folder);
            if (fd < 0) {
                folderError(folder, errno);
                continue;
            }
            struct stat st;
            if (::fstat(fd, &st) != 0) {
                folderError(folder, errno);
                ::close(fd);
                continue;
            }
            // The check happens after opening, because only the open folder's fstat gives its
            // identity.
            if (!seen.contains({quint64(st.st_dev), quint64(st.st_ino)})) {
                seen.insert({quint64(st.st_dev), quint64(st.st_ino)});
                if (visited)
                    visited->append(folder);
                QStringList subfolders;
                listFolder(fd, folder, &subfolders);  // closes fd
                // A folder's projects, then its subfolders depth first, each in name
                // order, so the list comes in a stable order.
                pending = subfolders + pending;
            } else {
                ::close(fd);
            }
        }
    }

    void listFolder(int fd, const QString &folder, QStringList *subfolders)
    {
        // On success the DIR takes over fd and closedir closes it; on failure fd is still open and
        // is closed here.
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            folderError(folder, errno);
            ::close(fd);
            return;
        }
        QStringList projects;
        const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        int readErrno = 0;
        for (;;) {
            // errno is cleared first, because readdir returns null both at the end and on an
            // error, and only errno tells them apart.
            errno = 0;
            const dirent *e = ::readdir(dir);
            if (!e) {
                readErrno = errno;
                break;
            }
            const char *name = e->d_name;
            if (!std::strcmp(name, ".") || !std::strcmp(name, ".."))
                continue;
            const QString fileName = QFile::decodeName(name);
            struct stat st;
            // Following links: a link to a folder is listed as that folder.
            const bool known = ::fstatat(::dirfd(dir), name, &st, 0) == 0;
            if (known && S_ISDIR(st.st_mode))
                subfolders->append(prefix + fileName);
            else if (isProjectName(fileName))
                projects.append(prefix + fileName);
        }
        ::closedir(dir);
        // A read error is reported, but what was read before it is still used.
        if (readErrno != 0)
            folderError(folder, readErrno);
        std::sort(subfolders->begin(), subfolders->end());
        std::sort(projects.begin(), projects.end());
        // In folders-only mode the subfolders are all that is wanted, so no project file is
        // opened.
        if (visited)
            return;
        for (const QString &file : std::as_const(projects)) {
            if (cancelled())
                return;
            ProjectEntry entry;
            entry.File = file;
            try {
                // Reads regular files only, without waiting on a FIFO or device.
                entry.Project.LoadFromFile(file);
            } catch (const std::exception &) {
                entry.Project = TLicFile();
                // A file that fails to load becomes a row with an empty project and the reason, so
                // it still shows in the list.
                entry.Error = MessageOf(std::current_exception());
            }
            add(std::move(entry));
        }
    }
};
}

void ProjectScan::Scan(const QStringList &folders, const std::function<void(const Batch &)> &batch,
                       const std::atomic_bool *cancel)
{
    Walker walker{batch, cancel, {}, {}, {}};
    walker.sinceFlush.start();
    for (const QString &folder : folders) {
        if (walker.cancelled())
            return;
        walker.walk(folder);
    }
    // A cancelled walk drops its last partial batch, so no rows follow a cancel from here.
    if (!walker.cancelled())
        walker.flush();
}

ProjectScan::Batch ProjectScan::ScanAll(const QStringList &folders)
{
    Batch all;
    // Every batch is appended to one list, returned once the walk ends.
    Scan(folders, [&all](const Batch &rows) { all += rows; });
    return all;
}

ProjectScan::Batch ProjectScan::ReadFolder(const QString &folder, QStringList *subfolders)
{
    Batch rows;
    const std::function<void(const Batch &)> collect = [&rows](const Batch &b) { rows += b; };
    // No cancel flag and no walk: one folder is listed, without recursion or the seen check.
    Walker walker{collect, nullptr, {}, {}, {}};
    walker.sinceFlush.start();
    QStringList found;
    const int fd = Walker::openFolder(folder);
    if (fd < 0)
        walker.folderError(folder, errno);
    else
        walker.listFolder(fd, folder, &found);  // closes fd
    // The flush delivers the rows, including a folder error, to rows before it is returned.
    walker.flush();
    if (subfolders)
        *subfolders = found;
    return rows;
}

QStringList ProjectScan::Folders(const QStringList &roots, const std::atomic_bool *cancel)
{
    QStringList visited;
    const std::function<void(const Batch &)> ignore = [](const Batch &) {};
    Walker walker{ignore, cancel, {}, {}, {}};
    walker.sinceFlush.start();
    // With visited set, listFolder stops after finding subfolders, so only folder errors reach the
    // ignored callback.
    walker.visited = &visited;
    for (const QString &root : roots)
        walker.walk(root);
    return visited;
}

ProjectScan::ProjectScan(QObject *parent) : QObject(parent), m_pool(new Aside::Pool(this, 1)) {}

ProjectScan::~ProjectScan() { Cancel(); }

void ProjectScan::Cancel()
{
    if (!m_watcher)
        return;
    // Rows of the stopped listing still queued go with its watcher.
    QFutureWatcher<Batch> *watcher = m_watcher;
    m_watcher = nullptr;
    // Nothing of the old watcher reaches this object any more, including a queued Finished.
    watcher->disconnect(this);
    m_cancel->store(true);
    QFuture<Batch> future = watcher->future();
    future.cancel();
    // Waiting here guarantees the job no longer adds results after Cancel returns.
    future.waitForFinished();
    delete watcher;
}

// False as soon as the finished handler has cleared m_watcher.
bool ProjectScan::IsRunning() const { return m_watcher && !m_watcher->isFinished(); }

void ProjectScan::rowsReady(int begin, int end)
{
    // Each result added by the job is one batch, delivered in the order it was added.
    for (int i = begin; i < end; ++i)
        emit RowsFound(m_watcher->resultAt(i));
}

void ProjectScan::Start(const QStringList &folders)
{
    // Only one listing runs at a time; the previous one is stopped and waited for.
    Cancel();
    m_watcher = new QFutureWatcher<Batch>(this);
    connect(m_watcher, &QFutureWatcherBase::resultsReadyAt, this, &ProjectScan::rowsReady);
    // The handler runs inside the watcher's own signal, so the watcher is deleted later rather
    // than at once.
    connect(m_watcher, &QFutureWatcherBase::finished, this, [this] {
        const bool cancelled = m_watcher->isCanceled();
        // The rows are the list's now; the future need not keep its copies.
        m_watcher->deleteLater();
        m_watcher = nullptr;
        if (!cancelled)
            emit Finished();
    });
    // Each run gets its own flag, so cancelling an old run cannot reach a new one.
    m_cancel = std::make_shared<std::atomic_bool>(false);
    m_watcher->setFuture(QtConcurrent::run(static_cast<QThreadPool *>(m_pool), [folders, cancel = m_cancel](QPromise<Batch> &promise) {
        Scan(folders, [&promise](const Batch &rows) { promise.addResult(rows); }, cancel.get());
    }));
}
