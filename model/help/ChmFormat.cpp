/*
 * Parses the small descriptive objects of a compiled help file and checks the file's container
 * structure before chmlib is let near it. ParseSystem, ParseContextMap and ParseContents turn raw
 * object bytes into the contents file, default topic and title, a context-id map and a nested
 * contents tree, and TopicPath turns a stored topic name into an absolute path. CheckStructure
 * reads, through a bounds-checked Reader, the file header, the directory header and every
 * directory chunk. It then checks that the chunk links end, that plainly stored objects lie inside
 * the file and, when there is a compressed section, its LZX control data, its reset tables and
 * that its objects fit it. It returns an empty string when all checks pass, otherwise a message
 * for the first problem met.
 */
#include "ChmFormat.h"

#include <QIODevice>
#include <QRegularExpression>
#include <limits>
#include <QtEndian>

namespace ChmFormat {

// Each record's text is cut at its first NUL and read as Latin-1, and a later record of the same
// code replaces an earlier one. For example, 10 bytes made of a version, code 3 and length 2, then
// "Hi" take at from 4 to 8 to 10, giving Title "Hi" and Whole true.
SystemInfo ParseSystem(const QByteArray &system)
{
    SystemInfo info;
    // A version DWORD, then records of (code, length, data).
    qsizetype at = 4;
    // One to three trailing bytes end the loop with at short of the size, so the object is not
    // whole.
    while (at + 4 <= system.size()) {
        const quint16 code = qFromLittleEndian<quint16>(system.constData() + at);
        const quint16 length = qFromLittleEndian<quint16>(system.constData() + at + 2);
        at += 4;
        // A record that claims more than the bytes left stops the walk there, which also leaves
        // Whole false.
        if (length > system.size() - at)
            break;
        QByteArray data = system.mid(at, length);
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
    // An object of just the four version bytes counts as whole; leftover bytes or a record cut
    // short do not.
    info.Whole = system.size() >= 4 && at == system.size();
    return info;
}

QMap<quint32, QString> ParseContextMap(const QByteArray &ivb, const QByteArray &strings)
{
    QMap<quint32, QString> map;
    if (ivb.size() < 4)
        return map;
    const quint32 declared = qFromLittleEndian<quint32>(ivb.constData());
    // The declared byte count of id/offset pairs is clamped to the object's size (and first to
    // 0x7fffffff, so the addition cannot overflow). For example, declared 16 in a 100-byte object
    // gives end 20: pairs at 4 and 12.
    const qsizetype end = qMin<qsizetype>(ivb.size(), 4 + qsizetype(qMin<quint32>(declared, 0x7fffffff)));
    for (qsizetype at = 4; at + 8 <= end; at += 8) {
        const quint32 id = qFromLittleEndian<quint32>(ivb.constData() + at);
        const quint32 offset = qFromLittleEndian<quint32>(ivb.constData() + at + 4);
        // An offset past the strings object skips the pair; a string without a NUL runs to the end
        // of the object.
        if (offset >= quint32(strings.size()))
            continue;
        qsizetype stop = strings.indexOf('\0', qsizetype(offset));
        if (stop < 0)
            stop = strings.size();
        const QString topic = QString::fromUtf8(strings.constData() + offset, stop - qsizetype(offset));
        // The first non-empty topic for an id wins over later duplicates.
        if (!topic.isEmpty() && !map.contains(id))
            map.insert(id, topic);
    }
    return map;
}

// Scans for the tokens <ul>, </ul>, <object>, </object> and <param> rather than parsing the HTML.
// Only objects whose tag mentions text/sitemap collect parameters, keeping the first Name and the
// first Local. On closing, an object becomes an entry of the innermost list, but only when it has
// one of them.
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
    // Beyond this depth, nested lists are flattened into the enclosing list rather than growing
    // Children; depth is still counted, so the closing tags pair up.
    constexpr int kMaxDepth = 32;
    int depth = 0;
    bool inObject = false;
    ContentsNode current;
    // &amp; is replaced last, so "&amp;lt;" becomes "&lt;" and not "<".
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
                inObject = sitemap.match(m.captured(0)).hasMatch();
                current = ContentsNode();
            } else if (inObject) {
                inObject = false;
                if (!current.Name.isEmpty() || !current.Local.isEmpty())
                    stack.last()->append(current);
            }
        } else if (!closing) {  // <ul>: a nested list belongs to the entry before it
            QList<ContentsNode> *list = stack.last();
            // The outermost <ul> (depth 0) pushes root again, so its entries are top level. In
            // "<ul>…A<ul>…B</ul></ul>", A goes to root and B to A.Children. A <ul> with no entry
            // before it reuses the list it is in.
            stack.append(depth > 0 && depth < kMaxDepth && !list->isEmpty() ? &list->last().Children : list);
            ++depth;
        } else if (stack.size() > 1) {  // </ul>
            stack.removeLast();
            --depth;
        }
    }
    return root;
}

