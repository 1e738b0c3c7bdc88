#include "DurableWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DurableWrite {

namespace {
QByteArray folderOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// Makes a rename into folder survive a crash.
void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Best effort: the file itself is complete on disk by now, and a rename
        // that is already visible cannot be taken back.
        ::fsync(fd);
        ::close(fd);
    }
}
}

QString Failure::SystemText() const { return qt_error_string(Code); }

File::File(const QString &fileName, InPlace inPlace, Links links) : m_mode(inPlace), m_links(links)
{
    if (links == Links::Replace) {
        m_target = QFile::encodeName(fileName);
        return;
    }
    QFileInfo info(fileName);
    int depth = 40;
    while (info.isSymLink() && --depth > 0)
        info.setFile(info.symLinkTarget());
    m_target = QFile::encodeName(depth > 0 ? info.filePath() : fileName);
}

File::~File() { discard(); }

void File::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
}

bool File::fail(Failure::Kind kind, int code)
{
    m_failure.What = kind;
    m_failure.Code = code;
    discard();
    return false;
}

bool File::Open(qint64 expectedSize)
{
    struct stat st;
    bool exists = (m_links == Links::Replace ? ::lstat(m_target.constData(), &st) : ::stat(m_target.constData(), &st)) == 0;
    // A link that is to be replaced has no content or permissions to keep.
    const bool replacesLink = exists && S_ISLNK(st.st_mode);
    if (replacesLink)
        exists = false;
    if (exists && !S_ISREG(st.st_mode))
        return fail(Failure::NotAFile, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    // A read-only file is not replaced behind its owner's back, as a rename
    // would allow: without write bits it is read-only for everybody, root too.
    if (exists && ((st.st_mode & 0222) == 0 || ::access(m_target.constData(), W_OK) != 0)) {
        m_failure.FileReadOnly = true;
        return fail(::access(folderOf(m_target).constData(), W_OK) != 0 ? Failure::ReadOnlyFolder : Failure::ReadOnlyFile,
                    EACCES);
    }

    // "<name>.XXXXXX" beside the file, cut so that it stays a legal name.
    const int slash = m_target.lastIndexOf('/');
    QByteArray prefix = m_target.mid(slash + 1).left(NAME_MAX - 7);
    prefix = m_target.left(slash + 1) + prefix + '.';
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    int fd = -1;
    QByteArray name;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        name = prefix;
        for (int i = 0; i < 6; ++i)
            name += letters[QRandomGenerator::global()->bounded(62)];
        // An existing file's permissions are copied below; until then nobody else may read the new one.
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int error = errno;
        struct stat folder;
        const bool folderReadOnly = (error == EACCES || error == EPERM)
                                    && ::stat(folderOf(m_target).constData(), &folder) == 0 && S_ISDIR(folder.st_mode);
        if (!folderReadOnly)
            return fail(Failure::Create, error);
        if (exists && !replacesLink && m_mode == InPlace::WhenFolderReadOnly)
            return openInPlace(error, expectedSize);
        m_failure.FileReadOnly = exists && ::access(m_target.constData(), W_OK) != 0;
        return fail(Failure::ReadOnlyFolder, error);
    }
    if (exists) {
        // The group first: changing it may clear the set-group-id bit that
        // the permissions then put back. Only root may keep the owner.
        [[maybe_unused]] const int kept = ::fchown(fd, ::geteuid() == 0 ? st.st_uid : uid_t(-1), st.st_gid);
        ::fchmod(fd, st.st_mode & 07777);
    }
    m_fd = fd;
    m_temporary = name;
    m_written = 0;
    return true;
}

bool File::openInPlace(int createErrno, qint64 expectedSize)
{
    const int fd = ::open(m_target.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        m_failure.FileReadOnly = true;
        return fail(Failure::ReadOnlyFolder, createErrno);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(Failure::NotAFile, EINVAL);
    }
    // Claim the space before the old content is touched, so that a full disk
    // refuses the save while the old file is still whole.
    if (expectedSize > st.st_size) {
        const int error = ::posix_fallocate(fd, 0, expectedSize);
        if (error != 0 && error != EOPNOTSUPP && error != ENOSYS && error != EINVAL) {
            if (::ftruncate(fd, st.st_size) != 0) {
                // Nothing more to be done: the failure is reported either way.
            }
            ::close(fd);
            return fail(Failure::Write, error);
        }
    }
    m_fd = fd;
    m_inPlace = true;
    m_written = 0;
    return true;
}

bool File::Write(const char *data, qint64 size)
{
    if (m_fd < 0)
        return false;
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(qMin<qint64>(size, 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(Failure::Write, n < 0 ? errno : EIO);
        data += n;
        size -= n;
        m_written += n;
    }
    return true;
}

void File::SetPermissions(unsigned mode)
{
    if (m_fd >= 0 && !m_inPlace)
        ::fchmod(m_fd, mode_t(mode & 07777));
}

bool File::Commit()
{
    if (m_fd < 0)
        return false;
    if (m_inPlace && ::ftruncate(m_fd, m_written) != 0)
        return fail(Failure::Write, errno);
    if (::fsync(m_fd) != 0)
        return fail(Failure::Write, errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return fail(Failure::Write, errno);
    if (!m_inPlace) {
        if (::rename(m_temporary.constData(), m_target.constData()) != 0)
            return fail(Failure::Write, errno);
        m_temporary.clear();
    }
    syncFolder(folderOf(m_target));
    return true;
}

bool WriteFile(const QString &fileName, const QByteArray &bytes, InPlace inPlace, Failure *failure)
{
    File file(fileName, inPlace);
    const bool ok = file.Open(bytes.size()) && file.Write(bytes.constData(), bytes.size()) && file.Commit();
    if (failure)
        *failure = file.Error();
    return ok;
}
}
