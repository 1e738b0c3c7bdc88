// Faults at the worst moment: saves and settings writes killed half-way, a
// user who may not write or read, a read-only folder, names longer than the
// system allows.
#include "CoreTestMain.h"
#include "Exception.h"
#include "Files.h"
#include "LicFile.h"
#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <climits>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {
QString toolPath;  // a copy of the built tool (see initTestCase)
QString killAtTruncatePath;  // and of the library that kills it when it cuts a file
QString tool() { return toolPath; }
QString writer() { return QCoreApplication::applicationDirPath() + QStringLiteral("/registry_writer"); }

// A folder every user may enter, wherever the tests were built or TMPDIR points.
QString sharedFolderTemplate() { return QStringLiteral("/tmp/brimvale-crash-XXXXXX"); }

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

ino_t inode(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Sets a file's times secondsAgo into the past.
bool age(const QString &path, int secondsAgo)
{
    const timeval then{::time(nullptr) - secondsAgo, 0};
    const timeval times[2] = {then, then};
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

// The company name in the project file, or the error that loading it threw.
QString companyOrError(const QString &file)
{
    try {
        TLicFile lic;
        lic.LoadFromFile(file);
        return lic.CoName();
    } catch (const Exception &e) {
        return e.Message();
    }
}

// Every field of a project written by lic_tool holds one repeated letter.
QChar soleLetter(const TLicFile &lic)
{
    const QString all = lic.HostProductName() + lic.HostDescription() + lic.HostSerialNumber() + lic.CoName()
                        + lic.UserName() + lic.UserAddress1() + lic.UserAddress2() + lic.UserAddress3()
                        + lic.UserPhone() + lic.UserEMail();
    if (all.isEmpty() || all.count(all[0]) != all.size())
        return QChar();
    return all[0];
}

// Runs lic_tool as the unprivileged user "nobody" when we are root, so that
// file permissions apply; as ourselves otherwise. A file-size limit, when
// given, makes writes past it fail as on a full disk. -1 when the tool was killed.
int runAsUser(const QStringList &args, QString *errorText, rlim_t fileSizeLimit = RLIM_INFINITY,
              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setChildProcessModifier([fileSizeLimit] {
        if (fileSizeLimit != RLIM_INFINITY) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(98);
        }
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(99);
    });
    p.start(tool(), args);
    p.waitForFinished(30000);
    *errorText = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return p.exitStatus() == QProcess::CrashExit ? -1 : p.exitCode();
}
}

class TestCrash : public QObject
{
    Q_OBJECT

