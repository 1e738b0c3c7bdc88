/*
 * Wraps chmlib's handle. Open closes any earlier file, then reads the #SYSTEM record and the
 * context map once and keeps them. Contents and TopicForContext work from those kept results and
 * use Read for the objects they name. A file lacking either record still opens.
 */
#include "ChmFile.h"

#include <QFile>

#include <chm_lib.h>

namespace {
// Larger objects are not topics or pictures of ours; refusing them keeps a
// damaged file from asking for gigabytes.
constexpr LONGUINT64 kMaxObjectSize = 64u << 20;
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
    m_fileName = fileName;
    m_file = chm_open(QFile::encodeName(fileName).constData());
    if (!m_file)
        return false;
    QByteArray bytes;
    if (Read(QStringLiteral("/#SYSTEM"), &bytes))
        m_system = ChmFormat::ParseSystem(bytes);
    QByteArray ivb, strings;
    if (Read(QStringLiteral("/#IVB"), &ivb) && Read(QStringLiteral("/#STRINGS"), &strings))
        m_contextMap = ChmFormat::ParseContextMap(ivb, strings);
    return true;
}

bool ChmFile::Read(const QString &path, QByteArray *data) const
{
    if (!m_file)
        return false;
    chmUnitInfo info;
    if (chm_resolve_object(m_file, path.toUtf8().constData(), &info) != CHM_RESOLVE_SUCCESS)
        return false;
    // The limit is checked before the resize, so a length read from a damaged file never allocates
    // more than it.
    if (info.length > kMaxObjectSize)
        return false;
    data->resize(qsizetype(info.length));
    if (info.length == 0)
        return true;
    const LONGINT64 got = chm_retrieve_object(m_file, &info, reinterpret_cast<unsigned char *>(data->data()), 0,
                                              LONGINT64(info.length));
    // A short read is kept, trimmed to the bytes actually retrieved. Zero or a negative result
    // counts as failure.
    if (got <= 0)
        return false;
    data->resize(qsizetype(got));
    return true;
}

bool ChmFile::Exists(const QString &path) const
{
    chmUnitInfo info;
    return m_file && chm_resolve_object(m_file, path.toUtf8().constData(), &info) == CHM_RESOLVE_SUCCESS;
}

QList<ChmFormat::ContentsNode> ChmFile::Contents() const
{
    QByteArray hhc;
    if (m_system.ContentsFile.isEmpty() || !Read(QLatin1Char('/') + m_system.ContentsFile, &hhc))
        return {};
    return ChmFormat::ParseContents(hhc);
}

QString ChmFile::TopicForContext(quint32 id) const
{
    const QString stored = m_contextMap.value(id);
    if (stored.isEmpty())
        return QString();
    // The stored path and each shorter suffix are tried in turn, and the first that resolves
    // inside the file is returned.
    for (const QString &candidate : ChmFormat::TopicCandidates(stored))
        if (Exists(candidate))
            return candidate;
    return QString();
}
