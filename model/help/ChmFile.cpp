#include "ChmFile.h"

#include <QFile>

#include <algorithm>
#include <chm_lib.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

// Installed by the sanitizers' allocators (AddressSanitizer's among them),
// absent otherwise: they ignore glibc's settings, and call these hooks with
// each block that they hand out.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, size_t),
                                                          void (*freeHook)(const volatile void *)) __attribute__((weak));

namespace {
// Larger objects are not topics or pictures of ours; refusing them keeps a
// damaged file from asking for gigabytes.
constexpr LONGUINT64 kMaxObjectSize = 64u << 20;

// chmlib decompresses into buffers that it allocates without clearing them
// (its decompressor's window, its block cache, the compressed input), and a
// damaged stream can refer to parts of them that it never wrote: those bytes
// would be whatever the memory held before, or what an earlier read left
// there. So a compressed object is read twice, each time by a reader opened
// just for it, with all the memory that it allocates filled with a different
// byte, and it is good only when both reads agree: then no byte of it depends
// on anything but the file.
thread_local int tFill = -1;

void fillBlock(const volatile void *block, size_t size)
{
    if (tFill >= 0 && block)
        std::memset(const_cast<void *>(block), tFill, size);
}
void ignoreFree(const volatile void *) {}

class FreshMemoryFill
{
public:
    explicit FreshMemoryFill(unsigned char byte)
    {
        static const bool hooked = __sanitizer_install_malloc_and_free_hooks
                                   && __sanitizer_install_malloc_and_free_hooks(fillBlock, ignoreFree) != 0;
        Q_UNUSED(hooked);
        tFill = byte;
        // glibc fills a block it hands out with the low byte of this value
        // xor 0xff; the bit above keeps the setting on for a fill of 0xff.
        mallopt(M_PERTURB, 0x100 | (byte ^ 0xff));
    }
    ~FreshMemoryFill()
    {
        mallopt(M_PERTURB, 0);
        tFill = -1;
    }
    FreshMemoryFill(const FreshMemoryFill &) = delete;
    FreshMemoryFill &operator=(const FreshMemoryFill &) = delete;
};

// Reads the compressed object at path with a reader of its own, opened on the
// file as it was opened first, while fresh memory is filled with fill.
LONGINT64 retrieveAlone(int descriptor, const QByteArray &path, unsigned char *buffer, LONGINT64 length,
                        unsigned char fill)
{
    FreshMemoryFill filled(fill);
    chmFile *file = chm_open(QByteArray("/proc/self/fd/" + QByteArray::number(descriptor)).constData());
    if (!file)
        return -1;
    chmUnitInfo info;
    LONGINT64 got = -1;
    if (chm_resolve_object(file, path.constData(), &info) == CHM_RESOLVE_SUCCESS && info.space == CHM_COMPRESSED
        && LONGINT64(info.length) == length)
        got = chm_retrieve_object(file, &info, buffer, 0, length);
    chm_close(file);
    return got;
}

int collectPath(chmFile *, chmUnitInfo *info, void *context)
{
    static_cast<QStringList *>(context)->append(QString::fromUtf8(info->path));
    return CHM_ENUMERATOR_CONTINUE;
}
}

bool ChmFile::FreshMemoryIsFilled()
{
    static const bool filled = [] {
        // Called through a pointer that the compiler cannot see through, so
        // that it keeps the blocks and what they hold as they come.
        void *(*volatile allocate)(size_t) = std::malloc;
        // glibc hands out small blocks (up to about 1 KB) from a cache of its
        // own without filling them; the decompressor's buffers (its window,
        // its input and its block cache) are all far larger.
        for (const size_t size : {size_t(2048), size_t(70000), size_t(3) << 20}) {
            for (const unsigned char byte : {0x00, 0x5a, 0xff}) {
                unsigned char *block;
                {
                    FreshMemoryFill filled(byte);
                    block = static_cast<unsigned char *>(allocate(size));
                }
                const bool good = block && std::all_of(block, block + size, [byte](unsigned char b) { return b == byte; });
                std::free(block);
                if (!good)
                    return false;
            }
        }
        return true;
    }();
    return filled;
}

ChmFile::~ChmFile() { close(); }

