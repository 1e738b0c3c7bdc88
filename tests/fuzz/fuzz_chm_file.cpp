// Opens arbitrary bytes as a help file, as the help viewer does, and reads
// everything the viewer may read: the system information, the contents, the
// context map and every object. What gets past the structure check reaches
// chmlib, so this runs chmlib on damaged files too.
#include "ChmFile.h"

#include <QFile>
#include <cstdint>
#include <sys/mman.h>

namespace {
// The input goes to a file in memory: chmlib opens files by name only.
QString scratchFile()
{
    static const int fd = memfd_create("fuzz_chm_file", 0);
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

void readTopics(const ChmFile &chm, const QList<ChmFormat::ContentsNode> &nodes, int depth)
{
    QByteArray data;
    for (const ChmFormat::ContentsNode &node : nodes) {
        if (!node.Local.isEmpty())
            chm.Read(ChmFormat::TopicPath(node.Local), &data);
        if (depth < 64)
            readTopics(chm, node.Children, depth + 1);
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

    ChmFile chm;
    if (chm.Open(name)) {
        QByteArray bytes;
        chm.Read(ChmFormat::TopicPath(chm.System().DefaultTopic), &bytes);
        readTopics(chm, chm.Contents(), 0);
        for (auto it = chm.ContextMap().begin(); it != chm.ContextMap().end(); ++it)
            chm.TopicForContext(it.key());
        for (const QString &path : chm.Paths())
            chm.Read(path, &bytes);
    }
    return 0;
}
