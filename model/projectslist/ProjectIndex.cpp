/*
 * Keeps the projects list's rows in step with a set of root folders and with the history of issued
 * licences. AddFolder and RemoveFolder drive one ProjectScan over the roots still being listed;
 * its batches pass through applyExpiry into the model and have their files watched. Once a listing
 * ends, every folder below the new roots is found in the background and handed to a lazily made
 * QFileSystemWatcher. Its change signals collect folders into m_changed, and after a quiet spell
 * each is read again by readFolders in the pool and merged by applyFolder. ReloadHistory rebuilds
 * the id-to-expiry map that applyExpiry reads, and m_stop lets pool work end early on destruction.
 */
#include "ProjectIndex.h"

#include "Aside.h"
#include "Csv.h"
#include "DurableWrite.h"
#include "Exception.h"
#include "KeyStore.h"
#include "LicenseHistory.h"
#include "ProjectTableModel.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace {
// True only for a strict descendant, so that a sibling sharing a prefix is not taken: with folder
// "/a/b", "/a/b/c" is below but "/a/bc" and "/a/b" itself are not.
bool isBelow(const QString &path, const QString &folder)
{
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

// A descendant with no further '/' after the folder's own separator: with folder "/a/b", "/a/b/c"
// passes and "/a/b/c/d" fails.
bool isDirectlyIn(const QString &path, const QString &folder)
{
    return isBelow(path, folder) && path.indexOf(QLatin1Char('/'), folder.size() + 1) < 0;
}
}

// The model, the scan and the pool are children of this object; m_stop is shared with every
// background job so that each can see the stop request after the index is gone.
ProjectIndex::ProjectIndex(QObject *parent, const QString &keyFolder)
    : QObject(parent),
      m_keyFolder(keyFolder),
      m_model(new ProjectTableModel(this)),
      m_scan(new ProjectScan(this)),
      m_pool(new Aside::Pool(this)),
      m_stop(std::make_shared<std::atomic_bool>(false))
{
    connect(m_scan, &ProjectScan::RowsFound, this, &ProjectIndex::rowsFound);
    connect(m_scan, &ProjectScan::Finished, this, &ProjectIndex::scanFinished);
    // Single shot and restarted by each change, so a burst of changes leads to one reading once
    // the folders have been quiet for kSettleMilliseconds.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kSettleMilliseconds);
    connect(&m_debounce, &QTimer::timeout, this, &ProjectIndex::readChangedFolders);
    // The history is read from the start, so rows found by the first listing already find their
    // expiry in m_expiry once it arrives.
    ReloadHistory();
}

ProjectIndex::~ProjectIndex()
{
    // The flag goes first so that readFolders and ProjectScan::Folders, which check it, give up
    // before the pool is waited on.
    m_stop->store(true);
    m_scan->Cancel();
    delete m_pool;  // waits for the work under way; what would follow it is dropped
    m_pool = nullptr;
}

// --- folders ---

bool ProjectIndex::AddFolder(const QString &folder)
{
    // Paths are made absolute and cleaned so that one folder given in two spellings is listed once
    // and compares equal in isBelow and RootOf.
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (root.isEmpty() || m_folders.contains(root))
        return false;
    m_folders.append(root);
    emit FoldersChanged(m_folders);
    m_scanning.append(root);
    m_toWatch.append(root);
    // Start stops a listing under way and lists every root still pending; rows the stopped listing
    // already appended are found again and go through Append, which updates a known file in place.
    m_scan->Start(m_scanning);
    // ListingChanged is emitted only on a change of state, so adding a second folder during a
    // listing does not repeat it.
    if (!m_listing) {
        m_listing = true;
        emit ListingChanged(true);
    }
    return true;
}

bool ProjectIndex::RemoveFolder(const QString &folder)
{
    if (!m_folders.removeOne(folder))
        return false;
    emit FoldersChanged(m_folders);
    m_toWatch.removeOne(folder);
    // Cancel disconnects the scan's Finished, so when no root is left scanFinished is called here
    // to end the listing state and watch what was listed.
    if (m_scanning.removeOne(folder) && m_scan->IsRunning()) {
        if (m_scanning.isEmpty()) {
            m_scan->Cancel();
            scanFinished();
        } else {
            m_scan->Start(m_scanning);
        }
    }
    // A folder that is also below another folder of the list keeps its rows.
    for (const QString &other : std::as_const(m_folders))
        if (isBelow(folder, other))
            return true;
    removeRowsUnder(folder);
    return true;
}

