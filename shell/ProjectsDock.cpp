/*
 * Builds the Projects dock: a ProjectIndex supplies the table model, MarkedFilterModel filters and
 * sorts it for the table view, and a tool bar, the view's context menu and a search field drive
 * commands on the rows. Every command maps view rows through m_filter back to model rows before
 * reading a ProjectEntry, because the view shows the filtered, sorted order. Opening and issuing
 * are not done here: they are emitted as OpenRequested and IssueRequested with the chosen files.
 * Folder changes from the index are passed on as FoldersChanged, and each action's handler runs
 * inside Application::Guard.
 */
#include "ProjectsDock.h"

#include "Application.h"
#include "CsvImportDialog.h"
#include "FileDialogs.h"
#include "HelpKey.h"
#include "MessageBoxes.h"
#include "ProjectIndex.h"
#include "ProjectTableModel.h"
#include "QuietTableView.h"
#include "context_ids.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The filter and sort of the list, with rows that could not be read marked.
class MarkedFilterModel : public ProjectFilterModel
{
public:
    using ProjectFilterModel::ProjectFilterModel;

    // Only decoration and foreground are overridden, and only unreadable rows (a non-empty
    // ErrorRole text) get anything: the disabled text colour on every column and a warning icon in
    // the Product column. Readable rows get no icon or colour at all, even where the source model
    // would supply one.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DecorationRole || role == Qt::ForegroundRole) {
            const bool unreadable = !ProjectFilterModel::data(index, ProjectTableModel::ErrorRole).toString().isEmpty();
            if (!unreadable)
                return QVariant();
            if (role == Qt::ForegroundRole)
                return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
            if (index.column() == ProjectTableModel::Product) {
                // The warning icon is fetched on first use and kept; being mutable lets the const
                // data() fill it in.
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

}

ProjectsDock::ProjectsDock(QWidget *parent)
    : QDockWidget(QStringLiteral("Projects"), parent), m_index(new ProjectIndex(this))
{
    setObjectName(QStringLiteral("ProjectsDock"));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);

    m_model = m_index->Model();
    m_filter = new MarkedFilterModel(this);
    m_filter->setSourceModel(m_model);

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
    // Every change of the search text refilters the list at once, with no confirming key.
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
    // The list starts sorted by the Product column, ascending; header clicks resort it through the
    // filter model.
    m_view->sortByColumn(ProjectTableModel::Product, Qt::AscendingOrder);
    m_view->setWordWrap(false);
    m_view->setAlternatingRowColors(true);
    // Rows of one height and no measuring of contents: thousands of rows cost no more than a screenful.
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font's height plus 6 pixels, e.g. a 16-pixel font gives 22-pixel rows.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->horizontalHeader()->setStretchLastSection(true);
    // The context menu is built from the view's own actions, which are added below.
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(m_view, 1);
    // Activation (Enter or a double click) goes through openRow, which decides between the row and
    // the selection.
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
    // A separator has to be an action of its own, since a widget's action list has no
    // addSeparator.
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    m_view->addActions({m_open, m_issue, m_export, m_import, separator, m_addFolder, m_removeFolder});
    // The list's own help topic; F1 in the main window keeps what it opens.
    auto *beforeHelp = new QAction(this);
    beforeHelp->setSeparator(true);
    m_view->addActions({beforeHelp, HelpCommand(this, QStringLiteral("&Help on the Projects List"), IDH_PROJECTS_LIST)});
    // Open and Issue are enabled only while some row is selected; Export and Import stay enabled,
    // as export falls back to every shown row.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const bool any = m_view->selectionModel()->hasSelection();
        m_open->setEnabled(any);
        m_issue->setEnabled(any);
    });
    setWidget(body);

    // Remove Folder is enabled only while at least one folder is listed.
    connect(m_index, &ProjectIndex::FoldersChanged, this, [this](const QStringList &folders) {
        m_removeFolder->setEnabled(!folders.isEmpty());
        emit FoldersChanged(folders);
    });
    // The flag of ListingChanged shows or hides the busy bar directly.
    connect(m_index, &ProjectIndex::ListingChanged, m_progress, &QWidget::setVisible);
}

ProjectsDock::~ProjectsDock() = default;

void ProjectsDock::createActions()
{
    // make builds one named action whose trigger calls handler on this dock inside
    // Application::Guard.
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
    // These three start disabled; the selection and folder connections in the constructor enable
    // them.
    m_removeFolder->setEnabled(false);
    m_open->setEnabled(false);
    m_issue->setEnabled(false);
}

// --- the index ---

const QStringList &ProjectsDock::Folders() const { return m_index->Folders(); }

void ProjectsDock::AddFolder(const QString &folder) { m_index->AddFolder(folder); }

void ProjectsDock::RemoveFolder(const QString &folder) { m_index->RemoveFolder(folder); }

bool ProjectsDock::IsReading() const { return m_index->IsReading(); }