// Example: "html\a.htm" becomes "/html/a.htm"; "/x.htm" stays as it is.
QString TopicPath(const QString &stored)
{
    QString path = stored;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return path;
}

namespace {
// Bounds for what a help file may ask of its reader. chmlib allocates a
// directory chunk, a reset table and an LZX window by these numbers.
constexpr quint64 kMaxChunkSize = 1 << 16;
constexpr quint64 kMaxDirectorySize = 64 << 20;
constexpr quint64 kMaxResetTableBlocks = 1 << 20;
// The LZX frame, 32 KB; version 2 control data counts its sizes in frames.
constexpr quint64 kLzxFrame = 0x8000;
constexpr int kMaxPathLength = 512;  // chmlib's CHM_MAX_PATHLEN
// These names are matched case-insensitively by named.
const char kControlData[] = "::DataSpace/Storage/MSCompressed/ControlData";
const char kContent[] = "::DataSpace/Storage/MSCompressed/Content";
const char kResetTable[] =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";

// One directory entry: Section 0 is stored plainly at Offset from the content start, Section 1 at
// Offset within the decompressed section.
struct Entry
{
    QByteArray Name;
    quint64 Section = 0, Offset = 0, Length = 0;
};

// Reads the file by offset and length; a range outside the file fails.
class Reader
{
public:
    // The size is taken once, when the Reader is made.
    explicit Reader(QIODevice *file) : m_file(file), m_size(quint64(file->size())) {}
    quint64 Size() const { return m_size; }
    bool Read(quint64 at, quint64 length, QByteArray *data) const
    {
        // Comparing length with m_size - at, after at <= m_size, keeps at + length from wrapping;
        // lengths above int's maximum are refused.
        if (at > m_size || length > m_size - at || length > quint64(std::numeric_limits<int>::max()))
            return false;
        if (!m_file->seek(qint64(at)))
            return false;
        *data = m_file->read(qint64(length));
        // A read that returns fewer bytes than asked for fails.
        return quint64(data->size()) == length;
    }

private:
    QIODevice *m_file;
    quint64 m_size;
};

// These do no bounds checks; each caller keeps at + 4 or at + 8 within b.
quint32 u32(const QByteArray &b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint64 u64(const QByteArray &b, int at) { return qFromLittleEndian<quint64>(b.constData() + at); }
// Example: fits(10, 5, 12) is false, as 5 exceeds the 2 bytes left.
bool fits(quint64 at, quint64 length, quint64 size) { return at <= size && length <= size - at; }

// A directory number: 7 bits a byte, most significant first.
bool encInt(const QByteArray &b, int *at, int end, quint64 *value)
{
    *value = 0;
    // Example: bytes 0x81 0x00 give 1 << 7 | 0 = 128. At most nine bytes (63 bits) are taken;
    // running out of bytes or a ninth byte with its high bit set fails.
    for (int n = 0; n < 9 && *at < end; ++n) {
        const auto byte = quint8(b[(*at)++]);
        *value = *value << 7 | (byte & 0x7f);
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// The entries of a listing chunk ("PMGL").
QString readListing(const QByteArray &chunk, QList<Entry> *entries)
{
    // A listing chunk has a 0x14-byte header; the count at offset 4 is the unused space at its
    // end. Chunks are at least 0x20 bytes, so the subtraction cannot wrap.
    const quint32 free = u32(chunk, 4);
    if (free > quint32(chunk.size()) - 0x14)
        return QStringLiteral("a directory chunk claims more free space than it has");
    const int end = chunk.size() - int(free);
    for (int at = 0x14; at < end;) {
        Entry entry;
        quint64 nameLength = 0;
        if (!encInt(chunk, &at, end, &nameLength) || nameLength > quint64(end - at))
            return QStringLiteral("a directory entry runs past its chunk");
        // An empty name, or one longer than chmlib's path limit, is refused.
        if (nameLength == 0 || nameLength > kMaxPathLength)
            return QStringLiteral("a directory entry has a name of %1 bytes").arg(nameLength);
        entry.Name = chunk.mid(at, int(nameLength));
        at += int(nameLength);
        if (!encInt(chunk, &at, end, &entry.Section) || !encInt(chunk, &at, end, &entry.Offset)
            || !encInt(chunk, &at, end, &entry.Length))
            return QStringLiteral("a directory entry runs past its chunk");
        // Only section 0 (stored plainly) and section 1 (compressed) exist.
        if (entry.Section > 1)
            return QStringLiteral("a directory entry names section %1").arg(entry.Section);
        entries->append(entry);
    }
    return QString();
}

// The chunks that an index chunk ("PMGI") leads to.
QString readIndex(const QByteArray &chunk, QList<quint64> *children)
{
    // An index chunk has an 8-byte header; each entry is a name, skipped here, then the number of
    // the chunk it leads to.
    const quint32 free = u32(chunk, 4);
    if (free > quint32(chunk.size()) - 8)
        return QStringLiteral("an index chunk claims more free space than it has");
    const int end = chunk.size() - int(free);
    for (int at = 8; at < end;) {
        quint64 nameLength = 0, child = 0;
        if (!encInt(chunk, &at, end, &nameLength) || nameLength > quint64(end - at))
            return QStringLiteral("an index entry runs past its chunk");
        at += int(nameLength);
        if (!encInt(chunk, &at, end, &child))
            return QStringLiteral("an index entry runs past its chunk");
        children->append(child);
    }
    return QString();
}

// A reader walks the listing chunks from the first by their "next" numbers,
// and the index from its root down to a listing: both must end.
QString checkChunkLinks(const QList<QByteArray> &chunks, quint32 firstListing, quint32 indexRoot)
{
    const quint32 none = 0xffffffff;
    QList<bool> seen(chunks.size(), false);
    // Each listing's "next" number is at offset 16; 0xffffffff ends the chain, and seen catches a
    // chain that comes back on itself.
    for (quint32 at = firstListing; at != none;) {
        if (at >= quint32(chunks.size()) || !chunks[at].startsWith("PMGL"))
            return QStringLiteral("the directory's listing leads to chunk %1, which is no listing").arg(at);
        if (seen[at])
            return QStringLiteral("the directory's listing runs in a circle");
        seen[at] = true;
        at = u32(chunks[at], 16);
    }
    if (indexRoot == none)
        return QString();
    // Depth first through the index chunks; an index chunk met again on the
    // way down is a circle.
    enum State { Unvisited, OnPath, Done };
    // An explicit stack of chunks with their children still to visit, so a deep index cannot
    // exhaust the call stack.
    QList<State> state(chunks.size(), Unvisited);
    QList<QPair<quint64, QList<quint64>>> path;
    auto enter = [&](quint64 chunk) -> QString {
        if (chunk >= quint64(chunks.size()))
            return QStringLiteral("the directory's index leads to chunk %1, which it does not have").arg(chunk);
        // A child that is not an index chunk ends its branch here, and a Done chunk is not walked
        // again, so an index shared by several parents is checked once.
        if (!chunks[int(chunk)].startsWith("PMGI") || state[int(chunk)] == Done)
            return QString();
        // Only a chunk still on the current path is a circle.
        if (state[int(chunk)] == OnPath)
            return QStringLiteral("the directory's index runs in a circle");
        QList<quint64> children;
        const QString problem = readIndex(chunks[int(chunk)], &children);
        if (!problem.isEmpty())
            return problem;
        state[int(chunk)] = OnPath;
        path.append({chunk, children});
        return QString();
    };
    QString problem = enter(indexRoot);
    while (problem.isEmpty() && !path.isEmpty()) {
        if (path.last().second.isEmpty()) {
            state[int(path.last().first)] = Done;
            path.removeLast();
        } else {
            problem = enter(path.last().second.takeFirst());
        }
    }
    return problem;
}

// Every matching entry is returned, duplicates included, since a reader may resolve any of them.
QList<Entry> named(const QList<Entry> &entries, const char *name)
{
    QList<Entry> found;
    for (const Entry &entry : entries)
        if (qstricmp(entry.Name.constData(), name) == 0)
            found.append(entry);
    return found;
}

// The LZX parameters: the window a power of two from 32 KB to 2 MB, resets at
// whole multiples of half the window.
QString checkControlData(const QByteArray &data)
{
    // The control data: "LZXC" at 4, then version at 8, reset interval at 12, window size at 16,
    // windows per reset at 20.
    if (data.size() < 0x18 || !data.mid(4, 4).startsWith("LZXC"))
        return QStringLiteral("the compressed section has no LZX control data");
    const quint32 version = u32(data, 8);
    quint64 resetInterval = u32(data, 12);
    quint64 windowSize = u32(data, 16);
    const quint64 windowsPerReset = u32(data, 20);
    if (version == 2) {
        // Example: version 2 with window 2 and interval 2 gives 65536 for both, and 65536 % 32768
        // is 0, so it passes.
        resetInterval *= kLzxFrame;
        windowSize *= kLzxFrame;
    } else if (version != 1) {
        return QStringLiteral("the LZX control data is of version %1").arg(version);
    }
    // x & (x - 1) is zero only for a power of two.
    if (windowSize < (1u << 15) || windowSize > (1u << 21) || (windowSize & (windowSize - 1)) != 0)
        return QStringLiteral("the LZX window size is %1").arg(windowSize);
    if (resetInterval == 0 || resetInterval % (windowSize / 2) != 0 || resetInterval > (1u << 30))
        return QStringLiteral("the LZX reset interval is %1").arg(resetInterval);
    if (windowsPerReset == 0 || windowsPerReset > 0x10000)
        return QStringLiteral("the LZX control data asks for %1 windows between resets").arg(windowsPerReset);
    return QString();
}

// The compressed section's block table: as many blocks as its length needs,
// each starting inside the compressed data, in order. Sets the length.
QString checkResetTable(const QByteArray &table, quint64 compressedSize, quint64 *uncompressedLength)
{
    // The header carries the block count at 4, entry size at 8, header size at 12, uncompressed
    // length at 16, compressed length at 24 and block length at 32; the block offsets follow from
    // headerSize.
    if (table.size() < 0x28)
        return QStringLiteral("the reset table is cut short");
    const quint64 blocks = u32(table, 4);
    const quint32 entrySize = u32(table, 8);
    const quint32 headerSize = u32(table, 12);
    const quint64 length = u64(table, 16);
    const quint64 compressed = u64(table, 24);
    const quint64 blockLength = u64(table, 32);
    // blocks is at most 2^20, so blocks * 8 cannot overflow.
    if (entrySize != 8 || headerSize < 0x28 || blocks == 0 || blocks > kMaxResetTableBlocks
        || !fits(headerSize, blocks * 8, quint64(table.size())))
        return QStringLiteral("the reset table does not fit its object");
    if (blockLength != kLzxFrame)
        return QStringLiteral("the compressed section uses blocks of %1 bytes").arg(blockLength);
    if (compressed > compressedSize)
        return QStringLiteral("the compressed section is longer than its content");
    // Example: a length of 100000 needs four 32768-byte blocks (131072); three (98304) are too
    // few.
    if (length > blocks * blockLength)
        return QStringLiteral("the reset table has too few blocks for the section's length");
    quint64 previous = 0;
    // Block offsets must never decrease and must not pass the compressed length.
    for (quint64 i = 0; i < blocks; ++i) {
        const quint64 start = u64(table, int(headerSize + i * 8));
        if (start < previous || start > compressed)
            return QStringLiteral("block %1 of the compressed section starts outside it").arg(i);
        previous = start;
    }
    *uncompressedLength = length;
    return QString();
}
}

// The order matters: each later step relies on the bounds that an earlier one established.
QString CheckStructure(QIODevice *file)
{
    const Reader reader(file);
    QByteArray header;
    if (!reader.Read(0, 0x58, &header) || !header.startsWith("ITSF"))
        return QStringLiteral("not a compiled help file");
    const quint32 version = u32(header, 4);
    if (version != 2 && version != 3)
        return QStringLiteral("a help file of version %1").arg(version);
    const quint64 directoryAt = u64(header, 0x48);
    const quint64 directoryLength = u64(header, 0x50);
    // In version 2 the content follows the directory; version 3 stores its offset at 0x58.
    quint64 contentAt = directoryAt + directoryLength;
    if (version == 3) {
        QByteArray more;
        if (!reader.Read(0x58, 8, &more))
            return QStringLiteral("the file header is cut short");
        contentAt = u64(more, 0);
    }
    if (!fits(directoryAt, directoryLength, reader.Size()) || contentAt > reader.Size())
        return QStringLiteral("the directory lies outside the file");

    QByteArray directory;
    // The directory header is 0x54 bytes: header length at 8, chunk size at 0x10, index root at
    // 0x1c, first listing at 0x20, chunk count at 0x2c.
    if (directoryLength < 0x54 || !reader.Read(directoryAt, 0x54, &directory) || !directory.startsWith("ITSP"))
        return QStringLiteral("the directory has no header");
    const quint64 headerLength = u32(directory, 8);
    const quint64 chunkSize = u32(directory, 0x10);
    const quint64 chunks = u32(directory, 0x2c);
    const quint32 indexRoot = u32(directory, 0x1c);
    const quint32 firstListing = u32(directory, 0x20);
    // With chunkSize at most 2^16 and chunks below 2^32, the product cannot overflow 64 bits.
    if (chunkSize < 0x20 || chunkSize > kMaxChunkSize || chunks == 0 || chunks * chunkSize > kMaxDirectorySize)
        return QStringLiteral("the directory has %1 chunks of %2 bytes").arg(chunks).arg(chunkSize);
    if (headerLength < 0x54 || !fits(headerLength, chunks * chunkSize, directoryLength))
        return QStringLiteral("the directory's chunks lie outside it");
    // 0xffffffff as the index root means there is no index.
    if ((indexRoot != 0xffffffff && indexRoot >= chunks) || firstListing >= chunks)
        return QStringLiteral("the directory starts at a chunk it does not have");

    QList<Entry> entries;
    QList<QByteArray> chunkData;
    for (quint64 i = 0; i < chunks; ++i) {
        QByteArray chunk;
        if (!reader.Read(directoryAt + headerLength + i * chunkSize, chunkSize, &chunk))
            return QStringLiteral("a directory chunk lies outside the file");
        if (chunk.startsWith("PMGL")) {
            const QString problem = readListing(chunk, &entries);
            if (!problem.isEmpty())
                return problem;
        }
        // Every chunk is kept, so that chunk numbers in the links index this list.
        chunkData.append(chunk);
    }
    const QString links = checkChunkLinks(chunkData, firstListing, indexRoot);
    if (!links.isEmpty())
        return links;

    for (const Entry &entry : entries)
        if (entry.Section == 0
            && !(fits(contentAt, entry.Offset, reader.Size()) && fits(contentAt + entry.Offset, entry.Length, reader.Size())))
            return QStringLiteral("the object %1 lies outside the file").arg(QString::fromUtf8(entry.Name));

    // The compressed section, when there is one, through every entry of its
    // objects' names, as a reader may find any of them.
    const QList<Entry> controls = named(entries, kControlData);
    const QList<Entry> contents = named(entries, kContent);
    const QList<Entry> tables = named(entries, kResetTable);
    if (controls.isEmpty() && contents.isEmpty() && tables.isEmpty())
        return QString();
    // No compressed section at all is accepted; only part of one is not.
    if (controls.isEmpty() || contents.isEmpty() || tables.isEmpty())
        return QStringLiteral("the compressed section is incomplete");
    quint64 sectionLength = std::numeric_limits<quint64>::max();
    for (const Entry &control : controls) {
        QByteArray data;
        // Only 0x18 bytes are checked, so at most 0x100 are read; section 0 entries are already
        // known to lie inside the file.
        if (control.Section != 0 || !reader.Read(contentAt + control.Offset, qMin<quint64>(control.Length, 0x100), &data))
            return QStringLiteral("the LZX control data cannot be read");
        const QString problem = checkControlData(data);
        if (!problem.isEmpty())
            return problem;
    }
    // Every pairing of content and reset table is checked, as a reader may take any of them.
    for (const Entry &content : contents) {
        if (content.Section != 0)
            return QStringLiteral("the compressed content is not stored plainly");
        for (const Entry &table : tables) {
            QByteArray data;
            // The table's length is bounded before it is read, so a damaged entry cannot ask for a
            // huge buffer.
            if (table.Section != 0 || table.Length > 0x28 + 8 * kMaxResetTableBlocks
                || !reader.Read(contentAt + table.Offset, table.Length, &data))
                return QStringLiteral("the reset table cannot be read");
            quint64 length = 0;
            const QString problem = checkResetTable(data, content.Length, &length);
            if (!problem.isEmpty())
                return problem;
            // Compressed objects must fit the shortest length that any table declares.
            sectionLength = qMin(sectionLength, length);
        }
    }
    for (const Entry &entry : entries)
        if (entry.Section == 1 && !fits(entry.Offset, entry.Length, sectionLength))
            return QStringLiteral("the object %1 lies outside the compressed section").arg(QString::fromUtf8(entry.Name));
    return QString();
}
}