void ProjectIndex::watchNewRoots()
{
    // After the listing, so that the first rows need not share the disk and the processor with it.
    const QStringList roots = m_toWatch;
    // Cleared before the background job starts, so roots added meanwhile wait for the next
    // scanFinished instead of being lost or watched twice.
    m_toWatch.clear();
    if (roots.isEmpty())
        return;
    Aside::Run(
        m_pool, this, [roots, stop = m_stop] { return ProjectScan::Folders(roots, stop.get()); },
        [this](const QStringList &folders) {
            // The folders are found off this thread, so a root removed meanwhile may still be in
            // the result; only folders still under a listed root are watched.
            QStringList kept;
            for (const QString &folder : folders)
                if (!RootOf(folder).isEmpty())
                    kept.append(folder);
            watch(kept);
        });
}

void ProjectIndex::removeRowsUnder(const QString &folder)
{
    // Files are collected first and removed afterwards, because Remove shifts the rows that the
    // loop is walking.
    QStringList gone;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QString &file = m_model->Entry(row).File;
        if (file == folder || isBelow(file, folder))
            gone.append(file);
    }
    for (const QString &file : std::as_const(gone))
        m_model->Remove(file);
    unwatchFiles(gone);
    // The watcher exists only once something was watched; with none there is no folder to forget.
    if (m_watcher) {
        QStringList unwatch;
        for (const QString &path : m_watcher->directories())
            if (path == folder || isBelow(path, folder))
                unwatch.append(path);
        if (!unwatch.isEmpty())
            m_watcher->removePaths(unwatch);
    }
}

QString ProjectIndex::RootOf(const QString &file) const
{
    // The first listed root that matches wins, in the order the roots were added.
    for (const QString &root : m_folders)
        if (file == root || isBelow(file, root))
            return root;
    return QString();
}

// m_scanning covers a listing that has been started but not yet reported as running.
bool ProjectIndex::IsReading() const { return m_scan->IsRunning() || !m_scanning.isEmpty() || m_reading; }

void ProjectIndex::rowsFound(const QList<ProjectEntry> &rows)
{
    // Rows arrive without an expiry, since the scan knows nothing of the history; each is given
    // its expiry before it reaches the model.
    QList<ProjectEntry> entries = rows;
    for (ProjectEntry &e : entries)
        applyExpiry(e);
    m_model->Append(entries);
    watchFiles(entries);
}

void ProjectIndex::scanFinished()
{
    m_scanning.clear();
    if (m_listing) {
        m_listing = false;
        emit ListingChanged(false);
    }
    watchNewRoots();
}

// --- following the folders ---

QFileSystemWatcher *ProjectIndex::watcher()
{
    // Made on first need, so an index that never lists anything holds no watcher.
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &ProjectIndex::folderChanged);
        // A file written in place changes no folder: its own watch tells, and its folder is read again.
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this](const QString &file) {
            // A file replaced or removed loses its watch; the folder's reading watches the new one.
            if (!m_watcher->files().contains(file))
                m_watchedFiles.remove(file);
            folderChanged(QFileInfo(file).path());
        });
    }
    return m_watcher;
}

void ProjectIndex::watchFiles(const QList<ProjectEntry> &rows)
{
    watcher();
    QStringList added;
    for (const ProjectEntry &e : rows)
        if (!e.IsFolder && !m_watchedFiles.contains(e.File)) {
            added.append(e.File);
            m_watchedFiles.insert(e.File);
        }
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}

void ProjectIndex::unwatchFiles(const QStringList &files)
{
    QStringList unwatch;
    for (const QString &file : files)
        if (m_watchedFiles.remove(file))
            unwatch.append(file);
    if (m_watcher && !unwatch.isEmpty())
        m_watcher->removePaths(unwatch);
}

