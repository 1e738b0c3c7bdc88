/*
 * Reads one named string entry of a file's version resource through VersionApi and backs every
 * property of TVersionInfo, each property reading the file again.
 */
#include "VersionInfo.h"

#include "VersionApi.h"

void TVersionInfo::GetVersionInfo(const QString &fileName, const QString &entry, QString &info)
{
    // The placeholder stays in info when a later step throws.
    info = QStringLiteral("<undetermined>");
    const quint32 size = VersionApi::GetFileVersionInfoSize(fileName);
    if (size == 0)
        VersionApi::RaiseLastOSError();
    QByteArray buffer;
    if (!VersionApi::GetFileVersionInfo(fileName, size, &buffer))
        VersionApi::RaiseLastOSError();
    const QString path = QStringLiteral("\\StringFileInfo\\040904E4\\%1").arg(entry);
    QString value;
    if (!VersionApi::VerQueryValue(buffer, path, &value))
        VersionApi::RaiseLastOSError();
    info = value;
}

QString TVersionInfo::read(const char *entry) const
{
    QString info;
    GetVersionInfo(FileName, QLatin1String(entry), info);
    return info;
}
