/*
 * Reads and writes a registry export text: a header line, then bracketed key lines under one root
 * name, each followed by name=data value lines. Parse joins backslash-continued hex lines, checks
 * the header, maps each key onto a path relative to the root and turns each value line into a
 * RegValue, reporting through clean whether anything was skipped. Serialize writes the same shape
 * back; escapeQuoted, hexBytes and utf16le build the forms that readQuoted, parseHexBytes and
 * fromUtf16le read. Key paths and value names are matched case-insensitively throughout.
 */
#include "RegistryDocument.h"

#include <QStringDecoder>

namespace {
const char kHeader[] = "Windows Registry Editor Version 5.00";

QString escapeQuoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : text) {
        // Only backslash and quote are escaped; readQuoted takes the character after any backslash
        // literally, so the two round-trip.
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// Reads a quoted string starting at pos (on the opening quote); pos ends after it.
bool readQuoted(const QString &line, int &pos, QString &out)
{
    if (pos >= line.size() || line[pos] != QLatin1Char('"'))
        return false;
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == QLatin1Char('\\')) {
            // A backslash as the last character leaves the string unterminated and fails.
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

QString hexBytes(const QByteArray &bytes)
{
    QStringList parts;
    parts.reserve(bytes.size());
    for (unsigned char b : bytes)
        parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char(','));
}

bool parseHexBytes(const QString &text, QByteArray &out)
{
    out.clear();
    const QString trimmed = text.trimmed();
    // Empty data after "hex:" is a valid value of zero bytes.
    if (trimmed.isEmpty())
        return true;
    for (const QString &part : trimmed.split(QLatin1Char(','))) {
        const QString p = part.trimmed();
        bool ok = false;
        const uint v = p.toUInt(&ok, 16);
        // A part longer than two digits fails even when its value fits, so "041" is refused.
        if (!ok || p.size() > 2 || v > 0xff)
            return false;
        out.append(char(v));
    }
    return true;
}

QByteArray utf16le(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        // Each UTF-16 unit goes low byte first; surrogate pairs pass through unit by unit.
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

bool fromUtf16le(const QByteArray &bytes, QString &out)
{
    // An odd byte count cannot hold whole UTF-16 units.
    if (bytes.size() % 2)
        return false;
    out.clear();
    for (int i = 0; i < bytes.size(); i += 2)
        out += QChar(ushort(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8)));
    return true;
}

bool hasControlCharacter(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

QString serializeData(const RegValue &v)
{
    switch (v.Type) {
    case RegDataType::String:
        // A line break or other control character inside quotes would break the line-based format,
        // so such text is written as hex(1) bytes with a terminating null instead.
        if (hasControlCharacter(v.Text))
            return QStringLiteral("hex(1):") + hexBytes(utf16le(v.Text + QChar(0)));
        return escapeQuoted(v.Text);
    case RegDataType::ExpandString:
        return QStringLiteral("hex(2):") + hexBytes(utf16le(v.Text + QChar(0)));
    case RegDataType::MultiString: {
        QString joined;
        for (const QString &s : v.Strings)
            joined += s + QChar(0);
        // The list ends with an extra null: ["a","b"] becomes "a\0b\0\0", and an empty list a
        // single null.
        joined += QChar(0);
        return QStringLiteral("hex(7):") + hexBytes(utf16le(joined));
    }
    case RegDataType::Binary:
        return QStringLiteral("hex:") + hexBytes(v.Bytes);
    case RegDataType::DWord:
        // Eight zero-padded hex digits, as parseData requires: 42 is written "dword:0000002a".
        return QStringLiteral("dword:%1").arg(v.Number, 8, 16, QLatin1Char('0'));
    case RegDataType::None:
        break;
    }
    return QStringLiteral("hex(0):") + hexBytes(v.Bytes);
}

bool parseData(const QString &data, RegValue &v)
{
    if (data.startsWith(QLatin1Char('"'))) {
        int pos = 0;
        // The closing quote must end the data; anything after it fails the value.
        if (!readQuoted(data, pos, v.Text) || pos != data.size())
            return false;
        v.Type = RegDataType::String;
        return true;
    }
    if (data.startsWith(QLatin1String("dword:"))) {
        const QString digits = data.mid(6);
        bool ok = false;
        v.Number = digits.toUInt(&ok, 16);
        v.Type = RegDataType::DWord;
        // Exactly eight hex digits are required, though Type and Number are set before the check.
        return ok && digits.size() == 8;
    }
    QByteArray bytes;
    int type = -1;
    if (data.startsWith(QLatin1String("hex:"))) {
        type = int(RegDataType::Binary);
        if (!parseHexBytes(data.mid(4), bytes))
            return false;
    } else if (data.startsWith(QLatin1String("hex("))) {
        const int close = data.indexOf(QLatin1String("):"));
        bool ok = false;
        // The type in parentheses is read as hex, so "hex(7):" gives 7; "hex():" leaves ok false
        // and fails.
        type = close > 4 ? data.mid(4, close - 4).toInt(&ok, 16) : -1;
        if (!ok || !parseHexBytes(data.mid(close + 2), bytes))
            return false;
    } else {
        return false;
    }

    QString text;
    switch (type) {
    case 1:
    case 2:
        if (!fromUtf16le(bytes, text))
            return false;
        // Only one terminating null is dropped, the one serializeData adds.
        if (text.endsWith(QChar(0)))
            text.chop(1);
        v.Type = type == 1 ? RegDataType::String : RegDataType::ExpandString;
        v.Text = text;
        return true;
    case 7: {
        if (!fromUtf16le(bytes, text))
            return false;
        // Stripping every trailing null then splitting on null turns "a\0b\0\0" back into
        // ["a","b"] and a lone null into an empty list.
        while (text.endsWith(QChar(0)))
            text.chop(1);
        v.Type = RegDataType::MultiString;
        v.Strings = text.isEmpty() ? QStringList() : text.split(QChar(0));
        return true;
    }
    // hex(3) is the same binary data as the short "hex:" form.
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
}

QString RegistryDocument::NormalizePath(const QString &path)
{
    // Empty segments are dropped, so "\A\\B\" becomes "A\B" and leading, doubled or trailing
    // backslashes never make keys differ.
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

RegKey *RegistryDocument::FindKey(const QString &path)
{
    const QString wanted = NormalizePath(path);
    // A linear scan; the first key whose path matches case-insensitively is returned.
    for (RegKey &key : Keys)
        if (key.Path.compare(wanted, Qt::CaseInsensitive) == 0)
            return &key;
    return nullptr;
}

const RegKey *RegistryDocument::FindKey(const QString &path) const
{
    return const_cast<RegistryDocument *>(this)->FindKey(path);
}

RegKey &RegistryDocument::CreateKey(const QString &path)
{
    const QStringList parts = NormalizePath(path).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current = current.isEmpty() ? part : current + QLatin1Char('\\') + part;
        // Missing ancestors are appended first: "A\B\C" with none present appends "A", "A\B",
        // "A\B\C" in that order, so a parent precedes its children in Keys.
        if (!FindKey(current))
            Keys.append(RegKey{current, {}});
    }
    // An empty path has no parts; this finds or creates the root key, whose Path is empty.
    if (RegKey *key = FindKey(current))
        return *key;
    Keys.append(RegKey{current, {}});
    return Keys.last();
}

const RegValue *RegistryDocument::FindValue(const RegKey &key, const QString &name)
{
    for (const RegValue &v : key.Values)
        if (v.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &v;
    return nullptr;
}

// A match replaces the data but keeps the name's stored spelling; Parse relies on this, so a
// repeated value line overwrites the earlier one.
void RegistryDocument::SetValue(RegKey &key, const RegValue &value)
{
    for (RegValue &v : key.Values) {
        if (v.Name.compare(value.Name, Qt::CaseInsensitive) == 0) {
            const QString keptName = v.Name;
            v = value;
            v.Name = keptName;
            return;
        }
    }
    key.Values.append(value);
}

bool RegistryDocument::DeleteValue(RegKey &key, const QString &name)
{
    for (int i = 0; i < key.Values.size(); ++i) {
        if (key.Values[i].Name.compare(name, Qt::CaseInsensitive) == 0) {
            // Only the first match is removed; false means no value had that name.
            key.Values.removeAt(i);
            return true;
        }
    }
    return false;
}

RegistryDocument RegistryDocument::Parse(const QByteArray &bytes, const QString &rootName, bool *clean)
{
    RegistryDocument doc;
    bool ok = true;
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    // Malformed UTF-8 marks the document not clean, but the decoded text is still read.
    if (decoder.hasError())
        ok = false;
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);

    QStringList lines = text.split(QLatin1Char('\n'));
    // Join continuation lines of long hex data ("...,\" then more bytes).
    QStringList logical;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Only value lines carrying hex data are joined; a key line or a quoted string ending in a
        // backslash is left as it is.
        while (line.endsWith(QLatin1Char('\\')) && !line.trimmed().startsWith(QLatin1Char('['))
               && line.contains(QLatin1String("=hex")) && i + 1 < lines.size()) {
            line.chop(1);
            QString next = lines[++i];
            if (next.endsWith(QLatin1Char('\r')))
                next.chop(1);
            line += next.trimmed();
        }
        logical << line;
    }

    int first = 0;
    while (first < logical.size() && logical[first].trimmed().isEmpty())
        ++first;
    // The header must be the first non-blank line; otherwise an empty document comes back, clean
    // only when the input was blank.
    if (first >= logical.size() || logical[first].trimmed() != QLatin1String(kHeader)) {
        // Not our format at all (an empty file is simply empty).
        if (clean)
            *clean = bytes.trimmed().isEmpty();
        return doc;
    }

    RegKey *current = nullptr;
    const QString rootPrefix = rootName + QLatin1Char('\\');
    for (int i = first + 1; i < logical.size(); ++i) {
        const QString line = logical[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Until a valid key line under the root follows, value lines have no key and each one
            // marks the document not clean.
            current = nullptr;
            if (!line.endsWith(QLatin1Char(']'))) {
                ok = false;
                continue;
            }
            const QString name = line.mid(1, line.size() - 2);
            // The bare root name maps to the root key with an empty path; names under it lose the
            // root prefix, matched case-insensitively.
            if (name.compare(rootName, Qt::CaseInsensitive) == 0) {
                current = &doc.CreateKey(QString());
            } else if (name.startsWith(rootPrefix, Qt::CaseInsensitive)) {
                current = &doc.CreateKey(name.mid(rootPrefix.size()));
            } else {
                ok = false;
            }
            continue;
        }
        RegValue value;
        int pos = 0;
        // "@" stands for the key's default value, which keeps an empty name; Serialize writes an
        // empty name back as "@".
        if (line.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (!readQuoted(line, pos, value.Name)) {
            ok = false;
            continue;
        }
        if (!current || pos >= line.size() || line[pos] != QLatin1Char('=')
            || !parseData(line.mid(pos + 1).trimmed(), value)) {
            ok = false;
            continue;
        }
        SetValue(*current, value);
    }
    if (clean)
        *clean = ok;
    return doc;
}

QByteArray RegistryDocument::Serialize(const QString &rootName) const
{
    QString out = QLatin1String(kHeader) + QLatin1Char('\n');
    for (const RegKey &key : Keys) {
        // Each key is preceded by a blank line and written in the order of Keys; the text is
        // returned as UTF-8 with plain newlines.
        out += QStringLiteral("\n[") + rootName;
        if (!key.Path.isEmpty())
            out += QLatin1Char('\\') + key.Path;
        out += QLatin1String("]\n");
        for (const RegValue &v : key.Values) {
            out += v.Name.isEmpty() ? QStringLiteral("@") : escapeQuoted(v.Name);
            out += QLatin1Char('=') + serializeData(v) + QLatin1Char('\n');
        }
    }
    return out.toUtf8();
}
