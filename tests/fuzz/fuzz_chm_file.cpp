// Opens arbitrary bytes as a help file, as the help viewer does, and reads
// everything the viewer may read: the system information, the contents, the
// context map and every object. What gets past the structure check reaches
// chmlib, so this runs chmlib on damaged files too.
//
// Every object is read by two readers of the same bytes, whose fresh memory
// is filled with different bytes while they decompress, into buffers filled
// with different markers beforehand: an object that both deliver as read
// whole must come out the same from both, or some of its bytes were not read
// from the file (memory that the decompressor never wrote, or what an earlier
// read left in it). That is a finding (the program aborts), as is a process
// whose allocator cannot be made to fill fresh memory: without that, this
// check would depend on what the memory happened to hold.
#include "ChmFile.h"

#include <QFile>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>

namespace {
// The input goes to a file in memory: chmlib opens files by name only.
QString scratchFile()
{
    static const int fd = memfd_create("fuzz_chm_file", 0);
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

// Reads path with both readers and checks that what each delivered agrees.
void readBoth(const ChmFile &one, const ChmFile &two, const QString &path)
{
    QByteArray first, second;
    const bool readOne = one.ReadInto(path, &first, char(0x00));
    const bool readTwo = two.ReadInto(path, &second, char(0xff));
    if (readOne && readTwo && first != second) {
        std::fprintf(stderr, "the object %s was delivered with bytes not read from the file\n", qPrintable(path));
        std::abort();
    }
}

void readTopics(const ChmFile &one, const ChmFile &two, const QList<ChmFormat::ContentsNode> &nodes, int depth)
{
    for (const ChmFormat::ContentsNode &node : nodes) {
        if (!node.Local.isEmpty())
            readBoth(one, two, ChmFormat::TopicPath(node.Local));
        if (depth < 64)
            readTopics(one, two, node.Children, depth + 1);
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool filled = ChmFile::FreshMemoryIsFilled();
    if (!filled) {
        std::fprintf(stderr, "this process's allocator does not fill fresh memory as asked\n");
        std::abort();
    }
    const QString name = scratchFile();
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    // Four different fills: each reader checks its reads with the fill's
    // complement.
    ChmFile one(0x5a), two(0x3c);
    if (one.Open(name) && two.Open(name)) {
        // The first reader reads the contents and the context map's topics,
        // the second does not: what one read leaves behind must not change
        // what the next delivers.
        readBoth(one, two, ChmFormat::TopicPath(one.System().DefaultTopic));
        readTopics(one, two, one.Contents(), 0);
        for (auto it = one.ContextMap().begin(); it != one.ContextMap().end(); ++it) {
            const QString topic = one.TopicForContext(it.key());
            QByteArray bytes;
            if (!topic.isEmpty())
                one.Read(topic, &bytes);
        }
        for (const QString &path : one.Paths())
            readBoth(one, two, path);
    }
    return 0;
}