void ProjectsDock::ReloadHistory() { m_index->ReloadHistory(); }

QStringList ProjectsDock::WatchedFolders() const { return m_index->WatchedFolders(); }

QStringList ProjectsDock::WatchedFiles() const { return m_index->WatchedFiles(); }

// --- commands ---

QStringList ProjectsDock::SelectedFiles() const
{
    // selectedRows is not in view order, so rows are sorted by view row; folder rows are skipped,
    // so a selection of folders alone yields an empty list.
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
    // A folder row that is not selected opens nothing.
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
    // With exactly one match that row is taken even if another was current; with several the
    // current row stays, or the first row when none is current.
    if (!m_view->currentIndex().isValid() || m_filter->rowCount() == 1)
        m_view->setCurrentIndex(m_filter->index(0, 0));
    // Selecting the row first makes openRow take its selected branch and open it through
    // openClick.
    m_view->selectRow(m_view->currentIndex().row());
    m_view->setFocus();
    openRow(m_view->currentIndex());
}

// The dock's dialogs belong to the main window even while the dock floats,
// so that the desktop keeps them over the main window (on Wayland, the only
// say a program has in where its dialogs go).
QWidget *ProjectsDock::dialogOwner() { return parentWidget() ? parentWidget()->window() : window(); }

void ProjectsDock::addFolderClick()
{
    // The folder is added only when the chooser is accepted.
    FileDialog chooser(FileDialog::Kind::Folder);
    chooser.Title = QStringLiteral("Add Folder to the Projects List");
    if (chooser.Execute(dialogOwner()))
        AddFolder(chooser.FileName);
}

void ProjectsDock::FocusSearch()
{
    m_search->setFocus(Qt::ShortcutFocusReason);
    m_search->selectAll();
}

void ProjectsDock::removeFolderClick()
{
    // With no folders listed there is nothing to offer, so no dialog is shown.
    if (Folders().isEmpty())
        return;
    QInputDialog ask(dialogOwner());
    ask.setObjectName(QStringLiteral("RemoveFolderDialog"));
    ask.setWindowTitle(QStringLiteral("Remove Folder"));
    ask.setLabelText(QStringLiteral("&Folder to take off the list (its files stay on the disk):"));
    ask.setComboBoxItems(Folders());
    ask.setComboBoxEditable(false);
    const QModelIndex current = m_view->currentIndex();
    // The folder holding the current row is proposed first, found by RootOf from that entry's
    // file.
    if (current.isValid())
        ask.setTextValue(m_index->RootOf(m_model->Entry(m_filter->mapToSource(current).row()).File));
    if (ask.exec() != QDialog::Accepted)
        return;
    // The combo box is not editable, so the answer is one of the listed folders.
    RemoveFolder(ask.textValue());
}

int ProjectsDock::ExportCsv(const QString &fileName) const
{
    // Selected rows are exported, or every row the filter shows when none is; rows hidden by the
    // search cannot be selected and so are never exported.
    QList<int> rows;
    const QModelIndexList selected = m_view->selectionModel()->selectedRows();
    if (!selected.isEmpty()) {
        for (const QModelIndex &index : selected)
            rows.append(index.row());
        // View rows are sorted before mapping, so the export follows the view's sort: selected
        // view rows 2 and 0 become 0, 2 and then, say, model rows 5 and 1 in that order.
        std::sort(rows.begin(), rows.end());
    } else {
        for (int row = 0; row < m_filter->rowCount(); ++row)
            rows.append(row);
    }
    for (int &row : rows)
        row = m_filter->mapToSource(m_filter->index(row, 0)).row();
    // The count the index returns is what exportClick reports to the user.
    return m_index->ExportCsv(fileName, rows);
}

void ProjectsDock::exportClick()
{
    FileDialog save(FileDialog::Kind::Save);
    save.Title = QStringLiteral("Export to CSV");
    save.Filter = QStringLiteral("CSV Files (*.csv)|*.csv|Any File (*.*)|*.*");
    save.DefaultExt = QStringLiteral("csv");
    save.FileName = QStringLiteral("projects.csv");
    if (!save.Execute(dialogOwner()))
        return;
    // A refusal from MayReplace ends the export before anything is written.
    if (!MayReplace(save.FileName))
        return;
    const int written = ExportCsv(save.FileName);
    MessageBoxes::ShowInformation(QStringLiteral("%1 project(s) exported to \"%2\".").arg(written).arg(save.FileName));
}

// The new projects show as any new file does, when their folder is listed.
void ProjectsDock::importClick()
{
    // The import folder is the current row's folder, or else the first listed folder, or else
    // empty.
    const QModelIndex current = m_view->currentIndex();
    QString folder = Folders().isEmpty() ? QString() : Folders().constFirst();
    if (current.isValid())
        folder = QFileInfo(current.data(ProjectTableModel::FilePathRole).toString()).absolutePath();
    CsvImportDialog::Run(dialogOwner(), folder);
}
