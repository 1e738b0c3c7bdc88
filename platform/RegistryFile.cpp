/*
 * Keeps one registry root as a ".reg" text file in a per-root folder. Read parses the file without
 * locking. Update holds an exclusive flock on a ".lock" file beside the store for the whole cycle:
 * it re-reads and parses the file, applies the caller's change, copies an unparseable original
 * aside, then writes the new text through QSaveFile and fsyncs the folder. Writable decides from
 * the owner write bit and access(), and Update checks it before anything else.
 */
#include "RegistryFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The override variable wins for every root. Without it, CurrentUser lives under XDG_CONFIG_HOME
// (or ~/.config when that is unset), and both other roots share one system folder.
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

// A path that stat cannot reach, such as a missing one, counts as not writable.
bool pathWritable(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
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
    // O_CREAT makes the lock file on first use, and flock blocks until every other holder has
    // closed its descriptor. If either step fails, m_fd stays -1 and Held() is false, so the
    // caller must check before touching the store.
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
    // Copying is deleted so that the one descriptor, and with it the lock, is closed exactly once.
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// QSaveFile commits by renaming, and fsync on the folder makes that rename durable. A folder that
// cannot be opened is skipped without an error.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
}

RegistryFile::RegistryFile(RegRoot root) : m_root(root), m_path(FilePath(root)) {}

QString RegistryFile::RootName(RegRoot root)
{
    // CurrentUser, and any value not listed, falls through to HKEY_CURRENT_USER after the switch.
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

// For example, CurrentConfig without the override gives
// /etc/brimvale/registry/HKEY_CURRENT_CONFIG.reg.
QString RegistryFile::FilePath(RegRoot root)
{
    return registryDir(root) + QLatin1Char('/') + RootName(root) + QStringLiteral(".reg");
}

// No lock is taken here, because a commit replaces the file whole by rename. A missing or
// unreadable file gives an empty document.
RegistryDocument RegistryFile::Read() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return RegistryDocument::Parse(file.readAll(), RootName());
}

bool RegistryFile::Writable() const
{
    if (QFileInfo::exists(m_path))
        return pathWritable(m_path);
    // No store yet: the nearest existing folder decides.
    QDir dir = QFileInfo(m_path).absoluteDir();
    // Climbs until it reaches a folder that exists. For example, with ~/.config present but no
    // brimvale folder, ~/.config decides.
    while (!dir.exists() && dir.cdUp()) {
    }
    return pathWritable(dir.absolutePath());
}

// Returns false with the store untouched when the change returns false or any step before the
// commit fails. *result is filled only on success.
bool RegistryFile::Update(const std::function<bool(RegistryDocument &)> &change, RegistryDocument *result)
{
    if (!Writable())
        return false;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;

    // The lock lives until return, so concurrent read-modify-write cycles run one after another
    // and none loses another's change.
    const StoreLock lock(m_path + QStringLiteral(".lock"));
    if (!lock.Held())
        return false;

    QByteArray old;
    bool exists = false;
    {
        QFile file(m_path);
        if (file.open(QIODevice::ReadOnly)) {
            exists = true;
            old = file.readAll();
        } else if (file.exists()) {
            return false;
        }
    }
    bool clean = true;
    RegistryDocument doc = RegistryDocument::Parse(old, RootName(), &clean);
    if (!change(doc))
        return false;

    // A missing file also parses as not clean (no header), so exists keeps this from copying a
    // file that is not there.
    if (exists && !clean) {
        // Keep what we could not read, rather than silently dropping it.
        const QString aside = m_path + QStringLiteral(".corrupt-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
        // The name carries a UTC time down to milliseconds, so later copies get names of their
        // own. A failed copy stops the update before anything is written.
        if (!QFile::copy(m_path, aside))
            return false;
    }

    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = doc.Serialize(RootName());
    // On a short write, cancelWriting makes sure the later commit cannot replace the old file with
    // partial text.
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    if (!out.commit())
        return false;
    syncFolder(folder);
    if (result)
        *result = std::move(doc);
    return true;
}
