#pragma once

#include "ProjectScan.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QVector>

// The projects list's rows: one per project file, or per file or folder that
// could not be read (with its reason as the tool tip).
class ProjectTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Product, Serial, Company, User, EMail, LatestExpiry, File, ColumnCount };
    enum Role {
        FilePathRole = Qt::UserRole + 1,  // the full path of the row's file
        ErrorRole,                        // why it could not be read; empty when it was
    };

    explicit ProjectTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void Clear();
    void Append(const QList<ProjectEntry> &entries);
    // Replaces the row of entry.File, or adds one.
    void Update(const ProjectEntry &entry);
    void Remove(const QString &file);
    int RowOf(const QString &file) const;  // -1 when not listed

    const ProjectEntry &Entry(int row) const { return m_rows[row].entry; }
    // The row's ten fields folded for searching (see Fold), made once per row.
    const QString &SearchText(int row) const { return m_rows[row].search; }

    // Text as the search compares it: compatibility-decomposed, without
    // combining marks, case-folded, so "Müller" is found by "muller".
    static QString Fold(const QString &text);

private:
    struct Row
    {
        ProjectEntry entry;
        QString search;
    };
    static Row makeRow(const ProjectEntry &entry);

    QVector<Row> m_rows;
    QHash<QString, int> m_rowOfFile;
};

// Sorts by any column and keeps the rows whose fields contain the search text,
// ignoring case and accents.
class ProjectFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit ProjectFilterModel(QObject *parent = nullptr);
    void SetSearchText(const QString &text);
    const QString &SearchText() const { return m_text; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_text;
    QString m_folded;
};
