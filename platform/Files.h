#pragma once

#include <QString>

// File and file-name helpers. Only '/' separates folders: a backslash or a
// colon is an ordinary character of a file name here.
namespace Files {
bool FileExists(const QString &fileName);

// Copies source over target through a temporary file and a rename, so a failed
// copy leaves an existing target whole. Copying a file onto itself changes nothing.
bool CopyFileReplacing(const QString &source, const QString &target);

// Makes folder the process's current directory; false when that fails.
bool SetCurrentDir(const QString &folder);

// What follows the last '/', or the whole name.
QString ExtractFileName(const QString &fileName);
// The file-name part from its last period on, or empty when it has no period.
QString ExtractFileExt(const QString &fileName);
// The name with its extension replaced by extension, or extension appended.
QString ChangeFileExt(const QString &fileName, const QString &extension);
}
