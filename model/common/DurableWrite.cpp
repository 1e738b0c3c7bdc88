#include "DurableWrite.h"

#include "Files.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
}

QByteArray FollowLinks(const QByteArray &path, bool *loop)
{
    QByteArray current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(current.constData(), target.data(), size_t(target.size()));
        if (n <= 0 || n >= target.size())
            return current;
        target.truncate(n);
        current = target.startsWith('/') ? target : folderOf(current) + '/' + target;
    }
    if (loop)
        *loop = true;
    return current;
}

namespace {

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

QByteArray resolveLinks(const QByteArray &path)
{
    bool loop = false;
    const QByteArray followed = FollowLinks(path, &loop);
    return loop ? path : followed;
}

constexpr int kRandomLetters = 6;

// "<folder>/<name>." for the temporary files of target, the name cut so that
// the whole stays within the system's limits on a file name and on a path;
// empty when not even an empty name leaves room for the random letters.
QByteArray temporaryPrefix(const QByteArray &target)
{
    const int slash = target.lastIndexOf('/');
    const QByteArray folder = target.left(slash + 1);
    const qsizetype room = qMin<qsizetype>(NAME_MAX, PATH_MAX - 1 - folder.size()) - 1 - kRandomLetters;
    if (room < 0)
        return {};
    return folder + target.mid(slash + 1).left(room) + '.';
}

bool isTemporaryLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The temporary files' stem ("<name>.") of target, without its folder.
QByteArray stemOf(const QByteArray &target)
{
    const QByteArray prefix = temporaryPrefix(target);
    return prefix.isEmpty() ? QByteArray() : prefix.mid(prefix.lastIndexOf('/') + 1);
}

// Removes the leftovers in folder of saves to any name whose stem is in stems,
// in one pass over the folder.
void clearLeftoversIn(const QByteArray &folder, const QSet<QByteArray> &stems)
{
    if (stems.isEmpty())
        return;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const time_t now = ::time(nullptr);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.size() <= kRandomLetters || !stems.contains(name.left(name.size() - kRandomLetters)))
            continue;
        bool letters = true;
        for (qsizetype i = name.size() - kRandomLetters; i < name.size(); ++i)
            letters = letters && isTemporaryLetter(name[i]);
        if (!letters)
            continue;
        const QByteArray path = folder + '/' + name;
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
            || now - st.st_mtime < LeftoverAgeSeconds)
            continue;
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat opened;
        // A save still holding its file keeps it; so does a name that changed hands meanwhile.
        if (::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(path.constData());
        }
        ::close(fd);
    }
    ::closedir(dir);
}

void clearLeftoversOf(const QByteArray &target)
{
    const QByteArray stem = stemOf(target);
    if (!stem.isEmpty())
        clearLeftoversIn(folderOf(target), {stem});
}

// rename that fails with EEXIST rather than replace a file at to.
int renameNoReplace(const char *from, const char *to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
#endif
    // A file system without it: a hard link refuses a taken name as well.
    if (::link(from, to) != 0)
        return -1;
    ::unlink(from);
    return 0;
}
}

void ClearLeftovers(const QString &fileName)
{
    const QByteArray name = Files::EncodeName(fileName);
    if (name.isEmpty())
        return;
    clearLeftoversOf(name);
    const QByteArray resolved = resolveLinks(name);
    if (resolved != name)
        clearLeftoversOf(resolved);
}

QString Failure::SystemText() const { return qt_error_string(Code); }

