/*
 * Reads and copies regular files and moves file names between the system's bytes and QString.
 * Every system call here takes its name through EncodeName, and DecodeName undoes it, so a name
 * read from the system opens the same file again. openRegular is the shared way in for
 * ReadRegularFile and CopyFileReplacing: it refuses anything but a regular file both before and
 * after opening. CopyFileReplacing streams the source through a DurableWrite::File, so the target
 * changes only on Commit.
 */
#include "Files.h"

#include "DurableWrite.h"
#include "Exception.h"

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
    // Code stays 0 here: the refusal is about the kind of file, not a system error.
    if (!S_ISREG(st->st_mode)) {
        result->What = ReadResult::NotAFile;
        return -1;
    }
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

QString DecodeName(const QByteArray &bytes)
{
    QString name;
    name.reserve(bytes.size());
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned lead = b[i];
        int length = 0;
        char32_t code = 0, least = 0;
        // Bytes 0x80 to 0xBF, 0xC0, 0xC1 and 0xF5 to 0xFF start no sequence and leave length 0, so
        // they are invalid.
        if (lead < 0x80) {
            length = 1, code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07, least = 0x10000;
        }
        bool valid = length > 0 && i + length <= size;
        for (int k = 1; valid && k < length; ++k) {
            valid = (b[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (b[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        valid = valid && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        // Only the lead byte is kept as U+DC00 + lead and i moves by one, so the bytes after it
        // are looked at on their own. Since ASCII is always valid, lead is at least 0x80 and the
        // result lies in U+DC80 to U+DCFF: "a\xFFb" gives 'a', U+DCFF, 'b'. An overlong E0 80 80
        // decodes to 0, below least 0x800, and lands here too.
        if (!valid) {
            name += QChar(char16_t(0xDC00 + lead));
            ++i;
            continue;
        }
        // Beyond the first plane QString needs a pair: F0 9F 98 80 is U+1F600, stored as D83D
        // DE00.
        if (code >= 0x10000) {
            name += QChar(QChar::highSurrogate(code));
            name += QChar(QChar::lowSurrogate(code));
        } else {
            name += QChar(char16_t(code));
        }
        i += length;
    }
    return name;
}

QByteArray EncodeName(const QString &fileName)
{
    QByteArray bytes;
    bytes.reserve(fileName.size());
    qsizetype start = 0;  // of the run of ordinary characters not yet encoded
    for (qsizetype i = 0; i < fileName.size(); ++i) {
        const char16_t unit = fileName[i].unicode();
        const bool pairedLow = i > 0 && QChar::isHighSurrogate(fileName[i - 1].unicode());
        // A low surrogate in U+DC80 to U+DCFF that follows a high one belongs to a real pair and
        // is left for toUtf8. A lone one is a byte from DecodeName: the ordinary run before it is
        // flushed as UTF-8, then U+DCFF becomes the byte 0xFF.
        if (unit >= 0xDC80 && unit <= 0xDCFF && !pairedLow) {
            bytes += QStringView(fileName).mid(start, i - start).toUtf8();
            bytes += char(unit - 0xDC00);
            start = i + 1;
        }
    }
    bytes += QStringView(fileName).mid(start).toUtf8();
    return bytes;
}

QString DisplayName(const QString &fileName)
{
    QString shown = fileName;
    // A valid pair is stepped over whole, and every other surrogate, including DecodeName's kept
    // bytes, shows as U+FFFD.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown[i];
        if (c.isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

bool FileExists(const QString &fileName)
{
    struct stat st;
    // stat follows links, so a link that leads nowhere counts as no file, and a folder is not a
    // file.
    return !fileName.isEmpty() && ::stat(EncodeName(fileName).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool CopyFileReplacing(const QString &source, const QString &target)
{
    struct stat st;
    ReadResult refused;
    const int in = openRegular(EncodeName(source), &st, &refused);
    if (in < 0)
        return false;
    // The link rule comes first: a link at target, wherever it leads, is
    // replaced by the copy, so only the name itself is looked at here.
    struct stat existing;
    // lstat does not follow a link, so a link at target is never taken for the source and is
    // replaced by the copy.
    if (::lstat(EncodeName(target).constData(), &existing) == 0 && !S_ISLNK(existing.st_mode)
        && existing.st_dev == st.st_dev && existing.st_ino == st.st_ino) {
        ::close(in);
        return true;  // onto itself, under this name or another
    }

    DurableWrite::File out(target, DurableWrite::InPlace::WhenFolderReadOnly, DurableWrite::Links::Replace,
                           DurableWrite::Permissions::UserDefault);
    // The source's size lets a rewrite in place reserve space first. If Open fails, the loop does
    // not run and out throws its file away when it is destroyed.
    bool ok = out.Open(st.st_size);
    static constexpr qint64 chunk = 64 * 1024;
    QByteArray buffer(chunk, Qt::Uninitialized);
    while (ok) {
        const qint64 got = readSome(in, buffer.data(), chunk);
        // 0 is the end of the source; a negative value is a read error and fails the copy.
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = out.Write(buffer.constData(), got);
    }
    ::close(in);
    return ok && out.Commit();
}

ReadResult ReadRegularFile(const QString &fileName, qint64 maxSize)
{
    ReadResult result;
    struct stat st;
    const int fd = openRegular(EncodeName(fileName), &st, &result);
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
    if (result.What == ReadResult::Ok && total > maxSize) {
        result.What = ReadResult::TooLarge;
        // Size is the count read, which stops at maxSize + 1, not the file's grown size.
        result.Size = total;
    }
    if (result.What != ReadResult::Ok)
        result.Bytes.clear();
    else
        result.Bytes.truncate(qsizetype(total));
    return result;
}

QString ReadFailure(const ReadResult &read, const QString &shownName, const QString &tooLarge)
{
    switch (read.What) {
    case ReadResult::Ok:
        return {};
    case ReadResult::NotAFile:
        return QStringLiteral("\"%1\" is not a file.").arg(shownName);
    case ReadResult::TooLarge:
        return tooLarge;
    case ReadResult::CannotOpen:
        return QStringLiteral("Cannot open file \"%1\". %2").arg(shownName, qt_error_string(read.Code));
    case ReadResult::CannotRead:
        // CannotRead leaves the switch and takes the message after it.
        break;
    }
    return QStringLiteral("Cannot read file \"%1\". %2").arg(shownName, qt_error_string(read.Code));
}

QByteArray BytesOrThrow(const ReadResult &read, const QString &shownName, const QString &tooLarge)
{
    if (read.What != ReadResult::Ok)
        throw Exception(ReadFailure(read, shownName, tooLarge));
    return read.Bytes;
}

bool SetCurrentDir(const QString &folder)
{
    return !folder.isEmpty() && QDir::setCurrent(folder);
}

QString ExtractFileName(const QString &fileName)
{
    // With no '/', lastIndexOf gives -1, so the whole name is returned.
    return fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractFileExt(const QString &fileName)
{
    const QString name = ExtractFileName(fileName);
    // The period is looked for only in the last part, so "v1.2/file" has no extension, and
    // ".profile" is all extension.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString ChangeFileExt(const QString &fileName, const QString &extension)
{
    const QString ext = ExtractFileExt(fileName);
    // "a/b.txt" with ".md" gives "a/b.md"; a name without an extension simply gets extension
    // appended.
    return fileName.left(fileName.size() - ext.size()) + extension;
}

}
