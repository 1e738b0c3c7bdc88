// Reading the history of issued licences: every line's signature checked, and
// with the verified-prefix index beside it, where only the lines added since
// the last read are checked again. Prints "name value" lines for bench/run.
// bench_history FOLDER [LINES] (default 20000 lines; FOLDER on tmpfs keeps
// the appends, each synced, quick).
#include "LicenseHistory.h"
#include "SigningKey.h"
#include "Sodium.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>

#include <sodium.h>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {
// This process's CPU time: steadier than the wall clock on a loaded machine.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_history FOLDER [LINES]\n");
        return 2;
    }
    Sodium::Init();
    const int count = argc > 2 ? std::atoi(argv[2]) : 20000;
    const QString folder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-history-") + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(folder);
    const auto key = SealedKey::Create(QStringLiteral("bench"), SecretBytes::FromUtf8(QStringLiteral("pw")),
                                       crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN)
                         .Unlock(SecretBytes::FromUtf8(QStringLiteral("pw")));
    const QVector<PublicKey> keys{key->Public()};
    LicenseHistory history(folder + QStringLiteral("/issued-licenses.jsonl"));
    // Lines about as long as real ones: a licence of some 1.5 KB in each.
    HistoryEntry entry;
    entry.KeyId = key->Public().KeyId();
    entry.ProjectId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry.Product = QStringLiteral("Widget Pro");
    entry.Company = QStringLiteral("Acme Ltd");
    entry.ProjectFile = QStringLiteral("/home/publisher/licensees/Acme Ltd.lpj");
    entry.LicenseText = QByteArray(1500, 'L');
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        entry.LicenseId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entry.Issued = QDateTime::currentDateTimeUtc();
        history.Append(entry, *key);
    }
    std::fprintf(stderr, "%d lines written in %.1f s\n", count, t.nsecsElapsed() / 1e9);

    const auto timed = [&](const char *name, const std::function<int()> &read) {
        QElapsedTimer w;
        w.start();
        const double cpu = cpuMs();
        const int entries = read();
        const double ms = w.nsecsElapsed() / 1e6;
        std::printf("history_%s_ms %.1f\n", name, ms);
        std::printf("history_%s_cpu_ms %.1f\n", name, cpuMs() - cpu);
        std::printf("history_%s_us_per_line %.2f\n", name, ms * 1e3 / count);
        if (entries != count && entries != count + 1) {
            std::fprintf(stderr, "%s: %d entries of %d\n", name, entries, count);
            std::exit(1);
        }
    };
    QFile file(history.FileName());
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    timed("check_all", [&] { return int(LicenseHistory::ReadBytes(bytes, keys).Entries.size()); });
    QFile::remove(history.IndexFileName());
    timed("first_read", [&] { return int(history.Read(keys).Entries.size()); });
    timed("indexed_read", [&] { return int(history.Read(keys).Entries.size()); });
    entry.LicenseId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    history.Append(entry, *key);
    timed("one_line_added_read", [&] { return int(history.Read(keys).Entries.size()); });
    QDir(folder).removeRecursively();
    return 0;
}
