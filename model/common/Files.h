#pragma once

#include <QByteArray>
#include <QString>

// File and file-name helpers. Only '/' separates folders: a backslash or a
// colon is an ordinary character of a file name here.
namespace Files {
// A file name is the system's bytes. Qt decodes them as UTF-8 and turns
// every byte that is not UTF-8 into U+FFFD, so such a name could not be
// opened again. DecodeName keeps each such byte as the lone surrogate
// U+DC80 + (byte - 0x80), which no valid UTF-8 yields, and EncodeName turns
// it back: every name survives the trip through a QString byte for byte.
// Every reader and writer in model/ opens names through EncodeName.
QString DecodeName(const QByteArray &bytes);
QByteArray EncodeName(const QString &fileName);
// The name as it is shown: each byte that is not UTF-8 as U+FFFD.
QString DisplayName(const QString &fileName);

bool FileExists(const QString &fileName);

// Copies source over target through a temporary file and a rename, so a failed
// copy leaves an existing target whole; in a folder where no file may be made
// an existing target that may be written is rewritten in place. The copy is
// the user's own file: it gets the user's normal mode, whatever the source's,
// and replaces an earlier copy of theirs even when that is read-only. A
// symbolic link at target is replaced, never written through, even when it
// leads to source. Copying a file onto itself changes nothing. Only a
// regular file is copied.
bool CopyFileReplacing(const QString &source, const QString &target);

// What ReadRegularFile found.
struct ReadResult
{
    enum Status { Ok, CannotOpen, NotAFile, TooLarge, CannotRead };
    Status What = Ok;
    int Code = 0;     // errno, for CannotOpen and CannotRead
    qint64 Size = 0;  // the file's size, for TooLarge
    QByteArray Bytes;
};
// Reads a whole regular file of at most maxSize bytes. A folder, device or
// FIFO is refused without being read or waited for, and so is a larger file
// before any of it is read.
ReadResult ReadRegularFile(const QString &fileName, qint64 maxSize);
// The one message for each way a read fails, naming the file as shownName:
// "is not a file", "Cannot open file", "Cannot read file" with the system's
// reason, and for a file over the limit tooLarge, which says what the file
// was to be and what it may hold. Empty for a read that succeeded.
QString ReadFailure(const ReadResult &read, const QString &shownName, const QString &tooLarge);
// The bytes read; for a read that failed, throws Exception with ReadFailure's message.
QByteArray BytesOrThrow(const ReadResult &read, const QString &shownName, const QString &tooLarge);

// Makes folder the process's current directory; false when that fails.
bool SetCurrentDir(const QString &folder);

// What follows the last '/', or the whole name.
QString ExtractFileName(const QString &fileName);
// The file-name part from its last period on, or empty when it has no period.
QString ExtractFileExt(const QString &fileName);
// The name with its extension replaced by extension, or extension appended.
QString ChangeFileExt(const QString &fileName, const QString &extension);
}
