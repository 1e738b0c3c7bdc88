/*
 * Reads and writes the text form of one registry root. Parse runs LineReader's lines, with hex
 * continuations already joined, through the key-header and value parsers into a RegistryDocument.
 * Its keys and values are kept in file order, with case-folded hash indexes beside them. Serialize
 * walks the same order back out, choosing for each value the quoted or hex spelling that parseData
 * reads back. A malformed line is dropped and reported through the clean flag rather than failing
 * the whole read.
 */
#include "RegistryDocument.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
// The first non-blank line must equal this after trimming, and Serialize writes it first.
const char kHeader[] = "Windows Registry Editor Version 5.00";

// Names of keys and values compare in any case.
QString folded(const QString &text) { return text.toCaseFolded(); }

// Strict UTF-8: a line that is not is skipped as malformed, rather than read
// with replacement characters that would be written back three times larger.
bool isValidUtf8(const char *p, qsizetype n)
{
    const auto *s = reinterpret_cast<const unsigned char *>(p);
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // more counts the continuation bytes; low and high bound only the first of them, because
        // the overlong, surrogate and beyond-range cases are all decided by the second byte.
        int more;
        unsigned char low = 0x80, high = 0xbf;
        // Lead bytes 0xc0 and 0xc1 (which only start overlong forms), 0xf5 and above, and stray
        // continuation bytes all reach the final else.
        if (c >= 0xc2 && c <= 0xdf) {
            more = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            more = 2;
            if (c == 0xe0)
                low = 0xa0;  // overlong
            else if (c == 0xed)
                high = 0x9f;  // surrogates
        } else if (c >= 0xf0 && c <= 0xf4) {
            more = 3;
            if (c == 0xf0)
                low = 0x90;  // overlong
            else if (c == 0xf4)
                high = 0x8f;  // beyond U+10FFFF
        } else {
            return false;
        }
        // All continuation bytes must lie inside n: a three-byte lead at i = 4 passes with n = 7
        // (4 + 2 < 7) but fails with n = 6.
        if (i + more >= n)
            return false;
        if (s[i + 1] < low || s[i + 1] > high)
            return false;
        for (int k = 2; k <= more; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xbf)
                return false;
        i += more + 1;
    }
    return true;
}

bool isControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }

// A string that a quoted value cannot carry: a control character, or half a
// surrogate pair, which UTF-8 cannot hold.
bool needsHex(const QString &text)
{
    // A well-formed pair is stepped over whole; a high surrogate at the end, or a low one with no
    // high before it, forces hex.
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (isControl(c))
            return true;
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// Only backslash and quote are escaped, and readQuoted takes the character after any backslash
// literally, so a"b is written as "a\"b" and reads back as a"b.
void appendQuoted(QByteArray &out, const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += QLatin1Char('"');
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    escaped += QLatin1Char('"');
    out += escaped.toUtf8();
}

// Reads a quoted string starting at pos (on the opening quote); pos ends after it.
bool readQuoted(QStringView line, qsizetype &pos, QString &out)
{
    // Failure covers a missing opening quote, a missing closing quote, and a backslash as the last
    // character.
    if (pos >= line.size() || line[pos] != QLatin1Char('"'))
        return false;
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == QLatin1Char('\\')) {
            if (++pos >= line.size())
                return false;
            out += line[pos];
        } else if (c == QLatin1Char('"')) {
            ++pos;
            return true;
        } else {
            out += c;
        }
    }
    return false;
}

// -1 marks a non-hex character, which parseHexBytes treats as failure.
int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Comma-separated bytes of two hex digits each, as they are written: a
// shorter spelling would be written back longer than it was read.
bool parseHexBytes(QStringView text, QByteArray &out)
{
    out.clear();
    text = text.trimmed();
    // Blank data is valid and gives no bytes, so an empty value written as hex: reads back as
    // empty.
    if (text.isEmpty())
        return true;
    // Each byte takes three characters with its comma: "ab,cd" has 5, giving 5 / 3 + 1 = 2.
    out.reserve(text.size() / 3 + 1);
    for (qsizetype pos = 0;;) {
        qsizetype comma = text.indexOf(QLatin1Char(','), pos);
        if (comma < 0)
            comma = text.size();
        const QStringView part = text.mid(pos, comma - pos).trimmed();
        // Every part must have exactly two digits, so "0a,1", ",," and a trailing comma all fail.
        const int high = part.size() == 2 ? hexDigit(part[0]) : -1;
        const int low = part.size() == 2 ? hexDigit(part[1]) : -1;
        if (high < 0 || low < 0)
            return false;
        out.append(char(high << 4 | low));
        if (comma == text.size())
            return true;
        pos = comma + 1;
    }
}