void ProjectIndex::watch(const QStringList &folders)
{
    watcher();
    // Paths already followed are skipped, so one folder reached from several readings is added
    // once.
    const QStringList watched = m_watcher->directories();
    const QSet<QString> known(watched.cbegin(), watched.cend());
    QStringList added;
    for (const QString &folder : folders)
        if (!known.contains(folder))
            added.append(folder);
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}

QStringList ProjectIndex::WatchedFolders() const { return m_watcher ? m_watcher->directories() : QStringList(); }

QStringList ProjectIndex::WatchedFiles() const { return m_watcher ? m_watcher->files() : QStringList(); }

void ProjectIndex::folderChanged(const QString &folder)
{
    // A set, so a folder changed many times during the wait is read once.
    m_changed.insert(folder);
    m_debounce.start();
}

QList<ProjectIndex::FolderState> ProjectIndex::readFolders(const QStringList &folders, const QSet<QString> &known,
                                                           const QStringList &roots, const std::atomic_bool *stop)
{
    QList<FolderState> states;
    // Canonical paths cost a file system lookup each, so they are made for the known folders only
    // when a subfolder not yet watched turns up.
    QSet<QString> knownCanonical;  // made on the first new subfolder only
    bool canonicalMade = false;
    for (const QString &folder : folders) {
        if (stop->load())
            break;
        FolderState state;
        state.Folder = folder;
        // A root is never reported gone, so a root folder that vanishes keeps its rows until it is
        // taken off the list; any other missing folder takes its rows with it.
        if (!roots.contains(folder) && !QFileInfo(folder).isDir()) {
            state.Gone = true;
            states.append(state);
            continue;
        }
        // Only the folder's own projects are read; subfolders already watched are left to their
        // own change signals.
        state.Rows = ProjectScan::ReadFolder(folder, &state.Subfolders);
        for (const QString &sub : std::as_const(state.Subfolders)) {
            if (known.contains(sub))
                continue;
            if (!canonicalMade) {
                for (const QString &k : known)
                    knownCanonical.insert(QFileInfo(k).canonicalFilePath());
                canonicalMade = true;
            }
            // A link to a folder listed already (a loop) adds nothing.
            if (knownCanonical.contains(QFileInfo(sub).canonicalFilePath()))
                continue;
            // A subfolder not yet watched is new, so its whole tree is listed now, both for rows
            // and for the folders to follow.
            state.Rows += ProjectScan::ScanAll({sub});
            state.NewFolders += ProjectScan::Folders({sub}, stop);
        }
        states.append(state);
    }
    return states;
}

void ProjectIndex::readChangedFolders()
{
    // Only one reading runs at a time; changes that arrive meanwhile stay in m_changed.
    if (m_reading || m_changed.isEmpty())
        return;  // a reading under way starts the next at its end
    m_reading = true;
    const QStringList folders(m_changed.cbegin(), m_changed.cend());
    m_changed.clear();
    // The watched folders at this moment tell readFolders which subfolders are new.
    const QStringList watched = m_watcher ? m_watcher->directories() : QStringList();
    const QSet<QString> known(watched.cbegin(), watched.cend());
    Aside::Run(
        m_pool, this,
        [folders, known, roots = m_folders, stop = m_stop] { return readFolders(folders, known, roots, stop.get()); },
        [this](const QList<FolderState> &states) {
            for (const FolderState &state : states)
                applyFolder(state);
            m_reading = false;
            // Changes recorded during the reading restart the wait, so they are read in turn once
            // the folders are quiet.
            if (!m_changed.isEmpty())
                m_debounce.start();
        });
}

