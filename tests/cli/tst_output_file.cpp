// Where a command may write its output: never over an existing file without
// --force, never into the key folder or over a file it reads, even with it.
// And the command line keeps its memory private once it reads a passphrase,
// and still opens keys sealed by earlier versions under passphrases it now refuses.
#include "CoreTestMain.h"
#include "CsvCommands.h"
#include "Exception.h"
#include "KeyStore.h"
#include "LicenceCommands.h"
#include "OutputFile.h"
#include "Sodium.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sodium.h>

#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
// Tests where licence commands may write their output, and the command-line behaviour around
// passphrases and key folders, by running the commands directly or calling the OutputFile checks.
// Helpers run LicenceCommands either silently or with its standard error captured. Slots share the
// m_work folder and set BRIMVALE_KEY_DIR for the commands they run.
// onlyAPassphraseMakesTheProcessPrivate relies on Qt running slots in declaration order: once any
// later slot reads a passphrase, the process stays private. The check rows build a fresh folder of
// files, links and a key folder, and compare OutputFile::Check's verdict for the absolute name and
// the relative one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // QVERIFY here returns only from this helper; the failure is still recorded against the
    // running test.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

int runQuietly(const QStringList &arguments)
{
    // Both output and error go to the same null device because neither is read back.
    std::FILE *sink = std::fopen("/dev/null", "w");
    const int status = LicenceCommands::Run(CommandLine::Parse(arguments), sink, sink);
    std::fclose(sink);
    return status;
}

// Runs a licence command; its standard error in *err.
int runTelling(const QStringList &arguments, QString *err)
{
    // Temporary files let the error text be reread after the command; the output stream is only
    // discarded.
    std::FILE *out = std::tmpfile();
    std::FILE *errors = std::tmpfile();
    const int status = LicenceCommands::Run(CommandLine::Parse(arguments), out, errors);
    // The command left the position at the end of what it wrote, so reading needs a rewind first.
    std::rewind(errors);
    QByteArray text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, errors)) > 0;)
        text.append(buffer, qsizetype(n));
    std::fclose(out);
    std::fclose(errors);
    *err = QString::fromLocal8Bit(text);
    return status;
}

SecretBytes rawPassphrase(const QByteArray &raw)
{
    // Copies the bytes with no text decoding, so Latin-1 or byte-order-mark bytes seal a key
    // exactly as given.
    SecretBytes secret(size_t(raw.size()));
    memcpy(secret.Data(), raw.constData(), size_t(raw.size()));
    return secret;
}

// A minimal project with the fields that --issue reads; written to old.lpj for the issue runs.
const char kProject[] = R"({
    "format": "Brimvale License Project",
    "version": 1,
    "HostProductName": "Widget Pro",
    "HostDescription": "",
    "HostSerialNumber": "SN-1",
    "CoName": "Acme Ltd",
    "UserName": "Jo",
    "UserAddress1": "",
    "UserAddress2": "",
    "UserAddress3": "",
    "UserPhone": "",
    "UserEMail": ""
}
)";
}

class TestOutputFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    // m_work lives as long as the test object, so files from every slot share one folder and need
    // distinct names.
    QString at(const QString &name) const { return m_work.filePath(name); }

