/*
 * Tests the registry layer (Registry, RegistryFile and RegistryDocument), which keeps
 * registry-style keys and values in one text export file per root. Before each test, init deletes
 * the store's folder, so every case starts with no store. The helpers read, seed or remove that
 * file directly, which lets tests plant damaged, huge or irregular stores and compare the exact
 * bytes written back. The cases cover where the file lives, the export format, round trips,
 * lookups that ignore case, access modes and error texts, refused or set-aside stores, parsing,
 * implied parent keys and two processes writing at once. Tests that change environment variables
 * put back the values they saved.
 */
#include "CoreTestMain.h"
#include "ErrorText.h"
#include "Registry.h"
#include "SelfFreeingFifo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// Root name passed to RegistryDocument::Parse and Serialize, so parsed sections must name this
// root.
const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");
// First line of every store; tests put it in front of bodies they build by hand.
const QByteArray kHeader = "Windows Registry Editor Version 5.00\n";
}

// Each private slot is one test function; the helper members above the slots are not run as tests.
class TestRegistry : public QObject
{
    Q_OBJECT

    QString storePath() const { return RegistryFile::FilePath(RegRoot::CurrentUser); }
    // A store that cannot be opened, for example one not yet made, reads as empty bytes, so
    // comparisons need no separate existence check.
    QByteArray storeBytes() const
    {
        QFile f(storePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Makes the parent folders first, because init has removed them. A failed QVERIFY here records
    // the failure but returns only from this helper, not from the calling test.
    void writeStore(const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        QFile f(storePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Removes the whole store folder, including any set-aside .corrupt-* copies, so counts of
    // set-aside files start at zero.
    void clearStore()
    {
        QDir(QFileInfo(storePath()).absolutePath()).removeRecursively();
    }

private slots:
    // Runs before every test function and before every data row of a data-driven test.
    void init() { clearStore(); }

    // With the directory override unset, the user store follows XDG_CONFIG_HOME and falls back to
    // ~/.config when that is unset. Machine-wide roots stay under /etc either way. Once the saved
    // override is back, a root's file sits directly in that folder, which is how the other tests
    // keep their stores away from real settings.
    void storeLocation()
    {
        const QByteArray saved = qgetenv("BRIMVALE_REGISTRY_DIR");
        qunsetenv("BRIMVALE_REGISTRY_DIR");
        qputenv("XDG_CONFIG_HOME", "/tmp/xdg-here");
        QCOMPARE(RegistryFile::FilePath(RegRoot::CurrentUser), QStringLiteral("/tmp/xdg-here/brimvale/registry/HKEY_CURRENT_USER.reg"));
        QCOMPARE(RegistryFile::FilePath(RegRoot::LocalMachine), QStringLiteral("/etc/brimvale/registry/HKEY_LOCAL_MACHINE.reg"));
        QCOMPARE(RegistryFile::FilePath(RegRoot::CurrentConfig), QStringLiteral("/etc/brimvale/registry/HKEY_CURRENT_CONFIG.reg"));
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(RegistryFile::FilePath(RegRoot::CurrentUser), QDir::homePath() + QStringLiteral("/.config/brimvale/registry/HKEY_CURRENT_USER.reg"));
        qputenv("BRIMVALE_REGISTRY_DIR", saved);
        QCOMPARE(RegistryFile::FilePath(RegRoot::LocalMachine), QString::fromLocal8Bit(saved) + QStringLiteral("/HKEY_LOCAL_MACHINE.reg"));
    }

    // Pins the exact export text. Every ancestor key gets its own section. A bool is written as
    // dword 1, and -1 as ffffffff. Quotes and backslashes inside strings are escaped. A string
    // containing a line break is written as hex(1) UTF-16LE with a closing null: "a\nb" gives
    // 61,00,0a,00,62,00 then 00,00. Multi strings end each item with a null and add one more null
    // at the end.
    void exportFormat()
    {
        Registry reg;
        QVERIFY(reg.OpenKey(QStringLiteral("Software\\Brimvale\\LicenseManager\\Options"), true));
        reg.WriteBool(QStringLiteral("ShowProjectDefinitionDialog"), true);
        reg.WriteString(QStringLiteral("LastProjectSaved"), QStringLiteral(" "));
        reg.WriteInteger(QStringLiteral("Big"), -1);
        reg.WriteString(QStringLiteral("Quoted"), QStringLiteral("a \"b\" c:\\d"));
        reg.WriteString(QStringLiteral("Lines"), QStringLiteral("a\nb"));
        reg.WriteExpandString(QStringLiteral("Exp"), QStringLiteral("%H"));
        reg.WriteMultiString(QStringLiteral("Multi"), {QStringLiteral("x"), QStringLiteral("y")});
        reg.WriteBinaryData(QStringLiteral("Bin"), QByteArray("\x01\xff", 2));
        QCOMPARE(QString::fromUtf8(storeBytes()),
                 QStringLiteral("Windows Registry Editor Version 5.00\n"
                                "\n[HKEY_CURRENT_USER\\Software]\n"
                                "\n[HKEY_CURRENT_USER\\Software\\Brimvale]\n"
                                "\n[HKEY_CURRENT_USER\\Software\\Brimvale\\LicenseManager]\n"
                                "\n[HKEY_CURRENT_USER\\Software\\Brimvale\\LicenseManager\\Options]\n"
                                "\"ShowProjectDefinitionDialog\"=dword:00000001\n"
                                "\"LastProjectSaved\"=\" \"\n"
                                "\"Big\"=dword:ffffffff\n"
                                "\"Quoted\"=\"a \\\"b\\\" c:\\\\d\"\n"
                                "\"Lines\"=hex(1):61,00,0a,00,62,00,00,00\n"
                                "\"Exp\"=hex(2):25,00,48,00,00,00\n"
                                "\"Multi\"=hex(7):78,00,00,00,79,00,00,00,00,00\n"
                                "\"Bin\"=hex:01,ff\n"));
    }

    // Rows aim at escaping, encodings beyond Latin-1, text that mimics a section header, and a
    // 20,000-character value.
    void valuesRoundTripThroughTheFile_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral(" ");
        QTest::newRow("quotes and backslashes") << QStringLiteral("\\\"\\\\\"end\\");
        QTest::newRow("line breaks and tabs") << QStringLiteral("one\r\ntwo\tthree\n");
        QTest::newRow("non-Latin") << QStringLiteral("Ærøskøbing – 東京 – Ελλάδα 😀");
        QTest::newRow("looks like a header") << QStringLiteral("]\n[HKEY_CURRENT_USER\\X]");
        QTest::newRow("long") << QString(20000, QLatin1Char('x'));
        // UTF-16 as it is: no byte order mark dropped, no half pair replaced.
        QTest::newRow("leading byte order mark") << QString(QChar(0xfeff)) + QStringLiteral("x");
        QTest::newRow("unpaired surrogates") << QString(QChar(0xdc00)) + QStringLiteral("a") + QChar(0xd800);
    }
    // The writer lives in an inner scope, so it is gone before a fresh read-only Registry reads
    // the file back. Opening "\Software\Test" and "Software\Test" must reach the same key, and
    // names must come back in write order.
    void valuesRoundTripThroughTheFile()
    {
        QFETCH(QString, text);
        {
            Registry reg;
            QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\Test"), true));
            reg.WriteString(QStringLiteral("S"), text);
            reg.WriteExpandString(QStringLiteral("E"), text);
            reg.WriteMultiString(QStringLiteral("M"), {text, QStringLiteral("second")});
            reg.WriteBinaryData(QStringLiteral("B"), text.toUtf8());
            // Largest positive 32-bit value, checked to come back without sign change.
            reg.WriteInteger(QStringLiteral("I"), 0x7fffffff);
        }
        Registry reg(RegRoot::CurrentUser, Registry::Access::Read);
        QVERIFY(reg.OpenKey(QStringLiteral("Software\\Test"), false));
        QCOMPARE(reg.ReadString(QStringLiteral("S")), text);
        QCOMPARE(reg.GetDataType(QStringLiteral("E")), RegDataType::ExpandString);
        QCOMPARE(reg.ReadString(QStringLiteral("E")), text);
        QCOMPARE(reg.ReadMultiString(QStringLiteral("M")), QStringList({text, QStringLiteral("second")}));
        QCOMPARE(reg.ReadBinaryData(QStringLiteral("B")), text.toUtf8());
        QCOMPARE(reg.ReadInteger(QStringLiteral("I")), 0x7fffffff);
        QCOMPARE(reg.GetValueNames(), QStringList({"S", "E", "M", "B", "I"}));
    }

    // Key paths and value names match without regard to case. Writing "ZETA" changes the value but
    // keeps the first spelling and position. Deleting a value leaves its key in place.
    void valueNamesKeepCreationOrderAndCase()
    {
        Registry reg;
        QVERIFY(reg.OpenKey(QStringLiteral("Software\\Order"), true));
        reg.WriteString(QStringLiteral("Zeta"), QStringLiteral("1"));
        reg.WriteString(QStringLiteral("alpha"), QStringLiteral("2"));
        reg.WriteString(QStringLiteral("Mid"), QStringLiteral("3"));
        reg.WriteString(QStringLiteral("ZETA"), QStringLiteral("changed"));  // same value, other case
        Registry again;
        QVERIFY(again.OpenKey(QStringLiteral("software\\ORDER"), false));
        QCOMPARE(again.GetValueNames(), QStringList({"Zeta", "alpha", "Mid"}));
        QCOMPARE(again.ReadString(QStringLiteral("zeta")), QStringLiteral("changed"));
        QVERIFY(again.DeleteValue(QStringLiteral("alpha")));
        // A throwaway Registry checks existence without opening anything.
        QCOMPARE(Registry().KeyExists(QStringLiteral("Software\\Order")), true);
        Registry third;
        QVERIFY(third.OpenKey(QStringLiteral("Software\\Order"), false));
        QCOMPARE(third.GetValueNames(), QStringList({"Zeta", "Mid"}));
    }

    void openingKeys()
    {
        Registry reg;
        // Without the create flag, a missing key is neither opened nor made.
        QVERIFY(!reg.OpenKey(QStringLiteral("Software\\Missing"), false));
        QVERIFY(!reg.KeyExists(QStringLiteral("Software\\Missing")));
        // A leading backslash means absolute and is not kept in CurrentPath.
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\A\\B"), true));
        QCOMPARE(reg.CurrentPath(), QStringLiteral("Software\\A\\B"));
        QVERIFY(reg.KeyExists(QStringLiteral("\\Software\\A")));
        // A relative path goes below the open key; an absolute one starts at the root.
        QVERIFY(reg.OpenKey(QStringLiteral("C"), true));
        QCOMPARE(reg.CurrentPath(), QStringLiteral("Software\\A\\B\\C"));
        QVERIFY(reg.OpenKey(QStringLiteral("\\Software\\A"), false));
        QCOMPARE(reg.CurrentPath(), QStringLiteral("Software\\A"));
        // Read access never creates.
        Registry readOnly(RegRoot::CurrentUser, Registry::Access::Read);
        QVERIFY(!readOnly.OpenKey(QStringLiteral("Software\\New"), true));
        QVERIFY(!reg.KeyExists(QStringLiteral("Software\\New")));
    }

    // A missing value read as an integer, or a value of the wrong type, gives the texts below.
    // ReadString of a missing value returns an empty string instead, and ReadBool accepts an
    // integer value. Writes through a read-only or never-opened Registry report a set failure.
    void readErrorsUseTheRegistryTexts()
    {
        Registry reg;
        QVERIFY(reg.OpenKey(QStringLiteral("Software\\Types"), true));
        reg.WriteString(QStringLiteral("Text"), QStringLiteral("5"));
        reg.WriteInteger(QStringLiteral("Number"), 5);
        QCOMPARE(ErrorText([&] { reg.ReadInteger(QStringLiteral("Gone")); }), QStringLiteral("Failed to get data for 'Gone'"));
        QCOMPARE(ErrorText([&] { reg.ReadBool(QStringLiteral("Text")); }), QStringLiteral("Invalid data type for 'Text'"));
        QCOMPARE(ErrorText([&] { reg.ReadString(QStringLiteral("Number")); }), QStringLiteral("Invalid data type for 'Number'"));
        QCOMPARE(reg.ReadString(QStringLiteral("Gone")), QString());
        QVERIFY(reg.ReadBool(QStringLiteral("Number")));

        Registry readOnly(RegRoot::CurrentUser, Registry::Access::Read);
        QVERIFY(readOnly.OpenKey(QStringLiteral("Software\\Types"), false));
        QCOMPARE(ErrorText([&] { readOnly.WriteString(QStringLiteral("Text"), QStringLiteral("x")); }),
                 QStringLiteral("Failed to set data for 'Text'"));
        Registry closed;
        QCOMPARE(ErrorText([&] { closed.WriteInteger(QStringLiteral("X"), 1); }), QStringLiteral("Failed to set data for 'X'"));
    }

    // A store made read-only (mode 0444) must stop a full-access Registry from opening even an
    // existing key, while read access still works. The file's bytes must not change. The mode is
    // put back at the end.
    void aStoreTheUserMayOnlyReadRefusesFullAccess()
    {
        {
            Registry reg;
            QVERIFY(reg.OpenKey(QStringLiteral("Software\\Locked"), true));
            reg.WriteInteger(QStringLiteral("V"), 7);
        }
        QVERIFY(::chmod(QFile::encodeName(storePath()).constData(), 0444) == 0);
        const QByteArray before = storeBytes();

        Registry full;
        QVERIFY(!full.OpenKey(QStringLiteral("Software\\Locked"), false));
        QVERIFY(!full.OpenKey(QStringLiteral("Software\\Other"), true));
        Registry read(RegRoot::CurrentUser, Registry::Access::Read);
        QVERIFY(read.OpenKey(QStringLiteral("Software\\Locked"), false));
        QCOMPARE(read.ReadInteger(QStringLiteral("V")), 7);
        QCOMPARE(storeBytes(), before);
        ::chmod(QFile::encodeName(storePath()).constData(), 0644);
    }

    // Damage to the whole file, or a missing header, loses every value; a single bad line drops
    // only that line, so A and B survive.
    void aDamagedStoreIsSetAsideNotLost_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<QStringList>("kept");  // values still readable before the write
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe garbage \x01", 13) << QStringList();
        QTest::newRow("no header") << QByteArray("[HKEY_CURRENT_USER\\Software\\Keep]\n\"A\"=\"1\"\n") << QStringList();
        QTest::newRow("one bad line")
            << QByteArray("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Keep]\n"
                          "\"A\"=\"1\"\n\"Broken=dword:zz\n\"B\"=dword:00000002\n")
            << QStringList({"A", "B"});
    }
    // The first write after loading a damaged store leaves exactly one .corrupt-* copy holding the
    // damaged bytes unchanged. It then writes a repaired store with the new key and whatever
    // parsing kept. A second write must not set aside another copy.
    void aDamagedStoreIsSetAsideNotLost()
    {
        QFETCH(QByteArray, damaged);
        QFETCH(QStringList, kept);
        writeStore(damaged);
        {
            Registry reg(RegRoot::CurrentUser, Registry::Access::Read);
            // An empty kept list marks rows where the key itself is unreadable.
            if (kept.isEmpty()) {
                QVERIFY(!reg.OpenKey(QStringLiteral("Software\\Keep"), false));
            } else {
                QVERIFY(reg.OpenKey(QStringLiteral("Software\\Keep"), false));
                QCOMPARE(reg.GetValueNames(), kept);
            }
        }
        Registry writer;
        QVERIFY(writer.OpenKey(QStringLiteral("Software\\Fresh"), true));
        writer.WriteInteger(QStringLiteral("N"), 1);

        const QDir dir(QFileInfo(storePath()).absolutePath());
        // The wildcard accepts any suffix after "corrupt-"; exactly one match is required.
        const QStringList aside = dir.entryList({QStringLiteral("HKEY_CURRENT_USER.reg.corrupt-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile copy(dir.filePath(aside.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), damaged);

        Registry reader;
        QVERIFY(reader.OpenKey(QStringLiteral("Software\\Fresh"), false));
        QCOMPARE(reader.ReadInteger(QStringLiteral("N")), 1);
        // Keep survives the repair only in rows where parsing kept it.
        QCOMPARE(reader.OpenKey(QStringLiteral("\\Software\\Keep"), false), !kept.isEmpty());

        // The repaired store is clean: the next write sets nothing more aside.
        writer.WriteInteger(QStringLiteral("N"), 2);
        QCOMPARE(dir.entryList({QStringLiteral("HKEY_CURRENT_USER.reg.corrupt-*")}, QDir::Files).size(), 1);
    }

    // The store folder is several missing levels deep. Writable must already report true, and the
    // first write must make every folder and the file.
    void aNewUserGetsTheStoreAndItsFoldersMade()
    {
        // No settings folder at all, several levels deep, as for a new user.
        const QByteArray savedDir = qgetenv("BRIMVALE_REGISTRY_DIR"), savedConfig = qgetenv("XDG_CONFIG_HOME");
        QTemporaryDir home;
        qunsetenv("BRIMVALE_REGISTRY_DIR");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("new/user/.config"))));
        const QString store = home.filePath(QStringLiteral("new/user/.config/brimvale/registry/HKEY_CURRENT_USER.reg"));
        QCOMPARE(RegistryFile::FilePath(RegRoot::CurrentUser), store);
        QVERIFY(RegistryFile(RegRoot::CurrentUser).Writable());
        {
            Registry reg;
            QVERIFY(reg.OpenKey(QStringLiteral("Software\\Brimvale\\LicenseManager\\Options"), true));
            reg.WriteString(QStringLiteral("LastProjectSaved"), QStringLiteral("/p.lpj"));
        }
        QVERIFY(QFileInfo(store).isFile());
        Registry fresh(RegRoot::CurrentUser, Registry::Access::Read);
        QVERIFY(fresh.OpenKey(QStringLiteral("Software\\Brimvale\\LicenseManager\\Options"), false));
        QCOMPARE(fresh.ReadString(QStringLiteral("LastProjectSaved")), QStringLiteral("/p.lpj"));
        qputenv("BRIMVALE_REGISTRY_DIR", savedDir);
        qputenv("XDG_CONFIG_HOME", savedConfig);
    }

    // Each row replaces the store with something that must be neither read nor changed: a folder,
    // a FIFO, a link to a device, or a well-formed file over the size limit.
    void aStoreThatIsNoRegularFileIsLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("device") << "device";
        QTest::newRow("larger than any store") << "large";
    }
    // For every kind, reading finds nothing, Writable is false, Update fails, and no Registry
    // opens or creates a key. All of this must finish within 2 seconds, and stat must show the
    // same inode, mode and size afterwards.
    void aStoreThatIsNoRegularFileIsLeftAlone()
    {
        QFETCH(QString, kind);
        const QByteArray path = QFile::encodeName(storePath());
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(storePath()));
        } else if (kind == QLatin1String("fifo")) {
            QVERIFY(MakeSelfFreeingFifo(storePath()));
        } else if (kind == QLatin1String("device")) {
            // stat follows the link, so before and after describe /dev/zero itself, whose reads
            // never reach an end.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), storePath()));
        } else {
            // A well-formed store, with a comment that makes it larger than 16 MiB.
            writeStore(kHeader + "\n[HKEY_CURRENT_USER\\Software\\Kept]\n\"V\"=dword:00000001\n;"
                       + QByteArray(16 << 20, 'x') + '\n');
        }
        struct stat before;
        QVERIFY(::stat(path.constData(), &before) == 0);

