/*
 * Implements file helpers over Qt: an existence test that rejects folders and a copy through
 * QSaveFile that replaces the target only on commit. It also changes the working directory and
 * splits names on '/'.
 */
#include "Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace Files {

bool FileExists(const QString &fileName)
{
    const QFileInfo info(fileName);
    return !fileName.isEmpty() && info.exists() && !info.isDir();
}

bool CopyFileReplacing(const QString &source, const QString &target)
{
    const QFileInfo sourceInfo(source), targetInfo(target);
    // A missing target has an empty canonical path, hence the exists check; copying a file onto
    // itself, or onto a link to it, returns true untouched.
    if (targetInfo.exists() && sourceInfo.canonicalFilePath() == targetInfo.canonicalFilePath())
        return true;

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = in.read(buffer, sizeof buffer);
        // A read error discards the temporary file, so an existing target stays as it was.
        if (got < 0) {
            out.cancelWriting();
            return false;
        }
        if (got == 0)
            break;
        if (out.write(buffer, got) != got) {
            out.cancelWriting();
            return false;
        }
    }
    out.setPermissions(in.permissions());
    return out.commit();
}

bool SetCurrentDir(const QString &folder)
{
    return !folder.isEmpty() && QDir::setCurrent(folder);
}

QString ExtractFileName(const QString &fileName)
{
    // With no '/', lastIndexOf gives -1 and mid(0) returns the whole name.
    return fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractFileExt(const QString &fileName)
{
    const QString name = ExtractFileName(fileName);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString ChangeFileExt(const QString &fileName, const QString &extension)
{
    const QString ext = ExtractFileExt(fileName);
    // Example: "a/b.txt" with ".bak" loses its 4-character ".txt" and becomes "a/b.bak"; "a/b"
    // becomes "a/b.bak".
    return fileName.left(fileName.size() - ext.size()) + extension;
}

}
