/*
 * Tests the license project document and the file code it uses. Setters cut some fields to fifty
 * characters, and numbered field access agrees with the named accessors. Values survive a save and
 * a load, and the saved JSON has a fixed shape. A load refuses odd files quickly and leaves the
 * document as it was, and a failed save leaves the old file whole. Most checks loop over
 * kProperties, so each runs for every field in file order, and fill gives each field a distinct
 * value so a wrong field is visible. All files go into the one temporary folder the class owns.
 */
#include "CoreTestMain.h"
#include "ErrorText.h"
#include "FileSizeLimit.h"
#include "Files.h"
#include "LicFile.h"
#include "SelfFreeingFifo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
using Setter = void (TLicFile::*)(const QString &);
using Getter = const QString &(TLicFile::*)() const;
// One field as the tests see it: its name in the JSON file and the field table, its setter and
// getter as member pointers, and whether the setter keeps only the first fifty characters.
struct Property {
    const char *name;
    Setter set;
    Getter get;
    bool short50;
};
// The order is the file order and the field numbering: fieldTableMatchesTheProperties indexes this
// table by field number, so index 3 is CoName and index 9 is UserEMail, which is why the tests
// expect "keep3" and "old9".
const Property kProperties[] = {
    {"HostProductName", &TLicFile::SetHostProductName, &TLicFile::HostProductName, false},
    {"HostDescription", &TLicFile::SetHostDescription, &TLicFile::HostDescription, false},
    {"HostSerialNumber", &TLicFile::SetHostSerialNumber, &TLicFile::HostSerialNumber, false},
    {"CoName", &TLicFile::SetCoName, &TLicFile::CoName, true},
    {"UserName", &TLicFile::SetUserName, &TLicFile::UserName, true},
    {"UserAddress1", &TLicFile::SetUserAddress1, &TLicFile::UserAddress1, true},
    {"UserAddress2", &TLicFile::SetUserAddress2, &TLicFile::UserAddress2, true},
    {"UserAddress3", &TLicFile::SetUserAddress3, &TLicFile::UserAddress3, true},
    {"UserPhone", &TLicFile::SetUserPhone, &TLicFile::UserPhone, false},
    {"UserEMail", &TLicFile::SetUserEMail, &TLicFile::UserEMail, false},
};

// Gives field i the value base followed by i, so base "x" yields "x0" for HostProductName through
// "x9" for UserEMail.
void fill(TLicFile &lic, const QString &base)
{
    int i = 0;
    for (const Property &p : kProperties)
        (lic.*p.set)(base + QString::number(i++));
}

// A file that cannot be opened yields the "<missing>" marker, so a missing file never compares
// equal to an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncate makes shorter content fully replace a longer file, which the tests rely on when they
// reuse a name.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void makeFifo(const QString &path) { QVERIFY(MakeSelfFreeingFifo(path)); }
}

