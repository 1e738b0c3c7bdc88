// A full disk: every project save, back-up copy and settings write reaches the
// disk whole or fails and leaves the old file as it was. Ordinary small files
// matter most here: a buffered writer attempts their only write when it
// flushes, after the point where a failure would still be noticed.
#include "CoreTestMain.h"
#include "ErrorText.h"
#include "FileSizeLimit.h"
#include "Files.h"
#include "LicFile.h"
#include "Registry.h"
#include "SmallFileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

namespace {
// A file that cannot be opened reads as the marker "<missing>" instead of empty bytes, so a file
// that existed before a write and is gone after it shows up as changed.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file below folder, the store's folder included.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // QDir::Hidden also lists dot-named files, so a temporary written beside its target is
    // counted; Subdirectories brings in the settings store's folder below the temporary directory.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // A file named filler is dropped from the list so it cannot make the before and after lists
    // differ.
    files.removeOne(QStringLiteral("filler"));
    // Sorting makes the comparison independent of the order QDirIterator walks the folder.
    files.sort();
    return files;
}

// The fields are the same in every call except the company name, so reading CoName back tells
// which save's content is on disk.
TLicFile project(const QString &company)
{
    TLicFile lic;
    lic.SetHostProductName(QStringLiteral("Widget Pro"));
    lic.SetHostSerialNumber(QStringLiteral("WP-2026-000417"));
    lic.SetCoName(company);
    lic.SetUserName(QStringLiteral("Jo Bloggs"));
    lic.SetUserAddress1(QStringLiteral("1 High Street"));
    lic.SetUserEMail(QStringLiteral("jo@acme.example"));
    return lic;
}

}

class TestFullDisk : public QObject
{
    Q_OBJECT

private slots:
    // Three writers times two ways of running out of room make six rows.
    void aFailedWriteLeavesTheOldFileWhole_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("fileSystem");  // a full file system, or else a file-size limit
        for (const char *writer : {"project save", "back-up copy", "settings store"}) {
            QTest::addRow("%s, full file system", writer) << QString::fromLatin1(writer) << true;
            QTest::addRow("%s, file-size limit", writer) << QString::fromLatin1(writer) << false;
        }
    }
    void aFailedWriteLeavesTheOldFileWhole()
    {
        QFETCH(QString, writer);
        QFETCH(bool, fileSystem);
        // With fileSystem set, the small file system is mounted on this folder, so the project,
        // its back-up and the settings store all live on it.
        QTemporaryDir dir;
        std::unique_ptr<SmallFileSystem> disk;
        if (fileSystem) {
            disk = std::make_unique<SmallFileSystem>(dir.path());
            if (!disk->Mounted())
                QSKIP("mounting a small file system needs root");
        }
        const QString file = dir.filePath(QStringLiteral("p.lpj")), backUp = dir.filePath(QStringLiteral("p.BAK"));
        // The old value is kept so it can be put back at the end; pointing the store into the
        // temporary folder puts it under the same full disk or size limit as the other files.
        const QByteArray savedStore = qgetenv("BRIMVALE_REGISTRY_DIR");
        qputenv("BRIMVALE_REGISTRY_DIR", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
        // Read after the variable is set, so the path lands in the temporary folder.
        const QString store = RegistryFile::FilePath(RegRoot::CurrentUser);
        const QString key = QStringLiteral("Software\\Brimvale\\LicenseManager\\Options");

        // Old contents are written while there is still room, so a failed write has something to
        // spoil.
        project(QStringLiteral("Old")).SaveToFile(file);
        project(QStringLiteral("Older")).SaveToFile(backUp);
        {
            Registry reg;
            QVERIFY(reg.OpenKey(key, true));
            reg.WriteString(QStringLiteral("LastProjectSaved"), QStringLiteral("/old.lpj"));
        }
        // The one file that the chosen writer replaces, and so the one that must stay as it was.
        const QString watched = writer == QLatin1String("project save") ? file
                                : writer == QLatin1String("back-up copy") ? backUp
                                                                          : store;
        // Taken before the disk is filled, for comparison after the failed write.
        const QByteArray before = readAll(watched);
        const QStringList filesBefore = filesBelow(dir.path());

        // The write the program makes; what it reports when it fails.
        const TLicFile next = project(QStringLiteral("New"));
        // Each branch returns the text the test compares; the back-up branch spells out "<no
        // error>" itself, the same text expected from the other two on success.
        auto write = [&]() -> QString {
            if (writer == QLatin1String("project save"))
                return ErrorText([&] { next.SaveToFile(file); });
            if (writer == QLatin1String("back-up copy"))
                return Files::CopyFileReplacing(file, backUp) ? QStringLiteral("<no error>") : QStringLiteral("failed");
            // Failing to open the key is turned into an exception so the store's failure is
            // reported as text, as the save's is.
            return ErrorText([&] {
                Registry reg;
                if (!reg.OpenKey(key, true))
                    throw Exception(QStringLiteral("cannot open the key"));
                reg.WriteString(QStringLiteral("LastProjectSaved"), QStringLiteral("/new.lpj"));
            });
        };
        // The project save must name the file and the system's error text: "No space left on
        // device" for a full file system, "File too large" for a size limit.
        const QString expected = writer == QLatin1String("project save")
                                     ? QStringLiteral("Cannot write file \"%1\". %2")
                                           .arg(file, fileSystem ? QStringLiteral("No space left on device")
                                                                 : QStringLiteral("File too large"))
                                 : writer == QLatin1String("back-up copy")
                                     ? QStringLiteral("failed")
                                     : QStringLiteral("Failed to set data for 'LastProjectSaved'");

        QString error;
        if (fileSystem) {
            // Fill must succeed first; Free runs right after the write, before any assertion, so
            // the retry further down has room.
            QVERIFY(disk->Fill());
            error = write();
            disk->Free();
        } else {
            // The limit lasts only as long as this object, so it ends with the else block and the
            // retry runs without it.
            const FileSizeLimit limit(64);
            error = write();
        }
        // The failure must be reported, not swallowed.
        QCOMPARE(error, expected);
        // The old bytes are still there whole.
        QCOMPARE(readAll(watched), before);
        // A writer that stages its data in a temporary file must remove it when the write fails.
        QCOMPARE(filesBelow(dir.path()), filesBefore);  // no temporary file left behind

        // With room again the same write goes through: it failed for the full disk alone.
        QCOMPARE(write(), QStringLiteral("<no error>"));
        TLicFile written;
        if (writer == QLatin1String("settings store")) {
            Registry reg(RegRoot::CurrentUser, Registry::Access::Read);
            QVERIFY(reg.OpenKey(key, false));
            QCOMPARE(reg.ReadString(QStringLiteral("LastProjectSaved")), QStringLiteral("/new.lpj"));
        } else {
            // A project save must now hold "New"; a back-up copy holds what the project file held,
            // "Old".
            written.LoadFromFile(watched);
            QCOMPARE(written.CoName(), writer == QLatin1String("project save") ? QStringLiteral("New") : QStringLiteral("Old"));
        }
        // Puts back the store location the test started with.
        qputenv("BRIMVALE_REGISTRY_DIR", savedStore);
    }
};

BRIMVALE_CORE_TEST_MAIN(TestFullDisk)
#include "tst_full_disk.moc"
