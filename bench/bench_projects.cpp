// Many projects: listing a folder of 10,000 generated projects, a keystroke in
// the search over them, exporting them to CSV and importing a 10,000-row CSV.
//   bench_projects [FOLDER]   works in a new folder under FOLDER (default: the
//                             temporary folder); prints "name value" lines
#include "Csv.h"
#include "DurableWrite.h"
#include "ProjectScan.h"
#include "ProjectTableModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {
// Used both to generate the projects and to check that the aside listing and the import each saw
// every one of them.
constexpr int kProjects = 10000;

// Resident memory in MiB: the second field of /proc/self/statm is resident pages. For example,
// 25,600 pages of 4,096 bytes are 100 MiB. Returns 0 if the file cannot be opened.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

TLicFile generated(int i)
{
    static const char *const products[] = {"Widget Pro", "Gadget Studio", "Sprocket", "Flange Manager"};
    static const char *const towns[] = {"Zürich", "Malmö", "São Paulo", "Kraków", "Reykjavík", "Leeds"};
    TLicFile p;
    p.SetHostProductName(QString::fromLatin1(products[i % 4]));
    p.SetHostDescription(QStringLiteral("Edition %1 of the product").arg(i % 7));
    p.SetHostSerialNumber(QStringLiteral("SN-%1").arg(i, 6, 10, QLatin1Char('0')));
    p.SetCoName(QStringLiteral("Company %1 Ltd").arg(i));
    p.SetUserName(QStringLiteral("User Nümber %1").arg(i));
    p.SetUserAddress1(QStringLiteral("%1 High Street").arg(i % 300));
    p.SetUserAddress2(QString::fromUtf8(towns[i % 6]));
    p.SetUserPhone(QStringLiteral("+44 20 7946 %1").arg(i % 10000, 4, 10, QLatin1Char('0')));
    p.SetUserEMail(QStringLiteral("user%1@customer%2.example").arg(i).arg(i % 97));
    return p;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work((argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath()) + QStringLiteral("/bench-projects-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a folder to work in\n");
        return 1;
    }
    QDir dir(work.path());
    dir.mkpath(QStringLiteral("list"));
    dir.mkpath(QStringLiteral("imported"));
    // The projects are spread over four subfolders by i % 4. Only the first four iterations create
    // a subfolder, since they cover product0 to product3. Any failed open or write ends the run
    // with 1.
    for (int i = 0; i < kProjects; ++i) {
        const QString sub = QStringLiteral("list/product%1").arg(i % 4);
        if (i < 4)
            dir.mkpath(sub);
        QFile file(dir.filePath(sub + QStringLiteral("/p%1.lpj").arg(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(generated(i).ToBytes()) < 0)
            return 1;
    }

    // Listing into the model, as the list window fills it.
    const double before = residentMiB();
    // The filter is attached and sorted by product before any rows arrive, so keeping that sort
    // while rows are appended is part of the listing time.
    ProjectTableModel model;
    ProjectFilterModel filter;
    filter.setSourceModel(&model);
    filter.sort(ProjectTableModel::Product);
    QElapsedTimer timer;
    qint64 firstRowsNs = -1;
    timer.start();
    // The callback is handed each batch as it is found. The time of the first batch is kept, so
    // first rows and the whole listing are reported apart.
    ProjectScan::Scan({dir.filePath(QStringLiteral("list"))}, [&](const ProjectScan::Batch &rows) {
        model.Append(rows);
        if (firstRowsNs < 0)
            firstRowsNs = timer.nsecsElapsed();
    });
    const qint64 listNs = timer.nsecsElapsed();
    // This counts every allocation made during the scan, not the model's rows alone.
    const double rowsMiB = residentMiB() - before;

    // The same listing as the list window runs it: off this thread, the rows
    // arriving here in batches.
    qint64 asideFirstNs = -1, asideNs = -1;
    {
        ProjectTableModel asideModel;
        ProjectScan scan;
        QEventLoop wait;
        // Batches reach the model through the RowsFound signal, delivered by this thread's event
        // loop. The time of the first batch is taken on the same timer, restarted just before
        // Start.
        QObject::connect(&scan, &ProjectScan::RowsFound, &asideModel, [&](const QList<ProjectEntry> &rows) {
            asideModel.Append(rows);
            if (asideFirstNs < 0)
                asideFirstNs = timer.nsecsElapsed();
        });
        // The wait loop blocks until Finished; asideNs is the whole aside listing.
        QObject::connect(&scan, &ProjectScan::Finished, &wait, [&] {
            asideNs = timer.nsecsElapsed();
            wait.quit();
        });
        timer.restart();
        scan.Start({dir.filePath(QStringLiteral("list"))});
        wait.exec();
        // The aside model must end with every project, or the timings would be of a partial
        // listing.
        if (asideModel.rowCount() != kProjects) {
            std::fprintf(stderr, "listed %d of %d projects aside\n", asideModel.rowCount(), kProjects);
            return 1;
        }
    }

    // Typing an e-mail address a letter at a time, then deleting it again: the slowest keystroke counts.
    const QString typed = QStringLiteral("user42@cust");
    qint64 slowestNs = 0;
    // n runs from 1 to 22. Up to 11 it types one more letter each time; beyond that it deletes
    // them: n = 12 gives 10 letters and n = 22 gives an empty search. The worst single keystroke
    // is kept.
    for (int n = 1; n <= typed.size() * 2; ++n) {
        const QString text = typed.left(n <= typed.size() ? n : typed.size() * 2 - n);
        timer.restart();
        filter.SetSearchText(text);
        const int shown = filter.rowCount();
        slowestNs = std::max(slowestNs, timer.nsecsElapsed());
        // With the full text typed, at least user42's row should still show; none shown ends the
        // run with 1.
        if (text == typed && shown == 0)
            return 1;
    }

    // Export of every row, and its import into an empty folder.
    timer.restart();
    // One record per model row, holding its project, latest expiry and file.
    QList<Csv::ExportRecord> records;
    records.reserve(model.rowCount());
    for (int r = 0; r < model.rowCount(); ++r)
        records.append({model.Entry(r).Project, model.Entry(r).LatestExpiry, model.Entry(r).File});
    const QString csv = dir.filePath(QStringLiteral("all.csv"));
    // The export time includes the durable write of the CSV file, and a failed write ends the run
    // with 1.
    if (!DurableWrite::WriteFile(csv, Csv::Write(Csv::ExportRows(records))))
        return 1;
    const qint64 exportNs = timer.nsecsElapsed();

    timer.restart();
    const Csv::Table table = Csv::ReadFile(csv);
    bool hasHeader = false;
    // The mapping is guessed from the first row, which also decides whether that row is a header.
    // With no rows at all, value(0) yields an empty row.
    const Csv::Mapping mapping = Csv::GuessMapping(table.Rows.value(0), &hasHeader);
    const QList<Csv::RowReport> reports = Csv::Import(table, mapping, hasHeader, dir.filePath(QStringLiteral("imported")));
    const qint64 importNs = timer.nsecsElapsed();
    const int created = int(std::count_if(reports.begin(), reports.end(),
                                          [](const Csv::RowReport &r) { return r.What == Csv::RowReport::Created; }));
    // Every exported row must come back as a newly created project.
    if (created != kProjects) {
        std::fprintf(stderr, "imported %d of %d rows\n", created, kProjects);
        return 1;
    }

    // A time stays at -1 ns, printed as -0.00, if no batch ever arrived.
    std::printf("projects_first_rows_ms %.2f\n", firstRowsNs / 1e6);
    std::printf("projects_list_ms %.1f\n", listNs / 1e6);
    std::printf("projects_rows_mib %.1f\n", rowsMiB);
    std::printf("projects_aside_first_rows_ms %.2f\n", asideFirstNs / 1e6);
    std::printf("projects_aside_list_ms %.1f\n", asideNs / 1e6);
    std::printf("projects_keystroke_ms %.2f\n", slowestNs / 1e6);
    std::printf("projects_export_ms %.1f\n", exportNs / 1e6);
    std::printf("projects_import_ms %.1f\n", importNs / 1e6);
    return 0;
}
