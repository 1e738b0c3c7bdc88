/*
 * Decodes compiled resource streams and pulls named sections out of ELF files, both through the
 * anonymous Reader, which keeps a position into a borrowed byte array and refuses any read that
 * would pass its end. ParseResStream walks the stream entry by entry into ResEntry values.
 * FindResEntry and FindResEntryOfType scan that list in order, and StringFromTable uses
 * FindResEntry to pick one string from a sixteen-string block. ReadElfSection works on a whole
 * file's bytes, and its output is what VersionApi hands to ParseResStream.
 */
#include "ResFormat.h"

#include <QtEndian>
#include <cstring>

namespace {
// A bounds-checked little-endian reader over a byte array.
class Reader
{
public:
    Reader(const QByteArray &bytes, qsizetype pos = 0) : m_bytes(bytes), m_pos(pos) {}

    // The checks are ordered so the subtraction runs only with m_pos inside the array; a negative
    // n or a position sought past the end gives false instead of wrapping.
    bool Has(qsizetype n) const { return n >= 0 && m_pos >= 0 && m_pos <= m_bytes.size() && m_bytes.size() - m_pos >= n; }
    qsizetype Pos() const { return m_pos; }
    void Seek(qsizetype pos) { m_pos = pos; }
    bool AlignTo4()
    {
        // Rounds up to a multiple of four, e.g. 13 to 16 and 16 to 16; landing exactly on the end
        // is allowed.
        const qsizetype aligned = (m_pos + 3) & ~qsizetype(3);
        if (aligned > m_bytes.size())
            return false;
        m_pos = aligned;
        return true;
    }
    bool U16(quint16 *v)
    {
        if (!Has(2))
            return false;
        *v = qFromLittleEndian<quint16>(m_bytes.constData() + m_pos);
        m_pos += 2;
        return true;
    }
    bool U32(quint32 *v)
    {
        if (!Has(4))
            return false;
        *v = qFromLittleEndian<quint32>(m_bytes.constData() + m_pos);
        m_pos += 4;
        return true;
    }
    // A NUL-terminated UTF-16 text.
    bool Text(QString *out)
    {
        out->clear();
        quint16 c = 0;
        // Running out of bytes before the zero unit returns false, leaving the partial text in
        // out.
        while (U16(&c)) {
            if (c == 0)
                return true;
            out->append(QChar(c));
        }
        return false;
    }
    bool Id(ResId *id)
    {
        quint16 first = 0;
        const qsizetype start = m_pos;
        if (!U16(&first))
            return false;
        // A first unit of 0xFFFF marks a numeric id held in the next unit; otherwise those units
        // begin a text, so the position is rewound to read them again.
        if (first == 0xffff) {
            quint16 number = 0;
            if (!U16(&number))
                return false;
            *id = ResId::FromNumber(number);
            return true;
        }
        m_pos = start;
        QString text;
        if (!Text(&text))
            return false;
        *id = ResId::FromText(text);
        return true;
    }
    bool Bytes(qsizetype n, QByteArray *out)
    {
        if (!Has(n))
            return false;
        *out = m_bytes.mid(m_pos, n);
        m_pos += n;
        return true;
    }

private:
    // Only a reference, so the array given to the constructor must outlive the Reader.
    const QByteArray &m_bytes;
    qsizetype m_pos;
};
}

bool ParseResStream(const QByteArray &stream, QVector<ResEntry> *entries)
{
    entries->clear();
    Reader r(stream);
    while (r.Has(1)) {
        const qsizetype start = r.Pos();
        quint32 dataSize = 0, headerSize = 0;
        if (!r.U32(&dataSize) || !r.U32(&headerSize))
            return false;
        // 32 is the smallest header: two sizes, two numeric ids of four bytes each and sixteen
        // bytes of fixed fields; the whole header must also fit in the stream.
        if (headerSize < 32 || !Reader(stream, start).Has(qsizetype(headerSize)))
            return false;
        ResEntry entry;
        if (!r.Id(&entry.Type) || !r.Id(&entry.Name) || !r.AlignTo4())
            return false;
        quint32 dataVersion = 0, version = 0, characteristics = 0;
        quint16 memoryFlags = 0;
        if (!r.U32(&dataVersion) || !r.U16(&memoryFlags) || !r.U16(&entry.Language) || !r.U32(&version)
            || !r.U32(&characteristics))
            return false;
        // Text ids can push the fields past the declared header size, and the Seek below would
        // then move backwards, so such a header is rejected.
        if (r.Pos() > start + qsizetype(headerSize))
            return false;
        r.Seek(start + headerSize);
        if (!r.Bytes(qsizetype(dataSize), &entry.Data))
            return false;
        // Padding is demanded only when more bytes follow, so the stream may end right after the
        // last data.
        if (r.Has(1) && !r.AlignTo4())
            return false;
        // The stream opens with an empty entry that only marks the format.
        if (!(entry.Type.Number == 0 && dataSize == 0))
            entries->append(entry);
    }
    return true;
}

const ResEntry *FindResEntry(const QVector<ResEntry> &entries, const ResId &type, const ResId &name)
{
    // The first match in stream order wins; Matches is asked of the wanted id, so a numeric id
    // never matches a text one.
    for (const ResEntry &e : entries)
        if (type.Matches(e.Type) && name.Matches(e.Name))
            return &e;
    return nullptr;
}

