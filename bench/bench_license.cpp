// Licence speed: verifying (the publisher's product does it at every start),
// issuing once the key is unlocked (the work before the two synced writes,
// then the writes: the history line and the .lic file), and unlocking at the
// default Argon2id cost. Prints "name value" lines for bench/run; the file
// system the writes went to on standard error.
//   bench_license [FOLDER]   FOLDER: where to write (default: a temporary folder)
#include "KeyStore.h"
#include "License.h"
#include "LicenseHistory.h"
#include "LicenseIssuer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
// Processor time of this process: on a busy machine the wall clock also
// counts the time other programs had the processors.
double cpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-XXXXXX") : QString());
    const QString folder = temporary.path();
    const SecretBytes passphrase = SecretBytes::FromUtf8(QStringLiteral("bench passphrase"));

    // Unlocking at the product's cost: what a user waits for once a run.
    KeyStore store(folder + QStringLiteral("/keys"));
    store.Create(QStringLiteral("bench"), passphrase);
    QVector<double> unlocks, unlockCpu;
    std::unique_ptr<UnlockedKey> key;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        const double cpu = cpuMs();
        key = store.Read(QStringLiteral("bench")).Unlock(passphrase);
        unlockCpu << cpuMs() - cpu;
        unlocks << t.nsecsElapsed() / 1e6;
    }
    std::printf("license_unlock_ms %.1f\n", median(unlocks));
    std::printf("license_unlock_cpu_ms %.1f\n", median(unlockCpu));

    // Verifying: 10,000 licences, every one checked in full by the verifier
    // kit's C reader, the one reader of the program and of the kits.
    TLicFile project;
    project.SetHostProductName(QStringLiteral("Widget Pro"));
    project.SetCoName(QStringLiteral("Acme Ltd"));
    project.SetUserName(QStringLiteral("Jo Bloggs"));
    const QString projectFile = folder + QStringLiteral("/acme.lpj");
    project.SaveToFile(projectFile);
    LicenseTerms terms;
    terms.Expires = QDate(2099, 12, 31);
    terms.Features = QStringList{QStringLiteral("export"), QStringLiteral("charts")};
    const QDateTime issued = QDateTime::currentDateTimeUtc();
    const QByteArray payload = License::MakePayload(project, QStringLiteral("5b0c4f7e-9a51-4f0e-8d3c-2a6b1e9f7c44"), terms,
                                                    key->Public().KeyId(), issued,
                                                    QStringLiteral("0e7d6a3c-1f2b-4c5d-8e9f-a0b1c2d3e4f5"));
    const QByteArray text = License::Envelope(payload, key->Sign(payload));
    const QVector<PublicKey> keys{key->Public()};
    constexpr int count = 10000;
    QElapsedTimer t;
    t.start();
    const double verifyCpu = cpuMs();
    int valid = 0;
    for (int i = 0; i < count; ++i)
        valid += License::Verify(text, keys, QStringLiteral("Widget Pro"), QString(), issued).What == Verdict::Valid;
    const double seconds = t.nsecsElapsed() / 1e9;
    if (valid != count) {
        std::fprintf(stderr, "only %d of %d licences were valid\n", valid, count);
        return 1;
    }
    std::printf("license_verify_per_s %.0f\n", count / seconds);
    std::printf("license_verify_us %.1f\n", seconds * 1e6 / count);
    std::printf("license_verify_cpu_us %.1f\n", (cpuMs() - verifyCpu) * 1e3 / count);

    // Issuing: the work before the writes (load the project, make, sign,
    // check the payload, chain the history line), then the two synced writes.
    LicenseHistory history(store.HistoryFile());
    IssueLicense(projectFile, *key, terms, history);  // the project's id is saved once, before the timing
    QVector<double> before, writes;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer w;
        w.start();
        TLicFile loaded;
        loaded.LoadFromFile(projectFile);
        const QByteArray p = License::MakePayload(loaded, loaded.ProjectId(), terms, key->Public().KeyId(),
                                                  QDateTime::currentDateTimeUtc(), QStringLiteral("0e7d6a3c-1f2b-4c5d-8e9f-a0b1c2d3e4f5"));
        const QByteArray lic = License::Envelope(p, key->Sign(p));
        License::CheckIssued(lic, key->Public(), projectFile);  // the reader's check before anything is written
        key->Sign(lic);  // the history line's signature
        before << w.nsecsElapsed() / 1e6;
        QElapsedTimer whole;
        whole.start();
        const IssuedLicense out = IssueLicense(projectFile, *key, terms, history);
        WriteLicenseFile(folder + QStringLiteral("/out.lic"), out.Text);
        writes << whole.nsecsElapsed() / 1e6 - before.last();
    }
    std::printf("license_issue_before_writes_ms %.2f\n", median(before));
    std::printf("license_issue_writes_ms %.2f\n", median(writes));
    QProcess stat;
    stat.start(QStringLiteral("stat"), {QStringLiteral("-f"), QStringLiteral("-c"), QStringLiteral("%T"), folder});
    stat.waitForFinished();
    std::fprintf(stderr, "licence writes went to a %s file system (%s)\n",
                 stat.readAllStandardOutput().trimmed().constData(), qPrintable(folder));
    return 0;
}
