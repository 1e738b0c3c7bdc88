/*
 * Reads and copies files by path with POSIX calls, and splits names on '/' only. CopyFileReplacing
 * and ReadRegularFile both pass through openRegular, so neither reads anything but a regular file,
 * and both read with readSome. CopyFileReplacing streams into a DurableWrite::File, which chooses
 * between a temporary-and-rename and an in-place rewrite. ReadRegularFile fills a ReadResult whose
 * What says which of its fields apply.
 */
#include "Files.h"

#include "DurableWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Files {

namespace {
// Opens a regular file for reading. O_NONBLOCK, because a FIFO swapped in
// after the check would otherwise hold open() until someone writes to it.
int openRegular(const QByteArray &path, struct stat *st, ReadResult *result)
{
    // Checked before opening, so that a device is never opened at all.
    if (::stat(path.constData(), st) != 0) {
        result->What = ReadResult::CannotOpen;
        result->Code = errno;
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        result->What = ReadResult::NotAFile;
        return -1;
    }
    // The descriptor is opened only after stat shows a regular file. The fstat below repeats that
    // test on what was actually opened, and its result in st is what callers use for the size and
    // mode.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result->What = ReadResult::CannotOpen;
        result->Code = errno;
        return -1;
    }
    // What was opened may not be what was checked.
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        result->What = ReadResult::NotAFile;
        return -1;
    }
    return fd;
}

// read() that retries when interrupted.
qint64 readSome(int fd, char *buffer, qint64 size)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size_t(size));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}
}

bool FileExists(const QString &fileName)
{
    const QFileInfo info(fileName);
    return !fileName.isEmpty() && info.exists() && !info.isDir();
}

bool CopyFileReplacing(const QString &source, const QString &target)
{
    struct stat st;
    ReadResult refused;
    const int in = openRegular(QFile::encodeName(source), &st, &refused);
    if (in < 0)
        return false;
    struct stat existing;
    // The same device and inode means target already is the source's file, for instance a hard
    // link. Copying it through a temporary file would replace it with itself, so nothing is done
    // and the call succeeds.
    if (::stat(QFile::encodeName(target).constData(), &existing) == 0 && existing.st_dev == st.st_dev
        && existing.st_ino == st.st_ino) {
        ::close(in);
        return true;  // onto itself, under this name or another
    }

    // A link at the back-up's name is replaced, never written through.
    DurableWrite::File out(target, DurableWrite::InPlace::WhenFolderReadOnly, DurableWrite::Links::Replace);
    // Open claims st_size bytes when it falls back to an in-place rewrite. SetPermissions does
    // nothing after a failed Open or in place, so calling it unconditionally is harmless.
    bool ok = out.Open(st.st_size);
    out.SetPermissions(st.st_mode);
    static constexpr qint64 chunk = 64 * 1024;
    QByteArray buffer(chunk, Qt::Uninitialized);
    while (ok) {
        const qint64 got = readSome(in, buffer.data(), chunk);
        // A result of 0 is the end of the source, which counts as success; a negative result is a
        // read error.
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = out.Write(buffer.constData(), got);
    }
    ::close(in);
    // Commit runs only after a complete copy. Otherwise out's destructor removes the temporary
    // file and leaves any old target as it was.
    return ok && out.Commit();
}

ReadResult ReadRegularFile(const QString &fileName, qint64 maxSize)
{
    ReadResult result;
    struct stat st;
    const int fd = openRegular(QFile::encodeName(fileName), &st, &result);
    if (fd < 0)
        return result;
    if (st.st_size > maxSize) {
        ::close(fd);
        result.What = ReadResult::TooLarge;
        result.Size = st.st_size;
        return result;
    }
    // One byte more than allowed tells a file that grew since the check.
    result.Bytes.resize(qsizetype(st.st_size) + 1);
    qint64 total = 0;
    for (;;) {
        // A full buffer past maxSize means the file grew beyond the limit. Otherwise the buffer
        // grows to total * 2 + 4096, capped at maxSize + 1. With maxSize 65536, a 100-byte file
        // gets 101 bytes; if that fills, the next size is min(65537, 4298) = 4298.
        if (total == result.Bytes.size()) {
            if (total > maxSize)
                break;
            result.Bytes.resize(qsizetype(qMin<qint64>(maxSize + 1, total * 2 + 4096)));
        }
        const qint64 got = readSome(fd, result.Bytes.data() + total, result.Bytes.size() - total);
        if (got < 0) {
            result.What = ReadResult::CannotRead;
            result.Code = errno;
            break;
        }
        if (got == 0)
            break;
        total += got;
    }
    ::close(fd);
    // Size then holds the bytes read, at most maxSize + 1, not the file's final length.
    if (result.What == ReadResult::Ok && total > maxSize) {
        result.What = ReadResult::TooLarge;
        result.Size = total;
    }
    // Bytes is empty on every failure; on success it is cut down to what was read.
    if (result.What != ReadResult::Ok)
        result.Bytes.clear();
    else
        result.Bytes.truncate(qsizetype(total));
    return result;
}

bool SetCurrentDir(const QString &folder)
{
    return !folder.isEmpty() && QDir::setCurrent(folder);
}

QString ExtractFileName(const QString &fileName)
{
    return fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractFileExt(const QString &fileName)
{
    const QString name = ExtractFileName(fileName);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last period counts, and one at the start counts too. "a.tar.gz" gives ".gz",
    // ".profile" gives ".profile", and "v1.0/readme" gives nothing because the folder part is
    // dropped first.
    return dot < 0 ? QString() : name.mid(dot);
}

QString ChangeFileExt(const QString &fileName, const QString &extension)
{
    const QString ext = ExtractFileExt(fileName);
    // "a.txt" with ".lic" gives "a.lic", and so does "a" with ".lic".
    return fileName.left(fileName.size() - ext.size()) + extension;
}

}
