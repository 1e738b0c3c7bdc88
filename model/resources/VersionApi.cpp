/*
 * Reads the version resource out of a file's "brimres" ELF section and looks entries up in it by
 * backslash-separated path, with Windows-style error reporting: a failing call stores a code in a
 * per-thread last error that GetLastError returns and RaiseLastOSError turns into an Exception.
 * GetFileVersionInfoSize and GetFileVersionInfo both read and parse the whole file on every call.
 * VerQueryValue works only on the bytes they return, walking nested nodes with readNode.
 */
#include "VersionApi.h"

#include "Exception.h"
#include "ResFormat.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>

namespace VersionApi {
namespace {
// Per thread, so an error set on one thread is not seen by another.
thread_local int g_lastError = 0;

// The file's RT_VERSION resource, or false with the last error set.
bool readVersionResource(const QString &fileName, QByteArray *resource)
{
    QFile file(fileName);
    if (fileName.isEmpty()) {
        SetLastError(ENOENT);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        // Falls back to EACCES when errno holds zero, so a failed open never leaves the last error
        // at 0.
        const int code = errno ? errno : EACCES;
        SetLastError(code);
        return false;
    }
    const QByteArray bytes = file.readAll();
    QByteArray section;
    QVector<ResEntry> entries;
    // A missing section and a malformed stream report the same error.
    if (!ReadElfSection(bytes, "brimres", &section) || !ParseResStream(section, &entries)) {
        SetLastError(ErrorNoVersionResource);
        return false;
    }
    // The first version entry is taken, whatever its name or language.
    const ResEntry *entry = FindResEntryOfType(entries, ResId::FromNumber(ResType::Version));
    if (!entry || entry->Data.isEmpty()) {
        SetLastError(ErrorNoVersionResource);
        return false;
    }
    *resource = entry->Data;
    return true;
}

// One node of a version block: wLength, wValueLength, wType, key, value, children.
struct Node {
    qsizetype start = 0, end = 0;
    quint16 valueLength = 0, type = 0;
    QString key;
    qsizetype valueAt = 0, childrenAt = 0;
};

bool readNode(const QByteArray &block, qsizetype at, qsizetype limit, Node *node)
{
    // Every read is bounded by limit, so a child stays inside its parent's length as well as
    // inside the block.
    if (at < 0 || at + 6 > limit || limit > block.size())
        return false;
    const quint16 length = qFromLittleEndian<quint16>(block.constData() + at);
    node->valueLength = qFromLittleEndian<quint16>(block.constData() + at + 2);
    node->type = qFromLittleEndian<quint16>(block.constData() + at + 4);
    if (length < 6 || at + length > limit)
        return false;
    node->start = at;
    node->end = at + length;
    node->key.clear();
    qsizetype p = at + 6;
    // The key starts after the six header bytes; one that reaches the node's end without a NUL
    // fails.
    for (;; p += 2) {
        if (p + 2 > node->end)
            return false;
        const quint16 c = qFromLittleEndian<quint16>(block.constData() + p);
        if (c == 0)
            break;
        node->key.append(QChar(c));
    }
    // Skips the NUL and pads to four: key "A" at offset 0 puts its NUL at 8, so the value starts
    // at (8+2+3)&~3 = 12.
    p = (p + 2 + 3) & ~qsizetype(3);
    node->valueAt = p;
    // Text values count in characters, binary values in bytes.
    const qsizetype valueBytes = node->type == 1 ? qsizetype(node->valueLength) * 2 : node->valueLength;
    // A zero-length value is accepted even when padding puts valueAt past the end.
    if (p + valueBytes > node->end && node->valueLength)
        return false;
    node->childrenAt = (p + valueBytes + 3) & ~qsizetype(3);
    return true;
}
}

int GetLastError() { return g_lastError; }
void SetLastError(int code) { g_lastError = code; }

QString SysErrorMessage(int code)
{
    if (code == ErrorNoVersionResource)
        return QStringLiteral("The file has no version information.");
    if (code == ErrorNoVersionEntry)
        return QStringLiteral("The version information has no such entry.");
    return QString::fromLocal8Bit(std::strerror(code));
}

void RaiseLastOSError()
{
    const int code = GetLastError();
    if (code == 0)
        throw Exception(QStringLiteral("A call to an OS function failed"));
    throw Exception(QStringLiteral("System Error.  Code: %1.\r\n%2").arg(code).arg(SysErrorMessage(code)));
}

quint32 GetFileVersionInfoSize(const QString &fileName)
{
    QByteArray resource;
    if (!readVersionResource(fileName, &resource))
        return 0;
    return quint32(resource.size());
}

bool GetFileVersionInfo(const QString &fileName, quint32 length, QByteArray *data)
{
    QByteArray resource;
    if (!readVersionResource(fileName, &resource))
        return false;
    *data = resource.left(qsizetype(length));
    return true;
}

bool VerQueryValue(const QByteArray &block, const QString &subBlock, QString *value)
{
    // Empty parts are dropped, so an empty path or one of only backslashes selects the root node.
    const QStringList path = subBlock.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    Node node;
    if (!readNode(block, 0, block.size(), &node)) {
        SetLastError(ErrorNoVersionEntry);
        return false;
    }
    for (const QString &part : path) {
        bool found = false;
        Node child;
        // Siblings start at the four-byte boundary after each child's end; a child that does not
        // parse ends the scan, and the first key equal without regard to case is taken.
        for (qsizetype at = node.childrenAt; at < node.end; at = (child.end + 3) & ~qsizetype(3)) {
            if (!readNode(block, at, node.end, &child))
                break;
            if (child.key.compare(part, Qt::CaseInsensitive) == 0) {
                found = true;
                break;
            }
        }
        if (!found) {
            SetLastError(ErrorNoVersionEntry);
            return false;
        }
        node = child;
    }
    QString text;
    // Only text values (type 1) yield text; a binary value succeeds with an empty one. Reading
    // stops at a NUL, at valueLength characters or at the node's end.
    if (node.type == 1) {
        for (qsizetype p = node.valueAt; p + 2 <= node.end && p < node.valueAt + qsizetype(node.valueLength) * 2; p += 2) {
            const quint16 c = qFromLittleEndian<quint16>(block.constData() + p);
            if (c == 0)
                break;
            text.append(QChar(c));
        }
    }
    *value = text;
    return true;
}
}
