/*
 * Decodes the parts of a help file that the viewer reads directly: the #SYSTEM records, the
 * #IVB/#STRINGS context table and the .hhc contents sitemap. It also lists the paths to try for a
 * stored topic. Each parser works on bytes already read and checks offsets against the buffer. On
 * damaged input it skips or stops rather than failing, returning whatever it could read.
 */
#include "ChmFormat.h"

#include <QRegularExpression>
#include <QtEndian>

namespace ChmFormat {

SystemInfo ParseSystem(const QByteArray &system)
{
    SystemInfo info;
    // A version DWORD, then records of (code, length, data).
    qsizetype at = 4;
    while (at + 4 <= system.size()) {
        const quint16 code = qFromLittleEndian<quint16>(system.constData() + at);
        const quint16 length = qFromLittleEndian<quint16>(system.constData() + at + 2);
        at += 4;
        // A record whose length runs past the end stops parsing; fields read before it are kept.
        if (length > system.size() - at)
            break;
        QByteArray data = system.mid(at, length);
        // Values are NUL-terminated inside their record, so anything after the first NUL is
        // dropped.
        const qsizetype nul = data.indexOf('\0');
        if (nul >= 0)
            data.truncate(nul);
        const QString text = QString::fromLatin1(data);
        switch (code) {
        case 0:
            info.ContentsFile = text;
            break;
        case 2:
            info.DefaultTopic = text;
            break;
        case 3:
            info.Title = text;
            break;
        default:
            break;
        }
        at += length;
    }
    return info;
}

QMap<quint32, QString> ParseContextMap(const QByteArray &ivb, const QByteArray &strings)
{
    QMap<quint32, QString> map;
    if (ivb.size() < 4)
        return map;
    const quint32 declared = qFromLittleEndian<quint32>(ivb.constData());
    // The table's declared byte count limits the pairs read, but never beyond the buffer. For
    // example, declared 16 in a 100-byte buffer gives end 20, so only the pairs at offsets 4 and
    // 12 are read.
    const qsizetype end = qMin<qsizetype>(ivb.size(), 4 + qsizetype(qMin<quint32>(declared, 0x7fffffff)));
    for (qsizetype at = 4; at + 8 <= end; at += 8) {
        const quint32 id = qFromLittleEndian<quint32>(ivb.constData() + at);
        const quint32 offset = qFromLittleEndian<quint32>(ivb.constData() + at + 4);
        // Offsets outside #STRINGS are skipped, and a string without a terminating NUL runs to the
        // buffer's end.
        if (offset >= quint32(strings.size()))
            continue;
        qsizetype stop = strings.indexOf('\0', qsizetype(offset));
        if (stop < 0)
            stop = strings.size();
        const QString topic = QString::fromUtf8(strings.constData() + offset, stop - qsizetype(offset));
        // The first topic for an id wins; later duplicates are ignored.
        if (!topic.isEmpty() && !map.contains(id))
            map.insert(id, topic);
    }
    return map;
}

QList<ContentsNode> ParseContents(const QByteArray &hhc)
{
    const QString text = QString::fromUtf8(hhc);
    static const QRegularExpression token(
        QStringLiteral("<\\s*(/?)\\s*(ul|object)\\b[^>]*>|<\\s*param\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression nameAttr(QStringLiteral("\\bname\\s*=\\s*\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression valueAttr(QStringLiteral("\\bvalue\\s*=\\s*\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression sitemap(QStringLiteral("text/sitemap"), QRegularExpression::CaseInsensitiveOption);

    QList<ContentsNode> root;
    // The lists being filled, innermost last. Elements of a list are only
    // appended while it is innermost, so the pointers below stay valid.
    QList<QList<ContentsNode> *> stack{&root};
    constexpr int kMaxDepth = 32;
    int depth = 0;
    bool inObject = false;
    ContentsNode current;
    auto unescape = [](QString s) {
        return s.replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
    };

    for (auto it = token.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString tag = m.captured(2).toLower();
        const bool closing = !m.captured(1).isEmpty();
        if (tag.isEmpty()) {  // <param>
            if (!inObject)
                continue;
            const QString name = nameAttr.match(m.captured(0)).captured(1).toLower();
            const QString value = unescape(valueAttr.match(m.captured(0)).captured(1));
            if (name == QLatin1String("name") && current.Name.isEmpty())
                current.Name = value;
            else if (name == QLatin1String("local") && current.Local.isEmpty())
                current.Local = value;
        } else if (tag == QLatin1String("object")) {
            if (!closing) {
                // Only sitemap objects collect params; params of other objects, or outside any
                // object, are ignored.
                inObject = sitemap.match(m.captured(0)).hasMatch();
                current = ContentsNode();
            } else if (inObject) {
                inObject = false;
                if (!current.Name.isEmpty() || !current.Local.isEmpty())
                    stack.last()->append(current);
            }
        } else if (!closing) {  // <ul>: a nested list belongs to the entry before it
            QList<ContentsNode> *list = stack.last();
            // The outermost list, a list at or past the depth limit, and a list with no entry
            // before it all fill the current list itself. Deep or malformed nesting therefore
            // flattens instead of growing without bound.
            stack.append(depth > 0 && depth < kMaxDepth && !list->isEmpty() ? &list->last().Children : list);
            ++depth;
        } else if (stack.size() > 1) {  // </ul>
            stack.removeLast();
            --depth;
        }
    }
    return root;
}

QStringList TopicCandidates(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!p.startsWith(QLatin1Char('/')))
        p.prepend(QLatin1Char('/'));
    QStringList candidates{p};
    // Backslashes were already turned into slashes, so a stored "a\b.htm" gives "/a/b.htm" and
    // then "/b.htm".
    for (qsizetype slash = p.indexOf(QLatin1Char('/'), 1); slash > 0; slash = p.indexOf(QLatin1Char('/'), slash + 1))
        candidates << p.mid(slash);
    return candidates;
}
}
