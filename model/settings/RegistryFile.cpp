#include "RegistryFile.h"

#include "DurableWrite.h"
#include "Files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The program's own keys take a few hundred bytes, and a store of many
// programs' settings a few hundred kilobytes. Anything larger than this is not
// a store we wrote; it is left alone rather than read into memory at start-up.
constexpr qint64 kStoreLimit = 16 << 20;

QString registryDir(RegRoot root)
{
    const QByteArray overrideDir = qgetenv("BRIMVALE_REGISTRY_DIR");
    if (!overrideDir.isEmpty())
        return QString::fromLocal8Bit(overrideDir);
    if (root != RegRoot::CurrentUser)
        return QStringLiteral("/etc/brimvale/registry");
    QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/brimvale/registry");
}

bool pathWritable(const QString &path, bool folder)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return false;
    if (folder ? !S_ISDIR(st.st_mode) : (!S_ISREG(st.st_mode) || st.st_size > kStoreLimit))
        return false;
    // A store without its owner's write bit is read-only for everybody, root included.
    return (st.st_mode & S_IWUSR) && ::access(native.constData(), W_OK) == 0;
}

// An exclusive lock on a file beside the store. The kernel queues the waiters
// (no writer starves while another writes in a loop) and drops the lock of a
// process that dies, so no stale lock is ever left behind.
class StoreLock
{
public:
    explicit StoreLock(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~StoreLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);  // releases the lock
    }
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};
}

RegistryFile::RegistryFile(RegRoot root) : m_root(root), m_path(FilePath(root)) {}

QString RegistryFile::RootName(RegRoot root)
{
    switch (root) {
    case RegRoot::LocalMachine:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case RegRoot::CurrentConfig:
        return QStringLiteral("HKEY_CURRENT_CONFIG");
    case RegRoot::CurrentUser:
        break;
    }
    return QStringLiteral("HKEY_CURRENT_USER");
}

QString RegistryFile::FilePath(RegRoot root)
{
    return registryDir(root) + QLatin1Char('/') + RootName(root) + QStringLiteral(".reg");
}

RegistryDocument RegistryFile::Read() const
{
    const Files::ReadResult file = Files::ReadRegularFile(m_path, kStoreLimit);
    if (file.What != Files::ReadResult::Ok)
        return {};
    return RegistryDocument::Parse(file.Bytes, RootName());
}

bool RegistryFile::Writable() const
{
    // The store is replaced by a rename, so its folder must take new files too.
    QString folder = QFileInfo(m_path).absolutePath();
    if (QFileInfo::exists(m_path))
        return pathWritable(m_path, false) && pathWritable(folder, true);
    // No store yet: the nearest existing folder decides (the folders are made on the first write).
    while (!QFileInfo::exists(folder) && folder != QLatin1String("/"))
        folder = QFileInfo(folder).absolutePath();
    return pathWritable(folder, true);
}

bool RegistryFile::Update(const std::function<bool(RegistryDocument &)> &change, RegistryDocument *result)
{
    if (!Writable())
        return false;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;

    const StoreLock lock(m_path + QStringLiteral(".lock"));
    if (!lock.Held())
        return false;

    // A store that is not a regular file, or is too large, is never written through or replaced.
    const Files::ReadResult file = Files::ReadRegularFile(m_path, kStoreLimit);
    const bool exists = file.What == Files::ReadResult::Ok;
    if (!exists && !(file.What == Files::ReadResult::CannotOpen && file.Code == ENOENT))
        return false;
    const QByteArray &old = file.Bytes;
    bool clean = true;
    RegistryDocument doc = RegistryDocument::Parse(old, RootName(), &clean);
    if (!change(doc))
        return false;

    if (exists && !clean) {
        // Keep what we could not read, rather than silently dropping it.
        const QString aside = m_path + QStringLiteral(".corrupt-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
        if (!DurableWrite::WriteFile(aside, old))
            return false;
    }
    if (!DurableWrite::WriteFile(m_path, doc.Serialize(RootName())))
        return false;
    if (result)
        *result = std::move(doc);
    return true;
}
