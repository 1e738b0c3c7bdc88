#include "ProjectsDock.h"

#include "Application.h"
#include "Csv.h"
#include "CsvImportDialog.h"
#include "DurableWrite.h"
#include "Exception.h"
#include "FileDialogs.h"
#include "HelpKey.h"
#include "KeyStore.h"
#include "LicenseHistory.h"
#include "MessageBoxes.h"
#include "ProjectTableModel.h"
#include "QuietTableView.h"
#include "context_ids.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStyle>
#include <QTableView>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// How long the list waits after a folder's last change before reading it again.
constexpr int kSettleMilliseconds = 200;

// The filter and sort of the list, with rows that could not be read marked.
class MarkedFilterModel : public ProjectFilterModel
{
public:
    using ProjectFilterModel::ProjectFilterModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DecorationRole || role == Qt::ForegroundRole) {
            const bool unreadable = !ProjectFilterModel::data(index, ProjectTableModel::ErrorRole).toString().isEmpty();
            if (!unreadable)
                return QVariant();
            if (role == Qt::ForegroundRole)
                return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
            if (index.column() == ProjectTableModel::Product) {
                if (m_warning.isNull())
                    m_warning = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
                return m_warning;
            }
            return QVariant();
        }
        return ProjectFilterModel::data(index, role);
    }

private:
    mutable QIcon m_warning;
};

bool isBelow(const QString &path, const QString &folder)
{
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

bool isDirectlyIn(const QString &path, const QString &folder)
{
    return isBelow(path, folder) && path.indexOf(QLatin1Char('/'), folder.size() + 1) < 0;
}
}

ProjectsDock::ProjectsDock(QWidget *parent)
    : QDockWidget(QStringLiteral("Projects"), parent), m_stop(std::make_shared<std::atomic_bool>(false))
{
    setObjectName(QStringLiteral("ProjectsDock"));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);

    m_model = new ProjectTableModel(this);
    m_filter = new MarkedFilterModel(this);
    m_filter->setSourceModel(m_model);
    m_scan = new ProjectScan(this);
    connect(m_scan, &ProjectScan::RowsFound, this, &ProjectsDock::rowsFound);
    connect(m_scan, &ProjectScan::Finished, this, &ProjectsDock::scanFinished);

    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    auto *bar = new QToolBar(body);
    bar->setObjectName(QStringLiteral("ProjectsToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);

    m_search = new QLineEdit(body);
    m_search->setObjectName(QStringLiteral("EditSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(QStringLiteral("Search the projects"));
    layout->addWidget(m_search);
    connect(m_search, &QLineEdit::textChanged, m_filter, &ProjectFilterModel::SetSearchText);
    connect(m_search, &QLineEdit::returnPressed, this, &ProjectsDock::searchReturn);

    m_progress = new QProgressBar(body);
    m_progress->setObjectName(QStringLiteral("ProgressReading"));
    m_progress->setRange(0, 0);  // busy: how many files a folder holds is known only at its end
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(8);
    m_progress->hide();
    layout->addWidget(m_progress);

    m_view = new QuietTableView(body);
    m_view->setObjectName(QStringLiteral("ProjectsView"));
    m_view->setAccessibleName(QStringLiteral("Projects"));
    m_view->setModel(m_filter);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSortingEnabled(true);
    m_view->sortByColumn(ProjectTableModel::Product, Qt::AscendingOrder);
    m_view->setWordWrap(false);
    m_view->setAlternatingRowColors(true);
    // Rows of one height and no measuring of contents: thousands of rows cost no more than a screenful.
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(m_view, 1);
    connect(m_view, &QAbstractItemView::activated, this,
            [this](const QModelIndex &index) { Application::Guard([this, index] { openRow(index); }); });

    createActions();
    bar->addAction(m_addFolder);
    bar->addAction(m_removeFolder);
    bar->addSeparator();
    bar->addAction(m_open);
    bar->addAction(m_issue);
    bar->addAction(m_export);
    bar->addAction(m_import);
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    m_view->addActions({m_open, m_issue, m_export, m_import, separator, m_addFolder, m_removeFolder});
    // The list's own help topic; F1 in the main window keeps what it opens.
    auto *beforeHelp = new QAction(this);
    beforeHelp->setSeparator(true);
    m_view->addActions({beforeHelp, HelpCommand(this, QStringLiteral("&Help on the Projects List"), IDH_PROJECTS_LIST)});
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const bool any = m_view->selectionModel()->hasSelection();
        m_open->setEnabled(any);
        m_issue->setEnabled(any);
    });
    setWidget(body);

    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kSettleMilliseconds);
    connect(&m_debounce, &QTimer::timeout, this, &ProjectsDock::readChangedFolders);

    ReloadHistory();
}