// The UTF-16 code units as they are, unpaired surrogates and a leading byte
// order mark included, so that any string comes back as it was written.
constexpr auto kUtf16Flags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

QByteArray utf16le(const QString &text) { return QStringEncoder(QStringConverter::Utf16LE, kUtf16Flags).encode(text); }

bool fromUtf16le(const QByteArray &bytes, QString &out)
{
    // An odd byte count cannot be whole UTF-16 code units, so it is rejected rather than losing
    // its last byte.
    if (bytes.size() % 2)
        return false;
    out = QStringDecoder(QStringConverter::Utf16LE, kUtf16Flags).decode(bytes);
    return true;
}

void appendData(QByteArray &out, const RegValue &v)
{
    switch (v.Type) {
    case RegDataType::String:
        // A plain string is quoted when it can be; otherwise it becomes hex(1), with the NUL
        // terminator that parseData removes again.
        if (!needsHex(v.Text)) {
            appendQuoted(out, v.Text);
            return;
        }
        out += "hex(1):";
        out += utf16le(v.Text + QChar(0)).toHex(',');
        return;
    case RegDataType::ExpandString:
        out += "hex(2):";
        out += utf16le(v.Text + QChar(0)).toHex(',');
        return;
    // Each string is NUL-terminated and the list ends with one more NUL: {"a","b"} becomes a, NUL,
    // b, NUL, NUL, which is 10 bytes of UTF-16LE.
    case RegDataType::MultiString: {
        QString joined;
        for (const QString &s : v.Strings)
            joined += s + QChar(0);
        joined += QChar(0);
        out += "hex(7):";
        out += utf16le(joined).toHex(',');
        return;
    }
    case RegDataType::Binary:
        out += "hex:";
        out += v.Bytes.toHex(',');
        return;
    case RegDataType::DWord:
        // Eight hex digits, zero-padded: 255 is written as dword:000000ff.
        out += "dword:" + QByteArray::number(v.Number, 16).rightJustified(8, '0');
        return;
    // None leaves the switch and is written as hex(0) with its raw bytes.
    case RegDataType::None:
        break;
    }
    out += "hex(0):";
    out += v.Bytes.toHex(',');
}

bool parseData(QStringView data, RegValue &v)
{
    if (data.startsWith(QLatin1Char('"'))) {
        qsizetype pos = 0;
        // The closing quote must end the data; any text after it fails the line.
        if (!readQuoted(data, pos, v.Text) || pos != data.size())
            return false;
        // We write such strings as hex(1); a quoted one was not written by us.
        for (QChar c : v.Text)
            if (isControl(c))
                return false;
        v.Type = RegDataType::String;
        return true;
    }
    if (data.startsWith(QLatin1String("dword:"))) {
        // Exactly eight digits are needed, matching appendData, so dword:ff fills the fields but
        // reports failure.
        const QStringView digits = data.mid(6);
        bool ok = false;
        v.Number = digits.toUInt(&ok, 16);
        v.Type = RegDataType::DWord;
        return ok && digits.size() == 8;
    }
    QByteArray bytes;
    int type = -1;
    if (data.startsWith(QLatin1String("hex:"))) {
        type = int(RegDataType::Binary);
        if (!parseHexBytes(data.mid(4), bytes))
            return false;
    } else if (data.startsWith(QLatin1String("hex("))) {
        // The number between hex( and ): is read as hex; hex(): fails because close is 4, and so
        // does data with no "):" at all.
        const qsizetype close = data.indexOf(QLatin1String("):"));
        bool ok = false;
        type = close > 4 ? data.mid(4, close - 4).toInt(&ok, 16) : -1;
        if (!ok || !parseHexBytes(data.mid(close + 2), bytes))
            return false;
    } else {
        return false;
    }

    QString text;
    switch (type) {
    // Only one trailing NUL is removed, the terminator that appendData adds; NULs inside the text
    // stay.
    case 1:
    case 2:
        if (!fromUtf16le(bytes, text))
            return false;
        if (text.endsWith(QChar(0)))
            text.chop(1);
        v.Type = type == 1 ? RegDataType::String : RegDataType::ExpandString;
        v.Text = text;
        return true;
    case 7: {
        if (!fromUtf16le(bytes, text))
            return false;
        while (text.endsWith(QChar(0)))
            text.chop(1);
        v.Type = RegDataType::MultiString;
        v.Strings = text.isEmpty() ? QStringList() : text.split(QChar(0));
        return true;
    }
    // hex(3): is read as Binary, the same as hex:, while hex(4): and any other number fail.
    case 3:
        v.Type = RegDataType::Binary;
        v.Bytes = bytes;
        return true;
    case 0:
        v.Type = RegDataType::None;
        v.Bytes = bytes;
        return true;
    default:
        return false;
    }
}