const ResEntry *FindResEntryOfType(const QVector<ResEntry> &entries, const ResId &type)
{
    for (const ResEntry &e : entries)
        if (type.Matches(e.Type))
            return &e;
    return nullptr;
}

QString StringFromTable(const QVector<ResEntry> &entries, int id)
{
    if (id < 0 || id > 0xffff)
        return QString();
    // Blocks are numbered from 1: id 35 lies in block 35/16+1 = 3 as its string 35%16 = 3,
    // counting from zero.
    const ResEntry *block = FindResEntry(entries, ResId::FromNumber(ResType::String), ResId::FromNumber(id / 16 + 1));
    if (!block)
        return QString();
    Reader r(block->Data);
    // Each string is a length in UTF-16 units followed by those units, with no terminator; earlier
    // strings are skipped by their lengths, and an empty slot gives an empty text.
    for (int i = 0; i <= id % 16; ++i) {
        quint16 length = 0;
        if (!r.U16(&length) || !r.Has(qsizetype(length) * 2))
            return QString();
        if (i == id % 16) {
            QString text;
            for (int c = 0; c < length; ++c) {
                quint16 unit = 0;
                r.U16(&unit);
                text.append(QChar(unit));
            }
            return text;
        }
        r.Seek(r.Pos() + qsizetype(length) * 2);
    }
    return QString();
}

bool ReadElfSection(const QByteArray &file, const char *name, QByteArray *section)
{
    // 0x40 is the ELF64 header size, which also covers ELF32, so every header field read below
    // lies inside the file.
    if (file.size() < 0x40 || std::memcmp(file.constData(), "\x7f" "ELF", 4) != 0)
        return false;
    // Byte 4 is the class (1 for 32-bit, 2 for 64-bit), byte 5 the encoding (1 for little-endian).
    const bool is64 = file[4] == 2;
    if ((file[4] != 1 && !is64) || file[5] != 1)  // little-endian ELF32 or ELF64 only
        return false;
    Reader r(file);
    quint64 shoff = 0;
    quint16 shentsize = 0, shnum = 0, shstrndx = 0;
    if (is64) {
        quint32 lo = 0, hi = 0;
        // e_shoff sits at 0x28 in ELF64 and 0x20 in ELF32; e_shentsize, e_shnum and e_shstrndx
        // then follow from 0x3a or 0x2e.
        r.Seek(0x28);
        if (!r.U32(&lo) || !r.U32(&hi))
            return false;
        shoff = (quint64(hi) << 32) | lo;
        r.Seek(0x3a);
    } else {
        quint32 off = 0;
        r.Seek(0x20);
        if (!r.U32(&off))
            return false;
        shoff = off;
        r.Seek(0x2e);
    }
    if (!r.U16(&shentsize) || !r.U16(&shnum) || !r.U16(&shstrndx))
        return false;
    if (shentsize < (is64 ? 0x40 : 0x28) || shstrndx >= shnum || shoff > quint64(file.size()))
        return false;

    struct Header { quint32 name; quint64 offset, size; };
    auto header = [&](quint16 index, Header *h) {
        // Computed in 64 bits, so shoff plus index times entry size cannot wrap.
        const quint64 at = shoff + quint64(index) * shentsize;
        if (at > quint64(file.size()))
            return false;
        Reader s(file, qsizetype(at));
        if (!s.Has(shentsize))
            return false;
        quint32 v32 = 0, lo = 0, hi = 0;
        s.U32(&h->name);
        if (is64) {
            // sh_offset and sh_size are at 0x18 and 0x20 in ELF64, at 0x10 and 0x14 in ELF32.
            s.Seek(qsizetype(at) + 0x18);
            s.U32(&lo), s.U32(&hi);
            h->offset = (quint64(hi) << 32) | lo;
            s.U32(&lo), s.U32(&hi);
            h->size = (quint64(hi) << 32) | lo;
        } else {
            s.Seek(qsizetype(at) + 0x10);
            s.U32(&v32);
            h->offset = v32;
            s.U32(&v32);
            h->size = v32;
        }
        // The size is compared with the room left after the offset, so the check cannot overflow.
        return h->offset <= quint64(file.size()) && h->size <= quint64(file.size()) - h->offset;
    };

    Header names{};
    if (!header(shstrndx, &names))
        return false;
    const qsizetype wanted = qsizetype(std::strlen(name));
    for (quint16 i = 0; i < shnum; ++i) {
        Header h{};
        // Unreadable headers and names outside the name table are skipped instead of ending the
        // search.
        if (!header(i, &h) || h.name >= names.size)
            continue;
        const qsizetype at = qsizetype(names.offset + h.name);
        const qsizetype room = qsizetype(names.offset + names.size) - at;
        // room > wanted leaves space for the terminating NUL checked last, so "brimres" does not
        // match a longer name beginning with it.
        if (room > wanted && std::memcmp(file.constData() + at, name, size_t(wanted)) == 0 && file[at + wanted] == '\0') {
            *section = file.mid(qsizetype(h.offset), qsizetype(h.size));
            return true;
        }
    }
    return false;
}