ProjectsDock::~ProjectsDock()
{
    m_stop->store(true);
    m_scan->Cancel();
    for (QThread *thread : std::as_const(m_threads)) {
        thread->disconnect(this);
        thread->wait();
        delete thread;
    }
}

void ProjectsDock::createActions()
{
    auto make = [this](const char *name, const char *text, void (ProjectsDock::*handler)()) {
        auto *action = new QAction(QString::fromUtf8(text), this);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, handler] { Application::Guard([this, handler] { (this->*handler)(); }); });
        return action;
    };
    m_addFolder = make("ActionAddFolder", "&Add Folder...", &ProjectsDock::addFolderClick);
    m_removeFolder = make("ActionRemoveFolder", "&Remove Folder", &ProjectsDock::removeFolderClick);
    m_open = make("ActionOpenProjects", "&Open", &ProjectsDock::openClick);
    m_issue = make("ActionIssueLicenses", "&Issue Licenses...", &ProjectsDock::issueClick);
    m_export = make("ActionExportCsv", "&Export to CSV...", &ProjectsDock::exportClick);
    m_import = make("ActionImportCsv", "Import from &CSV...", &ProjectsDock::importClick);
    m_removeFolder->setEnabled(false);
    m_open->setEnabled(false);
    m_issue->setEnabled(false);
}

void ProjectsDock::runAside(std::function<std::function<void()>()> work)
{
    QThread *thread = QThread::create([this, work] {
        std::function<void()> then = work();
        QMetaObject::invokeMethod(this, [then] { then(); }, Qt::QueuedConnection);
    });
    m_threads.append(thread);
    connect(thread, &QThread::finished, this, [this, thread] {
        m_threads.removeOne(thread);
        thread->deleteLater();
    });
    thread->start(QThread::LowPriority);
}

// --- folders ---

void ProjectsDock::AddFolder(const QString &folder)
{
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (root.isEmpty() || m_folders.contains(root))
        return;
    m_folders.append(root);
    m_removeFolder->setEnabled(true);
    emit FoldersChanged(m_folders);
    m_scanning.append(root);
    m_toWatch.append(root);
    m_scan->Start(m_scanning);
    m_progress->show();
}

void ProjectsDock::watchNewRoots()
{
    // After the listing, so that the first rows need not share the disk and the processor with it.
    const QStringList roots = m_toWatch;
    m_toWatch.clear();
    if (roots.isEmpty())
        return;
    const auto stop = m_stop;
    runAside([this, roots, stop] {
        const QStringList folders = ProjectScan::Folders(roots, stop.get());
        return std::function<void()>([this, folders] {
            QStringList kept;
            for (const QString &folder : folders)
                if (!rootOf(folder).isEmpty())
                    kept.append(folder);
            watch(kept);
        });
    });
}

void ProjectsDock::RemoveFolder(const QString &folder)
{
    if (!m_folders.removeOne(folder))
        return;
    m_removeFolder->setEnabled(!m_folders.isEmpty());
    emit FoldersChanged(m_folders);
    m_toWatch.removeOne(folder);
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
            return;
    removeRowsUnder(folder);
}

void ProjectsDock::removeRowsUnder(const QString &folder)
{
    QStringList gone;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QString &file = m_model->Entry(row).File;
        if (file == folder || isBelow(file, folder))
            gone.append(file);
    }
    for (const QString &file : std::as_const(gone))
        m_model->Remove(file);
    unwatchFiles(gone);
    if (m_watcher) {
        QStringList unwatch;
        for (const QString &path : m_watcher->directories())
            if (path == folder || isBelow(path, folder))
                unwatch.append(path);
        if (!unwatch.isEmpty())
            m_watcher->removePaths(unwatch);
    }
}

QString ProjectsDock::rootOf(const QString &file) const
{
    for (const QString &root : m_folders)
        if (file == root || isBelow(file, root))
            return root;
    return QString();
}

bool ProjectsDock::IsReading() const { return m_scan->IsRunning() || !m_scanning.isEmpty() || m_reading; }

void ProjectsDock::rowsFound(const QList<ProjectEntry> &rows)
{
    QList<ProjectEntry> entries = rows;
    for (ProjectEntry &e : entries)
        applyExpiry(e);
    m_model->Append(entries);
    watchFiles(entries);
}

void ProjectsDock::scanFinished()
{
    m_scanning.clear();
    m_progress->hide();
    watchNewRoots();
}

// --- following the folders ---

