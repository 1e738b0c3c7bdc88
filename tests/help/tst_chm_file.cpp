// The help-file reader alone: what it delivers of a damaged file. It runs in
// every build, the sanitizers' among them, whose allocators hand out memory
// otherwise than glibc's.
#include "ChmFile.h"
#include "DamagedHelpFile.h"
#include "CoreTestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>

namespace {
using namespace DamagedHelpFile;

// The objects a viewer shows: the file's own records and folders left out.
QStringList shownObjects(const ChmFile &chm)
{
    QStringList paths = chm.Paths();
    paths.erase(std::remove_if(paths.begin(), paths.end(),
                               [](const QString &path) {
                                   return path.startsWith(QLatin1String("/#")) || path.startsWith(QLatin1String("::"))
                                       || path.endsWith(QLatin1Char('/'));
                               }),
                paths.end());
    return paths;
}
}

class TestChmFile : public QObject
{
    Q_OBJECT

private slots:
    // The reader's check rests on this: memory handed out while it reads is
    // filled with the byte it asks for, in this build's allocator too.
    void freshMemoryIsFilledInThisBuild() { QVERIFY(ChmFile::FreshMemoryIsFilled()); }

    // Damaged compressed data passes the structure check. Whatever the reader
    // then delivers is read from the file: two readers whose memory and
    // buffers are filled differently agree on every object that both call
    // whole. An object that cannot be read whole marks the file damaged, and
    // no later read of it succeeds.
    void damagedContentIsNeverDelivered_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("the built file") << Built() << false;
        QTest::newRow("compressed data zeroed") << WithDamagedContent(0x00) << true;
        QTest::newRow("compressed data all 0xFF") << WithDamagedContent(0xff) << true;
        // This one decompresses "successfully", partly from memory never written.
        QTest::newRow("20 bits flipped") << WithDamagedContent(-1, 20) << true;
        QTest::newRow("200 bits flipped") << WithDamagedContent(-1, 200) << true;
        QTest::newRow("garbled #SYSTEM") << WithGarbledSystem() << true;
    }
    void damagedContentIsNeverDelivered()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, damaged);
        QVERIFY(!content.isEmpty());
        QTemporaryDir dir;
        const QString file = WriteFile(dir, QStringLiteral("help.chm"), content);
        ChmFile whole, one(0x5a), two(0x3c);
        QVERIFY(whole.Open(HelpFile()));
        const QStringList paths = shownObjects(whole);
        QVERIFY(paths.contains(QStringLiteral("/index.htm")));
        const bool opened = one.Open(file);
        QCOMPARE(two.Open(file), opened);
        bool failed = !opened;
        if (!opened)
            QVERIFY(!one.Problem().isEmpty());
        for (int round = 0; round < 2 && opened; ++round) {
            for (const QString &path : paths) {
                QByteArray first, second, original;
                const bool readOne = one.ReadInto(path, &first, char(0x00));
                const bool readTwo = two.ReadInto(path, &second, char(0xff));
                QCOMPARE(readTwo, readOne);
                if (readOne) {
                    QVERIFY2(first == second, qPrintable(path));
                    QVERIFY2(!one.Damaged(), qPrintable(path));  // nothing is read once the file is damaged
                    if (!damaged) {
                        QVERIFY(whole.Read(path, &original));
                        QCOMPARE(first, original);
                    }
                } else {
                    failed = true;
                    QVERIFY2(first.isEmpty(), qPrintable(path));
                    QVERIFY(one.Damaged());
                    QVERIFY2(one.Problem().contains(QLatin1String("cannot be read whole"))
                                 || one.Problem().contains(QLatin1String("is corrupt")),
                             qPrintable(one.Problem()));
                }
            }
        }
        QCOMPARE(failed, damaged);
    }

    // Compressed data that decompresses "successfully" from parts of the
    // decompressor's memory that it never wrote (a file the fuzz target
    // found): the topic would show whatever that memory held before.
    void compressedDataThatReadsUnwrittenMemoryIsCorrupt()
    {
        ChmFile chm;
        const QString file = qEnvironmentVariable("BRIMVALE_SOURCE_DIR") + QStringLiteral("/tests/help/data/unwritten-window.chm");
        QVERIFY2(chm.Open(file), qPrintable(chm.Problem()));
        QByteArray topic;
        QVERIFY(!chm.Read(QStringLiteral("/index.htm"), &topic));
        QVERIFY(topic.isEmpty());
        QCOMPARE(chm.Problem(), QStringLiteral("the compressed data of the object \"/index.htm\" is corrupt"));
    }

    // Each compressed object is read by readers opened for it alone, on the
    // file that was opened first: a file put in its place afterwards (a
    // damaged one here) is not read.
    void readsKeepToTheFileOpened()
    {
        QTemporaryDir dir;
        const QString name = WriteFile(dir, QStringLiteral("help.chm"), Built());
        const QString other = WriteFile(dir, QStringLiteral("other.chm"), WithDamagedContent(0x00));
        QVERIFY(!name.isEmpty() && !other.isEmpty());
        ChmFile whole, chm;
        QVERIFY(whole.Open(HelpFile()));
        QVERIFY(chm.Open(name));
        QVERIFY(QFile::remove(name));
        QVERIFY(QFile::rename(other, name));
        for (const QString &path : shownObjects(whole)) {
            QByteArray read, original;
            QVERIFY2(chm.Read(path, &read), qPrintable(chm.Problem()));
            QVERIFY(whole.Read(path, &original));
            QCOMPARE(read, original);
        }
    }
};

BRIMVALE_CORE_TEST_MAIN(TestChmFile)
#include "tst_chm_file.moc"
