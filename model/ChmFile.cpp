#include "ChmFile.h"

#include <QFile>

#include <chm_lib.h>

namespace {
// Larger objects are not topics or pictures of ours; refusing them keeps a
// damaged file from asking for gigabytes.
constexpr LONGUINT64 kMaxObjectSize = 64u << 20;

int collectPath(chmFile *, chmUnitInfo *info, void *context)
{
    static_cast<QStringList *>(context)->append(QString::fromUtf8(info->path));
    return CHM_ENUMERATOR_CONTINUE;
}
}

ChmFile::~ChmFile()
{
    if (m_file)
        chm_close(m_file);
}

bool ChmFile::Open(const QString &fileName)
{
    if (m_file) {
        chm_close(m_file);
        m_file = nullptr;
    }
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
    m_file = chm_open(QFile::encodeName(fileName).constData());
    if (!m_file) {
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
    if (m_file) {
        chm_close(m_file);
        m_file = nullptr;
    }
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
    const LONGINT64 got = chm_retrieve_object(m_file, &info, reinterpret_cast<unsigned char *>(data->data()), 0,
                                              LONGINT64(info.length));
    if (got != LONGINT64(info.length)) {
        data->clear();
        markDamaged(QStringLiteral("the object \"%1\" cannot be read whole (%2 of %3 bytes)")
                        .arg(path)
                        .arg(qMax<LONGINT64>(got, 0))
                        .arg(quint64(info.length)));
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
