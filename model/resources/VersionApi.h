#pragma once

#include <QByteArray>
#include <QString>

// Version information of an executable file, read from the version resource
// in its "brimres" section each time it is asked for.
namespace VersionApi {
// Our own error for a file that carries no version resource.
constexpr int ErrorNoVersionResource = 1813;
// Our own error for a version entry that is not there.
constexpr int ErrorNoVersionEntry = 1814;

// Size of the file's version information; 0 on failure (see GetLastError).
quint32 GetFileVersionInfoSize(const QString &fileName);
// Reads the file's version information into data; false on failure.
bool GetFileVersionInfo(const QString &fileName, quint32 length, QByteArray *data);
// Looks up a path such as "\\StringFileInfo\\040904E4\\FileVersion"; false on failure.
bool VerQueryValue(const QByteArray &block, const QString &subBlock, QString *value);

int GetLastError();
void SetLastError(int code);
// The system's message for an error code.
QString SysErrorMessage(int code);
// Throws Exception for the last error: "System Error.  Code: %d.\r\n%s", or
// "A call to an OS function failed" when no code is set.
[[noreturn]] void RaiseLastOSError();
}
