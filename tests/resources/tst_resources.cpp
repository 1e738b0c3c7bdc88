/*
 * Checks the program's embedded resources and the code that reads them. It covers pop-up help
 * strings by number, bitmaps by name, and the .res stream parser fed hand-built broken input. It
 * also checks version entries read from the built program through TVersionInfo, and the About box
 * that shows them. A failed version read must report the expected system error text and set the
 * result to "<undetermined>". A TVersionInfo object reads the file again on every call, so it sees
 * a file replaced behind its back.
 */
#include "AboutDlg.h"
#include "ErrorText.h"
#include "ModalResponder.h"
#include "ResFormat.h"
#include "Resources.h"
#include "Controls.h"
#include "TestMain.h"
#include "VersionInfo.h"
#include "ui_AboutDlg.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

namespace {
// Path of the built program, found through an environment variable holding the build directory.
QString exePath() { return qEnvironmentVariable("BRIMVALE_BUILD_DIR") + QStringLiteral("/brimvale_license_manager"); }

// One .res entry with a numeric type and name.
QByteArray resEntry(quint16 type, quint16 name, const QByteArray &data)
{
    // Fixed 32-byte .res header: data size at 0, header size at 4, type and name each as 0xFFFF
    // plus a 16-bit number at 8 and 12, the last 16 bytes zero; data follows, padded to 4 bytes,
    // e.g. 5 data bytes give 37, padded to 40.
    QByteArray e(32, '\0');
    qToLittleEndian<quint32>(quint32(data.size()), e.data());
    qToLittleEndian<quint32>(32, e.data() + 4);
    qToLittleEndian<quint16>(0xffff, e.data() + 8);
    qToLittleEndian<quint16>(type, e.data() + 10);
    qToLittleEndian<quint16>(0xffff, e.data() + 12);
    qToLittleEndian<quint16>(name, e.data() + 14);
    e += data;
    while (e.size() % 4)
        e += '\0';
    return e;
}
}

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    // Ids with no string, and a negative id, must give an empty string rather than fail.
    void popUpTexts_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::newRow("1701") << 1701 << "Help Button.\nClick this button to get help.\nThe help topic that will be displayed is for the active page in your project.";
        QTest::newRow("1702") << 1702 << "New Button.\nClick this button to create a new License Project.\nA new project will be created.";
        QTest::newRow("1704") << 1704 << "Save Button.\nClick this button to save your changes to the project.\nThis button is only enabled once you have made changes to the project.";
        QTest::newRow("1707") << 1707 << "Options Button.\nClick this button to open the options dialog that allow to configure the Brimvale License Manager.";
        QTest::newRow("1709") << 1709 << "Serial Number Field.\nThis field is optional and used only for your reference.\nEnter the (next) serial number issued for this product.";
        QTest::newRow("1710") << 1710 << "User Details Fields.\nThese fields are optional and used only for your reference.\nEnter the user details for this particular license if they are known.";
        QTest::newRow("1734") << 1734 << "Start-Up Options.\nThese options control how the Brimvale License Manager will start up.";
        QTest::newRow("1735") << 1735 << "Back-Up Options.\nYou may elect to make back up copies of your license projects.\nBack-up copies will be saved in the same directory as the original with the Back-Up File Extension specified.";
        QTest::newRow("1736") << 1736 << "Save Options.\nYou may choose to disable the save prompt when you shut down Brimvale License Manager before saving a changed license.";
        QTest::newRow("missing 1700") << 1700 << "";
        QTest::newRow("missing 1705") << 1705 << "";
        QTest::newRow("missing 42") << 42 << "";
        QTest::newRow("negative") << -1 << "";
    }
    void popUpTexts()
    {
        QFETCH(int, id);
        QFETCH(QString, text);
        QCOMPARE(Resources::LoadString(id), text);
    }

    // The wording of strings 1703 and 1708 is checked by content only; lines are split on bare
    // newlines, and no carriage return may remain.
    void ownWordingKeepsTheGivenContent()
    {
        const QStringList open = Resources::LoadString(1703).split(QLatin1Char('\n'));
        QVERIFY(open.size() >= 2);
        QVERIFY(open[0].contains(QLatin1String("Open")) && open[0].endsWith(QLatin1Char('.')));
        QVERIFY(open.join(QLatin1Char(' ')).contains(QLatin1String("\".lpj\"")));
        const QStringList host = Resources::LoadString(1708).split(QLatin1Char('\n'));
        QVERIFY(host[0].contains(QLatin1String("Host Product")) && host[0].contains(QLatin1String("Description")));
        QVERIFY(host.join(QLatin1Char(' ')).contains(QLatin1String("optional but recommended")));
        QVERIFY(host.join(QLatin1Char(' ')).contains(QLatin1String("reference")));
        QVERIFY(!Resources::LoadString(1703).contains(QLatin1Char('\r')));
    }

    void bitmaps()
    {
        const QImage tip = Resources::LoadBitmap(QStringLiteral("TIPBMP"));
        // The tip bitmap is 30 by 40 with a palette of at most 16 colours; its bottom-left pixel
        // is red, and the counts below demand large yellow and cyan areas without fixing the exact
        // picture.
        QCOMPARE(tip.size(), QSize(30, 40));
        QVERIFY(tip.colorCount() > 0 && tip.colorCount() <= 16);
        QCOMPARE(tip.pixelColor(0, 39), QColor(255, 0, 0));
        int yellow = 0, cyan = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 30; ++x) {
                yellow += tip.pixelColor(x, y) == QColor(255, 255, 0);
                cyan += tip.pixelColor(x, y) == QColor(0, 255, 255);
            }
        QVERIFY(yellow > 100 && cyan > 50);
        QCOMPARE(Resources::LoadBitmap(QStringLiteral("tkeltipdlg")).size(), QSize(24, 24));
        QVERIFY(Resources::LoadBitmap(QStringLiteral("NOSUCH")).isNull());
    }

    void malformedStreamsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("stream");
        // A valid stream of 96 bytes: an empty leading entry of 32 bytes, then a type-6 entry
        // whose 32-byte header starts at offset 32, followed by 32 zero data bytes. Each row below
        // spoils this stream in one way.
        const QByteArray good = resEntry(0, 0, {}) + resEntry(6, 1, QByteArray(32, '\0'));
        // Dropping 40 bytes leaves 56: the second header is cut off after 24 of its 32 bytes.
        QTest::newRow("truncated header") << good.left(good.size() - 40);
        QByteArray pastEnd = good;
        // Offset 32 is the second entry's data size; 4096 bytes reach far beyond the 96 available.
        qToLittleEndian<quint32>(4096, pastEnd.data() + 32);
        QTest::newRow("data size past the end") << pastEnd;
        QByteArray shortHeader = good;
        // Offset 36 is the second entry's header size; 8 is smaller than the fixed fields it must
        // hold.
        qToLittleEndian<quint32>(8, shortHeader.data() + 36);
        QTest::newRow("header too short") << shortHeader;
        QByteArray hugeHeader = good;
        // A header size near 2^32: any end offset computed from it in 32 bits would wrap around.
        qToLittleEndian<quint32>(0xfffffff0u, hugeHeader.data() + 36);
        QTest::newRow("header past the end") << hugeHeader;
        // The second entry declares no data and a 64-byte header, but its type field is not
        // 0xFFFF, so it reads as a name string; the 56 'A' bytes fill the header without a zero
        // terminator.
        QByteArray unterminated = resEntry(0, 0, {}) + QByteArray("\x00\x00\x00\x00\x40\x00\x00\x00", 8)
                                  + QByteArray(56, 'A');
        QTest::newRow("unterminated name") << unterminated;
        // One stray byte after a valid stream is too short to be another entry.
        QTest::newRow("ragged tail") << good + QByteArray("\x01", 1);
    }
    void malformedStreamsAreRefused()
    {
        QFETCH(QByteArray, stream);
        QVector<ResEntry> entries;
        QVERIFY(!ParseResStream(stream, &entries));
        // Detached copies: a read past the end would show under a memory checker.
        QVERIFY(StringFromTable(entries, 0).isEmpty());
    }

    void stringTableBlockThatLiesIsNotReadPast()
    {
        // The block ends after that one character, so the lookup must return a null string rather
        // than follow the length prefix.
        QByteArray block(4, '\0');
        qToLittleEndian<quint16>(500, block.data());  // claims 500 characters, has 1
        QVector<ResEntry> entries;
        QVERIFY(ParseResStream(resEntry(0, 0, {}) + resEntry(6, 1, block), &entries));
        QCOMPARE(StringFromTable(entries, 0), QString());
    }

    // Entries the program does not set come back empty, not as "<undetermined>"; that marker is
    // kept for read failures.
    void versionOfTheBuiltProgram_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("value");
        QTest::newRow("CompanyName") << "CompanyName" << "Brimvale";
        QTest::newRow("FileVersion") << "FileVersion" << "1.6.7.3";
        QTest::newRow("ProductName") << "ProductName" << "Brimvale License Manager";
        QTest::newRow("ProductVersion") << "ProductVersion" << "1.0.0.0";
        QTest::newRow("InternalName") << "InternalName" << "";
        QTest::newRow("OriginalFilename") << "OriginalFilename" << "";
        QTest::newRow("Comments") << "Comments" << "";
    }
    void versionOfTheBuiltProgram()
    {
        QFETCH(QString, entry);
        QFETCH(QString, value);
        QString info;
        TVersionInfo::GetVersionInfo(exePath(), entry, info);
        QCOMPARE(info, value);
    }

    // Each of the eight getters reads its entry from FileName; only the fixed values are compared
    // exactly.
    void theEightProperties()
    {
        TVersionInfo v;
        v.FileName = exePath();
        QCOMPARE(v.GetCompanyName(), QStringLiteral("Brimvale"));
        QVERIFY(v.GetFileDescription().contains(QLatin1String("support")));
        QCOMPARE(v.GetFileVersion(), QStringLiteral("1.6.7.3"));
        QCOMPARE(v.GetInternalName(), QString());
        QVERIFY(v.GetLegalCopyright().startsWith(QString::fromUtf8("Copyright © ")));
        QCOMPARE(v.GetOriginalFilename(), QString());
        QCOMPARE(v.GetProductName(), QStringLiteral("Brimvale License Manager"));
        QCOMPARE(v.GetProductVersion(), QStringLiteral("1.0.0.0"));
    }

    void failuresLeaveUndetermined_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("message");
        const QString noFile = QStringLiteral("System Error.  Code: 2.\r\nNo such file or directory");
        const QString noVersion = QStringLiteral("System Error.  Code: 1813.\r\nThe file has no version information.");
        // %TEXT% and %EXE% are placeholders that the test turns into a temporary text file and the
        // built program, since those paths are only known at run time.
        QTest::newRow("empty name") << "" << "FileVersion" << noFile;
        QTest::newRow("missing file") << "/no/such/program" << "FileVersion" << noFile;
        QTest::newRow("text file") << "%TEXT%" << "FileVersion" << noVersion;
        QTest::newRow("ELF without resources") << "/bin/sh" << "FileVersion" << noVersion;
        QTest::newRow("entry not there") << "%EXE%" << "LegalTrademark" << "System Error.  Code: 1814.\r\nThe version information has no such entry.";
    }
    void failuresLeaveUndetermined()
    {
        QFETCH(QString, file);
        QFETCH(QString, entry);
        QFETCH(QString, message);
        QTemporaryDir dir;
        if (file == QLatin1String("%TEXT%")) {
            file = dir.filePath(QStringLiteral("notes.txt"));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("just some text\n");
        }
        if (file == QLatin1String("%EXE%"))
            file = exePath();
        // Preset so that the check below proves the failing call overwrote it with
        // "<undetermined>".
        QString info = QStringLiteral("before");
        // The message is the text reported while the call runs: the system error code, a CRLF,
        // then its description.
        QCOMPARE(ErrorText([&] { TVersionInfo::GetVersionInfo(file, entry, info); }), message);
        QCOMPARE(info, QStringLiteral("<undetermined>"));
    }

    void everyReadRereadsTheFile()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("program"));
        QVERIFY(QFile::copy(exePath(), copy));
        TVersionInfo v;
        v.FileName = copy;
        QCOMPARE(v.GetFileVersion(), QStringLiteral("1.6.7.3"));

        QFile original(exePath());
        QVERIFY(original.open(QIODevice::ReadOnly));
        QByteArray bytes = original.readAll();
        const QByteArray from = QByteArray::fromRawData(reinterpret_cast<const char *>(u"1.6.7.3"), 14);
        const QByteArray to = QByteArray::fromRawData(reinterpret_cast<const char *>(u"2.0.0.1"), 14);
        QVERIFY(bytes.contains(from));
        bytes.replace(from, to);
        QVERIFY(QFile::remove(copy));
        QFile replaced(copy);
        QVERIFY(replaced.open(QIODevice::WriteOnly));
        replaced.write(bytes);
        replaced.close();
        QCOMPARE(v.GetFileVersion(), QStringLiteral("2.0.0.1"));
    }

    void aboutBox()
    {
        TFormAbout about;
        about.ensurePolished();
        QCOMPARE(Control<QLabel>(about, "Label1")->text(), QStringLiteral("Brimvale License Manager"));
        QVERIFY(Control<QLabel>(about, "Label1")->font().bold());
        QCOMPARE(Control<QLabel>(about, "Label1")->font().pixelSize(), 16);
        // Before the dialog is shown, the version label holds its design-time text; it is filled
        // in only when the box opens.
        QCOMPARE(Control<QLabel>(about, "LabelVersion")->text(), QStringLiteral("LabelVersion"));
        QVERIFY(Control<QPushButton>(about, "BitBtn1")->isDefault());
        QVERIFY(Control<QLabel>(about, "LabelComments")->wordWrap());
        QCOMPARE(Control<QLabel>(about, "LabelComments")->size(), QSize(393, 33));

        // This test program carries the same resources as the real one.
        ModalResponder responder;
        QString shownVersion, shownTitle;
        QSize shownSize;
        responder.Then([&](QWidget *w) {
            shownTitle = w->windowTitle();
            shownSize = w->size();
            shownVersion = Control<QLabel>(about, "LabelVersion")->text();
            // BitBtn1 may already have closed the box; reject only if it is still visible, so the
            // exec below returns either way.
            Control<QPushButton>(about, "BitBtn1")->click();
            if (w->isVisible())
                qobject_cast<QDialog *>(w)->reject();
        });
        about.exec();
        QCOMPARE(shownVersion, QStringLiteral("Version: 1.6.7.3"));
        QCOMPARE(shownTitle, QStringLiteral("About Brimvale License Manager"));
        QCOMPARE(shownSize, QSize(438, 216));
        QVERIFY(Control<QLabel>(about, "LabelCopyright")->text().startsWith(QLatin1String("Copyright")));
        QVERIFY(Control<QLabel>(about, "LabelComments")->text().contains(QLatin1String("support")));
        // The version label must be at least as wide as its text needs, so the version is not
        // clipped.
        QVERIFY(Control<QLabel>(about, "LabelVersion")->width() >= Control<QLabel>(about, "LabelVersion")->sizeHint().width());
    }
};

BRIMVALE_TEST_MAIN(TestResources)
#include "tst_resources.moc"