    // The tool as "nobody" can reach it: a clone in a folder only its owner
    // may enter (root's home, mktemp -d) would otherwise never start it.
    QTemporaryDir toolFolder{QStringLiteral("/tmp/brimvale-tool-XXXXXX")};

private slots:
    void initTestCase()
    {
        QVERIFY(toolFolder.isValid());
        const QString copy = toolFolder.filePath(QStringLiteral("lic_tool"));
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/lic_tool"), copy));
        QVERIFY(::chmod(QFile::encodeName(toolFolder.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(copy).constData(), 0755) == 0);
        toolPath = copy;
        killAtTruncatePath = toolFolder.filePath(QStringLiteral("kill_at_ftruncate.so"));
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/kill_at_ftruncate.so"),
                            killAtTruncatePath));
        QVERIFY(::chmod(QFile::encodeName(killAtTruncatePath).constData(), 0755) == 0);
    }

    void aKilledSaveLeavesTheOldProjectOrTheNew()
    {
        QTemporaryDir dir;
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString file = dir.filePath(QStringLiteral("project.lpj"));
        TLicFile initial;
        initial.SetCoName(QStringLiteral("I"));
        initial.SaveToFile(file);

        const int kills = 300;
        int sawA = 0, sawB = 0, sawInitial = 0;
        for (int i = 0; i < kills; ++i) {
            QProcess child;
            child.start(tool(), {QStringLiteral("save-loop"), file, QStringLiteral("20000")});
            // The kill falls at a random moment once saving is under way, however slowly the tool starts.
            QVERIFY(child.waitForReadyRead(30000));
            QThread::msleep(QRandomGenerator::global()->bounded(30));
            ::kill(pid_t(child.processId()), SIGKILL);
            child.waitForFinished();

            TLicFile loaded;
            loaded.LoadFromFile(file);  // throws, and fails the test, for a damaged file
            const QChar letter = soleLetter(loaded);
            if (letter == QLatin1Char('A'))
                ++sawA;
            else if (letter == QLatin1Char('B'))
                ++sawB;
            else if (loaded.CoName() == QLatin1String("I"))
                ++sawInitial;
            else
                QFAIL(qPrintable(QStringLiteral("a mixed project after kill %1").arg(i)));
        }
        qInfo("%d saves killed: %d left project A, %d project B, %d the first one", kills, sawA, sawB, sawInitial);
        QVERIFY(sawA + sawB > kills / 2);
        // A kill in the instant between writing and renaming may leave the
        // finished new copy under a temporary name beside the project; never
        // anything else.
        static const QRegularExpression temporary(QStringLiteral("^project\\.lpj\\.[A-Za-z0-9]{6}$"));
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        QVERIFY(left.contains(QStringLiteral("project.lpj")));
        for (const QString &name : left)
            QVERIFY2(name == QLatin1String("project.lpj") || temporary.match(name).hasMatch(), qPrintable(name));
        qInfo("%d temporary copies left by the kills", int(left.size()) - 1);

        // The next save clears what killed saves left, once it is old enough
        // to be no running save's; a file that a save still holds (locked)
        // stays however old, and so do names that are not of a save's making.
        const QString planted = dir.filePath(QStringLiteral("project.lpj.Killed"));
        const QString held = dir.filePath(QStringLiteral("project.lpj.Held01"));
        const QString fresh = dir.filePath(QStringLiteral("project.lpj.Fresh1"));
        const QString foreign = dir.filePath(QStringLiteral("project.lpj.notours"));
        for (const QString &name : {planted, held, fresh, foreign})
            QVERIFY(QFile(name).open(QIODevice::WriteOnly));
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            if (name != QLatin1String("project.lpj.Fresh1"))
                QVERIFY(age(dir.filePath(name), 10 * 60));
        const int holder = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(holder >= 0 && ::flock(holder, LOCK_EX) == 0);
        initial.SaveToFile(file);
        ::close(holder);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"project.lpj", "project.lpj.Fresh1", "project.lpj.Held01", "project.lpj.notours"}));
    }

    // A rewrite in place (read-only folder) killed after the write and before
    // the cut leaves the new project followed by blanks: readable, the new one.
    void aRewriteInPlaceKilledBeforeItsCutStaysReadable()
    {
        QTemporaryDir dir(sharedFolderTemplate());
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString folder = dir.filePath(QStringLiteral("readonly"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/p.lpj");
        TLicFile old;
        old.SetCoName(QStringLiteral("Old"));
        old.SetHostDescription(QString(3000, QLatin1Char('o')));
        old.SaveToFile(file);
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0666) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        const qint64 oldSize = QFileInfo(file).size();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), killAtTruncatePath);
        // A sanitized tool would refuse a library loaded before its runtime.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        QString error;
        QCOMPARE(runAsUser({QStringLiteral("save"), file, QStringLiteral("New")}, &error, RLIM_INFINITY, environment), -1);
        QCOMPARE(QFileInfo(file).size(), oldSize);  // killed before the cut
        QCOMPARE(companyOrError(file), QStringLiteral("New"));
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }

    void killedSettingsWritersLoseNoWrittenValue()
    {
        const QString store = RegistryFile::FilePath(RegRoot::CurrentUser);
        QDir(QFileInfo(store).absolutePath()).removeRecursively();
        QMap<QString, int> confirmed;  // value name -> value, for every write that returned
        int kills = 0;
        for (int round = 0; round < 40; ++round) {
            QProcess first, second;
            const QString a = QStringLiteral("R%1a_").arg(round), b = QStringLiteral("R%1b_").arg(round);
            first.start(writer(), {a, QStringLiteral("500")});
            second.start(writer(), {b, QStringLiteral("500")});
            // Both are writing before the kills fall, however slowly they start.
            QVERIFY(first.waitForReadyRead(30000) && second.waitForReadyRead(30000));
            QThread::msleep(QRandomGenerator::global()->bounded(60));
            for (QProcess *p : {&first, &second}) {
                if (p->state() == QProcess::Running) {
                    ::kill(pid_t(p->processId()), SIGKILL);
                    ++kills;
                }
                p->waitForFinished();
            }
            for (const auto &[p, prefix] : {std::pair{&first, a}, std::pair{&second, b}})
                for (const QByteArray &line : p->readAllStandardOutput().split('\n'))
                    if (!line.isEmpty())
                        confirmed.insert(prefix + QString::fromLatin1(line), line.toInt());

            QFile file(store);
            QVERIFY(file.open(QIODevice::ReadOnly));
            bool clean = false;
            const RegistryDocument doc = RegistryDocument::Parse(file.readAll(), QStringLiteral("HKEY_CURRENT_USER"), &clean);
            QVERIFY2(clean, "the store no longer parses");
            const RegKey *key = doc.FindKey(QStringLiteral("Software\\Brimvale\\Race"));
            QVERIFY(key || confirmed.isEmpty());
            for (auto it = confirmed.cbegin(); it != confirmed.cend(); ++it) {
                const RegValue *v = key->FindValue(it.key());
                QVERIFY2(v, qPrintable(QStringLiteral("lost %1 after round %2").arg(it.key()).arg(round)));
                QCOMPARE(int(v->Number), it.value());
            }
        }
        qInfo("%d settings writers killed; %d confirmed values all survived", kills, int(confirmed.size()));
        QVERIFY(kills > 0 && confirmed.size() > 40);
        const QStringList aside = QDir(QFileInfo(store).absolutePath()).entryList({QStringLiteral("*.corrupt-*")});
        QVERIFY2(aside.isEmpty(), "a clean store was set aside as damaged");
    }

    void aUserWhoMayNotWriteOrReadLosesNothing()
    {
        QTemporaryDir dir(sharedFolderTemplate());
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString folder = dir.filePath(QStringLiteral("readonly"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/p.lpj");
        TLicFile old;
        old.SetCoName(QStringLiteral("Old"));
        old.SaveToFile(file);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);

        QString error;
        QCOMPARE(runAsUser({QStringLiteral("save"), file, QStringLiteral("New")}, &error), 1);
        QCOMPARE(error, QStringLiteral("Cannot save \"%1\": the folder and the file are read-only.").arg(file));
        QCOMPARE(runAsUser({QStringLiteral("load"), file}, &error), 0);  // still readable, still the old one
        TLicFile check;
        check.LoadFromFile(file);
        QCOMPARE(check.CoName(), QStringLiteral("Old"));

        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0000) == 0);
        QCOMPARE(runAsUser({QStringLiteral("load"), file}, &error), 1);
        QVERIFY2(error.startsWith(QStringLiteral("Cannot open file \"%1\".").arg(file)) && error.contains(QLatin1String("ermission")),
                 qPrintable(error));
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }

    void aReadOnlyFolderIsWrittenInPlace()
    {
        QTemporaryDir dir(sharedFolderTemplate());
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString folder = dir.filePath(QStringLiteral("readonly"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/p.lpj"), backUp = folder + QStringLiteral("/p.BAK");
        TLicFile old;
        old.SetCoName(QStringLiteral("Old"));
        old.SaveToFile(file);
        old.SaveToFile(backUp);
        for (const QString &path : {file, backUp})
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        const ino_t projectInode = inode(file);

        // More than the file-size limit: the space is claimed before the old content is touched.
        QString error;
        QCOMPARE(runAsUser({QStringLiteral("save"), file, QString(2000, QLatin1Char('x'))}, &error, 4096), 1);
        QVERIFY2(error.startsWith(QStringLiteral("Cannot write file \"%1\". ").arg(file)), qPrintable(error));
        TLicFile check;
        check.LoadFromFile(file);
        QCOMPARE(check.CoName(), QStringLiteral("Old"));

        QCOMPARE(runAsUser({QStringLiteral("copy"), file, backUp}, &error), 0);
        QCOMPARE(runAsUser({QStringLiteral("save"), file, QStringLiteral("New")}, &error), 0);
        QCOMPARE(error, QString());
        check.LoadFromFile(file);
        QCOMPARE(check.CoName(), QStringLiteral("New"));
        QCOMPARE(inode(file), projectInode);  // rewritten, not replaced
        check.LoadFromFile(backUp);
        QCOMPARE(check.CoName(), QStringLiteral("Old"));
        // A shorter project leaves nothing of the longer one behind.
        QCOMPARE(runAsUser({QStringLiteral("save"), file, QString()}, &error), 0);
        QCOMPARE(readAll(file), TLicFile().ToBytes());

        // A file that does not exist yet cannot be made there: the message says why.
        const QString fresh = folder + QStringLiteral("/new.lpj");
        QCOMPARE(runAsUser({QStringLiteral("save"), fresh, QStringLiteral("New")}, &error), 1);
        QCOMPARE(error, QStringLiteral("Cannot save \"%1\": the folder is read-only.").arg(fresh));
        QCOMPARE(runAsUser({QStringLiteral("copy"), file, folder + QStringLiteral("/new.BAK")}, &error), 1);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"p.BAK", "p.lpj"}));
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }

    void namesLongerThanTheSystemAllows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("file name past NAME_MAX") << QString(300, QLatin1Char('n')) + QStringLiteral(".lpj");
        QTest::newRow("path past PATH_MAX") << (QString(200, QLatin1Char('d')) + QLatin1Char('/')).repeated(25) + QStringLiteral("p.lpj");
    }
    void namesLongerThanTheSystemAllows()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString file = dir.filePath(name);
        TLicFile lic;
        lic.SetCoName(QStringLiteral("x"));
        QString error;
        try {
            lic.SaveToFile(file);
        } catch (const Exception &e) {
            error = e.Message();
        }
        // The name is refused when the file is made or when it is put in place.
        QVERIFY2((error.startsWith(QLatin1String("Cannot create file")) || error.startsWith(QLatin1String("Cannot write file")))
                     && error.endsWith(QLatin1String("File name too long")),
                 qPrintable(error.right(80)));
        error.clear();
        try {
            lic.LoadFromFile(file);
        } catch (const Exception &e) {
            error = e.Message();
        }
        QVERIFY2(error.startsWith(QLatin1String("Cannot open file")), qPrintable(error.left(80)));
        QCOMPARE(lic.CoName(), QStringLiteral("x"));
    }

    // A path a few bytes short of the system's limit has no room for
    // ".XXXXXX" after it: the temporary name is cut instead, so the project
    // and its back-up are saved there like anywhere else.
    void aPathJustShortOfTheLimitIsSaved()
    {
        QTemporaryDir dir;
        const int length = PATH_MAX - 1 - 3;
        QString folder = dir.path();
        for (int remaining; (remaining = length - int(folder.size()) - 1) > 255;) {
            folder += QLatin1Char('/') + QString(qMin(200, remaining - 100), QLatin1Char('d'));
            QVERIFY(QDir().mkpath(folder));
        }
        const QString file = folder + QLatin1Char('/') + QString(length - folder.size() - 1 - 4, QLatin1Char('p'))
                             + QStringLiteral(".lpj");
        QCOMPARE(int(Files::EncodeName(file).size()), length);
        TLicFile lic;
        for (const QString &company : {QStringLiteral("first"), QStringLiteral("second")}) {
            lic.SetCoName(company);
            try {
                lic.SaveToFile(file);  // made, then replaced
            } catch (const Exception &e) {
                QFAIL(qPrintable(e.Message().right(60)));
            }
        }
        const QString backUp = Files::ChangeFileExt(file, QStringLiteral(".BAK"));
        QVERIFY(Files::CopyFileReplacing(file, backUp));
        for (const QString &name : {file, backUp})
            QCOMPARE(companyOrError(name), QStringLiteral("second"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
};

BRIMVALE_CORE_TEST_MAIN(TestCrash)
#include "tst_crash.moc"
