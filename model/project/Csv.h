#pragma once

#include "LicFile.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

// Spreadsheets in and out: CSV as RFC 4180 has it, read from what spreadsheet
// programs write (comma, semicolon or tab; UTF-8 with or without a byte-order
// mark, or Windows-1252), written so that they read it back as UTF-8.
namespace Csv {

enum class Encoding { Detect, Utf8, Windows1252 };

// A larger file is no list of licensees; it is refused before it is read.
constexpr qint64 kSizeLimit = qint64(256) << 20;

struct ReadOptions
{
    QChar Delimiter;  // null: detected from the first record
    Csv::Encoding Encoding = Csv::Encoding::Detect;
};

// A record that could not be read; the records around it are kept.
struct RowError
{
    int Row = 0;  // the line on which the record starts, from 1
    QString Reason;
};

struct Table
{
    QList<QStringList> Rows;
    QVector<int> RowLines;  // for each of Rows, the line on which it starts, from 1
    QList<RowError> Errors;
    QChar Delimiter;
    Csv::Encoding Encoding = Csv::Encoding::Utf8;
};

// Reads CSV text. Never throws: a record with an unterminated quote is listed
// in Errors and reading goes on at the next line.
Table Parse(const QByteArray &bytes, const ReadOptions &options = {});
// Reads a CSV file; throws Exception naming the file when it cannot be read,
// is not a regular file or is larger than kSizeLimit.
Table ReadFile(const QString &fileName, const ReadOptions &options = {});

// CSV for rows: a UTF-8 byte-order mark, CRLF record ends, quotes where the
// cell needs them, and formula-like cells guarded by one leading apostrophe.
QByteArray Write(const QList<QStringList> &rows, QChar delimiter = QLatin1Char(','));

// A cell as it is written: with one more apostrophe in front when a
// spreadsheet would otherwise run it as a formula (it begins, after any
// apostrophes, with = + - @ a tab or a carriage return). Unguard undoes it.
QString Guard(const QString &cell);
QString Unguard(const QString &cell);

// One project as it is exported.
struct ExportRecord
{
    TLicFile Project;
    QString LatestExpiry;  // empty when it has issued no licence
    QString File;
};
// The header (the ten property names, LatestExpiry, File) and one row per record.
QList<QStringList> ExportRows(const QList<ExportRecord> &records);

// Import: which field each column fills (a TLicFile::Field; None: ignored).
using Mapping = QVector<int>;
// The mapping a header row names, from property names or the project window's
// labels, ignoring case, spaces and punctuation. isHeader says whether any cell
// named a field; when none did, the columns are taken in the document's order.
Mapping GuessMapping(const QStringList &firstRow, bool *isHeader);

struct RowReport
{
    enum Status { Created, Cut, Skipped };
    int Row = 0;  // the line on which the record starts, from 1
    Status What = Created;
    QString File;    // the file made, for Created and Cut
    QString Reason;  // for Cut: the fields cut; for Skipped: why
};

// The project a row makes; cutFields gets the names of the fields that were
// longer than the document keeps.
TLicFile RowToProject(const QStringList &row, const Mapping &mapping, QStringList *cutFields);
// A file name for the project in folder, from its product and company, that
// names no existing file and none in taken (a number is added).
QString FileNameFor(const TLicFile &project, const QString &folder, const QSet<QString> &taken = {});

// What Import does with one row: its report (the file it would make) and
// the project.
struct PlannedRow
{
    RowReport Report;
    TLicFile Project;  // empty when the row is skipped
};
// What Import would do with the first limit records (all when limit < 0),
// the unreadable ones among them included, in the order of their lines,
// without writing anything: for a preview.
QList<PlannedRow> Plan(const Table &table, const Mapping &mapping, bool hasHeader, const QString &folder,
                       int limit = -1);

// Makes one project file per row of table in folder (the first row skipped
// when hasHeader), each written whole or not at all and never over an
// existing file, and reports on every row, the unreadable ones included.
// The files are written by a few threads at once: each is synced before it
// takes its name, and the folder is synced once, at the end.
QList<RowReport> Import(const Table &table, const Mapping &mapping, bool hasHeader, const QString &folder);
}