        QElapsedTimer timer;
        timer.start();
        RegistryFile file(RegRoot::CurrentUser);
        QVERIFY(!file.Read().KeyExists(QStringLiteral("Software\\Kept")));
        QVERIFY(!file.Writable());
        // The callback returns true, so the false result comes from the store being refused, not
        // from the edit.
        QVERIFY(!file.Update([](RegistryDocument &doc) {
            doc.CreateKey(QStringLiteral("Software\\New"));
            return true;
        }));
        Registry full;
        QVERIFY(!full.OpenKey(QStringLiteral("Software\\New"), true));
        Registry read(RegRoot::CurrentUser, Registry::Access::Read);
        QVERIFY(!read.OpenKey(QStringLiteral("Software\\Kept"), false));
        // One timer covers every access above; opening a FIFO without a writer would block.
        QVERIFY2(timer.elapsed() < 2000, "the store was waited for");

        struct stat after;
        QVERIFY(::stat(path.constData(), &after) == 0);
        // Equal inode, mode and size show the path was not replaced, truncated or rewritten.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_size, before.st_size);
        if (kind == QLatin1String("fifo"))
            ::unlink(path.constData());
    }

    // Each row gives the text after the header, the expected text after the header when written
    // back, and whether Parse reports the input clean.
    void parsingKeepsWhatWeWriteAndDropsTheRest_data()
    {
        QTest::addColumn<QByteArray>("body");     // after the header
        QTest::addColumn<QByteArray>("written");  // after the header, as written back
        QTest::addColumn<bool>("clean");
        const QByteArray key = "\n[HKEY_CURRENT_USER\\K]\n";
        QTest::newRow("what we write") << key + "\"S\"=\"a \\\"b\\\"\"\n\"D\"=dword:0000000a\n\"B\"=hex:01,ff\n"
                                       << key + "\"S\"=\"a \\\"b\\\"\"\n\"D\"=dword:0000000a\n\"B\"=hex:01,ff\n" << true;
        // A trailing backslash joins the next line, and its leading spaces are dropped.
        QTest::newRow("continuation lines") << key + "\"B\"=hex:01,02,\\\n  03,04\n" << key + "\"B\"=hex:01,02,03,04\n" << true;
        // Doubled and trailing separators collapse, and the root name is written in upper case,
        // yet the input still counts as clean.
        QTest::newRow("doubled separators and case") << QByteArray("\n[hkey_current_user\\\\A\\\\B\\]\n")
                                                      << QByteArray("\n[HKEY_CURRENT_USER\\A\\B]\n") << true;
        // Repeated sections merge. A later value whose name matches apart from case replaces the
        // earlier data but keeps the spelling "V".
        QTest::newRow("one key twice, one value twice") << key + "\"V\"=dword:00000001\n" + key + "\"v\"=dword:00000002\n"
                                                         << key + "\"V\"=dword:00000002\n" << true;
        // Each of these would be written back far larger than it was read.
        QTest::newRow("control character in quotes") << key + "\"T\"=\"a\tb\"\n\"Ok\"=\"x\"\n"
                                                      << key + "\"Ok\"=\"x\"\n" << false;
        QTest::newRow("hex byte of one digit") << key + "\"B\"=hex:1,2\n\"Ok\"=\"x\"\n" << key + "\"Ok\"=\"x\"\n" << false;
        QTest::newRow("a line that is not UTF-8") << key + "\"T\"=\"\xff\xfe\"\n\"Ok\"=\"\xc3\xa9\"\n"
                                                   << key + "\"Ok\"=\"\xc3\xa9\"\n" << false;
        // A value before any section has no key to belong to, so nothing at all is written back.
        QTest::newRow("value before any key") << QByteArray("\n\"V\"=dword:00000001\n") << QByteArray() << false;
    }
    void parsingKeepsWhatWeWriteAndDropsTheRest()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, written);
        QFETCH(bool, clean);
        // Starts at the opposite of the expected flag, so the check proves Parse set it.
        bool wasClean = !clean;
        const RegistryDocument doc = RegistryDocument::Parse(kHeader + body, kRoot, &wasClean);
        QCOMPARE(wasClean, clean);
        QCOMPARE(doc.Serialize(kRoot), kHeader + written);
    }

    void aDeepKeyImpliesItsParentsWithoutWritingThem()
    {
        // One key of 2,000 parts: its parents exist, but writing them all out
        // would make a store of a few kilobytes megabytes long.
        QByteArray path = "Software";
        // Adds p1 to p1999 below Software, 2,000 parts in all.
        for (int i = 1; i < 2000; ++i)
            path += "\\p" + QByteArray::number(i);
        const QByteArray store = kHeader + "\n[HKEY_CURRENT_USER\\" + path + "]\n\"Deep\"=dword:00000001\n";
        writeStore(store);
        {
            Registry reg;
            // Parents exist only by implication and still match without regard to case (P2 against
            // p2).
            QVERIFY(reg.KeyExists(QStringLiteral("Software\\p1\\P2")));
            QVERIFY(!reg.KeyExists(QStringLiteral("Software\\p2")));
            // "Software\p1\p" is a prefix of the path but no part boundary, so it is not a parent.
            QVERIFY(!reg.KeyExists(QStringLiteral("Software\\p1\\p")));  // a prefix of a name is no parent
            QVERIFY(reg.OpenKey(QStringLiteral("Software\\p1"), false));
            QCOMPARE(reg.GetValueNames(), QStringList());
            QVERIFY(reg.OpenKey(QLatin1Char('\\') + QString::fromLatin1(path), false));
            QCOMPARE(reg.ReadInteger(QStringLiteral("Deep")), 1);
            reg.WriteInteger(QStringLiteral("Deep"), 2);
        }
        const QByteArray after = storeBytes();
        // Equal size shows the implied parents were not written as sections; only the dword text
        // changed.
        QCOMPARE(after.size(), store.size());
        QCOMPARE(after, QByteArray(store).replace("dword:00000001", "dword:00000002"));

        // A key the program makes is listed with its parents, as the registry exports them.
        Registry reg;
        QVERIFY(reg.OpenKey(QStringLiteral("Software\\p1\\New"), true));
        // A key made by the program is written with all its ancestor sections, Software included,
        // after the existing content.
        QVERIFY(storeBytes().endsWith("]\n\"Deep\"=dword:00000002\n\n[HKEY_CURRENT_USER\\Software]\n"
                                      "\n[HKEY_CURRENT_USER\\Software\\p1]\n\n[HKEY_CURRENT_USER\\Software\\p1\\New]\n"));
    }

    void manyValuesInOneKeyKeepTheirOrderAndCase()
    {
        QByteArray store = kHeader + "\n[HKEY_CURRENT_USER\\Software\\Wide]\n";
        // The dword is i in hex padded to 8 digits, e.g. 255 gives 000000ff.
        for (int i = 0; i < 100000; ++i)
            store += "\"Value" + QByteArray::number(i) + "\"=dword:" + QByteArray::number(i, 16).rightJustified(8, '0') + '\n';
        writeStore(store);
        Registry reg;
        QVERIFY(reg.OpenKey(QStringLiteral("Software\\Wide"), false));
        QCOMPARE(reg.ReadInteger(QStringLiteral("VALUE99999")), 99999);
        // Matches Value5 without regard to case and keeps that spelling and position.
        reg.WriteInteger(QStringLiteral("value5"), -1);  // replaces Value5 in its place, under its name
        QVERIFY(reg.DeleteValue(QStringLiteral("Value0")));
        QCOMPARE(reg.ReadInteger(QStringLiteral("Value6")), 6);  // found after the positions moved
        const QStringList names = reg.GetValueNames();
        // 100,000 values minus the deleted Value0 leaves 99,999; Value5 moves from index 5 to
        // index 4.
        QCOMPARE(names.size(), 99999);
        QCOMPARE(names.first(), QStringLiteral("Value1"));
        QCOMPARE(names[4], QStringLiteral("Value5"));
        QCOMPARE(reg.ReadInteger(QStringLiteral("Value5")), -1);
    }

    // Two helper processes write 40 values each into one key at the same time. The test requires
    // that neither process's writes are lost, so the key must end with exactly 80 values.
    void twoProcessesWritingTheSameKeyKeepBothValues()
    {
        // The writer helper must be built next to this test binary; it exits 2 or 3 when its
        // arguments or key open fail.
        const QString writer = QCoreApplication::applicationDirPath() + QStringLiteral("/registry_writer");
        const int count = 40;
        QProcess first, second;
        first.start(writer, {QStringLiteral("First"), QString::number(count)});
        second.start(writer, {QStringLiteral("Second"), QString::number(count)});
        QVERIFY(first.waitForFinished(60000));
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);

        Registry reg;
        QVERIFY(reg.OpenKey(QStringLiteral("Software\\Brimvale\\Race"), false));
        for (int i = 0; i < count; ++i) {
            QCOMPARE(reg.ReadInteger(QStringLiteral("First%1").arg(i)), i);
            QCOMPARE(reg.ReadInteger(QStringLiteral("Second%1").arg(i)), i);
        }
        // Exactly 80 names means no duplicates and no leftover values.
        QCOMPARE(reg.GetValueNames().size(), 2 * count);
    }
};

// The moc include below is needed because a Q_OBJECT class is defined in this .cpp file.
BRIMVALE_CORE_TEST_MAIN(TestRegistry)
#include "tst_registry.moc"