void ChmFile::close() const
{
    if (m_file)
        chm_close(m_file);
    m_file = nullptr;
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

bool ChmFile::Open(const QString &fileName)
{
    close();
    m_system = ChmFormat::SystemInfo();
    m_contextMap.clear();
    m_damaged = false;
    // chmlib trusts the numbers in the file; the ones that it sizes memory
    // and divides by are checked first.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_problem = file.errorString();
        return false;
    }
    m_problem = ChmFormat::CheckStructure(&file);
    if (!m_problem.isEmpty())
        return false;
    // Every reader from now on opens the file that was checked, whatever
    // takes its name later.
    m_descriptor = fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
    file.close();
    m_file = m_descriptor >= 0 ? chm_open(QByteArray("/proc/self/fd/" + QByteArray::number(m_descriptor)).constData()) : nullptr;
    if (!m_file) {
        close();
        m_problem = QStringLiteral("not a compiled help file");
        return false;
    }
    // The file's own descriptions must be read whole too: a garbled
    // "#SYSTEM" is a damaged file, not one without a default topic.
    QByteArray bytes;
    if (Read(QStringLiteral("/#SYSTEM"), &bytes)) {
        m_system = ChmFormat::ParseSystem(bytes);
        if (!m_system.Whole)
            markDamaged(QStringLiteral("its system information (\"/#SYSTEM\") is garbled"));
    }
    QByteArray ivb, strings;
    if (Read(QStringLiteral("/#IVB"), &ivb) && Read(QStringLiteral("/#STRINGS"), &strings))
        m_contextMap = ChmFormat::ParseContextMap(ivb, strings);
    return !m_damaged;
}

void ChmFile::markDamaged(const QString &problem) const
{
    m_damaged = true;
    m_problem = problem;
    // Nothing more is read from a file that is known to be damaged.
    close();
}

bool ChmFile::Read(const QString &path, QByteArray *data) const
{
    // Bytes that the reader did not deliver would show as this marker, never
    // as memory that held something else.
    return ReadInto(path, data, '\0');
}

namespace {
QString shortRead(const QString &path, LONGINT64 got, LONGINT64 length)
{
    return QStringLiteral("the object \"%1\" cannot be read whole (%2 of %3 bytes)")
        .arg(path)
        .arg(qMax<LONGINT64>(got, 0))
        .arg(length);
}
}

bool ChmFile::ReadInto(const QString &path, QByteArray *data, char fill) const
{
    if (!m_file)
        return false;
    chmUnitInfo info;
    if (chm_resolve_object(m_file, path.toUtf8().constData(), &info) != CHM_RESOLVE_SUCCESS)
        return false;
    if (info.length > kMaxObjectSize) {
        markDamaged(QStringLiteral("the object \"%1\" claims %2 bytes").arg(path).arg(quint64(info.length)));
        return false;
    }
    data->fill(fill, qsizetype(info.length));
    if (info.length == 0)
        return true;
    if (info.space == CHM_COMPRESSED)
        return readCompressed(path, data, fill);
    // Stored plainly: read straight from the file into the buffer, which the
    // answer says how far.
    const LONGINT64 length = LONGINT64(info.length);
    const LONGINT64 got = chm_retrieve_object(m_file, &info, reinterpret_cast<unsigned char *>(data->data()), 0, length);
    if (got != length) {
        data->clear();
        markDamaged(shortRead(path, got, length));
        return false;
    }
    return true;
}

bool ChmFile::readCompressed(const QString &path, QByteArray *data, char fill) const
{
    const QByteArray name = path.toUtf8();
    const LONGINT64 length = LONGINT64(data->size());
    // chmlib stops at the first block that it cannot read or decompress and
    // answers with what it delivered up to there.
    const LONGINT64 got = retrieveAlone(m_descriptor, name, reinterpret_cast<unsigned char *>(data->data()), length, m_fill);
    if (got != length) {
        data->clear();
        markDamaged(shortRead(path, got, length));
        return false;
    }
    QByteArray second(data->size(), char(~fill));
    if (retrieveAlone(m_descriptor, name, reinterpret_cast<unsigned char *>(second.data()), length, ~m_fill) != length
        || second != *data) {
        data->clear();
        markDamaged(QStringLiteral("the compressed data of the object \"%1\" is corrupt").arg(path));
        return false;
    }
    return true;
}

bool ChmFile::Exists(const QString &path) const
{
    chmUnitInfo info;
    return m_file && chm_resolve_object(m_file, path.toUtf8().constData(), &info) == CHM_RESOLVE_SUCCESS;
}

QStringList ChmFile::Paths() const
{
    QStringList paths;
    if (m_file)
        chm_enumerate(m_file, CHM_ENUMERATE_ALL, collectPath, &paths);
    return paths;
}

QList<ChmFormat::ContentsNode> ChmFile::Contents() const
{
    QByteArray hhc;
    if (m_system.ContentsFile.isEmpty() || !Read(ChmFormat::TopicPath(m_system.ContentsFile), &hhc))
        return {};
    return ChmFormat::ParseContents(hhc);
}

QString ChmFile::TopicForContext(quint32 id) const
{
    const QString stored = m_contextMap.value(id);
    if (stored.isEmpty())
        return QString();
    const QString path = ChmFormat::TopicPath(stored);
    return Exists(path) ? path : QString();
}