void ProjectIndex::applyFolder(const FolderState &state)
{
    const QString &folder = state.Folder;
    // The folder's root may have been removed while the reading ran; its rows are already gone and
    // must not come back.
    if (RootOf(folder).isEmpty())
        return;  // its folder left the list meanwhile
    if (state.Gone) {
        removeRowsUnder(folder);
        return;
    }
    QSet<QString> present;
    for (const ProjectEntry &e : state.Rows)
        present.insert(e.File);
    QStringList gone;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QString &file = m_model->Entry(row).File;
        // A row for the folder itself is a listing error; it goes once the folder reads without
        // one, since the rows then hold no entry under its path.
        if ((file == folder || isDirectlyIn(file, folder)) && !present.contains(file)
            && !state.Subfolders.contains(file))
            gone.append(file);
    }
    for (const QString &file : std::as_const(gone))
        m_model->Remove(file);
    unwatchFiles(gone);
    // Subfolders that went away, and all below them.
    if (m_watcher) {
        // A watched folder directly inside this one that is no longer among its subfolders was
        // removed or renamed, so its rows and watches go with it.
        const QSet<QString> subfolders(state.Subfolders.cbegin(), state.Subfolders.cend());
        for (const QString &watched : m_watcher->directories())
            if (isDirectlyIn(watched, folder) && !subfolders.contains(watched))
                removeRowsUnder(watched);
    }
    QList<ProjectEntry> rows = state.Rows;
    for (ProjectEntry &e : rows)
        applyExpiry(e);
    // Append updates files already in the model and adds the others, so rows of projects that
    // changed in place are refreshed.
    m_model->Append(rows);
    watch(state.NewFolders);
    watchFiles(rows);
}

// --- the history of issued licences ---

void ProjectIndex::ReloadHistory()
{
    // The key store and history are read in the pool; only the resulting map comes back to this
    // object's thread.
    Aside::Run(
        m_pool, this,
        [keyFolder = m_keyFolder] {
            QHash<QString, QString> expiry;
            try {
                const KeyStore store = keyFolder.isEmpty() ? KeyStore() : KeyStore(keyFolder);
                const LicenseHistory::ReadResult read = LicenseHistory(store.HistoryFile()).Read(store.PublicKeys());
                // The history holds many entries per project, so the ids are made unique before
                // each project's latest expiry is looked up.
                QSet<QString> ids;
                for (const HistoryEntry &e : read.Entries)
                    ids.insert(e.ProjectId);
                for (const QString &id : std::as_const(ids)) {
                    bool never = false;
                    const QDate latest = LicenseHistory::LatestExpiry(read.Entries, id, &never);
                    expiry.insert(id, never ? QStringLiteral("Never") : latest.toString(Qt::ISODate));
                }
            } catch (...) {
                // A history that cannot be read shows no expiry; Issued Licenses... says why.
            }
            // On any failure the map is empty, so every row's expiry is cleared rather than left
            // stale.
            return expiry;
        },
        [this](const QHash<QString, QString> &expiry) {
            m_expiry = expiry;
            for (int row = 0; row < m_model->rowCount(); ++row) {
                ProjectEntry e = m_model->Entry(row);
                const QString before = e.LatestExpiry;
                applyExpiry(e);
                // Only rows whose text changed are updated, so reloading an unchanged history
                // sends no dataChanged.
                if (e.LatestExpiry != before)
                    m_model->Update(e);
            }
            emit HistoryReloaded();
        });
}

void ProjectIndex::applyExpiry(ProjectEntry &entry) const
{
    const QString &id = entry.Project.ProjectId();
    // A project with no id, or one the history does not know, gets an empty expiry through
    // value()'s default.
    entry.LatestExpiry = id.isEmpty() ? QString() : m_expiry.value(id);
}

// --- export ---

int ProjectIndex::ExportCsv(const QString &fileName, const QList<int> &rows) const
{
    QList<Csv::ExportRecord> records;
    records.reserve(rows.size());
    // rows are model row numbers, and the records follow their order.
    for (const int row : rows) {
        const ProjectEntry &e = m_model->Entry(row);
        // With rows {0, 1, 2} where row 1 has an error, two records are written and 2 is returned.
        if (!e.Error.isEmpty())
            continue;  // a file that could not be read has no fields to give
        records.append({e.Project, e.LatestExpiry, e.File});
    }
    DurableWrite::Failure failure;
    if (!DurableWrite::WriteFile(fileName, Csv::Write(Csv::ExportRows(records)), DurableWrite::InPlace::Never, &failure))
        throw Exception(QStringLiteral("Cannot write \"%1\". %2").arg(fileName, failure.SystemText()));
    return int(records.size());
}
