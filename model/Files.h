#pragma once

#include <QByteArray>
#include <QString>

// File and file-name helpers. Only '/' separates folders: a backslash or a
// colon is an ordinary character of a file name here.
namespace Files {
bool FileExists(const QString &fileName);

// Copies source over target through a temporary file and a rename, so a failed
// copy leaves an existing target whole; in a folder where no file may be made
// an existing target that may be written is rewritten in place. Copying a file
// onto itself changes nothing. Only a regular file is copied.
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

// Makes folder the process's current directory; false when that fails.
bool SetCurrentDir(const QString &folder);

// What follows the last '/', or the whole name.
QString ExtractFileName(const QString &fileName);
// The file-name part from its last period on, or empty when it has no period.
QString ExtractFileExt(const QString &fileName);
// The name with its extension replaced by extension, or extension appended.
QString ChangeFileExt(const QString &fileName, const QString &extension);
}
