#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// The parts of a compiled HTML Help file that the help viewer reads itself.
namespace ChmFormat {
// What "#SYSTEM" says about the file.
struct SystemInfo
{
    QString ContentsFile;  // the .hhc, relative to the file's root
    QString DefaultTopic;
    QString Title;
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

// The candidates for a stored topic path, longest first: the path itself, then
// each of its '/'-suffixes ("/a/b/c.htm", "/b/c.htm", "/c.htm"). The compiler
// stores the topics of the context map under the build machine's folders.
QStringList TopicCandidates(const QString &path);
}