class TestLicFile : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // Each field gets a sixty-character string and then a string whose fiftieth character is a
    // surrogate pair.
    void setterKeepsFirstFiftyCharactersOfTheShortFields()
    {
        // Fields that are not cut must keep all 60 characters, and short fields must keep exactly
        // 50.
        const QString sixty(60, QLatin1Char('c'));
        // 49 letters and an emoji: fifty characters, fifty-one UTF-16 units.
        const QString emoji = QString(49, QLatin1Char('e')) + QString::fromUtf8("😀") + QStringLiteral("tail");
        for (const Property &p : kProperties) {
            TLicFile lic;
            (lic.*p.set)(sixty);
            QCOMPARE((lic.*p.get)().size(), p.short50 ? 50 : 60);
            (lic.*p.set)(emoji);
            const QString expected = p.short50 ? emoji.left(51) : emoji;
            QCOMPARE((lic.*p.get)(), expected);
        }
    }

    // The numbered fields are the named ones, in file order: name, value,
    // and a value set through the number cut as its own setter cuts it.
    void fieldTableMatchesTheProperties()
    {
        const QString sixty(60, QLatin1Char('n'));
        // The table and the enum must have the same size, so a field added to one but not the
        // other fails here.
        QCOMPARE(int(std::size(kProperties)), int(TLicFile::Field::Count));
        for (int f = 0; f < TLicFile::Field::Count; ++f) {
            const Property &p = kProperties[f];
            QCOMPARE(TLicFile::FieldName(f), QLatin1String(p.name));
            // Both documents start from the same fill, and one field then differs: comparing whole
            // lists shows that SetField changes only field f and cuts the sixty 'n' to fifty
            // exactly where the named setter does.
            TLicFile byNumber, byName;
            fill(byName, QStringLiteral("x"));
            fill(byNumber, QStringLiteral("x"));
            byNumber.SetField(f, sixty);
            (byName.*p.set)(sixty);
            QCOMPARE(byNumber.FieldValues(), byName.FieldValues());
            QCOMPARE(byNumber.FieldValue(f), (byName.*p.get)());
            QCOMPARE(byNumber.FieldValues().value(f), (byName.*p.get)());
        }
        // A number that is no field names and changes nothing.
        TLicFile lic;
        fill(lic, QStringLiteral("y"));
        const QStringList before = lic.FieldValues();
        // None, Count and 1000 lie outside the fields: each must name nothing, read as empty and
        // leave every value unchanged when set.
        for (const int none : {int(TLicFile::Field::None), int(TLicFile::Field::Count), 1000}) {
            QCOMPARE(TLicFile::FieldName(none), QString());
            QCOMPARE(lic.FieldValue(none), QString());
            lic.SetField(none, QStringLiteral("z"));
            QCOMPARE(lic.FieldValues(), before);
        }
    }

    void everyValueRoundTrips_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << QString();
        QTest::newRow("quotes and backslashes") << QStringLiteral("\"a\\\"b\\\\\"");
        QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree\t");
        QTest::newRow("non-Latin") << QStringLiteral("Müller GmbH – 東京 – Ελλάδα – 😀");
        QTest::newRow("control and NUL") << QString::fromUtf16(u"a\u0000b\u0001c\u007f");
        QTest::newRow("looks like JSON") << QStringLiteral("{\"format\": \"x\"}");
        // 1 << 20 is 1048576 characters per field; the five short fields are cut to 50, so the
        // file holds about 5 MiB and stays under the 8 MiB limit.
        QTest::newRow("one megabyte") << QString(1 << 20, QLatin1Char('m'));
    }
    // Every field of the saved document gets the same row value.
    void everyValueRoundTrips()
    {
        QFETCH(QString, value);
        const QString path = dir.filePath(QStringLiteral("round.lpj"));
        TLicFile saved;
        for (const Property &p : kProperties)
            (saved.*p.set)(value);
        saved.SaveToFile(path);
        TLicFile loaded;
        // The loaded document starts with "oldN" values, so a field the load skipped, or an empty
        // value it failed to write over, shows up in the comparison.
        fill(loaded, QStringLiteral("old"));
        loaded.LoadFromFile(path);
        for (const Property &p : kProperties)
            QCOMPARE((loaded.*p.get)(), (saved.*p.get)());
    }

    void fileFormat()
    {
        const QString path = dir.filePath(QStringLiteral("format.lpj"));
        TLicFile lic;
        fill(lic, QStringLiteral("v"));
        lic.SaveToFile(path);
        const QJsonObject o = QJsonDocument::fromJson(readAll(path)).object();
        QCOMPARE(o.value(QStringLiteral("format")).toString(), QStringLiteral("Brimvale License Project"));
        QCOMPARE(o.value(QStringLiteral("version")).toInt(), 1);
        int i = 0;
        for (const Property &p : kProperties)
            QCOMPARE(o.value(QLatin1String(p.name)).toString(), QStringLiteral("v%1").arg(i++));
        // 12 keys: format, version and the ten fields.
        QCOMPARE(o.size(), 12);  // no project id until one is given
    }

    // The project id is written only once given, and read back; a file
    // without it saves byte for byte as it was.
    void projectIdIsOptional()
    {
        const QString path = dir.filePath(QStringLiteral("id.lpj"));
        TLicFile lic;
        fill(lic, QStringLiteral("v"));
        lic.SaveToFile(path);
        // The first save gives the bytes that a round trip without an id must reproduce exactly.
        const QByteArray without = readAll(path);
        TLicFile loaded;
        loaded.LoadFromFile(path);
        QVERIFY(loaded.ProjectId().isEmpty());
        loaded.SaveToFile(path);
        QCOMPARE(readAll(path), without);

        loaded.SetProjectId(QStringLiteral("5b0c4f7e-9a51-4f0e-8d3c-2a6b1e9f7c44"));
        loaded.SaveToFile(path);
        TLicFile again;
        again.LoadFromFile(path);
        QCOMPARE(again.ProjectId(), QStringLiteral("5b0c4f7e-9a51-4f0e-8d3c-2a6b1e9f7c44"));
        QCOMPARE(again.CoName(), QStringLiteral("v3"));
        QJsonObject o = QJsonDocument::fromJson(readAll(path)).object();
        o.remove(QStringLiteral("ProjectId"));
        // With the id set, the saved JSON differs from the first file only by the ProjectId key.
        QCOMPARE(o, QJsonDocument::fromJson(without).object());
    }

    void loadRefusesWhatIsNotAProject_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        const QString notProject = QStringLiteral("is not a License Project file.");
        QTest::newRow("empty") << QByteArray() << notProject;
        QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe", 4) << notProject;
        QTest::newRow("JSON array") << QByteArray("[1,2]") << notProject;
        QTest::newRow("other JSON") << QByteArray("{\"name\": \"x\"}") << notProject;
        QTest::newRow("wrong format name") << QByteArray("{\"format\": \"Other\", \"version\": 1}") << notProject;
        // A version given as text, zero or a fraction is treated as a foreign file; only a whole
        // number above 1 is reported as written by a newer version.
        QTest::newRow("version as text") << QByteArray("{\"format\": \"Brimvale License Project\", \"version\": \"1\"}") << notProject;
        QTest::newRow("version zero") << QByteArray("{\"format\": \"Brimvale License Project\", \"version\": 0}") << notProject;
        QTest::newRow("field not a string")
            << QByteArray("{\"format\": \"Brimvale License Project\", \"version\": 1, \"CoName\": 5}") << notProject;
        QTest::newRow("project id not a string")
            << QByteArray("{\"format\": \"Brimvale License Project\", \"version\": 1, \"ProjectId\": 5}") << notProject;
        QTest::newRow("truncated") << QByteArray("{\"format\": \"Brimvale License Project\", \"version\": 1, \"Co") << notProject;
        QTest::newRow("newer version") << QByteArray("{\"format\": \"Brimvale License Project\", \"version\": 2}")
                                       << QStringLiteral("written by a newer version");
        // 1e308 is still counted as a newer version and not as a foreign file.
        QTest::newRow("enormous version") << QByteArray("{\"format\": \"Brimvale License Project\", \"version\": 1e308}")
                                          << QStringLiteral("written by a newer version");
        QTest::newRow("fractional version") << QByteArray("{\"format\": \"Brimvale License Project\", \"version\": 1.5}")
                                            << notProject;
    }
    void loadRefusesWhatIsNotAProject()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString path = dir.filePath(QStringLiteral("bad.lpj"));
        writeAll(path, content);
        TLicFile lic;
        fill(lic, QStringLiteral("keep"));
        // ErrorText turns the error the load reports into text; the message must name both the
        // problem and the path.
        const QString error = ErrorText([&] { lic.LoadFromFile(path); });
        QVERIFY2(error.contains(message) && error.contains(path), qPrintable(error));
        QCOMPARE(lic.CoName(), QStringLiteral("keep3"));  // a failed load changes nothing
    }

    void loadReportsFilesItCannotRead()
    {
        TLicFile lic;
        const QString missing = dir.filePath(QStringLiteral("missing.lpj"));
        QString error = ErrorText([&] { lic.LoadFromFile(missing); });
        QVERIFY2(error.startsWith(QStringLiteral("Cannot open file \"%1\"").arg(missing)), qPrintable(error));
        // Root ignores permission bits, so the unreadable file is only tried for other users.
        if (geteuid() != 0) {
            const QString locked = dir.filePath(QStringLiteral("locked.lpj"));
            writeAll(locked, "{}");
            ::chmod(QFile::encodeName(locked).constData(), 0);
            error = ErrorText([&] { lic.LoadFromFile(locked); });
            QVERIFY2(error.startsWith(QLatin1String("Cannot open file")), qPrintable(error));
        }
    }

    void loadRefusesWhatIsNoRegularFileAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        const QString notAFile = QStringLiteral("\"%1\" is not a file.");
        QTest::newRow("folder") << "folder" << notAFile;
        QTest::newRow("FIFO") << "fifo" << notAFile;
        QTest::newRow("endless device") << "device" << notAFile;
        QTest::newRow("larger than any project")
            << "large" << QStringLiteral("\"%1\" is too large to be a License Project file (8388609 bytes; "
                                         "a project file holds at most 8 MiB).");
    }
    void loadRefusesWhatIsNoRegularFileAtOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString path = dir.filePath(QStringLiteral("odd-") + kind + QStringLiteral(".lpj"));
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("fifo")) {
            makeFifo(path);
        } else if (kind == QLatin1String("device")) {
            // The link points at /dev/zero, from which a read never ends: the two-second limit
            // shows that the load refused it without reading.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else {
            QFile large(path);
            QVERIFY(large.open(QIODevice::WriteOnly) && large.resize((8 << 20) + 1));
        }
        TLicFile lic;
        fill(lic, QStringLiteral("keep"));
        QElapsedTimer timer;
        timer.start();
        const QString error = ErrorText([&] { lic.LoadFromFile(path); });
        // The FIFO and the device would block or run on if opened and read, so a slow refusal
        // fails here.
        QVERIFY2(timer.elapsed() < 2000, "the file was waited for");
        QCOMPARE(error, message.arg(path));
        QCOMPARE(lic.CoName(), QStringLiteral("keep3"));

        // Nor is it backed up: the save that follows reports it.
        if (kind != QLatin1String("large")) {
            // The back-up copy must refuse the same sources, quickly, and leave an existing
            // back-up untouched.
            const QString backUp = dir.filePath(QStringLiteral("odd-") + kind + QStringLiteral(".BAK"));
            writeAll(backUp, "old back-up");
            timer.restart();
            QVERIFY(!Files::CopyFileReplacing(path, backUp));
            QVERIFY2(timer.elapsed() < 2000, "the file was waited for");
            QCOMPARE(readAll(backUp), QByteArray("old back-up"));
        }
    }

    void failedSaveLeavesTheOldFileWhole_data()
    {
        QTest::addColumn<QString>("target");  // relative to the test folder; %F names a regular file
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<int>("fieldLength");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing folder") << "no/such/folder/p.lpj" << false << 10 << "Cannot create file";
        QTest::newRow("folder is a file") << "%F/p.lpj" << false << 10 << "Cannot create file";
        QTest::newRow("target is a folder") << "afolder" << false << 10 << "Cannot save \"%1\": it is not a file.";
        QTest::newRow("target is a FIFO") << "fifo.lpj" << false << 10 << "Cannot save \"%1\": it is not a file.";
        QTest::newRow("full disk") << "full.lpj" << true << 200000 << "Cannot write file";
        QTest::newRow("larger than a project may be")
            << "huge.lpj" << false << (2 << 20)
            << "Cannot save \"%1\": the project is too large (%2 bytes; a project file holds at most 8 MiB).";
        // A read-only file is not replaced, not even by root.
        QTest::newRow("read-only file") << "locked.lpj" << false << 10 << "Cannot save \"%1\": the file is read-only.";
        // With a file that may be written, a read-only folder is saved in place (see tst_crash).
        QTest::newRow("read-only folder and file")
            << "ro/p.lpj" << false << 10 << "Cannot save \"%1\": the folder and the file are read-only.";
    }
    void failedSaveLeavesTheOldFileWhole()
    {
        QFETCH(QString, target);
        QFETCH(bool, fullDisk);
        QFETCH(int, fieldLength);
        QFETCH(QString, message);
        const QString plainFile = dir.filePath(QStringLiteral("plain"));
        writeAll(plainFile, "x");
        QDir(dir.path()).mkpath(QStringLiteral("afolder"));
        // %F becomes "plain", a regular file made above, so "plain/p.lpj" asks for a file inside a
        // file.
        QString path = dir.filePath(target.replace(QLatin1String("%F"), QLatin1String("plain")));
        if (target.startsWith(QLatin1String("ro/"))) {
            // Root could write into the read-only folder, so this row would not test a refusal.
            if (geteuid() == 0)
                QSKIP("root writes into read-only folders; the full-disk row covers a refused write");
            QDir(dir.path()).mkpath(QStringLiteral("ro"));
        }

        TLicFile old;
        fill(old, QStringLiteral("old"));
        // Only targets that can be a regular file get an old project to protect: a missing folder,
        // a folder below a file, a folder and a FIFO cannot hold one.
        const bool canHoldOld = !target.startsWith(QLatin1String("no/")) && !target.contains(QLatin1String("plain/"))
                                && target != QLatin1String("afolder") && target != QLatin1String("fifo.lpj");
        if (canHoldOld)
            old.SaveToFile(path);
        if (target == QLatin1String("fifo.lpj"))
            makeFifo(path);
        // The modes are set after the old project is saved, so there is an old file for the failed
        // save to leave alone.
        if (target.startsWith(QLatin1String("ro/"))) {
            ::chmod(QFile::encodeName(path).constData(), 0444);
            ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("ro"))).constData(), 0555);
        }
        if (target == QLatin1String("locked.lpj"))
            ::chmod(QFile::encodeName(path).constData(), 0444);
        const bool fifo = target == QLatin1String("fifo.lpj");
        // A FIFO is not read, since a read would wait for a writer.
        const QByteArray before = fifo ? QByteArray() : readAll(path);

        TLicFile bigger;
        // The new document's values repeat 'n' fieldLength times, which sets its size: 2 << 20 is
        // 2097152 characters in each of five uncut fields, about 10 MiB and over the 8 MiB limit.
        fill(bigger, QString(fieldLength, QLatin1Char('n')));
        QString error;
        QElapsedTimer timer;
        timer.start();
        {
            // The size limit lives only in this block, so the checks that follow read and list
            // files without it.
            std::unique_ptr<FileSizeLimit> limit;
            if (fullDisk)
                limit = std::make_unique<FileSizeLimit>(100000);
            error = ErrorText([&] { bigger.SaveToFile(path); });
        }
        QVERIFY2(timer.elapsed() < 2000, "the file was waited for");
        // Three message forms: with %2 the expected text also carries the size the document would
        // have, with %1 only the path, otherwise the prefix must be followed by the quoted path.
        if (message.contains(QLatin1String("%2")))
            QCOMPARE(error, message.arg(path).arg(bigger.ToBytes().size()));
        else if (message.contains(QLatin1String("%1")))
            QCOMPARE(error, message.arg(path));
        else
            QVERIFY2(error.startsWith(message + QStringLiteral(" \"%1\". ").arg(path)), qPrintable(error));
        if (fifo) {
            struct stat st;
            // lstat looks at the name itself: the FIFO must still be there and must not have been
            // replaced by a regular file.
            QVERIFY(::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
            return;
        }
        QCOMPARE(readAll(path), before);
        if (canHoldOld) {
            TLicFile check;
            check.LoadFromFile(path);
            // The old file still loads as the old project, down to its last field.
            QCOMPARE(check.UserEMail(), QStringLiteral("old9"));
        }
        // No temporary files are left behind.
        const QStringList left = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : left)
            QVERIFY2(!name.contains(QLatin1String(".lpj.")), qPrintable(name));
        // The folder gets its write permission back so that the temporary folder can remove what
        // lies in it.
        if (target.startsWith(QLatin1String("ro/")))
            ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("ro"))).constData(), 0755);
    }

    // The back-up copy replaces a link planted at its name instead of writing
    // where the link points; a saved project keeps its file's group.
    void backUpReplacesALinkAndSavesKeepTheGroup()
    {
        const QString project = dir.filePath(QStringLiteral("p.lpj"));
        const QString victim = dir.filePath(QStringLiteral("victim.txt"));
        const QString backUp = dir.filePath(QStringLiteral("p.BAK"));
        TLicFile lic;
        fill(lic, QStringLiteral("v1"));
        lic.SaveToFile(project);
        writeAll(victim, "victim data");
        // The back-up name is a symbolic link to another file before the copy.
        QVERIFY(QFile::link(victim, backUp));
        QVERIFY(Files::CopyFileReplacing(project, backUp));
        // The file the link pointed at keeps its content, and the back-up name now holds a regular
        // file with the project's bytes.
        QCOMPARE(readAll(victim), QByteArray("victim data"));
        QVERIFY(!QFileInfo(backUp).isSymLink());
        QCOMPARE(readAll(backUp), readAll(project));

        if (geteuid() != 0)
            QSKIP("only root may give the file another group");
        // uid_t(-1) leaves the owner unchanged and gives the file group 100; the save that follows
        // must keep that group.
        QVERIFY(::chown(QFile::encodeName(project).constData(), uid_t(-1), gid_t(100)) == 0);
        fill(lic, QStringLiteral("v2"));
        lic.SaveToFile(project);
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(project).constData(), &st) == 0);
        QCOMPARE(int(st.st_gid), 100);
    }
};

BRIMVALE_CORE_TEST_MAIN(TestLicFile)
#include "tst_licfile.moc"