QFileSystemWatcher *ProjectsDock::watcher()
{
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &ProjectsDock::folderChanged);
        // A file written in place changes no folder: its own watch tells, and its folder is read again.
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this,
                [this](const QString &file) {
                    // A file replaced or removed loses its watch; the folder's reading watches the new one.
                    if (!m_watcher->files().contains(file))
                        m_watchedFiles.remove(file);
                    folderChanged(QFileInfo(file).path());
                });
    }
    return m_watcher;
}

void ProjectsDock::watchFiles(const QList<ProjectEntry> &rows)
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

void ProjectsDock::unwatchFiles(const QStringList &files)
{
    QStringList unwatch;
    for (const QString &file : files)
        if (m_watchedFiles.remove(file))
            unwatch.append(file);
    if (m_watcher && !unwatch.isEmpty())
        m_watcher->removePaths(unwatch);
}

void ProjectsDock::watch(const QStringList &folders)
{
    watcher();
    const QStringList watched = m_watcher->directories();
    const QSet<QString> known(watched.cbegin(), watched.cend());
    QStringList added;
    for (const QString &folder : folders)
        if (!known.contains(folder))
            added.append(folder);
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}

QStringList ProjectsDock::WatchedFolders() const { return m_watcher ? m_watcher->directories() : QStringList(); }

QStringList ProjectsDock::WatchedFiles() const { return m_watcher ? m_watcher->files() : QStringList(); }

void ProjectsDock::folderChanged(const QString &folder)
{
    m_changed.insert(folder);
    m_debounce.start();
}

void ProjectsDock::readChangedFolders()
{
    if (m_reading || m_changed.isEmpty())
        return;  // a reading under way starts the next at its end
    m_reading = true;
    const QStringList folders(m_changed.cbegin(), m_changed.cend());
    m_changed.clear();
    const QStringList watched = m_watcher ? m_watcher->directories() : QStringList();
    const QSet<QString> known(watched.cbegin(), watched.cend());
    const QStringList roots = m_folders;
    const auto stop = m_stop;
    runAside([this, folders, known, roots, stop] {
        QList<FolderState> states;
        QSet<QString> knownCanonical;  // made on the first new subfolder only
        bool canonicalMade = false;
        for (const QString &folder : folders) {
            if (stop->load())
                break;
            FolderState state;
            state.Folder = folder;
            if (!roots.contains(folder) && !QFileInfo(folder).isDir()) {
                state.Gone = true;
                states.append(state);
                continue;
            }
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
                state.Rows += ProjectScan::ScanAll({sub});
                state.NewFolders += ProjectScan::Folders({sub}, stop.get());
            }
            states.append(state);
        }
        return std::function<void()>([this, states] {
            for (const FolderState &state : states)
                applyFolder(state);
            m_reading = false;
            if (!m_changed.isEmpty())
                m_debounce.start();
        });
    });
}

void ProjectsDock::applyFolder(const FolderState &state)
{
    const QString &folder = state.Folder;
    if (rootOf(folder).isEmpty())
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
        if ((file == folder || isDirectlyIn(file, folder)) && !present.contains(file)
            && !state.Subfolders.contains(file))
            gone.append(file);
    }
    for (const QString &file : std::as_const(gone))
        m_model->Remove(file);
    unwatchFiles(gone);
    // Subfolders that went away, and all below them.
    if (m_watcher) {
        const QSet<QString> subfolders(state.Subfolders.cbegin(), state.Subfolders.cend());
        for (const QString &watched : m_watcher->directories())
            if (isDirectlyIn(watched, folder) && !subfolders.contains(watched))
                removeRowsUnder(watched);
    }
    QList<ProjectEntry> rows = state.Rows;
    for (ProjectEntry &e : rows)
        applyExpiry(e);
    m_model->Append(rows);
    watch(state.NewFolders);
    watchFiles(rows);
}

// --- the history of issued licences ---

