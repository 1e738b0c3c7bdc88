/*
 * Runs the two spreadsheet commands. Run picks one by request, inside CommandOutput::Reporting, so
 * a Failure thrown by fail() anywhere below becomes one line on err with its Status, and any other
 * exception becomes FileError. exportCsv reads the signed licence history, scans a folder for
 * projects and writes one CSV row per readable project with its latest expiry. importCsv reads a
 * CSV table, maps its columns to project fields and creates projects in a folder, reporting every
 * row. Both return Partly rather than failing when only some files or rows go wrong.
 */
#include "CsvCommands.h"

#include "Csv.h"
#include "CommandOutput.h"
#include "DurableWrite.h"
#include "Exception.h"
#include "Files.h"
#include "KeyStore.h"
#include "LicenseHistory.h"
#include "OutputFile.h"
#include "ProjectScan.h"
#include "Sodium.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace CsvCommands {
namespace {
using CommandOutput::Failure;

// Never returns: the thrown Failure is caught by Reporting in Run, which prints the message and
// returns the code as the exit status.
[[noreturn]] void fail(Status code, const QString &message) { throw Failure{code, message}; }

using CommandOutput::Print;
using CommandOutput::OneLine;

// A folder that the command must list (or, with write, make files in).
void requireFolder(const QString &folder, bool write)
{
    const QFileInfo info(folder);
    if (!info.exists())
        fail(FileError, QStringLiteral("%1: there is no such folder").arg(folder));
    if (!info.isDir())
        fail(FileError, QStringLiteral("%1: is not a folder").arg(folder));
    const QByteArray name = Files::EncodeName(folder);
    // Listing a folder needs both read and search (X_OK) permission. Write permission is tested
    // only when files will be made in it, so the export can read from a read-only folder.
    if (::access(name.constData(), R_OK | X_OK) != 0)
        fail(FileError, QStringLiteral("%1: the folder cannot be read").arg(folder));
    if (write && ::access(name.constData(), W_OK) != 0)
        fail(FileError, QStringLiteral("%1: the folder is read-only").arg(folder));
}

// "YYYY-MM-DD" of the latest licence issued from the project, "never" when
// one of them never expires, empty when it has none.
QString latestExpiry(const QVector<HistoryEntry> &history, const TLicFile &project)
{
    // A project without an id cannot be matched against the history, so its expiry cell is left
    // empty.
    if (project.ProjectId().isEmpty())
        return {};
    bool never = false;
    const QDate latest = LicenseHistory::LatestExpiry(history, project.ProjectId(), &never);
    if (never)
        return QStringLiteral("never");
    // An invalid date means no history entry matched the project, which gives an empty cell.
    return latest.isValid() ? latest.toString(Qt::ISODate) : QString();
}

int exportCsv(const CommandLine::CsvOptions &options, std::FILE *out, std::FILE *err)
{
    requireFolder(options.Folder, false);
    // "-" means standard output, and then no output-file check is made at all.
    const bool toStdout = options.Output == QLatin1String("-");
    if (!toStdout) {
        // The output path is checked before the history is read or the folder scanned, so a
        // refused path stops the command before any work. No inputs are given to protect, only the
        // key folder.
        const OutputFile::Verdict verdict =
            OutputFile::Check(options.Output, {}, KeyStore::DefaultFolder(), options.Force);
        if (!verdict)
            fail(FileError, verdict.Message);
    }

    // The history of issued licences; none kept yet is an empty one. Only
    // its lines whose signatures verify count; the others are named.
    QVector<HistoryEntry> history;
    try {
        // Sodium must be initialised before the history's signatures can be checked. Any failure
        // opening the store or reading the history becomes FileError rather than an empty history.
        Sodium::Init();
        const KeyStore store;
        const LicenseHistory::ReadResult read = LicenseHistory(store.HistoryFile()).Read(store.PublicKeys());
        history = read.Entries;
        CommandOutput::PrintHistoryFaults(err, store.HistoryFile(), read);
    } catch (...) {
        fail(FileError, MessageOf(std::current_exception()));
    }

    ProjectScan::Batch entries = ProjectScan::ScanAll({options.Folder});
    // Rows are sorted by file name, so the order of the output does not depend on the order of the
    // scan.
    std::sort(entries.begin(), entries.end(),
              [](const ProjectEntry &a, const ProjectEntry &b) { return a.File < b.File; });
    QList<Csv::ExportRecord> records;
    int left = 0;
    for (const ProjectEntry &entry : std::as_const(entries)) {
        // A project that could not be read is named on err and counted in left, but the others are
        // still exported. With 2 bad files out of 5, 3 rows are written and the status is Partly.
        if (!entry.Error.isEmpty()) {
            Print(err, QStringLiteral("brimvale_license_manager: %1: %2\n").arg(entry.File, OneLine(entry.Error)));
            ++left;
            continue;
        }
        records.append({entry.Project, latestExpiry(history, entry.Project), entry.File});
    }
    const QByteArray bytes = Csv::Write(Csv::ExportRows(records));
    if (toStdout && isatty(fileno(out))) {
        // On a terminal the rows are to be read, not kept: what a project
        // holds must not move or hide what the terminal shows, so the
        // characters that could are escaped, as in every other command.
        QString rows = QString::fromUtf8(bytes).remove(QLatin1Char('\r'));
        if (rows.startsWith(QChar(0xFEFF)))
            rows.remove(0, 1);
        CommandOutput::Print(out, rows);
        // Flushing exposes a write error on the stream (a full disk, a closed pipe) as FileError
        // instead of Done.
        if (std::fflush(out) != 0)
            fail(FileError, QStringLiteral("standard output cannot be written"));
    } else if (toStdout) {
        // Redirected or piped output gets the bytes unchanged, so another program reads exactly
        // what a file written with -o would hold.
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
        if (std::fflush(out) != 0)
            fail(FileError, QStringLiteral("standard output cannot be written"));
    } else {
        try {
            OutputFile::Write(options.Output, bytes, options.Force);
        } catch (...) {
            fail(FileError, MessageOf(std::current_exception()));
        }
        // For example "out.csv: 4 projects exported, 1 files left out". The tail is added only
        // when left is non-zero.
        Print(out, QStringLiteral("%1: %2 projects exported%3\n")
                       .arg(options.Output)
                       .arg(records.size())
                       .arg(left ? QStringLiteral(", %1 files left out").arg(left) : QString()));
    }
    return left ? Partly : Done;
}

int importCsv(const CommandLine::CsvOptions &options, std::FILE *out)
{
    Csv::Table table;
    try {
        Csv::ReadOptions read;
        read.Delimiter = options.Delimiter;
        read.Encoding = options.Encoding;
        // The CSV is read before the target folder is checked, so an unreadable table is the first
        // fault reported. The delimiter and encoding options are passed straight to the reader.
        table = Csv::ReadFile(options.File, read);
    } catch (...) {
        fail(FileError, MessageOf(std::current_exception()));
    }
    requireFolder(options.Into, true);
    // Even a writable folder is refused when it lies in the key folder.
    if (OutputFile::InKeyFolder(options.Into, KeyStore::DefaultFolder()))
        fail(FileError, QStringLiteral("%1: is in the key folder, which no command writes projects into")
                            .arg(options.Into));

    bool hasHeader = false;
    Csv::Mapping mapping;
    // value(0) gives an empty list for an empty table, so the mapping then has no columns.
    const QStringList first = table.Rows.value(0);
    if (options.NoHeader) {
        // The columns in the document's order.
        mapping.resize(first.size());
        // Column c goes to field c while c is below Field::Count, and every later column gets
        // None. hasHeader stays false, so the first row is imported as data.
        for (int c = 0; c < mapping.size(); ++c)
            mapping[c] = c < TLicFile::Field::Count ? c : TLicFile::Field::None;
    } else {
        // GuessMapping decides from the first row's contents whether it is a header, and sets
        // hasHeader to match.
        mapping = Csv::GuessMapping(first, &hasHeader);
    }
    const QList<Csv::RowReport> reports = Csv::Import(table, mapping, hasHeader, options.Into);
    bool whole = true;
    // Every row's report is printed on out. One Cut or Skipped row is enough to make the status
    // Partly, but the remaining rows are still reported.
    for (const Csv::RowReport &report : reports) {
        QString line = QStringLiteral("line %1: ").arg(report.Row);
        switch (report.What) {
        case Csv::RowReport::Created:
            line += QStringLiteral("created %1").arg(report.File);
            break;
        case Csv::RowReport::Cut:
            line += QStringLiteral("cut %1: %2").arg(report.File, OneLine(report.Reason));
            whole = false;
            break;
        case Csv::RowReport::Skipped:
            line += QStringLiteral("skipped: %1").arg(OneLine(report.Reason));
            whole = false;
            break;
        }
        Print(out, line + QLatin1Char('\n'));
    }
    return whole ? Done : Partly;
}
}

int Run(const CommandLine &line, std::FILE *out, std::FILE *err)
{
    return CommandOutput::Reporting(err, FileError, [&]() -> int {
        switch (line.What) {
        case CommandLine::Request::ExportCsv:
            return exportCsv(line.Spreadsheet, out, err);
        case CommandLine::Request::ImportCsv:
            return importCsv(line.Spreadsheet, out);
        default:
            // Any other request is a usage error. The throw inside the lambda is caught by
            // Reporting, which returns Usage.
            fail(Usage, QStringLiteral("not a spreadsheet command"));
        }
    });
}
}
