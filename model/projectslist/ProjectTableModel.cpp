/*
 * Holds the projects list as rows of ProjectEntry with a hash from file path to row number, which
 * Append, Update and Remove keep in step so that a file is found without a search. Each row
 * carries the text of its project fields, folded by Fold so that search ignores accents and case.
 * ProjectFilterModel folds the typed query the same way and keeps the rows whose search text
 * contains it.
 */
#include "ProjectTableModel.h"

#include "Files.h"

ProjectTableModel::ProjectTableModel(QObject *parent) : QAbstractTableModel(parent) {}

int ProjectTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ProjectTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProjectTableModel::data(const QModelIndex &index, int role) const
{
    // A row past the end returns nothing instead of reading outside the list.
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const ProjectEntry &e = m_rows[index.row()].entry;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Product: return e.Project.HostProductName();
        case Serial: return e.Project.HostSerialNumber();
        case Company: return e.Project.CoName();
        case User: return e.Project.UserName();
        case EMail: return e.Project.UserEMail();
        case LatestExpiry: return e.LatestExpiry;
        // The File column goes through Files::ExtractFileName; FilePathRole gives the full path.
        case File: return Files::ExtractFileName(e.File);
        default: return QVariant();
        }
    case Qt::ToolTipRole:
        // A row with an error shows the reason on hover; any other shows its full path.
        return e.Error.isEmpty() ? e.File : e.Error;
    case FilePathRole:
        return e.File;
    case ErrorRole:
        return e.Error;
    default:
        return QVariant();
    }
}

QVariant ProjectTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Product: return tr("Product");
    case Serial: return tr("Serial Number");
    case Company: return tr("Company");
    case User: return tr("User");
    case EMail: return tr("E-mail");
    case LatestExpiry: return tr("Latest Expiry (UTC)");
    case File: return tr("File");
    default: return QVariant();
    }
}

QString ProjectTableModel::Fold(const QString &text)
{
    // NFKD splits a letter from its accent: "É" becomes "E" and a combining mark, the mark is
    // dropped, and case folding gives "e".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining &&
            category != QChar::Mark_Enclosing)
            folded += c;
    }
    return folded.toCaseFolded();
}

ProjectTableModel::Row ProjectTableModel::makeRow(const ProjectEntry &entry)
{
    // A line break between fields, so that a search never matches across two of them.
    return Row{entry, Fold(entry.Project.FieldValues().join(QLatin1Char('\n')))};
}

void ProjectTableModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_rowOfFile.clear();
    endResetModel();
}

void ProjectTableModel::Append(const QList<ProjectEntry> &entries)
{
    QVector<Row> added;
    added.reserve(entries.size());
    for (const ProjectEntry &e : entries) {
        // A file already listed is updated in place instead of getting a second row.
        const int row = RowOf(e.File);
        if (row >= 0)
            Update(e);
        else
            added.append(makeRow(e));
    }
    if (added.isEmpty())
        return;
    const int first = int(m_rows.size());
    // With 10 rows and 3 added, rows 10 to 12 are announced before they are inserted.
    beginInsertRows(QModelIndex(), first, first + int(added.size()) - 1);
    for (Row &r : added) {
        m_rowOfFile.insert(r.entry.File, int(m_rows.size()));
        m_rows.append(std::move(r));
    }
    endInsertRows();
}

void ProjectTableModel::Update(const ProjectEntry &entry)
{
    const int row = RowOf(entry.File);
    if (row < 0) {
        // An unknown file is added, so Update can be called without checking first.
        Append({entry});
        return;
    }
    m_rows[row] = makeRow(entry);
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void ProjectTableModel::Remove(const QString &file)
{
    const int row = RowOf(file);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    m_rowOfFile.remove(file);
    // Every later row moves up by one: removing row 2 of 5 makes rows 3 and 4 into 2 and 3.
    for (auto it = m_rowOfFile.begin(); it != m_rowOfFile.end(); ++it)
        if (it.value() > row)
            --it.value();
    endRemoveRows();
}

int ProjectTableModel::RowOf(const QString &file) const
{
    return m_rowOfFile.value(file, -1);
}

ProjectFilterModel::ProjectFilterModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    setSortCaseSensitivity(Qt::CaseInsensitive);
}

void ProjectFilterModel::SetSearchText(const QString &text)
{
    // The raw text is compared, so retyping the same query does not filter again.
    if (text == m_text)
        return;
    m_text = text;
    m_folded = ProjectTableModel::Fold(text.trimmed());
    invalidateRowsFilter();
}

bool ProjectFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_folded.isEmpty() || sourceParent.isValid())
        return true;
    const auto *model = qobject_cast<const ProjectTableModel *>(sourceModel());
    // The query is matched as a substring of the row's folded search text.
    return model && model->SearchText(sourceRow).contains(m_folded);
}
