// Opens arbitrary bytes as a help file, as the help viewer does, and reads
// everything the viewer may read: the system information, the contents, the
// context map and every object. What gets past the structure check reaches
// chmlib, so this runs chmlib on damaged files too.
//
// Every object is read twice, by two readers of the same bytes, into buffers
// filled beforehand with different markers: an object delivered as read
// whole must come out the same both times, or some of its bytes were never
// written by the reader. That is a finding (the program aborts).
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
    const QString name = scratchFile();
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    ChmFile one, two;
    if (one.Open(name) && two.Open(name)) {
        readBoth(one, two, ChmFormat::TopicPath(one.System().DefaultTopic));
        readTopics(one, two, one.Contents(), 0);
        for (auto it = one.ContextMap().begin(); it != one.ContextMap().end(); ++it)
            one.TopicForContext(it.key());
        for (const QString &path : one.Paths())
            readBoth(one, two, path);
    }
    return 0;
}