private slots:
    // First, while nothing in this process has read a passphrase yet.
    void onlyAPassphraseMakesTheProcessPrivate()
    {
        // Holds only because this slot runs before any other reads a passphrase.
        QVERIFY(!Sodium::MemoryIsPrivate());
        // The folder is never created, so these commands fail before any passphrase is asked for.
        qputenv("BRIMVALE_KEY_DIR", QFile::encodeName(at(QStringLiteral("dumpable-keys"))));
        // Commands that ask for no passphrase leave the process debuggable.
        QCOMPARE(runQuietly({"--export-public-key", "nokey"}), int(LicenceCommands::Refused));
        QCOMPARE(runQuietly({"--verify", at(QStringLiteral("none.lic"))}), int(LicenceCommands::FileError));
        QVERIFY(!Sodium::MemoryIsPrivate());
        // A passphrase read, even one then refused, keeps it private for the rest of the run.
        writeFile(at(QStringLiteral("latin1.txt")), "p\xe4ss\n");
        QCOMPARE(runQuietly({"--new-key", "k", "--passphrase-file", at(QStringLiteral("latin1.txt"))}),
                 int(LicenceCommands::FileError));
        QVERIFY(Sodium::MemoryIsPrivate());
        // A dumpable flag of 0 turns off core dumps for the process.
        QCOMPARE(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
        qunsetenv("BRIMVALE_KEY_DIR");
    }

    // Keys sealed by an earlier version under Latin-1 bytes, or under a
    // passphrase file's byte-order mark: they still unlock from the same
    // file, with a warning to change the passphrase, and the change works.
    void keysSealedByEarlierVersionsStillOpen()
    {
        const QString keys = at(QStringLiteral("old-keys"));
        QVERIFY(QDir().mkpath(keys));
        QVERIFY(QFile::setPermissions(keys, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        qputenv("BRIMVALE_KEY_DIR", QFile::encodeName(keys));
        // The guard unsets the variable on every exit, including the early return of a failing
        // QCOMPARE.
        const auto restore = qScopeGuard([] { qunsetenv("BRIMVALE_KEY_DIR"); });
        writeFile(at(QStringLiteral("old.lpj")), kProject);
        // sealedUnder is the exact byte string the key is sealed with; file is what the passphrase
        // file holds. For "latin", the file "p\xe4ss\n" must still unlock a key sealed under
        // "p\xe4ss", so the trailing newline is not part of the passphrase.
        const struct {
            const char *name;
            QByteArray sealedUnder, file;
            const char *warning;
        } cases[] = {
            {"latin", "p\xe4ss", "p\xe4ss\n", "is not UTF-8 text, which no window can type"},
            {"marked", "\xEF\xBB\xBFpw", "\xEF\xBB\xBFpw\n", "byte-order mark"},
        };
        for (const auto &c : cases) {
            const QString name = QLatin1String(c.name);
            const QString keyFile = KeyStore(keys).FileOf(name);
            // Minimum work and memory limits keep the key derivation quick in a test.
            const SealedKey sealed = SealedKey::Create(name, rawPassphrase(c.sealedUnder), crypto_pwhash_OPSLIMIT_MIN,
                                                       crypto_pwhash_MEMLIMIT_MIN);
            writeFile(keyFile, sealed.ToBytes());
            QVERIFY(QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            const QString passFile = at(name + QStringLiteral(".pass"));
            writeFile(passFile, c.file);
            QString err;
            QCOMPARE(runTelling({"--issue", at(QStringLiteral("old.lpj")), "--key", name, "--passphrase-file", passFile,
                                 "-o", at(name + QStringLiteral(".lic"))},
                                &err),
                     int(LicenceCommands::Done));
            // Exactly one line of standard error: the program name, the key file, the reason and
            // the hint to run --change-passphrase.
            QVERIFY2(err.startsWith(QStringLiteral("brimvale_license_manager: warning: %1: ").arg(keyFile))
                         && err.contains(QLatin1String(c.warning)) && err.contains(QLatin1String("--change-passphrase"))
                         && err.count(QLatin1Char('\n')) == 1,
                     qPrintable(err));
            QVERIFY(QFile::exists(at(name + QStringLiteral(".lic"))));

            const QString newFile = at(name + QStringLiteral(".new"));
            // The UTF-8 encoding of the same word, accepted as the new passphrase.
            writeFile(newFile, "p\xc3\xa4ss\n");
            QCOMPARE(runTelling({"--change-passphrase", name, "--passphrase-file", passFile, "--new-passphrase-file", newFile},
                                &err),
                     int(LicenceCommands::Done));
            // The change itself reads the old file and says nothing, although that file still
            // holds the refused bytes.
            QCOMPARE(err, QString());
            // The stored key now opens with the new bytes, so the change resealed it.
            QVERIFY(KeyStore(keys).Read(name).Unlock(rawPassphrase("p\xc3\xa4ss")));
        }
    }

    void check_data()
    {
        QTest::addColumn<QString>("output");   // names under the work folder
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("message");  // the start of what is said after "OUTPUT: "
        using V = OutputFile::Verdict;
        const QStringList none;
        const QStringList project{"project.lpj"};
        // The empty message is never checked, because an Allowed verdict must come with no message
        // at all.
        QTest::newRow("new name") << "new.lic" << none << false << int(V::Allowed) << "";
        QTest::newRow("existing file") << "old.lic" << none << false << int(V::Exists)
                                       << "exists already; give --force to replace it";
        QTest::newRow("existing file, --force") << "old.lic" << none << true << int(V::Allowed) << "";
        QTest::newRow("link to an existing file") << "link-to-old" << none << false << int(V::Exists) << "exists already";
        // A link with no target still counts as existing, and the message says it is a link.
        QTest::newRow("dangling link") << "dangling" << none << false << int(V::Exists) << "exists already: a link to ";
        QTest::newRow("dangling link, --force") << "dangling" << none << true << int(V::Allowed) << "";
        // Even with --force, a dangling link is judged by where it points: its target lies in the
        // key folder.
        QTest::newRow("dangling link into the key folder, --force")
            << "dangling-into-keys" << none << true << int(V::InKeyFolder) << "is in the key folder";
        QTest::newRow("a key, --force") << "keys/k.key" << none << true << int(V::InKeyFolder) << "is in the key folder";
        QTest::newRow("the history, --force")
            << "keys/issued-licenses.jsonl" << none << true << int(V::InKeyFolder) << "is in the key folder";
        QTest::newRow("a new name in the key folder") << "keys/new.pem" << none << false << int(V::InKeyFolder) << "is in the key folder";
        QTest::newRow("below the key folder") << "keys/sub/new.pem" << none << false << int(V::InKeyFolder) << "is in the key folder";
        QTest::newRow("through a link to the key folder, --force")
            << "keys-link/k.key" << none << true << int(V::InKeyFolder) << "is in the key folder";
        QTest::newRow("link to a key, --force") << "link-to-key" << none << true << int(V::InKeyFolder) << "is in the key folder";
        // ".." is resolved before the name is compared with the key folder.
        QTest::newRow("through .. into the key folder")
            << "elsewhere/../keys/x.pem" << none << true << int(V::InKeyFolder) << "is in the key folder";
        QTest::newRow("the project read, --force") << "project.lpj" << project << true << int(V::IsInput) << "is ";
        // A hard link has another name but the same file, so inputs are matched by identity, not
        // by path.
        QTest::newRow("a hard link to the project, --force")
            << "hard.lpj" << project << true << int(V::IsInput) << "is ";
        QTest::newRow("a link to the project, --force")
            << "link-to-project" << project << true << int(V::IsInput) << "is ";
        QTest::newRow("the passphrase file, --force")
            << "pass.txt" << QStringList{"project.lpj", "pass.txt"} << true << int(V::IsInput) << "is ";
        // A folder is refused even with --force.
        QTest::newRow("a folder") << "elsewhere" << none << true << int(V::NotAFile) << "is a folder";
        QTest::newRow("no such folder") << "nowhere/x.lic" << none << false << int(V::NoFolder)
                                        << "cannot be written: the folder";
    }
    void check()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, inputs);
        QFETCH(bool, force);
        QFETCH(int, verdict);
        QFETCH(QString, message);
        // Each row gets its own folder, so links and files made for one row never affect another.
        QTemporaryDir dir;
        const auto in = [&](const char *name) { return dir.filePath(QLatin1String(name)); };
        QVERIFY(QDir().mkpath(in("keys/sub")) && QDir().mkpath(in("elsewhere")));
        writeFile(in("keys/k.key"), "sealed");
        writeFile(in("keys/issued-licenses.jsonl"), "history\n");
        writeFile(in("old.lic"), "old");
        writeFile(in("project.lpj"), "project");
        writeFile(in("pass.txt"), "pw\n");
        // ::link makes a hard link; QFile::link below makes symbolic links.
        QVERIFY(::link(QFile::encodeName(in("project.lpj")).constData(), QFile::encodeName(in("hard.lpj")).constData()) == 0);
        QVERIFY(QFile::link(in("old.lic"), in("link-to-old")));
        QVERIFY(QFile::link(in("keys/k.key"), in("link-to-key")));
        QVERIFY(QFile::link(in("project.lpj"), in("link-to-project")));
        QVERIFY(QFile::link(in("keys"), in("keys-link")));
        // Relative targets resolve against the link's own folder: "dangling" points to
        // dir/gone.lic and "dangling-into-keys" to dir/keys/gone.lic, and neither exists.
        QVERIFY(::symlink("gone.lic", QFile::encodeName(in("dangling")).constData()) == 0);
        QVERIFY(::symlink("keys/gone.lic", QFile::encodeName(in("dangling-into-keys")).constData()) == 0);
        // Inputs are given to Check as absolute names in the row's folder.
        for (QString &input : inputs)
            input = dir.filePath(input);

        const QString name = dir.filePath(output);
        const OutputFile::Verdict got = OutputFile::Check(name, inputs, in("keys"), force);
        QCOMPARE(int(got.What), verdict);
        if (verdict == OutputFile::Verdict::Allowed) {
            QVERIFY(got.Message.isEmpty());
        } else {
            // The message starts with the full output name and ": ", then the row's expected text.
            QVERIFY2(got.Message.startsWith(name + QStringLiteral(": ") + message), qPrintable(got.Message));
        }
        // A relative name is judged as the absolute one.
        const QString current = QDir::currentPath();
        // The old current folder is restored before the comparison, so a failing row does not
        // leave it changed for later tests.
        QVERIFY(QDir::setCurrent(dir.path()));
        const OutputFile::Verdict relative = OutputFile::Check(output, inputs, in("keys"), force);
        QVERIFY(QDir::setCurrent(current));
        QCOMPARE(int(relative.What), verdict);
    }

    // Nor are projects imported into the key folder.
    void noImportIntoTheKeyFolder()
    {
        const QString keys = at(QStringLiteral("import-keys"));
        // The sub folder checks a target below the key folder, not just the folder itself.
        QVERIFY(QDir().mkpath(keys + QStringLiteral("/sub")));
        // A symbolic link to the key folder, so the folder is recognised through another name too.
        QVERIFY(QFile::link(keys, at(QStringLiteral("import-link"))));
        writeFile(at(QStringLiteral("rows.csv")), "HostProductName,CoName\r\nP,A\r\n");
        qputenv("BRIMVALE_KEY_DIR", QFile::encodeName(keys));
        const auto restore = qScopeGuard([] { qunsetenv("BRIMVALE_KEY_DIR"); });
        std::FILE *sink = std::fopen("/dev/null", "w");
        // Each of the three targets, the folder itself, a folder below it and the link, must be
        // refused with FileError.
        for (const QString &into : {keys, keys + QStringLiteral("/sub"), at(QStringLiteral("import-link"))}) {
            const CommandLine line = CommandLine::Parse({"--import-csv", at(QStringLiteral("rows.csv")), "--into", into});
            QCOMPARE(CsvCommands::Run(line, sink, sink), int(CsvCommands::FileError));
        }
        std::fclose(sink);
        // Nothing was imported into the key folder or below it despite the three attempts.
        QCOMPARE(QDir(keys).entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(keys + QStringLiteral("/sub")).entryList(QDir::Files), QStringList());
        // The work folder contains the key folder, but a parent is not counted as inside it.
        QVERIFY(!OutputFile::InKeyFolder(m_work.path(), keys));
    }

    // A file that appears after the check is not replaced either, without --force.
    void aFileMadeMeanwhileIsKept()
    {
        const QString name = at(QStringLiteral("meanwhile.lic"));
        // The check passes because nothing exists yet; the file is then made between the check and
        // the write.
        QVERIFY(OutputFile::Check(name, {}, at(QStringLiteral("keys")), false));
        writeFile(name, "someone else's");
        QString error;
        try {
            // Write checks again by itself, so without --force it throws instead of replacing the
            // file that appeared.
            OutputFile::Write(name, "mine", false);
        } catch (const Exception &e) {
            error = e.Message();
        }
        QCOMPARE(error, name + QStringLiteral(": exists already (made while this command ran); give --force to replace it"));
        QCOMPARE(readAll(name), QByteArray("someone else's"));
        // With force the same write replaces it.
        OutputFile::Write(name, "mine", true);
        QCOMPARE(readAll(name), QByteArray("mine"));
        const QString fresh = at(QStringLiteral("fresh.lic"));
        // A name that still does not exist is written without force.
        OutputFile::Write(fresh, "new", false);
        QCOMPARE(readAll(fresh), QByteArray("new"));
    }
};

BRIMVALE_CORE_TEST_MAIN(TestOutputFile)
#include "tst_output_file.moc"
