#pragma once

// The built help file, and copies of it damaged in the ways the help tests
// read: its compressed data and its "#SYSTEM" records.
#include "ChmFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <utility>

namespace DamagedHelpFile {
inline QString HelpFile() { return QCoreApplication::applicationDirPath() + QStringLiteral("/Brimvale System.chm"); }

inline QByteArray Built()
{
    QFile file(HelpFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes content as name in dir; the path, or empty when it could not.
inline QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return QString();
    return f.fileName();
}

// Where in the help file its compressed section's data lies: that object is
// stored plainly, so its bytes are found in the file as they are.
inline std::pair<qsizetype, qsizetype> CompressedContent(const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString name = WriteFile(dir, QStringLiteral("whole.chm"), bytes);
    ChmFile chm;
    QByteArray content;
    if (name.isEmpty() || !chm.Open(name) || !chm.Read(QStringLiteral("::DataSpace/Storage/MSCompressed/Content"), &content)
        || content.isEmpty())
        return {-1, 0};
    return {bytes.indexOf(content), content.size()};
}

// The help file with its compressed data damaged: every byte set to fill, or,
// with fill -1, that many bits flipped at places of a fixed sequence.
inline QByteArray WithDamagedContent(int fill, int flips = 0)
{
    QByteArray bytes = Built();
    const auto [at, length] = CompressedContent(bytes);
    if (at < 0)
        return QByteArray();
    if (fill >= 0) {
        std::fill(bytes.begin() + at, bytes.begin() + at + length, char(fill));
        return bytes;
    }
    quint32 state = 20261214;
    for (int i = 0; i < flips; ++i) {
        state = state * 1664525u + 1013904223u;
        const qsizetype bit = qsizetype(state % quint32(length * 8));
        bytes[at + bit / 8] = char(bytes[at + bit / 8] ^ (1 << (bit % 8)));
    }
    return bytes;
}

// Where the help file's title lies in its "#SYSTEM" records (code 3, a
// length, the text), which are stored plainly; -1 when it is not found.
inline const QByteArray kTitle("Brimvale License Manager Help");
inline qsizetype SystemTitleAt(const QByteArray &bytes)
{
    const qsizetype at = bytes.indexOf(kTitle);
    return at >= 4 && qFromLittleEndian<quint16>(bytes.constData() + at - 4) == 3 ? at : -1;
}

// The help file with its "#SYSTEM" records garbled: the title record's length
// made to run past the block's end.
inline QByteArray WithGarbledSystem()
{
    QByteArray bytes = Built();
    const qsizetype at = SystemTitleAt(bytes);
    if (at < 0)
        return QByteArray();
    qToLittleEndian<quint16>(0x7000, bytes.data() + at - 2);
    return bytes;
}
}
