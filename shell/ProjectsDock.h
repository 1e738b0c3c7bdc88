#pragma once

#include <QDockWidget>
#include <QStringList>

class ProjectFilterModel;
class ProjectIndex;
class ProjectTableModel;
class QAction;
class QLineEdit;
class QProgressBar;
class QTableView;

// The projects list: every License Project in the folders the user added and
// their subfolders, one row each, searched as the user types. What it lists
// and how the folders are followed is its ProjectIndex's; the dock is the view
// and its commands.
class ProjectsDock : public QDockWidget
{
    Q_OBJECT
public:
    explicit ProjectsDock(QWidget *parent);
    ~ProjectsDock() override;

    const QStringList &Folders() const;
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

    ProjectIndex *Index() const { return m_index; }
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
    // The main window, which owns the dock's dialogs even while it floats.
    QWidget *dialogOwner();
    void addFolderClick();
    void removeFolderClick();
    void openClick();
    void openRow(const QModelIndex &index);
    void issueClick();
    void exportClick();
    void importClick();
    void searchReturn();

    ProjectIndex *m_index;
    ProjectTableModel *m_model;
    ProjectFilterModel *m_filter;
    QTableView *m_view;
    QLineEdit *m_search;
    QProgressBar *m_progress;
    QAction *m_addFolder, *m_removeFolder, *m_open, *m_issue, *m_export, *m_import;
};