// The lines of the file, one at a time, with the continuation lines of long
// hex data ("...,\" then more bytes) joined to the line they continue.
class LineReader
{
public:
    // m_data points into bytes, so bytes must outlive the reader; a leading UTF-8 byte order mark
    // is skipped.
    explicit LineReader(const QByteArray &bytes) : m_data(bytes.constData()), m_size(bytes.size())
    {
        if (m_size >= 3 && bytes.startsWith("\xef\xbb\xbf"))
            m_pos = 3;
    }

    // False at the end; *valid is false for a line that is not UTF-8.
    bool Next(QString &line, bool *valid)
    {
        if (!physical(line, valid))
            return false;
        // Only a value line with hex data continues, so that no other line
        // that happens to end with a backslash swallows the next one.
        if (line.endsWith(QLatin1Char('\\')) && !line.trimmed().startsWith(QLatin1Char('['))
            && line.contains(QLatin1String("=hex"))) {
            QString next;
            // At the end of input the trailing backslash is left in place, so parseHexBytes then
            // rejects the line; a continuation that is not UTF-8 makes the whole joined line
            // invalid.
            while (line.endsWith(QLatin1Char('\\'))) {
                bool nextValid = true;
                if (!physical(next, &nextValid))
                    break;
                line.chop(1);
                line += QStringView(next).trimmed();
                *valid = *valid && nextValid;
            }
        }
        return true;
    }

private:
    bool physical(QString &line, bool *valid)
    {
        // The test is > rather than >= so that input ending in a newline still yields one final
        // empty line; empty input also yields one empty line.
        if (m_pos > m_size)
            return false;
        const char *start = m_data + m_pos;
        const char *end = static_cast<const char *>(memchr(start, '\n', size_t(m_size - m_pos)));
        qsizetype length = end ? end - start : m_size - m_pos;
        // m_pos moves past the newline as well; a CRLF line then loses its carriage return.
        m_pos += length + 1;
        if (length > 0 && start[length - 1] == '\r')
            --length;
        *valid = isValidUtf8(start, length);
        // An invalid line comes back empty, and only *valid tells it apart from a blank one.
        line = *valid ? QString::fromUtf8(start, length) : QString();
        return true;
    }

    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};
}

const RegValue *RegKey::FindValue(const QString &name) const
{
    const auto it = m_index.constFind(folded(name));
    // The pointer is into m_values, so a later SetValue or DeleteValue on this key can invalidate
    // it.
    return it == m_index.cend() ? nullptr : &m_values[it.value()];
}

void RegKey::SetValue(RegValue value)
{
    // A replacement keeps the first spelling: setting "COLOR" over "Color" leaves the name "Color"
    // with the new data, in the same position.
    const QString key = folded(value.Name);
    const auto it = m_index.constFind(key);
    if (it != m_index.cend()) {
        RegValue &stored = m_values[it.value()];
        value.Name = stored.Name;
        stored = std::move(value);
        return;
    }
    m_index.insert(key, int(m_values.size()));
    m_values.append(std::move(value));
}

bool RegKey::DeleteValue(const QString &name)
{
    const auto it = m_index.constFind(folded(name));
    if (it == m_index.cend())
        return false;
    // Removal shifts every later value down one place, so the whole index is rebuilt, in time
    // linear in the key's value count.
    m_values.removeAt(it.value());
    m_index.clear();
    for (int i = 0; i < m_values.size(); ++i)
        m_index.insert(folded(m_values[i].Name), i);
    return true;
}