File::File(const QString &fileName, InPlace inPlace, Links links, Permissions permissions)
    : m_mode(inPlace), m_links(links), m_permissions(permissions)
{
    m_target = Files::EncodeName(fileName);
    if (links == Links::Follow)
        m_target = resolveLinks(m_target);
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
    if ((exists || replacesLink) && m_refuseExisting)
        return fail(Failure::Exists, EEXIST);
    if (exists && !S_ISREG(st.st_mode))
        return fail(Failure::NotAFile, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    // A read-only file is not replaced behind its owner's back, as a rename
    // would allow: without write bits it is read-only for everybody, root too.
    // A copy of the user's own that the program makes is theirs to replace.
    const bool ownCopy = exists && m_permissions == Permissions::UserDefault && st.st_uid == ::geteuid();
    if (exists && !ownCopy && ((st.st_mode & 0222) == 0 || ::access(m_target.constData(), W_OK) != 0)) {
        m_failure.FileReadOnly = true;
        return fail(::access(folderOf(m_target).constData(), W_OK) != 0 ? Failure::ReadOnlyFolder : Failure::ReadOnlyFile,
                    EACCES);
    }

    // "<name>.XXXXXX" beside the file, cut so that it stays a legal name.
    const QByteArray prefix = temporaryPrefix(m_target);
    if (prefix.isEmpty())
        return fail(Failure::Create, ENAMETOOLONG);
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const bool keepOld = exists && m_permissions == Permissions::KeepOld;
    int fd = -1;
    QByteArray name;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        name = prefix;
        for (int i = 0; i < kRandomLetters; ++i)
            name += letters[QRandomGenerator::global()->bounded(62)];
        // An existing file's permissions are copied below; until then nobody else may read the new one.
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keepOld ? 0600 : 0666);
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
        if (exists && !replacesLink && m_mode == InPlace::WhenFolderReadOnly && !m_refuseExisting)
            return openInPlace(error, expectedSize);
        m_failure.FileReadOnly = exists && ::access(m_target.constData(), W_OK) != 0;
        return fail(Failure::ReadOnlyFolder, error);
    }
    // Held until the file is renamed or removed: ClearLeftovers leaves a locked file alone.
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (keepOld) {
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
    m_oldSize = st.st_size;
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
    if (m_inPlace) {
        if (m_padding != 0 && m_written < m_oldSize) {
            const qint64 content = m_written;
            const QByteArray blanks(qsizetype(m_oldSize - m_written), m_padding);
            if (!Write(blanks.constData(), blanks.size()))
                return false;
            m_written = content;
            // The padded file reaches the disk before the cut, so that no
            // crash can leave the new content with the old tail after it.
            if (::fsync(m_fd) != 0)
                return fail(Failure::Write, errno);
        }
        if (::ftruncate(m_fd, m_written) != 0)
            return fail(Failure::Write, errno);
    }
    if (::fsync(m_fd) != 0)
        return fail(Failure::Write, errno);
    if (!m_inPlace) {
        // Renamed while still open, so the lock holds until the file is in place.
        const int renamed = m_refuseExisting ? renameNoReplace(m_temporary.constData(), m_target.constData())
                                             : ::rename(m_temporary.constData(), m_target.constData());
        if (renamed != 0)
            return fail(errno == EEXIST ? Failure::Exists : Failure::Write, errno);
        m_temporary.clear();
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR && m_inPlace)
        return fail(Failure::Write, errno);
    if (m_batch) {
        m_batch->committed(m_target);
    } else {
        syncFolder(folderOf(m_target));
        clearLeftoversOf(m_target);
    }
    return true;
}

void Batch::committed(const QByteArray &target)
{
    const QByteArray stem = stemOf(target);
    const std::lock_guard<std::mutex> hold(m_lock);
    QSet<QByteArray> &names = m_names[folderOf(target)];
    if (!stem.isEmpty())
        names.insert(stem);
}

void Batch::Finish()
{
    QHash<QByteArray, QSet<QByteArray>> names;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        names.swap(m_names);
    }
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        syncFolder(it.key());
        clearLeftoversIn(it.key(), it.value());
    }
}

bool WriteFile(const QString &fileName, const QByteArray &bytes, InPlace inPlace, Failure *failure, char inPlacePadding)
{
    File file(fileName, inPlace);
    file.PadInPlaceWith(inPlacePadding);
    const bool ok = file.Open(bytes.size()) && file.Write(bytes.constData(), bytes.size()) && file.Commit();
    if (failure)
        *failure = file.Error();
    return ok;
}
}
