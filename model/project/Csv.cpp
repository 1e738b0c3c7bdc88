#include "Csv.h"

#include "DurableWrite.h"
#include "Exception.h"
#include "Files.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <vector>

namespace Csv {
namespace {

using Field = TLicFile::Field;

// A few usual spellings of the fields in a header, besides their names in
// the file and in the project window.
const char *const kFieldSpellings[Field::Count][2] = {
    {"Product", "Product Name"},
    {"Product Description", nullptr},
    {"Serial", "SN"},
    {"Company", "Organisation"},
    {"User", "Name"},
    {"Address", "Address Line 1"},
    {"Address Line 2", nullptr},
    {"Address Line 3", nullptr},
    {"Telephone", "Phone Number"},
    {"E-mail Address", "Email Address"},
};

// Windows-1252's 0x80..0x9F; its five unassigned bytes read as the C1
// controls of the same value, as Windows itself reads them.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString fromWindows1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

bool isFormulaStart(QChar c)
{
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@') ||
           c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

// The delimiter that the first record uses most, outside quotes; comma when
// it uses none.
QChar detectDelimiter(const QString &text)
{
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;  // a doubled quote toggles twice
        else if (quoted)
            continue;
        else if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            break;
        else if (c == QLatin1Char(','))
            ++comma;
        else if (c == QLatin1Char(';'))
            ++semicolon;
        else if (c == QLatin1Char('\t'))
            ++tab;
    }
    if (semicolon > comma && semicolon >= tab)
        return QLatin1Char(';');
    if (tab > comma && tab > semicolon)
        return QLatin1Char('\t');
    return QLatin1Char(',');
}

// Letters and digits only, lower case: "E-Mail", "e mail" and "EMail" are alike.
QString headerKey(const QString &cell)
{
    QString key;
    for (const QChar c : cell)
        if (c.isLetterOrNumber())
            key += c.toLower();
    return key;
}

QString sanitizedNamePart(const QString &text)
{
    QString part;
    for (const QChar c : text) {
        if (c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            part += QLatin1Char('_');
        else
            part += c;
    }
    return part.simplified();
}
}

QString Guard(const QString &cell)
{
    int i = 0;
    while (i < cell.size() && cell[i] == QLatin1Char('\''))
        ++i;
    if (i < cell.size() && isFormulaStart(cell[i]))
        return QLatin1Char('\'') + cell;
    return cell;
}

QString Unguard(const QString &cell)
{
    if (cell.isEmpty() || cell[0] != QLatin1Char('\''))
        return cell;
    int i = 1;
    while (i < cell.size() && cell[i] == QLatin1Char('\''))
        ++i;
    if (i < cell.size() && isFormulaStart(cell[i]))
        return cell.mid(1);
    return cell;
}

Table Parse(const QByteArray &rawBytes, const ReadOptions &options)
{
    Table table;
    QByteArray bytes = rawBytes;
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    if (bom)
        bytes.remove(0, 3);

    QString text;
    table.Encoding = options.Encoding;
    // UTF-8 that is not valid (asked for, or marked as UTF-8): the records
    // holding what could not be read are refused rather than imported with
    // replacement characters in them.
    bool damagedUtf8 = false;
    if (options.Encoding != Csv::Encoding::Windows1252) {
        // Our own mark is dropped above; a second one is text and stays.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        text = utf8.decode(bytes);
        if (utf8.hasError() && options.Encoding == Csv::Encoding::Detect && !bom) {
            table.Encoding = Csv::Encoding::Windows1252;
        } else {
            table.Encoding = Csv::Encoding::Utf8;
            // A replacement character that the file itself holds cannot be told apart.
            damagedUtf8 = utf8.hasError() && !bytes.contains("\xEF\xBF\xBD");
        }
    }
    if (table.Encoding == Csv::Encoding::Windows1252)
        text = fromWindows1252(bytes);

    const QChar delimiter = options.Delimiter.isNull() ? detectDelimiter(text) : options.Delimiter;
    table.Delimiter = delimiter;

    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    auto isLineBreakAt = [&](qsizetype at) {
        // CRLF counts once, at its LF; a lone CR or LF counts on its own.
        return text[at] == QLatin1Char('\n') ||
               (text[at] == QLatin1Char('\r') && (at + 1 >= n || text[at + 1] != QLatin1Char('\n')));
    };
    QString cell;
    while (i < n) {
        const int recordLine = line;
        QStringList row;
        bool broken = false;
        for (;;) {
            cell.clear();
            if (i < n && text[i] == QLatin1Char('"')) {
                const qsizetype quoteAt = i++;
                const int quoteLine = line;
                bool closed = false;
                while (i < n) {
                    const QChar c = text[i];
                    if (c == QLatin1Char('"')) {
                        if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                            cell += c;
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (isLineBreakAt(i))
                        ++line;
                    cell += c;
                    ++i;
                }
                if (!closed) {
                    table.Errors.append({recordLine, QStringLiteral("a quote opened on line %1 is never closed").arg(quoteLine)});
                    // Go on after the line that opened it: the quote was most
                    // likely a stray one, and the rows after it are whole.
                    line = quoteLine;
                    i = quoteAt;
                    while (i < n && !isLineBreakAt(i))
                        ++i;
                    if (i < n) {
                        ++i;
                        ++line;
                    }
                    broken = true;
                    break;
                }
            }
            // Text after a closing quote is kept, as spreadsheet programs keep it.
            while (i < n && text[i] != delimiter && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
                cell += text[i++];
            row.append(Unguard(cell));
            if (i < n && text[i] == delimiter) {
                ++i;
                continue;
            }
            if (i < n) {
                if (text[i] == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                    ++i;
                ++i;
                ++line;
            }
            break;
        }
        if (!broken && damagedUtf8
            && std::any_of(row.cbegin(), row.cend(), [](const QString &c) { return c.contains(QChar::ReplacementCharacter); })) {
            table.Errors.append({recordLine, QStringLiteral("the row is not valid UTF-8 (is the file in Windows-1252?)")});
            broken = true;
        }
        if (!broken) {
            table.Rows.append(row);
            table.RowLines.append(recordLine);
        }
    }
    return table;
}

Table ReadFile(const QString &fileName, const ReadOptions &options)
{
    const Files::ReadResult file = Files::ReadRegularFile(fileName, kSizeLimit);
    const QString tooLarge =
        QStringLiteral("\"%1\" is too large to be a spreadsheet of projects (%2 bytes; at most %3 MiB are read).")
            .arg(fileName)
            .arg(file.Size)
            .arg(kSizeLimit >> 20);
    return Parse(Files::BytesOrThrow(file, fileName, tooLarge), options);
}

QByteArray Write(const QList<QStringList> &rows, QChar delimiter)
{
    QString text;
    for (const QStringList &row : rows) {
        for (int c = 0; c < row.size(); ++c) {
            if (c > 0)
                text += delimiter;
            const QString cell = Guard(row[c]);
            if (cell.contains(delimiter) || cell.contains(QLatin1Char('"')) || cell.contains(QLatin1Char('\r')) ||
                cell.contains(QLatin1Char('\n'))) {
                text += QLatin1Char('"');
                text += QString(cell).replace(QLatin1Char('"'), QLatin1String("\"\""));
                text += QLatin1Char('"');
            } else {
                text += cell;
            }
        }
        text += QLatin1String("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QList<QStringList> ExportRows(const QList<ExportRecord> &records)
{
    QList<QStringList> rows;
    rows.reserve(records.size() + 1);
    QStringList header;
    for (int f = 0; f < Field::Count; ++f)
        header << TLicFile::FieldName(f);
    header << QStringLiteral("LatestExpiry") << QStringLiteral("File");
    rows.append(header);
    for (const ExportRecord &record : records) {
        QStringList row;
        row = record.Project.FieldValues();
        row << record.LatestExpiry << record.File;
        rows.append(row);
    }
    return rows;
}

Mapping GuessMapping(const QStringList &firstRow, bool *isHeader)
{
    Mapping mapping(firstRow.size(), Field::None);
    bool named = false;
    bool taken[Field::Count] = {};
    const QStringList labels = TLicFile::FieldLabels();
    for (int c = 0; c < firstRow.size(); ++c) {
        const QString key = headerKey(firstRow[c]);
        if (key.isEmpty())
            continue;
        for (int f = 0; f < Field::Count && mapping[c] == Field::None; ++f) {
            if (taken[f])
                continue;
            bool match = key == headerKey(TLicFile::FieldName(f)) || key == headerKey(labels[f]);
            for (const char *spelling : kFieldSpellings[f])
                match = match || (spelling && key == headerKey(QString::fromLatin1(spelling)));
            if (match) {
                mapping[c] = f;
                taken[f] = true;
                named = true;
            }
        }
    }
    if (!named)
        for (int c = 0; c < mapping.size(); ++c)
            mapping[c] = c < Field::Count ? c : Field::None;
    if (isHeader)
        *isHeader = named;
    return mapping;
}

TLicFile RowToProject(const QStringList &row, const Mapping &mapping, QStringList *cutFields)
{
    TLicFile project;
    for (int c = 0; c < row.size() && c < mapping.size(); ++c) {
        const int field = mapping[c];
        if (field < 0 || field >= Field::Count)
            continue;
        project.SetField(field, row[c]);
        if (cutFields && project.FieldValue(field) != row[c])
            cutFields->append(TLicFile::FieldName(field));
    }
    return project;
}

QString FileNameFor(const TLicFile &project, const QString &folder, const QSet<QString> &taken)
{
    QString base = sanitizedNamePart(project.HostProductName());
    const QString company = sanitizedNamePart(project.CoName());
    if (!company.isEmpty())
        base = base.isEmpty() ? company : base + QStringLiteral(" - ") + company;
    // No hidden files, and room in the name's 255 bytes for " (n).lpj".
    while (base.startsWith(QLatin1Char('.')))
        base.remove(0, 1);
    while (base.toUtf8().size() > 200)
        base.chop(base.size() >= 2 && base[base.size() - 1].isLowSurrogate() ? 2 : 1);
    base = base.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("Project");
    const QString stem = QDir(folder).filePath(base);
    QString name = stem + QStringLiteral(".lpj");
    for (int n = 2; taken.contains(name) || Files::FileExists(name) || QFileInfo(name).isSymLink(); ++n)
        name = QStringLiteral("%1 (%2).lpj").arg(stem).arg(n);
    return name;
}

QList<PlannedRow> Plan(const Table &table, const Mapping &mapping, bool hasHeader, const QString &folder, int limit)
{
    // Names are given as the rows come, so that the first of two alike keeps the plain one.
    QList<PlannedRow> planned;
    QSet<QString> taken;
    const int expected = mapping.size();
    const int first = hasHeader ? 1 : 0;
    const int last = limit < 0 ? int(table.Rows.size()) : std::min<int>(int(table.Rows.size()), first + limit);
    for (int r = first; r < last; ++r) {
        const QStringList &row = table.Rows[r];
        PlannedRow plan;
        RowReport &report = plan.Report;
        report.Row = table.RowLines.value(r);
        int used = int(row.size());
        while (used > 0 && row[used - 1].isEmpty())
            --used;  // spreadsheets end short rows with empty cells
        if (used == 0) {
            report.What = RowReport::Skipped;
            report.Reason = QStringLiteral("the row has no cells");
        } else if (used > expected || row.size() < expected) {
            report.What = RowReport::Skipped;
            report.Reason = QStringLiteral("the row has %1 cells where %2 are expected").arg(row.size()).arg(expected);
        } else {
            QStringList cut;
            plan.Project = RowToProject(row, mapping, &cut);
            const QString fault = plan.Project.FieldFault();
            if (!fault.isEmpty()) {
                // The same rule as the project window's and issuing's: the row is left for the user to mend.
                report.What = RowReport::Skipped;
                report.Reason = fault;
                plan.Project = TLicFile();
                planned.append(std::move(plan));
                continue;
            }
            report.File = FileNameFor(plan.Project, folder, taken);
            taken.insert(report.File);
            if (cut.isEmpty()) {
                report.What = RowReport::Created;
            } else {
                report.What = RowReport::Cut;
                report.Reason = QStringLiteral("cut to %1 characters: %2")
                                    .arg(TLicFile::ShortFieldLength)
                                    .arg(cut.join(QStringLiteral(", ")));
            }
        }
        planned.append(std::move(plan));
    }
    // The unreadable records up to the last row planned.
    const int lastLine = last < table.Rows.size() ? table.RowLines.value(last) : INT_MAX;
    for (const RowError &error : table.Errors)
        if (error.Row < lastLine)
            planned.append({{error.Row, RowReport::Skipped, QString(), error.Reason}, TLicFile()});
    std::stable_sort(planned.begin(), planned.end(),
                     [](const PlannedRow &a, const PlannedRow &b) { return a.Report.Row < b.Report.Row; });
    return planned;
}

QList<RowReport> Import(const Table &table, const Mapping &mapping, bool hasHeader, const QString &folder)
{
    QList<PlannedRow> planned = Plan(table, mapping, hasHeader, folder);
    QSet<QString> taken;
    std::vector<int> jobs;
    for (int i = 0; i < planned.size(); ++i)
        if (planned[i].Report.What != RowReport::Skipped) {
            jobs.push_back(i);
            taken.insert(planned[i].Report.File);
        }

    // Each file's data is synced before it takes its name; the folder is
    // synced once, at the end. A name taken meanwhile (by another program)
    // gets the next number.
    DurableWrite::Batch batch;
    std::mutex naming;
    PlannedRow *const rows = planned.data();  // detached once, here, not by each writer
    const auto write = [&](int job) {
        PlannedRow &row = rows[job];
        RowReport &report = row.Report;
        try {
            for (int tries = 0; !row.Project.SaveAsNew(report.File, batch); ++tries) {
                if (tries == 100)
                    throw Exception(QStringLiteral("Cannot create file \"%1\": the name and the next ones are taken.")
                                        .arg(Files::DisplayName(report.File)));
                const std::lock_guard<std::mutex> hold(naming);
                report.File = FileNameFor(row.Project, folder, taken);
                taken.insert(report.File);
            }
        } catch (const std::exception &) {
            report.What = RowReport::Skipped;
            report.File.clear();
            report.Reason = MessageOf(std::current_exception());
        }
    };
    // Many writes under way at once: syncs that wait together share the file
    // system's journal commits (on disk, 32 writers took a 10,000-row import
    // from 3.5 s with 8 to 2.3 s; 64 gained nothing more). They wait on the
    // disk, not on the processor, so they get a pool of their own.
    QThreadPool writers;
    writers.setMaxThreadCount(std::max(1, std::min<int>(32, int(jobs.size()) / 16)));
    QtConcurrent::blockingMap(&writers, jobs, write);
    batch.Finish();

    QList<RowReport> reports;
    reports.reserve(planned.size());
    for (const PlannedRow &row : std::as_const(planned))
        reports.append(row.Report);
    return reports;
}
}
