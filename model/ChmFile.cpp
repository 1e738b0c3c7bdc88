#include "ChmFile.h"

#include <QFile>

#include <chm_lib.h>
#include <malloc.h>

namespace {
// Larger objects are not topics or pictures of ours; refusing them keeps a
// damaged file from asking for gigabytes.
constexpr LONGUINT64 kMaxObjectSize = 64u << 20;

// chmlib decompresses into buffers that it allocates without clearing them,
// and a damaged stream can refer to parts of them that it never wrote: those
// bytes would be whatever the memory held before. So compressed objects are
// read by two readers of the same file, each with its fresh memory filled
// with a different byte (glibc's M_PERTURB), and are good only when both
// agree: a byte that does not come from the file differs between them.
// (The sanitizers' allocator ignores M_PERTURB: there the check is weaker.)
constexpr int kFirstFill = 0x5a, kSecondFill = 0xa5;

void fillFreshMemory(int fill) { mallopt(M_PERTURB, fill); }

LONGINT64 retrieve(chmFile *file, const QString &path, unsigned char *buffer, LONGINT64 length, int fill,
                   chmUnitInfo *info)
{
    if (chm_resolve_object(file, path.toUtf8().constData(), info) != CHM_RESOLVE_SUCCESS || LONGINT64(info->length) != length)
        return -1;
    fillFreshMemory(fill);
    const LONGINT64 got = chm_retrieve_object(file, info, buffer, 0, length);
    fillFreshMemory(0);
    return got;
}

int collectPath(chmFile *, chmUnitInfo *info, void *context)
{
    static_cast<QStringList *>(context)->append(QString::fromUtf8(info->path));
    return CHM_ENUMERATOR_CONTINUE;
}
}

ChmFile::~ChmFile() { close(); }

void ChmFile::close() const
{
    if (m_file)
        chm_close(m_file);
    if (m_second)
        chm_close(m_second);
    m_file = m_second = nullptr;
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
    file.close();
    if (!m_problem.isEmpty())
        return false;
    // What chmlib allocates when it opens the file is filled too.
    fillFreshMemory(kFirstFill);
    m_file = chm_open(QFile::encodeName(fileName).constData());
    fillFreshMemory(kSecondFill);
    m_second = m_file ? chm_open(QFile::encodeName(fileName).constData()) : nullptr;
    fillFreshMemory(0);
    if (!m_file || !m_second) {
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
    // chmlib caches a block whose decompression failed under that block's
    // number: a later read would deliver whatever its buffer held.
    close();
}

bool ChmFile::Read(const QString &path, QByteArray *data) const
{
    // Bytes that the reader did not deliver would show as this marker, never
    // as memory that held something else.
    return ReadInto(path, data, '\0');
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
    // chmlib stops at the first block that it cannot read or decompress and
    // answers with what it delivered up to there.
    chmUnitInfo first;
    const LONGINT64 length = LONGINT64(info.length);
    const LONGINT64 got = retrieve(m_file, path, reinterpret_cast<unsigned char *>(data->data()), length, kFirstFill, &first);
    if (got != length) {
        data->clear();
        markDamaged(QStringLiteral("the object \"%1\" cannot be read whole (%2 of %3 bytes)")
                        .arg(path)
                        .arg(qMax<LONGINT64>(got, 0))
                        .arg(quint64(info.length)));
        return false;
    }
    if (info.space == CHM_COMPRESSED) {
        QByteArray second(data->size(), char(~fill));
        chmUnitInfo other;
        if (retrieve(m_second, path, reinterpret_cast<unsigned char *>(second.data()), length, kSecondFill, &other) != length
            || second != *data) {
            data->clear();
            markDamaged(QStringLiteral("the compressed data of the object \"%1\" is corrupt").arg(path));
            return false;
        }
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
