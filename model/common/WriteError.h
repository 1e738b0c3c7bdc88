#pragma once

#include "DurableWrite.h"
#include "Exception.h"

#include <QString>

// The message for a durable write that failed, naming the file; the old file is whole.
inline Exception WriteError(const QString &fileName, const DurableWrite::Failure &failure)
{
    switch (failure.What) {
    case DurableWrite::Failure::NotAFile:
        return Exception(QStringLiteral("Cannot save \"%1\": it is not a file.").arg(fileName));
    case DurableWrite::Failure::ReadOnlyFile:
        return Exception(QStringLiteral("Cannot save \"%1\": the file is read-only.").arg(fileName));
    case DurableWrite::Failure::ReadOnlyFolder:
        return Exception(QStringLiteral("Cannot save \"%1\": the folder is read-only.").arg(fileName));
    case DurableWrite::Failure::Create:
        return Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, failure.SystemText()));
    default:
        return Exception(QStringLiteral("Cannot write file \"%1\"; the old file is as it was. %2")
                             .arg(fileName, failure.SystemText()));
    }
}

// Writes bytes to fileName durably with the given permission bits (-1: a new
// file gets the usual ones, a replaced file keeps its own), or throws.
inline void WriteDurably(const QString &fileName, const QByteArray &bytes, int mode,
                         DurableWrite::Links links = DurableWrite::Links::Follow)
{
    DurableWrite::File file(fileName, DurableWrite::InPlace::Never, links);
    bool ok = file.Open(bytes.size());
    if (ok && mode >= 0)
        file.SetPermissions(unsigned(mode));
    ok = ok && file.Write(bytes.constData(), bytes.size()) && file.Commit();
    if (!ok)
        throw WriteError(fileName, file.Error());
}
