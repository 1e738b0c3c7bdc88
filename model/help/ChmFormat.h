#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

class QIODevice;

// The parts of a compiled HTML Help file that the help viewer reads itself.
namespace ChmFormat {
// What "#SYSTEM" says about the file.
struct SystemInfo
{
    QString ContentsFile;  // the .hhc, relative to the file's root
    QString DefaultTopic;
    QString Title;
    // Whether the records fill the block exactly, as in any file that a
    // compiler wrote: one that does not is garbled.
    bool Whole = false;
};
SystemInfo ParseSystem(const QByteArray &system);

// Context id -> topic path, from "#IVB" (pairs of id and offset) and "#STRINGS".
QMap<quint32, QString> ParseContextMap(const QByteArray &ivb, const QByteArray &strings);

// One entry of the contents tree.
struct ContentsNode
{
    QString Name;
    QString Local;  // the topic it opens; empty for a heading without a topic
    QList<ContentsNode> Children;
};
// The tree of a .hhc sitemap file.
QList<ContentsNode> ParseContents(const QByteArray &hhc);

// A topic as a context map or a contents entry names it, as an absolute path
// inside the file: "options.htm" gives "/options.htm", "sub\\a.htm" "/sub/a.htm".
QString TopicPath(const QString &stored);

// Whether a help file's structure is safe to hand to chmlib, which trusts it:
// the headers, every directory entry, and the compressed section's control
// data and reset table, read here with every size and offset checked against
// the file. Empty when sound, otherwise what is wrong.
QString CheckStructure(QIODevice *file);
}
