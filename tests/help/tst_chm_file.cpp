// The help-file reader alone: what it delivers of a damaged file. It runs in
// every build, the sanitizers' among them, whose allocators hand out memory
// otherwise than glibc's.
#include "ChmFile.h"
#include "CoreTestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>

namespace {
QString helpFile() { return QCoreApplication::applicationDirPath() + QStringLiteral("/Brimvale System.chm"); }

QByteArray builtHelpFile()
{
    QFile file(helpFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return QString();
    return f.fileName();
}

// Where in the help file its compressed section's data lies: that object is
// stored plainly, so its bytes are found in the file as they are.
std::pair<qsizetype, qsizetype> compressedContent(const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString name = writeFile(dir, QStringLiteral("whole.chm"), bytes);
    ChmFile chm;
    QByteArray content;
    if (name.isEmpty() || !chm.Open(name) || !chm.Read(QStringLiteral("::DataSpace/Storage/MSCompressed/Content"), &content)
        || content.isEmpty())
        return {-1, 0};
    return {bytes.indexOf(content), content.size()};
}

// The help file with its compressed data damaged: every byte set to fill, or,
// with fill -1, that many bits flipped at places of a fixed sequence.
QByteArray withDamagedContent(int fill, int flips = 0)
{
    QByteArray bytes = builtHelpFile();
    const auto [at, length] = compressedContent(bytes);
    if (at < 0)
        return QByteArray();
    if (fill >= 0) {
        std::fill(bytes.begin() + at, bytes.begin() + at + length, char(fill));
        return bytes;
    }
    quint32 state = 20261214;
    for (int i = 0; i < flips; ++i) {
        state = state * 1664525u + 1013904223u;
        const qsizetype bit = qsizetype(state % quint32(length * 8));
        bytes[at + bit / 8] = char(bytes[at + bit / 8] ^ (1 << (bit % 8)));
    }
    return bytes;
}

// The help file with its "#SYSTEM" records garbled: the title record (code 3,
// a length, the text) made to run past the block's end.
QByteArray withGarbledSystem()
{
    QByteArray bytes = builtHelpFile();
    const qsizetype at = bytes.indexOf("Brimvale License Manager Help");
    if (at < 4 || qFromLittleEndian<quint16>(bytes.constData() + at - 4) != 3)
        return QByteArray();
    qToLittleEndian<quint16>(0x7000, bytes.data() + at - 2);
    return bytes;
}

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
        QTest::newRow("the built file") << builtHelpFile() << false;
        QTest::newRow("compressed data zeroed") << withDamagedContent(0x00) << true;
        QTest::newRow("compressed data all 0xFF") << withDamagedContent(0xff) << true;
        // This one decompresses "successfully", partly from memory never written.
        QTest::newRow("20 bits flipped") << withDamagedContent(-1, 20) << true;
        QTest::newRow("200 bits flipped") << withDamagedContent(-1, 200) << true;
        QTest::newRow("garbled #SYSTEM") << withGarbledSystem() << true;
    }
    void damagedContentIsNeverDelivered()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, damaged);
        QVERIFY(!content.isEmpty());
        QTemporaryDir dir;
        const QString file = writeFile(dir, QStringLiteral("help.chm"), content);
        ChmFile whole, one(0x5a), two(0x3c);
        QVERIFY(whole.Open(helpFile()));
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
        const QString name = writeFile(dir, QStringLiteral("help.chm"), builtHelpFile());
        const QString other = writeFile(dir, QStringLiteral("other.chm"), withDamagedContent(0x00));
        QVERIFY(!name.isEmpty() && !other.isEmpty());
        ChmFile whole, chm;
        QVERIFY(whole.Open(helpFile()));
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