void ProjectsDock::ReloadHistory()
{
    runAside([this] {
        QHash<QString, QString> expiry;
        try {
            KeyStore store;
            const LicenseHistory::ReadResult read = LicenseHistory(store.HistoryFile()).Read(store.PublicKeys());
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
        return std::function<void()>([this, expiry] {
            m_expiry = expiry;
            for (int row = 0; row < m_model->rowCount(); ++row) {
                ProjectEntry e = m_model->Entry(row);
                const QString before = e.LatestExpiry;
                applyExpiry(e);
                if (e.LatestExpiry != before)
                    m_model->Update(e);
            }
        });
    });
}

void ProjectsDock::applyExpiry(ProjectEntry &entry) const
{
    const QString &id = entry.Project.ProjectId();
    entry.LatestExpiry = id.isEmpty() ? QString() : m_expiry.value(id);
}

// --- commands ---

QStringList ProjectsDock::SelectedFiles() const
{
    QModelIndexList rows = m_view->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList files;
    for (const QModelIndex &index : std::as_const(rows)) {
        const ProjectEntry &e = m_model->Entry(m_filter->mapToSource(index).row());
        if (!e.IsFolder)
            files.append(e.File);
    }
    return files;
}

void ProjectsDock::openClick()
{
    const QStringList files = SelectedFiles();
    if (!files.isEmpty())
        emit OpenRequested(files);
}

void ProjectsDock::openRow(const QModelIndex &index)
{
    // Enter or a double click on a selected row opens the selection; on another row, that row.
    if (!index.isValid() || m_view->selectionModel()->isRowSelected(index.row(), QModelIndex())) {
        openClick();
        return;
    }
    const ProjectEntry &e = m_model->Entry(m_filter->mapToSource(index).row());
    if (!e.IsFolder)
        emit OpenRequested({e.File});
}

void ProjectsDock::issueClick()
{
    const QStringList files = SelectedFiles();
    if (!files.isEmpty())
        emit IssueRequested(files);
}

void ProjectsDock::searchReturn()
{
    // Enter in the search field opens the row found, or the current one when several are.
    if (m_filter->rowCount() == 0)
        return;
    if (!m_view->currentIndex().isValid() || m_filter->rowCount() == 1)
        m_view->setCurrentIndex(m_filter->index(0, 0));
    m_view->selectRow(m_view->currentIndex().row());
    m_view->setFocus();
    openRow(m_view->currentIndex());
}

void ProjectsDock::addFolderClick()
{
    FileDialog chooser(FileDialog::Kind::Folder);
    chooser.Title = QStringLiteral("Add Folder to the Projects List");
    if (chooser.Execute(this))
        AddFolder(chooser.FileName);
}

void ProjectsDock::FocusSearch()
{
    m_search->setFocus(Qt::ShortcutFocusReason);
    m_search->selectAll();
}

void ProjectsDock::removeFolderClick()
{
    if (m_folders.isEmpty())
        return;
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("RemoveFolderDialog"));
    ask.setWindowTitle(QStringLiteral("Remove Folder"));
    ask.setLabelText(QStringLiteral("&Folder to take off the list (its files stay on the disk):"));
    ask.setComboBoxItems(m_folders);
    ask.setComboBoxEditable(false);
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid())
        ask.setTextValue(rootOf(m_model->Entry(m_filter->mapToSource(current).row()).File));
    if (ask.exec() != QDialog::Accepted)
        return;
    RemoveFolder(ask.textValue());
}

int ProjectsDock::ExportCsv(const QString &fileName) const
{
    QList<int> rows;
    const QModelIndexList selected = m_view->selectionModel()->selectedRows();
    if (!selected.isEmpty()) {
        for (const QModelIndex &index : selected)
            rows.append(index.row());
        std::sort(rows.begin(), rows.end());
    } else {
        for (int row = 0; row < m_filter->rowCount(); ++row)
            rows.append(row);
    }
    QList<Csv::ExportRecord> records;
    records.reserve(rows.size());
    for (const int row : std::as_const(rows)) {
        const ProjectEntry &e = m_model->Entry(m_filter->mapToSource(m_filter->index(row, 0)).row());
        if (!e.Error.isEmpty())
            continue;  // a file that could not be read has no fields to give
        records.append({e.Project, e.LatestExpiry, e.File});
    }
    DurableWrite::Failure failure;
    if (!DurableWrite::WriteFile(fileName, Csv::Write(Csv::ExportRows(records)), DurableWrite::InPlace::Never, &failure))
        throw Exception(QStringLiteral("Cannot write \"%1\". %2").arg(fileName, failure.SystemText()));
    return int(records.size());
}

void ProjectsDock::exportClick()
{
    FileDialog save(FileDialog::Kind::Save);
    save.Title = QStringLiteral("Export to CSV");
    save.Filter = QStringLiteral("CSV Files (*.csv)|*.csv|Any File (*.*)|*.*");
    save.DefaultExt = QStringLiteral("csv");
    save.FileName = QStringLiteral("projects.csv");
    if (!save.Execute(this))
        return;
    if (!MayReplace(save.FileName))
        return;
    const int written = ExportCsv(save.FileName);
    MessageBoxes::ShowInformation(QStringLiteral("%1 project(s) exported to \"%2\".").arg(written).arg(save.FileName));
}

// The new projects show as any new file does, when their folder is listed.
void ProjectsDock::importClick()
{
    const QModelIndex current = m_view->currentIndex();
    QString folder = m_folders.isEmpty() ? QString() : m_folders.constFirst();
    if (current.isValid())
        folder = QFileInfo(current.data(ProjectTableModel::FilePathRole).toString()).absolutePath();
    CsvImportDialog::Run(this, folder);
}
