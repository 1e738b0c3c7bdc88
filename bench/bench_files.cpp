// Project files: saving and opening a project with 1 MB in every field, and a
// typical project's save or load alone (for instruction counts under callgrind).
//   bench_files big          prints save_1mb_ms and open_1mb_ms
//   bench_files save|load    one typical save or load, counted by callgrind
#include "LicFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
// Without the callgrind header these macros expand to nothing, so the save and load modes still
// build and run, just without instrumentation.
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

namespace {
// Ten fields with ordinary short values, so a save or load here costs what a typical project
// costs.
TLicFile typical()
{
    TLicFile lic;
    lic.SetHostProductName(QStringLiteral("Widget Pro"));
    lic.SetHostDescription(QStringLiteral("Desktop widget toolkit, professional edition"));
    lic.SetHostSerialNumber(QStringLiteral("WP-2026-000417"));
    lic.SetCoName(QStringLiteral("Acme Widgets Ltd"));
    lic.SetUserName(QStringLiteral("Jo Bloggs"));
    lic.SetUserAddress1(QStringLiteral("1 High Street"));
    lic.SetUserAddress2(QStringLiteral("Townsville"));
    lic.SetUserAddress3(QStringLiteral("AB1 2CD"));
    lic.SetUserPhone(QStringLiteral("+44 1234 567890"));
    lic.SetUserEMail(QStringLiteral("jo@acme.example"));
    return lic;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = app.arguments().value(1);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("project.lpj"));

    if (mode == QLatin1String("save") || mode == QLatin1String("load")) {
        const TLicFile lic = typical();
        lic.SaveToFile(file);  // warms the file system and the string tables
        TLicFile loaded;
        loaded.LoadFromFile(file);
        // The counters are zeroed only after the warm-up save and load, so the dump covers just
        // the one call in the chosen mode.
        CALLGRIND_ZERO_STATS;
        CALLGRIND_START_INSTRUMENTATION;
        if (mode == QLatin1String("save"))
            lic.SaveToFile(file);
        else
            loaded.LoadFromFile(file);
        CALLGRIND_STOP_INSTRUMENTATION;
        // The dump is named after the mode, so a save run and a load run are told apart.
        CALLGRIND_DUMP_STATS_AT(qPrintable(mode));
        return 0;
    }

    // 1 << 20 = 1,048,576 characters, set into five fields below.
    const QString big(1 << 20, QLatin1Char('x'));
    TLicFile lic;
    lic.SetHostProductName(big);
    lic.SetHostDescription(big);
    lic.SetHostSerialNumber(big);
    lic.SetUserPhone(big);
    lic.SetUserEMail(big);
    std::vector<double> save, open;
    // Seven rounds, each a save followed by a load of the same file.
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        lic.SaveToFile(file);
        save.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        // A fresh object each round, so every load starts from an empty project.
        TLicFile loaded;
        loaded.LoadFromFile(file);
        open.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // After sorting, index 3 of the seven timings is the median: three runs were faster and three
    // slower, so one outlier moves nothing.
    std::sort(save.begin(), save.end());
    std::sort(open.begin(), open.end());
    std::printf("save_5mb_ms %.2f\nopen_5mb_ms %.2f\n", save[3], open[3]);
    return 0;
}