QString RegistryDocument::NormalizePath(const QString &path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

bool RegistryDocument::KeyExists(const QString &path) const
{
    const QString wanted = folded(NormalizePath(path));
    if (wanted.isEmpty() || m_index.contains(wanted))
        return true;
    // Implied keys are found by a prefix scan with a trailing separator, so "A\B" is implied by
    // "a\b\c" but not by "A\BC".
    const QString parentOf = wanted + QLatin1Char('\\');
    for (auto it = m_index.cbegin(); it != m_index.cend(); ++it)
        if (it.key().startsWith(parentOf))
            return true;
    return false;
}

RegKey *RegistryDocument::FindKey(const QString &path)
{
    const auto it = m_index.constFind(folded(NormalizePath(path)));
    return it == m_index.cend() ? nullptr : &m_keys[size_t(it.value())].Key;
}

const RegKey *RegistryDocument::FindKey(const QString &path) const
{
    // The non-const lookup changes nothing, so the cast only shares its code.
    return const_cast<RegistryDocument *>(this)->FindKey(path);
}

RegKey &RegistryDocument::listKey(const QString &normalizedPath)
{
    // The path must already be normalized; the index key is folded, while Path keeps the first
    // spelling that listed it.
    const QString key = folded(normalizedPath);
    const auto it = m_index.constFind(key);
    if (it != m_index.cend())
        return m_keys[size_t(it.value())].Key;
    m_index.insert(key, int(m_keys.size()));
    m_keys.push_back(Entry{normalizedPath, {}});
    return m_keys.back().Key;
}

RegKey &RegistryDocument::CreateKey(const QString &path)
{
    const QString normalized = NormalizePath(path);
    if (RegKey *key = FindKey(normalized))
        return *key;
    // A new key: its parents are listed first, as the registry exports them.
    qsizetype slash = 0;
    // For "A\B\C" this lists "A", then "A\B", then the key itself; parents already listed are just
    // returned by listKey.
    while ((slash = normalized.indexOf(QLatin1Char('\\'), slash)) > 0)
        listKey(normalized.left(slash++));
    return listKey(normalized);
}

RegistryDocument RegistryDocument::Parse(const QByteArray &bytes, const QString &rootName, bool *clean)
{
    RegistryDocument doc;
    bool ok = true;
    LineReader reader(bytes);
    QString line;
    bool valid = true;

    // Blank lines before the header are skipped, and the first other line decides; a line that is
    // not UTF-8 counts as a missing header.
    bool headed = false;
    while (reader.Next(line, &valid)) {
        if (valid && line.trimmed().isEmpty())
            continue;
        headed = valid && line.trimmed() == QLatin1String(kHeader);
        break;
    }
    if (!headed) {
        // Not our format at all (an empty file is simply empty).
        if (clean)
            *clean = bytes.trimmed().isEmpty();
        return doc;
    }

    RegKey *current = nullptr;
    // Used to match key headers such as [HKEY_CURRENT_USER\Software], in any case.
    const QString rootPrefix = rootName + QLatin1Char('\\');
    while (reader.Next(line, &valid)) {
        if (!valid) {
            ok = false;
            continue;
        }
        const QStringView text = QStringView(line).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char(';')))
            continue;
        if (text.startsWith(QLatin1Char('['))) {
            // current is reset first, so values after a bad key header are rejected instead of
            // landing in the previous key.
            current = nullptr;
            if (!text.endsWith(QLatin1Char(']'))) {
                ok = false;
                continue;
            }
            const QStringView name = text.mid(1, text.size() - 2);
            // The root's own header maps to the empty path, and a header under another root is
            // malformed.
            if (name.compare(rootName, Qt::CaseInsensitive) == 0) {
                current = &doc.listKey(QString());
            } else if (name.startsWith(rootPrefix, Qt::CaseInsensitive)) {
                current = &doc.listKey(NormalizePath(name.mid(rootPrefix.size()).toString()));
            } else {
                ok = false;
            }
            continue;
        }
        RegValue value;
        qsizetype pos = 0;
        // @ names the default value, whose Name stays empty, matching how Serialize writes it.
        if (text.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (!readQuoted(text, pos, value.Name)) {
            ok = false;
            continue;
        }
        // A value line before any valid key header, with anything between its name and =, or with
        // unreadable data, is skipped.
        if (!current || pos >= text.size() || text[pos] != QLatin1Char('=')
            || !parseData(text.mid(pos + 1).trimmed(), value)) {
            ok = false;
            continue;
        }
        // A name repeated within a key replaces the earlier value in place through SetValue.
        current->SetValue(std::move(value));
    }
    if (clean)
        *clean = ok;
    return doc;
}

QByteArray RegistryDocument::Serialize(const QString &rootName) const
{
    const QByteArray root = rootName.toUtf8();
    QByteArray out = QByteArray(kHeader) + '\n';
    // Each key gets its header after a blank line even when it holds no values, so it stays listed
    // when the file is read back; the root key with @="x" is written as [HKEY_CURRENT_USER]
    // followed by @="x".
    for (const Entry &entry : m_keys) {
        out += "\n[" + root;
        if (!entry.Path.isEmpty())
            out += '\\' + entry.Path.toUtf8();
        out += "]\n";
        for (const RegValue &v : entry.Key.Values()) {
            if (v.Name.isEmpty())
                out += '@';
            else
                appendQuoted(out, v.Name);
            out += '=';
            appendData(out, v);
            out += '\n';
        }
    }
    return out;
}
